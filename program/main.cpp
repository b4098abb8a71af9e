#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <exception>

#include "app/Automatique.h"
#include "app/RestaureSeul.h"
#include "app/TarnovaDial.h"
#include "app/about.h"
#include "compression/Compress.h"
#include "install/FormInstall.h"
#include "install/Install.h"
#include "platform/vcl/Forms.h"
#include "sets/Param.h"

namespace {
// True when the command line held an installer word: the installer's window, if any,
// was the only one.
bool Installation = false;

// A scheduler may start the program with its standard streams closed: the next files it
// opens would take their numbers, and what it writes on standard error would land in
// them (a log, the pipe that carries the end signals). Each closed one reads and writes
// /dev/null instead.
void OpenStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}
}  // namespace

// The program's entry, as a windowed program has it: the application, its forms, the
// message loop.
int WinMain() {
  try {
    Application->SetTitle("Sauvegarde de disque");
    Application->SetHelpFile("Tarnova.html");
    InstalleCopiesCompressees();
    Installation = TraiteInstallation();
    if (!Installation && !DepartPossible()) return CodeSortie;
    if (!Installation) {
      Application->CatchEndSignals(FinParSignal);
      DialMainFiche = Application->CreateForm<TDialMain>();
      ParamFiche = Application->CreateForm<TParamFiche>();
      ParamFiche->AppliquerParametres = [] {
        if (DialMainFiche) DialMainFiche->AppliquerParametres();
      };
      AboutBox = Application->CreateForm<TAboutBox>();
      RestaureFiche = Application->CreateForm<TRestaureFiche>();
    }
    Application->Run();
    // A signal that came as the loop ended is the program's end all the same.
    if (!Installation) TApplication::ServeEndSignals();
  } catch (const std::exception& e) {
    Application->ShowException(e);
  }
  return 0;
}

int main(int argc, char** argv) {
  OpenStandardStreams();
  // A file that reaches the size limit of the run (ulimit -f) is a failed write, said
  // and cleaned up like a full disk, not the end of the program halfway through a copy.
  std::signal(SIGXFSZ, SIG_IGN);
  Application->Initialize(argc, argv);
  WinMain();
  // The run stopped and the settings and recent list stored while every form is still
  // there, before any of them goes.
  if (DialMainFiche) DialMainFiche->FinFenetre();
  // The forms go last created first, before the application object, as the class
  // library frees them; each clears its global as it goes.
  delete RestaureFiche;
  delete AboutBox;
  delete ParamFiche;
  delete DialMainFiche;
  delete FormInstall;
  return Installation ? CodeSortieInstallation : CodeSortie;
}

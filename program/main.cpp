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
  // A file that reaches the size limit of the run (ulimit -f) is a failed write, said
  // and cleaned up like a full disk, not the end of the program halfway through a copy.
  std::signal(SIGXFSZ, SIG_IGN);
  Application->Initialize(argc, argv);
  WinMain();
  // The run stopped and the settings and recent list stored while every form is still
  // there, before any of them goes.
  if (DialMainFiche) DialMainFiche->FinFenetre();
  // The forms go last created first, before the application object, as the class
  // library frees them.
  delete RestaureFiche;
  delete AboutBox;
  delete ParamFiche;
  ParamFiche = nullptr;
  delete DialMainFiche;
  delete FormInstall;
  FormInstall = nullptr;
  return Installation ? CodeSortieInstallation : CodeSortie;
}

// The main window under load, on the offscreen platform.
//  1. The console pane as it fills: the time of 1,000 lines printed from a worker
//     through MainConsole around the 1,000th line and around the 100,000th; the ratio
//     late/early should stay at most 1.5.
//  2. A full save of a generated tree through the window (operation thread, pane,
//     progress) against the same engine call with no control attached; the ratio
//     should stay at most 1.3.
//
// Usage: window_bench WORKDIR

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/TarnovaDial.h"
#include "app/batch.h"
#include "compression/Compress.h"
#include "engine/Config.h"
#include "engine/Walk.h"
#include "engine/console.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Screen.h"
#include "platform/win32/Threads.h"
#include "sets/Definition.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Printer : TThreadConsole {
  explicit Printer(int lines) : TThreadConsole(true), lines_(lines) {}
  double early = 0, late = 0;
  std::atomic<bool> done{false};

 protected:
  void Execute() override {
    MainConsole.RegisterThread(this);
    Clock::time_point start;
    for (int i = 1; i <= lines_; ++i) {
      if (i == 501 || i == lines_ - 999) start = Clock::now();
      MainConsole.Print("+   /bench/destination/dossier%03d/fichier%06d.txt\n", i % 100, i);
      if (i == 1500) early = Seconds(Clock::now() - start);
      if (i == lines_) late = Seconds(Clock::now() - start);
    }
    MainConsole.UnregisterThread();
    done = true;
  }

 private:
  int lines_;
};

// The main thread's event loop, as the program runs it: woken by the worker's calls.
void Serve(const std::function<bool()>& done) {
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    CheckSynchronize();
  }
}

struct BenchSet : TDefinition {
  BenchSet(const std::string& s, const std::string& d) {
    Nom = "Bench";
    Source = s;
    Destination = d;
    Detruire = 0;
  }
};

void MakeTree(const std::string& root, int folders, int files) {
  std::string block(4096, 'x');
  for (int f = 0; f < folders; ++f) {
    std::string dir = root + "/dossier" + std::to_string(f);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < files; ++i) std::ofstream(dir + "/fichier" + std::to_string(i) + ".txt") << block;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s WORKDIR\n", argv[0]);
    return 2;
  }
  std::string work = argv[1];
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qtArgc = 1;
  Application->Initialize(qtArgc, argv);
  SetParamsForTesting({});
  InstalleCopiesCompressees();
  if (chdir(work.c_str()) != 0) return 1;
  auto* form = Application->CreateForm<TDialMain>();
  form->Show();

  // 1. The pane as it fills.
  const int lines = 100000;
  auto* printer = new Printer(lines);
  printer->Start();
  Serve([&] { return printer->done.load(); });
  printer->WaitFor();
  std::printf("console: 1,000 lines near line 1,000: %.3f s; near line %d: %.3f s; ratio %.2f (at most 1.5)\n",
              printer->early, lines, printer->late, printer->late / printer->early);
  delete printer;
  form->Sortie->Clear();

  // 2. A full save through the window against the bare engine.
  std::string source = work + "/source";
  MakeTree(source, 40, 100);
  auto bare = [&](const std::string& destination) {
    std::filesystem::create_directories(destination);
    BenchSet set(source, destination);
    set.VersOptions();
    options_travail.Action = 0;
    options_travail.Stop = 0;
    options_travail.Comparer = 1;
    TCompteurProgression* counter = ::DialMain;
    ::DialMain = nullptr;
    TTextOutput* attached = MainConsole.AttachedControl();
    MainConsole.AttachOutput(nullptr);
    Clock::time_point start = Clock::now();
    traite_repertoire((source + "/").c_str(), (destination + "/").c_str(), "*.*", "", "", true, true);
    double t = Seconds(Clock::now() - start);
    MainConsole.AttachOutput(attached);
    ::DialMain = counter;
    return t;
  };
  auto windowed = [&](const std::string& destination) {
    std::filesystem::create_directories(destination);
    ViderDefinitions();
    form->ListBox->Items->AddObject("Bench", new BenchSet(source, destination));
    Clock::time_point start = Clock::now();
    form->SauvegarderClick(nullptr);
    Serve([&] { return !form->OperationEnCours() && GetThreadPriority(HandleBatch) == THREAD_PRIORITY_ERROR_RETURN; });
    return Seconds(Clock::now() - start);
  };
  bare(work + "/warm");  // fills the page cache for both runs
  double tBare = bare(work + "/bare");
  double tWindow = windowed(work + "/window");
  std::printf("save of 4,000 files: no control %.3f s; in the window %.3f s; ratio %.2f (at most 1.3)\n", tBare,
              tWindow, tWindow / tBare);
  delete form;
  return 0;
}

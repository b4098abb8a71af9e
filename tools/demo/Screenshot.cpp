// Draws the main window after a save of the demonstration, on the offscreen platform,
// into a PNG file, and with a second file the isolated-restore dialog opened on the
// demonstration's set: the pictures the README shows.
//
// Usage: tarnova-screenshot CONFIG OUTPUT.png [RESTORE.png]   (run in the folder that takes the logs)

#include <unistd.h>

#include <cstdio>

#include "app/RestaureSeul.h"
#include "app/TarnovaDial.h"
#include "app/batch.h"
#include "compression/Compress.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Screen.h"
#include "platform/win32/Threads.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s CONFIG OUTPUT.png [RESTORE.png]\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string output = argv[2];
  int qtArgc = 1;
  Application->Initialize(qtArgc, argv);
  SetParamsForTesting({argv[1]});
  InstalleCopiesCompressees();
  auto* form = Application->CreateForm<TDialMain>();
  form->Show();
  form->SauvegarderClick(nullptr);
  do {
    Application->ProcessMessages();
    usleep(10000);
  } while (form->OperationEnCours() || GetThreadPriority(HandleBatch) != THREAD_PRIORITY_ERROR_RETURN);
  form->AfficheProgression();
  Application->ProcessMessages();
  bool ok = GrabFormToFile(form, output);
  if (argc == 4) {
    RestaureFiche = Application->CreateForm<TRestaureFiche>();
    form->ListBox->SetItemIndex(0);
    form->Restaurerisol1Click(nullptr);
    Application->ProcessMessages();
    ok = GrabFormToFile(RestaureFiche, argv[3]) && ok;
    delete RestaureFiche;
  }
  delete form;
  return ok ? 0 : 1;
}

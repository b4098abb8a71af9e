// Draws the windows the README shows, on the offscreen platform, into PNG files: the
// main window after a save of the demonstration; then, when asked, the parameters
// dialog on the demonstration's first set, the isolated-restore dialog opened on that
// set beside the main window's console, and the install dialog after an install of a
// small package made in the folder "paquet".
//
// Usage: tarnova-screenshot CONFIG MAIN.png [RESTORE.png [PARAMETERS.png INSTALL.png]]
// (run in the folder that takes the logs; the install writes where TARNOVA_PROGRAM_FILES,
// the XDG folders and TARNOVA_REGISTRY_DIR say, which the caller points at a scratch
// folder)

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/RestaureSeul.h"
#include "app/TarnovaDial.h"
#include "app/batch.h"
#include "compression/Compress.h"
#include "install/FormInstall.h"
#include "install/Install.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Screen.h"
#include "platform/win32/Threads.h"
#include "sets/Param.h"

namespace {

// One section of "install.ini": its number of lines (32-bit little-endian), then the
// lines.
std::string Section(const std::vector<std::string>& lines) {
  std::uint32_t n = static_cast<std::uint32_t>(lines.size());
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((n >> (8 * i)) & 0xFF);
  for (const std::string& l : lines) bytes += l + "\n";
  return bytes;
}

bool Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void Serve() {
  for (int i = 0; i < 5; ++i) {
    Application->ProcessMessages();
    usleep(10000);
  }
}

// The install dialog after installing a package of one file and one menu entry.
bool InstallPicture(const std::string& output) {
  const std::string paquet = "paquet";
  mkdir(paquet.c_str(), 0755);
  std::vector<std::string> francais = {"Tarnova sauvegarde et synchronise vos dossiers,",
                                       "fichier par fichier, en clair ou compressés.", ""};
  std::vector<std::string> anglais = {"Tarnova backs up and synchronises your folders,",
                                      "file by file, plain or compressed.", ""};
  if (!Write(paquet + "/lisezmoi.txt", "Tarnova\n") ||
      !Write(paquet + "/install.ini", Section(francais) + Section(anglais) + Section({"lisezmoi.txt"}) +
                                          Section({"Lisez-moi=lisezmoi.txt"}) + Section({})))
    return false;
  char here[4096];
  if (!getcwd(here, sizeof here) || chdir(paquet.c_str()) != 0) return false;
  ModeInstallation = true;
  auto* dialog = new TFormInstall(Application);
  dialog->Show();
  Serve();
  dialog->ButtonInstaller->Click();
  Serve();
  bool ok = GrabFormToFile(dialog, output);
  delete dialog;
  return chdir(here) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: %s CONFIG MAIN.png [RESTORE.png [PARAMETERS.png INSTALL.png]]\n", argv[0]);
    return 2;
  }
  // A platform the caller chose (a larger offscreen screen, a real display) is kept.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string output = argv[2];
  int qtArgc = 1;
  Application->Initialize(qtArgc, argv);
  SetParamsForTesting({argv[1]});
  InstalleCopiesCompressees();
  auto* form = Application->CreateForm<TDialMain>();
  ParamFiche = Application->CreateForm<TParamFiche>();
  ParamFiche->AppliquerParametres = [form] { form->AppliquerParametres(); };
  form->Show();
  form->SauvegarderClick(nullptr);
  do {
    Application->ProcessMessages();
    usleep(10000);
  } while (form->OperationEnCours() || GetThreadPriority(HandleBatch) != THREAD_PRIORITY_ERROR_RETURN);
  form->AfficheProgression();
  Application->ProcessMessages();
  bool ok = GrabFormToFile(form, output);
  if (argc >= 4) {
    RestaureFiche = Application->CreateForm<TRestaureFiche>();
    form->ListBox->SetItemIndex(0);
    form->Restaurerisol1Click(nullptr);
    Serve();
    ok = GrabFormsToFile({form, RestaureFiche}, argv[3]) && ok;
    RestaureFiche->Close();
  }
  if (argc == 6) {
    form->ListBox->SetItemIndex(0);
    form->ModifierSetClick(nullptr);
    Serve();
    ok = GrabFormToFile(ParamFiche, argv[4]) && ok;
    ParamFiche->Close();
    ok = InstallPicture(argv[5]) && ok;
  }
  delete RestaureFiche;
  delete ParamFiche;
  delete form;
  return ok ? 0 : 1;
}

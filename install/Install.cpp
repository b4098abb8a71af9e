#include "install/Install.h"

#include <cstdio>
#include <memory>
#include <new>

#include "install/FormInstall.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Params.h"
#include "platform/win32/Io.h"
#include "platform/win32/Shell.h"

bool ModeInstallation = true;
TFormInstall* FormInstall = nullptr;
TConsole InstallConsole;
int CodeSortieInstallation = 0;

namespace {

constexpr std::size_t TailleBuffer = 32768;

std::string DossierDe(const std::string& chemin) {
  std::size_t fin = chemin.rfind('/');
  return fin == std::string::npos ? std::string() : chemin.substr(0, fin + 1);
}

std::string NomDe(const std::string& chemin) {
  std::size_t fin = chemin.rfind('/');
  return fin == std::string::npos ? chemin : chemin.substr(fin + 1);
}

// Nobody can answer the dialog: it does what its default button does, once, and the
// memo it shows goes to standard output, so an install over ssh or from a script says
// what it did, and its exit status says how it ended.
void RepondSansEcran() {
  if (!Application->Unattended()) return;
  FormInstall->ButtonInstaller->Click();
  TMemo* montre = FormInstall->RadioFrench->Checked() ? FormInstall->MemoFrench : FormInstall->MemoEnglish;
  std::string texte;
  for (int i = 0; i < montre->Lines->Count(); ++i) texte += montre->Lines->Get(i) + "\n";
  std::fwrite(texte.data(), 1, texte.size(), stdout);
  std::fflush(stdout);
  CodeSortieInstallation = montre->Color() == CouleurReussite ? 0 : 1;
  Application->Terminate();
}

void OuvreDialogue(bool installation) {
  ModeInstallation = installation;
  FormInstall = Application->CreateForm<TFormInstall>();
  RepondSansEcran();
}

// The first stage of the uninstall: the program and its installation file are copied
// out of the installation folder, and the copy goes on from there, free to delete it.
// The copies go into a folder of our own, made for this run: in a shared temporary
// folder anyone could have left a file or a link at a name we would choose.
void PreDesinstallation() {
  std::string programme = ProgramFile();
  std::string temporaire = TemporaryFolder();
  std::string prive;
  bool ok = MakePrivateFolder(temporaire, prive);
  std::string dossier = ok ? prive : temporaire;
  std::string copieProgramme = dossier + "/" + NomDe(programme);
  if (ok) {
    ok = CopieFichier(DossierDe(programme) + "install.ini", dossier + "/install.ini");
    ok = CopieFichier(programme, copieProgramme) && ok;
  }
  if (ok) {
    CodeSortieInstallation = 1;
    if (!SetCurrentFolder(dossier.c_str())) return;
    // Without a display stage 2 is a run that nobody watches: its status is the
    // uninstall's, so stage 1 waits for it (a running program may be deleted here, so
    // stage 1 need not end first). In a window, stage 2 speaks for itself.
    if (Application->Unattended()) {
      int statut = SpawnWait(copieProgramme, {"-uninstall2"});
      std::exit(statut < 0 ? 1 : statut);
    }
    if (SpawnNoWait(copieProgramme, {"-uninstall2"})) std::exit(0);
    return;
  }
  std::string texte = "Unable to copy/Impossible de copier " + programme + "\n vers/to " + copieProgramme + "\n";
  Application->MessageBox(texte, "Erreur Pré-desinstallation", MB_OK | MB_ICONERROR);
  CodeSortieInstallation = 1;
}

}  // namespace

bool TraiteInstallation() {
  if (ParamCount() < 1) return false;
  std::string mot = ParamStr(1);
  if (mot == "-install") {
    OuvreDialogue(true);
    return true;
  }
  if (mot == "-uninstall") {
    PreDesinstallation();
    return true;
  }
  if (mot == "-uninstall2") {
    OuvreDialogue(false);
    return true;
  }
  return false;
}

bool CopieFichier(const std::string& source, const std::string& destination) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[TailleBuffer]);
  if (!buffer) {
    DirePaireCouleur(ConsoleRed, "erreur reservation buffer\n", "error memory allocation\n");
    return false;
  }
  FileHandle entree(FileOpen(source.c_str(), OpenMode::Read));
  if (!entree.IsOpen()) {
    DirePaireCouleur(ConsoleRed, "impossible d'ouvrir %s en lecture\n", "Unable to open for reading %s\n",
                     source.c_str());
    return false;
  }
  // The copy is built beside the destination and renamed over it once whole and on
  // disk: an update that fails midway (a full disk) leaves the program that worked, and
  // a link in the destination's place is replaced, never written through.
  std::string temporaire;
  FileHandle sortie(FileCreateTemporary(DossierDe(destination), temporaire));
  if (!sortie.IsOpen()) {
    DirePaireCouleur(ConsoleRed, "impossible d'ouvrir %s en ecriture\n", "unable to opent for writting %s\n",
                     destination.c_str());
    return false;
  }
  FileCopyExecuteBits(entree.Get(), sortie.Get());
  bool resultat = true;
  for (;;) {
    std::int64_t lus = FileRead(entree.Get(), buffer.get(), TailleBuffer);
    if (lus < 0) {
      DirePaireCouleur(ConsoleRed, "erreur lecture %s\n", "read error %s\n", source.c_str());
      resultat = false;
      break;
    }
    if (lus > 0 && FileWrite(sortie.Get(), buffer.get(), static_cast<std::size_t>(lus)) < lus) {
      DirePaireCouleur(ConsoleRed, "erreur écriture %s\n", "write error %s\n", destination.c_str());
      resultat = false;
      break;
    }
    if (lus < static_cast<std::int64_t>(TailleBuffer)) break;
  }
  bool durable = FileCommit(sortie.Get());
  durable = sortie.Close() && durable;
  if (resultat && !durable) {
    DirePaireCouleur(ConsoleRed, "erreur écriture %s\n", "write error %s\n", destination.c_str());
    resultat = false;
  }
  if (resultat && !ReplaceFile(temporaire.c_str(), destination.c_str())) {
    DirePaireCouleur(ConsoleRed, "impossible d'ouvrir %s en ecriture\n", "unable to opent for writting %s\n",
                     destination.c_str());
    resultat = false;
  }
  if (!resultat) UnlinkFile(temporaire.c_str());
  return resultat;
}

#include "install/Install.h"

#include <cstdio>
#include <memory>
#include <new>

#include "install/FormInstall.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Params.h"
#include "platform/win32/Io.h"
#include "platform/win32/Replacement.h"
#include "platform/win32/Shell.h"

bool ModeInstallation = true;
TFormInstall* FormInstall = nullptr;
TConsole InstallConsole;
int CodeSortieInstallation = 0;
std::string InstallationDemarree;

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

// The copies of the first stage and their private folder.
void RetireDossierPrive(const std::string& dossier, const std::string& copieProgramme) {
  UnlinkFile((dossier + "/install.ini").c_str());
  UnlinkFile(copieProgramme.c_str());
  RemoveFolder(dossier.c_str());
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
  bool fait = ok;
  std::string dossier = ok ? prive : temporaire;
  std::string copieProgramme = dossier + "/" + NomDe(programme);
  // The uninstall removes the installation it was started from, which the copy
  // running elsewhere can no longer tell by itself.
  std::string installation = DossierDe(programme);
  if (installation.size() > 1) installation.pop_back();
  if (ok) {
    ok = CopieFichier(DossierDe(programme) + "install.ini", dossier + "/install.ini");
    ok = CopieFichier(programme, copieProgramme) && ok;
  }
  if (ok) {
    CodeSortieInstallation = 1;
    if (SetCurrentFolder(dossier.c_str())) {
      // Without a display stage 2 is a run that nobody watches: its status is the
      // uninstall's, so stage 1 waits for it (a running program may be deleted here, so
      // stage 1 need not end first). In a window, stage 2 speaks for itself.
      if (Application->Unattended()) {
        int statut = SpawnWait(copieProgramme, {"-uninstall2", installation});
        // A second stage ended by a signal (killed, its terminal gone) printed nothing of
        // what it did: standard error, which may still reach someone, says so.
        if (statut < 0)
          std::fputs(EstFrancais() ? "la seconde étape de la désinstallation s'est arrêtée avant sa fin : la "
                                     "désinstallation n'est peut-être pas terminée\n"
                                   : "the second stage of the uninstall stopped before its end: the uninstall may "
                                     "not be finished\n",
                     stderr);
        // What a second stage that stopped before its end left behind.
        RetireDossierPrive(dossier, copieProgramme);
        std::exit(statut < 0 ? 1 : statut);
      }
      if (SpawnNoWait(copieProgramme, {"-uninstall2", installation})) std::exit(0);
    }
    RetireDossierPrive(dossier, copieProgramme);
    return;
  }
  // No second stage will run from the copies: they go, whatever of them was made.
  if (fait) RetireDossierPrive(dossier, copieProgramme);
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
    if (ParamCount() >= 2) InstallationDemarree = ParamStr(2);
    OuvreDialogue(false);
    return true;
  }
  return false;
}

void RetireCopiePrivee() {
  std::string programme = ProgramFile();
  std::string dossier = DossierDe(programme);
  if (dossier.size() < 2) return;
  dossier.pop_back();
  // Only the folder the first stage made: in the temporary folder, named as
  // MakePrivateFolder names it, and ours alone. A second stage started by hand from
  // the package or the installation folder leaves the program there.
  std::string nom = NomDe(dossier);
  std::string temporaire = CanonicalPath(TemporaryFolder().c_str());
  if (nom.size() != 14 || nom.rfind("tarnova-", 0) != 0 || temporaire.empty() ||
      CanonicalPath(DossierDe(dossier).c_str()) != temporaire || !IsPrivateFolder(dossier))
    return;
  // Here a running program may delete its own file.
  RetireDossierPrive(dossier, programme);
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
  // The copy is built beside the destination and put in its place once whole and on
  // disk: an update that fails midway (a full disk) leaves the program that worked. A
  // link in the destination's place is replaced, never written through: what it names
  // is not ours.
  if (IsSymbolicLink(destination.c_str())) UnlinkFile(destination.c_str());
  FileReplacement sortie;
  if (!sortie.Open(destination.c_str())) {
    DirePaireCouleur(ConsoleRed, "impossible d'ouvrir %s en ecriture\n", "unable to opent for writting %s\n",
                     destination.c_str());
    return false;
  }
  // Every user runs and reads what root installs: the copy takes the source's bits,
  // but no write for anyone but its owner, whatever the package's files allowed (a
  // stick mounted for all to write, an archive unpacked without a mask): another user
  // could otherwise rewrite the program every user runs, and root's uninstall with it.
  FileCopyPermissions(entree.Get(), sortie.Handle(), CopyAccess::NoneWriteButOwner);
  for (;;) {
    std::int64_t lus = FileRead(entree.Get(), buffer.get(), TailleBuffer);
    if (lus < 0) {
      DirePaireCouleur(ConsoleRed, "erreur lecture %s\n", "read error %s\n", source.c_str());
      return false;
    }
    if (lus > 0 && FileWrite(sortie.Handle(), buffer.get(), static_cast<std::size_t>(lus)) < lus) {
      DirePaireCouleur(ConsoleRed, "erreur écriture %s\n", "write error %s\n", destination.c_str());
      return false;
    }
    if (lus < static_cast<std::int64_t>(TailleBuffer)) break;
  }
  if (sortie.Finish()) return true;
  if (sortie.FailedStep() == FileReplacement::Failure::Commit)
    DirePaireCouleur(ConsoleRed, "erreur écriture %s\n", "write error %s\n", destination.c_str());
  else
    DirePaireCouleur(ConsoleRed, "impossible d'ouvrir %s en ecriture\n", "unable to opent for writting %s\n",
                     destination.c_str());
  return false;
}

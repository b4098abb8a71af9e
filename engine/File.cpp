#include "engine/File.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/Chemins.h"
#include "engine/Config.h"
#include "engine/console.h"

namespace {

std::unique_ptr<char[]> Bloc() { return std::unique_ptr<char[]>(new (std::nothrow) char[TailleBloc]); }

void ErreurDate(const char* chemin) {
  switch (IoLastError()) {
    case IoInvalidFunction:
      rouge_chemin(" Fonction invalide sur %s\n", " invalid function on %s\n", chemin);
      break;
    case IoAccessDenied:
      rouge_chemin(" Permission refusée sur %s\n", " access denied on %s\n", chemin);
      break;
    case IoBadHandle:
      rouge_chemin(" Mauvais numéro fichier sur %s\n", " bad file number on %s\n", chemin);
      break;
    default:
      rouge_chemin(" Erreur inconnue sur %s\n", " unknown erreur on %s\n", chemin);
      break;
  }
}

}  // namespace

bool OuvreSourceCopie(FileHandle& handle, FileStamp& etat, const char* source, const char* anglais) {
  // The entry is the listing's: the source was a plain file a moment ago.
  handle = FileHandle(FileOpen(source, OpenMode::ReadListed));
  if (handle.IsOpen() && FileGetStamp(handle.Get(), etat)) return true;
  rouge_chemin("impossible d'ouvrir %s en lecture\n", anglais, source);
  return false;
}

bool OuvreCopie(FileReplacement& copie, const char* destination) {
  if (copie.Open(destination)) return true;
  rouge_raison("impossible d'ouvrir %s en ecriture : %s\n", "unable to open %s in writting: %s\n", destination);
  return false;
}

bool SourceInchangee(int handle, const FileStamp& avant, const char* source) {
  FileStamp apres;
  if (FileGetStamp(handle, apres) && apres == avant) return true;
  rouge_chemin("fichier modifié pendant la copie, copie abandonnée : %s\n",
               "file changed while it was copied, copy abandoned: %s\n", source);
  return false;
}

bool SetFileDate(const char* chemin, const deffic* entree) {
  FileHandle h(FileOpen(chemin, OpenMode::ReadWrite));
  if (!h.IsOpen()) {
    rouge_chemin("impossible d'ouvrir le fichier %s\n", "unable to open %s\n", chemin);
    return false;
  }
  bool resultat = FileSetDosTime(h.Get(), entree->date, entree->heure);
  if (!resultat) rouge_chemin("impossible de mettre la date sur %s\n", "unable to set the date on %s\n", chemin);
  return resultat;
}

bool CopyFileDated(const char* source, const char* destination, const deffic* entree) {
  std::unique_ptr<char[]> bloc = Bloc();
  if (!bloc) {
    MainConsole.PrintColor(ConsoleRed, "%s", Texte("erreur reservation buffer\n", "error buffer allocation\n"));
    return false;
  }
  FileHandle entreeHandle;
  FileStamp etat;
  if (!OuvreSourceCopie(entreeHandle, etat, source, "unable to open %s in reading\n")) return false;
  bool resultat = true;
  bool dateRefusee = false;
  // Made private, and given the source's permission bits once written: nobody the
  // source keeps out can open the copy meanwhile.
  FileReplacement sortie;
  std::int64_t lus;
  do {
    lus = FileRead(entreeHandle.Get(), bloc.get(), TailleBloc);
    if (lus < 0) {
      rouge_chemin("erreur lecture %s\n", "reading error %s\n", source);
      resultat = false;
      break;
    }
    if (!sortie.IsOpen()) {
      if (!OuvreCopie(sortie, destination)) {
        resultat = false;
        break;
      }
      if (!FileSetDosTime(sortie.Handle(), entree->date, entree->heure)) {
        dateRefusee = true;
        rouge_chemin("impossible de mettre la date sur %s\n", "unable to set the date on %s \n", destination);
      }
    }
    if (lus > 0 && FileWrite(sortie.Handle(), bloc.get(), static_cast<std::size_t>(lus)) != lus) {
      rouge_raison("erreur écriture %s : %s\n", "writting error %s: %s\n", destination);
      resultat = false;
      break;
    }
  } while (lus == TailleBloc);

  if (!sortie.IsOpen()) return resultat;
  // A source rewritten while it was read would leave a torn copy that carries its
  // stamp, and that no later run would copy again.
  if (resultat) resultat = SourceInchangee(entreeHandle.Get(), etat, source);
  if (!resultat) return false;
  FileCopyPermissions(entreeHandle.Get(), sortie.Handle());
  // Dated before the one commit, so that data and stamp reach the disk together.
  if (!FileSetDosTime(sortie.Handle(), entree->date, entree->heure)) {
    dateRefusee = true;
    ErreurDate(destination);
  }
  if (!sortie.Finish()) {
    // A copy that did not reach the disk is not a copy.
    if (sortie.FailedStep() == FileReplacement::Failure::Commit)
      rouge_raison("erreur écriture %s : %s\n", "writting error %s: %s\n", destination);
    else
      rouge_raison("impossible d'ouvrir %s en ecriture : %s\n", "unable to open %s in writting: %s\n", destination);
    return false;
  }
  // The rename keeps the date the copy was given, so the file is not opened again to
  // date it: a date refused on the handle is refused by path too, and said so.
  if (dateRefusee) rouge_chemin("impossible de mettre la date sur %s\n", "unable to set the date on %s\n", destination);
  return true;
}

bool CompareFiles(const char* premier, const char* second, const char* affiche) {
  return CompareFiles(CoteComparaison{premier}, CoteComparaison{second}, affiche);
}

namespace {

// Both are files a listing has just shown; each is read once, in order. A side already
// open is borrowed, not closed.
bool OuvreCote(FileHandle& propre, int& handle, const CoteComparaison& cote) {
  handle = cote.handle;
  if (handle >= 0) return true;
  propre = FileHandle(FileOpen(cote.chemin, OpenMode::ReadListed));
  handle = propre.Get();
  if (handle < 0) rouge_chemin("inexistant %s\n", "unexistant %s\n", cote.chemin);
  return handle >= 0;
}

}  // namespace

bool CompareFiles(CoteComparaison premier, CoteComparaison second, const char* affiche) {
  std::unique_ptr<char[]> blocA = Bloc();
  std::unique_ptr<char[]> blocB = Bloc();
  if (!blocA || !blocB) {
    MainConsole.PrintColor(ConsoleRed, "%s", Texte("erreur reservation buffer\n", "buffer allocation error\n"));
    return false;
  }
  FileHandle propreA, propreB;
  int a = -1, b = -1;
  if (!OuvreCote(propreA, a, premier) || !OuvreCote(propreB, b, second)) return false;
  FileAdviseSequential(a);
  FileAdviseSequential(b);
  bool resultat = true;
  std::int64_t n;
  do {
    n = FileRead(a, blocA.get(), TailleBloc);
    if (n > 0) {
      std::int64_t m = FileRead(b, blocB.get(), static_cast<std::size_t>(n));
      if (m != n || std::memcmp(blocA.get(), blocB.get(), static_cast<std::size_t>(n)) != 0) {
        MainConsole.PrintColor(ConsoleRed, "<> %s\n", affiche);
        resultat = false;
        break;
      }
    }
    if (n < 0) {
      rouge_chemin("comparaison erreur %s\n", "comparison error %s\n", affiche);
      resultat = false;
      break;
    }
  } while (n == TailleBloc);
  // A second file that goes on past the first's end is no copy of it either: the
  // verification of a backup copy longer than its source must fail.
  if (resultat) {
    char octet;
    if (FileRead(b, &octet, 1) != 0) {
      MainConsole.PrintColor(ConsoleRed, "<> %s\n", affiche);
      resultat = false;
    }
  }
  return resultat;
}

#include "engine/File.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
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

// A file of a comparison that could not be opened: missing, or there and unreadable,
// with the reason.
bool NonOuvert(const char* chemin) {
  if (IoLastError() == IoNotFound || IoLastError() == IoPathNotFound)
    rouge_chemin("inexistant %s\n", "unexistant %s\n", chemin);
  else
    rouge_raison("impossible de lire %s : %s\n", "unable to read %s: %s\n", chemin);
  return false;
}

}  // namespace

bool OuvreSourceCopie(FileHandle& handle, FileStamp& etat, const char* source, const char* anglais) {
  // The entry is the listing's: the source was a plain file a moment ago.
  handle = FileHandle(FileOpen(source, OpenMode::ReadListed));
  if (handle.IsOpen() && FileGetStamp(handle.Get(), etat)) return true;
  // A link in the way has been said as such.
  if (IoLastError() == IoLinkNotFollowed) return false;
  rouge_raison("impossible d'ouvrir %s en lecture : %s\n", anglais, source);
  return false;
}

bool OuvreCopie(FileReplacement& copie, const char* destination) {
  if (copie.Open(destination)) return true;
  if (IoLastError() == IoLinkNotFollowed) return false;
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

namespace {

std::atomic<bool> dateNonGardeeDite{false};

std::int64_t SecondePaire(std::int64_t secondes) { return secondes - (((secondes % 2) + 2) % 2); }

}  // namespace

void OublieDatesNonGardees() { dateNonGardeeDite = false; }

std::optional<std::int64_t> InstantDeCopie(const FileStamp& etat, const deffic* entree) {
  std::int64_t propre = SecondePaire(etat.seconds);
  std::int64_t secondes;
  bool valide = UnixFromDosTime(entree->date, entree->heure, secondes);
  if (valide && secondes == propre) return propre;
  // Local time read back gave another instant: the source's own is the one, when the
  // entry's stamp is its stamp (the hour that repeats, a date before 1980).
  WORD date = 0, heure = 0;
  DosTimeFromUnix(etat.seconds, date, heure);
  if (date == entree->date && heure == entree->heure) return propre;
  if (valide) return secondes;
  return std::nullopt;
}

DateDeCopie DateLaCopie(int copie, std::optional<std::int64_t> instant, const char* destination) {
  if (!instant) {
    IoSetErrno(EINVAL);
    return DateDeCopie::Refusee;
  }
  std::int64_t voulu = *instant;
  if (!FileSetWriteTime(copie, voulu)) return DateDeCopie::Refusee;
  FileStamp lu;
  if (FileGetStamp(copie, lu) && lu.seconds == voulu) return DateDeCopie::Mise;
  if (!dateNonGardeeDite.exchange(true)) {
    MainConsole.PrintColor(ConsoleRed,
                           Texte("date non gardée par le système de fichiers de %s : il a répondu l'avoir mise et en "
                                 "garde une autre\n",
                                 "date not kept by the file system of %s: it answered that it set it and keeps "
                                 "another\n"),
                           FolderOf(destination).c_str());
  }
  return DateDeCopie::NonGardee;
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
  if (!OuvreSourceCopie(entreeHandle, etat, source, "unable to open %s in reading: %s\n")) return false;
  bool resultat = true;
  bool dateRefusee = false;
  std::optional<std::int64_t> instant = InstantDeCopie(etat, entree);
  // Made private, and given the source's permission bits once written: nobody the
  // source keeps out can open the copy meanwhile.
  FileReplacement sortie;
  std::int64_t lus;
  do {
    // An end signal cannot wait for a large file: its copy is abandoned, the
    // destination left as it was.
    if (options_travail.Stop >= StopImmediat) {
      resultat = false;
      break;
    }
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
      // Not read back: the writes that follow date the file again.
      if (!instant || !FileSetWriteTime(sortie.Handle(), *instant)) {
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
  DateDeCopie datee = DateLaCopie(sortie.Handle(), instant, destination);
  if (datee == DateDeCopie::Refusee) {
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
  // In place, the data is safe; but a copy dated otherwise than its source is not one a
  // later run can recognise.
  return datee != DateDeCopie::NonGardee;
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
  return handle >= 0 || NonOuvert(cote.chemin);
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

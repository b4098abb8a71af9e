#include "engine/File.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/Config.h"
#include "engine/console.h"
#include "platform/win32/Io.h"

namespace {

void Rouge(const char* francais, const char* anglais, const char* chemin) {
  MainConsole.PrintColor(ConsoleRed, Texte(francais, anglais), chemin);
}

std::unique_ptr<char[]> Bloc() { return std::unique_ptr<char[]>(new (std::nothrow) char[TailleBloc]); }

std::string Dossier(const char* chemin) {
  const char* slash = std::strrchr(chemin, '/');
  if (slash == nullptr) return ".";
  if (slash == chemin) return "/";
  return std::string(chemin, slash);
}

void ErreurDate(const char* chemin) {
  switch (IoLastError()) {
    case IoInvalidFunction:
      Rouge(" Fonction invalide sur %s\n", " invalid function on %s\n", chemin);
      break;
    case IoAccessDenied:
      Rouge(" Permission refusée sur %s\n", " access denied on %s\n", chemin);
      break;
    case IoBadHandle:
      Rouge(" Mauvais numéro fichier sur %s\n", " bad file number on %s\n", chemin);
      break;
    default:
      Rouge(" Erreur inconnue sur %s\n", " unknown erreur on %s\n", chemin);
      break;
  }
}

// A destination the system will not let us replace: refused before anything is written.
bool DestinationRefusee(const char* destination) {
  DWORD attributs = GetFileAttributesA(destination);
  return attributs != FaInvalid && (attributs & (FaReadOnly | FaDirectory)) != 0;
}

}  // namespace

bool SetFileDate(const char* chemin, const deffic* entree) {
  FileHandle h(FileOpen(chemin, OpenMode::ReadWrite));
  if (!h.IsOpen()) {
    Rouge("impossible d'ouvrir le fichier %s\n", "unable to open %s\n", chemin);
    return false;
  }
  bool resultat = FileSetDosTime(h.Get(), entree->date, entree->heure);
  if (!resultat) Rouge("impossible de mettre la date sur %s\n", "unable to set the date on %s\n", chemin);
  return resultat;
}

bool CopyFileDated(const char* source, const char* destination, const deffic* entree) {
  std::unique_ptr<char[]> bloc = Bloc();
  if (!bloc) {
    MainConsole.PrintColor(ConsoleRed, "%s", Texte("erreur reservation buffer\n", "error buffer allocation\n"));
    return false;
  }
  // The entry is the listing's: the source was a plain file a moment ago.
  FileHandle entreeHandle(FileOpen(source, OpenMode::ReadListed));
  if (!entreeHandle.IsOpen()) {
    Rouge("impossible d'ouvrir %s en lecture\n", "unable to open %s in reading\n", source);
    return false;
  }
  bool resultat = true;
  bool dateRefusee = false;
  FileHandle sortie;
  std::string temporaire;
  std::int64_t lus;
  do {
    lus = FileRead(entreeHandle.Get(), bloc.get(), TailleBloc);
    if (lus < 0) {
      Rouge("erreur lecture %s\n", "reading error %s\n", source);
      resultat = false;
      break;
    }
    if (!sortie.IsOpen()) {
      // Made private, and given the source's permission bits once written: nobody
      // the source keeps out can open the copy meanwhile.
      if (!DestinationRefusee(destination))
        sortie = FileHandle(FileCreateTemporary(Dossier(destination), temporaire, true));
      if (!sortie.IsOpen()) {
        Rouge("impossible d'ouvrir %s en ecriture\n", "unable to open %s in writting\n", destination);
        resultat = false;
        break;
      }
      if (!FileSetDosTime(sortie.Get(), entree->date, entree->heure)) {
        dateRefusee = true;
        Rouge("impossible de mettre la date sur %s\n", "unable to set the date on %s \n", destination);
      }
    }
    if (lus > 0 && FileWrite(sortie.Get(), bloc.get(), static_cast<std::size_t>(lus)) != lus) {
      Rouge("erreur écriture %s\n", "writting error %s\n", destination);
      resultat = false;
      break;
    }
  } while (lus == TailleBloc);

  if (sortie.IsOpen()) {
    FileCopyPermissions(entreeHandle.Get(), sortie.Get());
    // Dated before the one commit, so that data and stamp reach the disk together.
    if (!FileSetDosTime(sortie.Get(), entree->date, entree->heure)) {
      dateRefusee = true;
      ErreurDate(destination);
    }
    bool durable = FileCommit(sortie.Get());
    durable = sortie.Close() && durable;
    // A copy that did not reach the disk is not a copy.
    if (resultat && !durable) {
      Rouge("erreur écriture %s\n", "writting error %s\n", destination);
      resultat = false;
    }
    // Checked before the copy began.
    if (resultat && !ReplaceFile(temporaire.c_str(), destination, true)) {
      Rouge("impossible d'ouvrir %s en ecriture\n", "unable to open %s in writting\n", destination);
      resultat = false;
    }
    // The rename keeps the date the copy was given, so the file is not opened again to
    // date it: a date refused on the handle is refused by path too, and said so.
    if (resultat && dateRefusee)
      Rouge("impossible de mettre la date sur %s\n", "unable to set the date on %s\n", destination);
    if (!resultat) UnlinkFile(temporaire.c_str());
  }
  return resultat;
}

bool CompareFiles(const char* premier, const char* second, const char* affiche) {
  std::unique_ptr<char[]> blocA = Bloc();
  std::unique_ptr<char[]> blocB = Bloc();
  if (!blocA || !blocB) {
    MainConsole.PrintColor(ConsoleRed, "%s", Texte("erreur reservation buffer\n", "buffer allocation error\n"));
    return false;
  }
  // Both are files a listing has just shown, or the copy decompressed for this
  // comparison; each is read once, in order.
  FileHandle a(FileOpen(premier, OpenMode::ReadListed));
  if (!a.IsOpen()) {
    Rouge("inexistant %s\n", "unexistant %s\n", premier);
    return false;
  }
  FileHandle b(FileOpen(second, OpenMode::ReadListed));
  if (!b.IsOpen()) {
    Rouge("inexistant %s\n", "unexistant %s\n", second);
    return false;
  }
  FileAdviseSequential(a.Get());
  FileAdviseSequential(b.Get());
  bool resultat = true;
  std::int64_t n;
  do {
    n = FileRead(a.Get(), blocA.get(), TailleBloc);
    if (n > 0) {
      std::int64_t m = FileRead(b.Get(), blocB.get(), static_cast<std::size_t>(n));
      if (m != n || std::memcmp(blocA.get(), blocB.get(), static_cast<std::size_t>(n)) != 0) {
        MainConsole.PrintColor(ConsoleRed, "<> %s\n", affiche);
        resultat = false;
        break;
      }
    }
    if (n < 0) {
      Rouge("comparaison erreur %s\n", "comparison error %s\n", affiche);
      resultat = false;
      break;
    }
  } while (n == TailleBloc);
  // A second file that goes on past the first's end is no copy of it either: the
  // verification of a backup copy longer than its source must fail.
  if (resultat) {
    char octet;
    if (FileRead(b.Get(), &octet, 1) != 0) {
      MainConsole.PrintColor(ConsoleRed, "<> %s\n", affiche);
      resultat = false;
    }
  }
  return resultat;
}

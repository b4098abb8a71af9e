#include "compression/Compress.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "compression/Gzip2.h"
#include "engine/Chemins.h"
#include "engine/Config.h"
#include "engine/File.h"
#include "engine/Services.h"
#include "engine/console.h"
#include "platform/win32/Io.h"

namespace {

std::string TempFilePath;
std::string TempFolder;  // where TempFilePath was made
// The file made there, held open for the run: it is written and read back through this
// handle alone, never opened again by its name, which whoever may write the temporary
// folder can give to something else meanwhile (a link, a pipe, a file of their choosing).
FileHandle TempHandle;

// The file made is still at its name. What has taken the name is not ours to write or
// remove: the run goes on with a new file of its own.
bool TemporaireIntact() {
  FileId nom, fichier;
  return TempHandle.IsOpen() && GetFileId(TempFilePath.c_str(), nom) && GetFileId(TempHandle.Get(), fichier) &&
         nom == fichier;
}

enum class Sens { Compression, Decompression };

// Every byte the codec counted reached the file. The codec reports a failed write and
// goes on; such a copy must not take the destination's place.
bool ToutEcrit(int handle) { return FileSeek(handle, 0, SEEK_END) == pack_bytes_out; }

// A copy is written beside the destination and takes its place only once complete and
// on disk, so a failure never destroys the file already there. With `temporaire` (its
// open handle), the destination is the verification's temporary, which is only read back
// once and thrown away: emptied and rewritten in place, never flushed nor renamed, and
// left rewound for the comparison.
bool Copie(Sens sens, const char* source, const char* destination, deffic* entree, int temporaire = -1) {
  if (sens == Sens::Compression) pack_level = 9;
  bool ok = false;
  bool abandonne = false;
  FileHandle entreeHandle;
  FileStamp etat;
  FileReplacement remplacement;
  DateDeCopie datee = DateDeCopie::Mise;
  bool ouvert = OuvreSourceCopie(
      entreeHandle, etat, source,
      sens == Sens::Compression ? "unable to open %s in reading: %s\n" : "unable to open %s for reading: %s\n");
  if (ouvert && temporaire >= 0) {
    ouvert = FileEmpty(temporaire);
    if (!ouvert)
      rouge_raison("impossible d'ouvrir %s en ecriture : %s\n", "unable to open %s in writting: %s\n", destination);
  } else if (ouvert) {
    ouvert = OuvreCopie(remplacement, destination);
  }
  if (ouvert) {
    int sortie = temporaire >= 0 ? temporaire : remplacement.Handle();
    FileAdviseSequential(entreeHandle.Get());
    pack_in_name = source;
    pack_out_name = destination;
    int resultat;
    if (sens == Sens::Compression) {
      pack_bytes_in = 0;
      pack_bytes_out = 0;
      pack_mtime = 0;
      resultat = gz_compress(entreeHandle.Get(), sortie);
    } else {
      pack_clear_buffers();
      // The member's header is skipped unread.
      FileSeek(entreeHandle.Get(), 10, SEEK_SET);
      resultat = gz_decompress(entreeHandle.Get(), sortie);
    }
    // The codec borrowed both handles for this member only.
    pack_in_handle = -1;
    pack_out_handle = -1;
    if (temporaire < 0) FileCopyPermissions(entreeHandle.Get(), sortie);
    // Dated before the commit, so that data and stamp reach the disk together.
    datee = entree ? DateLaCopie(sortie, InstantDeCopie(etat, entree), destination) : DateDeCopie::Mise;
    bool dateRefusee = datee == DateDeCopie::Refusee;
    // Abandoned on purpose, for an end signal: the run's "Stop" says so.
    abandonne = resultat != 0 && options_travail.Stop >= StopImmediat;
    if (!abandonne && (resultat != 0 || !ToutEcrit(sortie))) {
      rouge_chemin("compression erreur sur %s \n", "compression error on %s \n", destination);
    } else if (!abandonne && SourceInchangee(entreeHandle.Get(), etat, source)) {
      ok = temporaire >= 0 ? FileSeek(temporaire, 0, SEEK_SET) == 0 : remplacement.Finish();
      if (!ok && (temporaire >= 0 || remplacement.FailedStep() == FileReplacement::Failure::Commit))
        rouge_raison("compression erreur sur %s : %s\n", "compression error on %s: %s\n", destination);
      else if (!ok)
        rouge_raison("impossible d'ouvrir %s en ecriture : %s\n", "unable to open %s in writting: %s\n", destination);
    }
    // The rename keeps the date, so the file is not opened again to date it; a date
    // refused on the handle is refused by path too, and reported as such. The copy
    // still counts.
    if (ok && dateRefusee)
      rouge_chemin("impossible de mettre la date sur %s\n", "unable to set the date on %s\n", destination);
  }
  if (!ok) {
    if (!abandonne) rouge_chemin("erreur écriture %s\n", "writting error on %s\n", destination);
    return false;
  }
  return datee != DateDeCopie::NonGardee;
}

class CopiesGzip final : public TCopiesCompressees {
 public:
  bool CompressFile(const char* methode, const char* source, const char* destination, deffic* entree) override {
    return ::CompressFile(methode, source, destination, entree);
  }
  bool DecompressFile(const char* methode, const char* source, const char* destination, deffic* entree) override {
    return ::DecompressFile(methode, source, destination, entree);
  }
  bool CompareCompressed(const char* methode, const char* premier, const char* second, deffic* entree,
                         unsigned char secondCompresse) override {
    return ::CompareCompressed(methode, premier, second, entree, secondCompresse);
  }
};

}  // namespace

const char* TempFileName() {
  std::string dossier = TemporaryFolder();
  if (dossier == TempFolder && TemporaireIntact()) return TempFilePath.c_str();
  RetireFichierTemporaire();
  std::string chemin;
  FileHandle fichier(FileCreateUnique(dossier, "tarnova-", ".tmp", chemin));
  if (!fichier.IsOpen()) return "";
  TempHandle = std::move(fichier);
  TempFilePath = chemin;
  TempFolder = dossier;
  return TempFilePath.c_str();
}

void RetireFichierTemporaire() {
  if (TemporaireIntact()) UnlinkFile(TempFilePath.c_str());
  TempHandle = FileHandle();
  TempFilePath.clear();
  TempFolder.clear();
}

bool CompressFile(const char*, const char* source, const char* destination, deffic* entree) {
  return Copie(Sens::Compression, source, destination, entree);
}

bool DecompressFile(const char*, const char* source, const char* destination, deffic* entree) {
  return Copie(Sens::Decompression, source, destination, entree);
}

bool CompareCompressed(const char* methode, const char* premier, const char* second, deffic* entree,
                       unsigned char secondCompresse) {
  if (methode == nullptr) return CompareFiles(premier, second, second);
  std::string temporaire = TempFileName();
  if (temporaire.empty()) {
    rouge_raison("impossible de créer le fichier temporaire dans %s : %s\n",
                 "unable to create the temporary file in %s: %s\n", TemporaryFolder().c_str());
    MainConsole.PrintColor(ConsoleRed, "<> %s\n", second);
    return false;
  }
  CoteComparaison a{premier};
  CoteComparaison b{second};
  if (entree != nullptr && entree->compresse) {
    if (!Copie(Sens::Decompression, premier, temporaire.c_str(), entree, TempHandle.Get())) {
      MainConsole.PrintColor(ConsoleRed, "<> %s\n", second);
      return false;
    }
    a = CoteComparaison{temporaire.c_str(), TempHandle.Get()};
  }
  if (secondCompresse) {
    if (!Copie(Sens::Decompression, second, temporaire.c_str(), entree, TempHandle.Get())) {
      MainConsole.PrintColor(ConsoleRed, "<> %s\n", second);
      return false;
    }
    b = CoteComparaison{temporaire.c_str(), TempHandle.Get()};
  }
  return CompareFiles(a, b, second);
}

void InstalleCopiesCompressees() {
  static CopiesGzip copies;
  CopiesCompressees = &copies;
}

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

enum class Sens { Compression, Decompression };

// Who may read the written file: whom the source lets, or its owner only (the
// verification's copy, which may sit in a shared temporary folder). The file is made
// owner-only either way and given its bits once written.
enum class Acces { Normal, Prive };

// Every byte the codec counted reached the file. The codec reports a failed write and
// goes on; such a copy must not take the destination's place.
bool ToutEcrit(int handle) { return FileSeek(handle, 0, SEEK_END) == pack_bytes_out; }

// The copy is written beside the destination and takes its place only once complete
// and on disk, so a failure never destroys the file already there.
bool Copie(Sens sens, const char* source, const char* destination, deffic* entree, Acces acces) {
  if (sens == Sens::Compression) pack_level = 9;
  bool ok = false;
  FileHandle entreeHandle;
  FileStamp etat;
  FileReplacement sortie;
  DateDeCopie datee = DateDeCopie::Mise;
  if (OuvreSourceCopie(
          entreeHandle, etat, source,
          sens == Sens::Compression ? "unable to open %s in reading: %s\n" : "unable to open %s for reading: %s\n") &&
      OuvreCopie(sortie, destination)) {
    FileAdviseSequential(entreeHandle.Get());
    pack_in_name = source;
    pack_out_name = destination;
    int resultat;
    if (sens == Sens::Compression) {
      pack_bytes_in = 0;
      pack_bytes_out = 0;
      pack_mtime = 0;
      resultat = gz_compress(entreeHandle.Get(), sortie.Handle());
    } else {
      pack_clear_buffers();
      // The member's header is skipped unread.
      FileSeek(entreeHandle.Get(), 10, SEEK_SET);
      resultat = gz_decompress(entreeHandle.Get(), sortie.Handle());
    }
    // The codec borrowed both handles for this member only.
    pack_in_handle = -1;
    pack_out_handle = -1;
    FileCopyPermissions(entreeHandle.Get(), sortie.Handle(),
                        acces == Acces::Prive ? CopyAccess::OwnerOnly : CopyAccess::AsModel);
    // Dated before the commit, so that data and stamp reach the disk together.
    datee = entree ? DateLaCopie(sortie.Handle(), InstantDeCopie(etat, entree), destination) : DateDeCopie::Mise;
    bool dateRefusee = datee == DateDeCopie::Refusee;
    if (resultat != 0 || !ToutEcrit(sortie.Handle())) {
      rouge_chemin("compression erreur sur %s \n", "compression error on %s \n", destination);
    } else if (SourceInchangee(entreeHandle.Get(), etat, source)) {
      ok = sortie.Finish();
      if (!ok && sortie.FailedStep() == FileReplacement::Failure::Commit)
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
    rouge_chemin("erreur écriture %s\n", "writting error on %s\n", destination);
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
  if (!TempFilePath.empty() && dossier == TempFolder && GetFileAttributesA(TempFilePath.c_str()) != FaInvalid)
    return TempFilePath.c_str();
  RetireFichierTemporaire();
  std::string chemin;
  FileHandle fichier(FileCreateUnique(dossier, "tarnova-", ".tmp", chemin));
  if (!fichier.IsOpen()) return "";
  TempFilePath = chemin;
  TempFolder = dossier;
  return TempFilePath.c_str();
}

void RetireFichierTemporaire() {
  if (!TempFilePath.empty()) UnlinkFile(TempFilePath.c_str());
  TempFilePath.clear();
  TempFolder.clear();
}

bool CompressFile(const char*, const char* source, const char* destination, deffic* entree) {
  return Copie(Sens::Compression, source, destination, entree, Acces::Normal);
}

bool DecompressFile(const char*, const char* source, const char* destination, deffic* entree) {
  return Copie(Sens::Decompression, source, destination, entree, Acces::Normal);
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
  const char* a = premier;
  const char* b = second;
  if (entree != nullptr && entree->compresse) {
    if (!Copie(Sens::Decompression, premier, temporaire.c_str(), entree, Acces::Prive)) {
      MainConsole.PrintColor(ConsoleRed, "<> %s\n", second);
      return false;
    }
    a = temporaire.c_str();
  }
  if (secondCompresse) {
    if (!Copie(Sens::Decompression, second, temporaire.c_str(), entree, Acces::Prive)) {
      MainConsole.PrintColor(ConsoleRed, "<> %s\n", second);
      return false;
    }
    b = temporaire.c_str();
  }
  return CompareFiles(a, b, second);
}

void InstalleCopiesCompressees() {
  static CopiesGzip copies;
  CopiesCompressees = &copies;
}

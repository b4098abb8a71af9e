#include "compression/Compress.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "compression/Gzip2.h"
#include "engine/Config.h"
#include "engine/File.h"
#include "engine/Services.h"
#include "engine/console.h"
#include "platform/win32/Io.h"

namespace {

std::string TempFilePath;

enum class Sens { Compression, Decompression };

// Who may read the written file: whom the source lets, or its owner only (the
// verification's copy, which may sit in a shared temporary folder). The file is made
// owner-only either way and given its bits once written.
enum class Acces { Normal, Prive };

void Rouge(const char* francais, const char* anglais, const char* chemin) {
  MainConsole.PrintColor(ConsoleRed, Texte(francais, anglais), chemin);
}

// A read-only file or a folder of that name cannot be replaced: refused before
// anything is written.
bool DestinationRefusee(const char* destination) {
  DWORD attributs = GetFileAttributesA(destination);
  return attributs != FaInvalid && (attributs & (FaReadOnly | FaDirectory)) != 0;
}

std::string Dossier(const char* chemin) {
  const char* slash = std::strrchr(chemin, '/');
  return slash == nullptr ? std::string() : std::string(chemin, slash + 1);
}

// Every byte the codec counted reached the file, and the file the disk. The codec
// reports a failed write and goes on; such a copy must not take the destination's place.
bool ToutEcrit(int handle) {
  std::int64_t fin = FileSeek(handle, 0, SEEK_END);
  return fin == pack_bytes_out && FileCommit(handle);
}

// The copy is written beside the destination and takes its place only once complete
// and on disk, so a failure never destroys the file already there.
bool Copie(Sens sens, const char* source, const char* destination, deffic* entree, Acces acces) {
  if (sens == Sens::Compression) pack_level = 9;
  bool ok = false;
  // The source is an entry a listing has just shown as a plain file.
  FileHandle entreeHandle(FileOpen(source, OpenMode::ReadListed));
  if (!entreeHandle.IsOpen()) {
    Rouge("impossible d'ouvrir %s en lecture\n",
          sens == Sens::Compression ? "unable to open %s in reading\n" : "unable to open %s for reading\n", source);
  } else {
    FileAdviseSequential(entreeHandle.Get());
    std::string temporaire;
    FileHandle sortie;
    if (!DestinationRefusee(destination))
      sortie = FileHandle(FileCreateTemporary(Dossier(destination), temporaire, true));
    if (!sortie.IsOpen()) {
      Rouge("impossible d'ouvrir %s en ecriture\n", "unable to open %s in writting\n", destination);
    } else {
      pack_in_name = source;
      pack_out_name = destination;
      int resultat;
      if (sens == Sens::Compression) {
        pack_bytes_in = 0;
        pack_bytes_out = 0;
        pack_mtime = 0;
        resultat = gz_compress(entreeHandle.Get(), sortie.Get());
      } else {
        pack_clear_buffers();
        // The member's header is skipped unread.
        FileSeek(entreeHandle.Get(), 10, SEEK_SET);
        resultat = gz_decompress(entreeHandle.Get(), sortie.Get());
      }
      FileCopyPermissions(entreeHandle.Get(), sortie.Get(), acces == Acces::Prive);
      // Dated before the commit, so that data and stamp reach the disk together.
      bool dateRefusee = entree && !FileSetDosTime(sortie.Get(), entree->date, entree->heure);
      bool ecrit = resultat == 0 && ToutEcrit(sortie.Get());
      ecrit = sortie.Close() && ecrit;
      // The codec borrowed both handles for this member only.
      pack_in_handle = -1;
      pack_out_handle = -1;
      if (!ecrit)
        Rouge("compression erreur sur %s \n", "compression error on %s \n", destination);
      else if (!ReplaceFile(temporaire.c_str(), destination, true))  // checked before the copy
        Rouge("impossible d'ouvrir %s en ecriture\n", "unable to open %s in writting\n", destination);
      else
        ok = true;
      // The rename keeps the date, so the file is not opened again to date it; a date
      // refused on the handle is refused by path too, and reported as such. The copy
      // still counts.
      if (ok && dateRefusee)
        Rouge("impossible de mettre la date sur %s\n", "unable to set the date on %s\n", destination);
      if (!ok) UnlinkFile(temporaire.c_str());
    }
  }
  if (!ok) {
    Rouge("erreur écriture %s\n", "writting error on %s\n", destination);
    return false;
  }
  return true;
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
  TempFilePath = TemporaryFolder() + PathDelim + "tarnova.tmp";
  return TempFilePath.c_str();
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

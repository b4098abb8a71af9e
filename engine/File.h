#pragma once

// The file primitives of the engine and the isolated restore: a dated copy, a byte
// comparison and the dating of a file. Each reports its own failures in red on
// MainConsole and returns true or false.

#include <cstdint>
#include <optional>

#include "engine/deffic.h"
#include "platform/win32/Io.h"
#include "platform/win32/Replacement.h"

// Streaming block of the copy and the comparison.
constexpr int TailleBloc = 32768;

// Sets the file's last-write time to the entry's DOS date and time.
bool SetFileDate(const char* chemin, const deffic* entree);

// Copies source to destination and gives the copy the entry's date and time. The copy
// is built beside the destination and takes its place only once it is complete and
// committed to disk: a failed copy leaves the former destination as it was.
bool CopyFileDated(const char* source, const char* destination, const deffic* entree);

// The date a copy of the source takes, as `etat` showed the source when it was opened:
// the source's own instant, rounded down to the even second as a DOS time keeps it,
// when the entry's DOS date and time are that instant's (never back through local time,
// where the hour that repeats at the end of summer time would date it an hour late);
// the entry's DOS date and time otherwise; none for an entry of no real date.
std::optional<std::int64_t> InstantDeCopie(const FileStamp& etat, const deffic* entree);
// Gives the copy open on handle that date, then reads it back from the handle: Refusee
// when the system refused it (or there is none), NonGardee when it answered that it set
// it and kept another (said in red once per walk, with the folder: a copy so dated
// would look changed to every later run).
enum class DateDeCopie { Mise, Refusee, NonGardee };
DateDeCopie DateLaCopie(int copie, std::optional<std::int64_t> instant, const char* destination);
// A new walk: a file system that does not keep dates is said again.
void OublieDatesNonGardees();

// Compares the two files byte for byte: equal only when they hold the same bytes, the
// second no more than the first; `affiche` names them in the difference and read-error
// messages.
bool CompareFiles(const char* premier, const char* second, const char* affiche);
// One side of a comparison: a file named by its path, or one already open (handle not
// -1), read from where it stands; its path then only names it in the messages.
struct CoteComparaison {
  const char* chemin;
  int handle = -1;
};
bool CompareFiles(CoteComparaison premier, CoteComparaison second, const char* affiche);

// The two ends of a copy, shared by the plain and the compressed ones. The source is
// opened as a listing has just shown it, and its stamp taken; false after the red
// "impossible d'ouvrir %s en lecture : %s" with the reason (the English text given, with
// the path and the reason).
bool OuvreSourceCopie(FileHandle& handle, FileStamp& etat, const char* source, const char* anglais);
// The copy is made beside the destination; false after the red "impossible d'ouvrir %s
// en ecriture" with the reason.
bool OuvreCopie(FileReplacement& copie, const char* destination);
// True when the source still has the stamp it had when it was opened; otherwise says
// in red that it changed while it was copied: such a copy must not take the place of
// the destination.
bool SourceInchangee(int handle, const FileStamp& avant, const char* source);

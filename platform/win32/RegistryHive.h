#pragma once

// One hive file: read when it changed on disk, written whole on every change through
// the replacement writer.

#include <sys/types.h>

#include <ctime>
#include <string>

#include "platform/win32/RegistryText.h"

namespace reg {

// What tells that a file changed since we last read or wrote it.
struct FileIdentity {
  bool exists = false;
  // Why the file could not be looked at when it is not absent (a loop of links, an
  // I/O error); 0 otherwise.
  int error = 0;
  bool regular = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileIdentity& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct Hive {
  std::string path;
  std::string rootName;
  Key root;
  FileIdentity identity;
  bool loaded = false;
  // The file is not a hive: it is kept aside, under a name of its own, when first
  // written over.
  bool damaged = false;
  // The file could not be opened or read (its permissions, an I/O error) or is no
  // regular file: nothing is wrong with what it holds, so this run works on an empty
  // hive in memory and never renames, rewrites or replaces the file.
  bool held = false;
  // A failure to write the file has been said: it is said once a run.
  bool writeFailureSaid = false;

  // Reads the file again when it changed since we last read or wrote it. A damaged
  // or unreadable file reads as empty, with one warning on standard error.
  void Refresh();
  // False when the file was not written (a held hive never is); the first failure of
  // a run is said on standard error with the hive's path and the system's reason.
  bool Save();

 private:
  enum class Reading { Whole, Unreadable, TooLarge };
  Reading ReadAll(std::string& text, std::string& why);
  bool Write(std::string& why);
  // Renames file, the hive's own or the one its link leads to, to its damaged copy's name.
  bool KeepDamagedAside(const std::string& file, std::string& why);
};

// The name a damaged hive is kept under: NAME.damaged-YYYYMMDD-HHMMSS of the moment it
// is put aside, with "-2", "-3"... when that name is taken.
std::string DamagedCopyName(const std::string& path, std::time_t when, int attempt);

}  // namespace reg

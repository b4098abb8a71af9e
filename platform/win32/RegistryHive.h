#pragma once

// One hive file: read when it changed on disk, written whole on every change (a
// temporary file in the same folder, flushed, renamed over the old one).

#include <sys/types.h>

#include <ctime>
#include <string>

#include "platform/win32/RegistryText.h"

namespace reg {

// What tells that a file changed since we last read or wrote it.
struct FileIdentity {
  bool exists = false;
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
  // The file could not be read: it is kept as NAME.damaged when first written over.
  bool damaged = false;

  // Reads the file again when it changed since we last read or wrote it. A damaged
  // or unreadable file reads as empty, with one warning on standard error.
  void Refresh();
  bool Save();

 private:
  bool ReadAll(std::string& text, std::string& why);
  void Warn(const std::string& why);
};

}  // namespace reg

#pragma once

// A file written beside the one it is to replace, which takes that one's place only once
// it is whole and on disk: a failure at any step leaves the former file as it was and
// nothing beside it. Every file the program replaces is written this way: the copies of
// the engine and of the installer, and the program's own files (the configuration, the
// settings hives, the desktop entries).

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/win32/Beneath.h"

class FileReplacement {
 public:
  // What the new file of a file of the program's own is named before its six letters or
  // digits, for a target of that last name: the name and a mark that a user's own copy
  // beside it (NAME.backup, NAME.241230) never bears, so that a leftover of a save cut
  // off can be told from it. A name too long to take both keeps what fits of it.
  static std::string OwnFilePrefix(const std::string& lastName);

  // What Finish could not do, for the caller's message; the error number says why.
  enum class Failure { None, Commit, Replace };

  // How the new file is made and what it may replace. The defaults are the copies'.
  struct Rules {
    // A file of the program's own (not one of the user's trees): the new file is named
    // after the target (TARGET.tarnova-XXXXXX), a folder without write permission stays so,
    // anything but a regular file at the target (a device, a pipe) is refused, and the
    // new file keeps the owner and group of the one it replaces where it may.
    bool ownFile = false;
    // A link at the target stays, and the file it leads to is replaced: a file kept
    // elsewhere by its owner (a dotfiles set-up) stays where they put it.
    bool throughLink = false;
    // A read-only target is refused, as the system this program was designed for does;
    // files that only the program writes may be replaced all the same.
    bool refuseReadOnly = true;
    // The new file's permission bits: readable and writable by its owner only until the
    // caller gives it others (Caller); the target's own bits, or those of a new file
    // under the umask when there is none (Kept); or `fixedBits`.
    enum class Bits { Caller, Kept, Fixed };
    Bits bits = Bits::Caller;
    mode_t fixedBits = 0;
  };

  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // A replacement left unfinished removes its new file.
  ~FileReplacement();

  // Creates the new file in the target's folder. False, with the error number set, when
  // the target is refused (an empty path; a folder, or with the rules a read-only file or
  // not a regular file) or nothing can be created beside it.
  bool Open(const char* target);
  bool Open(const char* target, const Rules& rules);
  // The new file's handle while it is open, -1 otherwise.
  int Handle() const { return handle_; }
  bool IsOpen() const { return handle_ >= 0; }
  // The path the new file will take: the target, or where its link leads.
  const std::string& Target() const { return targetPath_; }

  // Commits the new file's data and stamp (given through the handle beforehand), closes
  // it and puts it in the target's place. beforeRename, when given, runs once the new
  // file is on disk and before it takes the target's place; its false (with the error
  // number set) stops the replacement. False, with the error number set and the new file
  // removed, when one step failed: FailedStep says which.
  bool Finish(const std::function<bool()>& beforeRename = {});
  Failure FailedStep() const { return failed_; }
  // Closes and removes the new file; the target stays as it was. The error number of
  // the failure that led here is kept.
  void Abandon();

 private:
  int handle_ = -1;
  // The target's folder is held from the new file's making to the rename: both happen
  // in that one folder, whatever its path names meanwhile.
  PathPlace target_;
  std::string targetPath_;
  std::string name_;  // of the new file, relative to the folder's handle
  Failure failed_ = Failure::None;
};

#pragma once

// A file written beside the one it is to replace, which takes that one's place only once
// it is whole and on disk: a failure at any step leaves the former file as it was and
// nothing beside it. The copies of the engine and of the installer write this way.

#include <string>

#include "platform/win32/Beneath.h"

class FileReplacement {
 public:
  // What Finish could not do, for the caller's message; the error number says why.
  enum class Failure { None, Commit, Replace };

  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // A replacement left unfinished removes its new file.
  ~FileReplacement();

  // Creates the new file in the target's folder, readable and writable by its owner
  // only until the caller gives it other bits. False, with the error number set, when
  // the target is read-only or a folder (the system this program was designed for
  // refuses to replace those) or nothing can be created beside it.
  bool Open(const char* target);
  // The new file's handle while it is open, -1 otherwise.
  int Handle() const { return handle_; }
  bool IsOpen() const { return handle_ >= 0; }

  // Commits the new file's data and stamp (given through the handle beforehand), closes
  // it and puts it in the target's place. False, with the error number set and the new
  // file removed, when one step failed: FailedStep says which.
  bool Finish();
  Failure FailedStep() const { return failed_; }
  // Closes and removes the new file; the target stays as it was. The error number of
  // the failure that led here is kept.
  void Abandon();

 private:
  int handle_ = -1;
  // The target's folder is held from the new file's making to the rename: both happen
  // in that one folder, whatever its path names meanwhile.
  PathPlace target_;
  std::string name_;  // of the new file, relative to the folder's handle
  Failure failed_ = Failure::None;
};

#include "platform/win32/Replacement.h"

#include <cerrno>

#include "platform/win32/Io.h"

FileReplacement::~FileReplacement() { Abandon(); }

bool FileReplacement::Open(const char* target) {
  Abandon();
  failed_ = Failure::None;
  target_ = target;
  DWORD attributes = GetFileAttributesA(target);
  if (attributes != FaInvalid && (attributes & (FaReadOnly | FaDirectory)) != 0) {
    IoSetErrno(EACCES);
    return false;
  }
  handle_ = FileCreateTemporary(FolderOf(target_.c_str()), path_, true);
  return handle_ >= 0;
}

bool FileReplacement::Finish() {
  if (handle_ < 0) {
    failed_ = Failure::Commit;
    IoSetErrno(EBADF);
    return false;
  }
  bool durable = FileCommit(handle_);
  int handle = handle_;
  handle_ = -1;
  durable = FileClose(handle) && durable;
  if (!durable) {
    failed_ = Failure::Commit;
    Abandon();
    return false;
  }
  // The target was checked when the new file was made.
  if (!ReplaceFile(path_.c_str(), target_.c_str(), true)) {
    failed_ = Failure::Replace;
    Abandon();
    return false;
  }
  path_.clear();
  return true;
}

void FileReplacement::Abandon() {
  if (handle_ < 0 && path_.empty()) return;
  int error = IoLastErrno();
  if (handle_ >= 0) FileClose(handle_);
  handle_ = -1;
  if (!path_.empty()) UnlinkFile(path_.c_str());
  path_.clear();
  IoSetErrno(error);
}

#include "platform/win32/Io.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "platform/win32/Beneath.h"

namespace {

// Both numbers are set together, so they cannot disagree. A success clears them, so a caller must
// read them before it makes another call of this layer.
thread_local int t_lastError = IoOk;
thread_local int t_lastErrno = 0;

// Several errors share one number: EROFS and EISDIR both become IoAccessDenied, so code that must
// tell them apart needs IoLastErrno. An error not listed, such as EXDEV from a rename across file
// systems, becomes IoOther.
int FromErrno(int e) {
  switch (e) {
    case 0:
      return IoOk;
    case EINVAL:
    case ENOSYS:
    case ENOTSUP:
    case ESPIPE:
    case ENOTTY:
      return IoInvalidFunction;
    case ENOENT:
      return IoNotFound;
    case ENOTDIR:
      return IoPathNotFound;
    case EMFILE:
    case ENFILE:
      return IoTooManyOpen;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      return IoAccessDenied;
    case EBADF:
      return IoBadHandle;
    case ENOMEM:
      return IoNoMemory;
    case EEXIST:
      return IoExists;
    case ENOTEMPTY:
      return IoNotEmpty;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return IoDiskFull;
    case ENAMETOOLONG:
      return IoNameTooLong;
    default:
      return IoOther;
  }
}

bool Fail(int posixError) {
  IoSetErrno(posixError);
  return false;
}

// The -1 serves both as a missing handle and, widened to 64 bits, as the failed count of FileRead,
// FileWrite and FileSeek.
int FailHandle(int posixError) {
  IoSetErrno(posixError);
  return -1;
}

void Succeed() {
  t_lastError = IoOk;
  t_lastErrno = 0;
}

// Judges by the owner's bit alone, not by what the calling user may do: 0464 is read-only although
// the group may write, and 0200 is not.
bool ReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// "." and ".." are navigation, not hidden names, so a path ending in them does not gain the hidden
// attribute.
bool HiddenName(const std::string& name) { return !name.empty() && name[0] == '.' && name != "." && name != ".."; }

// An existing file that the original system would refuse to change: read-only, or a
// folder where a file is expected.
bool RefusedAsFileTarget(int folder, const char* name) {
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && ReadOnlyMode(st.st_mode));
}

// A copy made as root belongs to whom its source belongs, as cp -a and rsync -a keep
// it: a restore gives a user back files they can change. Anyone else makes their own.
void TakeOwnerOf(int handle, const struct stat& model) {
  if (::geteuid() == 0) ::fchown(handle, model.st_uid, model.st_gid);
}

// Changes the mode of what a handle names, an O_PATH one included (which fchmod refuses).
int ChangeModeOf(int handle, mode_t mode) {
  if (::fchmod(handle, mode) == 0) return 0;
  if (errno != EBADF) return -1;
  return ::chmod(("/proc/self/fd/" + std::to_string(handle)).c_str(), mode);
}

// Below a top folder a link is followed only when it is the running user's own, as the
// kernel's protected links judge a sticky folder: another user could point it anywhere.
// Its target is then opened as the user's own links always were, save that a link of
// another user's on the way to it is not followed: the folders it goes through may be
// theirs to swap.
int OpenOwnLink(const PathPlace& place, int flags) {
  int link = ::openat(place.Folder(), place.Name(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return -1;
  struct stat st;
  char target[PATH_MAX];
  ssize_t n = -1;
  if (::fstat(link, &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == ::geteuid())
    n = ::readlinkat(link, "", target, sizeof target - 1);
  ::close(link);
  if (n <= 0) {
    errno = ELOOP;
    return -1;
  }
  target[n] = '\0';
  return OpenLinkTarget(place.Folder(), target, flags);
}

}  // namespace

int IoLastError() { return t_lastError; }
int IoLastErrno() { return t_lastErrno; }

void IoSetErrno(int posixError) {
  t_lastErrno = posixError;
  t_lastError = FromErrno(posixError);
}

void IoSetLinkNotFollowed() {
  t_lastErrno = ELOOP;
  t_lastError = IoLinkNotFollowed;
}

int FileOpen(const char* path, OpenMode mode) {
  PathPlace place;
  if (!place.Resolve(path)) return -1;
  bool reading = mode != OpenMode::ReadWrite;
  // A pipe put in a file's place must not hold the open until a writer comes.
  int flags = (reading ? O_RDONLY | O_NONBLOCK : O_RDWR) | O_NOCTTY | O_CLOEXEC;
  if (place.Beneath()) flags |= O_NOFOLLOW;
  int handle = ::openat(place.Folder(), place.Name(), flags);
  if (handle < 0 && errno == ELOOP && place.Beneath() && reading) handle = OpenOwnLink(place, flags);
  if (handle < 0) {
    place.Fail(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(handle, &st) != 0) {
    int e = errno;
    ::close(handle);
    return FailHandle(e);
  }
  // Only a regular file is a file: a folder, a pipe or a device put in its place is
  // neither read (a device may never end) nor written. A read-only file stays read-only
  // even for root.
  int refused = 0;
  if (S_ISDIR(st.st_mode) || (mode == OpenMode::ReadWrite && ReadOnlyMode(st.st_mode)))
    refused = EACCES;
  else if (!S_ISREG(st.st_mode))
    refused = EINVAL;
  if (refused != 0) {
    ::close(handle);
    return FailHandle(refused);
  }
  Succeed();
  return handle;
}

int FileCreate(const char* path) {
  PathPlace place;
  if (!place.Resolve(path)) return -1;
  // Checked before the open, since the open would already empty the file.
  if (RefusedAsFileTarget(place.Folder(), place.Name())) return FailHandle(EACCES);
  int handle = ::openat(place.Folder(), place.Name(),
                        O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | (place.Beneath() ? O_NOFOLLOW : 0), 0666);
  if (handle < 0) {
    place.Fail(errno);
    return -1;
  }
  Succeed();
  return handle;
}

int FileAppend(const char* path) {
  int handle = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (handle < 0) return FailHandle(errno);
  struct stat st;
  int refused = 0;
  if (::fstat(handle, &st) != 0) {
    refused = errno;
  } else if (!S_ISREG(st.st_mode)) {
    refused = EINVAL;
  } else if (ReadOnlyMode(st.st_mode)) {
    refused = EACCES;
  }
  if (refused) {
    ::close(handle);
    return FailHandle(refused);
  }
  // Writes to a full disk must fail, not wait.
  ::fcntl(handle, F_SETFL, O_WRONLY | O_APPEND);
  Succeed();
  return handle;
}

int FileCreateNew(const char* path) {
  PathPlace place;
  if (!place.Resolve(path)) return -1;
  int handle = ::openat(place.Folder(), place.Name(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  if (handle < 0) return FailHandle(errno);
  Succeed();
  return handle;
}

int FileCreateUnique(const std::string& folder, const std::string& prefix, const std::string& suffix,
                     std::string& path) {
  std::string name = (folder.empty() ? std::string(".") : folder) + "/" + prefix + "XXXXXX" + suffix;
  if (name.size() > IoMaxPath) return FailHandle(ENAMETOOLONG);
  int handle = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (handle < 0) return FailHandle(errno);
  ::fcntl(handle, F_SETFD, FD_CLOEXEC);
  path = name;
  Succeed();
  return handle;
}

void FileCopyPermissions(int model, int handle, CopyAccess access) {
  struct stat st;
  if (::fstat(model, &st) != 0) return;
  mode_t mode = (st.st_mode & 0777) | S_IWUSR;
  if (access == CopyAccess::OwnerOnly) mode = (mode & S_IRWXU) | S_IRUSR;
  if (access == CopyAccess::NoneWriteButOwner) mode &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
  // Before the mode, which a change of owner may clear bits of.
  if (access == CopyAccess::AsModel) TakeOwnerOf(handle, st);
  ::fchmod(handle, mode);
}

bool IsTemporaryName(const std::string& name) {
  // Expects the bare name: with a folder in front the length no longer fits.
  if (name.size() != 16 || name.compare(0, 4, ".tnv") != 0 || name.compare(12, 4, ".tmp") != 0) return false;
  for (std::size_t i = 4; i < 12; ++i)
    if (!((name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9'))) return false;
  return true;
}

// Offset 0 with length 0 covers the whole file, however long it is.
void FileAdviseSequential(int handle) { ::posix_fadvise(handle, 0, 0, POSIX_FADV_SEQUENTIAL); }

namespace {

struct ReadFault {
  std::atomic<bool> armed{false};
  std::mutex lock;
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t bytes = 0;
  int error = 0;
  std::function<void()> atLimit;
};

ReadFault& Fault() {
  static ReadFault fault;
  return fault;
}

ssize_t FaultyRead(int handle, char* buffer, std::size_t count) {
  ReadFault& f = Fault();
  std::unique_lock<std::mutex> lock(f.lock);
  struct stat st;
  if (::fstat(handle, &st) != 0 || st.st_dev != f.device || st.st_ino != f.inode) {
    lock.unlock();
    return ::read(handle, buffer, count);
  }
  off_t position = ::lseek(handle, 0, SEEK_CUR);
  if (position >= 0 && position < f.bytes) {
    std::size_t left = static_cast<std::size_t>(f.bytes - position);
    lock.unlock();
    return ::read(handle, buffer, count < left ? count : left);
  }
  std::function<void()> atLimit = std::move(f.atLimit);
  f.atLimit = nullptr;
  int error = f.error;
  lock.unlock();
  if (atLimit) atLimit();
  if (error != 0) {
    errno = error;
    return -1;
  }
  return ::read(handle, buffer, count);
}

ssize_t ReadOnce(int handle, char* buffer, std::size_t count) {
  if (!Fault().armed.load(std::memory_order_acquire)) return ::read(handle, buffer, count);
  return FaultyRead(handle, buffer, count);
}

}  // namespace

void IoSetReadFault(const char* path, std::int64_t bytes, int error, std::function<void()> atLimit) {
  ReadFault& f = Fault();
  struct stat st;
  std::lock_guard<std::mutex> lock(f.lock);
  if (::stat(path, &st) != 0) return;
  f.device = st.st_dev;
  f.inode = st.st_ino;
  f.bytes = bytes;
  f.error = error;
  f.atLimit = std::move(atLimit);
  f.armed = true;
}

void IoClearReadFault() {
  ReadFault& f = Fault();
  std::lock_guard<std::mutex> lock(f.lock);
  f.armed = false;
  f.atLimit = nullptr;
}

bool FileGetStamp(int handle, FileStamp& stamp) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return Fail(errno);
  stamp.size = st.st_size;
  stamp.seconds = st.st_mtim.tv_sec;
  stamp.nanoseconds = st.st_mtim.tv_nsec;
  Succeed();
  return true;
}

std::int64_t FileRead(int handle, void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ReadOnce(handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailHandle(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  Succeed();
  return static_cast<std::int64_t>(done);
}

std::int64_t FileWrite(int handle, const void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailHandle(errno);
    }
    // Without this a write that accepts nothing would repeat for ever; it is told as a full disk.
    if (n == 0) return FailHandle(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  Succeed();
  return static_cast<std::int64_t>(done);
}

std::int64_t FileSeek(int handle, std::int64_t offset, int whence) {
  off_t position = ::lseek(handle, static_cast<off_t>(offset), whence);
  if (position < 0) return FailHandle(errno);
  Succeed();
  return position;
}

bool FileEmpty(int handle) {
  if (::ftruncate(handle, 0) != 0 || ::lseek(handle, 0, SEEK_SET) != 0) return Fail(errno);
  Succeed();
  return true;
}

bool FileCommit(int handle) {
  if (::fsync(handle) != 0) return Fail(errno);
  Succeed();
  return true;
}

bool CommitFolder(const char* path) {
  int handle = OpenBeneath(path, O_RDONLY | O_DIRECTORY);
  if (handle < 0) return false;
  bool ok = ::fsync(handle) == 0;
  int e = errno;
  ::close(handle);
  if (!ok) return Fail(e);
  Succeed();
  return true;
}

bool FileClose(int handle) {
  if (::close(handle) != 0) return Fail(errno);
  Succeed();
  return true;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The former handle is closed when this block ends, after the new one is in place. Without the
    // test for self-assignment, an object moved onto itself would be left holding a closed handle.
    FileHandle former(handle_);
    handle_ = other.Release();
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (handle_ < 0) return;
  // Not FileClose: the error number of the failure that ended the handle's scope stays.
  int e = errno;
  ::close(handle_);
  errno = e;
}

int FileHandle::Release() {
  int handle = handle_;
  handle_ = -1;
  return handle;
}

bool FileHandle::Close() {
  if (handle_ < 0) return Fail(EBADF);
  // Released before the close, so that the destructor cannot close the same number again, by then
  // perhaps given to another file, even when this close fails.
  return FileClose(Release());
}

// The date word holds years since 1980 in 7 bits, the month in 4 and the day in 5; the time word
// holds hours in 5 bits, minutes in 6 and half seconds in 5. 15 March 2024 14:30:45 gives (44 <<
// 9) | (3 << 5) | 15 = 22639 and (14 << 11) | (30 << 5) | 22 = 29654, which reads back as
// 14:30:44.
void DosTimeFromUnix(std::int64_t seconds, WORD& date, WORD& time) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr || local.tm_year < 80) {
    date = (1 << 5) | 1;  // 1 January 1980
    time = 0;
    return;
  }
  // tm_year counts from 1900, so 207 is 2107, or 1980 + 127. Later times are held at 31 December
  // 2107 23:59:58 instead of spilling out of the field.
  if (local.tm_year > 207) {  // past what the 7-bit year can hold
    date = static_cast<WORD>((127 << 9) | (12 << 5) | 31);
    time = static_cast<WORD>((23 << 11) | (59 << 5) | 29);
    return;
  }
  date = static_cast<WORD>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  time = static_cast<WORD>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

bool UnixFromDosTime(WORD date, WORD time, std::int64_t& seconds) {
  static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int day = date & 31, month = (date >> 5) & 15, year = (date >> 9) + 1980;
  int second = (time & 31) * 2, minute = (time >> 5) & 63, hour = time >> 11;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month < 1 || month > 12 || day < 1) return false;
  if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  // A copy dates its file twice with the same stamp, and mktime reads the zone's rules
  // afresh each time: the last answer is kept.
  thread_local WORD lastDate = 0, lastTime = 0;
  thread_local std::int64_t lastSeconds = 0;
  if (lastDate == date && lastTime == time) {  // never at first: a valid date is not 0
    seconds = lastSeconds;
    return true;
  }
  std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1)) return false;
  seconds = t;
  lastDate = date;
  lastTime = time;
  lastSeconds = seconds;
  return true;
}

bool FileGetDosTime(int handle, WORD& date, WORD& time) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return Fail(errno);
  DosTimeFromUnix(st.st_mtim.tv_sec, date, time);
  Succeed();
  return true;
}

namespace {

std::atomic<TimeFault> g_timeFault{TimeFault::None};

// The access time now, the last-write time the instant given.
void Times(std::int64_t seconds, struct timespec times[2]) {
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
}

bool DosTimes(WORD date, WORD time, struct timespec times[2]) {
  std::int64_t seconds;
  if (!UnixFromDosTime(date, time, seconds)) return false;
  Times(seconds, times);
  return true;
}

// futimens, or utimensat with a path, through the test's stand-in for a file system that
// drops what it is told.
int ChangeTimes(int handle, int folder, const char* name, struct timespec times[2], int flags = 0) {
  TimeFault fault = g_timeFault.load(std::memory_order_relaxed);
  if (fault == TimeFault::Drop || (fault == TimeFault::DropAlone && times[0].tv_nsec == UTIME_OMIT))
    times[1].tv_nsec = UTIME_OMIT;
  return name ? ::utimensat(folder, name, times, flags) : ::futimens(handle, times);
}

}  // namespace

void IoSetTimeFault(TimeFault fault) { g_timeFault = fault; }

bool FileSetWriteTime(int handle, std::int64_t seconds) {
  struct timespec times[2];
  Times(seconds, times);
  if (ChangeTimes(handle, AT_FDCWD, nullptr, times) != 0) return Fail(errno);
  Succeed();
  return true;
}

bool FileSetDosTime(int handle, WORD date, WORD time) {
  std::int64_t seconds;
  if (!UnixFromDosTime(date, time, seconds)) return Fail(EINVAL);
  return FileSetWriteTime(handle, seconds);
}

bool SetDosTimeByPath(const char* path, WORD date, WORD time) {
  struct timespec times[2];
  if (!DosTimes(date, time, times)) return Fail(EINVAL);
  PathPlace place;
  if (!place.Resolve(path)) return false;
  int follow = place.Beneath() ? AT_SYMLINK_NOFOLLOW : 0;
  struct stat st;
  if (::fstatat(place.Folder(), place.Name(), &st, follow) != 0) return Fail(errno);
  if (S_ISLNK(st.st_mode)) return place.Fail(ELOOP);
  if (!S_ISDIR(st.st_mode) && ReadOnlyMode(st.st_mode)) return Fail(EACCES);
  if (ChangeTimes(-1, place.Folder(), place.Name(), times, follow) != 0) return Fail(errno);
  Succeed();
  return true;
}

namespace {

// What the path names, looked at as the file layer reaches it: below a top folder
// without following a link, the last one included.
bool LookAt(const char* path, struct stat& st) {
  int handle = OpenBeneath(path, O_PATH);
  if (handle < 0) return false;
  bool ok = ::fstat(handle, &st) == 0;
  int e = errno;
  ::close(handle);
  if (!ok) return Fail(e);
  return true;
}

}  // namespace

DWORD GetFileAttributesA(const char* path) {
  struct stat st;
  if (!LookAt(path, st)) return FaInvalid;
  DWORD attributes = S_ISDIR(st.st_mode) ? FaDirectory : FaArchive;
  if (ReadOnlyMode(st.st_mode)) attributes |= FaReadOnly;
  if (HiddenName(LastComponent(path))) attributes |= FaHidden;
  Succeed();
  return attributes;
}

BOOL SetFileAttributesA(const char* path, DWORD attributes) {
  // Through a handle of the entry itself: below a top folder a link there is refused,
  // never followed to change what it names.
  FileHandle entry(OpenBeneath(path, O_PATH));
  if (!entry.IsOpen()) return false;
  struct stat st;
  if (::fstat(entry.Get(), &st) != 0) return Fail(errno);
  // Hidden is the name itself: it can be asked for only where the name already says so.
  if ((attributes & FaHidden) && !HiddenName(LastComponent(path))) return Fail(EACCES);
  mode_t mode = st.st_mode & 07777;
  mode = (attributes & FaReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  if (mode != (st.st_mode & 07777) && ChangeModeOf(entry.Get(), mode) != 0) return Fail(errno);
  Succeed();
  return TRUE_;
}

bool NarrowPermissions(const char* path, std::uint32_t allowed, bool& narrowed) {
  narrowed = false;
  FileHandle entry(OpenBeneath(path, O_PATH));
  if (!entry.IsOpen()) return false;
  struct stat st;
  if (::fstat(entry.Get(), &st) != 0) return Fail(errno);
  mode_t mode = st.st_mode & 07777 & static_cast<mode_t>(allowed);
  if (mode != (st.st_mode & 07777)) {
    if (ChangeModeOf(entry.Get(), mode) != 0) return Fail(errno);
    narrowed = true;
  }
  Succeed();
  return true;
}

namespace {

bool MakeFolderOnce(const PathPlace& place) {
  if (::mkdirat(place.Folder(), place.Name(), 0777) != 0) return place.Fail(errno);
  Succeed();
  return true;
}

// Made owner-only first, so that nobody can step in before its bits are set. The bits,
// and the owner of ownerModel when one is given, are set through the new folder's own
// handle: its name may be swapped meanwhile.
bool MakeFolderWithModeOnce(const PathPlace& place, mode_t mode, const struct stat* ownerModel = nullptr) {
  if (::mkdirat(place.Folder(), place.Name(), S_IRWXU) != 0) return place.Fail(errno);
  FileHandle made(::openat(place.Folder(), place.Name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (made.IsOpen()) {
    if (ownerModel != nullptr) TakeOwnerOf(made.Get(), *ownerModel);
    if (mode != S_IRWXU) ::fchmod(made.Get(), mode);
  }
  Succeed();
  return true;
}

bool RemoveFolderOnce(const PathPlace& place) {
  struct stat st;
  if (::fstatat(place.Folder(), place.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  if (S_ISLNK(st.st_mode) && place.Beneath()) return place.Fail(ELOOP);
  if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
  if (ReadOnlyMode(st.st_mode)) return Fail(EACCES);
  if (::unlinkat(place.Folder(), place.Name(), AT_REMOVEDIR) != 0) return Fail(errno == EEXIST ? ENOTEMPTY : errno);
  Succeed();
  return true;
}

bool SameEntry(const PathPlace& a, const PathPlace& b) {
  struct stat sa, sb;
  return ::fstatat(a.Folder(), a.Name(), &sa, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstatat(b.Folder(), b.Name(), &sb, AT_SYMLINK_NOFOLLOW) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool RenamePathOnce(const PathPlace& from, const PathPlace& to) {
  struct stat st;
  if (::fstatat(from.Folder(), from.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  // As on the original system a rename never replaces another file: on a file system
  // that tells letter cases apart, giving a.txt the name A.txt must not destroy an
  // A.txt that is a file of its own. A rename onto the entry itself (a case change on
  // a file system that does not tell cases apart) goes through.
  if (::renameat2(from.Folder(), from.Name(), to.Folder(), to.Name(), RENAME_NOREPLACE) == 0) {
    Succeed();
    return true;
  }
  int e = errno;
  if (e == EEXIST && SameEntry(from, to)) {
    if (::renameat(from.Folder(), from.Name(), to.Folder(), to.Name()) != 0) return Fail(errno);
    Succeed();
    return true;
  }
  if (e == EINVAL || e == ENOSYS) {  // the file system cannot rename without replacing
    if (::fstatat(to.Folder(), to.Name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !SameEntry(from, to)) return Fail(EEXIST);
    if (::renameat(from.Folder(), from.Name(), to.Folder(), to.Name()) != 0) return Fail(errno);
    Succeed();
    return true;
  }
  return Fail(e);
}

bool ReplaceFileOnce(const PathPlace& from, const PathPlace& to, bool targetChecked) {
  if (!targetChecked && RefusedAsFileTarget(to.Folder(), to.Name())) return Fail(EACCES);
  if (::renameat(from.Folder(), from.Name(), to.Folder(), to.Name()) != 0) return Fail(errno);
  Succeed();
  return true;
}

bool UnlinkFileOnce(const PathPlace& place) {
  struct stat st;
  if (::fstatat(place.Folder(), place.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  if (RefusedAsFileTarget(place.Folder(), place.Name())) return Fail(EACCES);
  if (::unlinkat(place.Folder(), place.Name(), 0) != 0) return Fail(errno);
  Succeed();
  return true;
}

}  // namespace

bool GetFileId(const char* path, FileId& id) {
  struct stat st;
  if (!LookAt(path, st)) return false;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  Succeed();
  return true;
}

bool GetFileId(int handle, FileId& id) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return Fail(errno);
  id.device = st.st_dev;
  id.inode = st.st_ino;
  Succeed();
  return true;
}

std::string TemporaryFolder() {
  // The first variable that is set wins, even when its value is empty.
  for (const char* name : {"TEMP", "TMP", "TMPDIR"})
    if (const char* v = std::getenv(name)) return v;
  return "/tmp";
}

bool MakePrivateFolder(const std::string& parent, std::string& path) {
  std::string pattern = (parent.empty() ? std::string(".") : parent) + "/tarnova-XXXXXX";
  // mkdtemp writes the chosen letters over the X's in place, so from here on pattern holds the
  // real name.
  if (!::mkdtemp(pattern.data())) return Fail(errno);
  char* absolute = ::realpath(pattern.c_str(), nullptr);
  if (!absolute) {
    int e = errno;
    ::rmdir(pattern.c_str());
    return Fail(e);
  }
  path = absolute;
  std::free(absolute);
  Succeed();
  return true;
}

namespace {

// The folder above path by its text, trailing separators ignored; above the root, and
// above a bare name, "/", where judging a path ends.
std::string Above(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Judges path and each folder above it by its text, up to "/". Each level is judged as
// what it leads to; a link on the way is judged as itself too, since its owner may point
// it elsewhere at any time. itself: path is the folder to be installed, which a sticky
// bit does not make safe.
Exposure JudgeUpwards(std::string path, bool itself, std::string& culprit) {
  for (;;) {
    struct stat st;
    bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    culprit = path;
    if (link && st.st_uid != 0) return Exposure::OwnedByOther;
    // A link that leads nowhere yet is judged by its owner and its folder alone.
    if (::stat(path.c_str(), &st) == 0) {
      bool sticky = (st.st_mode & S_ISVTX) && st.st_uid == 0 && !itself;
      if (st.st_uid != 0) return Exposure::OwnedByOther;
      if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky) return Exposure::WritableByOthers;
    }
    if (path.find_first_not_of('/') == std::string::npos) return Exposure::None;
    path = Above(path);
    itself = false;
  }
}

}  // namespace

Exposure ExposureToOthers(const std::string& folder, std::string& culprit) {
  if (::geteuid() != 0) return Exposure::None;
  std::string path = folder.empty() ? std::string(".") : folder;
  std::string here = path[0] == '/' ? std::string() : CurrentFolder();
  if (!here.empty()) path = here + "/" + path;
  struct stat st;
  // The folder to be made is judged by the one it will be made in.
  bool itself = true;
  while (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
    path = Above(path);
    itself = false;
  }
  // Every use of the path follows it as written, through whatever its links name at
  // that moment: the folders the text goes through count as much as those it ends in.
  Exposure found = JudgeUpwards(path, itself, culprit);
  std::string real = CanonicalPath(path.c_str());
  if (found == Exposure::None && !real.empty()) found = JudgeUpwards(real, itself, culprit);
  if (found == Exposure::None) culprit.clear();
  return found;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return Fail(errno);
  Succeed();
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == S_IRWXU;
}

// The last component of a path, trailing separators ignored.
std::string LastComponent(const char* path) {
  // "/a/b//" gives "b". The root "/" keeps its one separator and so gives an empty name.
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// "a.txt" gives ".", "/a" gives "/", and "/x/y/" gives "/x".
std::string FolderOf(const char* path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

bool IsOtherThanRegularFile(const char* path) {
  struct stat st;
  if (::stat(path, &st) != 0) return Fail(errno);
  Succeed();
  return !S_ISREG(st.st_mode);
}

bool IsSymbolicLink(const char* path) {
  PathPlace place;
  if (!place.Resolve(path)) return false;
  struct stat st;
  if (::fstatat(place.Folder(), place.Name(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Fail(errno);
  Succeed();
  return S_ISLNK(st.st_mode);
}

std::string CanonicalPath(const char* path) {
  char* resolved = ::realpath(path, nullptr);
  if (resolved == nullptr) {
    IoSetErrno(errno);
    return std::string();
  }
  std::string canonical(resolved);
  std::free(resolved);
  Succeed();
  return canonical;
}

std::string CurrentFolder() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      Succeed();
      return buffer;
    }
    // ERANGE means the buffer is too small, so it doubles from 256 bytes until the path fits;
    // other errors end the search.
    if (errno != ERANGE) {
      IoSetErrno(errno);
      return std::string();
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool SetCurrentFolder(const char* path) {
  // The current folder belongs to the whole process, so this changes what relative paths mean in
  // every thread.
  if (::chdir(path) != 0) return Fail(errno);
  Succeed();
  return true;
}

// On the original system a folder's read-only attribute never stops changes inside it.
// Here a read-only folder is one without write permission, which would: the next save
// could neither update nor delete what a read-only folder of the backup holds. So where
// a change inside a read-only folder of this user is refused, the folder is given owner
// write for that one change and then put back as it was. Folders of other users, and
// refusals for any other reason, stay as they are. The folders are changed through the
// handles the change itself uses.
namespace {

// The folder holding the place's name, as a handle; owned keeps one opened for it.
int HoldingFolder(const PathPlace& place, FileHandle& owned) {
  if (place.Folder() != AT_FDCWD) return place.Folder();
  owned = FileHandle(::open(FolderOf(place.Path().c_str()).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return owned.Get();
}

template <typename Change>
bool InsideFolders(std::initializer_list<const PathPlace*> places, Change change) {
  if (change()) return true;
  int refused = IoLastErrno();
  if (refused != EACCES) return false;
  struct Lifted {
    FileHandle owned;
    int handle;
    struct stat st;
  };
  std::vector<Lifted> lifted;
  for (const PathPlace* place : places) {
    Lifted l;
    l.handle = HoldingFolder(*place, l.owned);
    if (l.handle < 0 || ::fstat(l.handle, &l.st) != 0 || !S_ISDIR(l.st.st_mode) || !ReadOnlyMode(l.st.st_mode) ||
        l.st.st_uid != ::geteuid())
      continue;
    bool seen = false;
    for (const auto& other : lifted) seen = seen || (other.st.st_dev == l.st.st_dev && other.st.st_ino == l.st.st_ino);
    if (seen || ChangeModeOf(l.handle, (l.st.st_mode & 07777) | S_IWUSR) != 0) continue;
    lifted.push_back(std::move(l));
  }
  if (lifted.empty()) {
    IoSetErrno(refused);
    return false;
  }
  bool done = change();
  int e = IoLastErrno();
  for (const auto& l : lifted) ChangeModeOf(l.handle, l.st.st_mode & 07777);
  IoSetErrno(done ? 0 : e);
  return done;
}

// What names an entry of the place's folder relative to its handle.
std::string SiblingPrefix(const PathPlace& place) {
  if (place.Folder() != AT_FDCWD) return std::string();
  std::string folder = FolderOf(place.Path().c_str());
  return folder == "/" ? folder : folder + "/";
}

int CreateTemporaryOnce(const PathPlace& beside, std::string& name, bool ownerOnly) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string prefix = SiblingPrefix(beside);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = prefix + ".tnv";
    for (int i = 0; i < 8; ++i) candidate += letters[random() % (sizeof letters - 1)];
    candidate += ".tmp";
    if (candidate.size() > IoMaxPath) return FailHandle(ENAMETOOLONG);
    int handle =
        ::openat(beside.Folder(), candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (handle >= 0) {
      name = candidate;
      Succeed();
      return handle;
    }
    if (errno != EEXIST) return FailHandle(errno);
  }
  return FailHandle(EEXIST);
}

}  // namespace

int FileCreateTemporaryBeside(const PathPlace& target, std::string& name, bool ownerOnly) {
  int handle = -1;
  InsideFolders({&target}, [&] {
    handle = CreateTemporaryOnce(target, name, ownerOnly);
    return handle >= 0;
  });
  return handle;
}

bool ReplaceFromBeside(const PathPlace& target, const std::string& name) {
  return InsideFolders({&target}, [&] {
    if (::renameat(target.Folder(), name.c_str(), target.Folder(), target.Name()) != 0) return Fail(errno);
    Succeed();
    return true;
  });
}

bool UnlinkBeside(const PathPlace& target, const std::string& name) {
  return InsideFolders({&target}, [&] {
    if (::unlinkat(target.Folder(), name.c_str(), 0) != 0) return Fail(errno);
    Succeed();
    return true;
  });
}

int FileCreateTemporary(const std::string& folder, std::string& path, bool ownerOnly) {
  // The place of a name in the folder: its handle is the folder's.
  std::string inside = (folder.empty() ? std::string(".") : folder);
  if (inside.back() != '/') inside += '/';
  PathPlace place;
  if (!place.Resolve((inside + ".tnv").c_str())) return -1;
  std::string name;
  int handle = FileCreateTemporaryBeside(place, name, ownerOnly);
  if (handle >= 0) path = place.Folder() == AT_FDCWD ? name : inside + name;
  return handle;
}

bool MakeFolder(const char* path) {
  PathPlace place;
  if (!place.Resolve(path)) return false;
  // Handles kept of the folders below may now name other folders than their paths.
  IoForgetResolvedFolders();
  return InsideFolders({&place}, [&] { return MakeFolderOnce(place); });
}

bool MakeFolderLike(const char* path, const char* model) {
  struct stat st;
  if (!LookAt(model, st)) return false;
  PathPlace place;
  if (!place.Resolve(path)) return false;
  // Handles kept of the folders below may now name other folders than their paths.
  IoForgetResolvedFolders();
  return InsideFolders({&place}, [&] { return MakeFolderWithModeOnce(place, (st.st_mode & 0777) | S_IRWXU, &st); });
}

bool MakeFolderWithMode(const char* path, unsigned mode) {
  PathPlace place;
  if (!place.Resolve(path)) return false;
  // Handles kept of the folders below may now name other folders than their paths.
  IoForgetResolvedFolders();
  return InsideFolders({&place}, [&] { return MakeFolderWithModeOnce(place, static_cast<mode_t>(mode & 07777)); });
}

bool RemoveFolder(const char* path) {
  PathPlace place;
  if (!place.Resolve(path)) return false;
  // Handles kept of the folders below may now name other folders than their paths.
  IoForgetResolvedFolders();
  return InsideFolders({&place}, [&] { return RemoveFolderOnce(place); });
}

bool RenamePath(const char* from, const char* to) {
  PathPlace a, b;
  if (!a.Resolve(from) || !b.Resolve(to)) return false;
  IoForgetResolvedFolders();
  return InsideFolders({&a, &b}, [&] { return RenamePathOnce(a, b); });
}

bool ReplaceFile(const char* from, const char* to, bool targetChecked) {
  PathPlace a, b;
  if (!a.Resolve(from) || !b.Resolve(to)) return false;
  return InsideFolders({&a, &b}, [&] { return ReplaceFileOnce(a, b, targetChecked); });
}

bool UnlinkFile(const char* path) {
  PathPlace place;
  if (!place.Resolve(path)) return false;
  return InsideFolders({&place}, [&] { return UnlinkFileOnce(place); });
}

std::size_t IoMaxName(const char* folder) {
  long longest = ::pathconf(folder, _PC_NAME_MAX);
  // pathconf gives -1 both on failure and when there is no fixed limit.
  return longest > 0 ? static_cast<std::size_t>(longest) : 255;
}

#pragma once

// The runtime library's handle-level file layer, with the file semantics of the system
// the program was designed for. A handle is a plain POSIX file descriptor, so it can be
// given to anything that writes to a descriptor (the console's log copy does).
//
// Those semantics hold whoever runs the program, root included: a read-only file (its
// owner has no write permission) cannot be opened for writing, replaced, renamed over
// or deleted through this layer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/Types.h"

// Error numbers of the last failed call, with the meanings of the original system.
constexpr int IoOk = 0;
constexpr int IoInvalidFunction = 1;
constexpr int IoNotFound = 2;
constexpr int IoPathNotFound = 3;
constexpr int IoTooManyOpen = 4;
constexpr int IoAccessDenied = 5;
constexpr int IoBadHandle = 6;
constexpr int IoNoMemory = 8;
constexpr int IoExists = 80;
constexpr int IoDiskFull = 112;
constexpr int IoNameTooLong = 206;
constexpr int IoNotEmpty = 145;
constexpr int IoOther = 31;
// A link met below a run's top folder, which is not followed.
constexpr int IoLinkNotFollowed = 1921;

// The last failure of this thread, in the numbers above; IoLastErrno gives the
// POSIX error it came from.
int IoLastError();
int IoLastErrno();
// Records a POSIX error as the last failure (for callers that met one themselves).
void IoSetErrno(int posixError);
// Records that a link below a run's top folder was met and not followed (ELOOP).
void IoSetLinkNotFollowed();

// Longest path, in bytes without the terminator, that this platform can open.
// A longer path is refused, never cut.
constexpr std::size_t IoMaxPath = 4095;

// Longest name, in bytes, that the file system of the folder holds in one of its
// folders; 255 when the system cannot tell.
std::size_t IoMaxName(const char* folder);

// DOS attributes.
constexpr DWORD FaReadOnly = 0x01;
constexpr DWORD FaHidden = 0x02;
constexpr DWORD FaSystem = 0x04;
constexpr DWORD FaDirectory = 0x10;
constexpr DWORD FaArchive = 0x20;
constexpr DWORD FaInvalid = 0xFFFFFFFFu;

// ReadListed reads a path that a folder listing has just shown as a plain file.
enum class OpenMode { Read, ReadWrite, ReadListed };

// Each returns a handle, or -1 with the error number set. Only a regular file opens: a
// folder, a pipe or a device in its place is refused (a pipe without the open waiting
// for a writer). Below a run's top folder a link there is followed only when it
// belongs to the user the program runs as.
int FileOpen(const char* path, OpenMode mode);
// Creates the file, or empties an existing one, for reading and writing with normal
// attributes.
int FileCreate(const char* path);
// Opens a regular file for appending, made when missing: every write lands at the end
// of the file, whatever else appends to it meanwhile. Anything but a regular file (a
// pipe, a device, a folder) is refused, without waiting for a pipe's reader; so is a
// read-only file.
int FileAppend(const char* path);
// Creates a file that does not exist yet, for writing; an existing name, whatever it
// names, fails with IoExists and is left alone.
int FileCreateNew(const char* path);
// Creates a new file of a unique name in the folder, for reading and writing; its path
// is given back. Used to build a file beside the one it will replace. With ownerOnly
// nobody else may ever open it, which matters in a shared temporary folder.
int FileCreateTemporary(const std::string& folder, std::string& path, bool ownerOnly = false);
// Creates a new file of a unique name, prefix + six characters + suffix, in the folder
// (mkstemps), readable and writable by its owner only; its path is given back.
int FileCreateUnique(const std::string& folder, const std::string& prefix, const std::string& suffix,
                     std::string& path);
// Gives the file open on handle the permission bits a copy of the file open on model
// takes: the model's read, write and execute bits plus the owner's write, never more
// (no set-id or sticky bit); as root, with AsModel, the model's owner and group too.
// With OwnerOnly the group's and others' bits are dropped
// and the owner keeps read and write; with NoneWriteButOwner the group and others keep
// read and execute but never write. A file system that keeps no permissions leaves the
// file as it was created: that is no failure of the copy.
enum class CopyAccess { AsModel, OwnerOnly, NoneWriteButOwner };
void FileCopyPermissions(int model, int handle, CopyAccess access = CopyAccess::AsModel);
// A name FileCreateTemporary gives: such a file left behind by an interrupted copy is
// no file of the user's.
bool IsTemporaryName(const std::string& name);

// Tells the system the file will be read once, from start to end, so that it reads
// ahead further and keeps less of it cached. Nothing else changes if it cannot.
void FileAdviseSequential(int handle);

// What tells whether a file has changed: its size and its last-write time to the
// nanosecond, as the open handle sees them.
struct FileStamp {
  std::int64_t size = 0;
  std::int64_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
bool FileGetStamp(int handle, FileStamp& stamp);

// For tests, a stand-in for a device that fails part way: the reads of the file that
// path names (by whichever name it is opened) give its first `bytes` bytes; the read
// that would go past them first calls atLimit, once, when it is given, then fails with
// the POSIX error `error` unless that is 0. One such file at a time, until
// IoClearReadFault.
void IoSetReadFault(const char* path, std::int64_t bytes, int error, std::function<void()> atLimit = {});
void IoClearReadFault();

// Reads up to `count` bytes; fewer only at the end of the file. -1 on failure.
std::int64_t FileRead(int handle, void* buffer, std::size_t count);
// Writes all `count` bytes unless something fails; the count written, or -1.
std::int64_t FileWrite(int handle, const void* buffer, std::size_t count);
// Whence: SEEK_SET, SEEK_CUR, SEEK_END. The new position, or -1.
std::int64_t FileSeek(int handle, std::int64_t offset, int whence);
// Empties the file open on handle and puts its position at its start, for writing it
// anew (a scratch file read back once: never replaced, flushed or renamed).
bool FileEmpty(int handle);
// Commits the file's data and metadata to disk.
bool FileCommit(int handle);
// Commits a folder's entries (new names, renames) to disk.
bool CommitFolder(const char* path);
bool FileClose(int handle);

// Owns one handle of this layer (as FileOpen, FileCreate or FileCreateTemporary give it,
// -1 for none) and closes it once: by Close, or else when it goes out of scope, early
// returns included. The closing at the end of scope reports nothing and leaves the
// error number alone, so that the failure that led there is still the one told; where
// a failed close matters (a written copy may lose its last bytes there), call Close.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int handle) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept : handle_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  // The handle, still owned; -1 when there is none.
  int Get() const { return handle_; }
  bool IsOpen() const { return handle_ >= 0; }
  // Gives the handle up without closing it; the caller now closes it.
  int Release();
  // FileClose's answer; with no handle, false with IoBadHandle. Empty afterwards either way.
  bool Close();

 private:
  int handle_ = -1;
};

// Sets the file's last-write time to the instant given (whole seconds) and its access
// time to now. Both are given, never the last-write time alone: some drivers (exfat-fuse,
// fusefat) drop a change of the last-write time that comes alone, and answer that they
// made it.
bool FileSetWriteTime(int handle, std::int64_t seconds);

// For tests, a stand-in for such a file system: with DropAlone a change of the last-write
// time that comes without the access time is dropped, with Drop every change of it is,
// both answered as made. Until IoSetTimeFault(TimeFault::None).
enum class TimeFault { None, DropAlone, Drop };
void IoSetTimeFault(TimeFault fault);

// DOS date and time of a file: the last-write time in local time, seconds rounded
// down to even; anything before 1980 reads as 1 January 1980 00:00:00.
bool FileGetDosTime(int handle, WORD& date, WORD& time);
// Sets the last-write time from DOS date and time taken as local time, and the access
// time to now. An impossible date or time fails with IoInvalidFunction.
bool FileSetDosTime(int handle, WORD date, WORD time);
bool SetDosTimeByPath(const char* path, WORD date, WORD time);

// DOS attributes of a path, FaInvalid when it cannot be read.
DWORD GetFileAttributesA(const char* path);
// Read-only clears the write permissions, clearing it gives the owner write permission
// back. Hidden is the leading dot of the name: asking for it on another name fails;
// system and archive are not kept.
BOOL SetFileAttributesA(const char* path, DWORD attributes);

// Takes away from what the path names every permission bit that allowed lacks (a copy
// whose source was narrowed since), through a handle of the entry itself; narrowed
// tells whether any went. False with the error number set when it cannot be looked at
// or changed.
bool NarrowPermissions(const char* path, std::uint32_t allowed, bool& narrowed);

// Folders and names. Each returns true on success, false with the error number set.
bool MakeFolder(const char* path);
// Makes a folder with the permission bits of the folder model, the owner keeping read,
// write and search; never wider than model. Made owner-only first, so that nobody can
// step in before its bits are set.
bool MakeFolderLike(const char* path, const char* model);
// Makes a folder with exactly these permission bits, whatever the process's mask.
bool MakeFolderWithMode(const char* path, unsigned mode);
bool RemoveFolder(const char* path);
// Renames a file or folder. As on the original system it never replaces another entry
// (it fails with IoExists), except the entry itself under another letter case.
bool RenamePath(const char* from, const char* to);
// Puts a file in the place of another, which may exist unless it is read-only or a
// folder; the replacement is atomic. A caller that has just found the target
// replaceable itself says so with targetChecked, and the check is not made twice.
bool ReplaceFile(const char* from, const char* to, bool targetChecked = false);
bool UnlinkFile(const char* path);
// What a file or folder is, whatever path shows it (a bind mount shows one folder at
// two places): its device and inode, links followed.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};
bool GetFileId(const char* path, FileId& id);
// The same for the file open on handle.
bool GetFileId(int handle, FileId& id);
// The temporary folder: TEMP, else TMP, else TMPDIR, else "/tmp".
std::string TemporaryFolder();
// Makes a new folder of an unguessable name in parent, that only this user may enter
// (mode 0700), and gives back its absolute path: nobody else can have prepared
// anything in it.
bool MakePrivateFolder(const std::string& parent, std::string& path);
// Who besides root could change what root puts in a folder for every user, judged as
// ssh's strict modes judge a path: the folder, or while it does not exist the nearest
// folder above it that does, and every folder above that, must belong to root and be
// writable by root alone: those its text goes through as well as those its links lead
// to, and every link on the way must be root's too. A folder of root's with the sticky
// bit (such as /tmp) may be writable by all, for what lies below it, never as the
// folder itself; a folder still to be made there must be judged again once made.
// culprit receives the folder at fault. A user who is not root installs for themself:
// for them the answer is always None.
enum class Exposure { None, OwnedByOther, WritableByOthers };
Exposure ExposureToOthers(const std::string& folder, std::string& culprit);
// The path is a folder as MakePrivateFolder makes them: a folder, not a link, of this
// user's, that nobody else may enter or change (mode 0700).
bool IsPrivateFolder(const std::string& path);
// The folder that holds path, by its text, trailing separators ignored: "." for a bare
// name, "/" for a name at the top.
std::string FolderOf(const char* path);
// The last name of a path, by its text, trailing separators ignored.
std::string LastComponent(const char* path);
// The path names something that is there and is no regular file: a pipe, a device, a
// folder (links followed). False when nothing is there.
bool IsOtherThanRegularFile(const char* path);
// The path itself is a symbolic link (which is not followed to tell).
bool IsSymbolicLink(const char* path);
// The absolute path of an existing entry with every link, "." and ".." resolved, or ""
// with the error number set.
std::string CanonicalPath(const char* path);
// The process's current folder ("" on failure); changing it.
std::string CurrentFolder();
bool SetCurrentFolder(const char* path);

// DOS date and time words from a time stamp and back (local time).
void DosTimeFromUnix(std::int64_t seconds, WORD& date, WORD& time);
// False when the words name no real date or time.
bool UnixFromDosTime(WORD date, WORD time, std::int64_t& seconds);

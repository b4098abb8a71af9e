#include "platform/win32/Find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/win32/AsciiCase.h"
#include "platform/win32/Beneath.h"
#include "platform/win32/Io.h"

struct FindRecord::Search {
  DIR* dir = nullptr;
  // The folder's entries in name order, read at the start; after the last one, the
  // error that ended the reading (0 at a plain end).
  struct Entry {
    std::string name;
    unsigned char type;
  };
  std::vector<Entry> entries;
  std::size_t next = 0;
  int readError = 0;
  std::string folder;   // as the pattern names it
  std::string pattern;  // the last component
  DWORD mask = 0;
  bool everything = false;
  bool foldersOnly = false;
};

namespace {

// Name order, as NTFS lists a folder: letters a to z without regard to case, then the
// bytes as they stand, so that a listing is the same from one run to the next.
bool NameBefore(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    auto fa = static_cast<unsigned char>(AsciiUpper(a[i])), fb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (fa != fb) return fa < fb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

enum class Description { Taken, PassedOver, Unreadable };

// An entry that cannot be looked at: gone, or a link whose target cannot be reached, is
// passed over; otherwise the folder itself keeps it from us (no search permission).
Description Unlooked(int dirHandle, const char* name) {
  if (errno == ENOENT) return Description::PassedOver;
  int e = errno;
  struct stat st;
  if (::fstatat(dirHandle, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return Description::PassedOver;
  errno = e;
  return Description::Unreadable;
}

// Fills the record from an entry.
Description Describe(int dirHandle, const std::string& folder, const char* name, DWORD mask, FindRecord& record) {
  struct stat st;
  if (::fstatat(dirHandle, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Unlooked(dirHandle, name);
  bool link = S_ISLNK(st.st_mode);
  if (link) {
    // Another user may point their link anywhere, a file only root may read included:
    // only the running user's own links are followed.
    if (st.st_uid != ::geteuid()) {
      // A link to a folder is passed over whoever made it, without a word, as ever.
      struct stat target;
      if (::fstatat(dirHandle, name, &target, 0) == 0 && S_ISDIR(target.st_mode)) return Description::PassedOver;
      std::string path = folder == "/" ? folder : folder + "/";
      IoLinkRefused((path + name).c_str());
      return Description::PassedOver;
    }
    if (::fstatat(dirHandle, name, &st, 0) != 0) return Unlooked(dirHandle, name);
  }
  bool folderEntry = S_ISDIR(st.st_mode);
  // Only files and folders are backed up; reading a pipe or a device would hang or
  // never end, and a link to a folder could make the walk loop.
  if (!folderEntry && !S_ISREG(st.st_mode)) return Description::PassedOver;
  if (folderEntry && link) return Description::PassedOver;
  DWORD attributes = folderEntry ? FaDirectory : FaArchive;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= FaReadOnly;
  if (name[0] == '.') attributes |= FaHidden;
  DWORD special = attributes & (FaHidden | FaSystem | FaDirectory);
  if (special != 0 && (special & mask) == 0) return Description::PassedOver;
  record.Size = folderEntry ? 0 : static_cast<std::int64_t>(st.st_size);
  record.Attributes = attributes;
  record.Mode = st.st_mode & 07777;
  DosTimeFromUnix(st.st_mtim.tv_sec, record.Date, record.Time);
  record.Name = name;
  return Description::Taken;
}

// The end of a search that could not read its folder.
int FailUnreadable(FindRecord& record, int posixError) {
  FindClose(record);
  record.Unreadable = true;
  IoSetErrno(posixError);
  return -1;
}

bool Matches(const FindRecord::Search& s, const char* name) {
  return s.everything || WildcardMatch(s.pattern.c_str(), name);
}

// True when the directory entry's type alone shows that Describe would pass it over
// (or, for a listing of folders, that it is no folder): the stat is then spared.
bool SurelyPassedOver(const FindRecord::Search& s, const char* name, unsigned char type) {
  if (type == DT_UNKNOWN) return false;
  // A folder entry is never a link, so its stat would show a folder, hidden when its
  // name starts with a point.
  if (type == DT_DIR) return (s.mask & FaDirectory) == 0 && (name[0] != '.' || (s.mask & FaHidden) == 0);
  // A link to a folder is passed over, and anything else that is no folder is a file.
  return s.foldersOnly;
}

}  // namespace

FindRecord::FindRecord(FindRecord&& other) noexcept
    : Size(other.Size),
      Attributes(other.Attributes),
      Time(other.Time),
      Date(other.Date),
      Mode(other.Mode),
      Name(std::move(other.Name)),
      Unreadable(other.Unreadable),
      search(other.search) {
  other.search = nullptr;
}

FindRecord::~FindRecord() { FindClose(*this); }

FindRecord FindRecord::Entry() const {
  FindRecord copy;
  copy.Size = Size;
  copy.Attributes = Attributes;
  copy.Time = Time;
  copy.Date = Date;
  copy.Mode = Mode;
  copy.Name = Name;
  return copy;
}

bool PatternTakes(const char* pattern, const char* name) {
  return std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0 || WildcardMatch(pattern, name);
}

bool WildcardMatch(const char* pattern, const char* name) {
  // Classic matching with one point of return for the last "*".
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' || (*pattern && AsciiUpper(*pattern) == AsciiUpper(*name))) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

namespace {

// Below a run's top folder, reached without following a link.
DIR* OpenFolder(const char* folder) {
  int handle = OpenBeneath(folder, O_RDONLY | O_DIRECTORY);
  if (handle < 0) return nullptr;
  DIR* dir = ::fdopendir(handle);
  if (dir == nullptr) {
    int e = errno;
    ::close(handle);
    errno = e;
  }
  return dir;
}

int Start(const char* pattern, DWORD attributeMask, bool foldersOnly, FindRecord& record) {
  FindClose(record);
  record.Unreadable = false;
  std::string full(pattern);
  std::size_t slash = full.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : full.substr(0, slash));
  std::string last = slash == std::string::npos ? full : full.substr(slash + 1);
  if (last.empty()) {
    IoSetErrno(ENOENT);
    return -1;
  }
  DIR* dir = OpenFolder(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) {
      IoSetErrno(errno);
      return -1;
    }
    return FailUnreadable(record, errno);
  }
  if (!HasWildcard(last)) {
    // One name: the entry of exactly that name first, else one differing only in case.
    Description d = Describe(::dirfd(dir), folder, last.c_str(), attributeMask, record);
    if (d == Description::PassedOver) {
      std::vector<std::string> others;
      errno = 0;
      while (dirent* e = ::readdir(dir)) {
        if (SameFolded(last, e->d_name)) others.emplace_back(e->d_name);
        errno = 0;
      }
      int readError = errno;
      std::sort(others.begin(), others.end(), NameBefore);
      for (const std::string& other : others) {
        d = Describe(::dirfd(dir), folder, other.c_str(), attributeMask, record);
        if (d != Description::PassedOver) break;
      }
      errno = readError;
      if (d == Description::PassedOver && errno != 0) d = Description::Unreadable;
    }
    int e = errno;
    ::closedir(dir);
    if (d == Description::Unreadable) return FailUnreadable(record, e);
    if (d != Description::Taken) {
      IoSetErrno(ENOENT);
      return -1;
    }
    IoSetErrno(0);
    return 0;
  }
  record.search = new FindRecord::Search;
  record.search->dir = dir;
  record.search->folder = folder;
  record.search->pattern = last;
  record.search->mask = attributeMask;
  record.search->everything = last == "*.*" || last == "*";
  record.search->foldersOnly = foldersOnly;
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    record.search->entries.push_back({e->d_name, e->d_type});
    errno = 0;
  }
  record.search->readError = errno;
  std::sort(record.search->entries.begin(), record.search->entries.end(),
            [](const FindRecord::Search::Entry& a, const FindRecord::Search::Entry& b) {
              return NameBefore(a.name, b.name);
            });
  return FindNext(record);
}

}  // namespace

int FindFirst(const char* pattern, DWORD attributeMask, FindRecord& record) {
  return Start(pattern, attributeMask, false, record);
}

int FindFirstFolders(const char* pattern, DWORD attributeMask, FindRecord& record) {
  return Start(pattern, attributeMask, true, record);
}

int FindNext(FindRecord& record) {
  FindRecord::Search* s = record.search;
  if (s == nullptr) {
    IoSetErrno(ENOENT);
    return -1;
  }
  while (s->next < s->entries.size()) {
    const FindRecord::Search::Entry& entry = s->entries[s->next++];
    const char* name = entry.name.c_str();
    if (!SurelyPassedOver(*s, name, entry.type) && Matches(*s, name)) {
      Description d = Describe(::dirfd(s->dir), s->folder, name, s->mask, record);
      if (d == Description::Taken) {
        IoSetErrno(0);
        return 0;
      }
      if (d == Description::Unreadable) return FailUnreadable(record, errno);
    }
  }
  int e = s->readError;
  if (e != 0) return FailUnreadable(record, e);
  FindClose(record);
  IoSetErrno(ENOENT);
  return -1;
}

bool ListNames(const char* folder, std::vector<std::string>& names) {
  DIR* dir = OpenFolder(folder);
  if (dir == nullptr) {
    IoSetErrno(errno);
    return false;
  }
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    errno = 0;
  }
  int e = errno;
  ::closedir(dir);
  std::sort(names.begin(), names.end(), NameBefore);
  IoSetErrno(e);
  return e == 0;
}

void FindClose(FindRecord& record) {
  if (record.search == nullptr) return;
  if (record.search->dir) ::closedir(record.search->dir);
  delete record.search;
  record.search = nullptr;
}

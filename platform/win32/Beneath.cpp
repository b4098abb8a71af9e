#include "platform/win32/Beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "platform/win32/Environment.h"
#include "platform/win32/Io.h"

struct ResolvedFolder {
  explicit ResolvedFolder(int handle) : handle(handle) {}
  ResolvedFolder(const ResolvedFolder&) = delete;
  ResolvedFolder& operator=(const ResolvedFolder&) = delete;
  ~ResolvedFolder() { ::close(handle); }
  int handle;
};

namespace {

struct TopFolder {
  std::string text;  // as the caller named it, trailing separators dropped
  int handle = -1;
  int entries = 0;
};

// A run and the file calls it makes share one thread.
thread_local std::vector<TopFolder> t_tops;

struct Resolved {
  int top;
  std::string rest;
  std::shared_ptr<const ResolvedFolder> folder;
};
// The latest last; a few are enough for a comparison's two folders and their parents.
constexpr std::size_t ResolvedKept = 4;
thread_local std::vector<Resolved> t_resolved;

std::atomic<void (*)(const char*)> g_linkRefused{nullptr};
std::atomic<bool> g_byComponents{false};
// Set once the kernel has answered that it has no openat2.
std::atomic<bool> g_noOpenat2{false};

// The registered top folder the path lies in or is, the longest when several hold it;
// rest receives the path below it ("" for the top itself).
const TopFolder* TopOf(const std::string& path, std::string& rest) {
  const TopFolder* found = nullptr;
  for (const TopFolder& top : t_tops) {
    if (found != nullptr && top.text.size() <= found->text.size()) continue;
    if (path == top.text) {
      found = &top;
      rest.clear();
    } else if (path.size() > top.text.size() && path.compare(0, top.text.size(), top.text) == 0 &&
               (path[top.text.size()] == '/' || top.text == "/")) {
      found = &top;
      rest = path.substr(top.text.size());
    }
  }
  // A doubled separator after the top folder names the same entry.
  if (found != nullptr) rest.erase(0, std::min(rest.find_first_not_of('/'), rest.size()));
  return found;
}

int IsLinkOrNotFolder(int handle, bool wantFolder) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return ELOOP;
  if (wantFolder && !S_ISDIR(st.st_mode)) return ENOTDIR;
  return 0;
}

// The names of a path between its separators.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// One component at a time, none of them followed if it is a link, never above folder.
int OpenByComponents(int folder, const std::string& rest, int flags) {
  std::vector<std::string> parts = Components(rest);
  if (parts.empty()) return ::openat(folder, ".", flags | O_CLOEXEC);
  int current = folder;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    bool last = i + 1 == parts.size();
    int refused = parts[i] == ".." ? EXDEV : 0;
    int next = -1;
    if (refused == 0) {
      next = last ? ::openat(current, parts[i].c_str(), flags | O_NOFOLLOW | O_CLOEXEC)
                  : ::openat(current, parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) refused = errno;
      // O_DIRECTORY with O_NOFOLLOW calls a link no folder: it is a link all the same.
      struct stat st;
      if (refused == ENOTDIR && ::fstatat(current, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        refused = ELOOP;
    }
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
    if (next >= 0 && (!last || (flags & O_PATH))) refused = IsLinkOrNotFolder(next, !last || (flags & O_DIRECTORY));
    if (current != folder) ::close(current);
    if (refused != 0) {
      if (next >= 0) ::close(next);
      errno = refused;
      return -1;
    }
    current = next;
  }
  return current;
}

int OpenBelow(int folder, const std::string& rest, int flags) {
  if (!g_byComponents.load(std::memory_order_relaxed) && !g_noOpenat2.load(std::memory_order_relaxed)) {
    struct open_how how {};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 8; ++attempt) {
      long handle = ::syscall(SYS_openat2, folder, rest.empty() ? "." : rest.c_str(), &how, sizeof how);
      // Without O_NOFOLLOW a link at the end fails too, O_PATH or not.
      if (handle >= 0) return static_cast<int>(handle);
      // A rename elsewhere on the file system during the resolution: try again.
      if (errno != EAGAIN) break;
    }
    if (errno != ENOSYS) return -1;
    g_noOpenat2 = true;
  }
  return OpenByComponents(folder, rest, flags);
}

// Opens what a path names (an O_PATH handle) from a folder, one component at a time,
// following a link on the way (or at the end) only when it is the running user's or
// root's: those are the set-up of whoever runs the program, where another user's link,
// in a folder of theirs, could name anything, a file only root may read included.
constexpr int LinksFollowedAtMost = 40;

int OpenThroughOwnLinks(int from, const std::string& text) {
  std::deque<std::string> parts;
  auto prepend = [&parts](const std::string& path) {
    std::vector<std::string> found = Components(path);
    parts.insert(parts.begin(), found.begin(), found.end());
  };
  prepend(text);
  int current = !text.empty() && text[0] == '/' ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                                                : ::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  int links = 0;
  while (current >= 0 && !parts.empty()) {
    std::string name = std::move(parts.front());
    parts.pop_front();
    if (name == ".") continue;
    // Asked for as a folder first, which mounts an automounted one as any open does;
    // a link, or a file at the end, is then opened as itself.
    int next = ::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOTDIR) next = ::openat(current, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    int refused = next < 0 ? errno : ::fstat(next, &st) != 0 ? errno : 0;
    if (refused == 0 && S_ISLNK(st.st_mode)) {
      char target[PATH_MAX];
      ssize_t n = -1;
      if ((st.st_uid == ::geteuid() || st.st_uid == 0) && ++links <= LinksFollowedAtMost)
        n = ::readlinkat(next, "", target, sizeof target - 1);
      ::close(next);
      if (n <= 0) {
        refused = ELOOP;
      } else {
        target[n] = '\0';
        prepend(target);
        if (target[0] == '/') {
          ::close(current);
          current = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        continue;
      }
    }
    if (refused != 0) {
      if (next >= 0 && refused != ELOOP) ::close(next);
      ::close(current);
      errno = refused;
      return -1;
    }
    ::close(current);
    current = next;
  }
  return current;
}

int OpenTopFolder(const std::string& text) {
  int handle = OpenThroughOwnLinks(AT_FDCWD, text);
  if (handle < 0) return -1;
  int refused = IsLinkOrNotFolder(handle, true);
  if (refused != 0) {
    ::close(handle);
    errno = refused;
    return -1;
  }
  return handle;
}

// The path, as it stands, names the folder of the handle; ENOENT when it names another
// or nothing.
bool StillNamed(const char* path, int handle) {
  struct stat now, then;
  int named = ::open(path, O_PATH | O_CLOEXEC);
  bool same = named >= 0 && ::fstat(named, &now) == 0 && ::fstat(handle, &then) == 0 && now.st_dev == then.st_dev &&
              now.st_ino == then.st_ino;
  if (named >= 0) ::close(named);
  if (!same) errno = ENOENT;
  return same;
}

}  // namespace

void IoForgetResolvedFolders() { t_resolved.clear(); }

bool IoEnterTopFolder(const char* path) {
  IoForgetResolvedFolders();
  std::string text = WithoutFinalSlash(path);
  for (TopFolder& top : t_tops) {
    if (top.text == text) {
      ++top.entries;
      return true;
    }
  }
  // Links up to and in the top folder are the set-up of whoever runs the program: they
  // are followed here, once, and the handle is the folder from then on.
  int handle = OpenTopFolder(text);
  if (handle < 0) {
    if (errno == ELOOP) {
      IoLinkRefused(path);
      IoSetLinkNotFollowed();
    } else {
      IoSetErrno(errno);
    }
    return false;
  }
  t_tops.push_back({text, handle, 1});
  return true;
}

int OpenLinkTarget(int folder, const char* target, int flags) {
  FileHandle entry(OpenThroughOwnLinks(folder, target));
  if (!entry.IsOpen()) return -1;
  // Reopened through the handle itself: the entry reached, whatever its path names now.
  return ::open(("/proc/self/fd/" + std::to_string(entry.Get())).c_str(), (flags & ~O_NOFOLLOW) | O_CLOEXEC);
}

bool IoTopFolderMoved(const char* path) {
  std::string rest;
  const TopFolder* top = TopOf(WithoutFinalSlash(path), rest);
  return top != nullptr && rest.empty() && !StillNamed(path, top->handle);
}

void IoLeaveTopFolder(const char* path) {
  IoForgetResolvedFolders();
  std::string text = WithoutFinalSlash(path);
  for (auto it = t_tops.begin(); it != t_tops.end(); ++it) {
    if (it->text != text) continue;
    if (--it->entries == 0) {
      ::close(it->handle);
      t_tops.erase(it);
    }
    return;
  }
}

void IoSetLinkRefusedHook(void (*hook)(const char* path)) { g_linkRefused = hook; }

void IoLinkRefused(const char* path) {
  if (auto hook = g_linkRefused.load()) hook(path);
}

void IoResolveByComponentsForTesting(bool byComponents) { g_byComponents = byComponents; }

PathPlace::~PathPlace() = default;

bool PathPlace::Fail(int posixError) const {
  if (posixError == ELOOP && beneath_) {
    IoLinkRefused(path_.c_str());
    IoSetLinkNotFollowed();
  } else {
    IoSetErrno(posixError);
  }
  return false;
}

bool PathPlace::Resolve(const char* path) {
  held_.reset();
  folder_ = AT_FDCWD;
  beneath_ = false;
  path_ = path;
  name_ = path;
  std::string rest;
  const TopFolder* top = TopOf(WithoutFinalSlash(path), rest);
  if (top == nullptr || rest.empty()) return true;
  beneath_ = true;
  std::size_t slash = rest.rfind('/');
  name_ = slash == std::string::npos ? rest : rest.substr(slash + 1);
  if (name_ == "..") return Fail(EXDEV);
  if (slash == std::string::npos) {
    folder_ = top->handle;
    return true;
  }
  rest.resize(slash);
  for (auto it = t_resolved.rbegin(); it != t_resolved.rend(); ++it) {
    if (it->top == top->handle && it->rest == rest) {
      held_ = it->folder;
      folder_ = held_->handle;
      return true;
    }
  }
  int folder = OpenBelow(top->handle, rest, O_PATH | O_DIRECTORY);
  if (folder < 0) return Fail(errno);
  held_ = std::make_shared<const ResolvedFolder>(folder);
  folder_ = folder;
  if (t_resolved.size() == ResolvedKept) t_resolved.erase(t_resolved.begin());
  t_resolved.push_back({top->handle, std::move(rest), held_});
  return true;
}

int OpenBeneath(const char* path, int flags) {
  std::string rest;
  const TopFolder* top = TopOf(WithoutFinalSlash(path), rest);
  // A top folder itself is looked at by its text, as the user set it up: whether that
  // still names the folder the run started on is for the caller to tell. It is listed
  // through its handle, and only while its text still names it: a listing of whatever
  // the text names now would read a folder that whoever owns the one above swapped in,
  // and one of the handle alone would not see a stick pulled.
  int handle = -1;
  if (top == nullptr || (rest.empty() && (flags & O_PATH)))
    handle = ::open(path, flags | O_CLOEXEC);
  else if (rest.empty())
    handle = StillNamed(path, top->handle) ? ::openat(top->handle, ".", flags | O_CLOEXEC) : -1;
  else
    handle = OpenBelow(top->handle, rest, flags);
  if (handle < 0) {
    int e = errno;
    if (e == ELOOP && top != nullptr && !rest.empty()) {
      IoLinkRefused(path);
      IoSetLinkNotFollowed();
    } else {
      IoSetErrno(e);
    }
    errno = e;
    return -1;
  }
  return handle;
}

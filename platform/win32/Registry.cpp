#include "platform/win32/Registry.h"

// The handle API over the hives: open keys are numbered handles, and every call runs
// under one lock over the hives it reads.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/RegistryHive.h"
#include "platform/win32/RegistryPlaces.h"
#include "platform/win32/RegistryText.h"

namespace {

using reg::Hive;
using reg::Key;
using reg::kMaxDepth;
using reg::kMaxKeyName;
using reg::MachineHivePath;
using reg::Path;
using reg::SameName;
using reg::UserHivePath;
using reg::UserHives;
using reg::Value;

// Since only the path is kept, a handle outlives its key: it reports ERROR_KEY_DELETED while the
// key is gone, and works again if a key of that path is created.
struct OpenedKey {
  HKEY root;
  Path path;  // from the root key; under HKEY_USERS it starts with the user's name
};

std::mutex g_lock;

// Other programs change the same hives: a change made here is read, made and written
// under a lock that they take too, so that none writes its hive over a change another
// made in between. The lock is a file of the user's own beside their hive, which only
// they can open (a folder anyone may open would let another user hold the lock, and
// the program, for ever). It is the process's: taken once, by the first hold, for as
// long as any hold of any thread lasts.
std::mutex g_holdLock;
int g_holdDepth = 0;
int g_holdHandle = -1;

void TakeHold() {
  const int error = errno;
  std::lock_guard<std::mutex> lock(g_holdLock);
  if (g_holdDepth++ == 0) {
    // Before the first hive is written its folder may not be there, and a folder that
    // cannot be written holds no lock: the call then runs without one, as a lone
    // program's would.
    const std::string path = UserHivePath() + ".lock";
    g_holdHandle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st;
    if (g_holdHandle >= 0 && (::fstat(g_holdHandle, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(g_holdHandle);
      g_holdHandle = -1;
    }
    while (g_holdHandle >= 0 && ::flock(g_holdHandle, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  errno = error;
}

void ReleaseHold() {
  const int error = errno;
  std::lock_guard<std::mutex> lock(g_holdLock);
  if (--g_holdDepth == 0 && g_holdHandle >= 0) {
    ::close(g_holdHandle);  // which releases the lock
    g_holdHandle = -1;
  }
  errno = error;
}

// Every call: the hives held against other programs, then against this one's threads.
struct Guard {
  RegistryHold hold;
  std::lock_guard<std::mutex> lock{g_lock};
};
// Keyed by file path, so a user's hive reached through HKEY_CURRENT_USER and through HKEY_USERS is
// one object, and a change made one way is seen the other way.
std::map<std::string, std::unique_ptr<Hive>> g_hives;
std::map<std::uintptr_t, OpenedKey> g_handles;
// Starts at 1 so that no handle is null, and only counts up, so the number of a closed handle is
// not given to another key.
std::uintptr_t g_nextHandle = 1;

bool IsRoot(HKEY h) { return h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE || h == HKEY_USERS; }

Hive* HiveAt(const std::string& path, const std::string& rootName) {
  auto& slot = g_hives[path];
  if (!slot) {
    slot = std::make_unique<Hive>();
    slot->path = path;
    slot->rootName = rootName;
  }
  // Refreshed on every access, before any key is looked up. Key pointers are taken after this and
  // used only within the same call.
  slot->Refresh();
  return slot.get();
}

bool Lookup(HKEY h, OpenedKey& out) {
  // The roots are in no table: they are open from the start, with an empty path.
  if (IsRoot(h)) {
    out = OpenedKey{h, {}};
    return true;
  }
  auto it = g_handles.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == g_handles.end()) return false;
  out = it->second;
  return true;
}

// Where a key lives: its hive and its path inside it. The top of HKEY_USERS is in no
// hive (hive null, the list of users).
struct Place {
  Hive* hive = nullptr;
  Path path;
};

// Success does not promise a hive: for the top of HKEY_USERS it is null, and callers must test for
// that.
LONG Locate(const OpenedKey& k, Place& place) {
  place = Place();
  if (k.root == HKEY_CURRENT_USER) {
    place.hive = HiveAt(UserHivePath(), "HKEY_CURRENT_USER");
    place.path = k.path;
  } else if (k.root == HKEY_LOCAL_MACHINE) {
    place.hive = HiveAt(MachineHivePath(), "HKEY_LOCAL_MACHINE");
    place.path = k.path;
  } else if (k.root == HKEY_USERS) {
    if (k.path.empty()) return ERROR_SUCCESS;
    for (const auto& [user, file] : UserHives()) {
      if (!SameName(user, k.path[0])) continue;
      // A hive keeps the root name it was first made with, so the current user's file gets the
      // same one whichever root reaches it first.
      place.hive = file == UserHivePath() ? HiveAt(file, "HKEY_CURRENT_USER") : HiveAt(file, "HKEY_USERS\\" + user);
      // The user's name chooses the hive and is no key inside it: {"USER1", "Software"} becomes
      // {"Software"} in the hive of USER1.
      place.path.assign(k.path.begin() + 1, k.path.end());
      return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
  } else {
    return ERROR_INVALID_HANDLE;
  }
  return ERROR_SUCCESS;
}

// An empty path gives the root itself; the first missing part ends the walk with null.
Key* Walk(Key& root, const Path& path) {
  Key* key = &root;
  for (const auto& part : path)
    if (!(key = key->Find(part))) return nullptr;
  return key;
}

// Splits a subkey path; false for a path no key can have.
bool SplitKey(const char* subKey, Path& out) {
  out.clear();
  // A null path is valid and means the key of the handle itself.
  if (!subKey) return true;
  std::string s = subKey;
  size_t at = 0;
  while (at < s.size() && (s[at] == '\\' || s[at] == '/')) ++at;
  while (at < s.size()) {
    size_t next = s.find_first_of("\\/", at);
    if (next == std::string::npos) next = s.size();
    std::string part = s.substr(at, next - at);
    // "\A\B\" gives A and B, but "A\\B" is refused for its empty part. On false, out may already
    // hold the parts before the bad one.
    if (part.empty() || part.size() > kMaxKeyName || part.find_first_of("\r\n") != std::string::npos) return false;
    out.push_back(part);
    at = next + 1;
    if (next == s.size() - 1) break;  // one trailing separator is allowed
  }
  return out.size() <= kMaxDepth;
}

HKEY NewHandle(const OpenedKey& k) {
  std::uintptr_t id = g_nextHandle++;
  g_handles[id] = k;
  return reinterpret_cast<HKEY>(id);
}

LONG OpenOrCreate(HKEY hKey, const char* subKey, PHKEY result, bool create) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  const Guard guard;
  OpenedKey base;
  if (!Lookup(hKey, base)) return ERROR_INVALID_HANDLE;
  Path extra;
  if (!SplitKey(subKey, extra)) return ERROR_BADKEY;
  OpenedKey target = base;
  target.path.insert(target.path.end(), extra.begin(), extra.end());
  Place place;
  if (LONG rc = Locate(target, place); rc != ERROR_SUCCESS)
    return create && rc == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : rc;
  if (place.hive) {
    Key* key = Walk(place.hive->root, place.path);
    if (!key) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      // The levels that were missing go again when the hive cannot keep them, so that
      // the key is not there for the next call either.
      Key* parent = &place.hive->root;
      size_t missing = 0;
      while (Key* found = parent->Find(place.path[missing])) {
        parent = found;
        ++missing;
      }
      key = parent;
      for (size_t i = missing; i < place.path.size(); ++i) key = key->Create(place.path[i]);
      if (!place.hive->Save()) {
        parent->Remove(place.path[missing]);
        return ERROR_WRITE_FAULT;
      }
    }
  }
  *result = NewHandle(target);
  return ERROR_SUCCESS;
}

// The key of an open handle, or an error.
LONG KeyOf(HKEY hKey, Place& place, Key*& key) {
  OpenedKey k;
  if (!Lookup(hKey, k)) return ERROR_INVALID_HANDLE;
  // The handle was opened on an existing key, so a key or user that can no longer be found is told
  // as deleted, not as never found.
  if (LONG rc = Locate(k, place); rc != ERROR_SUCCESS) return rc == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : rc;
  if (!place.hive) return ERROR_ACCESS_DENIED;  // the top of HKEY_USERS holds no values
  key = Walk(place.hive->root, place.path);
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Runs body on the key of an open handle, under the registry lock.
template <typename Body>
LONG WithKey(HKEY hKey, Body body) {
  const Guard guard;
  Place place;
  Key* key;
  if (LONG rc = KeyOf(hKey, place, key); rc != ERROR_SUCCESS) return rc;
  return body(*place.hive, *key);
}

// Null data with a size asks only for the length. For a value of 10 bytes and a buffer of 4,
// nothing is copied, the size becomes 10 and the answer is ERROR_MORE_DATA, so the caller can try
// again with enough room.
LONG CopyOut(const std::string& bytes, LPBYTE data, LPDWORD size) {
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (data) {
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
  }
  *size = needed;
  return ERROR_SUCCESS;
}

LONG CopyName(const std::string& name, char* out, DWORD outSize) {
  if (!out) return ERROR_INVALID_PARAMETER;
  // The size must include the terminator: a name of 5 characters needs 6. Unlike CopyOut, this
  // does not tell how much is needed.
  if (name.size() + 1 > outSize) return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return ERROR_SUCCESS;
}

}  // namespace

RegistryHold::RegistryHold() { TakeHold(); }
RegistryHold::~RegistryHold() { ReleaseHold(); }

LONG RegOpenKeyA(HKEY hKey, const char* subKey, PHKEY result) { return OpenOrCreate(hKey, subKey, result, false); }
LONG RegCreateKeyA(HKEY hKey, const char* subKey, PHKEY result) { return OpenOrCreate(hKey, subKey, result, true); }

LONG RegCloseKey(HKEY hKey) {
  if (IsRoot(hKey)) return ERROR_SUCCESS;
  const Guard guard;
  return g_handles.erase(reinterpret_cast<std::uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY hKey, const char* valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  return WithKey(hKey, [&](Hive&, Key& key) {
    // A null name means the key's unnamed value, stored under "".
    Value* v = key.FindValue(valueName ? valueName : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    // Set before the data is copied, so the caller learns the type even when the buffer is too
    // small.
    if (type) *type = v->type;
    return CopyOut(v->data, data, dataSize);
  });
}

LONG RegSetValueExA(HKEY hKey, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  if (!data && dataSize > 0) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, [&](Hive& hive, Key& key) {
    key.SetValue(valueName ? valueName : "", type, std::string(reinterpret_cast<const char*>(data), dataSize));
    return hive.Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  });
}

LONG RegDeleteValueA(HKEY hKey, const char* valueName) {
  return WithKey(hKey, [&](Hive& hive, Key& key) {
    if (!key.DeleteValue(valueName ? valueName : "")) return ERROR_FILE_NOT_FOUND;
    return hive.Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  });
}

LONG RegDeleteKeyA(HKEY hKey, const char* subKey) {
  Path extra;
  if (!subKey || !SplitKey(subKey, extra) || extra.empty()) return ERROR_INVALID_PARAMETER;
  const Guard guard;
  OpenedKey k;
  if (!Lookup(hKey, k)) return ERROR_INVALID_HANDLE;
  k.path.insert(k.path.end(), extra.begin(), extra.end());
  Place place;
  if (LONG rc = Locate(k, place); rc != ERROR_SUCCESS) return rc;
  if (!place.hive || place.path.empty()) return ERROR_ACCESS_DENIED;  // a hive's own top
  Path parentPath(place.path.begin(), place.path.end() - 1);
  Key* parent = Walk(place.hive->root, parentPath);
  Key* key = parent ? parent->Find(place.path.back()) : nullptr;
  if (!key) return ERROR_FILE_NOT_FOUND;
  if (!key->subkeys.empty()) return ERROR_ACCESS_DENIED;
  parent->Remove(place.path.back());
  return place.hive->Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegEnumKeyA(HKEY hKey, DWORD index, char* name, DWORD nameSize) {
  const Guard guard;
  OpenedKey k;
  if (!Lookup(hKey, k)) return ERROR_INVALID_HANDLE;
  if (k.root == HKEY_USERS && k.path.empty()) {
    auto users = UserHives();
    if (index >= users.size()) return ERROR_NO_MORE_ITEMS;
    return CopyName(users[index].first, name, nameSize);
  }
  Place place;
  Key* key;
  if (LONG rc = KeyOf(hKey, place, key); rc != ERROR_SUCCESS) return rc;
  if (index >= key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  return CopyName(std::next(key->subkeys.begin(), static_cast<std::ptrdiff_t>(index))->second->name, name, nameSize);
}

LONG RegEnumValueA(HKEY hKey, DWORD index, char* name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize) {
  if (!nameSize) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, [&](Hive&, Key& key) {
    const std::vector<Value>& values = key.Values();
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = values[index];
    if (LONG rc = CopyName(v.name, name, *nameSize); rc != ERROR_SUCCESS) return rc;
    *nameSize = static_cast<DWORD>(v.name.size());
    if (type) *type = v.type;
    return CopyOut(v.data, data, dataSize);
  });
}

std::string RegHivePath(HKEY root) {
  if (root == HKEY_CURRENT_USER) return UserHivePath();
  if (root == HKEY_LOCAL_MACHINE) return MachineHivePath();
  // HKEY_USERS is spread over one file for each user, so it has no single path to give.
  return "";
}

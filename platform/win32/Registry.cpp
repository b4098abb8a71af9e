#include "platform/win32/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
// A hive larger than this is not a settings file of ours; it is refused as damaged
// rather than read into memory.
constexpr off_t kMaxHiveBytes = 64 * 1024 * 1024;
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxDepth = 512;

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

bool NameLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(Fold(x)) < static_cast<unsigned char>(Fold(y));
  });
}

// ---------------------------------------------------------------- the tree of a hive

struct Value {
  std::string name;
  DWORD type;
  std::string data;
};

struct Key {
  std::string name;
  std::vector<Value> values;
  std::vector<std::unique_ptr<Key>> subkeys;  // kept in NameLess order

  Key* Find(const std::string& n) const {
    for (const auto& k : subkeys)
      if (SameName(k->name, n)) return k.get();
    return nullptr;
  }
  Key* Create(const std::string& n) {
    if (Key* k = Find(n)) return k;
    auto k = std::make_unique<Key>();
    k->name = n;
    auto at =
        std::lower_bound(subkeys.begin(), subkeys.end(), n,
                         [](const std::unique_ptr<Key>& a, const std::string& b) { return NameLess(a->name, b); });
    return subkeys.insert(at, std::move(k))->get();
  }
  Value* FindValue(const std::string& n) {
    for (auto& v : values)
      if (SameName(v.name, n)) return &v;
    return nullptr;
  }
  void SetValue(const std::string& n, DWORD type, std::string data) {
    if (Value* v = FindValue(n)) {
      v->type = type;
      v->data = std::move(data);
    } else {
      values.push_back(Value{n, type, std::move(data)});
    }
  }
};

using Path = std::vector<std::string>;

// ---------------------------------------------------------------- the text form

std::string QuoteName(const std::string& s) {
  if (s.empty()) return "@";
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      // Not in the registry editor's own form, which cannot carry a line end in a name.
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

std::string HexBytes(const std::string& data, size_t lineStart) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  size_t column = lineStart;
  for (size_t i = 0; i < data.size(); ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      if (column > 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

std::string FormatValue(const Value& v) {
  std::string line = QuoteName(v.name) + "=";
  const std::string& d = v.data;
  bool plainText =
      v.type == REG_SZ && !d.empty() && d.back() == '\0' && d.find_first_of(std::string("\0\r\n", 3)) == d.size() - 1;
  if (plainText) {
    line += '"';
    for (size_t i = 0; i + 1 < d.size(); ++i) {
      if (d[i] == '\\' || d[i] == '"') line += '\\';
      line += d[i];
    }
    line += '"';
  } else if (v.type == REG_DWORD && d.size() == 4) {
    DWORD n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(d[static_cast<size_t>(i)]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    line += buf;
  } else {
    // Texts holding line ends, and every other type, are written as bytes so that
    // they come back exactly.
    if (v.type == REG_BINARY) {
      line += "hex:";
    } else {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      line += buf;
    }
    line += HexBytes(d, line.size());
  }
  return line + "\n";
}

void FormatKey(const Key& key, const std::string& path, std::string& out) {
  if (!key.values.empty() || key.subkeys.empty()) {
    out += "[" + path + "]\n";
    for (const auto& v : key.values) out += FormatValue(v);
    out += "\n";
  }
  for (const auto& k : key.subkeys) FormatKey(*k, path + "\\" + k->name, out);
}

std::string Format(const Key& root, const std::string& rootName) {
  std::string out = std::string(kHeader) + "\n\n";
  if (!root.values.empty()) {
    out += "[" + rootName + "]\n";
    for (const auto& v : root.values) out += FormatValue(v);
    out += "\n";
  }
  for (const auto& k : root.subkeys) FormatKey(*k, rootName + "\\" + k->name, out);
  return out;
}

class Parser {
 public:
  Parser(const std::string& text, const std::string& rootName) : rootName_(rootName) {
    size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(std::move(line));
      start = end + 1;
    }
  }

  // Fills root; false with a reason when the text is not a hive of this root.
  bool Run(Key& root, std::string& why) {
    size_t i = 0;
    while (i < lines_.size() && Blank(lines_[i])) ++i;
    if (i == lines_.size()) return true;  // an empty file is an empty hive
    if (lines_[i] != kHeader) return Fail(why, "no \"Windows Registry Editor Version 5.00\" header", 0);
    Key* current = nullptr;
    for (++i; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      if (Blank(line) || line[0] == ';') continue;
      if (line[0] == '[') {
        current = OpenSection(root, line);
        if (!current) return Fail(why, "bad key line", i);
      } else if (line[0] == '"' || line[0] == '@') {
        if (!current || !ReadValue(*current, i)) return Fail(why, "bad value line", i);
      } else {
        return Fail(why, "unexpected line", i);
      }
    }
    return true;
  }

 private:
  static bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }
  static bool Fail(std::string& why, const char* what, size_t line) {
    why = std::string(what) + " at line " + std::to_string(line + 1);
    return false;
  }

  Key* OpenSection(Key& root, const std::string& line) {
    size_t close = line.rfind(']');
    if (close == std::string::npos || !Blank(line.substr(close + 1))) return nullptr;
    std::string path = line.substr(1, close - 1);
    if (path.size() < rootName_.size() || !SameName(path.substr(0, rootName_.size()), rootName_)) return nullptr;
    path.erase(0, rootName_.size());
    if (!path.empty() && path[0] != '\\') return nullptr;
    Key* key = &root;
    size_t depth = 0;
    size_t at = 0;
    while (at < path.size()) {
      size_t next = path.find('\\', at + 1);
      if (next == std::string::npos) next = path.size();
      std::string part = path.substr(at + 1, next - at - 1);
      if (part.empty() || part.size() > kMaxKeyName || ++depth > kMaxDepth) return nullptr;
      key = key->Create(part);
      at = next;
    }
    return key;
  }

  // A quoted text at pos with the escapes \\ and \" (and, in names, \n and \r).
  static bool Quoted(const std::string& s, size_t& pos, std::string& out, bool isName) {
    if (pos >= s.size() || s[pos] != '"') return false;
    for (++pos; pos < s.size(); ++pos) {
      char c = s[pos];
      if (c == '"') {
        ++pos;
        return true;
      }
      if (c == '\\') {
        if (++pos >= s.size()) return false;
        char e = s[pos];
        if (e == '\\' || e == '"')
          out += e;
        else if (isName && e == 'n')
          out += '\n';
        else if (isName && e == 'r')
          out += '\r';
        else
          return false;
      } else {
        out += c;
      }
    }
    return false;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Fold(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  // Comma-separated bytes, which may go on over lines ended by a backslash.
  bool HexData(size_t& lineIndex, size_t pos, std::string& out) {
    std::string text = lines_[lineIndex].substr(pos);
    while (!text.empty() && text.back() == '\\' && lineIndex + 1 < lines_.size()) {
      text.pop_back();
      text += lines_[++lineIndex];
    }
    size_t i = 0;
    auto skipBlanks = [&] {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipBlanks();
    if (i == text.size()) return true;  // no bytes at all
    for (;;) {
      skipBlanks();
      if (i + 1 >= text.size()) return false;
      int hi = HexDigit(text[i]);
      int lo = HexDigit(text[i + 1]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
      skipBlanks();
      if (i == text.size()) return true;
      if (text[i] != ',') return false;
      ++i;
    }
  }

  bool ReadValue(Key& key, size_t& lineIndex) {
    const std::string& line = lines_[lineIndex];
    size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
      pos = 1;
    } else if (!Quoted(line, pos, name, true)) {
      return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    if (pos < line.size() && line[pos] == '"') {
      std::string text;
      if (!Quoted(line, pos, text, false) || !Blank(line.substr(pos))) return false;
      text += '\0';
      key.SetValue(name, REG_SZ, std::move(text));
      return true;
    }
    if (line.compare(pos, 6, "dword:") == 0) {
      std::string digits = line.substr(pos + 6);
      while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.pop_back();
      if (digits.size() != 8) return false;
      DWORD n = 0;
      for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0) return false;
        n = n * 16 + static_cast<DWORD>(d);
      }
      std::string data(4, '\0');
      for (size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
      key.SetValue(name, REG_DWORD, std::move(data));
      return true;
    }
    DWORD type = REG_BINARY;
    if (line.compare(pos, 4, "hex:") == 0) {
      pos += 4;
    } else if (line.compare(pos, 4, "hex(") == 0) {
      size_t close = line.find("):", pos + 4);
      if (close == std::string::npos || close == pos + 4 || close - pos - 4 > 8) return false;
      type = 0;
      for (size_t i = pos + 4; i < close; ++i) {
        int d = HexDigit(line[i]);
        if (d < 0) return false;
        type = type * 16 + static_cast<DWORD>(d);
      }
      pos = close + 2;
    } else {
      return false;
    }
    std::string data;
    if (!HexData(lineIndex, pos, data)) return false;
    key.SetValue(name, type, std::move(data));
    return true;
  }

  std::string rootName_;
  std::vector<std::string> lines_;
};

// ---------------------------------------------------------------- hive files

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

FileIdentity Identify(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return id;
  id.exists = true;
  id.regular = S_ISREG(st.st_mode);
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return id;
}

bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

struct Hive {
  std::string path;
  std::string rootName;
  Key root;
  FileIdentity identity;
  bool loaded = false;
  bool damaged = false;

  // Reads the file again when it changed since we last read or wrote it.
  void Refresh() {
    FileIdentity now = Identify(path);
    if (loaded && now == identity) return;
    loaded = true;
    identity = now;
    root = Key();
    damaged = false;
    if (!now.exists) return;
    std::string text, why;
    if (!ReadAll(text, why)) {
      Warn(why);
      return;
    }
    Key parsed;
    if (!Parser(text, rootName).Run(parsed, why)) {
      Warn(why);
      return;
    }
    root = std::move(parsed);
  }

  bool ReadAll(std::string& text, std::string& why) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      why = std::strerror(errno);
      return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxHiveBytes;
    if (!ok) why = "not a regular file of a reasonable size";
    char buf[65536];
    while (ok) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        why = std::strerror(errno);
        ok = false;
      }
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
      if (text.size() > static_cast<size_t>(kMaxHiveBytes)) {
        why = "too large";
        ok = false;
      }
    }
    ::close(fd);
    return ok;
  }

  void Warn(const std::string& why) {
    damaged = true;
    std::fprintf(stderr, "tarnova: registry hive %s cannot be read (%s); it is taken as empty\n", path.c_str(),
                 why.c_str());
  }

  bool Save() {
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    if (!MakeDirs(dir)) return false;
    std::string temp = path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    std::string text = Format(root, rootName);
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
      ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        ok = false;
      else
        done += static_cast<size_t>(n);
    }
    ok = ok && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // What we could not read is kept for a person to look at, not silently replaced.
    if (ok && damaged && Identify(path).regular) ::rename(path.c_str(), (path + ".damaged").c_str());
    ok = ok && ::rename(name.data(), path.c_str()) == 0;
    if (!ok) {
      ::unlink(name.data());
      return false;
    }
    damaged = false;
    identity = Identify(path);
    return true;
  }
};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string HomeDir() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_dir;
  return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback.
std::string XdgDir(const char* variable, const char* fallbackUnderHome) {
  std::string v = Env(variable);
  if (!v.empty() && v[0] == '/') return v;
  return HomeDir() + "/" + fallbackUnderHome;
}

std::string LoginName() {
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  std::string user = Env("USER");
  return user.empty() ? "user" : user;
}

std::string UserHivePath() {
  std::string dir = Env("TARNOVA_REGISTRY_DIR");
  if (!dir.empty()) return dir + "/user.reg";
  return XdgDir("XDG_CONFIG_HOME", ".config") + "/tarnova/user.reg";
}

std::string MachineHivePath() {
  std::string dir = Env("TARNOVA_REGISTRY_DIR");
  if (!dir.empty()) return dir + "/machine.reg";
  if (::geteuid() == 0) return "/etc/tarnova/machine.reg";
  return XdgDir("XDG_DATA_HOME", ".local/share") + "/tarnova/machine.reg";
}

// The user hives of HKEY_USERS by name, sorted: the current user's, and those kept
// in the registry folder when one is set.
std::vector<std::pair<std::string, std::string>> UserHives() {
  std::vector<std::pair<std::string, std::string>> hives{{LoginName(), UserHivePath()}};
  std::string dir = Env("TARNOVA_REGISTRY_DIR");
  if (!dir.empty()) {
    if (DIR* d = ::opendir((dir + "/users").c_str())) {
      while (const dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".reg") == 0) {
          std::string user = n.substr(0, n.size() - 4);
          bool known = false;
          for (const auto& h : hives) known = known || SameName(h.first, user);
          if (!known) hives.emplace_back(user, dir + "/users/" + n);
        }
      }
      ::closedir(d);
    }
  }
  std::sort(hives.begin(), hives.end(), [](const auto& a, const auto& b) { return NameLess(a.first, b.first); });
  return hives;
}

// ---------------------------------------------------------------- handles

struct OpenedKey {
  HKEY root;
  Path path;  // from the root key; under HKEY_USERS it starts with the user's name
};

std::mutex g_lock;
std::map<std::string, std::unique_ptr<Hive>> g_hives;
std::map<std::uintptr_t, OpenedKey> g_handles;
std::uintptr_t g_nextHandle = 1;

bool IsRoot(HKEY h) { return h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE || h == HKEY_USERS; }

Hive* HiveAt(const std::string& path, const std::string& rootName) {
  auto& slot = g_hives[path];
  if (!slot) {
    slot = std::make_unique<Hive>();
    slot->path = path;
    slot->rootName = rootName;
  }
  slot->Refresh();
  return slot.get();
}

bool Lookup(HKEY h, OpenedKey& out) {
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
      place.hive = file == UserHivePath() ? HiveAt(file, "HKEY_CURRENT_USER") : HiveAt(file, "HKEY_USERS\\" + user);
      place.path.assign(k.path.begin() + 1, k.path.end());
      return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
  } else {
    return ERROR_INVALID_HANDLE;
  }
  return ERROR_SUCCESS;
}

Key* Walk(Key& root, const Path& path) {
  Key* key = &root;
  for (const auto& part : path)
    if (!(key = key->Find(part))) return nullptr;
  return key;
}

// Splits a subkey path; false for a path no key can have.
bool SplitKey(const char* subKey, Path& out) {
  out.clear();
  if (!subKey) return true;
  std::string s = subKey;
  size_t at = 0;
  while (at < s.size() && (s[at] == '\\' || s[at] == '/')) ++at;
  while (at < s.size()) {
    size_t next = s.find_first_of("\\/", at);
    if (next == std::string::npos) next = s.size();
    std::string part = s.substr(at, next - at);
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
  std::lock_guard<std::mutex> lock(g_lock);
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
      key = &place.hive->root;
      for (const auto& part : place.path) key = key->Create(part);
      if (!place.hive->Save()) return ERROR_WRITE_FAULT;
    }
  }
  *result = NewHandle(target);
  return ERROR_SUCCESS;
}

// The key of an open handle, or an error.
LONG KeyOf(HKEY hKey, Place& place, Key*& key) {
  OpenedKey k;
  if (!Lookup(hKey, k)) return ERROR_INVALID_HANDLE;
  if (LONG rc = Locate(k, place); rc != ERROR_SUCCESS) return rc == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : rc;
  if (!place.hive) return ERROR_ACCESS_DENIED;  // the top of HKEY_USERS holds no values
  key = Walk(place.hive->root, place.path);
  return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Runs body on the key of an open handle, under the registry lock.
template <typename Body>
LONG WithKey(HKEY hKey, Body body) {
  std::lock_guard<std::mutex> lock(g_lock);
  Place place;
  Key* key;
  if (LONG rc = KeyOf(hKey, place, key); rc != ERROR_SUCCESS) return rc;
  return body(*place.hive, *key);
}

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
  if (name.size() + 1 > outSize) return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyA(HKEY hKey, const char* subKey, PHKEY result) { return OpenOrCreate(hKey, subKey, result, false); }
LONG RegCreateKeyA(HKEY hKey, const char* subKey, PHKEY result) { return OpenOrCreate(hKey, subKey, result, true); }

LONG RegCloseKey(HKEY hKey) {
  if (IsRoot(hKey)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(g_lock);
  return g_handles.erase(reinterpret_cast<std::uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY hKey, const char* valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  return WithKey(hKey, [&](Hive&, Key& key) {
    Value* v = key.FindValue(valueName ? valueName : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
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
    Value* v = key.FindValue(valueName ? valueName : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    key.values.erase(key.values.begin() + (v - key.values.data()));
    return hive.Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
  });
}

LONG RegDeleteKeyA(HKEY hKey, const char* subKey) {
  Path extra;
  if (!subKey || !SplitKey(subKey, extra) || extra.empty()) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(g_lock);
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
  auto& list = parent->subkeys;
  list.erase(std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<Key>& p) { return p.get() == key; }));
  return place.hive->Save() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegEnumKeyA(HKEY hKey, DWORD index, char* name, DWORD nameSize) {
  std::lock_guard<std::mutex> lock(g_lock);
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
  return CopyName(key->subkeys[index]->name, name, nameSize);
}

LONG RegEnumValueA(HKEY hKey, DWORD index, char* name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize) {
  if (!nameSize) return ERROR_INVALID_PARAMETER;
  return WithKey(hKey, [&](Hive&, Key& key) {
    if (index >= key.values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = key.values[index];
    if (LONG rc = CopyName(v.name, name, *nameSize); rc != ERROR_SUCCESS) return rc;
    *nameSize = static_cast<DWORD>(v.name.size());
    if (type) *type = v.type;
    return CopyOut(v.data, data, dataSize);
  });
}

std::string RegHivePath(HKEY root) {
  if (root == HKEY_CURRENT_USER) return UserHivePath();
  if (root == HKEY_LOCAL_MACHINE) return MachineHivePath();
  return "";
}

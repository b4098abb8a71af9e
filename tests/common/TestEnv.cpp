#include "tests/common/TestEnv.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace testenv {
namespace {
std::string g_processRoot;
std::string g_root;
std::atomic<int> g_counter{0};
int g_cases = 0;
std::map<std::string, std::string> g_savedEnvironment;

std::map<std::string, std::string> Environment() {
  std::map<std::string, std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::size_t equal = entry.find('=');
    if (equal != std::string::npos) variables[entry.substr(0, equal)] = entry.substr(equal + 1);
  }
  return variables;
}

// The folders and variables of one root: its own HOME, configuration, data, registry,
// temporary folder and shutdown recorder.
void Prepare(const std::string& root) {
  for (const char* sub : {"home", "config", "data", "registry", "temp", "work"})
    fs::create_directories(root + "/" + sub);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("TARNOVA_REGISTRY_DIR", (root + "/registry").c_str(), 1);
  setenv("TEMP", (root + "/temp").c_str(), 1);
  setenv("TMP", (root + "/temp").c_str(), 1);
  // The system's shared folders as a bare Debian has them, whatever the session running
  // the tests lists (a desktop that adds its own, a container that lists none): Qt's
  // file dialogs read the MIME database there.
  setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
  setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
  // A recorder, never a real shutdown.
  std::string recorder = root + "/record-shutdown.sh";
  WriteFile(recorder, "#!/bin/sh\necho \"shutdown $*\" >> '" + root + "/shutdown-calls.txt'\n");
  fs::permissions(recorder, fs::perms::owner_all);
  setenv("TARNOVA_SHUTDOWN_COMMAND", recorder.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The tests answer their own windows on the offscreen platform.
  setenv("TARNOVA_OFFSCREEN_ANSWERED", "1", 1);
}

void Remove(const std::string& root) {
  std::error_code ec;
  // Tests may leave read-only files and folders behind: give write back first.
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root, ec);
}
}  // namespace

const std::string& Root() { return g_root; }

std::string MakeDir(const std::string& hint) {
  std::string dir = g_root + "/work/" + hint + std::to_string(++g_counter);
  fs::create_directories(dir);
  return dir;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

int OpenDescriptors() {
  auto listed = std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
  // The listing's own descriptor was open while it was read.
  return static_cast<int>(listed) - 1;
}

std::string CaseName(const std::string& description) {
  std::string name = description;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::string PatternName(const std::string& pattern) {
  if (pattern.empty()) return "empty";
  std::string name;
  for (char c : pattern) {
    if (c == '*') {
      name += "Star";
    } else if (c == '?') {
      name += "Any";
    } else if (c == '.') {
      name += "Dot";
    } else {
      name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
  }
  return name;
}

std::string ShutdownRecord() { return g_root + "/shutdown-calls.txt"; }

void Isolate() {
  // One time zone for every test process and the programs they start, one with summer
  // time, so that local dates are tested across its changes and the expected times can
  // be written as they stand.
  setenv("TZ", "Europe/Paris", 1);
  tzset();
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnova-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  g_processRoot = g_root = pattern;
  Prepare(g_root);
}

void BeginCase() {
  g_savedEnvironment = Environment();
  g_root = g_processRoot + "/case" + std::to_string(++g_cases);
  Prepare(g_root);
}

void EndCase() {
  std::map<std::string, std::string> now = Environment();
  for (const auto& [name, value] : now)
    if (g_savedEnvironment.count(name) == 0) unsetenv(name.c_str());
  for (const auto& [name, value] : g_savedEnvironment) {
    auto current = now.find(name);
    if (current == now.end() || current->second != value) setenv(name.c_str(), value.c_str(), 1);
  }
  if (!std::getenv("TARNOVA_KEEP_TEST_DIR")) Remove(g_root);
  g_root = g_processRoot;
}

void Cleanup() {
  if (g_processRoot.empty() || std::getenv("TARNOVA_KEEP_TEST_DIR")) return;
  Remove(g_processRoot);
}

}  // namespace testenv

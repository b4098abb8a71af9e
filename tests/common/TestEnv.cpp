#include "tests/common/TestEnv.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testenv {
namespace {
std::string g_root;
std::atomic<int> g_counter{0};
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

std::string CaseName(const std::string& description) {
  std::string name = description;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::string ShutdownRecord() { return g_root + "/shutdown-calls.txt"; }

void Isolate() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarnova-test-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  g_root = pattern;
  for (const char* sub : {"home", "config", "data", "registry", "temp", "work"})
    fs::create_directories(g_root + "/" + sub);
  setenv("HOME", (g_root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
  setenv("TARNOVA_REGISTRY_DIR", (g_root + "/registry").c_str(), 1);
  setenv("TEMP", (g_root + "/temp").c_str(), 1);
  setenv("TMP", (g_root + "/temp").c_str(), 1);
  // A recorder, never a real shutdown.
  std::string recorder = g_root + "/record-shutdown.sh";
  WriteFile(recorder, "#!/bin/sh\necho \"shutdown $*\" >> '" + ShutdownRecord() + "'\n");
  fs::permissions(recorder, fs::perms::owner_all);
  setenv("TARNOVA_SHUTDOWN_COMMAND", recorder.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void Cleanup() {
  if (g_root.empty() || std::getenv("TARNOVA_KEEP_TEST_DIR")) return;
  std::error_code ec;
  // Tests may leave read-only files and folders behind: give write back first.
  for (auto it = fs::recursive_directory_iterator(g_root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(g_root, ec);
}

}  // namespace testenv

#include "platform/vcl/Params.h"

#include <limits.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <optional>

#include "platform/vcl/QtSupport.h"
#include "platform/win32/Io.h"

namespace {
std::optional<std::vector<std::string>> g_override;
std::vector<std::string> g_process;

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  if (!g_process.empty()) {
    args = g_process;
  } else if (QCoreApplication::instance()) {
    for (const QString& a : QCoreApplication::arguments()) args.push_back(vcl::ToStd(a));
  }
  if (args.empty()) args.push_back("tarnova");
  if (g_override) {
    args.resize(1);
    args.insert(args.end(), g_override->begin(), g_override->end());
  }
  return args;
}
}  // namespace

void SetProcessArguments(int argc, const char* const* argv) {
  g_process.clear();
  for (int i = 0; i < argc && argv[i]; ++i) g_process.emplace_back(argv[i]);
}

int ParamCount() { return static_cast<int>(Arguments().size()) - 1; }

std::string ParamStr(int index) {
  std::vector<std::string> args = Arguments();
  if (index < 0 || static_cast<size_t>(index) >= args.size()) return {};
  return args[static_cast<size_t>(index)];
}

void SetParamsForTesting(const std::vector<std::string>& args) { g_override = args; }

namespace {
// The program's file as the system names it, byte for byte; empty when it cannot tell.
std::string SystemProgramFile() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  return n > 0 && static_cast<std::size_t>(n) < sizeof path ? std::string(path, static_cast<std::size_t>(n))
                                                            : std::string();
}
}  // namespace

std::string ProgramFolder() {
  if (!QCoreApplication::instance()) return ".";
  std::string file = SystemProgramFile();
  return file.empty() ? vcl::ToStd(QCoreApplication::applicationDirPath()) : FolderOf(file.c_str());
}

std::string ProgramFile() {
  if (!QCoreApplication::instance()) return {};
  std::string file = SystemProgramFile();
  return file.empty() ? vcl::ToStd(QCoreApplication::applicationFilePath()) : file;
}

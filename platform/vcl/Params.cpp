#include "platform/vcl/Params.h"

#include <limits.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/vcl/QtSupport.h"

namespace {
std::optional<std::vector<std::string>> g_override;

// The command line as the system handed it over, byte for byte: the toolkit's list
// goes through its text, which rewrites a name that is not UTF-8.
std::vector<std::string> SystemArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\0', at);
    if (end == std::string::npos) end = bytes.size();
    args.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  if (QCoreApplication::instance()) {
    QStringList qt = QCoreApplication::arguments();
    for (const QString& a : qt) args.push_back(vcl::ToStd(a));
    // The system's bytes stand for the toolkit's text when both name the same words
    // (the toolkit takes out the options it handles itself).
    // Read once: what the system handed over does not change during the run.
    static const std::vector<std::string> handed = SystemArguments();
    std::vector<std::string> system = handed;
    bool same = system.size() == args.size();
    for (std::size_t i = 1; same && i < args.size(); ++i) same = vcl::ToStd(vcl::ToQt(system[i])) == args[i];
    if (same) {
      system[0] = args[0];
      args = system;
    }
  }
  if (args.empty()) args.push_back("tarnova");
  if (g_override) {
    args.resize(1);
    args.insert(args.end(), g_override->begin(), g_override->end());
  }
  return args;
}
}  // namespace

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
  std::size_t slash = file.rfind('/');
  if (slash != std::string::npos) return slash == 0 ? "/" : file.substr(0, slash);
  return vcl::ToStd(QCoreApplication::applicationDirPath());
}

std::string ProgramFile() {
  if (!QCoreApplication::instance()) return {};
  std::string file = SystemProgramFile();
  return file.empty() ? vcl::ToStd(QCoreApplication::applicationFilePath()) : file;
}

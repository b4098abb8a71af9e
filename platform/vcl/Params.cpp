#include "platform/vcl/Params.h"

#include <QCoreApplication>
#include <QStringList>
#include <optional>

#include "platform/vcl/QtSupport.h"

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

std::string ProgramFolder() {
  return QCoreApplication::instance() ? vcl::ToStd(QCoreApplication::applicationDirPath()) : std::string(".");
}

std::string ProgramFile() {
  return QCoreApplication::instance() ? vcl::ToStd(QCoreApplication::applicationFilePath()) : std::string();
}

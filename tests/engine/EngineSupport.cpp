#include "tests/engine/EngineSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>

#include "engine/Config.h"
#include "engine/Services.h"
#include "engine/console.h"
#include "platform/win32/Io.h"
#include "tests/common/TestEnv.h"
#include "tests/common/TextCapture.h"

namespace enginetest {

Line Own(const std::string& text) { return {text, false}; }
Line Red(const std::string& text) { return {text, true}; }
std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << (line.red ? "red:" : "own:") << '"' << line.text << '"';
}

void Counter::AjouteOctets(std::uint64_t octets) {
  total += octets;
  // The count stops at 0, so Stop is raised once: with stopAfter 2 the first call leaves 1 and the
  // second reaches 0. Starting at 0 means no stop at all.
  if (stopAfter > 0 && --stopAfter == 0) options_travail.Stop = 1;
}

int StopAtFirstQuestion::Question(const char* chemin) {
  asked.push_back(chemin);
  options_travail.Stop = 1;
  return 1;
}

Console::Console() : edit_(std::make_unique<testenv::RichCapture>()) { MainConsole.AttachOutput(edit_.get()); }
// Detaches before edit_ is destroyed, so MainConsole is not left with a dangling pointer.
Console::~Console() { MainConsole.AttachOutput(nullptr); }
void Console::Clear() { edit_->Clear(); }
void Console::Adopt() {
  MainConsole.Init();
  MainConsole.AttachOutput(edit_.get());
}

std::vector<Line> Console::Lines() const {
  std::vector<Line> lines;
  for (const auto& [text, colour] : edit_->ColouredLines())
    lines.push_back({text, !text.empty() && colour == ConsoleRed});
  return lines;
}

std::vector<std::string> Console::Texts() const {
  std::vector<std::string> texts;
  for (const Line& l : Lines()) texts.push_back(l.text);
  return texts;
}

void ResetOptions() {
  TOptionsTravail& o = options_travail;
  for (std::uint8_t* b :
       {&o.Detruire, &o.Action, &o.CopierVerifier, &o.Synchronisation, &o.Compression, &o.Comparer, &o.IgnorerExtension,
        &o.ResetReadOnly, &o.Trace, &o.Reduit, &o.Journal, &o.JournalRtf, &o.UneHeure, &o.DeuxSecondes, &o.Forcer})
    *b = 0;
  o.Stop = 0;
  o.Comparer = 1;
}

deffic Entry(std::uint16_t date, std::uint16_t time) {
  deffic e(false);
  e.date = date;
  e.heure = time;
  return e;
}

Stamp StampOf(const std::string& path) {
  Stamp s;
  struct stat st;
  // When stat fails the stamp stays 0/0, whose month and day are 0, so it can't equal a real date.
  if (::stat(path.c_str(), &st) == 0) DosTimeFromUnix(st.st_mtim.tv_sec, s.date, s.time);
  return s;
}

void SetStamp(const std::string& path, std::uint16_t date, std::uint16_t time) {
  std::int64_t seconds = 0;
  UnixFromDosTime(date, time, seconds);
  // The first slot is the access time, left as it is; only the modification time, which StampOf
  // reads, is set.
  struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  // readdir promises no order, and tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
void Walk(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out) {
  for (const std::string& n : Names(folder)) {
    std::string path = folder + "/" + n;
    struct stat st;
    // lstat doesn't follow links, so a link to a folder is not descended into and can't cause a
    // loop.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out[prefix + n + "/"] = "";
      Walk(path, prefix + n + "/", out);
    } else {
      out[prefix + n] = testenv::ReadFile(path);
    }
  }
}
}  // namespace

std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> out;
  Walk(folder, "", out);
  return out;
}

void TwoFolders::SetUp() {
  ResetOptions();
  Francais = true;
  src = testenv::MakeDir("src") + "/";
  dst = testenv::MakeDir("dst") + "/";
}

void TwoFolders::TearDown() {
  BatchEnCours = nullptr;
  DialMain = nullptr;
  CopiesCompressees = nullptr;
  Francais = true;
}

}  // namespace enginetest

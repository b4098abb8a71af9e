#pragma once

// What the engine tests share: the console lines a run printed, DOS stamps, and small
// trees written and read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Services.h"
#include "engine/deffic.h"

namespace testenv {
class RichCapture;
}

namespace enginetest {

struct Line {
  std::string text;
  bool red;
  bool operator==(const Line&) const = default;
};
Line Own(const std::string& text);
Line Red(const std::string& text);
std::ostream& operator<<(std::ostream& out, const Line& line);

// Binds MainConsole to a rich-text capture for the life of the object, with no log.
class Console {
 public:
  Console();
  ~Console();
  std::vector<Line> Lines() const;
  std::vector<std::string> Texts() const;
  void Clear();
  // In a forked child, whose one thread the console takes for a worker's: the console
  // serves this thread as its own again, still bound to the same rich edit.
  void Adopt();

 private:
  std::unique_ptr<testenv::RichCapture> edit_;
};

constexpr std::uint16_t Date(int y, int m, int d) {
  return static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d);
}
constexpr std::uint16_t Time(int h, int m, int s) { return static_cast<std::uint16_t>((h << 11) | (m << 5) | (s / 2)); }

// Every byte of the run options back to 0, then Comparer 1 as during a run.
void ResetOptions();

// An entry carrying a date and time, as the copies receive it.
deffic Entry(std::uint16_t date, std::uint16_t time);

struct Stamp {
  std::uint16_t date = 0, time = 0;
  bool operator==(const Stamp&) const = default;
};
Stamp StampOf(const std::string& path);
void SetStamp(const std::string& path, std::uint16_t date, std::uint16_t time);

// Every file below the folder, by path relative to it, with its bytes. Folders show as
// a path ending with "/" and no bytes.
std::map<std::string, std::string> Tree(const std::string& folder);
// The entries of one folder, sorted.
std::vector<std::string> Names(const std::string& folder);

// The progress counter, which can press Stop while the engine adds the bytes of the
// stopAfter-th file.
class Counter : public TCompteurProgression {
 public:
  void AjouteOctets(std::uint64_t octets) override;
  std::uint64_t total = 0;
  int stopAfter = 0;
};

// Answers yes to every deletion question and presses Stop at the first one.
class StopAtFirstQuestion : public TQuestionSuppression {
 public:
  int Question(const char* chemin) override;
  std::vector<std::string> asked;
};

// Two fresh folders (paths ending with "/"), the run options reset, French, the
// console captured, and the engine's services unset again afterwards.
class TwoFolders : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string src, dst;
  Console console;
};

}  // namespace enginetest

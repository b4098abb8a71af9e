#include "engine/File.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "engine/Config.h"
#include "platform/win32/Find.h"
#include "tests/common/TestEnv.h"
#include "tests/engine/EngineSupport.h"

using namespace enginetest;

namespace {

// Packed DOS values: the date is (44 << 9) | (3 << 5) | 15 = 22639 and the time (10 << 11) | (20
// << 5) | 15 = 21135. DOS time counts in steps of two seconds, so an even second comes back
// unchanged from the disk.
const std::uint16_t kDate = Date(2024, 3, 15);
const std::uint16_t kTime = Time(10, 20, 30);

std::string Bytes(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  // i * 131 alone repeats every 256 bytes; adding i >> 9 shifts the pattern by one every 512, so
  // byte 0 is 7 and byte 512 is 8. A chunk copied twice or put in the wrong place therefore tends
  // to show.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return s;
}

// Gives each test its own folder, a captured console and an entry with a valid date. Tests may
// switch Francais to check the English messages, so it is set to French both before and after.
class Primitives : public ::testing::Test {
 protected:
  void SetUp() override {
    Francais = true;
    dir = testenv::MakeDir("prim");
  }
  void TearDown() override { Francais = true; }
  std::string P(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
  Console console;
  deffic entry = Entry(kDate, kTime);
};

class CopySizes : public Primitives, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(CopySizes, CopyIsWholeDatedAndLeavesNothingBeside) {
  std::string content = Bytes(GetParam());
  testenv::WriteFile(P("src"), content);
  // The old content has 13 bytes, more than the 0 and 1 byte sources, so a copy that overwrote
  // without shortening the file would be caught.
  testenv::WriteFile(P("dst"), "an older copy");
  EXPECT_TRUE(CopyFileDated(P("src").c_str(), P("dst").c_str(), &entry));
  EXPECT_TRUE(testenv::ReadFile(P("dst")) == content);
  EXPECT_EQ(StampOf(P("dst")), (Stamp{kDate, kTime}));
  // Only the two known names may remain, which also catches a working file left behind by the
  // copy.
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"dst", "src"}));
  EXPECT_TRUE(console.Lines().empty());
}

// Sizes sit on both sides of the block boundary, where a copy loop can lose or repeat a byte. Size
// 0 gives it nothing to read, and the last one ends on a partial block of 5 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, CopySizes,
                         ::testing::Values(0, 1, TailleBloc - 1, TailleBloc, TailleBloc + 1, 3 * TailleBloc + 5),
                         [](const auto& info) { return std::to_string(info.param) + "_bytes"; });

TEST_F(Primitives, ACopyIntoANewFileGivesItNormalAttributes) {
  testenv::WriteFile(P("src"), "x");
  ::chmod(P("src").c_str(), 0444);
  EXPECT_TRUE(CopyFileDated(P("src").c_str(), P("new").c_str(), &entry));
  struct stat st;
  ASSERT_EQ(::stat(P("new").c_str(), &st), 0);
  // The source is 0444, so a copy that carried its mode over would lack the owner's write bit.
  EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(Primitives, AReadOnlyDestinationIsRefusedAndKept) {
  testenv::WriteFile(P("src"), "new");
  testenv::WriteFile(P("dst"), "old");
  ::chmod(P("dst").c_str(), 0444);
  EXPECT_FALSE(CopyFileDated(P("src").c_str(), P("dst").c_str(), &entry));
  EXPECT_EQ(testenv::ReadFile(P("dst")), "old");
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("impossible d'ouvrir " + P("dst") + " en ecriture : accès refusé")});
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"dst", "src"}));
}

TEST_F(Primitives, ASourceThatCannotBeReadLeavesTheDestinationUntouched) {
  testenv::WriteFile(P("dst"), "old");
  EXPECT_FALSE(CopyFileDated(P("none").c_str(), P("dst").c_str(), &entry));
  // The first read of this file fails.
  EXPECT_FALSE(CopyFileDated("/proc/self/mem", P("dst").c_str(), &entry));
  EXPECT_EQ(testenv::ReadFile(P("dst")), "old");
  EXPECT_EQ(console.Lines(), (std::vector<Line>{Red("impossible d'ouvrir " + P("none") + " en lecture : non trouvé"),
                                                Red("erreur lecture /proc/self/mem")}));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"dst"});
}

TEST_F(Primitives, AFailedWriteKeepsTheGoodCopyAndLeavesNoPartialFile) {
  std::string content = Bytes(5 * TailleBloc);
  testenv::WriteFile(P("src"), content);
  testenv::WriteFile(P("dst"), "the good copy");
  SetStamp(P("dst"), Date(2020, 1, 1), 0);
  // Files may not grow past 40000 bytes in this process: the copy's write fails.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit{40000, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  EXPECT_FALSE(CopyFileDated(P("src").c_str(), P("dst").c_str(), &entry));
  EXPECT_FALSE(CopyFileDated(P("src").c_str(), P("fresh").c_str(), &entry));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(testenv::ReadFile(P("dst")), "the good copy");
  EXPECT_EQ(StampOf(P("dst")), (Stamp{Date(2020, 1, 1), 0})) << "not dated as if it were current";
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"dst", "src"}));
  EXPECT_EQ(console.Lines(), (std::vector<Line>{Red("erreur écriture " + P("dst") + " : disque plein"),
                                                Red("erreur écriture " + P("fresh") + " : disque plein")}));
}

// Each way out of the primitives, early returns included, closes what it opened.
TEST_F(Primitives, NoWayOutLeavesADescriptorOpen) {
  testenv::WriteFile(P("src"), Bytes(3 * TailleBloc));
  testenv::WriteFile(P("same"), Bytes(3 * TailleBloc));
  testenv::WriteFile(P("locked"), "old");
  ::chmod(P("locked").c_str(), 0444);
  // 30 February fits the bit fields, so it can be packed, but no calendar day matches it and only
  // the conversion can refuse it.
  deffic impossible = Entry(Date(2024, 2, 30), kTime);
  struct Case {
    const char* what;
    std::function<bool()> call;
  };
  // The cases run in this order on the same files. The first creates dst, so the later failing
  // copies meet an existing destination, and the lambdas hold references to entry and impossible.
  const std::vector<Case> cases{
      {"copy", [&] { return CopyFileDated(P("src").c_str(), P("dst").c_str(), &entry); }},
      {"copy from a missing file", [&] { return CopyFileDated(P("none").c_str(), P("dst").c_str(), &entry); }},
      {"copy whose first read fails", [&] { return CopyFileDated("/proc/self/mem", P("dst").c_str(), &entry); }},
      {"copy onto a read-only file", [&] { return CopyFileDated(P("src").c_str(), P("locked").c_str(), &entry); }},
      {"copy into a missing folder", [&] { return CopyFileDated(P("src").c_str(), P("no/dst").c_str(), &entry); }},
      {"copy with an impossible date", [&] { return CopyFileDated(P("src").c_str(), P("d2").c_str(), &impossible); }},
      {"comparison", [&] { return CompareFiles(P("src").c_str(), P("same").c_str(), "x"); }},
      {"comparison that differs", [&] { return CompareFiles(P("src").c_str(), P("locked").c_str(), "x"); }},
      {"comparison, first missing", [&] { return CompareFiles(P("none").c_str(), P("src").c_str(), "x"); }},
      {"comparison, second missing", [&] { return CompareFiles(P("src").c_str(), P("none").c_str(), "x"); }},
      {"comparison whose read fails", [&] { return CompareFiles("/proc/self/mem", P("src").c_str(), "x"); }},
      {"dating", [&] { return SetFileDate(P("src").c_str(), &entry); }},
      {"dating a missing file", [&] { return SetFileDate(P("none").c_str(), &entry); }},
      {"dating with an impossible date", [&] { return SetFileDate(P("src").c_str(), &impossible); }},
  };
  for (const Case& c : cases) {
    // Counted anew for each case, so one leak fails its own case and not those after it.
    int before = testenv::OpenDescriptors();
    // The result is ignored on purpose; other tests check it, and here only the descriptors
    // matter.
    c.call();
    EXPECT_EQ(testenv::OpenDescriptors(), before) << c.what;
  }

  // A write that fails part way.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit{40000, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  int before = testenv::OpenDescriptors();
  // The result is kept in a variable so that the size limit is lifted before anything is asserted.
  // Three blocks must exceed 40000 bytes for this write to fail.
  bool copied = CopyFileDated(P("src").c_str(), P("big").c_str(), &entry);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(copied);
  EXPECT_EQ(testenv::OpenDescriptors(), before) << "copy whose write fails";
}

// Rewritten while it is copied, with its size and its date to the 2-second unit kept, a
// source would leave a torn copy dated like it, which no later run would copy again.
TEST_F(Primitives, ASourceRewrittenWhileItIsCopiedLeavesTheOldCopy) {
  std::string content = Bytes(3 * TailleBloc);
  testenv::WriteFile(P("src"), content);
  testenv::WriteFile(P("dst"), "the old copy");
  SetStamp(P("dst"), Date(2020, 1, 1), 0);
  struct stat before;
  ASSERT_EQ(::stat(P("src").c_str(), &before), 0);
  IoSetReadFault(P("src").c_str(), TailleBloc, 0, [&] {
    testenv::WriteFile(P("src"), Bytes(3 * TailleBloc, 2));
    timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ::utimensat(AT_FDCWD, P("src").c_str(), times, 0);
  });
  bool copied = CopyFileDated(P("src").c_str(), P("dst").c_str(), &entry);
  IoClearReadFault();
  EXPECT_FALSE(copied);
  EXPECT_EQ(testenv::ReadFile(P("dst")), "the old copy");
  EXPECT_EQ(StampOf(P("dst")), (Stamp{Date(2020, 1, 1), 0}));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"dst", "src"}));
  EXPECT_EQ(console.Lines(),
            std::vector<Line>{Red("fichier modifié pendant la copie, copie abandonnée : " + P("src"))});
  // Left alone, the next copy is whole.
  console.Clear();
  EXPECT_TRUE(CopyFileDated(P("src").c_str(), P("dst").c_str(), &entry));
  EXPECT_TRUE(testenv::ReadFile(P("dst")) == Bytes(3 * TailleBloc, 2));
}

TEST_F(Primitives, ADestinationFolderThatIsMissingIsReported) {
  testenv::WriteFile(P("src"), "x");
  Francais = false;
  EXPECT_FALSE(CopyFileDated(P("src").c_str(), P("none/dst").c_str(), &entry));
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("unable to open " + P("none/dst") + " in writting: not found")});
}

TEST_F(Primitives, AnImpossibleDateIsReportedAtEachDatingButTheCopyCounts) {
  testenv::WriteFile(P("src"), "abc");
  // The date is refused after the bytes are in place, so the copy still returns true. One copy
  // prints three lines: the dating message, the invalid function, then the dating message again.
  // In English the first of them ends with a space and the last doesn't.
  deffic bad = Entry(Date(2024, 2, 30), kTime);
  struct Case {
    bool french;
    std::vector<Line> lines;
  } cases[] = {
      {true,
       {Red("impossible de mettre la date sur " + P("dst")), Red(" Fonction invalide sur " + P("dst")),
        Red("impossible de mettre la date sur " + P("dst"))}},
      {false,
       {Red("unable to set the date on " + P("dst") + " "), Red(" invalid function on " + P("dst")),
        Red("unable to set the date on " + P("dst"))}},
  };
  for (const Case& c : cases) {
    // Drops the previous round's lines, so each language is compared on its own.
    console.Clear();
    Francais = c.french;
    EXPECT_TRUE(CopyFileDated(P("src").c_str(), P("dst").c_str(), &bad));
    EXPECT_EQ(testenv::ReadFile(P("dst")), "abc");
    EXPECT_EQ(console.Lines(), c.lines);
  }
}

TEST_F(Primitives, SetFileDateDatesOrReports) {
  testenv::WriteFile(P("f"), "x");
  EXPECT_TRUE(SetFileDate(P("f").c_str(), &entry));
  EXPECT_EQ(StampOf(P("f")), (Stamp{kDate, kTime}));
  // Month 0 and day 0 name no calendar day, so the file opens but can't be dated. The message
  // differs from the one for a file that can't be opened.
  deffic bad = Entry(0, 0);
  EXPECT_FALSE(SetFileDate(P("f").c_str(), &bad));
  EXPECT_FALSE(SetFileDate(P("none").c_str(), &entry));
  testenv::WriteFile(P("ro"), "x");
  ::chmod(P("ro").c_str(), 0444);
  // Switched only now, so the list below holds two French lines followed by an English one.
  Francais = false;
  EXPECT_FALSE(SetFileDate(P("ro").c_str(), &entry));
  EXPECT_EQ(console.Lines(),
            (std::vector<Line>{Red("impossible de mettre la date sur " + P("f")),
                               Red("impossible d'ouvrir le fichier " + P("none")), Red("unable to open " + P("ro"))}));
}

struct CompareCase {
  const char* what;
  std::string first, second;
  bool equal;
};

class Compare : public Primitives, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(Compare, EqualOnlyWhenBothHoldTheSameBytes) {
  const CompareCase& c = GetParam();
  testenv::WriteFile(P("a"), c.first);
  testenv::WriteFile(P("b"), c.second);
  // The third argument is the label the console shows: a difference prints "<> shown", not the
  // paths, and equal files print nothing.
  EXPECT_EQ(CompareFiles(P("a").c_str(), P("b").c_str(), "shown"), c.equal) << c.what;
  std::vector<Line> expected;
  if (!c.equal) expected.push_back(Red("<> shown"));
  EXPECT_EQ(console.Lines(), expected) << c.what;
}

// Flips the lowest bit of one byte in its own copy of the string. The length stays the same, so
// only a comparison of contents can see it; at must be below the size.
std::string Changed(std::string s, std::size_t at) {
  s[at] = static_cast<char>(s[at] ^ 1);
  return s;
}

// Two full blocks and a tail of 7 bytes, so a difference can be placed in a later block or in the
// partial one.
const std::string kBig = Bytes(2 * TailleBloc + 7);

INSTANTIATE_TEST_SUITE_P(Cases, Compare,
                         ::testing::Values(CompareCase{"equal", kBig, kBig, true},
                                           CompareCase{"both empty", "", "", true},
                                           CompareCase{"second longer", "abc", "abcdef", false},
                                           CompareCase{"empty first, second not", "", "anything", false},
                                           CompareCase{"second longer by a byte past a block", Bytes(TailleBloc),
                                                       Bytes(TailleBloc) + "x", false},
                                           CompareCase{"second shorter", kBig, kBig.substr(0, TailleBloc + 3), false},
                                           CompareCase{"last byte", kBig, Changed(kBig, kBig.size() - 1), false},
                                           CompareCase{"first byte of a block", kBig, Changed(kBig, TailleBloc), false},
                                           CompareCase{"exactly a block, second empty", Bytes(TailleBloc), "", false}),
                         [](const auto& info) { return testenv::CaseName(info.param.what); });

TEST_F(Primitives, CompareReportsMissingFilesAndReadErrors) {
  testenv::WriteFile(P("a"), "x");
  EXPECT_FALSE(CompareFiles(P("none").c_str(), P("a").c_str(), "shown"));
  EXPECT_FALSE(CompareFiles(P("a").c_str(), P("none").c_str(), "shown"));
  EXPECT_FALSE(CompareFiles("/proc/self/mem", P("a").c_str(), "shown"));
  Francais = false;
  EXPECT_FALSE(CompareFiles(P("a").c_str(), P("none").c_str(), "shown"));
  EXPECT_FALSE(CompareFiles("/proc/self/mem", P("a").c_str(), "shown"));
  // A missing file is named by its path, whichever side it is on, while a read error shows the
  // label. The console is not cleared, so three French lines come before the two English ones.
  EXPECT_EQ(console.Lines(), (std::vector<Line>{Red("inexistant " + P("none")), Red("inexistant " + P("none")),
                                                Red("comparaison erreur shown"), Red("unexistant " + P("none")),
                                                Red("comparison error shown")}));
}

}  // namespace

namespace {

// The stand-in for a file system that drops dates, removed whatever the test's end.
struct TimeFaultFor {
  explicit TimeFaultFor(TimeFault fault) { IoSetTimeFault(fault); }
  ~TimeFaultFor() { IoSetTimeFault(TimeFault::None); }
};

std::int64_t WriteSeconds(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim.tv_sec;
}

// exfat-fuse and fusefat drop a change of the last-write time that comes alone, and
// answer that they made it: every copy was then dated at copy time.
TEST_F(Primitives, ADriverThatDropsALoneDateChangeStillDatesTheCopy) {
  TimeFaultFor fault(TimeFault::DropAlone);
  testenv::WriteFile(P("src"), "abc");
  EXPECT_TRUE(CopyFileDated(P("src").c_str(), P("dst").c_str(), &entry));
  EXPECT_EQ(StampOf(P("dst")), (Stamp{kDate, kTime}));
  EXPECT_TRUE(console.Lines().empty());
}

// A date the file system answered for and did not keep makes every later run see the
// copy as changed: the copy stays (its data is whole) but fails, said once per walk.
TEST_F(Primitives, ADateTheFileSystemDoesNotKeepFailsTheCopyAndIsSaidOnce) {
  TimeFaultFor fault(TimeFault::Drop);
  OublieDatesNonGardees();
  testenv::WriteFile(P("src"), "abc");
  EXPECT_FALSE(CopyFileDated(P("src").c_str(), P("dst").c_str(), &entry));
  EXPECT_FALSE(CopyFileDated(P("src").c_str(), P("dst2").c_str(), &entry));
  EXPECT_EQ(testenv::ReadFile(P("dst")), "abc");
  EXPECT_EQ(testenv::ReadFile(P("dst2")), "abc");
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("date non gardée par le système de fichiers de " + dir +
                                                   " : il a répondu l'avoir mise et en garde une autre")});
  OublieDatesNonGardees();
}

// In the hour that repeats at the end of summer time, a DOS date and time name two
// instants: read back through local time, a copy of 02:30 summer time was dated 02:30
// winter time, an hour late. The copy takes the source's own instant, to the even second.
TEST_F(Primitives, ACopyIsDatedFromTheSourcesOwnInstantInTheHourThatRepeats) {
  if (!testenv::Exists("/usr/share/zoneinfo/Europe/Paris")) GTEST_SKIP() << "no time zone data (tzdata) here";
  const char* before = std::getenv("TZ");
  std::string saved = before ? before : "";
  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
  struct Case {
    std::int64_t source, copy;
  } cases[] = {{1729989000, 1729989000},   // 2024-10-27 02:30:00 summer time
               {1729989001, 1729989000},   // an odd second goes down, as a DOS time keeps it
               {1729992600, 1729992600},   // 02:30:00 winter time, an hour later
               {1719800000, 1719800000}};  // an hour that happens once
  for (const Case& c : cases) {
    testenv::WriteFile(P("src"), "abc");
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(c.source), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, P("src").c_str(), times, 0), 0);
    FindRecord r;
    ASSERT_EQ(FindFirst(P("src").c_str(), 6, r), 0);
    deffic listed;
    listed.charge(r);
    EXPECT_TRUE(CopyFileDated(P("src").c_str(), P("dst").c_str(), &listed));
    EXPECT_EQ(WriteSeconds(P("dst")), c.copy) << c.source;
  }
  if (before)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_TRUE(console.Lines().empty());
}

}  // namespace

namespace {

// An open that fails says why; a file of a verification that is there but cannot be
// read is not called missing.
TEST_F(Primitives, AFileThatCannotBeOpenedIsSaidWithTheReason) {
  ::symlink("loop-b", P("loop-a").c_str());
  ::symlink("loop-a", P("loop-b").c_str());
  testenv::WriteFile(P("f"), "f");
  Francais = false;
  EXPECT_FALSE(CopyFileDated(P("loop-a").c_str(), P("dst").c_str(), &entry));
  EXPECT_FALSE(CompareFiles(P("f").c_str(), P("loop-a").c_str(), P("loop-a").c_str()));
  EXPECT_FALSE(CompareFiles(P("f").c_str(), P("none").c_str(), P("none").c_str()));
  EXPECT_EQ(console.Lines(),
            (std::vector<Line>{Red("unable to open " + P("loop-a") + " in reading: Too many levels of symbolic links"),
                               Red("unable to read " + P("loop-a") + ": Too many levels of symbolic links"),
                               Red("unexistant " + P("none"))}));
}

}  // namespace

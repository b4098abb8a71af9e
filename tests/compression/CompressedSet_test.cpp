// A compressed set through the engine's tree walk: saved under stored names, saved
// again, verified, damaged, restored.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "compression/Compress.h"
#include "engine/Config.h"
#include "engine/Services.h"
#include "engine/Walk.h"
#include "engine/console.h"
#include "engine/deffic.h"
#include "platform/win32/Io.h"
#include "tests/common/Mounts.h"
#include "tests/common/TestEnv.h"
#include "tests/compression/CodecSupport.h"

using codectest::ConsoleCapture;
using codectest::Line;

namespace {

constexpr WORD SourceDate = (44 << 9) | (3 << 5) | 15;  // 15 March 2024
constexpr WORD SourceTime = (10 << 11) | (20 << 5) | 15;
constexpr WORD LaterDate = (44 << 9) | (4 << 5) | 2;

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct Stamp {
  WORD date, time;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const std::string& path) {
  Stamp s{0, 0};
  int h = FileOpen(path.c_str(), OpenMode::Read);
  FileGetDosTime(h, s.date, s.time);
  FileClose(h);
  return s;
}

std::string Zcat(const std::string& path) {
  std::string out = testenv::MakeDir("zcat") + "/out";
  codectest::Shell(codectest::GzipPath() + " -dc < " + codectest::Quote(path) + " > " + codectest::Quote(out));
  return testenv::ReadFile(out);
}

class CompressedSet : public ::testing::Test {
 protected:
  void SetUp() override {
    InstalleCopiesCompressees();
    source = testenv::MakeDir("source") + "/";
    backup = testenv::MakeDir("backup") + "/";
    Write("report.doc", codectest::MixedBytes(4660, 1));
    Write("README", "");
    Write("photo.raw", codectest::RandomBytes(100000, 2));
    Write("notes.d/todo.txt", "save the disk\n");
  }

  void Write(const std::string& name, const std::string& bytes, WORD date = SourceDate) {
    testenv::WriteFile(source + name, bytes);
    SetDosTimeByPath((source + name).c_str(), date, SourceTime);
  }

  // The whole tree, as an operation runs a set: save and verify from the source to the
  // backup, restore from the backup to the target.
  bool Run(int action, const std::string& from, const std::string& to) {
    std::memset(static_cast<void*>(&options_travail), 0, sizeof options_travail);
    options_travail.Action = static_cast<std::uint8_t>(action);
    options_travail.Compression = 1;
    options_travail.Comparer = 1;
    options_travail.Detruire = action == 0 ? 1 : 0;
    options_travail.CopierVerifier = action == 1 ? 1 : 0;
    return traite_repertoire(from.c_str(), to.c_str(), "*.*", "", "", true, action != 1);
  }
  bool Save() { return Run(0, source, backup); }
  bool Verify() { return Run(2, source, backup); }
  bool Restore(const std::string& target) { return Run(1, backup, target); }

  std::string source, backup;
  ConsoleCapture console;
};

TEST_F(CompressedSet, ASaveStoresOneGzipMemberPerFileUnderItsStoredName) {
  ASSERT_TRUE(Save());
  EXPECT_EQ(Names(backup), (std::vector<std::string>{"README@0", "notes.d", "photo@186a0.raw", "report@1234.doc"}));
  // Folder names are never stored names.
  EXPECT_EQ(Names(backup + "notes.d"), std::vector<std::string>{"todo@e.txt"});
  EXPECT_EQ(Zcat(backup + "notes.d/todo@e.txt"), "save the disk\n");
  EXPECT_TRUE(Zcat(backup + "report@1234.doc") == testenv::ReadFile(source + "report.doc"));
  EXPECT_TRUE(Zcat(backup + "photo@186a0.raw") == testenv::ReadFile(source + "photo.raw"));
  EXPECT_EQ(testenv::ReadFile(backup + "README@0").size(), 20u);
  EXPECT_EQ(StampOf(backup + "report@1234.doc"), (Stamp{SourceDate, SourceTime}));
  auto lines = console.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Line{"+   " + backup + "report@1234.doc", false}), lines.end());

  // Nothing changed: a second save copies nothing and prints nothing.
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_EQ(console.Lines(), std::vector<Line>{});
}

TEST_F(CompressedSet, ASizeChangeReplacesTheStoredCopyUnderItsNewName) {
  ASSERT_TRUE(Save());
  Write("report.doc", codectest::MixedBytes(4661, 3), LaterDate);
  console.Clear();
  ASSERT_TRUE(Save());
  EXPECT_EQ(Names(backup), (std::vector<std::string>{"README@0", "notes.d", "photo@186a0.raw", "report@1235.doc"}));
  EXPECT_TRUE(Zcat(backup + "report@1235.doc") == testenv::ReadFile(source + "report.doc"));
  EXPECT_EQ(console.Lines(), (std::vector<Line>{Line{"=   " + backup + "report@1235.doc", false}}));
}

TEST_F(CompressedSet, VerifyPassesThenCatchesADamagedMember) {
  ASSERT_TRUE(Save());
  console.Clear();
  EXPECT_TRUE(Verify());
  EXPECT_TRUE(console.Lines().empty());

  std::string stored = backup + "photo@186a0.raw";
  std::string member = testenv::ReadFile(stored);
  member[member.size() / 2] ^= 0x10;
  testenv::WriteFile(stored, member);
  SetDosTimeByPath(stored.c_str(), SourceDate, SourceTime);
  EXPECT_FALSE(Verify());
  auto lines = console.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), (Line{"<> " + stored, true}));
  // The damaged member is still there to be looked at; nothing was copied over it.
  EXPECT_TRUE(testenv::ReadFile(stored) == member);
}

TEST_F(CompressedSet, ARestoreGivesBackIdenticalFilesWithTheirDates) {
  ASSERT_TRUE(Save());
  std::string target = testenv::MakeDir("target") + "/";
  console.Clear();
  ASSERT_TRUE(Restore(target));
  EXPECT_EQ(Names(target), (std::vector<std::string>{"README", "notes.d", "photo.raw", "report.doc"}));
  for (const char* name : {"README", "photo.raw", "report.doc", "notes.d/todo.txt"}) {
    EXPECT_TRUE(testenv::ReadFile(target + name) == testenv::ReadFile(source + name)) << name;
    EXPECT_EQ(StampOf(target + name), (Stamp{SourceDate, SourceTime})) << name;
  }
}

TEST_F(CompressedSet, ARestoreFromADamagedCopyKeepsTheFileItWouldReplace) {
  ASSERT_TRUE(Save());
  std::string target = testenv::MakeDir("target") + "/";
  testenv::WriteFile(target + "photo.raw", "the only copy left");
  SetDosTimeByPath((target + "photo.raw").c_str(), (40 << 9) | (1 << 5) | 1, SourceTime);  // older: to be replaced
  std::string stored = backup + "photo@186a0.raw";
  std::string member = testenv::ReadFile(stored);
  testenv::WriteFile(stored, member.substr(0, member.size() - 3));
  SetDosTimeByPath(stored.c_str(), SourceDate, SourceTime);
  console.Clear();
  EXPECT_FALSE(Restore(target));
  EXPECT_EQ(testenv::ReadFile(target + "photo.raw"), "the only copy left");
  EXPECT_EQ(Names(target), (std::vector<std::string>{"README", "notes.d", "photo.raw", "report.doc"}));
}

// The target of a restore holds plain files only: an original whose name is the stored
// name another original would take (report@12.doc beside a report.doc of 0x12 bytes) is
// a file of the user's, not a stale stored copy, and a restore without deletion keeps it.
TEST_F(CompressedSet, ARestoreKeepsAnOriginalNamedLikeAStoredCopy) {
  ASSERT_TRUE(Save());
  std::string target = testenv::MakeDir("target") + "/";
  testenv::WriteFile(target + "report.doc", "an older report\n");  // 0x10 bytes
  SetDosTimeByPath((target + "report.doc").c_str(), (40 << 9) | (1 << 5) | 1, SourceTime);
  testenv::WriteFile(target + "report@10.doc", "the user's own file");
  console.Clear();
  ASSERT_TRUE(Restore(target));
  EXPECT_EQ(testenv::ReadFile(target + "report@10.doc"), "the user's own file");
  EXPECT_TRUE(testenv::ReadFile(target + "report.doc") == testenv::ReadFile(source + "report.doc"));
}

// A compressed backup on an exFAT stick holds one of two names that differ only in case;
// a restore with deletion from it into the originals, which hold both, took the other for
// a file deleted since the save, and deleted its only copy.
TEST_F(CompressedSet, ARestoreWithDeletionFromACaseBlindStickKeepsTheOriginalItCouldNeverHold) {
  testenv::ExfatImage image;
  if (!image.skip.empty()) GTEST_SKIP() << image.skip;
  std::string mountPoint = testenv::MakeDir("mnt");
  // Of one size, so that their stored names too differ only in case.
  const std::string other = codectest::MixedBytes(4660, 2);
  Write("Report.doc", other);
  std::string out;
  int status = testenv::InOwnMountNamespace(
      [&] {
        MainConsole.Init();  // the forked process has a thread id of its own
        if (!image.Mount(mountPoint)) return std::string("no mount");
        std::string stick = mountPoint + "/bak/";
        MakeFolder(stick.c_str());
        std::string report = Run(0, source, stick) ? "save true\n" : "save false\n";
        std::memset(static_cast<void*>(&options_travail), 0, sizeof options_travail);
        options_travail.Action = 1;
        options_travail.Compression = 1;
        options_travail.Detruire = 1;
        report += traite_repertoire(stick.c_str(), source.c_str(), "*.*", "", "", true, false) ? "restore true\n"
                                                                                               : "restore false\n";
        ::umount2(mountPoint.c_str(), 0);
        return report;
      },
      out);
  if (status == 2) GTEST_SKIP() << "no FUSE mount can be made here (it needs /dev/fuse and CAP_SYS_ADMIN)";
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "save false\nrestore false\n");
  EXPECT_TRUE(testenv::ReadFile(source + "Report.doc") == other);
  EXPECT_TRUE(testenv::ReadFile(source + "report.doc") == codectest::MixedBytes(4660, 1));
}

// On this file system a target file whose name differs only in letter case is another
// file: the restore must give it the stored copy's case, not leave it beside the copy.
TEST_F(CompressedSet, ARestoreOntoAnotherCaseRenamesTheTargetFile) {
  ASSERT_TRUE(Save());
  std::string target = testenv::MakeDir("target") + "/";
  testenv::WriteFile(target + "Report.doc", "an older report");
  SetDosTimeByPath((target + "Report.doc").c_str(), (40 << 9) | (1 << 5) | 1, SourceTime);
  console.Clear();
  ASSERT_TRUE(Restore(target));
  EXPECT_EQ(Names(target), (std::vector<std::string>{"README", "notes.d", "photo.raw", "report.doc"}));
  EXPECT_TRUE(testenv::ReadFile(target + "report.doc") == testenv::ReadFile(source + "report.doc"));
  auto lines = console.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Line{"~   " + target + "report.doc", false}), lines.end());
  console.Clear();
  EXPECT_TRUE(Restore(target));
  EXPECT_EQ(console.Lines(), std::vector<Line>{});
}

// Several stored copies of one name, as a crash between putting a new copy in place and
// removing the old one leaves them: the latest-dated copy is the file.
class TwoCopies : public CompressedSet {
 protected:
  void SetUp() override {
    CompressedSet::SetUp();
    EXPECT_TRUE(Save());
    // Older versions, stored under their own sizes, one made before the current copy
    // and one after, so that the current one is listed last in no folder order.
    Older("report@4.doc", "old!");
    deffic current(false);
    current.date = SourceDate;
    current.heure = SourceTime;
    ASSERT_TRUE(
        CompressFile("gzip -9", (source + "report.doc").c_str(), (backup + "report@1234.doc").c_str(), &current));
    Older("report@3.doc", "old");
    console.Clear();
  }
  void Older(const std::string& stored, const std::string& bytes) {
    testenv::WriteFile(dir + "/old", bytes);
    deffic e(false);
    e.date = SourceDate - 1;
    e.heure = SourceTime;
    ASSERT_TRUE(CompressFile("gzip -9", (dir + "/old").c_str(), (backup + stored).c_str(), &e));
  }
  std::string dir = testenv::MakeDir("work");
};

TEST_F(TwoCopies, ARestoreTakesTheLatestCopyWhateverTheListingOrder) {
  std::string target = testenv::MakeDir("target") + "/";
  ASSERT_TRUE(Restore(target));
  EXPECT_EQ(Names(target), (std::vector<std::string>{"README", "notes.d", "photo.raw", "report.doc"}));
  EXPECT_TRUE(testenv::ReadFile(target + "report.doc") == testenv::ReadFile(source + "report.doc"));
  EXPECT_EQ(StampOf(target + "report.doc"), (Stamp{SourceDate, SourceTime}));
}

TEST_F(TwoCopies, AVerifyComparesTheLatestCopyAndIgnoresTheOthers) {
  EXPECT_TRUE(Verify());
  EXPECT_TRUE(console.Lines().empty());
  EXPECT_TRUE(testenv::Exists(backup + "report@4.doc")) << "a verification only reads";
  EXPECT_TRUE(testenv::Exists(backup + "report@3.doc"));
}

TEST_F(TwoCopies, ASaveRemovesTheOtherCopies) {
  EXPECT_TRUE(Save());
  EXPECT_EQ(Names(backup), (std::vector<std::string>{"README@0", "notes.d", "photo@186a0.raw", "report@1234.doc"}));
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(TwoCopies, ASaveThatCannotRemoveAnOtherCopySaysWhyAndFails) {
  std::string older = backup + "report@4.doc";
  ASSERT_EQ(::chmod(older.c_str(), 0444), 0);
  EXPECT_FALSE(Save());
  EXPECT_EQ(console.Lines(), (std::vector<Line>{{"destruction impossible de " + older + " : accès refusé", true}}));
  EXPECT_FALSE(testenv::Exists(backup + "report@3.doc"));
  // A changed file replaces its copy all the same, and the other copy is said again.
  Write("report.doc", codectest::MixedBytes(4661, 3), LaterDate);
  console.Clear();
  EXPECT_FALSE(Save());
  EXPECT_EQ(Names(backup),
            (std::vector<std::string>{"README@0", "notes.d", "photo@186a0.raw", "report@1235.doc", "report@4.doc"}));
  Francais = false;
  console.Clear();
  EXPECT_FALSE(Save());
  EXPECT_EQ(console.Lines(), (std::vector<Line>{{"delete not possible on " + older + ": access denied", true}}));
  Francais = true;
  ASSERT_EQ(::chmod(older.c_str(), 0644), 0);
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_FALSE(testenv::Exists(older));
}

// Names with an "@" after their last ".": stored, found again by the next save, and
// restored under their own names.
TEST_F(CompressedSet, NamesWithAnAtAfterTheLastDotComeBackAsThemselves) {
  Write("a.b@c", "12345");
  Write("notes.txt@home", "home notes");
  Write("x@y.z@1", "");
  ASSERT_TRUE(Save());
  EXPECT_TRUE(testenv::Exists(backup + "a@5.b@c"));
  EXPECT_TRUE(testenv::Exists(backup + "notes@a.txt@home"));
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_EQ(console.Lines(), std::vector<Line>{}) << "nothing deleted and written again";
  std::string target = testenv::MakeDir("target") + "/";
  ASSERT_TRUE(Restore(target));
  EXPECT_EQ(Names(target), (std::vector<std::string>{"README", "a.b@c", "notes.d", "notes.txt@home", "photo.raw",
                                                     "report.doc", "x@y.z@1"}));
  EXPECT_EQ(testenv::ReadFile(target + "notes.txt@home"), "home notes");
}

// A name that fits the file system but not once "@" and the size are added.
TEST_F(CompressedSet, AStoredNameTooLongForTheFileSystemIsSaidSo) {
  ASSERT_TRUE(Save());
  const std::string name = std::string(250, 'n') + ".txt";
  Write(name, "x");
  console.Clear();
  const std::string stored = std::string(250, 'n') + "@1.txt";
  EXPECT_FALSE(Save());
  EXPECT_EQ(console.Lines(), (std::vector<Line>{{"nom trop long, ignoré : " + backup + stored, true}}));
  EXPECT_EQ(Names(backup), (std::vector<std::string>{"README@0", "notes.d", "photo@186a0.raw", "report@1234.doc"}));
  Francais = false;
  console.Clear();
  EXPECT_FALSE(Save());
  Francais = true;
  EXPECT_EQ(console.Lines(), (std::vector<Line>{{"name too long, skipped: " + backup + stored, true}}));
}

// A save whose new copy of a changed file cannot be written (the file system refuses to
// grow a file past 20000 bytes, in a child process) keeps the copy it had, whether the
// new copy takes the same stored name or another; the next save that can write replaces
// it and then lets the old name go.
struct FailedReplacement {
  const char* what;
  std::size_t size;
  const char* newName;
};

void PrintTo(const FailedReplacement& c, std::ostream* os) { *os << c.what; }

class CompressedSetFull : public CompressedSet, public ::testing::WithParamInterface<FailedReplacement> {};

TEST_P(CompressedSetFull, AFailedCompressionKeepsTheStoredCopyItWouldReplace) {
  ASSERT_TRUE(Save());
  const std::string old = testenv::ReadFile(source + "photo.raw");
  const std::string changed = codectest::RandomBytes(GetParam().size, 7);
  Write("photo.raw", changed, LaterDate);
  const std::string newCopy = backup + GetParam().newName;
  auto child = [&] {
    codectest::LimitFileSizeInChild(20000);
    ConsoleCapture captured;
    bool ok = Save();
    bool reported = captured.Lines() == std::vector<Line>{{"=   " + newCopy, false},
                                                          {newCopy + " : erreur : " + std::strerror(EFBIG), true},
                                                          {"compression erreur sur " + newCopy + " ", true},
                                                          {"erreur écriture " + newCopy, true}};
    std::_Exit(!ok && reported ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Names(backup), (std::vector<std::string>{"README@0", "notes.d", "photo@186a0.raw", "report@1234.doc"}));
  EXPECT_TRUE(Zcat(backup + "photo@186a0.raw") == old) << "the old copy still holds the old bytes";

  console.Clear();
  ASSERT_TRUE(Save());
  std::vector<std::string> after{"README@0", "notes.d", GetParam().newName, "report@1234.doc"};
  EXPECT_EQ(Names(backup), after);
  EXPECT_TRUE(Zcat(newCopy) == changed);
  EXPECT_EQ(console.Lines(), (std::vector<Line>{Line{"=   " + newCopy, false}}));
}

INSTANTIATE_TEST_SUITE_P(Cases, CompressedSetFull,
                         ::testing::Values(FailedReplacement{"same size, later date", 100000, "photo@186a0.raw"},
                                           FailedReplacement{"new size", 100001, "photo@186a1.raw"}),
                         [](const auto& info) { return testenv::CaseName(info.param.what); });

}  // namespace

namespace {

// As root, a link of another user's in the source could name a file only root may
// read: a compressed save stores nothing of it, as a plain one copies nothing.
TEST_F(CompressedSet, AnotherUsersLinkToAFileIsSaidAndNotStored) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root reads what the link names, and only root can give a link away";
  const passwd* pw = ::getpwnam("nobody");
  if (pw == nullptr) GTEST_SKIP() << "there is no user nobody";
  std::string secret = testenv::MakeDir("secret") + "/shadow";
  testenv::WriteFile(secret, "root only");
  ::chmod(secret.c_str(), 0600);
  ASSERT_EQ(::symlink(secret.c_str(), (source + "l.txt").c_str()), 0);
  ASSERT_EQ(::lchown((source + "l.txt").c_str(), pw->pw_uid, pw->pw_gid), 0);
  EXPECT_FALSE(Save());
  for (const std::string& name : Names(backup)) EXPECT_NE(name.rfind("l@", 0), 0u) << name;
  auto lines = console.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Line{"lien symbolique non suivi : " + source + "l.txt", true}),
            lines.end())
      << ::testing::PrintToString(lines);
}

}  // namespace

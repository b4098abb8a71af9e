#include "platform/win32/Io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/Beneath.h"
#include "platform/win32/Find.h"
#include "platform/win32/Replacement.h"
#include "tests/common/TestEnv.h"
#include "tests/common/Unprivileged.h"

namespace {

// Packs a date the DOS way: years since 1980 from bit 9, month in four bits, day in five.
// 2020-01-01 gives (40 << 9) | (1 << 5) | 1 = 20513. Nothing is checked, so the tests can also
// build dates that do not exist, such as month 13.
constexpr WORD Date(int y, int m, int d) { return static_cast<WORD>(((y - 1980) << 9) | (m << 5) | d); }
// The seconds are halved to fit five bits, so an odd one is lost: 59 is kept as 29 and reads back
// as 58.
constexpr WORD Time(int h, int m, int s) { return static_cast<WORD>((h << 11) | (m << 5) | (s / 2)); }

struct stat Stat(const std::string& path) {
  // Zeroed first, so a path that cannot be read gives mode 0 and time 0 instead of leftovers.
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Takes the write bit from the owner too. The system lets root write such a file all the same, so
// under root a refusal has to come from the layer itself.
void MakeReadOnly(const std::string& path) { ::chmod(path.c_str(), 0444); }

TEST(FileLayer, WritesReadsAndSeeksPastFourGigabytes) {
  std::string path = testenv::MakeDir() + "/f";
  int h = FileCreate(path.c_str());
  ASSERT_GE(h, 0);
  EXPECT_EQ(FileWrite(h, "hello", 5), 5);
  // 5368709123, which is past 4294967296: an offset cut to 32 bits would land on 1073741827
  // instead.
  const std::int64_t far = (std::int64_t{5} << 30) + 3;  // sparse on the test's file system
  EXPECT_EQ(FileSeek(h, far, SEEK_SET), far);
  EXPECT_EQ(FileWrite(h, "!", 1), 1);
  // The single byte written at that offset is the last of the file, so the end is one further.
  EXPECT_EQ(FileSeek(h, 0, SEEK_END), far + 1);
  EXPECT_EQ(FileSeek(h, 0, SEEK_SET), 0);
  char buffer[8] = {};
  EXPECT_EQ(FileRead(h, buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_TRUE(FileCommit(h));
  EXPECT_TRUE(FileClose(h));

  h = FileOpen(path.c_str(), OpenMode::Read);
  ASSERT_GE(h, 0);
  EXPECT_EQ(FileSeek(h, far, SEEK_SET), far);
  // Eight bytes are asked for where one is left; the next read, at the very end, gives 0 and not
  // an error.
  EXPECT_EQ(FileRead(h, buffer, 8), 1) << "a short count only at the end";
  EXPECT_EQ(FileRead(h, buffer, 8), 0);
  EXPECT_EQ(FileWrite(h, "x", 1), -1) << "opened for reading only";
  FileClose(h);

  // Creating again empties the file.
  h = FileCreate(path.c_str());
  ASSERT_GE(h, 0);
  EXPECT_EQ(FileSeek(h, 0, SEEK_END), 0);
  FileClose(h);
}

TEST(FileLayer, ErrorNumbersTakeTheOriginalMeanings) {
  std::string dir = testenv::MakeDir();
  EXPECT_EQ(FileOpen((dir + "/missing").c_str(), OpenMode::Read), -1);
  EXPECT_EQ(IoLastError(), IoNotFound);
  EXPECT_EQ(FileOpen((dir + "/missing/x").c_str(), OpenMode::Read), -1);
  EXPECT_EQ(IoLastError(), IoNotFound);

  char c;
  EXPECT_EQ(FileRead(987654, &c, 1), -1);
  EXPECT_EQ(IoLastError(), IoBadHandle);
  EXPECT_FALSE(FileClose(987654));
  EXPECT_EQ(IoLastError(), IoBadHandle);

  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_EQ(FileSeek(pipeEnds[0], 0, SEEK_SET), -1);
  EXPECT_EQ(IoLastError(), IoInvalidFunction);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);

  EXPECT_EQ(FileOpen(dir.c_str(), OpenMode::Read), -1) << "a folder is not a file";
  EXPECT_EQ(IoLastError(), IoAccessDenied);
  // A folder or a pipe where a listing saw a file is refused by the open itself, which
  // does not wait for the pipe's writer.
  EXPECT_EQ(FileOpen(dir.c_str(), OpenMode::ReadListed), -1);
  EXPECT_EQ(IoLastError(), IoAccessDenied);
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(FileOpen(fifo.c_str(), OpenMode::ReadListed), -1);
  EXPECT_EQ(IoLastError(), IoInvalidFunction);

  std::string ro = dir + "/ro";
  testenv::WriteFile(ro, "keep");
  MakeReadOnly(ro);
  EXPECT_EQ(FileOpen(ro.c_str(), OpenMode::ReadWrite), -1);
  EXPECT_EQ(IoLastError(), IoAccessDenied);
  EXPECT_EQ(IoLastErrno(), EACCES);

  int h = FileOpen(ro.c_str(), OpenMode::Read);
  EXPECT_GE(h, 0);
  EXPECT_EQ(IoLastError(), IoOk) << "a success clears the error";
  FileClose(h);
}

// Every way of changing a read-only file through the layer is refused, root or not.
TEST(FileLayer, AReadOnlyFileCannotBeWrittenReplacedOrDeleted) {
  std::string dir = testenv::MakeDir();
  std::string ro = dir + "/ro.txt";
  std::string other = dir + "/other.txt";
  testenv::WriteFile(ro, "original");
  testenv::WriteFile(other, "intruder");
  MakeReadOnly(ro);

  // Each attempt is made while the array is filled, in the order written, and the checks come
  // after. One that went through would change the files for those below it, which the contents
  // read at the end would show.
  struct Attempt {
    const char* what;
    bool ok;
  } attempts[] = {
      {"open for writing", FileOpen(ro.c_str(), OpenMode::ReadWrite) >= 0},
      {"create over", FileCreate(ro.c_str()) >= 0},
      {"replace over", ReplaceFile(other.c_str(), ro.c_str())},
      {"rename over", RenamePath(other.c_str(), ro.c_str())},
      {"delete", UnlinkFile(ro.c_str())},
      {"date by path", SetDosTimeByPath(ro.c_str(), Date(2020, 1, 1), 0)},
  };
  for (const auto& a : attempts) EXPECT_FALSE(a.ok) << a.what;
  EXPECT_EQ(testenv::ReadFile(ro), "original");
  EXPECT_EQ(testenv::ReadFile(other), "intruder");

  // A read-only file can still be renamed itself, and read.
  EXPECT_TRUE(RenamePath(ro.c_str(), (dir + "/moved").c_str()));
  EXPECT_EQ(testenv::ReadFile(dir + "/moved"), "original");
}

TEST(FileLayer, RenameNeverReplacesAnotherFileButReplaceDoes) {
  std::string dir = testenv::MakeDir();
  // The two names differ by case alone and must both exist, so the test's file system has to tell
  // cases apart.
  testenv::WriteFile(dir + "/a.txt", "lower");
  testenv::WriteFile(dir + "/A.txt", "upper");
  EXPECT_FALSE(RenamePath((dir + "/a.txt").c_str(), (dir + "/A.txt").c_str()));
  EXPECT_EQ(IoLastError(), IoExists);
  EXPECT_EQ(testenv::ReadFile(dir + "/a.txt"), "lower");
  EXPECT_EQ(testenv::ReadFile(dir + "/A.txt"), "upper");

  EXPECT_TRUE(RenamePath((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str()));
  EXPECT_FALSE(testenv::Exists(dir + "/a.txt"));
  EXPECT_TRUE(RenamePath((dir + "/b.txt").c_str(), (dir + "/b.txt").c_str())) << "onto itself";

  EXPECT_TRUE(ReplaceFile((dir + "/b.txt").c_str(), (dir + "/A.txt").c_str()));
  // The target's name now holds the source's content, which reached it through b.txt.
  EXPECT_EQ(testenv::ReadFile(dir + "/A.txt"), "lower");
  EXPECT_TRUE(MakeFolder((dir + "/sub").c_str()));
  testenv::WriteFile(dir + "/c", "c");
  EXPECT_FALSE(ReplaceFile((dir + "/c").c_str(), (dir + "/sub").c_str())) << "a folder is not replaced";
  // The refused source is still there under its own name.
  EXPECT_TRUE(testenv::Exists(dir + "/c"));
}

// A descriptor number is handed out again as soon as it is free, so a handle that closed
// twice would close whatever file took the number in between.
bool Open(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

TEST(FileHandle, ClosesOnceAndAMovedHandleLeavesItsSourceEmpty) {
  std::string dir = testenv::MakeDir();
  // Compared with the count at the end, so a descriptor left open anywhere in the test shows up.
  int before = testenv::OpenDescriptors();
  int first = -1;
  int other = -1;
  {
    FileHandle a(FileCreate((dir + "/a").c_str()));
    first = a.Get();
    ASSERT_TRUE(a.IsOpen());
    FileHandle b(std::move(a));
    // Reading a handle after moving from it is intended here: the move must leave it empty with
    // -1, or its destructor would close the number a second time.
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(a.Get(), -1);
    EXPECT_EQ(b.Get(), first);

    // Assigned over, a handle closes the one it held.
    FileHandle c(FileCreate((dir + "/c").c_str()));
    other = c.Get();
    // Closes the file that c held and takes over the first one. From here c alone owns an open
    // descriptor, and the end of the scope must close exactly that one.
    c = std::move(b);
    EXPECT_EQ(c.Get(), first);
    EXPECT_FALSE(Open(other));
    // The freed number taken by a file nobody here owns: no handle may close it.
    int taker = ::open((dir + "/a").c_str(), O_RDONLY | O_CLOEXEC);
    // The system hands out the lowest free number, which is normally the one just freed. If
    // another was lower, dup2 puts the file on the wanted number so that the check below still
    // means something.
    if (taker != other) {
      ASSERT_EQ(::dup2(taker, other), other);
      ::close(taker);
    }
  }
  EXPECT_FALSE(Open(first));
  // Still open after three destructors have run: none of them remembered the number it no longer
  // owned.
  EXPECT_TRUE(Open(other));
  ::close(other);
  EXPECT_EQ(testenv::OpenDescriptors(), before);
}

TEST(FileHandle, ReleaseGivesTheHandleUpAndCloseTellsTheClosesAnswer) {
  std::string dir = testenv::MakeDir();
  int released;
  {
    FileHandle h(FileCreate((dir + "/f").c_str()));
    // From here the caller must close the number; the handle's destructor leaves it alone.
    released = h.Release();
    EXPECT_FALSE(h.IsOpen());
  }
  EXPECT_TRUE(Open(released));
  EXPECT_TRUE(FileClose(released));

  FileHandle h(FileOpen((dir + "/f").c_str(), OpenMode::Read));
  EXPECT_TRUE(h.Close());
  EXPECT_FALSE(h.IsOpen());
  // Closing an empty handle fails with the error of a bad handle instead of passing for a success.
  EXPECT_FALSE(h.Close());
  EXPECT_EQ(IoLastError(), IoBadHandle);
  // A failed close is told, and the handle is empty after it all the same.
  FileHandle stolen(FileOpen((dir + "/f").c_str(), OpenMode::Read));
  ::close(stolen.Get());
  // The descriptor was closed behind the handle's back, so the system refuses the second close.
  // The handle must not keep the number, which may soon belong to another file.
  EXPECT_FALSE(stolen.Close());
  EXPECT_EQ(IoLastError(), IoBadHandle);
  EXPECT_FALSE(stolen.IsOpen());
}

TEST(FileHandle, ClosingAtTheEndOfScopeKeepsTheErrorThatLedThere) {
  std::string dir = testenv::MakeDir();
  {
    // One handle is empty and the other open, so both ways through the destructor are taken after
    // the error is set.
    FileHandle h(FileOpen((dir + "/none").c_str(), OpenMode::Read));
    FileHandle open(FileCreate((dir + "/f").c_str()));
    EXPECT_FALSE(h.IsOpen());
    // Set last in the scope: the closes that follow must not put their own result in its place.
    IoSetErrno(ENOSPC);
  }
  EXPECT_EQ(IoLastError(), IoDiskFull);
}

TEST(FileLayer, TemporaryFilesAreNewAndUniqueBesideTheirFolder) {
  std::string dir = testenv::MakeDir();
  std::string a, b;
  int ha = FileCreateTemporary(dir, a);
  // Given with a final slash, the folder must still yield a path with one slash, as checked below.
  int hb = FileCreateTemporary(dir + "/", b);
  ASSERT_GE(ha, 0);
  ASSERT_GE(hb, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir + "/", 0), 0u);
  EXPECT_EQ(b.rfind(dir + "/", 0), 0u);
  EXPECT_EQ(b.find("//"), std::string::npos);
  FileClose(ha);
  FileClose(hb);
  EXPECT_LT(FileCreateTemporary(dir + "/missing", a), 0);
  // The test is made on the bare name, so the folder is cut off first.
  EXPECT_TRUE(IsTemporaryName(b.substr(b.rfind('/') + 1)));
  // Near misses, each wrong in one way: nothing in the middle, capitals in the middle, no leading
  // dot, a character too many at the end, and a name with the ending alone.
  for (const char* other : {".tnv.tmp", ".tnvABCDEFGH.tmp", "tnv12345678.tmp", ".tnv12345678.tmpx", "x.tmp"})
    EXPECT_FALSE(IsTemporaryName(other)) << other;
  EXPECT_TRUE(CommitFolder(dir.c_str()));
  EXPECT_FALSE(CommitFolder((dir + "/missing").c_str()));
}

TEST(FileLayer, AttributesReadAndSetAsTheOriginalSystemKeptThem) {
  std::string dir = testenv::MakeDir();
  std::string file = dir + "/f.txt", dot = dir + "/.profile", sub = dir + "/sub";
  testenv::WriteFile(file, "x");
  testenv::WriteFile(dot, "x");
  MakeFolder(sub.c_str());

  EXPECT_EQ(GetFileAttributesA(file.c_str()), FaArchive);
  // Nobody set the hidden attribute: it comes from the dot that starts the name.
  EXPECT_EQ(GetFileAttributesA(dot.c_str()), FaArchive | FaHidden);
  EXPECT_EQ(GetFileAttributesA(sub.c_str()), FaDirectory);
  EXPECT_EQ(GetFileAttributesA((sub + "/").c_str()), FaDirectory);
  EXPECT_EQ(GetFileAttributesA((dir + "/none").c_str()), FaInvalid);
  EXPECT_EQ(IoLastError(), IoNotFound);

  ::chmod(file.c_str(), 0664);
  // The mode was 0664 just before, so the group's write bit has to go as well as the owner's.
  EXPECT_TRUE(SetFileAttributesA(file.c_str(), FaReadOnly));
  EXPECT_EQ(Stat(file).st_mode & 0777, 0444u) << "every write bit goes";
  EXPECT_EQ(GetFileAttributesA(file.c_str()), FaArchive | FaReadOnly);
  EXPECT_TRUE(SetFileAttributesA(file.c_str(), 0));
  // The way back is not exact: the file had 0664, and the group does not regain its write bit. The
  // archive attribute is not given here, yet files read back with it.
  EXPECT_EQ(Stat(file).st_mode & 0777, 0644u) << "the owner gets write back";

  EXPECT_FALSE(SetFileAttributesA(file.c_str(), FaHidden)) << "hidden lives in the name";
  // Hidden is accepted here because the name already says so; the read-only part is then carried
  // out.
  EXPECT_TRUE(SetFileAttributesA(dot.c_str(), FaHidden | FaReadOnly));
  EXPECT_EQ(GetFileAttributesA(dot.c_str()), FaArchive | FaHidden | FaReadOnly);
  EXPECT_TRUE(SetFileAttributesA(sub.c_str(), FaReadOnly));
  EXPECT_EQ(GetFileAttributesA(sub.c_str()), FaDirectory | FaReadOnly);
  EXPECT_FALSE(SetFileAttributesA((dir + "/none").c_str(), 0));
}

// Last-write times as the seconds since 1970, each with its local time in the tests'
// time zone (Europe/Paris: UTC+1, and UTC+2 in summer).
struct StampCase {
  const char* what;
  // What is put on the file, in UTC seconds.
  std::time_t mtime;
  WORD date, time;  // what reads back
};

class DosStamp : public ::testing::TestWithParam<StampCase> {};

TEST_P(DosStamp, ReadsBackFromTheLocalLastWriteTime) {
  const StampCase& c = GetParam();
  std::string path = testenv::MakeDir() + "/f";
  testenv::WriteFile(path, "x");
  // The first entry is the access time, left as it is; the second is the last write.
  struct timespec times[2] = {{0, UTIME_OMIT}, {c.mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  int h = FileOpen(path.c_str(), OpenMode::Read);
  WORD date = 0, time = 0;
  ASSERT_TRUE(FileGetDosTime(h, date, time));
  FileClose(h);
  EXPECT_EQ(date, c.date);
  EXPECT_EQ(time, c.time);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, DosStamp,
    ::testing::Values(
        StampCase{"winter", 1173085508, Date(2007, 3, 5), Time(10, 5, 8)},           // 2007-03-05 10:05:08 +01
        StampCase{"odd_second", 1709247599, Date(2024, 2, 29), Time(23, 59, 58)},    // 2024-02-29 23:59:59 +01
        StampCase{"summer", 1720963820, Date(2024, 7, 14), Time(15, 30, 20)},        // 2024-07-14 15:30:20 +02
        StampCase{"before_spring", 1711846798, Date(2024, 3, 31), Time(1, 59, 58)},  // 2024-03-31 01:59:58 +01
        StampCase{"after_spring", 1711846800, Date(2024, 3, 31), Time(3, 0, 0)},     // 2 s later: 03:00:00 +02
        // 02:30 comes twice on the autumn change: both read the same.
        StampCase{"autumn_first", 1729989000, Date(2024, 10, 27), Time(2, 30, 0)},   // 2024-10-27 02:30:00 +02
        StampCase{"autumn_second", 1729992600, Date(2024, 10, 27), Time(2, 30, 0)},  // 2024-10-27 02:30:00 +01
        StampCase{"first_dos_second", 315529201, Date(1980, 1, 1), Time(0, 0, 0)},   // 1980-01-01 00:00:01 +01
        StampCase{"before_1980", 170852400, Date(1980, 1, 1), Time(0, 0, 0)}),       // 1975-06-01 12:00:00 +01
    [](const auto& info) { return std::string(info.param.what); });

// The access time is given too, as now: some drivers drop a change of the last-write
// time that comes alone.
TEST(FileLayer, SettingADosStampWritesTheLocalTimeAndTheAccessTimeAsNow) {
  std::string path = testenv::MakeDir() + "/f";
  testenv::WriteFile(path, "x");
  struct timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, UTIME_OMIT}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);

  std::time_t before = std::time(nullptr);
  int h = FileOpen(path.c_str(), OpenMode::ReadWrite);
  ASSERT_TRUE(FileSetDosTime(h, Date(2024, 3, 15), Time(10, 20, 30)));
  FileClose(h);
  EXPECT_EQ(Stat(path).st_mtime, 1710494430);  // 2024-03-15 10:20:30 +01
  EXPECT_GE(Stat(path).st_atime, before);

  ASSERT_TRUE(SetDosTimeByPath(path.c_str(), Date(2024, 7, 14), Time(15, 30, 20)));
  EXPECT_EQ(Stat(path).st_mtime, 1720963820);  // summer time: +02
  ASSERT_TRUE(SetDosTimeByPath(path.c_str(), Date(1999, 12, 31), Time(23, 59, 58)));
  EXPECT_EQ(Stat(path).st_mtime, 946681198);  // 1999-12-31 23:59:58 +01

  WORD impossible[][2] = {{Date(2024, 2, 30), 0},
                          {Date(2023, 2, 29), 0},
                          {Date(2024, 13, 1), 0},
                          {static_cast<WORD>(Date(2024, 1, 1) & ~31), 0},
                          {Date(2024, 1, 1), Time(24, 0, 0)},
                          {Date(2024, 1, 1), Time(1, 60, 0)},
                          {Date(2024, 1, 1), static_cast<WORD>(30)}};
  for (auto& w : impossible) {
    EXPECT_FALSE(SetDosTimeByPath(path.c_str(), w[0], w[1])) << w[0] << " " << w[1];
    EXPECT_EQ(IoLastError(), IoInvalidFunction);
  }
  EXPECT_EQ(Stat(path).st_mtime, 946681198);
}

TEST(FileLayer, FoldersAreMadeRemovedAndEntered) {
  std::string dir = testenv::MakeDir();
  std::string sub = dir + "/sub";
  EXPECT_TRUE(MakeFolder(sub.c_str()));
  EXPECT_FALSE(MakeFolder(sub.c_str()));
  EXPECT_EQ(IoLastError(), IoExists);

  testenv::WriteFile(sub + "/f", "x");
  EXPECT_FALSE(RemoveFolder(sub.c_str()));
  EXPECT_EQ(IoLastError(), IoNotEmpty);
  // The folder is emptied here so that the refusal further down comes from its read-only mode and
  // not from its content.
  EXPECT_TRUE(UnlinkFile((sub + "/f").c_str()));
  EXPECT_FALSE(UnlinkFile(sub.c_str())) << "a folder is not unlinked";
  EXPECT_EQ(IoLastError(), IoAccessDenied);

  ::chmod(sub.c_str(), 0555);
  EXPECT_FALSE(RemoveFolder(sub.c_str()));
  EXPECT_EQ(IoLastError(), IoAccessDenied);
  ::chmod(sub.c_str(), 0755);
  EXPECT_TRUE(RemoveFolder(sub.c_str()));
  EXPECT_FALSE(RemoveFolder(sub.c_str()));
  EXPECT_EQ(IoLastError(), IoNotFound);

  // The current folder belongs to the whole process. It is noted here and put back at the end for
  // the tests that follow.
  std::string before = CurrentFolder();
  EXPECT_TRUE(SetCurrentFolder(dir.c_str()));
  char real[4096];
  // The system reports the current folder with its links resolved, so the expected path must be
  // resolved too in case the temporary folder is reached through one.
  ASSERT_NE(::realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(CurrentFolder(), real);
  EXPECT_FALSE(SetCurrentFolder((dir + "/none").c_str()));
  SetCurrentFolder(before.c_str());
}

// A folder's read-only attribute stops no change inside it, as on the original system,
// for whoever owns it; a read-only folder of someone else stays closed.
TEST(FileLayerUnprivileged, ChangesInsideAReadOnlyFolderOfTheUserGoThroughAndKeepItReadOnly) {
  testenv::Unprivileged nobody;
  const std::string base = nobody.Dir(), ro = base + "ro", theirs = base + "theirs";
  MakeFolder(theirs.c_str());
  testenv::WriteFile(theirs + "/f", "f");
  ::chmod(theirs.c_str(), 0555);              // made here, by whoever runs the tests
  const bool someoneElse = ::geteuid() == 0;  // else the child is its owner
  // Runs in a child as another user, where a failed EXPECT would not count for this test. It
  // therefore writes down what happened, and the parent compares the text.
  auto body = [&] {
    std::string out;
    auto say = [&](const char* what, bool ok) { out += std::string(what) + (ok ? " ok\n" : " refused\n"); };
    MakeFolder(ro.c_str());
    testenv::WriteFile(ro + "/old", "o");
    testenv::WriteFile(ro + "/gone", "g");
    MakeFolder((ro + "/empty").c_str());
    ::chmod(ro.c_str(), 0555);
    std::string temp;
    // Its name is used by the next step, which moves the file over an existing one; both change
    // the folder's entries while its mode is 0555.
    int h = FileCreateTemporary(ro, temp);
    say("temporary", h >= 0);
    if (h >= 0) FileClose(h);
    say("replace", ReplaceFile(temp.c_str(), (ro + "/old").c_str()));
    // A change of case alone is a real rename here.
    say("rename", RenamePath((ro + "/old").c_str(), (ro + "/Old").c_str()));
    say("unlink", UnlinkFile((ro + "/gone").c_str()));
    say("make folder", MakeFolder((ro + "/new").c_str()));
    say("remove folder", RemoveFolder((ro + "/empty").c_str()));
    // The mode must be the same after all the changes.
    out += "mode " + std::to_string(Stat(ro).st_mode & 0777) + "\n";
    if (someoneElse) {
      // Counts as refused only with the expected error. Any other failure is written as "ok" and
      // makes the comparison fail.
      bool refused = !UnlinkFile((theirs + "/f").c_str()) && IoLastError() == IoAccessDenied;
      say("someone else's", !refused);
      out += "mode " + std::to_string(Stat(theirs).st_mode & 0777) + "\n";
    }
    return out;
  };
  std::string out;
  TARNOVA_RUN_UNPRIVILEGED(nobody, body, out);
  // to_string writes decimal on both sides: 0555 appears as 365.
  std::string mode = "mode " + std::to_string(0555) + "\n";
  EXPECT_EQ(out, "temporary ok\nreplace ok\nrename ok\nunlink ok\nmake folder ok\nremove folder ok\n" + mode +
                     (someoneElse ? "someone else's refused\n" + mode : ""));
}

// --- directory search

std::set<std::string> Found(const std::string& pattern, DWORD mask) {
  // A set, so neither the order of the entries nor a name given twice is seen; the tests for those
  // collect into a vector.
  std::set<std::string> names;
  FindRecord r;
  for (int rc = FindFirst(pattern.c_str(), mask, r); rc == 0; rc = FindNext(r)) names.insert(r.Name);
  return names;
}

class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testenv::MakeDir("search");
    // Names chosen for the patterns below: without a dot, with two dots, with a leading dot, an
    // extension in capitals, and a comma.
    for (const char* n : {"README", "a.txt", "b.TXT", "a.b.c", ".hidden", "ab", "abc.doc", "x,y"})
      testenv::WriteFile(dir + "/" + n, n);
    MakeFolder((dir + "/sub").c_str());
    MakeFolder((dir + "/.git").c_str());
  }
  std::string dir;
};

struct SearchCase {
  const char* pattern;
  DWORD mask;
  std::set<std::string> names;
};

class SearchTable : public Search, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTable, FindsWhatThePatternAndMaskAllow) {
  EXPECT_EQ(Found(dir + "/" + GetParam().pattern, GetParam().mask), GetParam().names);
}

// What "*.*" gives with mask 0: the files that are not hidden, README included although it has no
// dot.
const std::set<std::string> kPlain = {"README", "a.txt", "b.TXT", "a.b.c", "ab", "abc.doc", "x,y"};

// Takes the set by value, so the shared constant is not changed.
std::set<std::string> Plus(std::set<std::string> s, std::initializer_list<const char*> more) {
  for (const char* m : more) s.insert(m);
  return s;
}

INSTANTIATE_TEST_SUITE_P(Patterns, SearchTable,
                         ::testing::Values(SearchCase{"*.*", 0, kPlain}, SearchCase{"*", 0, kPlain},
                                           SearchCase{"*.*", 6, Plus(kPlain, {".hidden", ".", "..", ".git"})},
                                           SearchCase{"*.*", 0x10, Plus(kPlain, {"sub", ".", "..", ".git"})},
                                           SearchCase{"*.*", 0x16, Plus(kPlain, {".hidden", "sub", ".", "..", ".git"})},
                                           SearchCase{"*.txt", 6, {"a.txt", "b.TXT"}},
                                           SearchCase{"A*", 0, {"a.txt", "a.b.c", "ab", "abc.doc"}},
                                           SearchCase{"a?", 0, {"ab"}},
                                           SearchCase{"?.*", 0, {"a.txt", "b.TXT", "a.b.c"}},
                                           SearchCase{"*.b.*", 0, {"a.b.c"}}, SearchCase{"x,y", 0, {"x,y"}},
                                           SearchCase{"readme", 0, {"README"}}, SearchCase{"SUB", 0, {}},
                                           SearchCase{"SUB", 0x16, {"sub"}}, SearchCase{"nothing*", 0x16, {}},
                                           SearchCase{"*.doc", 0x16, {"abc.doc"}}),
                         [](const auto& info) {
                           return testenv::PatternName(info.param.pattern) + "_mask" + std::to_string(info.param.mask);
                         });

TEST_F(Search, NamesAloneComeWithoutTheDotEntries) {
  std::vector<std::string> names;
  ASSERT_TRUE(ListNames(dir.c_str(), names));
  std::set<std::string> got(names.begin(), names.end());
  EXPECT_EQ(got, Plus(kPlain, {".hidden", "sub", ".git"}));
  // The set dropped repeated names, so equal sizes prove that there were none.
  EXPECT_EQ(names.size(), got.size());
  EXPECT_FALSE(ListNames((dir + "/none").c_str(), names));
}

TEST_F(Search, AnEntryIsDescribedWithSizeAttributesAndStamp) {
  std::string big = dir + "/big";
  int h = FileCreate(big.c_str());
  // 3 << 30 is 3221225472, more than a signed 32-bit size can hold; the byte written there makes
  // the size one more. The gap before it is never written.
  FileSeek(h, std::int64_t{3} << 30, SEEK_SET);
  FileWrite(h, "x", 1);
  // Set after the last write, which would otherwise replace the stamp with the present time. The
  // second is even, so it reads back whole.
  FileSetDosTime(h, Date(2021, 7, 4), Time(8, 9, 10));
  FileClose(h);
  ::chmod(big.c_str(), 0444);

  FindRecord r;
  ASSERT_EQ(FindFirst(big.c_str(), 6, r), 0);
  EXPECT_EQ(r.Name, "big");
  EXPECT_EQ(r.Size, (std::int64_t{3} << 30) + 1);
  EXPECT_EQ(r.Attributes, FaArchive | FaReadOnly);
  EXPECT_EQ(r.Date, Date(2021, 7, 4));
  EXPECT_EQ(r.Time, Time(8, 9, 10));
  EXPECT_EQ(FindNext(r), -1) << "one name, one entry";

  ASSERT_EQ(FindFirst((dir + "/sub").c_str(), 0x16, r), 0);
  EXPECT_EQ(r.Attributes, FaDirectory);
}

TEST_F(Search, ANameFindsItsOwnCaseFirstThenAnotherCase) {
  MakeFolder((dir + "/Photos").c_str());
  MakeFolder((dir + "/photos").c_str());
  FindRecord r;
  // Both folders match once case is ignored, so the exact name has to win over whichever entry is
  // met first.
  ASSERT_EQ(FindFirst((dir + "/Photos").c_str(), 0x16, r), 0);
  EXPECT_EQ(r.Name, "Photos");
  ASSERT_EQ(FindFirst((dir + "/photos").c_str(), 0x16, r), 0);
  EXPECT_EQ(r.Name, "photos");
  ASSERT_EQ(FindFirst((dir + "/PHOTOS").c_str(), 0x16, r), 0);
  EXPECT_TRUE(r.Name == "Photos" || r.Name == "photos") << r.Name;
}

// As NTFS lists a folder: letters without regard to case, then by byte; the same in
// every run, whatever order the file system keeps.
TEST(SearchOrder, EntriesComeInNameOrderLettersFoldedThenBytes) {
  std::string dir = testenv::MakeDir("order");
  for (const char* n : {"f5", "_x", "\xc3\xa9", "f40", "Zeta", "F346", "b\xc3\xa9", "f399"})
    testenv::WriteFile(dir + "/" + n, n);
  for (const char* n : {"same", "SAME", "Same"}) MakeFolder((dir + "/" + n).c_str());
  const std::vector<std::string> expected = {"b\xc3\xa9", "F346", "f399", "f40", "f5",      "SAME",
                                             "Same",      "same", "Zeta", "_x",  "\xc3\xa9"};
  std::vector<std::string> found;
  FindRecord r;
  for (int rc = FindFirst((dir + "/*.*").c_str(), 0x16, r); rc == 0; rc = FindNext(r))
    if (r.Name != "." && r.Name != "..") found.push_back(r.Name);
  EXPECT_EQ(found, expected);
  std::vector<std::string> names;
  ASSERT_TRUE(ListNames(dir.c_str(), names));
  EXPECT_EQ(names, expected);
  // A name that is not there exactly finds the first of its other cases in that order.
  ASSERT_EQ(FindFirst((dir + "/sAmE").c_str(), 0x16, r), 0);
  EXPECT_EQ(r.Name, "SAME");
}

TEST_F(Search, PipesDevicesAndLinksToFoldersArePassedOver) {
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
  // A link back to the folder that holds it: a caller going down into folders would never come
  // out.
  ASSERT_EQ(::symlink(dir.c_str(), (dir + "/loop").c_str()), 0);
  // The target is relative to the link's own folder, so it names the a.txt beside it.
  ASSERT_EQ(::symlink("a.txt", (dir + "/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("none", (dir + "/broken").c_str()), 0);
  auto names = Found(dir + "/*.*", 0x16);
  EXPECT_FALSE(names.count("fifo"));
  EXPECT_FALSE(names.count("loop"));
  EXPECT_FALSE(names.count("broken"));
  EXPECT_TRUE(names.count("link.txt")) << "a link to a file is read as the file";
}

// The folder listing may skip what is surely no folder, but gives the folders of the
// full search, in its order, whatever the mask.
TEST_F(Search, AFolderListingGivesTheFoldersOfTheFullSearchInOrder) {
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(dir.c_str(), (dir + "/loop").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (dir + "/near").c_str()), 0);
  ASSERT_EQ(::symlink("none", (dir + "/broken").c_str()), 0);
  for (const char* n : {"d1", "D2", ".d3"}) MakeFolder((dir + "/" + n).c_str());
  // Takes the starting function as a parameter, so both searches go through the same loop and
  // FindNext carries on either of them. Entries that are not folders are dropped here, since the
  // folder search may still return some.
  auto folders = [&](int (*first)(const char*, DWORD, FindRecord&), const std::string& pattern, DWORD mask) {
    std::vector<std::string> names;
    FindRecord r;
    for (int rc = first(pattern.c_str(), mask, r); rc == 0; rc = FindNext(r))
      if (r.Attributes & FaDirectory) names.push_back(r.Name);
    return names;
  };
  for (DWORD mask : {DWORD{0}, DWORD{2}, DWORD{6}, DWORD{0x10}, DWORD{0x16}}) {
    for (const char* pattern : {"/*.*", "/d*", "/sub", "/loop"}) {
      std::vector<std::string> full = folders(FindFirst, dir + pattern, mask);
      EXPECT_EQ(folders(FindFirstFolders, dir + pattern, mask), full) << pattern << " mask " << mask;
    }
  }
  // Two empty lists would also be equal, so this makes sure that folders were found: d1 and D2,
  // but not .d3, which starts with a dot.
  EXPECT_EQ(folders(FindFirstFolders, dir + "/d*", 0x16).size(), 2u);
}

TEST_F(Search, AMissingFolderOrAnEmptyResultEndsTheSearch) {
  FindRecord r;
  EXPECT_EQ(FindFirst((dir + "/none/*.*").c_str(), 0x16, r), -1);
  EXPECT_EQ(IoLastError(), IoNotFound);
  EXPECT_EQ(FindFirst((dir + "/*.zip").c_str(), 0x16, r), -1);
  // Going on after a start that found nothing is allowed and says again that there is nothing.
  EXPECT_EQ(FindNext(r), -1);
  // A search can be closed early and the record reused.
  ASSERT_EQ(FindFirst((dir + "/*.*").c_str(), 0x16, r), 0);
  FindClose(r);
  EXPECT_EQ(FindNext(r), -1);
  EXPECT_EQ(FindFirst((dir + "/a.txt").c_str(), 0, r), 0);
}

// A folder that cannot be read never passes for an empty one; a missing one, or a path
// through a file, simply has nothing to list.
TEST(SearchUnprivileged, AFolderThatCannotBeReadEndsTheSearchAsUnreadable) {
  testenv::Unprivileged nobody;
  const std::string base = nobody.Dir();
  auto body = [&] {
    std::string out;
    // Runs a search to its end and writes one line: the pattern without the base folder, whether
    // the record says unreadable, and the last error. The error is read before anything else can
    // change it.
    auto search = [&](const std::string& pattern, bool folders = false) {
      FindRecord r;
      int rc = folders ? FindFirstFolders(pattern.c_str(), 0x16, r) : FindFirst(pattern.c_str(), 0x16, r);
      while (rc == 0) rc = FindNext(r);
      out += pattern.substr(base.size()) + (r.Unreadable ? " unreadable " : " ended ") + std::to_string(IoLastError()) +
             "\n";
    };
    for (const char* f : {"closed", "unsearchable", "open"}) {
      testenv::WriteFile(base + f + "/file", "x");
      MakeFolder((base + f + "/sub").c_str());
    }
    ::symlink("/nowhere", (base + "open/broken").c_str());
    ::chmod((base + "closed").c_str(), 0);
    ::chmod((base + "unsearchable").c_str(), 0444);
    // Mode 0 hides even the names. With 0444 the names can be listed, but without the search bit
    // the entries cannot be looked at, and that must count as unreadable too, also in the folder
    // search.
    search(base + "closed/*.*");
    search(base + "closed/file");
    search(base + "unsearchable/*.*");
    search(base + "unsearchable/*.*", true);
    search(base + "unsearchable/file");
    // The broken link in this folder must not make it look unreadable.
    search(base + "open/*.*");
    search(base + "missing/*.*");
    search(base + "open/file/*.*");
    // ListNames has no record to mark, so it tells an unreadable folder by returning false. The
    // modes are opened again afterwards so that the folders can be cleared away.
    std::vector<std::string> names;
    out += ListNames((base + "closed").c_str(), names) ? "listed\n" : "not listed\n";
    ::chmod((base + "closed").c_str(), 0755);
    ::chmod((base + "unsearchable").c_str(), 0755);
    return out;
  };
  std::string out;
  TARNOVA_RUN_UNPRIVILEGED(nobody, body, out);
  EXPECT_EQ(out,
            "closed/*.* unreadable 5\n"
            "closed/file unreadable 5\n"
            "unsearchable/*.* unreadable 5\n"
            "unsearchable/*.* unreadable 5\n"
            "unsearchable/file unreadable 5\n"
            "open/*.* ended 2\n"
            "missing/*.* ended 2\n"
            "open/file/*.* ended 3\n"
            "not listed\n");
}

struct WildCase {
  const char* pattern;
  const char* name;
  bool match;
};
class Wildcards : public ::testing::TestWithParam<WildCase> {};
TEST_P(Wildcards, FollowTheSystemRules) {
  EXPECT_EQ(WildcardMatch(GetParam().pattern, GetParam().name), GetParam().match)
      << GetParam().pattern << " ~ " << GetParam().name;
}
INSTANTIATE_TEST_SUITE_P(
    Rules, Wildcards,
    ::testing::Values(WildCase{"*", "", true}, WildCase{"*", "abc", true}, WildCase{"a*c", "abbbc", true},
                      WildCase{"a*c", "abcd", false}, WildCase{"?", "", false}, WildCase{"??", "ab", true},
                      WildCase{"ABC", "abc", true}, WildCase{"abc", "ABC", true},
                      WildCase{"\xc3\xa9", "\xc3\x89", false}, WildCase{"*x*y", "axbxcy", true},
                      WildCase{"*.doc", "report@1234.doc", true}, WildCase{"report@*.doc", "report@1234.doc", true},
                      WildCase{"report@*.doc", "report.doc", false}),
    [](const auto& info) {
      return testenv::PatternName(info.param.pattern) + "_" + testenv::PatternName(info.param.name);
    });

}  // namespace

namespace {

std::vector<std::string> g_refused;
void NoteRefused(const char* path) { g_refused.emplace_back(path); }

class BelowATopFolder : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    IoResolveByComponentsForTesting(GetParam());
    IoSetLinkRefusedHook(&NoteRefused);
    g_refused.clear();
  }
  void TearDown() override {
    IoResolveByComponentsForTesting(false);
    IoSetLinkRefusedHook(nullptr);
  }
};

// Below a registered top folder no call goes through a link, wherever it stands on the
// way; the link to the top folder itself is the user's set-up and is followed.
TEST_P(BelowATopFolder, NoCallGoesThroughALinkOnTheWay) {
  std::string real = testenv::MakeDir("real"), outside = testenv::MakeDir("outside");
  std::string top = testenv::MakeDir("links") + "/top";
  ASSERT_EQ(::symlink(real.c_str(), top.c_str()), 0);
  testenv::WriteFile(outside + "/f", "outside");
  ::chmod((outside + "/f").c_str(), 0444);
  testenv::WriteFile(real + "/a/x", "x");
  ASSERT_EQ(::symlink(outside.c_str(), (real + "/l").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/f").c_str(), (real + "/a/lf").c_str()), 0);
  ASSERT_TRUE(IoEnterTopFolder((top + "/").c_str()));

  FileHandle inside(FileOpen((top + "/a/x").c_str(), OpenMode::Read));
  EXPECT_TRUE(inside.IsOpen()) << "the top folder's own link is followed";
  FileHandle own(FileOpen((top + "/a/lf").c_str(), OpenMode::Read));
  EXPECT_TRUE(own.IsOpen()) << "a link of the running user's own, at the end, is followed";

  std::string through = top + "/l/f";
  EXPECT_EQ(FileOpen(through.c_str(), OpenMode::Read), -1);
  EXPECT_EQ(IoLastError(), IoLinkNotFollowed);
  EXPECT_FALSE(UnlinkFile(through.c_str()));
  EXPECT_FALSE(MakeFolder((top + "/l/new").c_str()));
  EXPECT_FALSE(RenamePath((top + "/a/x").c_str(), (top + "/l/x").c_str()));
  EXPECT_FALSE(SetFileAttributesA((top + "/a/lf").c_str(), 0)) << "a mode is never changed through a link";
  EXPECT_FALSE(SetDosTimeByPath((top + "/a/lf").c_str(), (44 << 9) | (1 << 5) | 1, 0));
  FileReplacement copy;
  EXPECT_FALSE(copy.Open((top + "/l/g").c_str()));
  std::vector<std::string> names;
  EXPECT_FALSE(ListNames((top + "/l").c_str(), names));
  EXPECT_EQ(g_refused.size(), 8u) << ::testing::PrintToString(g_refused);
  EXPECT_EQ(FileOpen((top + "/a/../../outside/f").c_str(), OpenMode::Read), -1) << "nor above the top folder";
  EXPECT_EQ(g_refused.front(), through);

  std::vector<std::string> left;
  ASSERT_TRUE(ListNames(outside.c_str(), left));
  EXPECT_EQ(left, std::vector<std::string>{"f"});
  struct stat st;
  ASSERT_EQ(::stat((outside + "/f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_TRUE(testenv::Exists(real + "/a/x"));

  // Once the run has left, paths are used as they stand again.
  IoLeaveTopFolder(top.c_str());
  FileHandle after(FileOpen(through.c_str(), OpenMode::Read));
  EXPECT_TRUE(after.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Resolution, BelowATopFolder, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ByComponents" : "Openat2"; });

}  // namespace

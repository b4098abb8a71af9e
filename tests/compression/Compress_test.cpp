#include "compression/Compress.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>

#include "engine/Config.h"
#include "engine/File.h"
#include "engine/Services.h"
#include "engine/console.h"
#include "platform/win32/Io.h"
#include "tests/common/TestEnv.h"
#include "tests/compression/CodecSupport.h"

using codectest::ConsoleCapture;
using codectest::Line;

namespace {

// The flag is false for the decoder's "invalid compressed data" lines, which stay in English
// whatever Francais says, and true for the other lines expected here.
Line Own(const std::string& text) { return {text, false}; }
Line Red(const std::string& text) { return {text, true}; }

// 15 March 2024, 10:20:30 local time.
deffic Entree(bool compresse = false) {
  deffic e(compresse);
  // Packed DOS date: the year counts from 1980 in the top seven bits, so 44 is 2024, followed by
  // four bits of month and five of day.
  e.date = static_cast<std::uint16_t>((44 << 9) | (3 << 5) | 15);
  // Seconds are stored in steps of two, so 15 means 30 seconds. An odd second could not be
  // represented and would never equal EntreeTime().
  e.heure = static_cast<std::uint16_t>((10 << 11) | (20 << 5) | 15);
  return e;
}

// The entry's date and time in the tests' time zone (Europe/Paris): 2024-03-15 10:20:30 +01.
std::time_t EntreeTime() { return 1710494430; }

// Gives 0 when stat fails. That matches no date expected here, so a missing file fails the date
// checks.
std::time_t ModificationTime(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// readdir promises no order, so the names are sorted before they are compared with literal lists.
// A folder that cannot be opened gives an empty list.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void MakeReadOnly(const std::string& path) { ::chmod(path.c_str(), 0444); }

// ---------------------------------------------------------------- temporary file name

class ScopedEnv {
 public:
  // Clears the three variables so that a case starts with none of them set, whatever the machine
  // running the tests has.
  ScopedEnv() {
    for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
      const char* v = std::getenv(name);
      // The value is copied before unsetenv, because the pointer from getenv may not outlive the
      // change. An empty optional means "was not set", which the destructor must restore
      // differently from "was set to an empty text".
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct TempCase {
  const char* name;
  const char* temp;
  const char* tmp;
  const char* tmpdir;
  const char* expected;  // the folder that holds the file, below the test's own
};

class TempFileNameCase : public ::testing::TestWithParam<TempCase> {};

TEST_P(TempFileNameCase, IsAFileOfItsOwnInTheFolderTheEnvironmentNames) {
  std::string root = testenv::MakeDir("temps");
  for (const char* folder : {"a", "b", "c"}) ::mkdir((root + "/" + folder).c_str(), 0755);
  ScopedEnv env;
  const TempCase& c = GetParam();
  if (c.temp) ::setenv("TEMP", (root + "/" + c.temp).c_str(), 1);
  if (c.tmp) ::setenv("TMP", (root + "/" + c.tmp).c_str(), 1);
  if (c.tmpdir) ::setenv("TMPDIR", (root + "/" + c.tmpdir).c_str(), 1);
  std::string path = TempFileName();
  std::string folder = root + "/" + c.expected + "/";
  ASSERT_EQ(path.rfind(folder + "tarnova-", 0), 0u) << path;
  EXPECT_EQ(path.size(), folder.size() + std::string("tarnova-XXXXXX.tmp").size()) << path;
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TempFileName(), path) << "one file for the run";
  RetireFichierTemporaire();
  EXPECT_FALSE(testenv::Exists(path)) << "removed when the run ends";
}

INSTANTIATE_TEST_SUITE_P(Cases, TempFileNameCase,
                         ::testing::Values(TempCase{"temp_first", "a", "b", "c", "a"},
                                           TempCase{"tmp_next", nullptr, "b", "c", "b"},
                                           TempCase{"tmpdir_then", nullptr, nullptr, "c", "c"},
                                           TempCase{"trailing_slash", "a/", nullptr, nullptr, "a/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two runs at once verify through files of their own: another run's file, whatever its
// name, is neither read nor written.
TEST(TempFile, AnotherRunsFileIsLeftAlone) {
  std::string root = testenv::MakeDir("shared");
  ScopedEnv env;
  ::setenv("TEMP", root.c_str(), 1);
  testenv::WriteFile(root + "/tarnova.tmp", "another run's copy");
  std::string other = TempFileName();
  ASSERT_FALSE(other.empty());
  testenv::WriteFile(other, "another run's copy");
  // This run, as a second process would see it: nothing made yet.
  RetireFichierTemporaire();
  testenv::WriteFile(other, "another run's copy");
  std::string mine = TempFileName();
  EXPECT_NE(mine, other);
  EXPECT_NE(mine, root + "/tarnova.tmp");
  std::string plain = codectest::MixedBytes(5000, 3);
  testenv::WriteFile(root + "/plain", plain);
  deffic e = Entree();
  ASSERT_TRUE(CompressFile("gzip -9", (root + "/plain").c_str(), (root + "/stored").c_str(), &e));
  ConsoleCapture console;
  EXPECT_TRUE(CompareCompressed("gzip -9", (root + "/plain").c_str(), (root + "/stored").c_str(), &e, 1));
  EXPECT_TRUE(testenv::ReadFile(mine) == plain);
  EXPECT_EQ(testenv::ReadFile(other), "another run's copy");
  EXPECT_EQ(testenv::ReadFile(root + "/tarnova.tmp"), "another run's copy");
  RetireFichierTemporaire();
}

// ---------------------------------------------------------------- copies

class CompressedCopies : public ::testing::Test {
 protected:
  void SetUp() override { dir = testenv::MakeDir("copies"); }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string dir;
  ConsoleCapture console;
};

TEST_F(CompressedCopies, RoundTripKeepsBytesAndDatesBothWays) {
  std::string source = codectest::MixedBytes(300000, 4);
  testenv::WriteFile(Path("report.doc"), source);
  deffic e = Entree();
  // In the stored name, 493e0 is the source's size in hexadecimal: 300000 bytes.
  ASSERT_TRUE(CompressFile("gzip -9", Path("report.doc").c_str(), Path("report@493e0.doc").c_str(), &e));
  EXPECT_EQ(ModificationTime(Path("report@493e0.doc")), EntreeTime());
  // The copy goes in through standard input because gzip judges a named file by its suffix and
  // would pass over one ending in .doc.
  EXPECT_EQ(codectest::Shell(codectest::GzipPath() + " -t < " + codectest::Quote(Path("report@493e0.doc"))), 0);

  testenv::WriteFile(Path("restored.doc"), "an older file to be replaced");
  ASSERT_TRUE(DecompressFile("gzip -9", Path("report@493e0.doc").c_str(), Path("restored.doc").c_str(), &e));
  EXPECT_TRUE(testenv::ReadFile(Path("restored.doc")) == source);
  EXPECT_EQ(ModificationTime(Path("restored.doc")), EntreeTime());
  EXPECT_TRUE(console.Lines().empty());
  // No temporary file is left beside the copies.
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"report.doc", "report@493e0.doc", "restored.doc"}));
}

TEST_F(CompressedCopies, WithoutAnEntryTheFilesKeepTheirWriteTime) {
  testenv::WriteFile(Path("a"), "abc");
  ASSERT_TRUE(CompressFile("gzip -9", Path("a").c_str(), Path("a@3").c_str(), nullptr));
  ASSERT_TRUE(DecompressFile("gzip -9", Path("a@3").c_str(), Path("b").c_str(), nullptr));
  EXPECT_EQ(testenv::ReadFile(Path("b")), "abc");
  // With a null entry no date is applied, so the file keeps the present time, which is later than
  // the March 2024 of EntreeTime().
  EXPECT_GT(ModificationTime(Path("b")), EntreeTime());
}

// One copy that must fail. The expected lines come from a function because they contain the
// folder's path, which is not known until the test creates it.
struct Failure {
  const char* name;
  bool francais;
  bool compress;
  std::function<void(const std::string& dir)> prepare;  // makes the failure happen
  std::function<std::vector<Line>(const std::string& dir)> lines;
};

// Source "S" (missing unless prepare writes it) and destination "D" in the folder.
std::vector<Failure> Failures() {
  auto sound = [](const std::string& d) { testenv::WriteFile(d + "/S", "plain bytes"); };
  auto readOnlyDestination = [](const std::string& d, bool compress) {
    testenv::WriteFile(d + "/S", compress ? std::string("plain bytes") : codectest::Compress("plain bytes"));
    testenv::WriteFile(d + "/D", "old");
    MakeReadOnly(d + "/D");
  };
  return {
      {"compress_missing_source_fr", true, true, [](const std::string&) {},
       [](const std::string& d) {
         return std::vector<Line>{Red("impossible d'ouvrir " + d + "/S en lecture : non trouvé"),
                                  Red("erreur écriture " + d + "/D")};
       }},
      {"compress_missing_source_en", false, true, [](const std::string&) {},
       [](const std::string& d) {
         return std::vector<Line>{Red("unable to open " + d + "/S in reading: not found"),
                                  Red("writting error on " + d + "/D")};
       }},
      {"decompress_missing_source_fr", true, false, [](const std::string&) {},
       [](const std::string& d) {
         return std::vector<Line>{Red("impossible d'ouvrir " + d + "/S en lecture : non trouvé"),
                                  Red("erreur écriture " + d + "/D")};
       }},
      {"decompress_missing_source_en", false, false, [](const std::string&) {},
       [](const std::string& d) {
         return std::vector<Line>{Red("unable to open " + d + "/S for reading: not found"),
                                  Red("writting error on " + d + "/D")};
       }},
      {"compress_read_only_destination_fr", true, true, [=](const std::string& d) { readOnlyDestination(d, true); },
       [](const std::string& d) {
         return std::vector<Line>{Red("impossible d'ouvrir " + d + "/D en ecriture : accès refusé"),
                                  Red("erreur écriture " + d + "/D")};
       }},
      {"decompress_read_only_destination_en", false, false,
       [=](const std::string& d) { readOnlyDestination(d, false); },
       [](const std::string& d) {
         return std::vector<Line>{Red("unable to open " + d + "/D in writting: access denied"),
                                  Red("writting error on " + d + "/D")};
       }},
      {"compress_destination_is_a_folder", true, true,
       [=](const std::string& d) {
         sound(d);
         ::mkdir((d + "/D").c_str(), 0755);
       },
       [](const std::string& d) {
         return std::vector<Line>{Red("impossible d'ouvrir " + d + "/D en ecriture : accès refusé"),
                                  Red("erreur écriture " + d + "/D")};
       }},
      {"decompress_ten_bytes_fr", true, false,
       [](const std::string& d) { testenv::WriteFile(d + "/S", codectest::Compress("x").substr(0, 10)); },
       [](const std::string& d) {
         return std::vector<Line>{Red(d + "/S: fin de fichier inattendue"),
                                  Own(d + "/S: invalid compressed data--format violated"),
                                  Red("compression erreur sur " + d + "/D "), Red("erreur écriture " + d + "/D")};
       }},
      {"decompress_crc_error_en", false, false,
       [](const std::string& d) {
         std::string m = codectest::Compress("plain bytes");
         m[m.size() - 8] ^= 0x40;
         testenv::WriteFile(d + "/S", m);
       },
       [](const std::string& d) {
         return std::vector<Line>{Own(d + "/S: invalid compressed data--crc error"),
                                  Red("compression error on " + d + "/D "), Red("writting error on " + d + "/D")};
       }},
  };
}

class CopyFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(CopyFailure, IsReportedAndLeavesTheDestinationAsItWas) {
  const Failure& f = GetParam();
  std::string dir = testenv::MakeDir("failure");
  f.prepare(dir);
  std::string before = testenv::ReadFile(dir + "/D");
  bool existed = testenv::Exists(dir + "/D");
  std::vector<std::string> namesBefore = Names(dir);
  // Created after prepare, so that the lines checked are those of the copy. The descriptors are
  // counted later still, so one opened by the capture would not look like a leak.
  ConsoleCapture console;
  Francais = f.francais;
  deffic e = Entree();
  std::string s = dir + "/S", d = dir + "/D";
  int descriptors = testenv::OpenDescriptors();
  bool ok = f.compress ? CompressFile("gzip -9", s.c_str(), d.c_str(), &e)
                       : DecompressFile("gzip -9", s.c_str(), d.c_str(), &e);
  // Reset before the checks, since later tests in the same process expect French messages.
  Francais = true;
  EXPECT_FALSE(ok);
  EXPECT_EQ(console.Lines(), f.lines(dir));
  // The destination may have been absent, a read-only file or a folder; in each case it must
  // exist, or not, as it did before the call.
  EXPECT_EQ(testenv::Exists(d), existed);
  EXPECT_EQ(testenv::ReadFile(d), before);
  // Nothing is left behind, nothing is dated, nothing is left open.
  EXPECT_EQ(Names(dir), namesBefore);
  EXPECT_EQ(testenv::OpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyFailure, ::testing::ValuesIn(Failures()),
                         [](const auto& info) { return std::string(info.param.name); });

// An end signal (StopImmediat) abandons a copy in either direction: the file it would
// replace stays as it was, no temporary is left, and nothing is said (the run's "Stop"
// says it).
TEST_F(CompressedCopies, AnEndSignalAbandonsTheCopyEitherWay) {
  std::string plain = codectest::MixedBytes(300000, 5);
  testenv::WriteFile(Path("plain"), plain);
  testenv::WriteFile(Path("member"), codectest::Compress(plain));
  for (bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "compression" : "restore");
    testenv::WriteFile(Path("kept"), "the version in place");
    console.Clear();
    options_travail.Stop = StopImmediat;
    bool copied = compress ? CompressFile("gzip -9", Path("plain").c_str(), Path("kept").c_str(), nullptr)
                           : DecompressFile("gzip -9", Path("member").c_str(), Path("kept").c_str(), nullptr);
    options_travail.Stop = 0;
    EXPECT_FALSE(copied);
    EXPECT_EQ(testenv::ReadFile(Path("kept")), "the version in place");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"kept", "member", "plain"}));
    EXPECT_TRUE(console.Lines().empty());
  }
}

TEST_F(CompressedCopies, ADamagedCopyDoesNotDestroyTheFileItWouldReplace) {
  std::string member = codectest::Compress(codectest::MixedBytes(200000, 3));
  // Half a member starts like a sound one, so decoding can go a long way before the input runs
  // out. The file to be replaced must therefore stay untouched until the whole member has been
  // checked.
  testenv::WriteFile(Path("copy.gz"), member.substr(0, member.size() / 2));
  testenv::WriteFile(Path("precious"), "the only good version");
  EXPECT_FALSE(DecompressFile("gzip -9", Path("copy.gz").c_str(), Path("precious").c_str(), nullptr));
  EXPECT_EQ(testenv::ReadFile(Path("precious")), "the only good version");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"copy.gz", "precious"}));
  // The codec recovers: the next sound copy restores over the same file.
  testenv::WriteFile(Path("copy.gz"), codectest::Compress("new version"));
  // Drops the lines of the failed attempt, so that the final check speaks for the second copy
  // alone.
  console.Clear();
  EXPECT_TRUE(DecompressFile("gzip -9", Path("copy.gz").c_str(), Path("precious").c_str(), nullptr));
  EXPECT_EQ(testenv::ReadFile(Path("precious")), "new version");
  EXPECT_TRUE(console.Lines().empty());
}

// The source's device fails part way (an I/O error), or the source is rewritten while
// it is read, keeping its size and its date to the 2-second unit: either copy would be
// short or torn, and stored under the name that carries the listed size, no later save
// would copy it again. The stored copy already there stays.
struct Interrupted {
  const char* what;
  int error;  // the read's error, or 0 for a rewrite
  std::function<std::vector<Line>(const std::string& source, const std::string& stored)> lines;
};

void PrintTo(const Interrupted& c, std::ostream* os) { *os << c.what; }

class InterruptedRead : public CompressedCopies, public ::testing::WithParamInterface<Interrupted> {};

TEST_P(InterruptedRead, KeepsTheStoredCopy) {
  const Interrupted& c = GetParam();
  std::string plain = codectest::RandomBytes(200000, 7);
  testenv::WriteFile(Path("source"), plain);
  std::string old = codectest::Compress("the stored copy");
  testenv::WriteFile(Path("stored"), old);
  struct stat before;
  ASSERT_EQ(::stat(Path("source").c_str(), &before), 0);
  std::function<void()> rewrite;
  if (c.error == 0) {
    rewrite = [&] {
      testenv::WriteFile(Path("source"), codectest::RandomBytes(200000, 8));
      timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
      times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
      ::utimensat(AT_FDCWD, Path("source").c_str(), times, 0);
    };
  }
  IoSetReadFault(Path("source").c_str(), 70000, c.error, rewrite);
  deffic e = Entree();
  bool copied = CompressFile("gzip -9", Path("source").c_str(), Path("stored").c_str(), &e);
  IoClearReadFault();
  EXPECT_FALSE(copied);
  EXPECT_TRUE(testenv::ReadFile(Path("stored")) == old);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"source", "stored"}));
  EXPECT_EQ(console.Lines(), c.lines(Path("source"), Path("stored")));
}

INSTANTIATE_TEST_SUITE_P(Cases, InterruptedRead,
                         ::testing::Values(Interrupted{"read_error", EIO,
                                                       [](const std::string& s, const std::string& d) {
                                                         return std::vector<Line>{
                                                             Red(s + " : erreur : " + std::strerror(EIO)),
                                                             Red("compression erreur sur " + d + " "),
                                                             Red("erreur écriture " + d)};
                                                       }},
                                           Interrupted{
                                               "rewritten", 0,
                                               [](const std::string& s, const std::string& d) {
                                                 return std::vector<Line>{
                                                     Red("fichier modifié pendant la copie, copie abandonnée : " + s),
                                                     Red("erreur écriture " + d)};
                                               }}),
                         [](const auto& info) { return std::string(info.param.what); });

// A file system that refuses to grow the file past a few kilobytes, in a child process.
TEST(CompressedCopiesFull, AWriteThatFailsIsAFailedCopyAndTheOldCopyStays) {
  std::string dir = testenv::MakeDir("full");
  testenv::WriteFile(dir + "/source", codectest::RandomBytes(100000, 6));
  testenv::WriteFile(dir + "/member", codectest::Compress(codectest::RandomBytes(100000, 6)));
  testenv::WriteFile(dir + "/old", "old copy");
  for (bool compress : {true, false}) {
    auto child = [&] {
      codectest::LimitFileSizeInChild(20000);
      ConsoleCapture console;
      std::string d = dir + "/old";
      bool ok = compress ? CompressFile("gzip -9", (dir + "/source").c_str(), d.c_str(), nullptr)
                         : DecompressFile("gzip -9", (dir + "/member").c_str(), d.c_str(), nullptr);
      // The first refused write says why, once; the copy then stops as a failed one.
      bool reported =
          console.Lines() == std::vector<Line>{Red(d + " : erreur : " + std::strerror(EFBIG)),
                                               Red("compression erreur sur " + d + " "), Red("erreur écriture " + d)};
      std::_Exit(!ok && reported ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "") << (compress ? "compress" : "decompress");
    EXPECT_EQ(testenv::ReadFile(dir + "/old"), "old copy");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"member", "old", "source"}));
  }
}

// ---------------------------------------------------------------- verification

TEST_F(CompressedCopies, WithoutAMethodTheFilesAreComparedAsTheyStand) {
  testenv::WriteFile(Path("a"), "same");
  testenv::WriteFile(Path("b"), "same");
  testenv::WriteFile(Path("c"), "diff");
  deffic e = Entree(true);
  std::string temp = TempFileName();
  EXPECT_TRUE(CompareCompressed(nullptr, Path("a").c_str(), Path("b").c_str(), &e, 1));
  EXPECT_FALSE(CompareCompressed(nullptr, Path("a").c_str(), Path("c").c_str(), &e, 0));
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("<> " + Path("c"))});
  EXPECT_EQ(testenv::ReadFile(temp), "") << "left alone";
}

TEST_F(CompressedCopies, TheCompressedSideIsComparedThroughTheTemporaryFile) {
  std::string plain = codectest::MixedBytes(100000, 12);
  testenv::WriteFile(Path("plain"), plain);
  testenv::WriteFile(Path("other"), plain.substr(0, 99999) + "!");
  deffic e = Entree();
  ASSERT_TRUE(CompressFile("gzip -9", Path("plain").c_str(), Path("stored").c_str(), &e));
  std::string temp = TempFileName();
  struct stat st;
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  const ino_t made = st.st_ino;

  // The second side compressed (a save's verification).
  EXPECT_TRUE(CompareCompressed("gzip -9", Path("plain").c_str(), Path("stored").c_str(), &e, 1));
  EXPECT_FALSE(CompareCompressed("gzip -9", Path("other").c_str(), Path("stored").c_str(), &e, 1));
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("<> " + Path("stored"))});
  // The first side compressed, told by the entry (a restore's verification).
  console.Clear();
  deffic stored = Entree(true);
  EXPECT_TRUE(CompareCompressed("gzip -9", Path("stored").c_str(), Path("plain").c_str(), &stored, 0));
  EXPECT_TRUE(console.Lines().empty());

  // The temporary file stays, dated by the entry, readable by its owner only. It is
  // rewritten in place, never replaced: nothing it holds is worth a flush to disk.
  EXPECT_EQ(TempFileName(), temp);
  EXPECT_TRUE(testenv::ReadFile(temp) == plain);
  EXPECT_EQ(ModificationTime(temp), EntreeTime());
  ASSERT_EQ(::stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_ino, made) << "the same file, written again";
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"other", "plain", "stored"}));
}

// Whoever may write the temporary folder can put something at the temporary's name: a
// link to a file of the user's, a pipe, a second name of such a file, a file of their
// choosing. Put there between two verifications, it is neither written, nor waited on,
// nor removed, and the next verification still gives the right answer; put there while
// a stored copy is decompressed, it is not what the source is compared with (it holds
// the very bytes the verification expects, so a damaged copy would pass).
struct Intruder {
  const char* what;
  bool duringDecompression;
};

void PrintTo(const Intruder& c, std::ostream* os) {
  *os << c.what << (c.duringDecompression ? " during the decompression" : " between two verifications");
}

class TakenTemporary : public CompressedCopies, public ::testing::WithParamInterface<Intruder> {};

TEST_P(TakenTemporary, IsNeitherWrittenNorRead) {
  const Intruder& c = GetParam();
  const std::string what = c.what;
  std::string plain = codectest::MixedBytes(100000, 21);
  std::string mine = c.duringDecompression ? plain : std::string("a file of the user's");
  testenv::WriteFile(Path("plain"), plain);
  testenv::WriteFile(Path("mine"), mine);
  ASSERT_EQ(::chmod(Path("mine").c_str(), 0600), 0);
  deffic e = Entree();
  ASSERT_TRUE(CompressFile("gzip -9", Path("plain").c_str(), Path("stored").c_str(), &e));
  std::string damaged = plain;
  damaged[50000] ^= 1;
  testenv::WriteFile(Path("damaged"), codectest::Compress(damaged));
  std::string temp = TempFileName();
  ASSERT_FALSE(temp.empty());
  auto intrude = [&] {
    ::unlink(temp.c_str());
    int made = 0;
    if (what == "a link") made = ::symlink(Path("mine").c_str(), temp.c_str());
    if (what == "a pipe") made = ::mkfifo(temp.c_str(), 0600);
    if (what == "a hard link") made = ::link(Path("mine").c_str(), temp.c_str());
    if (what == "a file") testenv::WriteFile(temp, plain);
    ASSERT_EQ(made, 0) << std::strerror(errno);
  };
  if (c.duringDecompression) {
    IoSetReadFault(Path("damaged").c_str(), 100, 0, intrude);
    EXPECT_FALSE(CompareCompressed("gzip -9", Path("plain").c_str(), Path("damaged").c_str(), &e, 1));
    IoClearReadFault();
    EXPECT_EQ(console.Lines(), std::vector<Line>{Red("<> " + Path("damaged"))});
  } else {
    intrude();
    EXPECT_TRUE(CompareCompressed("gzip -9", Path("plain").c_str(), Path("stored").c_str(), &e, 1));
    EXPECT_TRUE(console.Lines().empty());
    EXPECT_NE(TempFileName(), temp) << "a new file of its own";
  }
  EXPECT_TRUE(testenv::ReadFile(Path("mine")) == mine);
  RetireFichierTemporaire();
  struct stat st;
  EXPECT_EQ(::lstat(temp.c_str(), &st), 0) << "what took the name is left there";
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenTemporary,
                         ::testing::Values(Intruder{"a link", false}, Intruder{"a pipe", false},
                                           Intruder{"a hard link", false}, Intruder{"a link", true},
                                           Intruder{"a hard link", true}, Intruder{"a file", true}),
                         [](const auto& info) {
                           return testenv::CaseName(std::string(info.param.what) +
                                                    (info.param.duringDecompression ? " during" : " between"));
                         });

TEST_F(CompressedCopies, ADamagedCompressedSideFailsTheVerification) {
  std::string member = codectest::Compress("verified bytes");
  // The last byte is the top byte of the stored length: 14 becomes 14 + 2^24, or 16777230. The CRC
  // still agrees, so the length check is what refuses the member.
  member[member.size() - 1] ^= 1;
  testenv::WriteFile(Path("stored"), member);
  testenv::WriteFile(Path("plain"), "verified bytes");
  deffic e = Entree();
  std::string temp = TempFileName();
  int descriptors = testenv::OpenDescriptors();
  EXPECT_FALSE(CompareCompressed("gzip -9", Path("plain").c_str(), Path("stored").c_str(), &e, 1));
  EXPECT_EQ(testenv::OpenDescriptors(), descriptors);
  // The failed decompression reports against the temporary file, its destination, and the
  // comparison then adds its own "<>" line for the stored file.
  EXPECT_EQ(console.Lines(), (std::vector<Line>{Own(Path("stored") + ": invalid compressed data--length error"),
                                                Red("compression erreur sur " + temp + " "),
                                                Red("erreur écriture " + temp), Red("<> " + Path("stored"))}));
}

TEST_F(CompressedCopies, TheEngineReachesThemOnceInstalled) {
  InstalleCopiesCompressees();
  // An assertion that stops the test, because the calls below go through this pointer.
  ASSERT_NE(CopiesCompressees, nullptr);
  testenv::WriteFile(Path("a"), "through the engine's interface");
  deffic e = Entree();
  EXPECT_TRUE(CopiesCompressees->CompressFile("gzip -9", Path("a").c_str(), Path("a@1e").c_str(), &e));
  EXPECT_TRUE(CopiesCompressees->CompareCompressed("gzip -9", Path("a").c_str(), Path("a@1e").c_str(), &e, 1));
  EXPECT_TRUE(CopiesCompressees->DecompressFile("gzip -9", Path("a@1e").c_str(), Path("b").c_str(), &e));
  EXPECT_EQ(testenv::ReadFile(Path("b")), "through the engine's interface");
}

}  // namespace

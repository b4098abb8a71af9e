#include "engine/Chemins.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Config.h"
#include "platform/win32/Io.h"
#include "tests/common/TestEnv.h"
#include "tests/engine/EngineSupport.h"

using namespace enginetest;

namespace {

struct JoinCase {
  const char* what;
  std::string folder, name;
  bool joined;
  std::string path;
};

void PrintTo(const JoinCase& c, std::ostream* os) { *os << c.what; }

class Join : public ::testing::TestWithParam<JoinCase> {
 protected:
  void SetUp() override { Francais = true; }
  Console console;
};

// A path is joined whole or refused, never cut: a cut one could name another file.
TEST_P(Join, JoinsWholeOrRefusesWithoutCutting) {
  const JoinCase& c = GetParam();
  std::string path = "left alone";
  EXPECT_EQ(joint_chemin(path, c.folder, c.name), c.joined);
  if (c.joined) {
    EXPECT_EQ(path, c.path);
    EXPECT_TRUE(console.Lines().empty());
  } else {
    EXPECT_EQ(path, "left alone");
    // Said once in red, as much of it as a console line holds.
    std::vector<Line> lines = console.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].red);
    EXPECT_EQ(lines[0].text.rfind("chemin trop long, ignoré : /ddd", 0), 0u);
  }
}

const std::string kLong(IoMaxPath - 5, 'd');

INSTANTIATE_TEST_SUITE_P(
    Cases, Join,
    ::testing::Values(JoinCase{"folder with its separator", "/a/", "b", true, "/a/b"},
                      JoinCase{"folder without one", "/a", "b", true, "/a/b"},
                      JoinCase{"no folder", "", "b", true, "b"}, JoinCase{"empty name", "/a/", "", true, "/a/"},
                      // Only "/" separates here: a folder named x\ is a folder like any other.
                      JoinCase{"folder ending with a backslash", "/a/x\\", "*.*", true, "/a/x\\/*.*"},
                      JoinCase{"exactly the longest path", "/" + kLong, "abc", true, "/" + kLong + "/abc"},
                      JoinCase{"one byte longer", "/" + kLong, "abcd", false, "/" + kLong + "/abcd"}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

}  // namespace

namespace {

// A reason the program has no word of its own for was shown as a bare number ("erreur
// système 107"): it is the system's own text, in the language shown.
TEST(Reason, IsTheSystemsTextInTheLanguageShown) {
  Francais = false;
  IoSetErrno(EINVAL);
  EXPECT_EQ(raison_echec(), "Invalid argument");
  IoSetErrno(ENOTCONN);
  EXPECT_EQ(raison_echec(), "Transport endpoint is not connected");
  IoSetErrno(EACCES);
  EXPECT_EQ(raison_echec(), "access denied") << "the program's own words stay";
  Francais = true;
}

// French needs a French locale, which a fresh system may lack: the test makes one of its
// own, and reads it in a child, whose first look sees it.
TEST(Reason, IsInFrenchWhenFrenchIsShown) {
  if (!testenv::Exists("/usr/share/locale/fr/LC_MESSAGES/libc.mo"))
    GTEST_SKIP() << "the system's French texts are not installed (libc-l10n)";
  std::string locales = testenv::MakeDir("locales");
  std::string command = "localedef -i fr_FR -f UTF-8 '" + locales + "/fr_FR.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no French locale can be made here (localedef, locales)";
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("LOCPATH", locales.c_str(), 1);
    Francais = true;
    IoSetErrno(EINVAL);
    std::_Exit(raison_echec() == "Argument invalide" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

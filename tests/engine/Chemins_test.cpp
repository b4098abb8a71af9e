#include "engine/Chemins.h"

#include <gtest/gtest.h>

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

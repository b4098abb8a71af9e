// Who may read a copy: a backup, a compressed backup and a restore give each file and
// folder the permission bits of its source (plus the owner's write, and for a folder
// the owner's search), never the process's defaults.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "compression/Compress.h"
#include "engine/Config.h"
#include "engine/Walk.h"
#include "platform/win32/Io.h"
#include "tests/common/TestEnv.h"
#include "tests/compression/CodecSupport.h"

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

struct Case {
  unsigned mode;
  bool compressed;
};

std::string Describe(const ::testing::TestParamInfo<Case>& info) {
  char name[32];
  std::snprintf(name, sizeof name, "%04o_%s", info.param.mode, info.param.compressed ? "compressed" : "plain");
  return name;
}

class Permissions : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    InstalleCopiesCompressees();
    // No mask to hide a copy made with the defaults: what the copy gets is its own.
    oldMask = ::umask(0);
    source = testenv::MakeDir("source") + "/";
    backup = testenv::MakeDir("backup") + "/";
    target = testenv::MakeDir("target") + "/";
    unsigned mode = GetParam().mode;
    testenv::WriteFile(source + "private/secret.txt", "only mine\n");
    testenv::WriteFile(source + "run.sh", "#!/bin/sh\n");
    ::chmod((source + "private/secret.txt").c_str(), mode);
    ::chmod((source + "run.sh").c_str(), mode);
    ::chmod((source + "private").c_str(), mode | 0700);
  }
  void TearDown() override { ::umask(oldMask); }

  bool Run(int action, const std::string& from, const std::string& to) {
    std::memset(static_cast<void*>(&options_travail), 0, sizeof options_travail);
    options_travail.Action = static_cast<std::uint8_t>(action);
    options_travail.Compression = GetParam().compressed ? 1 : 0;
    options_travail.Comparer = 1;
    options_travail.CopierVerifier = 1;
    return traite_repertoire(from.c_str(), to.c_str(), "*.*", "", "", true, action != 1);
  }

  // The one file of a backup folder whose plain name starts with name.
  std::string Stored(const std::string& folder, const std::string& name) {
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().filename().string().rfind(name, 0) == 0) return e.path().string();
    return folder + name;
  }

  std::string source, backup, target;
  mode_t oldMask = 0;
  codectest::ConsoleCapture console;
};

TEST_P(Permissions, CopiesAndFoldersTakeTheirSourcesBitsThroughSaveAndRestore) {
  unsigned mode = GetParam().mode;
  unsigned fileMode = mode | 0200;
  unsigned folderMode = mode | 0700;

  ASSERT_TRUE(Run(0, source, backup));
  EXPECT_EQ(ModeOf(backup + "private"), folderMode);
  EXPECT_EQ(ModeOf(Stored(backup + "private/", "secret")), fileMode);
  EXPECT_EQ(ModeOf(Stored(backup, "run")), fileMode);
  // The verification's decompressed copy stays its owner's alone.
  if (GetParam().compressed) {
    ASSERT_TRUE(testenv::Exists(TempFileName()));
    EXPECT_EQ(ModeOf(TempFileName()) & 077, 0u);
  }

  ASSERT_TRUE(Run(1, backup, target));
  EXPECT_EQ(ModeOf(target + "private"), folderMode);
  EXPECT_EQ(ModeOf(target + "private/secret.txt"), fileMode);
  EXPECT_EQ(ModeOf(target + "run.sh"), fileMode) << "a restored script keeps its execute bits";
  EXPECT_EQ(testenv::ReadFile(target + "private/secret.txt"), "only mine\n");

  // A copy made again over an existing one takes the source's bits, not the old copy's.
  ::chmod((backup + "private").c_str(), 0777);
  std::string old = Stored(backup, "run");
  ::chmod(old.c_str(), 0666);
  testenv::WriteFile(source + "run.sh", "#!/bin/sh\nexit 0\n");
  ::chmod((source + "run.sh").c_str(), mode);
  ASSERT_TRUE(Run(0, source, backup));
  EXPECT_EQ(ModeOf(Stored(backup, "run")), fileMode);
}

INSTANTIATE_TEST_SUITE_P(Modes, Permissions,
                         ::testing::Values(Case{0600, false}, Case{0700, false}, Case{0755, false}, Case{0600, true},
                                           Case{0700, true}, Case{0755, true}),
                         Describe);

}  // namespace

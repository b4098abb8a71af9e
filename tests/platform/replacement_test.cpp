#include "platform/win32/Replacement.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>

#include "platform/win32/Io.h"
#include "tests/common/TestEnv.h"

namespace {

using Rules = FileReplacement::Rules;

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

bool Replace(const std::string& target, const std::string& bytes, const Rules& rules,
             const std::function<bool()>& beforeRename = {}) {
  FileReplacement r;
  if (!r.Open(target.c_str(), rules)) return false;
  return FileWrite(r.Handle(), bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size()) &&
         r.Finish(beforeRename);
}

mode_t Bits(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

Rules OwnFile() {
  Rules rules;
  rules.ownFile = true;
  return rules;
}

TEST(FileReplacement, ALinkFollowedStaysALinkAndItsTargetIsReplaced) {
  const std::string elsewhere = testenv::MakeDir("elsewhere");
  const std::string here = testenv::MakeDir("here");
  testenv::WriteFile(elsewhere + "/file", "old");
  ASSERT_EQ(symlink((elsewhere + "/file").c_str(), (here + "/file").c_str()), 0);
  Rules rules = OwnFile();
  rules.throughLink = true;
  ASSERT_TRUE(Replace(here + "/file", "new", rules));
  struct stat st;
  ASSERT_EQ(lstat((here + "/file").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testenv::ReadFile(elsewhere + "/file"), "new");
  EXPECT_EQ(NamesIn(elsewhere), std::set<std::string>{"file"});
  EXPECT_EQ(NamesIn(here), std::set<std::string>{"file"});
  // Not followed, the link itself is what is replaced.
  ASSERT_TRUE(Replace(here + "/file", "plain", OwnFile()));
  ASSERT_EQ(lstat((here + "/file").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(testenv::ReadFile(elsewhere + "/file"), "new");
}

// Root writing the settings of another user (a link into their folder, or their home's
// file when the environment names it) leaves the file theirs, readable by them.
TEST(FileReplacement, AFileOfAnotherUserStaysTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody on this machine";
  for (bool throughLink : {true, false}) {
    const std::string theirs = testenv::MakeDir("theirs");
    const std::string mine = testenv::MakeDir("mine");
    ASSERT_EQ(::chown(theirs.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    testenv::WriteFile(theirs + "/user.reg", "theirs");
    ASSERT_EQ(::chown((theirs + "/user.reg").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod((theirs + "/user.reg").c_str(), 0600), 0);
    std::string target = theirs + "/user.reg";
    if (throughLink) {
      ASSERT_EQ(::symlink(target.c_str(), (mine + "/user.reg").c_str()), 0);
      target = mine + "/user.reg";
    }
    Rules rules = OwnFile();
    rules.throughLink = throughLink;
    rules.bits = Rules::Bits::Fixed;
    rules.fixedBits = 0600;
    ASSERT_TRUE(Replace(target, "written by root", rules));
    struct stat st;
    ASSERT_EQ(::stat((theirs + "/user.reg").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid) << (throughLink ? "through a link" : "in place");
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(testenv::ReadFile(theirs + "/user.reg"), "written by root");
  }
}

TEST(FileReplacement, GivesTheBitsItsRulesAsk) {
  const std::string dir = testenv::MakeDir("bits");
  const std::string target = dir + "/file";
  Rules kept = OwnFile();
  kept.bits = Rules::Bits::Kept;
  mode_t mask = umask(022);
  EXPECT_TRUE(Replace(target, "a", kept));
  EXPECT_EQ(Bits(target), 0644u) << "a new file takes the umask's bits";
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  EXPECT_TRUE(Replace(target, "b", kept));
  EXPECT_EQ(Bits(target), 0640u) << "an existing file keeps its own";
  umask(mask);
  Rules fixed = OwnFile();
  fixed.bits = Rules::Bits::Fixed;
  fixed.fixedBits = 0604;
  EXPECT_TRUE(Replace(target, "c", fixed));
  EXPECT_EQ(Bits(target), 0604u);
  EXPECT_TRUE(Replace(target, "d", Rules()));
  EXPECT_EQ(Bits(target), 0600u) << "until the caller gives others, only its owner's";
  EXPECT_EQ(testenv::ReadFile(target), "d");
}

// A umask that takes the owner's write makes the new file read-only from the start; a
// replacement that fails afterwards (a full disk) still removes it.
TEST(FileReplacement, ANewFileMadeReadOnlyByTheUmaskGoesWhenTheReplacementFails) {
  const std::string dir = testenv::MakeDir("umask");
  Rules kept = OwnFile();
  kept.bits = Rules::Bits::Kept;
  mode_t mask = umask(0277);
  EXPECT_FALSE(Replace(dir + "/file", "new", kept, [] {
    IoSetErrno(ENOSPC);
    return false;
  }));
  {
    FileReplacement abandoned;
    EXPECT_TRUE(abandoned.Open((dir + "/other").c_str(), kept));
  }
  umask(mask);
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{});
}

struct Refusal {
  const char* what;
  bool readOnlyAllowed;
  bool refused;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.what; }

class FileReplacementRefuses : public ::testing::TestWithParam<Refusal> {};

// Whatever is refused is left as it was, with nothing beside it.
TEST_P(FileReplacementRefuses, WhatItRulesKeep) {
  const Refusal& c = GetParam();
  const std::string dir = testenv::MakeDir("refusal");
  const std::string target = dir + "/target";
  const std::string what = c.what;
  if (what == "a folder") {
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  }
  if (what == "a pipe") {
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
  }
  if (what.rfind("a read-only file", 0) == 0) {
    testenv::WriteFile(target, "kept");
    ASSERT_EQ(chmod(target.c_str(), 0400), 0);
  }
  Rules rules = OwnFile();
  rules.refuseReadOnly = !c.readOnlyAllowed;
  FileReplacement r;
  bool opened = r.Open(what == "an empty path" ? "" : target.c_str(), rules);
  EXPECT_EQ(opened, !c.refused);
  if (c.refused) {
    EXPECT_EQ(NamesIn(dir).size(), what == "an empty path" ? 0u : 1u);
    if (what.rfind("a read-only file", 0) == 0) {
      EXPECT_EQ(testenv::ReadFile(target), "kept");
    }
  } else {
    EXPECT_TRUE(r.Finish());
    EXPECT_EQ(testenv::ReadFile(target), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FileReplacementRefuses,
                         ::testing::Values(Refusal{"an empty path", false, true}, Refusal{"a folder", true, true},
                                           Refusal{"a pipe", true, true}, Refusal{"a read-only file", false, true},
                                           Refusal{"a read-only file of the program's own", true, false}),
                         [](const auto& info) { return testenv::CaseName(info.param.what); });

// A step between the flush and the rename (the damaged hive's copy) that fails stops the
// replacement: the target stays, the new file goes.
TEST(FileReplacement, AStepBeforeTheRenameThatFailsLeavesTheTargetAsItWas) {
  const std::string dir = testenv::MakeDir("step");
  const std::string target = dir + "/file";
  testenv::WriteFile(target, "old");
  bool whole = false;
  FileReplacement r;
  ASSERT_TRUE(r.Open(target.c_str(), OwnFile()));
  ASSERT_EQ(FileWrite(r.Handle(), "new", 3), 3);
  EXPECT_FALSE(r.Finish([&] {
    whole = NamesIn(dir).size() == 2;
    IoSetErrno(EIO);
    return false;
  }));
  EXPECT_TRUE(whole) << "the step runs once the new file is there, before the rename";
  EXPECT_EQ(r.FailedStep(), FileReplacement::Failure::Replace);
  EXPECT_EQ(IoLastErrno(), EIO);
  EXPECT_EQ(testenv::ReadFile(target), "old");
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"file"});
  EXPECT_TRUE(Replace(target, "new", OwnFile(), [] { return true; }));
  EXPECT_EQ(testenv::ReadFile(target), "new");
}

}  // namespace

// The installer's file copy, its special folders and its shortcuts.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/DossiersSpeciaux.h"
#include "install/Install.h"
#include "platform/vcl/Memo.h"
#include "platform/win32/ShellFolders.h"
#include "platform/win32/ShellLink.h"
#include "tests/common/TestEnv.h"
#include "tests/install/InstallSupport.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- file copy

class Copy : public ::testing::Test {
 protected:
  // The copy reports its failures through two consoles, one for each language. Giving each its own
  // memo lets a test read back what was said in French and in English.
  void SetUp() override {
    MainConsole.AttachMemo(&french);
    InstallConsole.AttachMemo(&english);
  }
  // The consoles are not members of the fixture and live on after it, so they must let go of the
  // memos before these are destroyed.
  void TearDown() override {
    MainConsole.AttachMemo(nullptr);
    InstallConsole.AttachMemo(nullptr);
  }
  TMemo french{nullptr};
  TMemo english{nullptr};
};

class CopySizes : public Copy, public ::testing::WithParamInterface<size_t> {};

TEST_P(CopySizes, TheWholeContentArrives) {
  std::string content;
  // 7 * i alone would repeat every 256 bytes. Adding i / 251 shifts the pattern slowly: byte 0 is
  // 0, byte 256 is 1792 + 1, which keeps 1, and byte 32768 keeps 130. A block that is lost,
  // doubled or written in the wrong place therefore changes the content.
  for (size_t i = 0; i < GetParam(); ++i) content += static_cast<char>(i * 7 + i / 251);
  std::string dir = testenv::MakeDir("copie");
  testenv::WriteFile(dir + "/source", content);
  // The old destination is longer than every tested size but 100001, so a copy that did not cut it
  // first would leave a tail of z behind the new content.
  testenv::WriteFile(dir + "/destination", std::string(100000, 'z'));
  EXPECT_TRUE(CopieFichier(dir + "/source", dir + "/destination"));
  EXPECT_EQ(testenv::ReadFile(dir + "/destination"), content);
  EXPECT_EQ(english.Text(), "");
}

// The sizes stand on 32768, one byte to each side of it and on its double, where a copy made in
// blocks goes wrong first; 0 is a file without any block, and 100001 is one byte more than the old
// destination holds.
INSTANTIATE_TEST_SUITE_P(Sizes, CopySizes, ::testing::Values(0, 1, 32767, 32768, 32769, 65536, 100001),
                         [](const auto& info) { return std::to_string(info.param) + "_bytes"; });

// From a package whose files all may write (a stick mounted so, an archive unpacked
// without a mask), the installed files are still written by their owner alone.
TEST_F(Copy, AProgramStaysAProgramAPlainFileStaysPlainAndOnlyTheOwnerMayWrite) {
  std::string dir = testenv::MakeDir("copie");
  testenv::WriteFile(dir + "/prog", "#!/bin/sh\n");
  testenv::WriteFile(dir + "/texte", "t");
  ::chmod((dir + "/prog").c_str(), 0777);
  ::chmod((dir + "/texte").c_str(), 0666);
  ASSERT_TRUE(CopieFichier(dir + "/prog", dir + "/prog2"));
  ASSERT_TRUE(CopieFichier(dir + "/texte", dir + "/texte2"));
  struct stat st;
  ASSERT_EQ(::stat((dir + "/prog2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(::stat((dir + "/texte2").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(Copy, AFileCopiedOntoItselfKeepsItsContent) {
  std::string dir = testenv::MakeDir("copie");
  testenv::WriteFile(dir + "/install.ini", "contenu");
  // The "/./" makes two different strings of the same file, so comparing the paths as text is not
  // enough to notice it. Emptying the destination before reading the source would lose the
  // content.
  EXPECT_TRUE(CopieFichier(dir + "/install.ini", dir + "/./install.ini"));
  EXPECT_EQ(testenv::ReadFile(dir + "/install.ini"), "contenu");
}

TEST_F(Copy, FailuresAreSaidInBothLanguages) {
  std::string dir = testenv::MakeDir("copie");
  testenv::WriteFile(dir + "/source", "s");
  EXPECT_FALSE(CopieFichier(dir + "/absent", dir + "/d"));
  EXPECT_FALSE(CopieFichier(dir + "/source", dir + "/sans/dossier"));
  // Both failures add to the same memo, so the text also proves their order: first the source that
  // is not there, then the destination whose folder is not there.
  EXPECT_EQ(english.Text(), "Unable to open for reading " + dir + "/absent\r\nunable to opent for writting " + dir +
                                "/sans/dossier\r\n");
  EXPECT_EQ(french.Text(), "impossible d'ouvrir " + dir + "/absent en lecture\r\nimpossible d'ouvrir " + dir +
                               "/sans/dossier en ecriture\r\n");
  // A source that cannot be opened must not leave an empty destination behind.
  EXPECT_FALSE(testenv::Exists(dir + "/d"));
}

// ---------------------------------------------------------------- special folders

struct FolderCase {
  // Becomes the end of the test's name, where GoogleTest takes letters, digits and underscores.
  std::string name;
  // Whether both shared folders, for the menu and for startup, are made before the question is
  // asked.
  bool sharedExists;
  const char* dataDirs;    // "$" is the case's root
  const char* configDirs;  // "$" is the case's root
  std::string menu;        // "$" is the case's root, "~" XDG_DATA_HOME
  std::string startup;     // "$" is the case's root, "~" XDG_CONFIG_HOME
};

// Puts the root in place of each "$": with root /r, "$/share:$/autre" gives "/r/share:/r/autre".
// The search starts again from the beginning after each replacement, so a root that held a "$"
// itself would never let the loop end.
std::string Expand(std::string text, const std::string& root) {
  if (text.rfind("~", 0) == 0) return text;
  size_t at;
  while ((at = text.find('$')) != std::string::npos) text.replace(at, 1, root);
  return text;
}

class Folders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(Folders, TheSharedFolderServesOnlyWhenItIsThere) {
  const FolderCase& c = GetParam();
  std::string root = testenv::MakeDir("racine");
  if (c.sharedExists) {
    fs::create_directories(root + "/share/applications");
    fs::create_directories(root + "/xdg/autostart");
  }
  ::setenv("XDG_DATA_DIRS", Expand(c.dataDirs, root).c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", Expand(c.configDirs, root).c_str(), 1);
  std::string menu, startup;
  DossierMenuProgrammes(menu);
  DossierDemarrage(startup);
  // Both variables must be set by the test environment, for a std::string cannot be built from the
  // null that getenv gives otherwise.
  std::string dataHome = std::getenv("XDG_DATA_HOME"), configHome = std::getenv("XDG_CONFIG_HOME");
  EXPECT_EQ(menu, c.menu == "~" ? dataHome + "/applications" : Expand(c.menu, root));
  EXPECT_EQ(startup, c.startup == "~" ? configHome + "/autostart" : Expand(c.startup, root));
}

// With "relatif:$/share/" the relative entry is passed over and the final slash dropped, so the
// menu is "$/share/applications" with a single slash. When the shared folders are missing, both
// answers fall back to the user's own folders.
INSTANTIATE_TEST_SUITE_P(
    Places, Folders,
    ::testing::Values(FolderCase{"shared", true, "$/share", "$/xdg", "$/share/applications", "$/xdg/autostart"},
                      FolderCase{"shared_missing", false, "$/share", "$/xdg", "~", "~"},
                      FolderCase{"first_of_a_list", true, "$/share:/usr/share", "$/xdg:/etc/xdg",
                                 "$/share/applications", "$/xdg/autostart"},
                      FolderCase{"relative_entries_skipped", true, "relatif:$/share/", "relatif:$/xdg",
                                 "$/share/applications", "$/xdg/autostart"},
                      FolderCase{"only_the_first_counts", false, "$/share:$/autre", "$/xdg:$/autre", "~", "~"}),
    [](const auto& info) { return info.param.name; });

// The final slash of the variable is dropped from the answer. Once the variable is gone the
// default depends on who runs the tests: /opt for root, .local/opt under HOME for others.
TEST(ProgramFiles, TheVariableOfOursOverridesTheDefault) {
  ::setenv("TARNOVA_PROGRAM_FILES", "/sandbox/programmes/", 1);
  std::string path;
  DossierProgrammes(path);
  EXPECT_EQ(path, "/sandbox/programmes");
  ::unsetenv("TARNOVA_PROGRAM_FILES");
  DossierProgrammes(path);
  EXPECT_EQ(path, ::geteuid() == 0 ? "/opt" : std::string(std::getenv("HOME")) + "/.local/opt");
}

// What a user who is not root gets: the shared folders exist but are not theirs to
// write, so their own serve, and programs go under their home.
TEST(ProgramFiles, AnUnprivilegedUserGetsFoldersOfTheirOwn) {
  if (!installsupport::CanDropToNobody()) GTEST_SKIP() << "needs root to become nobody";
  // The test's root is reachable by root only: nobody must see these folders exist.
  installsupport::Sandbox s = installsupport::MakeSandbox(true);
  ASSERT_FALSE(s.root.empty());
  std::string root = s.root;
  ::setenv("XDG_DATA_DIRS", (root + "/share").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (root + "/xdg").c_str(), 1);
  ::setenv("HOME", "/maison", 1);
  ::setenv("XDG_DATA_HOME", "/maison/data", 1);
  ::setenv("XDG_CONFIG_HOME", "/maison/config", 1);
  ::unsetenv("TARNOVA_PROGRAM_FILES");
  // The child has its own copy of the memory, so its answers can reach the parent only through
  // this pipe.
  int link[2];
  ASSERT_EQ(::pipe(link), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    // The group goes first: once the user is no longer root, the group could not be changed any
    // more. Status 2 tells that becoming nobody failed, 3 that the answer was not written whole.
    if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) _exit(2);
    std::string programs, menu, startup;
    DossierProgrammes(programs);
    DossierMenuProgrammes(menu);
    DossierDemarrage(startup);
    std::string answer = programs + "\n" + menu + "\n" + startup + "\n";
    // _exit leaves at once, without running the exit handlers or flushing the buffers that the
    // child inherited from the test program.
    _exit(::write(link[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 3);
  }
  ::close(link[1]);
  // The parent has closed its own writing end by now; otherwise a child that died without
  // answering would leave the read waiting for ever. The answer is short and written in one call,
  // so one read takes it all.
  char buffer[1024];
  ssize_t n = ::read(link[0], buffer, sizeof buffer);
  ::close(link[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Removed before the checks, because a failed ASSERT returns from the test at once.
  installsupport::RemoveSandbox(s);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
            "/maison/.local/opt\n/maison/data/applications\n/maison/config/autostart\n");
}

// ---------------------------------------------------------------- shortcuts

struct LinkCase {
  std::string name;
  std::string target;
  const char* arguments;
  // What Exec must split into, the target first and then each argument.
  std::vector<std::string> words;
};

class Links : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Links, ExecGivesBackTheTargetAndItsArguments) {
  const LinkCase& c = GetParam();
  std::string dir = testenv::MakeDir("menu");
  std::string file = dir + "/Mon lien" + ExtensionRaccourci;
  ASSERT_TRUE(CreeRaccourci("/travail\\ici", c.target, file, c.arguments, "Vintor"));
  installsupport::DesktopEntry e = installsupport::ReadDesktopEntry(file);
  EXPECT_EQ(e.exec, c.words) << e.keys["Exec"];
  EXPECT_EQ(e.keys.count("Path"), 0u) << "a desktop starts the program in the user's home";
  EXPECT_EQ(e.keys.count("Icon"), 0u) << "no picture beside the target";
  EXPECT_EQ(e.keys["Categories"], "Utility;Archiving;");
  EXPECT_EQ(e.keys["Name"], "Mon lien");
  EXPECT_EQ(e.keys["Type"], "Application");
  EXPECT_EQ(e.keys["Comment"], "Vintor");
  std::string target;
  EXPECT_TRUE(ReadShellLinkTarget(file, target));
  EXPECT_EQ(target, c.target) << "what the uninstall reads back";
}

INSTANTIATE_TEST_SUITE_P(
    Quoting, Links,
    ::testing::Values(LinkCase{"no_arguments", "/opt/T/prog", nullptr, {"/opt/T/prog"}},
                      LinkCase{"blank_in_target", "/opt/Mon T/prog", nullptr, {"/opt/Mon T/prog"}},
                      LinkCase{"marks_in_target", "/opt/100% \"T\"\\$/prog", nullptr, {"/opt/100% \"T\"\\$/prog"}},
                      LinkCase{"plain_arguments", "/p", "un deux", {"/p", "un", "deux"}},
                      LinkCase{"quoted_argument", "/p", "\"deux mots\"  x", {"/p", "deux mots", "x"}},
                      LinkCase{"percent", "/p", "100%", {"/p", "100%"}},
                      LinkCase{"shell_characters", "/p", "$HOME;`id`|*", {"/p", "$HOME;`id`|*"}},
                      LinkCase{"backslash", "/p", "a\\b", {"/p", "a\\b"}},
                      LinkCase{"empty_quoted", "/p", "\"\"", {"/p", ""}}),
    [](const auto& info) { return info.param.name; });

TEST(Link, ReplacesAnExistingEntryAndLeavesNothingBeside) {
  std::string dir = testenv::MakeDir("menu");
  std::string file = dir + "/T" + ExtensionRaccourci;
  testenv::WriteFile(file, "ancien");
  ASSERT_TRUE(CreeRaccourci("/w", "/t", file, nullptr, "Vintor"));
  EXPECT_EQ(installsupport::ReadDesktopEntry(file).exec, std::vector<std::string>{"/t"});
  // Counts everything in the folder, so a temporary file left there would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "every user's menu reads it";
}

TEST(Link, TheIconIsThePictureBesideTheTarget) {
  std::string dir = testenv::MakeDir("installation");
  testenv::WriteFile(dir + "/prog.png", "picture");
  std::string file = testenv::MakeDir("menu") + "/T" + ExtensionRaccourci;
  ASSERT_TRUE(CreeRaccourci(dir, dir + "/prog", file, nullptr, "Vintor"));
  EXPECT_EQ(installsupport::ReadDesktopEntry(file).keys["Icon"], dir + "/prog.png");
}

TEST(Link, AMissingFolderGivesFalse) {
  std::string dir = testenv::MakeDir("menu");
  EXPECT_FALSE(CreeRaccourci("/w", "/t", dir + "/absent/T.desktop", nullptr, "Vintor"));
  // The missing folder is not made on the way either.
  EXPECT_FALSE(testenv::Exists(dir + "/absent"));
}

}  // namespace

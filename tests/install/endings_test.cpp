// How an install or an uninstall ends: green only when what it was started for is done
// and nothing else was touched. Each case runs the packaged program in a sandbox: the
// installation it belongs to, root's mask, settings that cannot be written, names that
// are not UTF-8, and what the uninstall leaves in the settings and the menus.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/Registry.h"
#include "tests/common/TestEnv.h"
#include "tests/install/InstallSupport.h"

namespace {

namespace fs = std::filesystem;
using installsupport::Hives;
using installsupport::kMachineKey;
using installsupport::kUninstallKey;
using installsupport::Result;
using installsupport::RunProgram;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

using Endings = installsupport::Packaged;

Result Uninstall(const installsupport::Sandbox& s, const std::string& installation) {
  return RunProgram(s, s.home, installation + "/Tarnova", {"-uninstall"}, "en_US.UTF-8");
}

// ---------------------------------------------------------------- root's mask

struct MaskCase {
  std::string name;
  int mask;
  bool folderExists;  // the installation folder is there before the install
};

class RootMask : public Endings, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(RootMask, EveryFolderTheInstallMakesIsOpenToReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "root installs for every user";
  if (GetParam().folderExists) {
    ASSERT_EQ(::mkdir(installation.c_str(), 0755), 0);
  }
  s.mask = GetParam().mask;
  Result r = Run("-install");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Installation finished\n"), std::string::npos) << r.out;
  EXPECT_EQ(ModeOf(installation), 0755u);
  EXPECT_EQ(ModeOf(s.SharedMenu() + "/Tarnova"), 0755u) << "no other user may replace the entry every user starts";
  EXPECT_EQ(ModeOf(installation + "/Tarnova") & 0755, 0755u) << "every user may run the program";
}

INSTANTIATE_TEST_SUITE_P(Masks, RootMask,
                         ::testing::Values(MaskCase{"all_may_write_into_an_existing_folder", 0000, true},
                                           MaskCase{"all_may_write_into_a_new_folder", 0000, false},
                                           MaskCase{"owner_only", 0077, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Endings, RootJudgesTheMenuFolderAndARefusedInstallTakesBackTheFoldersItMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "root installs for every user";
  ASSERT_EQ(::chmod(s.SharedMenu().c_str(), 0777), 0);
  Result r = Run("-install");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("other users may change " + s.SharedMenu() + ": nothing is installed in " + s.SharedMenu() +
                       "/Tarnova\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(testenv::Exists(installation)) << "the folders it made go";
  EXPECT_FALSE(testenv::Exists(s.SharedMenu() + "/Tarnova"));
  Hives h(s);
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
}

TEST_F(Endings, RootJudgesTheStartupFolderBeforeAnEntryGoesIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "root installs for every user";
  auto sections = installsupport::ReadSections(testenv::ReadFile(package + "/install.ini"));
  sections[4] = {"Tarnova au démarrage=Tarnova"};
  std::string bytes;
  for (const auto& lines : sections) bytes += installsupport::Section(lines);
  testenv::WriteFile(package + "/install.ini", bytes);
  ASSERT_EQ(::chmod(s.SharedStartup().c_str(), 0777), 0);
  Result r = Run("-install");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("other users may change " + s.SharedStartup()), std::string::npos) << r.out;
  EXPECT_FALSE(testenv::Exists(s.SharedStartup() + "/Tarnova au démarrage.desktop"));
  EXPECT_FALSE(testenv::Exists(installation)) << "a first install that failed takes back what it made";
}

// ---------------------------------------------------------------- the installation started

TEST_F(Endings, AnUninstallStartedFromAnotherInstallationTouchesNeither) {
  ASSERT_EQ(Run("-install").status, 0);
  std::string other = s.root + "/ailleurs/Tarnova";
  Record(other);
  ASSERT_EQ(Run("-install").status, 0) << "the update goes where the settings say";
  ASSERT_TRUE(testenv::Exists(other + "/Tarnova"));
  Result r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("the settings name the installation " + other + ", not " + installation +
                       ", which was started: nothing is uninstalled\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(testenv::Exists(installation + "/Tarnova"));
  EXPECT_TRUE(testenv::Exists(other + "/Tarnova"));
  EXPECT_TRUE(testenv::Exists(s.SharedMenu() + "/Tarnova/Tarnova.desktop"));
  Hives h(s);
  EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kMachineKey, "Program"), other);

  r = Uninstall(s, other);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(testenv::Exists(other));
  EXPECT_TRUE(testenv::Exists(installation + "/Tarnova")) << "the other installation is not this one's";
}

TEST_F(Endings, WithTheSettingsLostTheUninstallRemovesTheInstallationItWasStartedFrom) {
  ASSERT_EQ(Run("-install").status, 0);
  ASSERT_EQ(::unlink(s.MachineHive().c_str()), 0);
  // Today's default is elsewhere.
  s.programFiles = s.root + "/autres";
  Result r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Uninstall finished"), std::string::npos) << r.out;
  EXPECT_FALSE(testenv::Exists(installation));
  EXPECT_FALSE(testenv::Exists(s.SharedMenu() + "/Tarnova"));
}

// The system names the running program by the folders its links lead to; the install
// recorded the path it was given, and its menu entry starts that path.
TEST_F(Endings, AnInstallationReachedThroughALinkIsUninstalledWithItsMenuEntry) {
  fs::create_directories(s.root + "/vrai");
  ASSERT_EQ(::symlink((s.root + "/vrai").c_str(), (s.root + "/lien").c_str()), 0);
  s.programFiles = s.root + "/lien";
  installation = s.programFiles + "/Tarnova";
  Result r = Run("-install");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("- " + installation + "/Tarnova\n"), std::string::npos) << r.out;
  EXPECT_FALSE(testenv::Exists(s.SharedMenu() + "/Tarnova/Tarnova.desktop")) << r.out;
  EXPECT_FALSE(testenv::Exists(s.root + "/vrai/Tarnova"));
  Hives h(s);
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
}

// The second stage runs in the private folder of its copy, which holds our program: a
// folder recorded as a relative path (edited by hand) must not be read from there as
// another installation.
TEST_F(Endings, ARelativeRecordedFolderIsNoOtherInstallation) {
  ASSERT_EQ(Run("-install").status, 0);
  {
    Hives h(s);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kMachineKey, false));
    reg.WriteString("Program", ".");
  }
  Result r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(testenv::Exists(installation)) << r.out;
}

TEST_F(Endings, AnUninstallThatFindsNoInstallationEndsRed) {
  Result r = Run("-uninstall2");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("no installation of Tarnova found in " + installation + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Uninstall finished"), std::string::npos) << r.out;
}

// Without a display the first stage waits for the second, which says what it did: when
// that one ends by a signal (here the terminal gone, a kill alike), it said nothing, so
// the first stage says it.
TEST_F(Endings, ASecondStageEndedByASignalIsSaid) {
  ASSERT_EQ(Run("-install").status, 0);
  s.outputClosed = true;
  Result r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("the second stage of the uninstall stopped before its end: the uninstall may not be finished\n"),
            std::string::npos)
      << r.err;
}

// A user with settings of their own runs the uninstall command of root's installation:
// they may remove nothing of it, and are told so.
TEST(OtherUser, RootsUninstallRunByAUserRemovesNothingAndEndsRed) {
  if (!installsupport::CanDropToNobody()) GTEST_SKIP() << "needs root to become nobody";
  installsupport::Sandbox s = installsupport::MakeSandbox(true);
  ASSERT_FALSE(s.root.empty());
  std::string package = s.root + "/paquet";
  ASSERT_TRUE(installsupport::Package(package));
  // Root installs into a folder of root's, with settings of root's.
  s.asNobody = false;
  s.programFiles = s.root + "/opt";
  ASSERT_EQ(::mkdir(s.programFiles.c_str(), 0755), 0);
  std::string nobodyRegistry = s.registry;
  s.registry = s.root + "/etc";
  ASSERT_EQ(::mkdir(s.registry.c_str(), 0755), 0);
  std::string installation = s.programFiles + "/Tarnova";
  ASSERT_EQ(RunProgram(s, package, package + "/Tarnova", {"-install"}, "en_US.UTF-8").status, 0);

  s.asNobody = true;
  s.registry = nobodyRegistry;
  s.defaultProgramFiles = true;
  Result r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("unable to delete " + installation + "/Tarnova.png\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kept " + installation + "/Tarnova\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Uninstall finished"), std::string::npos) << r.out;
  EXPECT_TRUE(testenv::Exists(installation + "/Tarnova"));
  EXPECT_TRUE(testenv::Exists(s.SharedMenu() + "/Tarnova/Tarnova.desktop"));
  installsupport::RemoveSandbox(s);
}

// ---------------------------------------------------------------- records that cannot be written

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installsupport::CanDropToNobody()) GTEST_SKIP() << "a folder root may not write needs another user";
    s = installsupport::MakeSandbox(true);
    ASSERT_FALSE(s.root.empty());
    s.defaultProgramFiles = true;
    package = s.root + "/paquet";
    ASSERT_TRUE(installsupport::Package(package));
    installation = s.home + "/.local/opt/Tarnova";
  }
  void TearDown() override {
    if (!s.root.empty()) ::chmod(s.registry.c_str(), 0755);
    installsupport::RemoveSandbox(s);
  }
  Result Install() { return RunProgram(s, package, package + "/Tarnova", {"-install"}, "en_US.UTF-8"); }
  installsupport::Sandbox s;
  std::string package, installation;
};

TEST_F(Records, AnUninstallWhoseRecordsCannotGoEndsRedSayingWhich) {
  ASSERT_EQ(Install().status, 0);
  ASSERT_EQ(::chmod(s.registry.c_str(), 0555), 0);
  Result r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(
      r.out.find("unable to remove Software\\Vintor\\Tarnova: the file " + s.MachineHive() + " cannot be written\n"),
      std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Uninstall finished"), std::string::npos) << r.out;
}

TEST_F(Records, AnInstallWhoseRecordsCannotBeWrittenSaysHowToUninstall) {
  ASSERT_EQ(::chmod(s.registry.c_str(), 0555), 0);
  Result r = Install();
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(
      r.out.find("unable to record Software\\Vintor\\Tarnova: the file " + s.MachineHive() + " cannot be written\n"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Tarnova is installed but cannot be uninstalled by the menu; to uninstall it run: " +
                       installation + "/Tarnova -uninstall\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Installation finished"), std::string::npos) << r.out;
  ASSERT_TRUE(testenv::Exists(installation + "/Tarnova"));
  // What it says works, the settings still closed.
  r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(testenv::Exists(installation));
  EXPECT_FALSE(testenv::Exists(s.UserMenu() + "/Tarnova"));
}

TEST_F(Endings, AKeyAddedBelowThePerMachineKeyGoesWithIt) {
  ASSERT_EQ(Run("-install").status, 0);
  {
    Hives h(s);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(std::string(kMachineKey) + "\\Ajout", true));
    reg.WriteString("Valeur", "x");
  }
  Result r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  Hives h(s);
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
}

// ---------------------------------------------------------------- what the uninstall leaves

TEST_F(Endings, TheKeysTheInstallMadeGoAndOthersStay) {
  {
    Hives h(s);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Autre", true));
    reg.WriteString("Valeur", "someone else's");
  }
  ASSERT_EQ(Run("-install").status, 0);
  ASSERT_EQ(Run("-install").status, 0);
  Result r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  Hives h(s);
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, "\\Software\\Vintor"));
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, "\\Software\\Microsoft"));
  EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, "\\Software\\Autre", "Valeur"), "someone else's");
}

TEST_F(Endings, AMenuValueNamingAFolderOfTheUsersLeavesThatFolder) {
  ASSERT_EQ(Run("-install").status, 0);
  std::string desktop = s.home + "/Desktop";
  fs::create_directories(desktop);
  {
    Hives h(s);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kMachineKey, false));
    reg.WriteString("Menu", desktop);
  }
  Result r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::is_directory(desktop)) << "an empty folder of the user's is theirs";
  EXPECT_FALSE(testenv::Exists(installation));
}

// ---------------------------------------------------------------- names that are not UTF-8

TEST_F(Endings, FolderNamesKeepTheirBytes) {
  s.programFiles = s.root + "/caf\xe9";
  s.sharedData = s.root +
                 "/donn\xe9"
                 "es";
  fs::create_directories(s.SharedMenu());
  ASSERT_EQ(::chmod(s.sharedData.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(s.SharedMenu().c_str(), 0755), 0);
  installation = s.programFiles + "/Tarnova";
  std::string menu = s.SharedMenu() + "/Tarnova";
  Result r = Run("-install");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(testenv::Exists(installation + "/Tarnova"));
  EXPECT_TRUE(testenv::Exists(menu + "/Tarnova.desktop"));
  EXPECT_FALSE(testenv::Exists(s.root + "/caf\xef\xbf\xbd")) << "no folder of a rewritten name";
  {
    Hives h(s);
    EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kMachineKey, "Program"), installation);
    EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kMachineKey, "Menu"), menu);
  }
  r = Uninstall(s, installation);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(testenv::Exists(installation));
  EXPECT_FALSE(testenv::Exists(menu));
}

}  // namespace

// The whole install and uninstall, run as child processes of the packaged program with
// no display, every folder and hive in a sandbox: as the test's user, and as an
// unprivileged user when the test runs as root.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestEnv.h"
#include "tests/install/InstallSupport.h"

namespace {

namespace fs = std::filesystem;
using installsupport::DesktopEntry;
using installsupport::Hives;
using installsupport::kMachineKey;
using installsupport::kUninstallKey;
using installsupport::ReadDesktopEntry;
using installsupport::Result;
using installsupport::RunProgram;
using installsupport::Sandbox;

struct Who {
  const char* name;
  bool nobody;
};

class Flow : public ::testing::TestWithParam<Who> {
 protected:
  void SetUp() override {
    if (GetParam().nobody && !installsupport::CanDropToNobody())
      GTEST_SKIP() << "the test does not run as root, or cannot become nobody: it already runs unprivileged";
    s = installsupport::MakeSandbox(GetParam().nobody);
    ASSERT_FALSE(s.root.empty());
    s.defaultProgramFiles = GetParam().nobody;
    package = s.root + "/paquet";
    ASSERT_TRUE(installsupport::Package(package));
    sections = installsupport::ReadSections(testenv::ReadFile(package + "/install.ini"));
    // The sections have no names, only an order: French text, English text, files, menu shortcuts,
    // startup shortcuts. The test relies on it when it reads sections[2] as the files and replaces
    // sections[4].
    ASSERT_EQ(sections.size(), 5u);
    // The shipped file asks for nothing at log-on; one entry with arguments is added
    // here so that the startup folder is gone through too.
    sections[4] = {"Tarnova au démarrage=Tarnova sauvegarde.tnv  \"deux mots\""};
    std::string bytes;
    for (const auto& lines : sections) bytes += installsupport::Section(lines);
    testenv::WriteFile(package + "/install.ini", bytes);
    // The unprivileged user is expected to install under their own home and menu, the other user
    // in the sandbox's shared folders.
    if (GetParam().nobody) {
      installation = s.home + "/.local/opt/Tarnova";
      menu = s.UserMenu() + "/Tarnova";
      startup = s.UserStartup();
    } else {
      installation = s.programFiles + "/Tarnova";
      menu = s.SharedMenu() + "/Tarnova";
      startup = s.SharedStartup();
    }
  }
  // GoogleTest calls this after a skipped or failed SetUp too, when s may still be as it was
  // constructed.
  void TearDown() override { installsupport::RemoveSandbox(s); }

  Sandbox s;
  std::string package, installation, menu, startup;
  std::vector<std::vector<std::string>> sections;
};

TEST_P(Flow, InstallsThenUninstallsInTwoStages) {
  Result r = RunProgram(s, package, package + "/Tarnova", {"-install"}, "en_US.UTF-8");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Installation finished\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Installation terminée"), std::string::npos) << "only the memo shown is printed";

  for (const std::string& file : sections[2]) {
    EXPECT_EQ(testenv::ReadFile(installation + "/" + file), testenv::ReadFile(package + "/" + file)) << file;
    // Every user runs and reads what root installs.
    struct stat installed, packaged;
    ASSERT_EQ(::stat((installation + "/" + file).c_str(), &installed), 0);
    ASSERT_EQ(::stat((package + "/" + file).c_str(), &packaged), 0);
    EXPECT_EQ(installed.st_mode & 07777, packaged.st_mode & 07777) << file;
  }
  EXPECT_EQ(::access((installation + "/Tarnova").c_str(), X_OK), 0) << "the installed program can start";

  DesktopEntry m = ReadDesktopEntry(menu + "/Tarnova.desktop");
  ASSERT_TRUE(m.read);
  EXPECT_EQ(m.exec, std::vector<std::string>{installation + "/Tarnova"});
  EXPECT_EQ(m.keys.count("Path"), 0u) << "started in the user's home, where its logs can be written";
  EXPECT_EQ(m.keys["Icon"], installation + "/Tarnova.png");
  EXPECT_EQ(testenv::ReadFile(m.keys["Icon"]), testenv::ReadFile(package + "/Tarnova.png"));
  EXPECT_EQ(m.keys["Categories"], "Utility;Archiving;");
  EXPECT_EQ(m.keys["Name"], "Tarnova");
  EXPECT_EQ(m.keys["Comment"], "Vintor");
  DesktopEntry a = ReadDesktopEntry(startup + "/Tarnova au démarrage.desktop");
  ASSERT_TRUE(a.read);
  EXPECT_EQ(a.exec, (std::vector<std::string>{installation + "/Tarnova", "sauvegarde.tnv", "deux mots"}));
  EXPECT_EQ(a.keys.count("Path"), 0u);

  {
    Hives h(s);
    EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kMachineKey, "Program"), installation);
    EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kMachineKey, "Menu"), menu);
    EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kMachineKey, "Version").rfind("Version=", 0), 0u);
    EXPECT_EQ(h.Number(HKEY_LOCAL_MACHINE, kMachineKey, "French"), 0);
    EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName"), "Tarnova - Vintor");
    EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"), installation + "/Tarnova -uninstall");
    EXPECT_EQ(h.Number(HKEY_CURRENT_USER, kMachineKey, "French"), -1);
  }

  // The installed program, started from its menu entry (in the user's home, as a
  // desktop starts it) by a user with no language of their own, takes the one chosen
  // at install time (English here) and keeps it.
  std::vector<std::string> words(m.exec.begin() + 1, m.exec.end());
  for (const char* word : {"absente.tnv", "StartStop", "nomessage"}) words.push_back(word);
  r = RunProgram(s, s.home, m.exec[0], words, "fr_FR.UTF-8");
  {
    Hives h(s);
    EXPECT_EQ(h.Number(HKEY_CURRENT_USER, kMachineKey, "French"), 0) << r.err;
  }

  testenv::WriteFile(installation + "/mien/garde.txt", "the user's");
  // Names someone else could have prepared in the shared temporary folder.
  testenv::WriteFile(s.root + "/victime", "untouched");
  ASSERT_EQ(::symlink((s.root + "/victime").c_str(), (s.temp + "/Tarnova").c_str()), 0);
  ASSERT_EQ(::symlink((s.root + "/victime").c_str(), (s.temp + "/install.ini").c_str()), 0);

  r = RunProgram(s, s.home, installation + "/Tarnova", {"-uninstall"}, "en_US.UTF-8");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Uninstall finished\n"), std::string::npos) << r.out << r.err;
  EXPECT_NE(r.out.find("- " + menu + "/Tarnova.desktop\n"), std::string::npos) << r.out;

  for (const std::string& file : sections[2]) EXPECT_FALSE(testenv::Exists(installation + "/" + file)) << file;
  EXPECT_EQ(testenv::ReadFile(installation + "/mien/garde.txt"), "the user's");
  EXPECT_FALSE(testenv::Exists(menu)) << "the emptied menu folder goes";
  EXPECT_FALSE(testenv::Exists(startup + "/Tarnova au démarrage.desktop"));
  EXPECT_TRUE(testenv::Exists(startup)) << "the startup folder stays";
  {
    Hives h(s);
    EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
    EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kUninstallKey));
    EXPECT_FALSE(h.Has(HKEY_CURRENT_USER, kMachineKey));
  }

  EXPECT_EQ(testenv::ReadFile(s.root + "/victime"), "untouched");
  // The second stage ran from a copy in a folder of its own, and removed both.
  for (const auto& e : fs::directory_iterator(s.temp))
    EXPECT_TRUE(e.is_symlink()) << "left in the temporary folder: " << e.path();
}

INSTANTIATE_TEST_SUITE_P(Users, Flow, ::testing::Values(Who{"test_user", false}, Who{"nobody", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program run as nobody gets what it needs inside the sandbox, wherever the
// test's own files lie: here the leak suppressions, in a folder only root may enter.
TEST(Sandbox, ARunAsNobodyReadsTheSuppressionsItIsGiven) {
  if (!installsupport::CanDropToNobody()) GTEST_SKIP() << "needs root to become nobody";
  std::string closed = testenv::MakeDir("closed");
  ASSERT_EQ(::chmod(closed.c_str(), 0700), 0);
  testenv::WriteFile(closed + "/lsan.supp", "leak:somewhere\n");
  ::setenv("LSAN_OPTIONS", ("report_objects=1:suppressions=" + closed + "/lsan.supp").c_str(), 1);
  Sandbox s = installsupport::MakeSandbox(true);
  ASSERT_FALSE(s.root.empty());
  Result r =
      RunProgram(s, s.home, "/bin/sh", {"-c", "echo \"$LSAN_OPTIONS\"; cat \"${LSAN_OPTIONS##*suppressions=}\""}, "");
  installsupport::RemoveSandbox(s);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "report_objects=1:suppressions=" + s.root + "/LSAN_OPTIONS.supp\nleak:somewhere\n") << r.err;
}

using Faults = installsupport::Packaged;

TEST_F(Faults, AFailedCopyMakesNoShortcutAndEndsRed) {
  ASSERT_EQ(::unlink((package + "/Tarnova2.html").c_str()), 0);
  Result r = RunProgram(s, package, package + "/Tarnova", {"-install"}, "fr_FR.UTF-8");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Copie Tarnova2.html impossible d'ouvrir Tarnova2.html en lecture\n"
                       "erreur, protection ou programme actif?\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Installation terminée"), std::string::npos);
  EXPECT_FALSE(testenv::Exists(s.SharedMenu() + "/Tarnova/Tarnova.desktop"));
  // A first install takes back what it made, and records nothing.
  EXPECT_FALSE(testenv::Exists(installation));
  Hives h(s);
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kUninstallKey));
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
}

TEST_F(Faults, AFolderThatDoesNotHoldTheProgramKeepsItsFiles) {
  std::string precious = s.root + "/precieux";
  testenv::WriteFile(precious + "/document.txt", "keep me");
  Record(precious);
  Result r = Run("-uninstall2");
  EXPECT_EQ(r.status, 1) << "no program was removed: " << r.out;
  EXPECT_NE(r.out.find(precious + " does not hold Tarnova: no file deleted there\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no installation of Tarnova found in " + precious + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Uninstall finished"), std::string::npos);
  EXPECT_EQ(testenv::ReadFile(precious + "/document.txt"), "keep me");
  Hives h(s);
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey)) << "the rest of the uninstall goes on";
}

TEST_F(Faults, AFirstStageWithoutItsInstallationFileSaysSoAndStopsThere) {
  std::string alone = s.root + "/seul";
  fs::create_directories(alone);
  fs::copy_file(package + "/Tarnova", alone + "/Tarnova");
  fs::permissions(alone + "/Tarnova", fs::perms::owner_all);
  Result r = RunProgram(s, alone, alone + "/Tarnova", {"-uninstall"}, "en_US.UTF-8");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "") << "no second stage";
  EXPECT_NE(r.err.find("Erreur Pré-desinstallation: Unable to copy/Impossible de copier " + alone +
                       "/Tarnova\n vers/to " + s.temp + "/tarnova-"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(testenv::Exists(alone + "/Tarnova"));
  EXPECT_TRUE(fs::is_empty(s.temp)) << "no copy is left for a second stage that will not run";
}

}  // namespace

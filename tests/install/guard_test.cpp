// What the installer and its uninstall may touch: only what the install made, never
// through a link, and never a program left half written. Each case runs the packaged
// program in a sandbox, or the dialog in the test's process on real files.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestEnv.h"
#include "tests/install/InstallFixture.h"
#include "tests/install/InstallSupport.h"

namespace {

namespace fs = std::filesystem;
using installsupport::Hives;
using installsupport::kMachineKey;
using installsupport::kUninstallKey;
using installsupport::Result;

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

using Guards = installsupport::Packaged;

// ---------------------------------------------------------------- links

TEST_F(Guards, AnInstallationFolderThatIsALinkIsRefused) {
  std::string documents = s.home + "/Documents";
  testenv::WriteFile(documents + "/thesis.txt", "years of work");
  ASSERT_EQ(::symlink(documents.c_str(), installation.c_str()), 0);
  Result r = Run("-install");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(installation + " is a link: nothing is installed there\n"), std::string::npos) << r.out;
  EXPECT_EQ(NamesIn(documents), std::vector<std::string>{"thesis.txt"});
  Hives h(s);
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kUninstallKey));
}

TEST_F(Guards, AFileThatIsALinkIsReplacedNotWrittenThrough) {
  testenv::WriteFile(s.root + "/victime", "untouched");
  fs::create_directories(installation);
  ASSERT_EQ(::symlink((s.root + "/victime").c_str(), (installation + "/Tarnova2.hlp").c_str()), 0);
  Result r = Run("-install");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(testenv::ReadFile(s.root + "/victime"), "untouched");
  EXPECT_FALSE(fs::is_symlink(installation + "/Tarnova2.hlp"));
  EXPECT_EQ(testenv::ReadFile(installation + "/Tarnova2.hlp"), testenv::ReadFile(package + "/Tarnova2.hlp"));
}

TEST_F(Guards, TheUninstallRemovesALinkAndLeavesWhatItNames) {
  ASSERT_EQ(Run("-install").status, 0);
  testenv::WriteFile(s.root + "/victime", "untouched");
  ASSERT_EQ(::unlink((installation + "/Tarnova2.hlp").c_str()), 0);
  ASSERT_EQ(::symlink((s.root + "/victime").c_str(), (installation + "/Tarnova2.hlp").c_str()), 0);
  Result r = Run("-uninstall2");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(testenv::ReadFile(s.root + "/victime"), "untouched");
  EXPECT_FALSE(fs::exists(fs::symlink_status(installation + "/Tarnova2.hlp")));
}

TEST_F(Guards, TheUninstallDoesNotGoThroughAnInstallationFolderThatIsALink) {
  // What an install through a link once left in the user's documents.
  std::string documents = s.home + "/Documents";
  testenv::WriteFile(documents + "/thesis.txt", "years of work");
  for (const char* file : {"Tarnova", "install.ini", "Tarnova.hlp", "Tarnova2.hlp"})
    fs::copy_file(package + "/" + file, documents + "/" + file);
  ASSERT_EQ(::symlink(documents.c_str(), installation.c_str()), 0);
  Record(installation);
  Result r = Run("-uninstall2");
  EXPECT_NE(r.out.find(installation + " is a link: no file deleted there\n"), std::string::npos) << r.out;
  EXPECT_EQ(NamesIn(documents),
            (std::vector<std::string>{"Tarnova", "Tarnova.hlp", "Tarnova2.hlp", "install.ini", "thesis.txt"}));
  EXPECT_TRUE(fs::is_symlink(installation)) << "the link is the user's";
}

using Dialog = installsupport::DialogFixture;

TEST_F(Dialog, AFileListedInASubfolderThatIsALinkIsNotCopiedThere) {
  std::string source = testenv::MakeDir("paquet");
  testenv::WriteFile(source + "/sub/c.txt", "charlie");
  Open(true, source);
  std::string installation = testenv::MakeDir("installation");
  std::string outside = testenv::MakeDir("dehors");
  ASSERT_EQ(::symlink(outside.c_str(), (installation + "/sub").c_str()), 0);
  std::string ini = testenv::Root() + "/install.ini";
  testenv::WriteFile(ini, installsupport::Section({"sub/c.txt"}));
  FILE* f = std::fopen(ini.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(form->CopieFichiers(installation, f));
  std::fclose(f);
  EXPECT_TRUE(NamesIn(outside).empty());
}

}  // namespace

// What the installer and its uninstall may touch: only what the install made, never
// through a link, and never a program left half written. Each case runs the packaged
// program in a sandbox, or the dialog in the test's process on real files.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "install/DossiersSpeciaux.h"
#include "platform/vcl/Registry.h"
#include "tests/common/TestEnv.h"
#include "tests/common/Unprivileged.h"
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
  ASSERT_EQ(::symlink((s.root + "/victime").c_str(), (installation + "/Tarnova2.html").c_str()), 0);
  Result r = Run("-install");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(testenv::ReadFile(s.root + "/victime"), "untouched");
  EXPECT_FALSE(fs::is_symlink(installation + "/Tarnova2.html"));
  EXPECT_EQ(testenv::ReadFile(installation + "/Tarnova2.html"), testenv::ReadFile(package + "/Tarnova2.html"));
}

TEST_F(Guards, TheUninstallRemovesALinkAndLeavesWhatItNames) {
  ASSERT_EQ(Run("-install").status, 0);
  testenv::WriteFile(s.root + "/victime", "untouched");
  ASSERT_EQ(::unlink((installation + "/Tarnova2.html").c_str()), 0);
  ASSERT_EQ(::symlink((s.root + "/victime").c_str(), (installation + "/Tarnova2.html").c_str()), 0);
  Result r = Run("-uninstall2");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(testenv::ReadFile(s.root + "/victime"), "untouched");
  EXPECT_FALSE(fs::exists(fs::symlink_status(installation + "/Tarnova2.html")));
}

TEST_F(Guards, TheUninstallDoesNotGoThroughAnInstallationFolderThatIsALink) {
  // What an install through a link once left in the user's documents.
  std::string documents = s.home + "/Documents";
  testenv::WriteFile(documents + "/thesis.txt", "years of work");
  for (const char* file : {"Tarnova", "install.ini", "Tarnova.html", "Tarnova2.html"})
    fs::copy_file(package + "/" + file, documents + "/" + file);
  ASSERT_EQ(::symlink(documents.c_str(), installation.c_str()), 0);
  Record(installation);
  Result r = Run("-uninstall2");
  EXPECT_NE(r.out.find(installation + " is a link: no file deleted there\n"), std::string::npos) << r.out;
  EXPECT_EQ(NamesIn(documents),
            (std::vector<std::string>{"Tarnova", "Tarnova.html", "Tarnova2.html", "install.ini", "thesis.txt"}));
  EXPECT_TRUE(fs::is_symlink(installation)) << "the link is the user's";
}

// ---------------------------------------------------------------- what the user put there

TEST_F(Guards, TheUninstallDeletesOnlyWhatTheInstallPutThere) {
  ASSERT_EQ(Run("-install").status, 0);
  // The menu entry starts the program in the user's home, but a file dialog may still
  // have been pointed at the installation folder.
  testenv::WriteFile(installation + "/sauvegarde.tnv", "the user's configuration");
  testenv::WriteFile(installation + "/notes.txt", "the user's notes");
  Result r = installsupport::RunProgram(s, s.home, installation + "/Tarnova", {"-uninstall"}, "en_US.UTF-8");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(NamesIn(installation), (std::vector<std::string>{"notes.txt", "sauvegarde.tnv"}));
  EXPECT_EQ(testenv::ReadFile(installation + "/sauvegarde.tnv"), "the user's configuration");
  EXPECT_NE(r.out.find("kept " + installation + "/notes.txt\nkept " + installation + "/sauvegarde.tnv\n"),
            std::string::npos)
      << r.out;
}

// ---------------------------------------------------------------- the recorded folders

// What stands under the program's name in the folder the settings name.
struct ProgramCase {
  std::string name;
  bool ours;
};

class RecordedFolder : public Guards, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(RecordedFolder, IsEmptiedOnlyWhenItHoldsOurProgram) {
  std::string folder = s.home + "/scripts";
  testenv::WriteFile(folder + "/thesis.txt", "years of work");
  testenv::WriteFile(folder + "/Tarnova.html", "the user's own page");
  if (GetParam().name == "a_script_of_that_name") {
    testenv::WriteFile(folder + "/Tarnova", "#!/bin/sh\necho mine\n");
  } else if (GetParam().name == "a_link_to_our_program") {
    ASSERT_EQ(::symlink((package + "/Tarnova").c_str(), (folder + "/Tarnova").c_str()), 0);
  } else {
    fs::copy_file(package + "/Tarnova", folder + "/Tarnova");
  }
  Record(folder);
  Result r = Run("-uninstall2");
  EXPECT_EQ(r.status, GetParam().ours ? 0 : 1) << r.out << r.err;
  EXPECT_TRUE(testenv::Exists(package + "/Tarnova")) << "a second stage started by hand removes no program";
  if (GetParam().ours) {
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"thesis.txt"});
    return;
  }
  EXPECT_NE(r.out.find(folder + " does not hold Tarnova: no file deleted there\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no installation of Tarnova found in " + folder + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Uninstall finished"), std::string::npos) << r.out;
  EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"Tarnova", "Tarnova.html", "thesis.txt"}));
  EXPECT_EQ(testenv::ReadFile(folder + "/Tarnova.html"), "the user's own page");
}

INSTANTIATE_TEST_SUITE_P(Programs, RecordedFolder,
                         ::testing::Values(ProgramCase{"a_script_of_that_name", false},
                                           ProgramCase{"a_link_to_our_program", false},
                                           ProgramCase{"our_program", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Guards, TheMenuKeepsAnEntryOfTheSameNameThatStartsAnotherProgram) {
  std::string menu = s.SharedMenu() + "/Tarnova";
  testenv::WriteFile(menu + "/Tarnova.desktop",
                     "[Desktop Entry]\nType=Application\nName=Tarnova\nExec=/usr/bin/mine\n");
  Record(installation);
  Result r = Run("-uninstall2");
  EXPECT_NE(r.out.find("kept " + menu + "/Tarnova.desktop\n"), std::string::npos) << r.out;
  EXPECT_TRUE(testenv::Exists(menu + "/Tarnova.desktop"));
}

// ---------------------------------------------------------------- a copy that fails midway

// The temporary files of a copy, which a failed one must not leave behind.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const std::string& name : NamesIn(folder))
    if (name.rfind(".tnv", 0) == 0) found.push_back(name);
  return found;
}

TEST_F(Guards, AnUpdateThatFailsMidwayLeavesTheProgramThatWorked) {
  ASSERT_EQ(Run("-install").status, 0);
  std::string program = testenv::ReadFile(installation + "/Tarnova");
  ASSERT_GT(program.size(), 1u << 20);
  s.fileSizeLimit = 1 << 20;
  Result r = Run("-install");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Copy Tarnova write error " + installation + "/Tarnova\n"), std::string::npos) << r.out;
  EXPECT_EQ(testenv::ReadFile(installation + "/Tarnova"), program);
  EXPECT_TRUE(Temporaries(installation).empty());
  s.fileSizeLimit = 0;
  r = installsupport::RunProgram(s, s.home, installation + "/Tarnova", {"-uninstall"}, "en_US.UTF-8");
  EXPECT_EQ(r.status, 0) << "the uninstall entry's program still runs: " << r.out << r.err;
  EXPECT_FALSE(testenv::Exists(installation + "/Tarnova"));
}

TEST_F(Guards, AFirstInstallThatFailsMidwayLeavesNothingOfItsOwn) {
  s.fileSizeLimit = 1 << 20;
  Result r = Run("-install");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_FALSE(testenv::Exists(installation)) << "neither the files copied before the failure nor the folder";
  EXPECT_FALSE(testenv::Exists(s.SharedMenu() + "/Tarnova"));
  EXPECT_TRUE(fs::is_directory(s.SharedMenu())) << "what was there before stays";
  {
    Hives h(s);
    EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
    EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kUninstallKey));
  }
  // So the next install is a first one again, not an update.
  s.fileSizeLimit = 0;
  r = Run("-install");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Update from the version"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------- a damaged installation file

using Sections = std::vector<std::vector<std::string>>;

struct DamageCase {
  std::string name;
  // The whole file, from the sections of the shipped one.
  std::string (*file)(const Sections&);
  std::string message;
};

const char* const kListDamaged = "damaged installation file: its file list cannot be read whole\n";
const char* const kCountsWrong = "damaged installation file: its sections do not match their counts\n";
const char* const kNoProgram = "damaged installation file: its file list does not hold Tarnova\n";

std::string Descriptions(const Sections& s) { return installsupport::Section(s[0]) + installsupport::Section(s[1]); }

std::string Whole(const Sections& s) {
  std::string bytes;
  for (const auto& lines : s) bytes += installsupport::Section(lines);
  return bytes;
}

// Section i with its count off by delta, the others as they are.
template <int i, int delta>
std::string Miscounted(const Sections& s) {
  std::string bytes;
  for (size_t k = 0; k < s.size(); ++k) {
    std::string section = installsupport::Section(s[k]);
    if (static_cast<int>(k) == i)
      section.replace(0, 4, installsupport::Count(static_cast<std::int32_t>(s[k].size()) + delta));
    bytes += section;
  }
  return bytes;
}

std::string WithCopyList(const Sections& s, std::vector<std::string> list) {
  Sections changed = s;
  changed[2] = std::move(list);
  return Whole(changed);
}

class DamagedFile : public Guards, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFile, InstallsAndRecordsNothingAndEndsRed) {
  auto sections = installsupport::ReadSections(testenv::ReadFile(package + "/install.ini"));
  ASSERT_EQ(sections.size(), 5u);
  ASSERT_GE(sections[3].size(), 1u) << "the shipped file makes a menu entry";
  testenv::WriteFile(package + "/install.ini", GetParam().file(sections));
  Result r = Run("-install");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find(GetParam().message), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Installation finished"), std::string::npos);
  EXPECT_FALSE(testenv::Exists(installation));
  EXPECT_FALSE(testenv::Exists(s.SharedMenu() + "/Tarnova"));
  Hives h(s);
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kUninstallKey));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    ::testing::Values(
        DamageCase{"cut_after_the_descriptions", [](const Sections& s) { return Descriptions(s); }, kListDamaged},
        DamageCase{
            "count_of_minus_one",
            [](const Sections& s) { return Descriptions(s) + installsupport::Count(-1) + installsupport::Section({}); },
            kListDamaged},
        DamageCase{"count_of_2147483647",
                   [](const Sections& s) {
                     return Descriptions(s) + installsupport::Count(2147483647) + "install.ini\nTarnova\n";
                   },
                   kListDamaged},
        DamageCase{"menu_count_one_less", Miscounted<3, -1>, kCountsWrong},
        DamageCase{"menu_count_one_more", Miscounted<3, 1>, kCountsWrong},
        DamageCase{"copy_count_one_less", Miscounted<2, -1>, kCountsWrong},
        DamageCase{"copy_count_one_more", Miscounted<2, 1>, kListDamaged},
        DamageCase{"description_count_one_more", Miscounted<0, 1>, kCountsWrong},
        DamageCase{"startup_count_one_less_of_one_entry",
                   [](const Sections& s) {
                     Sections changed = s;
                     changed[4] = {"Tarnova au démarrage=Tarnova"};
                     return Miscounted<4, -1>(changed);
                   },
                   kCountsWrong},
        DamageCase{"bytes_after_the_last_section", [](const Sections& s) { return Whole(s) + "x"; }, kCountsWrong},
        DamageCase{"copy_list_of_the_installation_file_alone",
                   [](const Sections& s) { return WithCopyList(s, {"install.ini"}); }, kNoProgram},
        DamageCase{"copy_list_without_the_program",
                   [](const Sections& s) {
                     std::vector<std::string> list;
                     for (const std::string& name : s[2])
                       if (name != "Tarnova") list.push_back(name);
                     return WithCopyList(s, list);
                   },
                   kNoProgram}),
    [](const auto& info) { return info.param.name; });

// The install copies what the folder it is started in holds: the file the list names
// as the program there may be anything (a script of that name), which no uninstall entry
// could start.
TEST_F(Guards, AProgramInThePackageThatIsNotOursInstallsNothing) {
  std::string elsewhere = s.root + "/ailleurs";
  fs::create_directories(elsewhere);
  fs::copy_file(package + "/Tarnova", elsewhere + "/Tarnova");
  ASSERT_EQ(::chmod((elsewhere + "/Tarnova").c_str(), 0755), 0);
  testenv::WriteFile(package + "/Tarnova", "#!/bin/sh\necho not Tarnova\n");
  Result r = installsupport::RunProgram(s, package, elsewhere + "/Tarnova", {"-install"}, "en_US.UTF-8");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find(package + "/Tarnova is not the program Tarnova: nothing is installed\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Installation finished"), std::string::npos) << r.out;
  EXPECT_FALSE(testenv::Exists(installation));
  EXPECT_FALSE(testenv::Exists(s.SharedMenu() + "/Tarnova"));
  Hives h(s);
  EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
}

// ---------------------------------------------------------------- an uninstall that cannot finish

TEST(UnfinishedUninstall, KeepsTheRecordsEndsRedAndCanBeRunAgain) {
  if (!installsupport::CanDropToNobody()) GTEST_SKIP() << "needs root to become nobody";
  installsupport::Sandbox s = installsupport::MakeSandbox(true);
  ASSERT_FALSE(s.root.empty());
  s.defaultProgramFiles = true;
  std::string package = s.root + "/paquet";
  ASSERT_TRUE(installsupport::Package(package));
  std::string installation = s.home + "/.local/opt/Tarnova";
  ASSERT_EQ(installsupport::RunProgram(s, package, package + "/Tarnova", {"-install"}, "en_US.UTF-8").status, 0);
  // The user may no longer change the folder: its files cannot go.
  ASSERT_EQ(::chown(installation.c_str(), 0, 0), 0);
  Result r = installsupport::RunProgram(s, s.home, installation + "/Tarnova", {"-uninstall"}, "en_US.UTF-8");
  EXPECT_EQ(r.status, 1) << "the first stage ends with the second's status: " << r.out << r.err;
  EXPECT_NE(r.out.find("unable to delete " + installation + "/Tarnova.png\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kept " + installation + "/Tarnova\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("files remain: the registry entries are kept, to uninstall again\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Uninstall finished"), std::string::npos);
  EXPECT_TRUE(testenv::Exists(installation + "/Tarnova"));
  {
    Hives h(s);
    EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kMachineKey, "Program"), installation);
    EXPECT_EQ(h.Text(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString"), installation + "/Tarnova -uninstall");
  }

  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_EQ(::chown(installation.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  r = installsupport::RunProgram(s, s.home, installation + "/Tarnova", {"-uninstall"}, "en_US.UTF-8");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Uninstall finished"), std::string::npos) << r.out;
  EXPECT_FALSE(testenv::Exists(installation));
  {
    Hives h(s);
    EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
    EXPECT_FALSE(h.Has(HKEY_LOCAL_MACHINE, kUninstallKey));
  }
  installsupport::RemoveSandbox(s);
}

TEST_F(Guards, AnUninstallWithADamagedListDeletesNothingAndKeepsTheRecords) {
  ASSERT_EQ(Run("-install").status, 0);
  auto sections = installsupport::ReadSections(testenv::ReadFile(installation + "/install.ini"));
  testenv::WriteFile(installation + "/install.ini",
                     installsupport::Section(sections[0]) + installsupport::Section(sections[1]));
  Result r = installsupport::RunProgram(s, s.home, installation + "/Tarnova", {"-uninstall"}, "en_US.UTF-8");
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("damaged installation file: its file list cannot be read whole\n"), std::string::npos) << r.out;
  EXPECT_EQ(NamesIn(installation),
            (std::vector<std::string>{"Tarnova", "Tarnova.html", "Tarnova.png", "Tarnova2.html", "install.ini"}));
  EXPECT_TRUE(testenv::Exists(s.SharedMenu() + "/Tarnova/Tarnova.desktop"));
  Hives h(s);
  EXPECT_TRUE(h.Has(HKEY_LOCAL_MACHINE, kMachineKey));
  EXPECT_TRUE(h.Has(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// ---------------------------------------------------------------- desktop entries

TEST_F(Guards, TheStartupFolderIsMadeOnlyForAnEntry) {
  // No folder of all users: the user's own serves, and does not exist yet.
  fs::remove_all(s.SharedStartup());
  ASSERT_EQ(Run("-install").status, 0);
  EXPECT_FALSE(testenv::Exists(s.UserStartup())) << "the shipped file asks for nothing at log-on";

  auto sections = installsupport::ReadSections(testenv::ReadFile(package + "/install.ini"));
  sections[4] = {"Tarnova au démarrage=Tarnova"};
  std::string bytes;
  for (const auto& lines : sections) bytes += installsupport::Section(lines);
  testenv::WriteFile(package + "/install.ini", bytes);
  ASSERT_EQ(Run("-install").status, 0);
  EXPECT_EQ(NamesIn(s.UserStartup()), std::vector<std::string>{"Tarnova au démarrage.desktop"});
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

// ---------------------------------------------------------------- folders others may change

struct Level {
  mode_t mode;
  bool nobody = false;
};

struct ExposureCase {
  std::string name;
  std::vector<Level> levels;  // from the top down; the last is the installation folder
  size_t made;                // how many of them exist
  int culprit;                // the level at fault, -1 when the install goes on
  bool writable = false;      // at fault because others may write it, not own it
};

void PrintTo(const ExposureCase& c, std::ostream* os) { *os << c.name; }

// Root's install into a folder built by the test: refused with the folder at fault, or
// carried out.
class RootFolder : public Dialog {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || !::getpwnam("nobody")) GTEST_SKIP() << "needs root, and a user nobody to own folders";
    nobody = ::getpwnam("nobody");
    ::setenv("XDG_DATA_DIRS", (testenv::Root() + "/share").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (testenv::Root() + "/xdg").c_str(), 1);
    racine = testenv::MakeDir("racine");
    ASSERT_EQ(::chmod(racine.c_str(), 0755), 0);
  }
  // Installs into path; culprit empty when the install is to go on. made: the install
  // makes the folder before it refuses it.
  void InstallsOrRefuses(const std::string& path, const std::string& culprit, bool writable, bool made = false) {
    std::string source = testenv::MakeDir("paquet");
    testenv::WriteFile(source + "/" + installsupport::ProductOfThisProgram(), installsupport::OurProgramBytes());
    testenv::WriteFile(source + "/install.ini", installsupport::Section({}) + installsupport::Section({}) +
                                                    installsupport::Section({installsupport::ProductOfThisProgram()}) +
                                                    installsupport::Section({}) + installsupport::Section({}));
    bool existed = testenv::Exists(path);
    Open(true, source);
    Clear();
    form->Repertoire->SetText(path);
    form->ButtonInstaller->Click();
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (culprit.empty()) {
      EXPECT_EQ(form->MemoEnglish->Color(), CouleurReussite) << Anglais();
      EXPECT_TRUE(testenv::Exists(path));
      EXPECT_TRUE(reg.OpenKey("\\Software\\Vintor\\" + produit, false));
      return;
    }
    EXPECT_EQ(Anglais(),
              (made ? "Folder " + path + " created\n" : "") +
                  (writable ? "other users may change " + culprit + ": nothing is installed in " + path + "\n"
                            : culprit + " belongs to another user: nothing is installed in " + path + "\n"));
    EXPECT_EQ(form->MemoEnglish->Color(), CouleurEchec);
    EXPECT_FALSE(reg.OpenKey("\\Software\\Vintor\\" + produit, false)) << "nothing recorded";
    EXPECT_EQ(testenv::Exists(path), existed || made);
    if (testenv::Exists(path)) {
      EXPECT_TRUE(NamesIn(path).empty());
    }
  }
  const passwd* nobody = nullptr;
  std::string racine;
};

class RootInstall : public RootFolder, public ::testing::WithParamInterface<ExposureCase> {};

TEST_P(RootInstall, RefusesAFolderAnotherUserMayChange) {
  const ExposureCase& c = GetParam();
  std::string path = racine;
  std::vector<std::string> paths;
  for (size_t i = 0; i < c.levels.size(); ++i) {
    path += "/n" + std::to_string(i);
    paths.push_back(path);
    if (i >= c.made) continue;
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(path.c_str(), c.levels[i].mode), 0);
    if (c.levels[i].nobody) {
      ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
  }
  InstallsOrRefuses(path, c.culprit < 0 ? "" : paths[static_cast<size_t>(c.culprit)], c.writable);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RootInstall,
    ::testing::Values(ExposureCase{"root_alone", {{0755}, {0755}}, 2, -1},
                      ExposureCase{"new_folder_of_root", {{0755}, {0755}}, 1, -1},
                      ExposureCase{"folder_of_another_user", {{0755}, {0755, true}}, 2, 1},
                      ExposureCase{"folder_all_may_write", {{0755}, {0777}}, 2, 1, true},
                      ExposureCase{"folder_its_group_may_write", {{0755}, {0775}}, 2, 1, true},
                      ExposureCase{"sticky_folder_itself", {{0755}, {01777}}, 2, 1, true},
                      ExposureCase{"parent_of_another_user", {{0755, true}, {0755}}, 2, 0},
                      ExposureCase{"parent_all_may_write", {{0777}, {0755}}, 2, 0, true},
                      ExposureCase{"new_folder_in_a_folder_of_another_user", {{0755, true}, {0755}}, 1, 0},
                      ExposureCase{"new_folder_in_a_folder_all_may_write", {{0777}, {0755}}, 1, 0, true},
                      ExposureCase{"below_a_sticky_folder_of_root", {{01777}, {0755}}, 2, -1},
                      ExposureCase{"new_folder_in_a_sticky_folder_of_root", {{01777}, {0755}}, 1, -1},
                      ExposureCase{"below_a_sticky_folder_of_another_user", {{01777, true}, {0755}}, 2, 0},
                      ExposureCase{"two_levels_below_a_folder_of_another_user", {{0755, true}, {0755}, {0755}}, 1, 0}),
    [](const auto& info) { return info.param.name; });

// A link on the way to the installation folder: followed each time the folder is used,
// so whoever may change it or the folder holding it chooses where root writes.
struct LinkCase {
  std::string name;
  mode_t holder;      // the folder that holds the link, below racine
  bool linkOfNobody;  // the link belongs to nobody
  bool leadsNowhere;  // its target does not exist yet
  bool linkAtFault;   // the culprit is the link, else the folder holding it
  bool writable = false;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class RootInstallThroughALink : public RootFolder, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(RootInstallThroughALink, IsJudgedByTheFoldersItGoesThrough) {
  const LinkCase& c = GetParam();
  std::string holder = racine + "/partage";
  ASSERT_EQ(::mkdir(holder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(holder.c_str(), c.holder), 0);
  std::string target = racine + "/sur";
  if (!c.leadsNowhere) {
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  }
  std::string link = holder + "/lien";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  if (c.linkOfNobody) {
    ASSERT_EQ(::lchown(link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  std::string culprit = c.name == "root_alone" ? "" : c.linkAtFault ? link : holder;
  InstallsOrRefuses(link + "/Tarnova", culprit, c.writable);
  if (c.leadsNowhere) {
    EXPECT_FALSE(testenv::Exists(target)) << "nothing made where the link leads";
  }
}

INSTANTIATE_TEST_SUITE_P(Links, RootInstallThroughALink,
                         ::testing::Values(LinkCase{"root_alone", 0755, false, false, false},
                                           LinkCase{"in_a_folder_all_may_write", 0777, false, false, false, true},
                                           LinkCase{"of_another_user_in_a_sticky_folder", 01777, true, false, true},
                                           LinkCase{"of_another_user_leading_nowhere_yet", 01777, true, true, true}),
                         [](const auto& info) { return info.param.name; });

// A folder the install makes gets its bits from the install, not from root's mask of the
// moment: one that let its group write would let others swap the program.
TEST_F(RootFolder, AFolderMadeUnderAWideMaskIsOpenToReadOnly) {
  std::string path = racine + "/Tarnova";
  mode_t mask = ::umask(0002);
  InstallsOrRefuses(path, "", false);
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A user who may not change the folders: nothing goes, and the uninstall knows it (what
// it says is the read-only file's case; here the child's console has no pane to reach).
TEST_F(Dialog, WhatAUserMayNotDeleteStaysAndCountsAsStaying) {
  testenv::Unprivileged nobody;
  std::string folder = nobody.Dir() + "installe";
  std::string menu = nobody.Dir() + "menu";
  for (const std::string& f : {folder, menu}) ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
  testenv::WriteFile(folder + "/a", "a");
  ASSERT_TRUE(CreeRaccourci(folder, folder + "/a", menu + "/A.desktop", nullptr, "Vintor"));
  std::string ini = nobody.Dir() + "install.ini";
  testenv::WriteFile(ini, installsupport::Section({"A=a"}));
  Open(false);
  Clear();
  std::string out;
  auto body = [&] {
    bool files = form->DetruitRepertoire(folder, {"a"});
    FILE* f = std::fopen(ini.c_str(), "rb");
    bool entries = f && form->DetruitRaccourcis(f, menu, folder);
    if (f) std::fclose(f);
    return std::string(files ? "files gone\n" : "files stay\n") + (entries ? "entries gone\n" : "entries stay\n");
  };
  TARNOVA_RUN_UNPRIVILEGED(nobody, body, out);
  EXPECT_EQ(out, "files stay\nentries stay\n");
  EXPECT_TRUE(testenv::Exists(folder + "/a"));
  EXPECT_TRUE(testenv::Exists(menu + "/A.desktop"));
}

}  // namespace

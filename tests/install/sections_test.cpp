// The readers of the installation file, run in the order of an install on files built
// byte by byte: every line rule, and the paths that would lead out of their folder.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "install/DossiersSpeciaux.h"
#include "tests/install/InstallFixture.h"
#include "tests/install/InstallSupport.h"

namespace {

using installsupport::Count;
using installsupport::Section;

using Dialog = installsupport::DialogFixture;
using Words = std::vector<std::string>;
// Shortcut file name in its folder -> the words of its Exec, after the installation folder
// ("$" stands for it).
using Entries = std::map<std::string, Words>;

struct SectionCase {
  std::string name;
  std::string bytes;
  Words french;
  Words english;
  bool copied;
  Words files;  // in the installation folder afterwards
  // After a failed copy the shortcut sections are not read, and the test then leaves this and
  // startupMade true: true means that nothing failed, not that shortcuts exist.
  bool menuMade;
  Entries menu;
  bool startupMade;
  Entries startup;
  std::string englishSays = "";  // a text the English memo holds at the end
};

// The file has no section names: the readers rely on this order alone.
std::string Five(const Words& fr, const Words& en, const Words& files, const Words& menu, const Words& startup) {
  return Section(fr) + Section(en) + Section(files) + Section(menu) + Section(startup);
}

const std::string kLong(400, 'x');
const std::string kDamaged = "damaged installation file: its file list cannot be read whole\n";

std::vector<SectionCase> Cases() {
  return {
      {"plain",
       Five({"Bonjour", "le monde"}, {"Hello"}, {"a.txt", "prog"}, {"Mon programme=prog --fort \"deux mots\""},
            {"Démarrage=prog"}),
       {"Bonjour", "le monde"},
       {"Hello"},
       true,
       {"a.txt", "prog"},
       true,
       {{"Mon programme.desktop", {"$/prog", "--fort", "deux mots"}}},
       true,
       {{"Démarrage.desktop", {"$/prog"}}}},
      {"crlf lines keep their carriage return",
       Count(1) + "Bonjour\r\n" + Count(1) + "Hello\r\n" + Count(1) + "a.txt\r\n" + Count(1) + "M=prog\r\n" + Count(0),
       {"Bonjour\r"},
       {"Hello\r"},
       false,
       {},
       true,
       {},
       true,
       {},
       "error, protection or active program?"},
      {"counts zero and negative read no line",
       Count(0) + Count(-5) + Section({"a.txt"}) + Count(0) + Section({"S=prog"}),
       {},
       {},
       true,
       {"a.txt"},
       true,
       {},
       true,
       {{"S.desktop", {"$/prog"}}}},
      {"last line without a line feed loses its last byte",
       Section({"F"}) + Section({"E"}) + Section({"prog"}) + Count(0) + Count(1) + "S=progx",
       {"F"},
       {"E"},
       true,
       {"prog"},
       true,
       {},
       true,
       {{"S.desktop", {"$/prog"}}}},
      {"names with blanks, targets alone or followed by blanks only",
       Five({}, {}, {"prog"}, {"Un deux trois=prog", "Blancs=prog    "}, {}),
       {},
       {},
       true,
       {"prog"},
       true,
       {{"Un deux trois.desktop", {"$/prog"}}, {"Blancs.desktop", {"$/prog"}}},
       true,
       {}},
      {"empty lines and lines without = are skipped",
       Five({}, {}, {"", "a.txt"}, {"", "sans egal", "M=prog"}, {}),
       {},
       {},
       true,
       {"a.txt"},
       true,
       {{"M.desktop", {"$/prog"}}},
       true,
       {}},
      {"a failing shortcut stops its section, the next section still follows",
       Five({}, {}, {"prog"}, {"mauvais/nom=prog", "Bon=prog"}, {"S=prog a"}),
       {},
       {},
       true,
       {"prog"},
       false,
       {},
       true,
       {{"S.desktop", {"$/prog", "a"}}},
       "unable to create the shortcut "},
      {"a line over 298 characters keeps the sections in step",
       Five({kLong, "après"}, {"E"}, {"a.txt"}, {}, {"S=prog"}),
       {kLong.substr(0, 298), "après"},
       {"E"},
       true,
       {"a.txt"},
       true,
       {},
       true,
       {{"S.desktop", {"$/prog"}}}},
      {"a file name over 298 characters is refused, never cut",
       Five({}, {}, {std::string(298, 'a') + ".txt", "prog"}, {}, {}),
       {},
       {},
       false,
       {},
       true,
       {},
       true,
       {},
       "error, protection or active program?"},
      {"a description cut short reads its missing lines as skipped, a list cut off is damaged",
       Count(3) + "seule\n",
       {"seule"},
       {},
       false,
       {},
       true,
       {},
       true,
       {},
       kDamaged},
      {"a negative count of files is damaged",
       Count(0) + Count(0) + Count(-1) + Count(0) + Count(0),
       {},
       {},
       false,
       {},
       true,
       {},
       true,
       {},
       kDamaged},
      {"a count of files larger than the file is damaged",
       Count(0) + Count(0) + Count(2147483647) + "a.txt\n",
       {},
       {},
       false,
       {},
       true,
       {},
       true,
       {},
       kDamaged},
      {"a list missing its last lines copies nothing",
       Count(0) + Count(0) + Count(3) + "a.txt\nprog\n",
       {},
       {},
       false,
       {},
       true,
       {},
       true,
       {},
       kDamaged},
      {"a file in a missing subfolder is not copied",
       Five({}, {}, {"sub/c.txt", "a.txt"}, {}, {}),
       {},
       {},
       false,
       {},
       true,
       {},
       true,
       {},
       "error, protection or active program?"},
      {"a file name with .. is refused",
       Five({}, {}, {"../dehors.txt", "a.txt"}, {}, {}),
       {},
       {},
       false,
       {},
       true,
       {},
       true,
       {},
       "error, protection or active program?"},
      {"a nested .. is refused",
       Five({}, {}, {"sub/../../dehors.txt"}, {}, {}),
       {},
       {},
       false,
       {},
       true,
       {},
       true,
       {},
       "error, protection or active program?"},
      {"an absolute file name is refused",
       Five({}, {}, {"/etc/hostname"}, {}, {}),
       {},
       {},
       false,
       {},
       true,
       {},
       true,
       {},
       "error, protection or active program?"},
      {"a target with .. is refused",
       Five({}, {}, {"prog"}, {"M=../prog"}, {}),
       {},
       {},
       true,
       {"prog"},
       false,
       {},
       true,
       {},
       "unable to create the shortcut "},
      {"an absolute target is refused",
       Five({}, {}, {"prog"}, {}, {"S=/bin/sh -c id"}),
       {},
       {},
       true,
       {"prog"},
       true,
       {},
       false,
       {},
       "unable to create the shortcut "},
      {"names and .. as a plain part of a name stay inside",
       Five({}, {}, {"prog"}, {"..=prog", "a..b=prog"}, {}),
       {},
       {},
       true,
       {"prog"},
       true,
       {{"...desktop", {"$/prog"}}, {"a..b.desktop", {"$/prog"}}},
       true,
       {}},
  };
}

class Sections : public installsupport::DialogFixture, public ::testing::WithParamInterface<SectionCase> {
 protected:
  void SetUp() override {
    std::string source = testenv::MakeDir("paquet");
    testenv::WriteFile(source + "/a.txt", "alpha");
    testenv::WriteFile(source + "/prog", "#!/bin/sh\n");
    ::chmod((source + "/prog").c_str(), 0755);
    testenv::WriteFile(source + "/sub/c.txt", "charlie");
    // Bait for the rows whose file names climb out with two dots: the test reads it again at the
    // end, and it must still say outside.
    testenv::WriteFile(testenv::Root() + "/work/dehors.txt", "outside");
    installation = testenv::MakeDir("installation");
    menu = testenv::MakeDir("menu");
    startup = testenv::MakeDir("demarrage");
    // The package and the three target folders are ready before Open. Clear comes last, so that
    // the memos start without the dialog's opening texts.
    Open(true, source);
    Clear();
  }
  std::string installation, menu, startup;
};

Entries EntriesIn(const std::string& folder, const std::string& installation) {
  Entries found;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    installsupport::DesktopEntry d = installsupport::ReadDesktopEntry(e.path().string());
    EXPECT_EQ(d.keys.count("Path"), 0u);
    EXPECT_EQ(d.keys["Categories"], "Utility;Archiving;");
    EXPECT_EQ(d.keys["Comment"], "Vintor");
    EXPECT_EQ(d.keys["Type"], "Application");
    Words words = d.exec;
    if (!words.empty() && words[0].rfind(installation, 0) == 0) words[0] = "$" + words[0].substr(installation.size());
    found[e.path().filename().string()] = words;
  }
  return found;
}

// Drives the readers one after another on one open file. Each starts where the previous one
// stopped, so a reader that takes a line too many or too few shows up as a wrong result in the
// sections after it.
TEST_P(Sections, ReadInTheOrderOfAnInstall) {
  const SectionCase& c = GetParam();
  std::string ini = testenv::Root() + "/install.ini";
  testenv::WriteFile(ini, c.bytes);
  FILE* f = std::fopen(ini.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  form->LitTexte(form->MemoFrench, f);
  form->LitTexte(form->MemoEnglish, f);
  Words french, english;
  for (int i = 0; i < form->MemoFrench->Lines->Count(); ++i) french.push_back(form->MemoFrench->Lines->Get(i));
  for (int i = 0; i < form->MemoEnglish->Lines->Count(); ++i) english.push_back(form->MemoEnglish->Lines->Get(i));
  EXPECT_EQ(french, c.french);
  EXPECT_EQ(english, c.english);

  bool copied = form->CopieFichiers(installation, f);
  EXPECT_EQ(copied, c.copied);
  bool menuMade = true, startupMade = true;
  // A failed copy ends the reading: the copy stops at the file that failed, so the position may be
  // in the middle of the list, and the shortcut readers would take a file name for their count.
  if (copied) {
    menuMade = form->CreeRaccourcis(menu, installation, f);
    startupMade = form->CreeRaccourcis(startup, installation, f);
  }
  std::fclose(f);
  EXPECT_EQ(menuMade, c.menuMade);
  EXPECT_EQ(startupMade, c.startupMade);

  Words files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(installation))
    if (e.is_regular_file()) files.push_back(e.path().string().substr(installation.size() + 1));
  // The listing order is unspecified, so both lists are sorted before they are compared.
  std::sort(files.begin(), files.end());
  Words expected = c.files;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  for (const std::string& name : files)
    EXPECT_EQ(testenv::ReadFile(installation + "/" + name), testenv::ReadFile(dossier + "/" + name)) << name;
  EXPECT_EQ(testenv::ReadFile(testenv::Root() + "/work/dehors.txt"), "outside");

  EXPECT_EQ(EntriesIn(menu, installation), c.menu);
  EXPECT_EQ(EntriesIn(startup, installation), c.startup);
  // An empty text means the row expects no particular message.
  if (!c.englishSays.empty()) {
    EXPECT_NE(Anglais().find(c.englishSays), std::string::npos) << Anglais();
  }
}

INSTANTIATE_TEST_SUITE_P(InstallFile, Sections, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return testenv::CaseName(info.param.name); });

// Every message goes to both memos, French to one and English to the other, in step.
TEST_F(Dialog, CopyMessagesComeInBothLanguages) {
  std::string source = testenv::MakeDir("paquet");
  testenv::WriteFile(source + "/a.txt", "alpha");
  Open(true, source);
  Clear();
  std::string ini = testenv::Root() + "/install.ini";
  testenv::WriteFile(ini, Section({"a.txt", "absent.txt", "a.txt"}));
  FILE* f = std::fopen(ini.c_str(), "rb");
  std::string installation = testenv::MakeDir("installation");
  EXPECT_FALSE(form->CopieFichiers(installation, f));
  std::fclose(f);
  EXPECT_EQ(Francais(),
            "Copie a.txt ok\nCopie absent.txt impossible d'ouvrir absent.txt en lecture\n"
            "erreur, protection ou programme actif?\n");
  EXPECT_EQ(Anglais(),
            "Copy a.txt ok\nCopy absent.txt Unable to open for reading absent.txt\n"
            "error, protection or active program?\n");
}

TEST_F(Dialog, OnlyTheEntriesThatStartTheInstalledProgramAreDeleted) {
  Open(false);
  Clear();
  std::string menu = testenv::MakeDir("menu");
  std::string installation = testenv::MakeDir("installation");
  ASSERT_TRUE(CreeRaccourci(installation, installation + "/a", menu + "/A.desktop", nullptr, "Vintor"));
  ASSERT_TRUE(CreeRaccourci(installation, installation + "/b", menu + "/B c.desktop", "avec", "Vintor"));
  // Named in the file, but the user's: they start something else, or are no entry.
  ASSERT_TRUE(CreeRaccourci(installation, "/usr/bin/autre", menu + "/Autre.desktop", nullptr, "Vintor"));
  ASSERT_TRUE(CreeRaccourci(installation, installation + "/b", menu + "/Croise.desktop", nullptr, "Vintor"));
  testenv::WriteFile(menu + "/Texte.desktop", "x");
  ASSERT_EQ(::symlink((menu + "/A.desktop").c_str(), (menu + "/Lien.desktop").c_str()), 0);
  testenv::WriteFile(menu + "/autre.desktop", "x");
  testenv::WriteFile(testenv::Root() + "/work/x.desktop", "outside");
  std::string ini = testenv::Root() + "/install.ini";
  testenv::WriteFile(ini, Section({"A=a", "", "B c=b avec arguments", "sans egal", "Absent=z", "../x=a", "Autre=a",
                                   "Croise=a", "Texte=a", "Lien=a"}));
  FILE* f = std::fopen(ini.c_str(), "rb");
  form->DetruitRaccourcis(f, menu, installation);
  std::fclose(f);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(menu)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Autre.desktop", "Croise.desktop", "Lien.desktop", "Texte.desktop",
                                            "autre.desktop"}));
  EXPECT_EQ(testenv::ReadFile(testenv::Root() + "/work/x.desktop"), "outside");
  EXPECT_EQ(Anglais(), "- " + menu + "/A.desktop\n- " + menu + "/B c.desktop\nkept " + menu + "/Autre.desktop\nkept " +
                           menu + "/Croise.desktop\nkept " + menu + "/Texte.desktop\nkept " + menu + "/Lien.desktop\n");
  EXPECT_EQ(Francais(), "- " + menu + "/A.desktop\n- " + menu + "/B c.desktop\nconservé " + menu +
                            "/Autre.desktop\nconservé " + menu + "/Croise.desktop\nconservé " + menu +
                            "/Texte.desktop\nconservé " + menu + "/Lien.desktop\n");
}

}  // namespace

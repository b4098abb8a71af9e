// The install dialog in the test's process: the dispatch words, the language rule, the
// captions through both flows, the folders it starts from and its folder helpers.

#include <sys/stat.h>

#include <QPlainTextEdit>
#include <QTextCursor>
#include <cstdlib>
#include <string>
#include <vector>

#include "install/DossiersSpeciaux.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Registry.h"
#include "tests/common/Keys.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/TestEnv.h"
#include "tests/install/InstallFixture.h"
#include "tests/install/InstallSupport.h"

namespace {

using Dialog = installsupport::DialogFixture;
using installsupport::ProductOfThisProgram;

// ---------------------------------------------------------------- dispatch

struct WordCase {
  std::vector<std::string> args;
  bool handled;
  // Checked only when handled is true; in the other rows it merely chooses the value
  // ModeInstallation holds before the call.
  bool installation;
};

class Dispatch : public ::testing::TestWithParam<WordCase> {};

TEST_P(Dispatch, OnlyTheExactWordsOpenTheInstaller) {
  const WordCase& c = GetParam();
  std::string folder = testenv::MakeDir("courant");
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  SetParamsForTesting(c.args);
  // Starts from the opposite of the expected mode, so a dispatch that does not set it is noticed:
  // for -install the flag begins false and has to end true.
  ModeInstallation = !c.installation;
  EXPECT_EQ(TraiteInstallation(), c.handled);
  if (c.handled) {
    ASSERT_NE(FormInstall, nullptr);
    EXPECT_EQ(Application->MainForm(), FormInstall);
    EXPECT_EQ(ModeInstallation, c.installation);
    EXPECT_EQ(FormInstall->Caption(), c.installation ? "Installation" : "Desinstallation");
  } else {
    EXPECT_EQ(FormInstall, nullptr);
  }
  // FormInstall, the main form and the parameters outlive the case, and the next one expects to
  // find FormInstall null. Deleting a null pointer does nothing, so these lines also serve the
  // rows where no form was made.
  delete FormInstall;
  FormInstall = nullptr;
  Application->SetMainForm(nullptr);
  SetParamsForTesting({});
  EXPECT_EQ(::chdir(here), 0);
}

INSTANTIATE_TEST_SUITE_P(Words, Dispatch,
                         ::testing::Values(WordCase{{}, false, true}, WordCase{{"-install"}, true, true},
                                           WordCase{{"-uninstall2"}, true, false},
                                           WordCase{{"-install", "extra"}, true, true},
                                           WordCase{{"-Install"}, false, true}, WordCase{{"-install "}, false, true},
                                           WordCase{{"install"}, false, true}, WordCase{{"-UNINSTALL2"}, false, true},
                                           WordCase{{"config.tnv", "-install"}, false, true}),
                         [](const auto& info) {
                           std::string words;
                           for (const std::string& a : info.param.args) words += (words.empty() ? "" : " ") + a;
                           return words.empty() ? std::string("no_argument") : testenv::CaseName(words);
                         });

// ---------------------------------------------------------------- language

struct LanguageCase {
  // In these three fields a null pointer leaves the variable unset, while "" sets it to an empty
  // value; the rule has to pass over both alike.
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  bool french;
};

class Language : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(Language, FollowsTheFirstSettingThatIsSet) {
  const LanguageCase& c = GetParam();
  // The three variables are set or removed in each case, so nothing from the environment or from
  // the previous case leaks in.
  for (auto [name, value] : {std::pair{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}}) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  EXPECT_EQ(EstFrancais(), c.french);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Language,
    ::testing::Values(LanguageCase{nullptr, nullptr, nullptr, true}, LanguageCase{nullptr, nullptr, "C", true},
                      LanguageCase{nullptr, nullptr, "POSIX", true}, LanguageCase{nullptr, nullptr, "C.UTF-8", true},
                      LanguageCase{nullptr, nullptr, "fr_FR.UTF-8", true},
                      LanguageCase{nullptr, nullptr, "fr_CA", true},
                      LanguageCase{nullptr, nullptr, "en_GB.UTF-8", false},
                      LanguageCase{nullptr, nullptr, "de_DE", false}, LanguageCase{nullptr, nullptr, "FR_fr", false},
                      LanguageCase{"en_US.UTF-8", nullptr, "fr_FR.UTF-8", false},
                      LanguageCase{"", "fr_BE.UTF-8", "en_US.UTF-8", true},
                      LanguageCase{nullptr, "en_US", "fr_FR", false}, LanguageCase{"C", "en_US", "en_US", true}),
    [](const auto& info) {
      std::string name;
      for (auto [variable, value] :
           {std::pair{"LC_ALL", info.param.lcAll}, {"LC_MESSAGES", info.param.lcMessages}, {"LANG", info.param.lang}})
        if (value)
          name +=
              (name.empty() ? "" : "_") + std::string(variable) + "_" + (*value ? testenv::CaseName(value) : "empty");
      return name.empty() ? std::string("none_set") : name;
    });

// ---------------------------------------------------------------- captions through both flows

struct CaptionCase {
  std::string name;
  bool installation;
  const char* lang;
  // Captions of ButtonInstaller: before the run in the starting language and in the other one,
  // then the same pair after the run.
  std::string ready, readyOther, done, doneOther;
};

// WithParamInterface adds only the parameter, since the dialog fixture already brings the
// GoogleTest base class; TestWithParam would bring a second one.
class Captions : public Dialog, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(Captions, FollowTheLanguageBeforeAndAfterARun) {
  // With LC_ALL and LC_MESSAGES removed, LANG alone decides the language. The environment has to
  // be ready before Open, since the dialog takes its language and its starting folders from it.
  const CaptionCase& c = GetParam();
  ::setenv("LANG", c.lang, 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::setenv("TARNOVA_PROGRAM_FILES", (testenv::Root() + "/programs").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (testenv::Root() + "/share").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (testenv::Root() + "/xdg").c_str(), 1);
  Open(c.installation);
  bool french = std::string(c.lang).rfind("fr", 0) == 0;
  struct Texts {
    const char* folder;
    const char* cancel;
    const char* group;
  };
  // Checks one language's captions, its radio button and its memo, and that the other memo is
  // hidden. Only the install button's text depends on the stage of the run, so the caller passes
  // it.
  auto expect = [&](bool fr, const std::string& button) {
    Texts t = fr ? Texts{"Répertoire d'installation :", "Annuler", "Répertoires"}
                 : Texts{"Installation folder", "Cancel", "Folders"};
    EXPECT_EQ(form->ButtonInstaller->Caption(), button);
    EXPECT_EQ(form->LabelRepertoire->Caption(), t.folder);
    EXPECT_EQ(form->ButtonCancel->Caption(), t.cancel);
    EXPECT_EQ(form->GroupBox1->Caption(), t.group);
    EXPECT_EQ(form->RadioFrench->Checked(), fr);
    EXPECT_EQ(form->RadioEnglish->Checked(), !fr);
    EXPECT_EQ(form->MemoFrench->Visible(), fr);
    EXPECT_EQ(form->MemoEnglish->Visible(), !fr);
    EXPECT_EQ(form->Label1->Caption(), "Menu :");
  };
  expect(french, c.ready);
  EXPECT_EQ(form->ButtonParcourirRepertoire->Visible(), c.installation);
  EXPECT_EQ(form->ButtonParcourirMenu->Visible(), c.installation);
  (french ? form->RadioEnglish : form->RadioFrench)->Click();
  expect(!french, c.readyOther);
  (french ? form->RadioFrench : form->RadioEnglish)->Click();
  // Calls the handlers directly on top of the clicks: a French start selects French twice in a
  // row, an English start goes to French and back. Neither may disturb the captions.
  form->RadioFrenchClick(nullptr);
  if (!french) form->RadioEnglishClick(nullptr);
  expect(french, c.ready);

  // Shown first so that Visible() means something: the click that runs the flow leaves the dialog
  // open with the finished caption, and a second click on the same button closes it.
  form->Show();
  form->ButtonInstaller->Click();
  expect(french, c.done);
  EXPECT_TRUE(form->Visible());
  (french ? form->RadioEnglish : form->RadioFrench)->Click();
  // After the run a change of language has to translate the closing caption, Quitter to Quit for a
  // French start, and not bring back the one that starts a run.
  expect(!french, c.doneOther);
  form->ButtonInstaller->Click();
  EXPECT_FALSE(form->Visible()) << "the finished dialog's button closes it";
}

INSTANTIATE_TEST_SUITE_P(
    Flows, Captions,
    ::testing::Values(CaptionCase{"install_french", true, "fr_FR.UTF-8", "Installer", "Install", "Quitter", "Quit"},
                      CaptionCase{"install_english", true, "en_US.UTF-8", "Install", "Installer", "Quit", "Quitter"},
                      CaptionCase{"uninstall_french", false, "fr_FR.UTF-8", "Desinstaller", "Uninstall", "Quitter",
                                  "Quit"},
                      CaptionCase{"uninstall_english", false, "en_GB", "Uninstall", "Desinstaller", "Quit", "Quitter"}),
    [](const auto& info) { return info.param.name; });

TEST_F(Dialog, ACancelButtonCaptionOtherThanTheStatesIsLeftAlone) {
  Open(true);
  // Autre is none of the captions the dialog gives this button, so the change of language must not
  // replace it.
  form->ButtonInstaller->SetCaption("Autre");
  form->RadioEnglishClick(nullptr);
  EXPECT_EQ(form->ButtonInstaller->Caption(), "Autre");
  form->ButtonCancel->SetCaption("x");
  form->Show();
  form->ButtonCancel->Click();
  EXPECT_FALSE(form->Visible());
}

TEST_F(Dialog, ThePictureAndTheDescriptionKeepTheirPlace) {
  Open(true);
  EXPECT_TRUE(form->ProgramIcon->HasPicture());
  EXPECT_TRUE(form->ProgramIcon->Stretch());
  // A long description wraps inside its box instead of running under the company texts.
  int width = form->Description->Width();
  // Three words of 20 letters and two blanks make 62 characters, with places to break the line.
  // The width was read before the change, so a box that grows to fit its text shows up.
  form->Description->SetCaption(std::string(20, 'x') + " " + std::string(20, 'y') + " " + std::string(20, 'z'));
  EXPECT_TRUE(form->Description->WordWrap());
  EXPECT_EQ(form->Description->Width(), width);
  EXPECT_LT(form->Description->Left() + width, form->Societe->Left());
}

// ---------------------------------------------------------------- what the dialog starts from

void WriteMachineKey(const std::vector<std::pair<std::string, std::string>>& values, const std::string& produit) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Passing true creates the key when it is absent. A failing ASSERT leaves only this helper, not
  // the test that called it. The tests write the key before Open, because the dialog takes its
  // starting values from it.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Vintor\\" + produit, true));
  for (const auto& [name, value] : values) reg.WriteString(name, value);
}

TEST_F(Dialog, AnEarlierVersionGivesTheUpdateNoticeInBothMemos) {
  std::string produit = ProductOfThisProgram();
  WriteMachineKey({{"Program", "/p"}, {"Menu", "/m"}, {"Version", "Version=0.9"}}, produit);
  std::string folder = testenv::MakeDir("paquet");
  testenv::WriteFile(folder + "/install.ini",
                     installsupport::Section({"Bienvenue"}) + installsupport::Section({"Welcome"}));
  Open(true, folder);
  EXPECT_EQ(Francais(),
            "Bienvenue\nMise à jour depuis la version Version=0.9, Veillez à ce que " + produit + " soit arrêté.\n");
  EXPECT_EQ(Anglais(), "Welcome\nUpdate from the version Version=0.9, previous " + produit + " must be not running.\n");
  EXPECT_EQ(form->Repertoire->Text(), "/p");
  EXPECT_EQ(form->Menu->Text(), "/m");
  EXPECT_TRUE(form->Repertoire->ReadOnly());
}

TEST_F(Dialog, WithoutAnEarlierVersionThereIsNoNotice) {
  std::string folder = testenv::MakeDir("paquet");
  testenv::WriteFile(folder + "/install.ini",
                     installsupport::Section({"Bienvenue"}) + installsupport::Section({"Welcome"}));
  Open(true, folder);
  EXPECT_EQ(Francais(), "Bienvenue\n");
  EXPECT_EQ(Anglais(), "Welcome\n");
}

TEST_F(Dialog, AKeyWithoutMenuGivesBothDefaultFolders) {
  std::string produit = ProductOfThisProgram();
  // Program alone is not enough: /ailleurs must not appear, and both folders fall back to their
  // defaults.
  WriteMachineKey({{"Program", "/ailleurs"}}, produit);
  ::setenv("TARNOVA_PROGRAM_FILES", "/programmes", 1);
  ::setenv("XDG_DATA_DIRS", (testenv::Root() + "/absent").c_str(), 1);
  Open(true);
  EXPECT_EQ(form->Repertoire->Text(), "/programmes/" + produit);
  // With XDG_DATA_DIRS pointing at a folder that does not exist, the menu goes under the user's
  // data folder. XDG_DATA_HOME must be set at this point, as a std::string cannot be built from a
  // null pointer.
  EXPECT_EQ(form->Menu->Text(), std::string(std::getenv("XDG_DATA_HOME")) + "/applications/" + produit);
  EXPECT_EQ(Francais(), "Fichier d'installation introuvable\n");
  EXPECT_EQ(Anglais(), "Installation file not found\n");
}

TEST_F(Dialog, WithoutTheFileTheInstallChangesNothingAndEndsRed) {
  ::setenv("TARNOVA_PROGRAM_FILES", (testenv::Root() + "/programmes").c_str(), 1);
  Open(true);
  form->ButtonInstaller->Click();
  EXPECT_EQ(form->MemoFrench->Color(), CouleurEchec);
  EXPECT_FALSE(testenv::Exists(testenv::Root() + "/programmes"));
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Passing false opens without creating; with true the check would make the very key it looks
  // for.
  EXPECT_FALSE(reg.OpenKey("\\Software\\Vintor\\" + produit, false));
}

TEST_F(Dialog, EnterRunsTheMainButtonOrTheFocusedOneAndEscapeCancels) {
  ::setenv("TARNOVA_PROGRAM_FILES", (testenv::Root() + "/programmes").c_str(), 1);
  Open(true);
  form->Show();
  form->Menu->SetFocus();
  keys::Press(form, Qt::Key_Return);
  EXPECT_EQ(form->ButtonInstaller->Caption(), "Quitter") << "Enter ran the install";
  EXPECT_TRUE(form->Visible());
  form->ButtonCancel->SetFocus();
  keys::Press(form, Qt::Key_Return);
  EXPECT_FALSE(form->Visible()) << "Enter on Annuler presses it";
  form->Show();
  form->Menu->SetFocus();
  keys::Press(form, Qt::Key_Escape);
  EXPECT_FALSE(form->Visible());
}

// Whether the memo shows its last line, as the user sees it.
bool LastLineInView(TMemo* memo) {
  auto* edit = qobject_cast<QPlainTextEdit*>(memo->Widget());
  QTextCursor end(edit->document());
  end.movePosition(QTextCursor::End);
  return edit->viewport()->rect().contains(edit->cursorRect(end).center());
}

TEST_F(Dialog, AfterTheInstallTheMemoShowsItsLastLine) {
  ::setenv("TARNOVA_PROGRAM_FILES", (testenv::Root() + "/programmes").c_str(), 1);
  std::string folder = testenv::MakeDir("paquet");
  std::vector<std::string> francais, anglais;
  for (int i = 0; i < 40; ++i) {
    francais.push_back("Ligne de présentation " + std::to_string(i));
    anglais.push_back("Description line " + std::to_string(i));
  }
  testenv::WriteFile(folder + "/a.txt", "a");
  std::string programme = ProductOfThisProgram();
  testenv::WriteFile(folder + "/" + programme, installsupport::OurProgramBytes());
  testenv::WriteFile(folder + "/install.ini", installsupport::Section(francais) + installsupport::Section(anglais) +
                                                  installsupport::Section({"a.txt", programme}) +
                                                  installsupport::Section({}) + installsupport::Section({}));
  Open(true, folder);
  form->Show();
  Application->ProcessMessages();
  form->ButtonInstaller->Click();
  Application->ProcessMessages();
  ASSERT_NE(Francais().find("Installation terminée\n"), std::string::npos) << Francais();
  EXPECT_TRUE(LastLineInView(form->MemoFrench));
  // The other memo, hidden meanwhile, shows its own last line once shown.
  form->RadioEnglish->Click();
  Application->ProcessMessages();
  Application->ProcessMessages();
  EXPECT_TRUE(LastLineInView(form->MemoEnglish));
}

TEST_F(Dialog, TheUninstallModeSaysWhatItWillDo) {
  ::setenv("LANG", "en_US", 1);
  Open(false);
  EXPECT_EQ(Anglais(), "You are uninstalling " + produit +
                           "\nEvery files in the installation folder\nmenus and registry entry will be deleted\n");
  EXPECT_EQ(Francais(), "Vous allez desinstaller " + produit +
                            "\nTous les fichiers du répertoire d'installation\net les menus seront supprimés\n"
                            "ainsi que toute trace dans le registre\n");
  EXPECT_EQ(form->MemoEnglish->SelStart(), form->MemoEnglish->GetTextLen()) << "the last lines are in view";
}

// The second stage shows the installation it was started from, which it removes, in
// place of the settings' folder when that one holds no program of ours.
TEST_F(Dialog, TheUninstallShowsTheInstallationItWasStartedFrom) {
  WriteMachineKey({{"Program", "/p"}, {"Menu", "/m"}}, ProductOfThisProgram());
  InstallationDemarree = "/ailleurs/" + ProductOfThisProgram();
  Open(false);
  InstallationDemarree.clear();
  EXPECT_EQ(form->Repertoire->Text(), "/ailleurs/" + produit);
  EXPECT_EQ(form->Menu->Text(), "/m");
}

// ---------------------------------------------------------------- browsing

TEST_F(Dialog, BrowsingPutsTheProductUnderTheChosenFolder) {
  ::setenv("LANG", "fr_FR", 1);
  Open(true);
  std::string chosen = testenv::MakeDir("choisi");
  // The answer is prepared before the click because the dialog is modal and the click does not
  // return until it is answered. The title in seen is therefore read afterwards.
  auto seen = modal::ChooseFile(chosen);
  form->ButtonParcourirRepertoire->Click();
  EXPECT_EQ(seen->title, "Choisir où placer le sous-répertoire " + produit);
  EXPECT_EQ(form->Repertoire->Text(), chosen + "/" + produit);

  form->RadioEnglishClick(nullptr);
  seen = modal::ChooseFile(chosen);
  form->ButtonParcourirMenu->Click();
  EXPECT_EQ(seen->title, "Choose the menu location for " + produit);
  EXPECT_EQ(form->Menu->Text(), chosen + "/" + produit);

  std::string before = form->Menu->Text();
  modal::Cancel();
  form->ButtonParcourirMenu->Click();
  EXPECT_EQ(form->Menu->Text(), before);
}

// ---------------------------------------------------------------- folders

TEST_F(Dialog, EachMissingLevelIsCreatedAndSaidOnce) {
  Open(true);
  Clear();
  std::string base = testenv::MakeDir("base");
  form->CreerRepertoire(base + "/un/deux");
  // The second call finds both levels there and must stay silent. The base folder existed from the
  // start and is not mentioned either, which leaves two lines: un, then un/deux.
  form->CreerRepertoire(base + "/un/deux");
  EXPECT_TRUE(testenv::Exists(base + "/un/deux"));
  EXPECT_EQ(Anglais(), "Folder " + base + "/un created\nFolder " + base + "/un/deux created\n");
  EXPECT_EQ(Francais(), "Repertoire " + base + "/un créé\nRepertoire " + base + "/un/deux créé\n");
}

TEST_F(Dialog, OnlyTheInstalledFilesGoAndWhatElseIsThereIsSaidAndKept) {
  Open(false);
  Clear();
  std::string folder = testenv::MakeDir("installe");
  for (const char* file : {"a", "sub/b", "notes.txt", ".cache", "mien/garde.txt"})
    testenv::WriteFile(folder + "/" + file, file);
  testenv::WriteFile(folder + "/" + produit, "the program");
  EXPECT_TRUE(form->DetruitRepertoire(folder, {"a", "sub/b", "absent", "../dehors"})) << "what stays is the user's";
  EXPECT_EQ(Anglais(), "- " + folder + "/a\n- " + folder + "/sub/b\n- " + folder + "/" + produit + "\nkept " + folder +
                           "/.cache\nkept " + folder + "/mien\nkept " + folder + "/notes.txt\nkept " + folder +
                           "/sub\n");
  EXPECT_EQ(Francais(), "- " + folder + "/a\n- " + folder + "/sub/b\n- " + folder + "/" + produit + "\nconservé " +
                            folder + "/.cache\nconservé " + folder + "/mien\nconservé " + folder +
                            "/notes.txt\nconservé " + folder + "/sub\n");
  EXPECT_EQ(testenv::ReadFile(folder + "/notes.txt"), "notes.txt");
  EXPECT_EQ(testenv::ReadFile(folder + "/mien/garde.txt"), "mien/garde.txt");

  std::string empty = testenv::MakeDir("vide");
  testenv::WriteFile(empty + "/b", "b");
  form->DetruitRepertoire(empty, {"b"});
  EXPECT_FALSE(testenv::Exists(empty)) << "a folder left empty goes";
}

// The records kept after a file that stays say the uninstall can be run again: the
// program and its installation file, which run it, stay with that file.
TEST_F(Dialog, AFileThatStaysKeepsTheProgramAndItsInstallationFile) {
  Open(false);
  Clear();
  std::string folder = testenv::MakeDir("installe");
  for (const std::string& file : {std::string("install.ini"), produit, std::string("lecture"), std::string("b")})
    testenv::WriteFile(folder + "/" + file, file);
  ::chmod((folder + "/lecture").c_str(), 0444);
  EXPECT_FALSE(form->DetruitRepertoire(folder, {"install.ini", produit, "lecture", "b"}));
  EXPECT_TRUE(testenv::Exists(folder + "/install.ini"));
  EXPECT_TRUE(testenv::Exists(folder + "/" + produit));
  EXPECT_FALSE(testenv::Exists(folder + "/b"));
  ::chmod((folder + "/lecture").c_str(), 0644);
  EXPECT_TRUE(form->DetruitRepertoire(folder, {"install.ini", produit, "lecture", "b"}));
  EXPECT_FALSE(testenv::Exists(folder));
}

TEST_F(Dialog, AReadOnlyFileIsSaidInRedAndKeepsItsFolder) {
  Open(false);
  Clear();
  std::string folder = testenv::MakeDir("installe");
  testenv::WriteFile(folder + "/lecture", "r");
  testenv::WriteFile(folder + "/b", "b");
  ::chmod((folder + "/lecture").c_str(), 0444);
  EXPECT_FALSE(form->DetruitRepertoire(folder, {"lecture", "b"})) << "a file of ours stays";
  EXPECT_TRUE(testenv::Exists(folder + "/lecture"));
  EXPECT_FALSE(testenv::Exists(folder + "/b"));
  EXPECT_EQ(Anglais(), "unable to delete " + folder + "/lecture\n- " + folder + "/b\nkept " + folder + "/lecture\n");
}

}  // namespace

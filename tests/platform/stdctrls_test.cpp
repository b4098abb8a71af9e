#include "platform/vcl/StdCtrls.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QToolTip>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "tests/common/Keys.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/Poll.h"
#include "tests/common/TestEnv.h"

namespace {

struct Form : ::testing::Test {
  TForm* form = new TForm(nullptr);
  // Deleting the form is the only cleanup: the controls are constructed with it as owner and the
  // tests never delete them.
  ~Form() override { delete form; }
};

TEST_F(Form, RadioGroupRunsItsClickWhenTheSelectionChangesByProgramOrUser) {
  auto* group = new TRadioGroup(form);
  group->SetParent(form);
  group->Items->Add("Jamais");
  group->Items->Add("Confirmer");
  group->Items->Add("Toujours");
  std::vector<int> seen;
  group->OnClick = [&](TObject* s) {
    EXPECT_EQ(s, group);
    seen.push_back(group->ItemIndex());
  };
  // With no selection made yet the index is -1, so choosing item 1 counts as a change.
  EXPECT_EQ(group->ItemIndex(), -1);
  group->SetItemIndex(1);
  group->SetItemIndex(1);  // no change, no click
  group->ClickItem(2);
  group->ClickItem(2);
  group->SetItemIndex(7);  // out of range: ignored
  // Five calls give two clicks: SetItemIndex(1) and ClickItem(2) change the selection, their
  // repeats don't, and 7 is beyond the last index, 2.
  EXPECT_EQ(seen, (std::vector<int>{1, 2}));

  // Renaming the items keeps the selection and does not click.
  group->Items->Put(0, "Never");
  group->Items->Put(2, "Always");
  EXPECT_EQ(group->ItemIndex(), 2);
  EXPECT_EQ(group->Items->Get(2), "Always");
  EXPECT_EQ(seen.size(), 2u);

  // A handler that changes the selection again sees the final state.
  group->OnClick = [&](TObject*) {
    // Setting the index inside the handler runs the handler again. The test for 0 ends this: the
    // click selects 1, the outer run sets 0, and the nested run finds 0 and stops.
    if (group->ItemIndex() != 0) group->SetItemIndex(0);
  };
  group->ClickItem(1);
  EXPECT_EQ(group->ItemIndex(), 0);
}

TEST_F(Form, CheckBoxClickFollowsEveryChangeOfState) {
  auto* box = new TCheckBox(form);
  box->SetParent(form);
  box->SetCaption("Ecrire un journal");
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  // The box starts unchecked, so this changes nothing and must not click.
  box->SetChecked(false);
  EXPECT_EQ(clicks, 0);
  box->SetChecked(true);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(box->State(), cbChecked);
  box->Click();
  EXPECT_FALSE(box->Checked());
  // One click came from SetChecked(true), the other from Click, which switched the box off again.
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(box->Caption(), "Ecrire un journal");
}

TEST_F(Form, EditReportsChangesAndLeavingTheFocus) {
  auto* edit = new TEdit(form);
  auto* other = new TEdit(form);
  edit->SetParent(form);
  other->SetParent(form);
  int changes = 0, exits = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->OnExit = [&](TObject*) { ++exits; };
  edit->SetText("c:\\temp é");
  EXPECT_EQ(edit->Text(), "c:\\temp é");
  EXPECT_EQ(changes, 1);
  form->Show();
  // Qt moves the keyboard focus only within an active window, so the form is shown and activated
  // before the two SetFocus calls. Otherwise the first edit would have no focus to lose.
  QApplication::setActiveWindow(form->Widget());
  edit->SetFocus();
  other->SetFocus();
  QApplication::processEvents();
  EXPECT_EQ(exits, 1);
}

TEST_F(Form, ButtonWithModalResultEndsTheModalFormAfterItsHandler) {
  auto* ok = new TButton(form);
  ok->SetParent(form);
  ok->SetModalResult(mrOk);
  bool handled = false;
  ok->OnClick = [&](TObject*) { handled = true; };
  // ShowModal runs its own event loop until the form ends. The click is queued beforehand and
  // fires inside that loop; placed after the call, it would never be reached.
  QTimer::singleShot(0, [ok] { ok->Click(); });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(form->Visible());

  handled = false;
  // A disabled button ignores even a click made by the program, so the handler must not run.
  ok->SetEnabled(false);
  ok->Click();
  EXPECT_FALSE(handled);
}

// Enter and Escape in a form with an edit, a default button, a plain one and a cancel
// button (or none of the last).
struct KeyCase {
  const char* name;
  const char* focus;  // "edit", "ok", "plain", "cancel"
  int key;
  bool withCancel;
  const char* pressed;  // "" for none
};

struct FormKeys : Form, ::testing::WithParamInterface<KeyCase> {};

TEST_P(FormKeys, EnterPressesTheFocusedButtonElseTheDefaultAndEscapeTheCancelButton) {
  const KeyCase& c = GetParam();
  auto* edit = Place<TEdit>(form, form, 8, 8, 100, 21);
  std::string pressed;
  auto button = [&](const char* name, int left) {
    auto* b = Place<TButton>(form, form, left, 40, 60, 25);
    b->SetCaption(name);
    b->OnClick = [&pressed, name](TObject*) { pressed += name; };
    return b;
  };
  TButton* ok = button("ok", 8);
  TButton* plain = button("plain", 80);
  TButton* cancel = button("cancel", 152);
  ok->SetDefault(true);
  if (c.withCancel) cancel->SetCancel(true);
  form->Show();
  QApplication::setActiveWindow(form->Widget());
  std::string focus = c.focus;
  TWinControl* focused = focus == "edit"    ? static_cast<TWinControl*>(edit)
                         : focus == "ok"    ? ok
                         : focus == "plain" ? plain
                                            : cancel;
  focused->SetFocus();
  keys::Press(form, c.key);
  EXPECT_EQ(pressed, c.pressed);
}

const KeyCase kFormKeys[] = {
    {"EnterInAnEdit", "edit", Qt::Key_Return, true, "ok"},
    {"KeypadEnterInAnEdit", "edit", Qt::Key_Enter, true, "ok"},
    {"EnterOnAPlainButton", "plain", Qt::Key_Return, true, "plain"},
    {"EnterOnTheCancelButton", "cancel", Qt::Key_Return, true, "cancel"},
    {"EnterOnTheDefaultButton", "ok", Qt::Key_Return, true, "ok"},
    {"EscapeInAnEdit", "edit", Qt::Key_Escape, true, "cancel"},
    {"EscapeOnAPlainButton", "plain", Qt::Key_Escape, true, "cancel"},
    {"EscapeWithoutACancelButton", "edit", Qt::Key_Escape, false, ""},
};
INSTANTIATE_TEST_SUITE_P(Keys, FormKeys, ::testing::ValuesIn(kFormKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Form, AHiddenOrDisabledDefaultButtonIsNotPressed) {
  auto* edit = Place<TEdit>(form, form, 8, 8, 100, 21);
  auto* ok = Place<TButton>(form, form, 8, 40, 60, 25);
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  ok->SetDefault(true);
  form->Show();
  edit->SetFocus();
  ok->SetEnabled(false);
  keys::Press(form, Qt::Key_Return);
  ok->SetEnabled(true);
  ok->Hide();
  keys::Press(form, Qt::Key_Return);
  EXPECT_EQ(clicks, 0);
  ok->Show();
  ok->SetDefault(false);
  keys::Press(form, Qt::Key_Return);
  EXPECT_EQ(clicks, 0);
  ok->SetDefault(true);
  keys::Press(form, Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
}

// Three cases: without a group index SetDown has no effect; in group 11 with all-up allowed, the
// click presses the button before the handler runs and the handler may release it; in group 3
// without that permission, a second click leaves it down.
TEST_F(Form, SpeedButtonStaysDownOnlyInAGroup) {
  auto* plain = new TSpeedButton(form);
  plain->SetDown(true);
  EXPECT_FALSE(plain->Down());

  auto* clear = new TSpeedButton(form);
  clear->SetGroupIndex(11);
  clear->SetAllowAllUp(true);
  bool downInHandler = false;
  clear->OnClick = [&](TObject*) {
    downInHandler = clear->Down();
    clear->SetDown(false);
  };
  clear->Click();
  EXPECT_TRUE(downInHandler);
  EXPECT_FALSE(clear->Down());

  auto* sticky = new TSpeedButton(form);
  sticky->SetGroupIndex(3);
  sticky->Click();
  sticky->Click();
  EXPECT_TRUE(sticky->Down());
}

TEST_F(Form, HintsCanBeSwitchedOffWithoutLosingTheirText) {
  auto* ok = new TButton(form);
  ok->SetHint("Mémoriser les paramètres");
  EXPECT_EQ(ok->Widget()->toolTip().toStdString(), "Mémoriser les paramètres");
  // The hint text is kept apart from the Qt tooltip. Switching hints off empties only the tooltip,
  // so switching them on can restore it.
  ok->SetShowHint(false);
  EXPECT_TRUE(ok->Widget()->toolTip().isEmpty());
  EXPECT_EQ(ok->Hint(), "Mémoriser les paramètres");
  ok->SetShowHint(true);
  EXPECT_EQ(ok->Widget()->toolTip().toStdString(), "Mémoriser les paramètres");
}

TEST_F(Form, ContainersHoldTheirChildren) {
  auto* panel = new TPanel(form);
  panel->SetParent(form);
  panel->SetBevelOuter(bvNone);
  auto* box = new TGroupBox(form);
  // The form owns the box, but the panel is its parent: ownership decides who deletes it, the
  // parent decides which widget contains it.
  box->SetParent(panel);
  box->SetCaption("Source");
  auto* label = new TLabel(form);
  label->SetParent(box);
  label->SetCaption("Nom =");
  label->SetBounds(8, 47, 112, 13);
  EXPECT_EQ(label->Widget()->parentWidget(), box->Widget());
  EXPECT_EQ(box->Widget()->parentWidget(), panel->Widget());
  EXPECT_EQ(label->Left(), 8);
  EXPECT_EQ(box->Caption(), "Source");
  EXPECT_EQ(label->Caption(), "Nom =");
}

// ---------------------------------------------------------------- file dialogs

struct FileDialogs : Form {
  std::string dir = testenv::MakeDir("conf");
  TOpenDialog* open = new TOpenDialog(form);
  TSaveDialog* save = new TSaveDialog(form);
  FileDialogs() {
    // The cast gives both list elements the same pointer type, which the braced list needs for its
    // type to be deduced.
    for (TOpenDialog* d : {open, static_cast<TOpenDialog*>(save)}) {
      d->SetFilter("Configurations|*.tnv");
      d->SetDefaultExt("tnv");
    }
    save->SetOptions(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist);
    save->SetTitle("Enregistrer la configuration sous...");
  }
};

// Under a French system, the English window's file list gives sizes and dates in
// English, as the language shown. Run in a process of its own, whose system locale is
// French from its start (see below), where alone it is registered.
struct SizesAndDatesFollowTheLanguageShown : FileDialogs {
  void TestBody() override;
};

const bool LangueInscrite =
    std::getenv("TARNOVA_TEST_FRENCH_SYSTEM") &&
    ::testing::RegisterTest("FileDialogs", "SizesAndDatesFollowTheLanguageShown", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> FileDialogs* { return new SizesAndDatesFollowTheLanguageShown; });

void SizesAndDatesFollowTheLanguageShown::TestBody() {
  ASSERT_EQ(QLocale::system().language(), QLocale::French);
  std::string file = dir + "/b.tnv";
  testenv::WriteFile(file, std::string(89, 'b'));
  ASSERT_TRUE(LoadQtTranslations("en"));
  QString size, date;
  modal::WhenShown<QFileDialog>([&](QFileDialog* w) {
    auto* tree = w->findChild<QTreeView*>("treeView");
    ASSERT_NE(tree, nullptr);
    testenv::PollUntil(
        [&] {
          QAbstractItemModel* m = tree->model();
          for (int row = 0; row < m->rowCount(tree->rootIndex()); ++row)
            if (m->index(row, 0, tree->rootIndex()).data().toString() == "b.tnv") {
              size = m->index(row, 1, tree->rootIndex()).data().toString();
              date = m->index(row, 3, tree->rootIndex()).data().toString();
            }
          return !size.isEmpty() && !date.isEmpty();
        },
        [] { QApplication::processEvents(); });
    w->reject();
  });
  open->SetFileName(dir + "/");
  open->Execute();
  EXPECT_EQ(size.toStdString(), "89 bytes");
  QLocale english(QLocale::English, QLocale::UnitedStates);
  EXPECT_EQ(date, english.toString(QFileInfo(QString::fromStdString(file)).lastModified(), QLocale::ShortFormat));
  ASSERT_TRUE(LoadQtTranslations("fr"));
  EXPECT_EQ(QLocale().language(), QLocale::French);
  LoadQtTranslations("en");
}

TEST(FileDialogLanguage, SizesAndDatesFollowTheLanguageShownUnderAFrenchSystem) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string commande = "TARNOVA_TEST_FRENCH_SYSTEM=1 LC_ALL=fr_FR.UTF-8 LANG=fr_FR.UTF-8 '" + self +
                         "' --gtest_filter=FileDialogs.SizesAndDatesFollowTheLanguageShown >/dev/null 2>&1";
  EXPECT_EQ(std::system(commande.c_str()), 0);
}

TEST_F(FileDialogs, OpenAtASizeThatShowsTheColumnsWhole) {
  testenv::WriteFile(dir + "/une configuration au nom assez long.tnv", "x");
  // Sizes written in words ("999 octets"), wider than the column's title.
  testenv::WriteFile(dir + "/b.tnv", std::string(999, 'b'));
  for (bool french : {false, true}) {
    ASSERT_TRUE(LoadQtTranslations(french ? "fr" : "en"));
    for (TOpenDialog* d : {open, static_cast<TOpenDialog*>(save)}) {
      d->SetFileName(dir + "/");
      int length = 0, room = 0, cut = 0, cutText = 0, places = 0, placesRoom = 0;
      bool listed = false, ready = false;
      modal::WhenShown<QFileDialog>([&](QFileDialog* w) {
        auto* tree = w->findChild<QTreeView*>("treeView");
        auto* sidebar = w->findChild<QAbstractItemView*>("sidebar");
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(sidebar, nullptr);
        QHeaderView* header = tree->header();
        QAbstractItemView* view = tree;
        auto measure = [&] {
          length = header->length();
          room = tree->viewport()->width();
          cut = cutText = 0;
          for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i)) continue;
            if (header->sectionSize(i) < header->sectionSizeHint(i)) ++cut;
            if (header->sectionSize(i) < view->sizeHintForColumn(i)) ++cutText;
          }
          places = sidebar->sizeHintForColumn(0);
          placesRoom = sidebar->viewport()->width();
          return listed && length <= room && cut == 0 && cutText == 0 && places <= placesRoom;
        };
        // The folder's files come in from Qt's own thread after the dialog shows.
        ready = testenv::PollUntil(
            [&] {
              listed = tree->model()->rowCount(tree->rootIndex()) >= 2;
              return measure();
            },
            [] { QApplication::processEvents(); });
        w->reject();
      });
      d->Execute();
      const char* language = french ? "fr " : "en ";
      // A wait that ran out says what it waited for, and the test ends there.
      ASSERT_TRUE(ready) << language << d->Title() << ": waited for the files to be listed (" << listed
                         << ") and every column whole (" << cut << " titles and " << cutText << " texts cut, list "
                         << length << " in " << room << ", places " << places << " in " << placesRoom << ")";
      EXPECT_TRUE(listed);
      EXPECT_LE(length, room) << language << d->Title();
      EXPECT_GT(length, 0);
      EXPECT_EQ(cut, 0) << language << "columns whose title is cut";
      EXPECT_EQ(cutText, 0) << language << "columns whose text is cut";
      EXPECT_LE(places, placesRoom) << language << "the places beside the list are cut";
    }
  }
  LoadQtTranslations("en");
}

TEST_F(FileDialogs, CancelledLeavesTheFileNameAlone) {
  save->SetFileName(dir + "/before.tnv");
  // The returned record is filled in while Execute runs, so it is examined only afterwards.
  auto seen = modal::Cancel();
  EXPECT_FALSE(save->Execute());
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->title, "Enregistrer la configuration sous...");
  EXPECT_EQ(save->FileName(), dir + "/before.tnv");
}

TEST_F(FileDialogs, ANameWithoutExtensionTakesTheDefaultOne) {
  modal::ChooseFile(dir + "/travail");
  EXPECT_TRUE(save->Execute());
  // The chosen name has no extension, so "travail" becomes "travail.tnv" through SetDefaultExt.
  EXPECT_EQ(save->FileName(), dir + "/travail.tnv");
}

TEST_F(FileDialogs, OverwritingAnExistingFileIsAskedFirst) {
  testenv::WriteFile(dir + "/old.tnv", "x");
  modal::ChooseFile(dir + "/old.tnv");
  // Two answers are needed for one Execute: the first picks the file, the second replies to the
  // overwrite question that follows.
  auto refused = modal::AnswerMessage(QMessageBox::No);
  // Refusing the overwrite returns to the dialog, which the test then cancels.
  QTimer::singleShot(0, [] { modal::Cancel(); });
  EXPECT_FALSE(save->Execute());
  EXPECT_TRUE(refused->shown);

  modal::ChooseFile(dir + "/old.tnv");
  auto accepted = modal::AnswerMessage(QMessageBox::Yes);
  EXPECT_TRUE(save->Execute());
  EXPECT_TRUE(accepted->shown);
  EXPECT_EQ(save->FileName(), dir + "/old.tnv");
}

TEST_F(FileDialogs, OpenReturnsTheChosenFile) {
  testenv::WriteFile(dir + "/a.tnv", "x");
  modal::ChooseFile(dir + "/a.tnv");
  EXPECT_TRUE(open->Execute());
  EXPECT_EQ(open->FileName(), dir + "/a.tnv");
}

TEST_F(FileDialogs, NobodyToAnswerMeansCancelled) {
  // No answer is arranged here, so Execute has to return false by itself. Application is shared by
  // the tests, hence the reset below.
  Application->SetUnattended(true);
  EXPECT_FALSE(open->Execute());
  Application->SetUnattended(false);
}

}  // namespace

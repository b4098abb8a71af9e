// How the windows behave on a desktop: dialogs owned by the main window, Tab in reading
// order, the list's pop-up from the keyboard, the main window's smallest size, no
// current row without a selection, the pane's long lines, message boxes whose
// caption is whole, Qt's own texts in the language the program shows.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextEdit>
#include <memory>
#include <string>
#include <vector>

#include "app/OuiNonDial.h"
#include "app/RestaureSeul.h"
#include "app/TarnovaDial.h"
#include "app/about.h"
#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/Params.h"
#include "platform/vcl/Registry.h"
#include "sets/Param.h"
#include "tests/app/AppSupport.h"
#include "tests/common/Keys.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/Poll.h"
#include "tests/common/TestEnv.h"

namespace {

// Gives each test a French window and a parameters dialog, with an empty set list.
// AppliquerParametres is left unset, so these tests look at the dialog without pressing its OK.
struct Desktop : ::testing::Test {
  TDialMain* form = nullptr;
  void SetUp() override {
    Francais = true;
    SetParamsForTesting({});
    form = new TDialMain(Application);
    ParamFiche = new TParamFiche(Application);
    // As the program makes it: the first form created is the main form.
    Application->SetMainForm(form);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    // The application has to let go of the main form before the form is deleted, or it would keep
    // a pointer to a freed window.
    Application->SetMainForm(nullptr);
    delete ParamFiche;
    ParamFiche = nullptr;
    delete form;
  }
  void AddSets() {
    for (const char* nom : {"Un", "Deux"}) {
      auto* set = new appsupport::Set(nom, "/nulle/part", "/nulle/part");
      form->ListBox->Items->AddObject(nom, set);
    }
  }
};

// The controls that Tab visits from the first, in order, once round the form.
std::vector<QWidget*> TabChain(TForm* form) {
  std::vector<QWidget*> chain;
  QWidget* client = form->ClientWidget();
  // Qt's focus chain is a ring that also passes through widgets Tab does not stop at, so the walk
  // ends when it is back at the client widget and the filter drops the rest. isVisibleTo asks
  // whether a control would show with its form, which does not require the form itself to be on
  // screen.
  for (QWidget* w = client->nextInFocusChain(); w && w != client; w = w->nextInFocusChain())
    if (client->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(client)) chain.push_back(w);
  return chain;
}

std::vector<QWidget*> Widgets(std::initializer_list<TControl*> controls) {
  std::vector<QWidget*> out;
  for (TControl* c : controls) out.push_back(c->Widget());
  return out;
}

// Where Tab enters a radio group: its selected item.
std::vector<QWidget*> TabEntry(TRadioGroup* group) {
  // The group counts as one stop, however many buttons it has. An item must be selected, because
  // ItemIndex serves directly as a position among the buttons.
  return {group->Widget()->findChildren<QAbstractButton*>().at(group->ItemIndex())};
}

TEST_F(Desktop, EveryOtherWindowBelongsToTheMainWindow) {
  ParamFiche->BringToFront();
  Application->ProcessMessages();
  EXPECT_EQ(ParamFiche->Widget()->parentWidget(), form->Widget());
  EXPECT_EQ(ParamFiche->Widget()->windowType(), Qt::Dialog);
  EXPECT_TRUE(ParamFiche->Widget()->isWindow());
  ParamFiche->Close();

  auto* question = new TOuiNonTousAucun(form);
  // ShowModal does not return until the dialog is answered, so the handler that presses Non has to
  // be in place before the call.
  modal::WhenShown<QWidget>([question](QWidget* w) {
    EXPECT_EQ(w, question->Widget());
    question->Non->Click();
  });
  EXPECT_EQ(question->ShowModal(), ReponseNon);
  EXPECT_EQ(question->Widget()->parentWidget(), form->Widget());
  EXPECT_EQ(question->Widget()->windowType(), Qt::Dialog);
  delete question;

  QWidget* owner = nullptr;
  modal::WhenShown<QMessageBox>([&owner](QMessageBox* box) {
    // The parent is noted while the box is open, because the box may be gone by the time
    // MessageBox returns. The call names no owner, so the main form has to be supplied by the
    // application.
    owner = box->parentWidget();
    box->button(QMessageBox::Ok)->click();
  });
  Application->MessageBox("texte", "titre", MB_OK);
  EXPECT_EQ(owner, form->Widget());
}

TEST_F(Desktop, TabFollowsTheReadingOrderOfEachForm) {
  TParamFiche* p = ParamFiche;
  p->BringToFront();
  Application->ProcessMessages();
  std::vector<QWidget*> expected = TabEntry(p->RadioGroupType);
  for (QWidget* w : Widgets({p->CheckBoxJournal, p->CheckBoxJournalRtf, p->Nom, p->Source, p->ParcourirSource,
                             p->Inclus, p->SousRepertoires, p->Exclus, p->RepertoiresExclus, p->ButtonAjouter,
                             p->Destination, p->ParcourirDestination, p->Creer, p->Compression}))
    expected.push_back(w);
  for (QWidget* w : TabEntry(p->RadioGroupDetruire)) expected.push_back(w);
  for (QWidget* w : Widgets({p->CopierVerifier, p->CheckBoxDelRestaure, p->ResetReadOnly, p->CheckBox1Heure,
                             p->CheckBox2Secondes, p->CheckBoxReduit, p->Ok, p->Annuler, p->CheckBoxForcer}))
    expected.push_back(w);
  EXPECT_EQ(TabChain(p), expected);

  EXPECT_EQ(TabChain(form), Widgets({form->ListBox, form->Sortie, form->Sauvegarder, form->Verifier, form->Button1,
                                     form->CheckBoxFreeze, form->SpeedButtonEffacer, form->Echelle}));
}

TEST_F(Desktop, ShiftF10OpensTheSetListsPopupAtTheSelectedSet) {
  AddSets();
  form->ListBox->SetItemIndex(1);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
  // Sending the event straight to the list's widget makes the test independent of which window the
  // desktop has given the focus.
  QCoreApplication::sendEvent(form->ListBox->Widget(), &press);
  Application->ProcessMessages();
  ASSERT_NE(form->SetMenu->Menu(), nullptr);
  EXPECT_TRUE(form->SetMenu->Menu()->isVisible());
  // The menu is hidden before the second key press; left open, it would make the check on plain
  // F10 fail for the wrong reason.
  form->SetMenu->Menu()->hide();
  // F10 alone is no request for it.
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
  QCoreApplication::sendEvent(form->ListBox->Widget(), &plain);
  Application->ProcessMessages();
  EXPECT_FALSE(form->SetMenu->Menu()->isVisible());
}

TEST_F(Desktop, TheMainWindowKeepsEveryControlUsableAtItsSmallestSize) {
  form->SetBounds(form->Left(), form->Top(), 300, 200);
  Application->ProcessMessages();
  EXPECT_GE(form->ClientWidth(), TDialMain::MinLargeur);
  EXPECT_GE(form->ClientHeight(), TDialMain::MinHauteur);
  // The scale panel stays right of the buttons, the bars keep some length, the pane
  // keeps some lines.
  EXPECT_GT(form->PanEchelle->Left(), form->SpeedButtonEffacer->Left() + form->SpeedButtonEffacer->Width());
  EXPECT_GT(form->PanEchelle->Left(), form->Button1->Left() + form->Button1->Width());
  EXPECT_GT(form->Progression->Width(), 100);
  EXPECT_GE(form->Sortie->Height(), TDialMain::MinConsole);
  EXPECT_EQ(form->ListBox->Height(), 113) << "the list keeps its design height";
}

TEST_F(Desktop, TheConsoleKeepsAFewLinesAgainstTheSplitterAndATallList) {
  form->SetBounds(form->Left(), form->Top(), 528, 349);
  Application->ProcessMessages();
  form->Splitter1->Drag(1000);
  Application->ProcessMessages();
  EXPECT_GE(form->Sortie->Height(), TDialMain::MinConsole) << "dragged down";
  EXPECT_LT(form->Sortie->Height(), TDialMain::MinConsole + 3);
  // A list as tall as the window, as a stored height may make it, then a smaller window.
  form->ListBox->SetHeight(600);
  form->SetBounds(form->Left(), form->Top(), 528, 300);
  Application->ProcessMessages();
  EXPECT_GE(form->Sortie->Height(), TDialMain::MinConsole) << "window made smaller";
  EXPECT_GE(form->ListBox->Height(), form->Splitter1->MinSize());
  // The pane's lines: at least four of its font, whatever that font is.
  auto* pane = qobject_cast<QAbstractScrollArea*>(form->Sortie->Widget());
  EXPECT_GE(pane->viewport()->height(), 4 * pane->fontMetrics().lineSpacing() - 2);
}

// What the list's rows show, without its frame.
QImage Rows(TListBox* box) {
  auto* list = static_cast<QListWidget*>(box->Widget());
  list->viewport()->repaint();
  return list->viewport()->grab().toImage();
}

TEST_F(Desktop, TheSetListShowsAFocusFrameWhenTabbedIntoAndSelectsNothing) {
  auto* list = static_cast<QListWidget*>(form->ListBox->Widget());
  QApplication::setActiveWindow(form->Widget());
  form->Sauvegarder->SetFocus();
  Application->ProcessMessages();
  for (bool empty : {true, false}) {
    if (!empty) AddSets();
    form->Sauvegarder->SetFocus();
    Application->ProcessMessages();
    QImage without = Rows(form->ListBox);
    list->setFocus(Qt::TabFocusReason);
    Application->ProcessMessages();
    ASSERT_TRUE(list->hasFocus());
    EXPECT_NE(Rows(form->ListBox), without) << (empty ? "empty list" : "list of two");
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(form->ListBox->ItemIndex(), -1);
  }
  form->ListBox->SetItemIndex(1);
  EXPECT_EQ(list->currentRow(), 1);
  EXPECT_EQ(form->ListBox->ItemIndex(), 1);
}

TEST_F(Desktop, TheConsolePaneScrollsLongLinesAcross) {
  EXPECT_FALSE(form->Sortie->WordWrap());
  form->Sortie->Lines->Add(std::string(400, 'x'));
  Application->ProcessMessages();
  form->Show();
  auto* pane = qobject_cast<QAbstractScrollArea*>(form->Sortie->Widget());
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(form->Sortie->Lines->Count(), 1);  // one line, not wrapped into several
  // The pane works out its scroll ranges when it paints, once the window is exposed.
  EXPECT_TRUE(testenv::PollUntil([&] { return pane->horizontalScrollBar()->maximum() > 0; },
                                 [&] {
                                   pane->viewport()->update();
                                   Application->ProcessMessages();
                                 }));
}

TEST_F(Desktop, AMessageBoxIsWideEnoughForItsWholeCaption) {
  int width = 0;
  modal::WhenShown<QMessageBox>([&width](QMessageBox* box) {
    width = box->width();
    box->button(QMessageBox::Ok)->click();
  });
  const std::string caption = "Impossible de créer le répertoire";
  // The message is only two characters long, so the text inside the box cannot be what makes it
  // wide enough.
  Application->MessageBox("/a", caption, MB_OK | MB_ICONERROR);
  // The caption is drawn outside the box's own area, so its length is measured here, in a bold
  // version of the application's font.
  QFont title = QApplication::font();
  title.setBold(true);
  EXPECT_GE(width, QFontMetrics(title).horizontalAdvance(QString::fromStdString(caption)) + 100);
}

// The buttons of the next message box and of the next file dialog, as shown.
std::vector<std::string> MessageButtons() {
  std::vector<std::string> buttons;
  modal::WhenShown<QMessageBox>([&buttons](QMessageBox* box) {
    for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text().remove('&').toStdString());
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(Application->MessageBox("?", "?", MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
  std::sort(buttons.begin(), buttons.end());
  return buttons;
}

std::string FileDialogCancel(TDialMain* form) {
  std::string text;
  modal::WhenShown<QFileDialog>([&text](QFileDialog* w) {
    if (QAbstractButton* b = modal::ButtonOfRole(w, QDialogButtonBox::RejectRole)) text = b->text().toStdString();
    w->reject();
  });
  form->OpenDialog1->Execute();
  return text;
}

const std::vector<std::string> kFrench = {"Annuler", "Non", "Oui"};
const std::vector<std::string> kEnglish = {"Cancel", "No", "Yes"};

TEST_F(Desktop, QtsOwnButtonsAndDialogsSpeakTheLanguageTheProgramShows) {
  EXPECT_EQ(MessageButtons(), kFrench) << "Qt's translations (qt6-translations-l10n) are missing?";
  EXPECT_EQ(FileDialogCancel(form), "Annuler");
  form->English1->Click();
  EXPECT_EQ(MessageButtons(), kEnglish);
  EXPECT_EQ(FileDialogCancel(form), "Cancel");
  modal::AnswerMessage();
  form->Franais1->Click();
  EXPECT_EQ(MessageButtons(), kFrench);

  // A window that starts in English speaks English from the first.
  Application->SetMainForm(nullptr);
  delete form;
  {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
    reg.WriteBool("French", false);
  }
  form = new TDialMain(Application);
  Application->SetMainForm(form);
  EXPECT_EQ(MessageButtons(), kEnglish);
  Francais = true;
}

TEST(QtTranslations, ALanguageWithoutTranslationLeavesQtInEnglish) {
  ASSERT_TRUE(LoadQtTranslations("fr_FR"));
  EXPECT_FALSE(LoadQtTranslations("xx_YY"));
  EXPECT_EQ(MessageButtons(), kEnglish);
  EXPECT_TRUE(LoadQtTranslations("en_GB"));
  EXPECT_EQ(MessageButtons(), kEnglish);
}

// What the window manager is asked to draw: a dialog's buttons and no more.
void ExpectDialogHints(QWidget* w, const std::string& what) {
  Qt::WindowFlags f = w->windowFlags();
  EXPECT_EQ(w->windowType(), Qt::Dialog) << what;
  EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint) << what;
  EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint) << what;
  EXPECT_TRUE(f & Qt::WindowCloseButtonHint) << what;
  EXPECT_TRUE(f & Qt::WindowTitleHint) << what;
}

TEST_F(Desktop, FixedSizeDialogsAndMessageBoxesHaveNoMinimiseOrMaximiseButton) {
  RestaureFiche = new TRestaureFiche(Application);
  AboutBox = new TAboutBox(Application);
  for (TForm* f : {static_cast<TForm*>(ParamFiche), static_cast<TForm*>(RestaureFiche), AboutBox}) {
    f->BringToFront();
    Application->ProcessMessages();
    ExpectDialogHints(f->Widget(), f->Name());
    EXPECT_TRUE(f->Visible()) << f->Name();
    EXPECT_EQ(f->Widget()->minimumSize(), f->Widget()->maximumSize()) << f->Name();
    f->Close();
  }
  modal::WhenShown<QMessageBox>([](QMessageBox* box) {
    ExpectDialogHints(box, "message box");
    box->button(QMessageBox::Ok)->click();
  });
  Application->MessageBox("texte", "titre", MB_OK);
  // The main window keeps its buttons: it can be resized.
  EXPECT_TRUE(form->Widget()->windowFlags() & Qt::WindowMaximizeButtonHint);
  delete RestaureFiche;
  RestaureFiche = nullptr;
  delete AboutBox;
  AboutBox = nullptr;
}

// Enter and Escape in each modeless dialog, as its design gives its default and cancel
// buttons: the parameters dialog and the about box have a default button and no cancel
// button, the isolated restore neither.
struct DialogKey {
  const char* name;
  const char* dialog;  // "param", "restore", "about"
  const char* focus;   // the control that has the focus, "" for the dialog's first
  int key;
  bool closes;
};

struct DialogKeys : Desktop, ::testing::WithParamInterface<DialogKey> {};

TEST_P(DialogKeys, EnterAndEscapeFollowTheDialogsDefaultAndCancelButtons) {
  const DialogKey& k = GetParam();
  std::string which = k.dialog;
  RestaureFiche = new TRestaureFiche(Application);
  AboutBox = new TAboutBox(Application);
  TForm* dialog = which == "param"     ? static_cast<TForm*>(ParamFiche)
                  : which == "restore" ? static_cast<TForm*>(RestaureFiche)
                                       : AboutBox;
  dialog->BringToFront();
  Application->ProcessMessages();
  std::string focus = k.focus;
  TWinControl* control = nullptr;
  if (focus == "Ok") control = ParamFiche->Ok;
  if (focus == "Annuler") control = ParamFiche->Annuler;
  if (focus == "Nom") control = ParamFiche->Nom;
  if (focus == "OK") control = RestaureFiche->OK;
  if (focus == "Destination") control = RestaureFiche->Destination;
  if (control) control->SetFocus();
  keys::Press(dialog, k.key);
  Application->ProcessMessages();
  EXPECT_EQ(dialog->Visible(), !k.closes);
  dialog->Close();
  delete RestaureFiche;
  RestaureFiche = nullptr;
  delete AboutBox;
  AboutBox = nullptr;
}

// The isolated restore opens on its first field, the target, not on Explorer: a first
// Enter presses nothing.
TEST_F(Desktop, TheIsolatedRestoreOpensWithTheFocusOnItsDestination) {
  RestaureFiche = new TRestaureFiche(Application);
  RestaureFiche->Source->SetText(testenv::MakeDir("backup"));
  RestaureFiche->BringToFront();
  ASSERT_TRUE(testenv::PollUntil([] { return RestaureFiche->Widget()->isActiveWindow(); },
                                 [] { Application->ProcessMessages(); }));
  EXPECT_EQ(QApplication::focusWidget(), RestaureFiche->Destination->Widget());
  keys::Press(RestaureFiche, Qt::Key_Return);
  Application->ProcessMessages();
  EXPECT_TRUE(RestaureFiche->Visible());
  RestaureFiche->Close();
  delete RestaureFiche;
  RestaureFiche = nullptr;
}

const DialogKey kDialogKeys[] = {
    {"ParamEnterInAnEditPressesOk", "param", "Nom", Qt::Key_Return, true},
    {"ParamEnterOnAnnulerPressesIt", "param", "Annuler", Qt::Key_Return, true},
    {"ParamEscapeIsIgnored", "param", "Nom", Qt::Key_Escape, false},
    {"RestoreEnterOnOkPressesIt", "restore", "OK", Qt::Key_Return, true},
    {"RestoreEnterInAnEditDoesNothing", "restore", "Destination", Qt::Key_Return, false},
    {"RestoreEscapeIsIgnored", "restore", "OK", Qt::Key_Escape, false},
    {"AboutEnterPressesOk", "about", "", Qt::Key_Return, true},
    {"AboutEscapeIsIgnored", "about", "", Qt::Key_Escape, false},
};
INSTANTIATE_TEST_SUITE_P(Keys, DialogKeys, ::testing::ValuesIn(kDialogKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Desktop, EnterInTheParametersDialogStoresItIntoTheSelectedSet) {
  ParamFiche->AppliquerParametres = [this] { form->AppliquerParametres(); };
  AddSets();
  form->ListBox->SetItemIndex(0);
  form->ModifierSetClick(nullptr);
  Application->ProcessMessages();
  ParamFiche->Nom->SetText("Renommé");
  ParamFiche->Nom->SetFocus();
  keys::Press(ParamFiche, Qt::Key_Return);
  EXPECT_EQ(form->ListBox->Items->Get(0), "Renommé");
  EXPECT_FALSE(ParamFiche->Visible());
  form->Modifie = false;
}

}  // namespace

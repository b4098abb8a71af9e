// Every form of the program, in both languages: each text a control shows is whole,
// in the control's own font, inside the control and the control inside its parent.
// A new form joins the test by a row of the table.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/OuiNonDial.h"
#include "app/RestaureSeul.h"
#include "app/TarnovaDial.h"
#include "app/about.h"
#include "engine/Config.h"
#include "install/FormInstall.h"
#include "install/Install.h"
#include "platform/vcl/Params.h"
#include "sets/Param.h"
#include "tests/common/TestEnv.h"

namespace {

struct FormCase {
  const char* name;
  std::function<TForm*()> make;
  // Gives the form its English texts, as the program does; none for a form that keeps
  // its texts in English.
  std::function<void(TForm*)> english;
};

// The install dialog of either flow, in French whatever the system's language.
TForm* Installer(bool installation) {
  ModeInstallation = installation;
  auto* f = new TFormInstall(nullptr);
  f->RadioFrench->Click();
  return f;
}

const std::vector<FormCase>& Forms() {
  static const std::vector<FormCase> forms = {
      {"DialMain", [] { return new TDialMain(Application); },
       [](TForm* f) { static_cast<TDialMain*>(f)->English1Click(nullptr); }},
      {"ParamFiche", [] { return new TParamFiche(Application); },
       [](TForm* f) { static_cast<TParamFiche*>(f)->Anglais(); }},
      {"OuiNonTousAucun",
       [] {
         auto* f = new TOuiNonTousAucun(nullptr);
         f->NomFichier->SetCaption("/home/utilisateur/sauvegardes/documents/rapport annuel.odt");
         return f;
       },
       [](TForm* f) { static_cast<TOuiNonTousAucun*>(f)->Anglais(); }},
      {"RestaureFiche", [] { return new TRestaureFiche(Application); },
       [](TForm* f) { static_cast<TRestaureFiche*>(f)->Anglais(); }},
      {"AboutBox", [] { return new TAboutBox(Application); }, nullptr},
      {"FormInstall", [] { return Installer(true); },
       [](TForm* f) { static_cast<TFormInstall*>(f)->RadioEnglish->Click(); }},
      {"FormInstall_uninstall", [] { return Installer(false); },
       [](TForm* f) { static_cast<TFormInstall*>(f)->RadioEnglish->Click(); }},
  };
  return forms;
}

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

struct Language {
  const char* name;
  bool english;
};
void PrintTo(const Language& l, std::ostream* out) { *out << l.name; }

// What a mnemonic marker takes from a text as shown: nothing.
QString Shown(QString text) {
  text.replace("&&", "\x01");
  text.remove('&');
  text.replace('\x01', '&');
  return text;
}

// The room a control gives its text, and the text, or false when it shows none. A
// label that wraps its words breaks its text into lines to fit its width.
bool TextRoom(QWidget* w, QString& text, QRect& room, bool& wraps) {
  wraps = false;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    text = label->text();
    room = label->contentsRect();
    wraps = label->wordWrap();
  } else if (auto* button = qobject_cast<QAbstractButton*>(w); button && !qobject_cast<QToolButton*>(w)) {
    QStyle::SubElement contents = qobject_cast<QCheckBox*>(w)      ? QStyle::SE_CheckBoxContents
                                  : qobject_cast<QRadioButton*>(w) ? QStyle::SE_RadioButtonContents
                                                                   : QStyle::SE_PushButtonContents;
    QStyleOptionButton o;
    o.initFrom(button);
    o.text = button->text();
    text = button->text();
    room = button->style()->subElementRect(contents, &o, button);
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    QStyleOptionGroupBox o;
    o.initFrom(group);
    o.text = group->title();
    o.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    text = group->title();
    QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, group);
    // The title is drawn on the label's rectangle: it must lie within the frame.
    room = label.intersected(group->rect());
    if (!text.isEmpty() && room.width() < label.width()) room.setWidth(0);
  } else {
    return false;
  }
  text = Shown(text);
  return !text.isEmpty();
}

class FormTexts : public ::testing::TestWithParam<std::tuple<FormCase, Language>> {
 protected:
  void SetUp() override {
    Francais = true;
    SetParamsForTesting({});
  }
  void TearDown() override { Francais = true; }
};

TEST_P(FormTexts, EveryTextIsWholeInItsControl) {
  const auto& [form, language] = GetParam();
  std::unique_ptr<TForm> f(form.make());
  if (language.english) form.english(f.get());
  f->Show();
  Application->ProcessMessages();
  int checked = 0;
  for (QWidget* w : f->Widget()->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(f->Widget())) continue;
    QString text;
    QRect room;
    bool wraps;
    if (!TextRoom(w, text, room, wraps)) continue;
    ++checked;
    QFontMetrics metrics(w->font());
    // A word longer than the width still overflows a wrapped text.
    QSize needed = wraps ? metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text).size()
                         : QSize(metrics.horizontalAdvance(text), metrics.height());
    std::string what = w->metaObject()->className() + std::string(" \"") + text.toStdString() + "\"";
    EXPECT_LE(needed.width(), room.width()) << what << " is cut";
    EXPECT_LE(needed.height(), room.height()) << what << " is cut at the bottom";
    // A control reaching past its parent, or past the form, loses what lies outside.
    QWidget* parent = w->parentWidget();
    EXPECT_TRUE(parent->rect().contains(w->geometry())) << what << " reaches out of its parent";
    QWidget* client = f->ClientWidget();
    QRect onForm(w->mapTo(client, room.topLeft()), room.size());
    EXPECT_TRUE(client->rect().contains(onForm)) << what << " lies outside the form";
  }
  EXPECT_GT(checked, 3);
}

// Each form in French, and in English when it has English texts.
std::vector<std::tuple<FormCase, Language>> FormsAndLanguages() {
  std::vector<std::tuple<FormCase, Language>> cases;
  for (const FormCase& form : Forms()) {
    cases.emplace_back(form, Language{"French", false});
    if (form.english) cases.emplace_back(form, Language{"English", true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllForms, FormTexts, ::testing::ValuesIn(FormsAndLanguages()), [](const auto& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
});

// A global form deleted clears its global, whoever deletes it: nothing reaches a freed
// form through it afterwards.
TEST(GlobalForms, EachClearsItsGlobalWhenItGoes) {
  ParamFiche = new TParamFiche(Application);
  delete ParamFiche;
  EXPECT_EQ(ParamFiche, nullptr);
  RestaureFiche = new TRestaureFiche(Application);
  delete RestaureFiche;
  EXPECT_EQ(RestaureFiche, nullptr);
  AboutBox = new TAboutBox(Application);
  delete AboutBox;
  EXPECT_EQ(AboutBox, nullptr);
  FormInstall = static_cast<TFormInstall*>(Installer(true));
  delete FormInstall;
  EXPECT_EQ(FormInstall, nullptr);
  DialMainFiche = new TDialMain(Application);
  delete DialMainFiche;
  EXPECT_EQ(DialMainFiche, nullptr);
}

}  // namespace

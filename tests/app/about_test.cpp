/*
 * Checks the about box twice: its texts, sizes and colours as built, then its life from the help
 * menu through OK and back. The box is reached through the global AboutBox, which the fixture
 * creates next to a main window and deletes before it. Events are served after each click, so that
 * showing and hiding have taken effect before they are checked.
 */
#include "app/about.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <string>

#include "app/TarnovaDial.h"
#include "engine/Config.h"
#include "platform/vcl/Params.h"

namespace {

struct About : ::testing::Test {
  TDialMain* form = nullptr;
  void SetUp() override {
    Francais = true;
    SetParamsForTesting({});
    form = new TDialMain(Application);
    AboutBox = new TAboutBox(Application);
    form->Show();
    Application->ProcessMessages();
  }
  void TearDown() override {
    delete AboutBox;
    form->Modifie = false;
    delete form;
    // Francais is global and outlives the fixture, so French is put back for whatever test runs
    // next in the process.
    Francais = true;
  }
  TAboutBox* Boite() const { return static_cast<TAboutBox*>(AboutBox); }
};

TEST_F(About, ShowsTheProgramsOwnTexts) {
  // The suite carries the program's version information, as the built program does.
  TAboutBox* b = Boite();
  EXPECT_EQ(b->Caption(), "A propos");
  EXPECT_EQ(b->ClientWidth(), 287);
  EXPECT_EQ(b->ClientHeight(), 194);
  EXPECT_EQ(b->ProductName->Caption(), "Tarnova");
  EXPECT_EQ(b->Version->Caption(), std::string("Version=") + TARNOVA_VERSION);
  EXPECT_EQ(b->Description->Caption(), "Sauvegarde et Synchronisation de disque");
  EXPECT_EQ(b->Societe->Caption(), "Vintor");
  EXPECT_EQ(b->Copyright->Caption(), "© 2026 Vintor");
  EXPECT_EQ(b->TradeMark->Caption(), "Tarnova est une marque de Vintor");
  EXPECT_TRUE(b->ProgramIcon->HasPicture());
  EXPECT_TRUE(b->ProgramIcon->Stretch());
  // The description keeps its size and wraps within it.
  EXPECT_EQ(b->Description->Width(), 121);
  EXPECT_EQ(b->Description->Height(), 49);
  EXPECT_EQ(b->ProductName->Font->Color(), clNavy);
  EXPECT_EQ(b->Copyright->Font->Color(), clMaroon);
  EXPECT_TRUE(b->OKButton->Default());
}

TEST_F(About, TheMenuShowsItWithoutWaitingAndOkOnlyHidesIt) {
  TAboutBox* b = Boite();
  EXPECT_FALSE(b->Visible());
  // Nothing is set up to answer the box, so this click has to return by itself; a modal box would
  // hold the test here.
  form->AideAPropos->Click();
  Application->ProcessMessages();
  EXPECT_TRUE(b->Visible());
  EXPECT_FALSE(b->Widget()->isModal());
  b->OKButton->Click();
  Application->ProcessMessages();
  EXPECT_FALSE(b->Visible());
  // OK leaves the global pointing at the same form, which the menu can therefore show a second
  // time.
  EXPECT_EQ(AboutBox, b);
  form->English1Click(nullptr);
  form->AideAPropos->Click();
  Application->ProcessMessages();
  EXPECT_TRUE(b->Visible());
  // Not re-captioned in English, and the same texts again.
  EXPECT_EQ(b->Caption(), "A propos");
  EXPECT_EQ(b->ProductName->Caption(), "Tarnova");
  EXPECT_EQ(b->Version->Caption(), std::string("Version=") + TARNOVA_VERSION);
}

}  // namespace

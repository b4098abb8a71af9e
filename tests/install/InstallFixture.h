#pragma once

// A dialog of the installer built in the test, in a folder of the test's own, with both
// memos cleared of what its construction printed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "install/FormInstall.h"
#include "install/Install.h"
#include "platform/win32/Version.h"
#include "resources/Version.h"
#include "tests/common/TestEnv.h"

namespace installsupport {

// The product name this test program carries, which names the dialog's keys and folders.
inline std::string ProductOfThisProgram() {
  TVersion v;
  return v.ProductName;
}

// What the install takes for our program: a file carrying this program's version block.
inline std::string OurProgramBytes() {
  std::string product = ProductOfThisProgram();
  std::vector<VersionText> texts = {{"\\StringFileInfo\\040C04E4\\ProductName", product}};
  return VersionImageBytes(texts);
}

class DialogFixture : public ::testing::Test {
 protected:
  // Builds the dialog in folder (made when empty) in the given mode.
  void Open(bool installation, const std::string& folder = "") {
    dossier = folder.empty() ? testenv::MakeDir("courant") : folder;
    if (previous.empty()) {
      char here[4096];
      previous = ::getcwd(here, sizeof here) ? here : "/";
    }
    ASSERT_EQ(::chdir(dossier.c_str()), 0);
    ModeInstallation = installation;
    form = new TFormInstall(nullptr);
    produit = form->InfoVersion->ProductName;
  }
  void Clear() {
    form->MemoFrench->Clear();
    form->MemoEnglish->Clear();
  }
  void TearDown() override {
    delete form;
    form = nullptr;
    if (!previous.empty()) {
      EXPECT_EQ(::chdir(previous.c_str()), 0);
    }
  }
  // A memo's lines, each ended by a line feed.
  static std::string TextOf(TMemo* memo) {
    std::string text;
    for (int i = 0; i < memo->Lines->Count(); ++i) text += memo->Lines->Get(i) + "\n";
    return text;
  }
  std::string Francais() const { return TextOf(form->MemoFrench); }
  std::string Anglais() const { return TextOf(form->MemoEnglish); }

  TFormInstall* form = nullptr;
  std::string dossier;
  std::string produit;
  std::string previous;
};

}  // namespace installsupport

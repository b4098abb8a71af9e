/*
 * Checks the folder chooser and the lookup of folder identifiers, with the dialog answered by
 * prepared replies. The reply has to be set up before the call, because the chooser does not
 * return until its dialog closes.
 */
#include "sets/FolderBrowse.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/Forms.h"
#include "tests/common/ModalAnswer.h"
#include "tests/common/TestEnv.h"

namespace {

TEST(BrowseFolder, CancelledReturnsFalseAndLeavesTheResult) {
  TForm form(nullptr);
  std::string result = "avant";
  auto seen = modal::Cancel();
  EXPECT_FALSE(BrowseFolder(&form, "Sélectionner le répertoire source", result, nullptr));
  EXPECT_TRUE(seen->shown);
  EXPECT_EQ(seen->title, "Sélectionner le répertoire source");
  EXPECT_EQ(result, "avant");
}

TEST(BrowseFolder, AnsweredGivesTheChosenFolder) {
  TForm form(nullptr);
  std::string dir = testenv::MakeDir("choisi");
  std::string result;
  modal::ChooseFile(dir);
  EXPECT_TRUE(BrowseFolder(&form, "titre", result, nullptr));
  EXPECT_EQ(result, dir);
}

TEST(BrowseFolder, StartsAtTheRootWhenOneIsGiven) {
  std::string root = testenv::MakeDir("racine");
  std::string started;
  // The starting folder is noted while the dialog is open, then the dialog is rejected, so the
  // call returns false.
  modal::WhenShown<QFileDialog>([&](QFileDialog* d) {
    started = d->directory().absolutePath().toStdString();
    d->reject();
  });
  std::string result;
  EXPECT_FALSE(BrowseFolderWnd(nullptr, "titre", result, root.c_str()));
  EXPECT_EQ(started, root);
}

TEST(FolderPidl, NamesOnlyExistingFolders) {
  std::string dir = testenv::MakeDir("d");
  // An existing folder gives an identifier that the caller must free; a missing folder or an empty
  // name gives null.
  LPITEMIDLIST pidl = FolderPidl(dir);
  ASSERT_NE(pidl, nullptr);
  std::string path;
  EXPECT_TRUE(SHGetPathFromIDListA(pidl, path));
  EXPECT_EQ(path, dir);
  CoTaskMemFree(pidl);
  EXPECT_EQ(FolderPidl(dir + "/absent"), nullptr);
  EXPECT_EQ(FolderPidl(""), nullptr);
}

}  // namespace

#include "engine/Walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/File.h"
#include "engine/Services.h"
#include "platform/win32/Io.h"
#include "tests/common/TestEnv.h"
#include "tests/engine/EngineSupport.h"

using namespace enginetest;

namespace {

class StoreAsIs : public TCopiesCompressees {
 public:
  bool CompressFile(const char*, const char* s, const char* d, deffic* e) override { return CopyFileDated(s, d, e); }
  bool DecompressFile(const char*, const char* s, const char* d, deffic* e) override { return CopyFileDated(s, d, e); }
  bool CompareCompressed(const char*, const char* a, const char* b, deffic*, unsigned char) override {
    return CompareFiles(a, b, b);
  }
};

class Walk : public TwoFolders {
 protected:
  bool Save(const char* excluded = "", bool subfolders = true) {
    return traite_repertoire(src.c_str(), dst.c_str(), "*.*", "", excluded, subfolders, true);
  }
  void Put(const std::string& path, const std::string& bytes) {
    testenv::WriteFile(path, bytes);
    SetStamp(path, Date(2024, 1, 2), Time(3, 4, 6));
  }
};

TEST_F(Walk, ASaveFinishesSubfoldersFirstAndRemovesVanishedFoldersInnermostFirst) {
  Put(src + "top.txt", "top");
  Put(src + "sub/mid.txt", "mid");
  Put(src + "sub/deep/low.txt", "low");
  Put(dst + "old/x.txt", "x");
  Put(dst + "old/inner/y.txt", "y");
  options_travail.Detruire = 1;
  EXPECT_TRUE(Save());
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{
                                 "-   " + dst + "old/x.txt",
                                 "-   " + dst + "old/inner/y.txt",
                                 "-    " + dst + "old/inner",
                                 "-    " + dst + "old",
                                 "creation " + dst + "sub",
                                 "creation " + dst + "sub/deep",
                                 "+   " + dst + "sub/deep/low.txt",
                                 "+   " + dst + "sub/mid.txt",
                                 "+   " + dst + "top.txt",
                             }));
  EXPECT_EQ(Tree(dst), Tree(src));

  // Unchanged: nothing copied, nothing printed; verify agrees.
  console.Clear();
  EXPECT_TRUE(Save());
  options_travail.Action = 2;
  options_travail.Detruire = 0;
  EXPECT_TRUE(Save());
  EXPECT_TRUE(console.Lines().empty());

  // One byte changed, same size and date.
  Put(dst + "sub/deep/low.txt", "lOw");
  EXPECT_FALSE(Save());
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("<> " + dst + "sub/deep/low.txt")});
  EXPECT_EQ(StampOf(dst + "top.txt"), (Stamp{Date(2024, 1, 2), Time(3, 4, 6)}));
}

TEST_F(Walk, WithoutDeletionVanishedFoldersStayAndWithoutSubfoldersOnlyTheTopIsCompared) {
  Put(src + "top.txt", "t");
  Put(src + "sub/f.txt", "f");
  Put(dst + "old/x.txt", "x");
  EXPECT_TRUE(Save("", false));
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"+   " + dst + "top.txt"});
  options_travail.Detruire = 1;
  EXPECT_TRUE(Save("", false));
  EXPECT_TRUE(testenv::Exists(dst + "old/x.txt"));
  options_travail.Detruire = 0;
  EXPECT_TRUE(Save());
  EXPECT_TRUE(testenv::Exists(dst + "old/x.txt"));
  EXPECT_TRUE(testenv::Exists(dst + "sub/f.txt"));
}

TEST_F(Walk, AFolderTakesTheSourcesLetterCase) {
  Put(src + "Photos/a.jpg", "a");
  Put(dst + "photos/a.jpg", "a");
  EXPECT_TRUE(Save());
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"~ " + dst + "Photos"});
  EXPECT_EQ(Names(dst), std::vector<std::string>{"Photos"});
  options_travail.Reduit = 1;
  MakeFolder((src + "Other").c_str());
  MakeFolder((dst + "OTHER").c_str());
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_TRUE(console.Lines().empty()) << "reduced display";
  EXPECT_EQ(Names(dst), (std::vector<std::string>{"Other", "Photos"}));
}

TEST_F(Walk, FoldersAndFilesDifferingOnlyInCaseKeepEveryFileAndASecondRunIsStable) {
  Put(src + "Photos/one.jpg", "1");
  Put(src + "photos/two.jpg", "2");
  Put(src + "Photos/A.txt", "upper");
  Put(src + "Photos/a.txt", "lower");
  Put(dst + "PHOTOS/mine.txt", "only on the destination");
  for (int detruire : {0, 1}) {
    options_travail.Detruire = static_cast<std::uint8_t>(detruire);
    EXPECT_TRUE(Save());
    auto tree = Tree(dst);
    for (const auto& [path, bytes] : Tree(src)) EXPECT_EQ(tree[path], bytes) << path;
    if (detruire == 0) {
      int kept = 0;
      for (const auto& [path, bytes] : tree) kept += bytes == "only on the destination";
      EXPECT_EQ(kept, 1) << "the destination's own file is kept without deletion";
    }
    console.Clear();
    EXPECT_TRUE(Save());
    EXPECT_TRUE(console.Lines().empty()) << "stable, deletion " << detruire;
  }
  // Nothing of the source side was touched.
  EXPECT_EQ(Tree(src).size(), 6u);
}

TEST_F(Walk, AVerifyRunChangesNothingAndFindsFilesWhateverTheirCase) {
  Put(src + "Photos/A.jpg", "a");
  Put(src + "missing/m.txt", "m");
  Put(dst + "photos/a.JPG", "a");
  options_travail.Action = 2;
  EXPECT_FALSE(Save());
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("inexistant " + dst + "missing/m.txt")});
  EXPECT_EQ(Tree(dst), (std::map<std::string, std::string>{{"photos/", ""}, {"photos/a.JPG", "a"}}));

  // The same tree saved and then verified under the source's names.
  options_travail.Action = 0;
  EXPECT_TRUE(Save());
  options_travail.Action = 2;
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(Walk, NewFoldersKeepReadOnlyAndHiddenUnlessTheSetResetsThem) {
  Put(src + "ro/f.txt", "f");
  Put(src + ".hid/g.txt", "g");
  ::chmod((src + "ro").c_str(), 0555);
  EXPECT_TRUE(Save());
  EXPECT_EQ(GetFileAttributesA((dst + "ro").c_str()), FaDirectory | FaReadOnly);
  EXPECT_EQ(GetFileAttributesA((dst + ".hid").c_str()), FaDirectory | FaHidden);
  EXPECT_EQ(testenv::ReadFile(dst + "ro/f.txt"), "f") << "filled before it became read-only";

  std::string other = testenv::MakeDir("other") + "/";
  options_travail.ResetReadOnly = 1;
  EXPECT_TRUE(traite_repertoire(src.c_str(), other.c_str(), "*.*", "", "", true, true));
  EXPECT_EQ(GetFileAttributesA((other + "ro").c_str()), FaDirectory);
}

TEST_F(Walk, SynchronisationCreatesMissingFoldersOnBothSidesAndDeletesNothing) {
  options_travail.Synchronisation = 1;
  options_travail.Detruire = 1;
  Put(src + "mine/a.txt", "a");
  Put(dst + "theirs/b.txt", "b");
  Put(dst + "theirs/deeper/c.txt", "c");
  EXPECT_TRUE(Save());
  EXPECT_EQ(Tree(src), Tree(dst));
  EXPECT_EQ(Tree(src).size(), 6u);
  auto texts = console.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "creation " + src + "theirs"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "creation " + dst + "mine"), texts.end());
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(Walk, AnEntryExistsWhateverItsCaseAndAFileCountsToo) {
  MakeFolder((dst + "Photos").c_str());
  Put(dst + "plain", "a file");
  struct {
    std::string path;
    bool exists, caseDiffers;
    const char* found;
  } cases[] = {{dst + "Photos", true, false, "Photos"},
               {dst + "photos", true, true, "Photos"},
               {dst + "plain", true, false, "plain"},
               {dst + "none", false, false, ""}};
  for (const auto& c : cases) {
    bool casse = true;
    std::string found;
    EXPECT_EQ(repertoire_existe(c.path.c_str(), casse, &found), c.exists) << c.path;
    EXPECT_EQ(casse, c.caseDiffers) << c.path;
    EXPECT_EQ(found, c.found) << c.path;
  }
}

struct ExclCase {
  const char* path;
  const char* list;
  bool excluded;
};
class Excluded : public ::testing::TestWithParam<ExclCase> {};
TEST_P(Excluded, IsAPlainPrefixTestWithoutCase) {
  EXPECT_EQ(repertoire_exclu(GetParam().path, GetParam().list), GetParam().excluded)
      << GetParam().path << " in " << GetParam().list;
}
INSTANTIATE_TEST_SUITE_P(
    Prefixes, Excluded,
    ::testing::Values(ExclCase{"/data/tmp/", "/data/tmp", true}, ExclCase{"/data/tmp2/", "/data/tmp", true},
                      ExclCase{"/DATA/Tmp/x/", "/data/tmp", true}, ExclCase{"/data/other/", "/data/tmp", false},
                      ExclCase{"/data/b/", "/data/a,/data/b", true}, ExclCase{"/data/b/", "/data/a, /data/b", false},
                      ExclCase{"/data/b/", ",,/data/b,", true}, ExclCase{"/data/b/", "", false},
                      ExclCase{"/data/", "/data/tmp", false}));

TEST_F(Walk, AnExcludedSourceFolderIsCreatedEmptyAndAnExcludedDestinationFolderStillGoes) {
  Put(src + "tmp/skip.txt", "s");
  Put(src + "tmp2/skip.txt", "s");
  Put(src + "keep/k.txt", "k");
  Put(dst + "vanished/v.txt", "v");
  options_travail.Detruire = 1;
  std::string excluded = src + "tmp," + dst + "vanished";
  EXPECT_TRUE(Save(excluded.c_str()));
  EXPECT_EQ(Tree(dst),
            (std::map<std::string, std::string>{{"keep/", ""}, {"keep/k.txt", "k"}, {"tmp/", ""}, {"tmp2/", ""}}));
}

TEST_F(Walk, AStopDuringARemovalHandlesTheListedFilesAndStillTriesTheFolder) {
  Put(dst + "old/f1", "1");
  Put(dst + "old/f2", "2");
  Put(dst + "old/inner/g", "g");
  Put(src + "top.txt", "t");
  Put(src + "sub/s.txt", "s");
  StopAtFirstQuestion question;
  BatchEnCours = &question;
  options_travail.Detruire = 2;
  EXPECT_TRUE(Save());
  EXPECT_EQ(question.asked.size(), 2u) << "the deletion step does not look at the stop request";
  EXPECT_TRUE(testenv::Exists(dst + "old/inner/g")) << "the subfolder was not entered";
  auto lines = console.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), Red("destruction impossible de " + dst + "old"));
  // Stopped before the listings of the other folders: nothing more is made or copied.
  EXPECT_EQ(Names(dst), std::vector<std::string>{"old"});
}

// Stop pressed while a folder's first file is handled, or at the first question about a
// vanished file: the walk unwinds without starting anything more of the set.
TEST_F(Walk, AStopWhileAFolderIsComparedEndsTheSet) {
  Put(src + "sub/one.txt", "1");
  Put(src + "sub/two.txt", "2");
  Put(src + "top.txt", "t");
  Put(src + "later.txt", "l");
  Counter counter;
  counter.stopAfter = 1;
  DialMain = &counter;
  EXPECT_TRUE(Save());
  auto tree = Tree(dst);
  ASSERT_EQ(tree.size(), 2u) << "the folder and the one file handled when Stop came";
  EXPECT_EQ(tree.begin()->first, "sub/");
  EXPECT_EQ(tree.rbegin()->second, testenv::ReadFile(src + tree.rbegin()->first));
  EXPECT_EQ(console.Texts(),
            (std::vector<std::string>{"creation " + dst + "sub", "+   " + dst + tree.rbegin()->first}));

  options_travail.Stop = 0;
  DialMain = nullptr;
  Put(dst + "sub/gone.txt", "g");
  console.Clear();
  StopAtFirstQuestion question;
  BatchEnCours = &question;
  options_travail.Detruire = 2;
  EXPECT_TRUE(Save());
  EXPECT_EQ(question.asked, std::vector<std::string>{dst + "sub/gone.txt"});
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"-   " + dst + "sub/gone.txt"});
  EXPECT_EQ(Tree(dst), tree) << "nothing more copied, here or in the folder above";
}

TEST_F(Walk, FolderRemovalFailuresAreReported) {
  MakeFolder((dst + "locked").c_str());
  ::chmod((dst + "locked").c_str(), 0555);
  options_travail.Detruire = 1;
  EXPECT_TRUE(Save());
  Francais = false;
  options_travail.Detruire = 1;
  detruit_arbre((dst + "missing").c_str(), &options_travail);
  EXPECT_EQ(console.Lines(),
            (std::vector<Line>{Red("rmdir:accès refusé " + dst + "locked"), Own("current=" + CurrentFolder()),
                               Red("rmdir:not found " + dst + "missing")}));
}

TEST_F(Walk, ADestinationFileNamedLikeASourceFolderCountsAsThatFolder) {
  Put(src + "sub/f.txt", "f");
  Put(dst + "sub", "a file");
  EXPECT_FALSE(Save());
  EXPECT_EQ(testenv::ReadFile(dst + "sub"), "a file");
  EXPECT_EQ(console.Lines(), (std::vector<Line>{Own("+   " + dst + "sub/f.txt"),
                                                Red("impossible d'ouvrir " + dst + "sub/f.txt en ecriture")}));
}

TEST_F(Walk, ACompressedSetNeedsTheCompressionLayer) {
  Put(src + "sub/f.txt", "f");
  options_travail.Compression = 1;
  EXPECT_FALSE(Save());
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("copies compressées non prises en charge : " + dst)});
  EXPECT_TRUE(Names(dst).empty());

  StoreAsIs layer;
  CopiesCompressees = &layer;
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_EQ(Tree(dst), (std::map<std::string, std::string>{{"sub/", ""}, {"sub/f@1.txt", "f"}}));
  std::string target = testenv::MakeDir("target") + "/";
  EXPECT_TRUE(traite_repertoire(dst.c_str(), target.c_str(), "*.*", "", "", true, false));
  EXPECT_EQ(Tree(target), Tree(src)) << "restored under plain names";
}

}  // namespace

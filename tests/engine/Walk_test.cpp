#include "engine/Walk.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/File.h"
#include "engine/Services.h"
#include "platform/win32/Io.h"
#include "tests/common/Mounts.h"
#include "tests/common/TestEnv.h"
#include "tests/common/Unprivileged.h"
#include "tests/engine/EngineSupport.h"

using namespace enginetest;

namespace {

// Takes the place of a real compression layer by copying bytes and date unchanged. What a
// compressed set then shows is the walk's own part of the work: choosing the layer and mapping the
// file names.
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
  // The last argument is true when src is saved to dst; the restores in these tests swap the two
  // folders and pass false. A true result means no failure that the run counts, which is not the
  // same as no red line.
  bool Save(const char* excluded = "", bool subfolders = true) {
    return traite_repertoire(src.c_str(), dst.c_str(), "*.*", "", excluded, subfolders, true);
  }
  // Gives each file the same stamp, so two files put with equal bytes on both sides look unchanged
  // to a save. Folders on the way to the file are made too, which lets tests name deep paths
  // directly.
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
  // 1 deletes without asking; the tests that expect a question for each file use 2.
  options_travail.Detruire = 1;
  EXPECT_TRUE(Save());
  // The order is the point here. Vanished folders go before anything is created, each one emptied
  // of its files, then its subfolders, then removed itself, because a folder must be empty to be
  // removed. Creation goes from the outside in, while copying starts with the deepest folder and
  // ends with top.txt. Removed files have three spaces after the dash, removed folders four.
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
  // Action 2 verifies instead of saving. It must agree with the save just made, without printing a
  // line.
  options_travail.Action = 2;
  options_travail.Detruire = 0;
  EXPECT_TRUE(Save());
  EXPECT_TRUE(console.Lines().empty());

  // One byte changed, same size and date.
  Put(dst + "sub/deep/low.txt", "lOw");
  // Both files hold three bytes and carry the same stamp, so only reading the contents can tell
  // "low" from "lOw". A difference makes the verify return false.
  EXPECT_FALSE(Save());
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("<> " + dst + "sub/deep/low.txt")});
  // The copy carries the date of its source, not the time of the save; later runs depend on this
  // to see the file as unchanged.
  EXPECT_EQ(StampOf(dst + "top.txt"), (Stamp{Date(2024, 1, 2), Time(3, 4, 6)}));
}

TEST_F(Walk, WithoutDeletionVanishedFoldersStayAndWithoutSubfoldersOnlyTheTopIsCompared) {
  Put(src + "top.txt", "t");
  Put(src + "sub/f.txt", "f");
  Put(dst + "old/x.txt", "x");
  // Without subfolders neither sub is created nor old looked at, so top.txt is the only line.
  EXPECT_TRUE(Save("", false));
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"+   " + dst + "top.txt"});
  options_travail.Detruire = 1;
  // Deletion is on now, yet old stays: a run that does not compare folders cannot conclude that
  // one has vanished.
  EXPECT_TRUE(Save("", false));
  EXPECT_TRUE(testenv::Exists(dst + "old/x.txt"));
  options_travail.Detruire = 0;
  // A full run without deletion creates sub and still leaves old in place.
  EXPECT_TRUE(Save());
  EXPECT_TRUE(testenv::Exists(dst + "old/x.txt"));
  EXPECT_TRUE(testenv::Exists(dst + "sub/f.txt"));
}

TEST_F(Walk, AFolderTakesTheSourcesLetterCase) {
  // The file is the same on both sides, so the folder's spelling is the only difference and the
  // renaming the only line expected. Copying into a second folder named Photos would print more
  // and leave two names.
  Put(src + "Photos/a.jpg", "a");
  Put(dst + "photos/a.jpg", "a");
  EXPECT_TRUE(Save());
  EXPECT_EQ(console.Texts(), std::vector<std::string>{"~ " + dst + "Photos"});
  EXPECT_EQ(Names(dst), std::vector<std::string>{"Photos"});
  // The reduced display silences the renaming line but not the renaming: OTHER still becomes
  // Other.
  options_travail.Reduit = 1;
  MakeFolder((src + "Other").c_str());
  MakeFolder((dst + "OTHER").c_str());
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_TRUE(console.Lines().empty()) << "reduced display";
  EXPECT_EQ(Names(dst), (std::vector<std::string>{"Other", "Photos"}));
}

TEST_F(Walk, FoldersAndFilesDifferingOnlyInCaseKeepEveryFileAndASecondRunIsStable) {
  // The source holds two folders, and two files in one of them, that differ only in case, and the
  // destination has a third spelling of the folder. Matching names without case must not make two
  // sources share one target, or one would overwrite the other.
  Put(src + "Photos/one.jpg", "1");
  Put(src + "photos/two.jpg", "2");
  Put(src + "Photos/A.txt", "upper");
  Put(src + "Photos/a.txt", "lower");
  Put(dst + "PHOTOS/mine.txt", "only on the destination");
  // Both rounds work on the same destination, so the round with deletion starts from what the
  // round without it left.
  for (int detruire : {0, 1}) {
    options_travail.Detruire = static_cast<std::uint8_t>(detruire);
    EXPECT_TRUE(Save());
    auto tree = Tree(dst);
    // A file absent from the destination reads as an empty string through tree[path], so it fails
    // against its expected bytes and the loop goes on to report the others.
    for (const auto& [path, bytes] : Tree(src)) EXPECT_EQ(tree[path], bytes) << path;
    if (detruire == 0) {
      int kept = 0;
      // Counted by content and not by path, because the folder holding the file may have been
      // renamed to one of the source's spellings.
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
  // Photos/A.jpg is found as photos/a.JPG and gives no line, so missing/m.txt alone makes the
  // result false. The tree below shows that verifying neither renamed photos nor created missing.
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
  // The cleared write bits make ro read-only and the leading dot makes .hid hidden. The attribute
  // has to be applied after the folder's files are copied, since a read-only folder would refuse
  // them.
  EXPECT_TRUE(Save());
  EXPECT_EQ(GetFileAttributesA((dst + "ro").c_str()), FaDirectory | FaReadOnly);
  EXPECT_EQ(GetFileAttributesA((dst + ".hid").c_str()), FaDirectory | FaHidden);
  EXPECT_EQ(testenv::ReadFile(dst + "ro/f.txt"), "f") << "filled before it became read-only";

  // A second, empty destination makes the run create ro again, this time with the reset option on.
  std::string other = testenv::MakeDir("other") + "/";
  options_travail.ResetReadOnly = 1;
  EXPECT_TRUE(traite_repertoire(src.c_str(), other.c_str(), "*.*", "", "", true, true));
  EXPECT_EQ(GetFileAttributesA((other + "ro").c_str()), FaDirectory);
}

// The read-only folder made in the backup stays read-only, and later saves still update
// it and delete in it, as on the original system, for a user without privileges too.
TEST_F(Walk, AReadOnlyFolderOfTheBackupIsStillUpdatedByLaterSaves) {
  testenv::Unprivileged nobody;
  const std::string s = nobody.Dir() + "src/", d = nobody.Dir() + "dst/";
  // Runs in the child without privileges. It asserts nothing itself: results, attributes, console
  // lines and tree are joined into one text that the parent compares as a whole.
  auto body = [&] {
    console.Adopt();
    std::string out;
    MakeFolder(d.c_str());
    Put(s + "ro/f.txt", "v1");
    Put(s + "ro/gone.txt", "g");
    ::chmod((s + "ro").c_str(), 0555);
    bool first = traite_repertoire(s.c_str(), d.c_str(), "*.*", "", "", true, true);
    out += std::to_string(first) + " " + std::to_string(GetFileAttributesA((d + "ro").c_str())) + "\n";
    ::chmod((s + "ro").c_str(), 0755);
    Put(s + "ro/f.txt", "v2");
    // "v2" is as long as "v1", so the size cannot show the change; the later stamp does.
    SetStamp(s + "ro/f.txt", Date(2024, 5, 6), Time(7, 8, 10));
    Put(s + "ro/new/n.txt", "n");
    UnlinkFile((s + "ro/gone.txt").c_str());
    ::chmod((s + "ro").c_str(), 0555);
    // The source folder has been opened just long enough to edit it and is read-only again, so
    // this second save meets a read-only folder on both sides.
    options_travail.Detruire = 1;
    console.Clear();
    bool second = traite_repertoire(s.c_str(), d.c_str(), "*.*", "", "", true, true);
    out += std::to_string(second) + " " + std::to_string(GetFileAttributesA((d + "ro").c_str())) + "\n";
    for (const Line& l : console.Lines()) out += (l.red ? "red:" : "own:") + l.text + "\n";
    for (const auto& [path, bytes] : Tree(d)) out += path + "=" + bytes + "\n";
    return out;
  };
  std::string out;
  TARNOVA_RUN_UNPRIVILEGED(nobody, body, out);
  std::string ro = std::to_string(FaDirectory | FaReadOnly);
  // The new subfolder is finished first, then gone.txt is deleted and f.txt replaced, with "=" for
  // a replaced file against "+" for a new one. The attributes are equal after both saves, so write
  // access gained for the update was given back.
  EXPECT_EQ(out, "1 " + ro + "\n1 " + ro + "\n" + "own:creation " + d + "ro/new\n" + "own:+   " + d + "ro/new/n.txt\n" +
                     "own:-   " + d + "ro/gone.txt\n" + "own:=   " + d + "ro/f.txt\n" +
                     "ro/=\nro/f.txt=v2\nro/new/=\nro/new/n.txt=n\n");
}

TEST_F(Walk, SynchronisationCreatesMissingFoldersOnBothSidesAndDeletesNothing) {
  options_travail.Synchronisation = 1;
  // Set on purpose: under synchronisation a folder present on one side only is copied to the
  // other, even with deletion on. Had deletion applied, theirs would have gone from dst.
  options_travail.Detruire = 1;
  Put(src + "mine/a.txt", "a");
  Put(dst + "theirs/b.txt", "b");
  Put(dst + "theirs/deeper/c.txt", "c");
  EXPECT_TRUE(Save());
  EXPECT_EQ(Tree(src), Tree(dst));
  // Three folders (mine, theirs, theirs/deeper) and one file in each.
  EXPECT_EQ(Tree(src).size(), 6u);
  auto texts = console.Texts();
  // Searched for rather than compared as a list, so the test does not fix which side is created
  // first.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "creation " + src + "theirs"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "creation " + dst + "mine"), texts.end());
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(Walk, AnEntryExistsWhateverItsCaseAndAFileCountsToo) {
  MakeFolder((dst + "Photos").c_str());
  MakeFolder((dst + "Music").c_str());
  MakeFolder((dst + "music").c_str());
  Put(dst + "plain", "a file");
  // "music" is a name of the list: its own folder is not Music's.
  ContenuDossier contenu(dst.c_str(), {"music"});
  ASSERT_TRUE(contenu.Lu());
  struct {
    std::string name;
    bool exists, caseDiffers;
    const char* found;
  } cases[] = {{"Photos", true, false, "Photos"},
               {"plain", true, false, "plain"},
               {"none", false, false, ""},
               {"MUSIC", true, true, "Music"},
               {"music", true, false, "music"},
               {"photos", true, true, "Photos"},
               // Taken by the name before.
               {"PHOTOS", false, false, ""}};
  for (const auto& c : cases) {
    bool casse = true;
    std::string found;
    EXPECT_EQ(contenu.Existe(c.name, casse, found), c.exists) << c.name;
    EXPECT_EQ(casse, c.caseDiffers) << c.name;
    if (c.exists) {
      EXPECT_EQ(found, c.found) << c.name;
    }
  }
  EXPECT_TRUE(ContenuDossier((dst + "missing").c_str(), {}).Lu()) << "a folder that is not there holds nothing";
}

TEST_F(Walk, FoldersAreNestedWhenOneLiesInsideTheOtherLinksResolved) {
  MakeFolder((dst + "inner").c_str());
  MakeFolder((dst + "innerx").c_str());
  ASSERT_EQ(::symlink((dst + "inner").c_str(), (src + "to-inner").c_str()), 0);
  // The rows go beyond comparing text. "inner" is a prefix of "innerx" but does not contain it, a
  // trailing slash changes nothing, and a folder is not nested in itself. The fourth row spells
  // dst by a detour: for "/t/dst/", rfind starting before the last slash finds the one at 2,
  // giving "/t/dst/../dst/". The link in src counts as the folder it leads to, and a path that
  // does not exist is nested in nothing.
  struct {
    std::string a, b;
    bool nested;
  } cases[] = {{dst, dst + "inner", true},
               {dst + "inner/", dst, true},
               {dst + "inner", dst + "innerx", false},
               {dst, dst + "../" + dst.substr(dst.rfind('/', dst.size() - 2) + 1), false},
               {src + "to-inner", dst, true},
               {src, dst, false},
               {"/", dst, true},
               {src + "missing", src, false}};
  for (const auto& c : cases) EXPECT_EQ(repertoires_imbriques(c.a.c_str(), c.b.c_str()), c.nested) << c.a << " " << c.b;
}

// A bind mount shows a folder at a second place, where no text of the paths tells that
// one side holds the other: the save would delete its own source as a vanished folder,
// or copy into itself without end.
TEST_F(Walk, FoldersNestedThroughABindMountAreNested) {
  std::string root = testenv::MakeDir("bind");
  std::string holder = root + "/data/x", mountPoint = root + "/mnt/b";
  std::filesystem::create_directories(holder + "/src");
  std::filesystem::create_directories(holder + "/dst");
  std::filesystem::create_directories(root + "/other");
  std::filesystem::create_directories(mountPoint);
  // In a child of its own mount namespace, so that the mount goes with it.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(holder.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
      std::_Exit(2);
    struct {
      std::string a, b;
      bool nested;
    } cases[] = {{holder + "/src", mountPoint, true},           {mountPoint, holder + "/src", true},
                 {mountPoint, holder + "/dst/", true},          {mountPoint + "/src", holder + "/dst", false},
                 {mountPoint + "/src", holder + "/src", false}, {mountPoint, root + "/other", false}};
    int failures = 0;
    for (const auto& c : cases) {
      if (repertoires_imbriques(c.a.c_str(), c.b.c_str()) == c.nested) continue;
      std::fprintf(stderr, "%s and %s: expected %s\n", c.a.c_str(), c.b.c_str(), c.nested ? "nested" : "apart");
      ++failures;
    }
    ::umount(mountPoint.c_str());
    std::_Exit(failures == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no bind mount can be made here (it needs CAP_SYS_ADMIN)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Walk, AFolderHoldsNothingSomethingOrCannotBeRead) {
  EXPECT_EQ(contenu_repertoire(src.c_str()), ContenuRepertoire::Vide);
  // A hidden file is still content, so the folder no longer counts as empty.
  Put(src + ".hidden", "h");
  EXPECT_EQ(contenu_repertoire(src.c_str()), ContenuRepertoire::NonVide);
  // Mode 0 does not stop a superuser from listing a folder, hence the child without privileges.
  // The enum value comes back as a number in text.
  testenv::Unprivileged nobody;
  std::string closed = nobody.Dir() + "closed";
  auto body = [&] {
    MakeFolder(closed.c_str());
    ::chmod(closed.c_str(), 0);
    return std::to_string(static_cast<int>(contenu_repertoire(closed.c_str())));
  };
  std::string out;
  TARNOVA_RUN_UNPRIVILEGED(nobody, body, out);
  EXPECT_EQ(out, std::to_string(static_cast<int>(ContenuRepertoire::Illisible)));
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
                      ExclCase{"/data/", "/data/tmp", false}),
    [](const auto& info) {
      return testenv::PatternName(info.param.path) + "_in_" + testenv::PatternName(info.param.list);
    });

TEST_F(Walk, AnExcludedSourceFolderIsCreatedEmptyAndAnExcludedDestinationFolderStillGoes) {
  Put(src + "tmp/skip.txt", "s");
  Put(src + "tmp2/skip.txt", "s");
  Put(src + "keep/k.txt", "k");
  Put(dst + "vanished/v.txt", "v");
  options_travail.Detruire = 1;
  // The entry for src/tmp also covers src/tmp2 by its prefix. The entry for the destination's
  // vanished folder protects nothing: that folder is removed all the same.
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
  // Asks for a stop at the first question and records every path asked about.
  StopAtFirstQuestion question;
  BatchEnCours = &question;
  options_travail.Detruire = 2;
  EXPECT_TRUE(Save());
  // Both files of old were already listed, so the second is asked about although the stop came
  // with the first.
  EXPECT_EQ(question.asked.size(), 2u) << "the deletion step does not look at the stop request";
  EXPECT_TRUE(testenv::Exists(dst + "old/inner/g")) << "the subfolder was not entered";
  auto lines = console.Lines();
  ASSERT_FALSE(lines.empty());
  // inner is still there, so old is not empty and its removal fails with a red line, while the run
  // as a whole returned true.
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
  // Raises the stop once one file has been handled. Which file of sub comes first depends on the
  // listing order, so the checks take the name from the tree instead of expecting one.
  counter.stopAfter = 1;
  DialMain = &counter;
  // A stop by the user is not a failure.
  EXPECT_TRUE(Save());
  auto tree = Tree(dst);
  ASSERT_EQ(tree.size(), 2u) << "the folder and the one file handled when Stop came";
  EXPECT_EQ(tree.begin()->first, "sub/");
  EXPECT_EQ(tree.rbegin()->second, testenv::ReadFile(src + tree.rbegin()->first));
  EXPECT_EQ(console.Texts(),
            (std::vector<std::string>{"creation " + dst + "sub", "+   " + dst + tree.rbegin()->first}));

  // The stop request outlives the run that saw it; left set, it would end the next run as well.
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
  // Compared with the tree of the first half: gone.txt has left, and the other file of sub,
  // top.txt and later.txt have not been copied.
  EXPECT_EQ(Tree(dst), tree) << "nothing more copied, here or in the folder above";
}

TEST_F(Walk, FolderRemovalFailuresAreReported) {
  MakeFolder((dst + "locked").c_str());
  ::chmod((dst + "locked").c_str(), 0555);
  options_travail.Detruire = 1;
  // A folder that cannot be removed gives a red line but leaves the result true, unlike a file
  // that cannot be deleted.
  EXPECT_TRUE(Save());
  // Switches the message language, so the second failure reads "not found" where the first was in
  // French. detruit_arbre is called directly to give it a folder that does not exist.
  Francais = false;
  options_travail.Detruire = 1;
  detruit_arbre((dst + "missing").c_str(), &options_travail);
  EXPECT_EQ(console.Lines(),
            (std::vector<Line>{Red("rmdir:accès refusé " + dst + "locked"), Own("current=" + CurrentFolder()),
                               Red("rmdir:not found " + dst + "missing")}));
}

TEST_F(Walk, AFileOfAVanishedFolderThatCannotBeDeletedIsSaidAndFailsTheRun) {
  Put(src + "top.txt", "t");
  Put(dst + "old/ro.txt", "r");
  Put(dst + "old/rw.txt", "w");
  ::chmod((dst + "old/ro.txt").c_str(), 0444);
  options_travail.Detruire = 1;
  EXPECT_FALSE(Save());
  auto lines = console.Lines();
  // The two files of old are handled in listing order, which is not fixed. Sorting just their two
  // lines keeps the order of the rest under test: the folder's failure follows its files, and the
  // copy of top.txt comes last.
  std::sort(lines.begin(), lines.begin() + 2, [](const Line& a, const Line& b) { return a.text < b.text; });
  EXPECT_EQ(lines, (std::vector<Line>{Own("-   " + dst + "old/rw.txt"),
                                      Red("destruction impossible de " + dst + "old/ro.txt : accès refusé"),
                                      Red("destruction impossible de " + dst + "old"), Own("+   " + dst + "top.txt")}));
  EXPECT_EQ(Names(dst + "old"), std::vector<std::string>{"ro.txt"});
}

// A link to a folder on a side the run writes would let it write and delete outside the
// set: the destination of a save, the target of a restore, either side of a
// synchronisation.
TEST_F(Walk, AFolderLinkOnAWrittenSideIsNeverFollowed) {
  struct {
    const char* what;
    bool restore, sync, linkOnSource;
  } cases[] = {{"save", false, false, false},
               {"restore", true, false, true},
               {"sync", false, true, true},
               {"sync, destination", false, true, false}};
  for (const auto& c : cases) {
    std::string s = testenv::MakeDir("s") + "/", d = testenv::MakeDir("d") + "/",
                outside = testenv::MakeDir("out") + "/";
    // In each of the four rows this is the side opposite the link, the one with a real docs
    // folder. A followed link would therefore overwrite a.txt in outside, add deep/b.txt or delete
    // extra.txt.
    const std::string& backup = c.restore ? d : (c.linkOnSource ? d : s);
    const std::string& linked = c.linkOnSource ? s : d;
    Put(backup + "docs/a.txt", "new");
    Put(backup + "docs/deep/b.txt", "b");
    Put(outside + "a.txt", "theirs");
    Put(outside + "extra.txt", "x");
    Put(backup + "top.txt", "t");
    ASSERT_EQ(::symlink(outside.c_str(), (linked + "docs").c_str()), 0);
    auto before = Tree(outside);
    // Each row starts from fresh options, since the previous one changed deletion and
    // synchronisation.
    ResetOptions();
    options_travail.Detruire = 1;
    options_travail.Synchronisation = c.sync;
    console.Clear();
    bool result = c.restore ? traite_repertoire(d.c_str(), s.c_str(), "*.*", "", "", true, false)
                            : traite_repertoire(s.c_str(), d.c_str(), "*.*", "", "", true, true);
    // The skipped folder counts as a failure, although the other files of the set were handled.
    EXPECT_FALSE(result) << c.what;
    auto lines = console.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), Red("lien symbolique non suivi : " + linked + "docs")), lines.end())
        << c.what << ::testing::PrintToString(lines);
    EXPECT_EQ(Tree(outside), before) << c.what;
    EXPECT_TRUE(testenv::Exists(linked + "top.txt")) << c.what << ": the rest of the set runs";
  }
}

TEST_F(Walk, ADestinationFileNamedLikeASourceFolderCountsAsThatFolder) {
  Put(src + "sub/f.txt", "f");
  Put(dst + "sub", "a file");
  EXPECT_FALSE(Save());
  EXPECT_EQ(testenv::ReadFile(dst + "sub"), "a file");
  EXPECT_EQ(console.Lines(),
            (std::vector<Line>{Own("+   " + dst + "sub/f.txt"),
                               Red("impossible d'ouvrir " + dst + "sub/f.txt en ecriture : non trouvé")}));
}

TEST_F(Walk, ACompressedSetNeedsTheCompressionLayer) {
  Put(src + "sub/f.txt", "f");
  options_travail.Compression = 1;
  // Refused before anything is made: the destination does not even get the folder sub.
  EXPECT_FALSE(Save());
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("copies compressées non prises en charge : " + dst)});
  EXPECT_TRUE(Names(dst).empty());

  StoreAsIs layer;
  // The walk calls the layer through this pointer, so the object must live as long as the runs
  // that use it.
  CopiesCompressees = &layer;
  console.Clear();
  EXPECT_TRUE(Save());
  // The compressed copy gets "@1" before its extension; the restore below must take it off again.
  EXPECT_EQ(Tree(dst), (std::map<std::string, std::string>{{"sub/", ""}, {"sub/f@1.txt", "f"}}));
  std::string target = testenv::MakeDir("target") + "/";
  EXPECT_TRUE(traite_repertoire(dst.c_str(), target.c_str(), "*.*", "", "", true, false));
  EXPECT_EQ(Tree(target), Tree(src)) << "restored under plain names";
}

// --- folders that cannot be listed, run as a user without privileges

// What a run did, as the unprivileged child tells it: its result, its console lines and
// the entries of both trees, one a line.
std::string Report(bool result, const Console& console, const std::string& src, const std::string& dst) {
  std::string out = result ? "true\n" : "false\n";
  for (const Line& l : console.Lines()) out += (l.red ? "red:" : "own:") + l.text + "\n";
  for (const auto& [side, root] : {std::pair{"src:", src}, std::pair{"dst:", dst}})
    for (const auto& [path, bytes] : Tree(root)) out += side + path + "\n";
  return out;
}

struct Told {
  bool result = false;
  std::vector<Line> lines;
  std::set<std::string> entries;
};

// Reads back what Report wrote. The first line is the result, lines starting with "red:" or "own:"
// become console lines without those four characters, and the rest are entries with their side
// prefix. For "false\nred:x\ndst:old/\n" that gives false, one red line "x" and the entry
// "dst:old/".
Told Parse(const std::string& report) {
  Told t;
  std::size_t end = report.find('\n');
  t.result = report.substr(0, end) == "true";
  for (std::size_t at = end + 1; at < report.size(); at = end + 1) {
    end = report.find('\n', at);
    std::string l = report.substr(at, end - at);
    if (l.rfind("red:", 0) == 0 || l.rfind("own:", 0) == 0)
      t.lines.push_back({l.substr(4), l[0] == 'r'});
    else
      t.entries.insert(l);
  }
  return t;
}

struct Unlisted {
  const char* what;
  const char* locked;  // the folder made unreadable, under the run's base folder
  // 0 bars listing as well as entry; 0444 lets the names be listed but not the files behind them
  // reached.
  int mode;
  std::uint8_t action;  // save or restore, with deletion
  bool subfolders;
  const char* named;              // the folder the red line names
  std::vector<std::string> lost;  // what the run may delete: a folder that is readable
};

void PrintTo(const Unlisted& c, std::ostream* out) { *out << c.what; }

class UnlistedFolder : public Walk, public ::testing::WithParamInterface<Unlisted> {
 protected:
  testenv::Unprivileged nobody;
};

// Without the listing's failure, a folder that cannot be read lists as empty: the backup
// of everything in it looks vanished and goes, and the run says nothing.
TEST_P(UnlistedFolder, IsAnErrorAndLosesNothingInItOrBelow) {
  const Unlisted& c = GetParam();
  const std::string base = nobody.Dir(), s = base + "src/", d = base + "dst/";
  auto body = [&] {
    console.Adopt();
    for (const std::string& root : {s, d}) {
      Put(root + "top.txt", "top");
      Put(root + "sub/f.txt", "f");
      Put(root + "sub/deep/g.txt", "g");
    }
    Put(d + "old/o.txt", "o");
    Put(d + "old/locked/l.txt", "l");
    // A snapshot in the same format as the final report, so one parser reads both; its result is a
    // filler.
    std::string before = Report(true, console, s, d);
    console.Clear();
    std::string locked = base + c.locked;
    ::chmod(locked.c_str(), static_cast<mode_t>(c.mode));
    options_travail.Detruire = 1;
    options_travail.Action = c.action;
    bool result = c.action != 1 ? traite_repertoire(s.c_str(), d.c_str(), "*.*", "", "", c.subfolders, true)
                                : traite_repertoire(d.c_str(), s.c_str(), "*.*", "", "", c.subfolders, false);
    ::chmod(locked.c_str(), 0755);
    // The folder has its access back by now, otherwise Tree could not list what is left in it. The
    // "=" line separates the two reports.
    return before + "=\n" + Report(result, console, s, d);
  };
  std::string out;
  TARNOVA_RUN_UNPRIVILEGED(nobody, body, out);
  std::size_t split = out.find("=\n");
  ASSERT_NE(split, std::string::npos) << out;
  Told before = Parse(out.substr(0, split)), after = Parse(out.substr(split + 2));
  EXPECT_FALSE(after.result);
  Line red = Red("impossible de lire le répertoire " + base + c.named + " : accès refusé");
  EXPECT_NE(std::find(after.lines.begin(), after.lines.end(), red), after.lines.end())
      << ::testing::PrintToString(after.lines);
  std::set<std::string> lost(c.lost.begin(), c.lost.end());
  // Goes through the entries from before the run, so entries the run added are not judged.
  for (const std::string& e : before.entries) EXPECT_EQ(after.entries.count(e), lost.count(e) ? 0u : 1u) << e;
}

// The vanished folder old can be read, so it still goes when the folder that fails is a different
// one.
const std::vector<std::string> kOld = {"dst:old/", "dst:old/o.txt", "dst:old/locked/", "dst:old/locked/l.txt"};

// With the top source unreadable nothing may go, since old cannot be known to have vanished. In
// the last row old/o.txt is deleted, but old/locked cannot be emptied, so it and old remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnlistedFolder,
    ::testing::Values(
        Unlisted{"top source", "src", 0, 0, true, "src/", {}},
        Unlisted{"top source without subfolders", "src", 0, 0, false, "src/", {}},
        Unlisted{"source subfolder", "src/sub", 0, 0, true, "src/sub/", kOld},
        Unlisted{"source subfolder that cannot be searched", "src/sub", 0444, 0, true, "src/sub/", kOld},
        Unlisted{"restored from a backup folder", "dst/sub", 0, 1, true, "dst/sub/", {}},
        Unlisted{"destination subfolder", "dst/sub", 0, 0, true, "dst/sub/", kOld},
        Unlisted{"below a vanished folder", "dst/old/locked", 0, 0, true, "dst/old/locked/", {"dst:old/o.txt"}}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

}  // namespace

namespace {

// A restore writes into the originals: with deletion on, only what the set saves may
// go there, as a save would have stored it.
TEST_F(Walk, ARestoreWithDeletionDeletesOnlyWhatTheSetSaves) {
  // dst is the backup, src the originals.
  Put(dst + "a.doc", "saved");
  Put(dst + "sub/b.doc", "saved too");
  Put(src + "a.doc", "saved");
  Put(src + "notes.txt", "only copy");
  Put(src + "gone.doc", "vanished from the backup");
  Put(src + "keep1.doc", "excluded by mask");
  Put(src + "sub/b.doc", "saved too");
  Put(src + "sub/thesis.tex", "only copy");
  Put(src + "new/x.doc", "vanished");
  Put(src + "new/y.tex", "only copy");
  Put(src + "empty/z.doc", "vanished with its folder");
  Put(src + "excl/w.doc", "in an excluded folder");
  options_travail.Action = 1;
  options_travail.Detruire = 1;
  options_travail.CopierVerifier = 1;
  std::string excluded = src + "excl";
  EXPECT_TRUE(traite_repertoire(dst.c_str(), src.c_str(), "*.doc", "keep*.doc", excluded.c_str(), true, false));
  EXPECT_EQ(Tree(src), (std::map<std::string, std::string>{{"a.doc", "saved"},
                                                           {"excl/", ""},
                                                           {"excl/w.doc", "in an excluded folder"},
                                                           {"keep1.doc", "excluded by mask"},
                                                           {"new/", ""},
                                                           {"new/y.tex", "only copy"},
                                                           {"notes.txt", "only copy"},
                                                           {"sub/", ""},
                                                           {"sub/b.doc", "saved too"},
                                                           {"sub/thesis.tex", "only copy"}}));
  auto texts = console.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "-   " + src + "gone.doc"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "-    " + src + "empty"), texts.end());
  for (const Line& l : console.Lines()) EXPECT_FALSE(l.red) << l;
}

}  // namespace

namespace {

// Hidden, read-only and system files of the originals are never deleted by a restore's
// comparison; a folder vanished from the backup keeps them as well, and stays with them.
TEST_F(Walk, ARestoreKeepsProtectedOriginalsInAVanishedFolderAsInAComparedOne) {
  Put(dst + "sub/b.doc", "saved");
  for (const std::string& folder : {src + "sub/", src + "new/"}) {
    Put(folder + "b.doc", "saved");
    Put(folder + ".hidden.doc", "hidden original");
    Put(folder + "locked.doc", "read-only original");
    ASSERT_TRUE(SetFileAttributesA((folder + "locked.doc").c_str(), FaReadOnly));
  }
  options_travail.Action = 1;
  options_travail.Detruire = 1;
  options_travail.CopierVerifier = 1;
  EXPECT_TRUE(traite_repertoire(dst.c_str(), src.c_str(), "*.doc", "", "", true, false));
  EXPECT_EQ(Tree(src), (std::map<std::string, std::string>{{"new/", ""},
                                                           {"new/.hidden.doc", "hidden original"},
                                                           {"new/locked.doc", "read-only original"},
                                                           {"sub/", ""},
                                                           {"sub/.hidden.doc", "hidden original"},
                                                           {"sub/b.doc", "saved"},
                                                           {"sub/locked.doc", "read-only original"}}));
  for (const Line& l : console.Lines()) EXPECT_FALSE(l.red) << l;
}

}  // namespace

namespace {

// Runs the check in a child of its own mount namespace, with each (folder, mount point)
// bound; the child's status: 0 when the check held, 2 when no bind mount can be made.
template <typename Check>
int WithBindMounts(const std::vector<std::pair<std::string, std::string>>& binds, Check check) {
  pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) std::_Exit(2);
    for (const auto& [folder, mountPoint] : binds)
      if (::mount(folder.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) std::_Exit(2);
    std::_Exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A mount below one side may show the other side, or a folder that holds it: the top
// pair is apart, and only the folders met on the way tell. Deleted as vanished, such a
// folder would take the source with it; walked, it would copy a tree into itself.
TEST_F(Walk, AFolderThatAMountShowsBelowOneSideAndHoldsTheOtherIsNeitherDeletedNorWalked) {
  Put(src + "a.txt", "only copy");
  Put(src + "sub/b.txt", "only copy too");
  std::string parent = std::filesystem::path(src).parent_path().parent_path().string();
  for (const char* d : {"x", "y"}) MakeFolder((dst + d).c_str());
  options_travail.Detruire = 1;
  int status = WithBindMounts({{src, dst + "x"}, {parent, dst + "y"}}, [&] {
    bool refused = !Save();
    bool kept =
        testenv::ReadFile(src + "a.txt") == "only copy" && testenv::ReadFile(src + "sub/b.txt") == "only copy too";
    std::fprintf(stderr, "refused %d kept %d\n", refused, kept);
    return refused && kept;
  });
  if (status == 2) GTEST_SKIP() << "no bind mount can be made here (it needs CAP_SYS_ADMIN)";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Tree(src),
            (std::map<std::string, std::string>{{"a.txt", "only copy"}, {"sub/", ""}, {"sub/b.txt", "only copy too"}}));

  MakeFolder((src + "loop").c_str());
  for (bool withDeletion : {false, true}) {
    options_travail.Detruire = withDeletion ? 1 : 0;
    status = WithBindMounts({{dst, src + "loop"}}, [&] {
      bool refused = !Save();
      std::fprintf(stderr, "refused %d\n", refused);
      return refused && !std::filesystem::exists(dst + "loop");
    });
    EXPECT_EQ(status, 0) << withDeletion;
  }
  EXPECT_FALSE(std::filesystem::exists(dst + "loop/loop"));
  EXPECT_TRUE(std::filesystem::exists(dst + "sub/b.txt"));
}

}  // namespace

// Access the user narrowed after a save reaches the backup at the next save, without a
// copy: another user must not go on reading there what they can no longer read here.
TEST_F(Walk, ASaveNarrowsTheAccessOfUpToDateCopiesWhoseSourceWasNarrowed) {
  Put(src + "docs/letter.txt", "dear");
  Put(src + "open.txt", "hello");
  ::chmod((src + "docs/letter.txt").c_str(), 0644);
  ::chmod((src + "docs").c_str(), 0755);
  ASSERT_TRUE(Save());
  auto mode = [](const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777u;
  };
  ASSERT_EQ(mode(dst + "docs/letter.txt"), 0644u);
  ::chmod((src + "docs/letter.txt").c_str(), 0400);
  ::chmod((src + "docs").c_str(), 0700);
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_EQ(console.Texts(), (std::vector<std::string>{"droits restreints " + dst + "docs",
                                                       "droits restreints " + dst + "docs/letter.txt"}));
  // The owner keeps write on a copy, as every copy has it.
  EXPECT_EQ(mode(dst + "docs/letter.txt"), 0600u);
  EXPECT_EQ(mode(dst + "docs"), 0700u);
  EXPECT_EQ(mode(dst + "open.txt"), mode(src + "open.txt"));
  // Narrowed once: the next save has nothing to say.
  console.Clear();
  EXPECT_TRUE(Save());
  EXPECT_TRUE(console.Lines().empty());
}

namespace {

// --- a side that goes away in the middle of a run

struct Vanishing {
  const char* what;
  bool restore;         // the side pulled is the backup, read by a restore
  bool laterFolder;     // a folder comes after the large file, and is found missing
  const char* missing;  // the red line's folder, below the side pulled ("" for none)
};

void PrintTo(const Vanishing& c, std::ostream* out) { *out << c.what; }

class VanishingSide : public Walk, public ::testing::WithParamInterface<Vanishing> {};

// The stick is pulled (a lazy unmount, as an automounter does) while the run copies a
// large file: the folders not reached yet read as missing, the top folder as the empty
// mount point left behind. Taken for empty, they would cost every copy they held.
TEST_P(VanishingSide, DeletesNothingOnceItsSideIsGone) {
  const Vanishing& c = GetParam();
  // In a save the source is pulled; in a restore the backup, which the walk reads.
  const std::string& pulled = c.restore ? dst : src;
  const std::string& written = c.restore ? src : dst;
  std::string out;
  int status = testenv::InOwnMountNamespace(
      [&] {
        console.Adopt();
        if (::mount("tarnova", pulled.c_str(), "tmpfs", 0, "size=8m") != 0) return std::string("no mount");
        std::string big(4 * TailleBloc, 'b');
        Put(pulled + "a_big/big.bin", big);
        SetStamp(pulled + "a_big/big.bin", Date(2025, 1, 2), Time(3, 4, 6));
        Put(pulled + "top.txt", "top");
        Put(written + "top.txt", "top");
        if (c.laterFolder) {
          Put(pulled + "b_docs/l1.txt", "l1");
          Put(written + "b_docs/l1.txt", "l1");
        }
        Put(written + "a_big/big.bin", "older");
        IoSetReadFault((pulled + "a_big/big.bin").c_str(), TailleBloc, 0,
                       [&] { ::umount2(pulled.c_str(), MNT_DETACH); });
        options_travail.Detruire = 1;
        options_travail.Action = c.restore ? 1 : 0;
        bool result = c.restore ? traite_repertoire(dst.c_str(), src.c_str(), "*.*", "", "", true, false) : Save();
        IoClearReadFault();
        std::string report = result ? "true\n" : "false\n";
        for (const Line& l : console.Lines()) report += (l.red ? "red:" : "own:") + l.text + "\n";
        for (const auto& [path, bytes] : Tree(written)) report += "tree:" + path + "=" + bytes + "\n";
        return report;
      },
      out);
  if (status == 2) GTEST_SKIP() << "no tmpfs can be mounted in a mount namespace here (it needs CAP_SYS_ADMIN)";
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "false") << out;
  std::string big(4 * TailleBloc, 'b');
  EXPECT_NE(out.find("tree:a_big/big.bin=" + big + "\n"), std::string::npos) << "copies go on";
  EXPECT_NE(out.find("tree:top.txt=top\n"), std::string::npos) << out;
  if (c.laterFolder) {
    EXPECT_NE(out.find("tree:b_docs/l1.txt=l1\n"), std::string::npos) << out;
  }
  EXPECT_EQ(out.find("own:-"), std::string::npos) << out;
  std::string said = *c.missing ? "red:impossible de lire le répertoire " + pulled + c.missing + " : non trouvé\n"
                                : "red:le répertoire " + pulled + " n'est plus celui du début du travail\n";
  EXPECT_NE(out.find(said), std::string::npos) << out;
  EXPECT_NE(out.find("red:un côté a manqué en lecture : plus rien n'est supprimé jusqu'à la fin du travail\n"),
            std::string::npos)
      << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, VanishingSide,
                         // The walk reaches a folder below a side through the handle of the
                         // side's top folder, which still leads to the stick pulled lazily: the
                         // top folder's path no longer naming it is what stops the deletions.
                         ::testing::Values(Vanishing{"source of a save, a folder after", false, true, ""},
                                           Vanishing{"source of a save, its top folder", false, false, ""},
                                           Vanishing{"backup of a restore, a folder after", true, true, ""},
                                           Vanishing{"backup of a restore, its top folder", true, false, ""}),
                         [](const auto& info) { return testenv::CaseName(info.param.what); });

}  // namespace

namespace {

// --- a destination that does not tell letter cases apart

// On a real exFAT stick (an image through the exfat-fuse driver, as Debian mounts one),
// two names of one source folder that differ only in case lost one of them, the save
// deleted its own fresh copy, and every later run copied them again.
TEST_F(Walk, NamesThatDifferOnlyInCaseCollideOnAnExfatStickAndNeverLoop) {
  testenv::ExfatImage image;
  if (!image.skip.empty()) GTEST_SKIP() << image.skip;
  std::string mountPoint = testenv::MakeDir("mnt");
  Put(src + "Foo.txt", "upper");
  Put(src + "foo.txt", "lower");
  Put(src + "plain.txt", "plain");
  Put(src + "Dir/x.txt", "x");
  Put(src + "dir/y.txt", "y");
  std::string out;
  int status = testenv::InOwnMountNamespace(
      [&] {
        console.Adopt();
        if (!image.Mount(mountPoint)) return std::string("no mount");
        std::string stick = mountPoint + "/bak/";
        MakeFolder(stick.c_str());
        std::string report;
        auto run = [&](const char* what) {
          console.Clear();
          bool result = traite_repertoire(src.c_str(), stick.c_str(), "*.*", "", "", true, true);
          report += std::string(what) + (result ? " true\n" : " false\n");
          for (const Line& l : console.Lines()) report += (l.red ? "red:" : "own:") + l.text + "\n";
        };
        options_travail.Detruire = 1;
        run("save");
        run("again");
        options_travail.Detruire = 0;
        options_travail.Synchronisation = 1;
        run("sync");
        run("sync again");
        for (const auto& [path, bytes] : Tree(stick)) report += "tree:" + path + "=" + bytes + "\n";
        // A restore with deletion from the stick into the originals, which hold both
        // names: the one the stick could never hold is no file deleted since the save.
        // The stick's folder has a third case, as a save made before the pair was there
        // leaves it: which of the two it is cannot be told, and neither is touched.
        ::rename((stick + "Dir").c_str(), (stick + "DIR").c_str());
        options_travail.Synchronisation = 0;
        options_travail.Action = 1;
        options_travail.Detruire = 1;
        console.Clear();
        bool restored = traite_repertoire(stick.c_str(), src.c_str(), "*.*", "", "", true, true);
        report += std::string("restore ") + (restored ? "true\n" : "false\n");
        for (const Line& l : console.Lines()) report += (l.red ? "red:" : "own:") + l.text + "\n";
        ::umount2(mountPoint.c_str(), 0);
        return report;
      },
      out);
  if (status == 2) GTEST_SKIP() << "no FUSE mount can be made here (it needs /dev/fuse and CAP_SYS_ADMIN)";
  ASSERT_EQ(status, 0) << out;
  std::string stick = mountPoint + "/bak/";
  std::string files = "red:noms qui ne diffèrent que par la casse, que " + stick +
                      " ne peut tenir ensemble, non copiés : Foo.txt et foo.txt\n";
  std::string folders =
      "red:noms qui ne diffèrent que par la casse, que " + stick + " ne peut tenir ensemble, non copiés : Dir et dir\n";
  for (const char* run : {"save false\n", "again false\n", "sync false\n", "sync again false\n"}) {
    std::size_t at = out.find(run);
    ASSERT_NE(at, std::string::npos) << run << out;
    std::size_t end = out.find(" false\n", at + std::strlen(run));
    std::string lines = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    EXPECT_NE(lines.find(files), std::string::npos) << run << out;
    EXPECT_NE(lines.find(folders), std::string::npos) << run << out;
    EXPECT_EQ(lines.find("own:-"), std::string::npos) << "nothing deleted: " << out;
    if (std::string(run) != "save false\n") {
      EXPECT_EQ(lines.find("own:+"), std::string::npos) << "never copied again: " << out;
      EXPECT_EQ(lines.find("own:~"), std::string::npos) << out;
    }
  }
  // The first of each pair went on the stick, and stays whole.
  EXPECT_NE(out.find("tree:Foo.txt=upper\n"), std::string::npos) << out;
  EXPECT_NE(out.find("tree:Dir/x.txt=x\n"), std::string::npos) << out;
  EXPECT_NE(out.find("tree:plain.txt=plain\n"), std::string::npos) << out;
  std::string restore = out.substr(out.find("restore "));
  EXPECT_EQ(restore, "restore false\nred:noms qui ne diffèrent que par la casse, que " + stick +
                         " ne peut tenir ensemble, non supprimés : Dir et dir\n"
                         "red:noms qui ne diffèrent que par la casse, que " +
                         stick + " ne peut tenir ensemble, non supprimés : Foo.txt et foo.txt\n");
  EXPECT_EQ(Tree(src), (std::map<std::string, std::string>{{"Dir/", ""},
                                                           {"Dir/x.txt", "x"},
                                                           {"Foo.txt", "upper"},
                                                           {"dir/", ""},
                                                           {"dir/y.txt", "y"},
                                                           {"foo.txt", "lower"},
                                                           {"plain.txt", "plain"}}));
}

}  // namespace

namespace {

// As rsync does after an I/O error: once the side read has failed to list a folder, a
// file missing from it later in the run may be missing only because of what failed.
TEST_F(Walk, OnceTheSideReadFailsToListTheRestOfTheRunDeletesNothing) {
  testenv::Unprivileged nobody;
  const std::string s = nobody.Dir() + "src/", d = nobody.Dir() + "dst/";
  auto body = [&] {
    console.Adopt();
    for (const std::string& root : {s, d}) {
      Put(root + "a/f.txt", "f");
      Put(root + "b/keep.txt", "k");
    }
    Put(d + "b/gone.txt", "gone from the source");
    ::chmod((s + "a").c_str(), 0);
    options_travail.Detruire = 1;
    bool result = traite_repertoire(s.c_str(), d.c_str(), "*.*", "", "", true, true);
    ::chmod((s + "a").c_str(), 0755);
    return Report(result, console, s, d);
  };
  std::string out;
  TARNOVA_RUN_UNPRIVILEGED(nobody, body, out);
  Told told = Parse(out);
  EXPECT_FALSE(told.result);
  EXPECT_EQ(told.entries.count("dst:b/gone.txt"), 1u) << out;
  // The source folder shut to all is a narrowed access too, which reaches the backup.
  std::vector<Line> said{Own("droits restreints " + d + "a"),
                         Red("impossible de lire le répertoire " + s + "a/ : accès refusé"),
                         Red("un côté a manqué en lecture : plus rien n'est supprimé jusqu'à la fin du travail")};
  EXPECT_EQ(told.lines, said) << out;
}

}  // namespace

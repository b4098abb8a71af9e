#include "engine/Compare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/File.h"
#include "engine/Services.h"
#include "engine/console.h"
#include "platform/win32/Io.h"
#include "tests/common/TestEnv.h"
#include "tests/engine/EngineSupport.h"

using namespace enginetest;

namespace {

// Answers the deletion question from a script, one answer per question (no once the
// script is spent), and records what was asked.
class ScriptedQuestion : public TQuestionSuppression {
 public:
  explicit ScriptedQuestion(std::vector<int> answers) : answers_(std::move(answers)) {}
  // The path is recorded before the lookup, so asked.size() is the number of this question,
  // counted from 1. With answers {1, 11} the first call returns 1, the second 11, and a third
  // would return 2, which means no.
  int Question(const char* chemin) override {
    asked.push_back(chemin);
    return asked.size() <= answers_.size() ? answers_[asked.size() - 1] : 2;
  }
  std::vector<std::string> asked;

 private:
  std::vector<int> answers_;
};

// Stands in for the compression layer: "stores" a file as a plain dated copy under the
// name the engine gives, and records the calls.
class FakeCopies : public TCopiesCompressees {
 public:
  // The bytes are stored unchanged, so a test can read a "compressed" file directly. Only the name
  // chosen by the engine shows that it is a stored copy.
  bool CompressFile(const char* m, const char* s, const char* d, deffic* e) override {
    calls.push_back(std::string("compress ") + m + " " + d);
    return CopyFileDated(s, d, e);
  }
  bool DecompressFile(const char* m, const char* s, const char* d, deffic* e) override {
    calls.push_back(std::string("decompress ") + m + " " + d);
    return CopyFileDated(s, d, e);
  }
  // Appending a null pointer to a std::string is undefined, hence the "null" text for a missing m.
  // The last word of the entry records whether b was announced as a stored copy or as a plain
  // file.
  bool CompareCompressed(const char* m, const char* a, const char* b, deffic*, unsigned char bCompressed) override {
    calls.push_back(std::string("compare ") + (m ? m : "null") + " " + b + (bCompressed ? " stored" : " plain"));
    return CompareFiles(a, b, b);
  }
  std::vector<std::string> calls;
};

// The default stamp of Put: two files put without a stamp of their own have the same age, so only
// their size or their bytes can tell them apart.
const std::uint16_t kDay = Date(2024, 3, 15);
const std::uint16_t kTime = Time(10, 20, 30);

// Fixture for the tests on one pair of folders. GoogleTest builds a new object for each test, so
// the counter that DialMain points to starts afresh every time.
class Folder : public TwoFolders {
 protected:
  void SetUp() override {
    TwoFolders::SetUp();
    DialMain = &counter;
  }
  // The stamp is set after the bytes because writing a file moves its modification time to the
  // present.
  void Put(const std::string& dir, const std::string& name, const std::string& bytes, std::uint16_t date = kDay,
           std::uint16_t time = kTime) {
    testenv::WriteFile(dir + name, bytes);
    SetStamp(dir + name, date, time);
  }
  // One pass from src to dst with both sides plain (the two false flags). Tests with a stored side
  // call compare_repertoire themselves to raise the flag of that side.
  bool Run(const char* mask = "*.*", const char* exclusions = "") {
    return compare_repertoire(src.c_str(), false, dst.c_str(), false, mask, exclusions, &options_travail);
  }
  // The same pass with the roles exchanged. A synchronisation is Run followed by Back, since one
  // call writes only to its second folder.
  bool Back(const char* mask = "*.*") {
    return compare_repertoire(dst.c_str(), false, src.c_str(), false, mask, "", &options_travail);
  }
  // Lines written as the tables give them: "R:" marks a red line, {to} stands for the
  // destination folder.
  std::vector<Line> Expected(const std::vector<std::string>& lines) const {
    std::vector<Line> expected;
    for (std::string l : lines) {
      bool red = l.rfind("R:", 0) == 0;
      // The mark is cut off before the comparison: "R:<> {to}f.txt" becomes the red line "<> " +
      // dst + "f.txt".
      if (red) l = l.substr(2);
      // Each search restarts at the beginning of the line, so the loop ends only if dst does not
      // itself contain "{to}". The 4 is the length of that marker.
      for (std::size_t at; (at = l.find("{to}")) != std::string::npos;) l.replace(at, 4, dst);
      expected.push_back({l, red});
    }
    return expected;
  }
  // Lines in sorted order, for checks that do not depend on the order of the folder.
  std::vector<Line> Sorted() const {
    auto lines = console.Lines();
    // Lines are ordered by the bytes of their text, and expected lists must follow the same order:
    // "+" comes before "-", then "<", then "=", then the letters.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.text < b.text; });
    return lines;
  }
  Counter counter;
};

TEST_F(Folder, ASaveCopiesNewFilesDatedAndASecondSaveDoesNothing) {
  Put(src, "a.txt", "alpha", kDay, kTime);
  Put(src, "b.bin", std::string(100000, 'b'), Date(2010, 1, 2), Time(3, 4, 6));
  EXPECT_TRUE(Run());
  EXPECT_EQ(Sorted(), (std::vector<Line>{Own("+   " + dst + "a.txt"), Own("+   " + dst + "b.bin")}));
  EXPECT_EQ(Tree(dst), Tree(src));
  // The copy carries the source's date of 2010, not the time of the save. The silent second run
  // depends on it, because equal stamps and sizes mean there is nothing to do.
  EXPECT_EQ(StampOf(dst + "b.bin"), (Stamp{Date(2010, 1, 2), Time(3, 4, 6)}));
  // A plain save counts the whole size of each file: 5 bytes of "alpha" and 100000 of b.bin.
  EXPECT_EQ(counter.total, 100005u);

  console.Clear();
  EXPECT_TRUE(Run());
  EXPECT_TRUE(console.Lines().empty());

  // Action chooses the kind of run: 0 saves, 1 restores, 2 verifies. A verification reads the
  // bytes of both files and prints nothing when they agree.
  options_travail.Action = 2;
  EXPECT_TRUE(Run());
  EXPECT_TRUE(console.Lines().empty());

  // One byte changed, same size and date: only the verification sees it.
  Put(dst, "a.txt", "alphX", kDay, kTime);
  options_travail.Action = 0;
  EXPECT_TRUE(Run());
  EXPECT_TRUE(console.Lines().empty());
  options_travail.Action = 2;
  EXPECT_FALSE(Run());
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("<> " + dst + "a.txt")});
}

TEST_F(Folder, VerifyCopiesNothingEvenWhenForcedAndReportsMissingFiles) {
  Put(src, "new.txt", "n");
  Put(src, "old.txt", "o", Date(2020, 1, 1), 0);
  Put(dst, "old.txt", "O", Date(2021, 1, 1), 0);
  options_travail.Action = 2;
  // In a save Forcer would replace the newer old.txt with the older source, as the row "older day,
  // forced" shows. Here the copy must still hold "O" at the end.
  options_travail.Forcer = 1;
  options_travail.Detruire = 1;
  Put(dst, "gone.txt", "g");
  options_travail.Detruire = 0;  // a verify run never deletes
  EXPECT_FALSE(Run());
  // old.txt gets two lines, one for its newer date and one for its different bytes. gone.txt,
  // which has no source, gets none.
  EXPECT_EQ(Sorted(), (std::vector<Line>{Red("<> " + dst + "old.txt"),
                                         Red("fichier " + dst + "old.txt +récent source= 1/1/2020 dest= 1/1/2021 "),
                                         Red("inexistant " + dst + "new.txt")}));
  EXPECT_EQ(Names(dst), (std::vector<std::string>{"gone.txt", "old.txt"}));
  EXPECT_EQ(testenv::ReadFile(dst + "old.txt"), "O");
}

// One source file against one destination file of the same name.
struct Decision {
  const char* what;
  // The destination file is always f.txt, so a name such as F.txt tests a match that ignores case.
  const char* srcName;
  std::uint16_t srcDate, srcTime;
  std::string srcBytes;
  std::uint16_t dstDate, dstTime;
  std::string dstBytes;
  int sync;  // the run is one direction of a synchronisation
  // forcer copies even an older source, uneHeure accepts times one hour apart as equal, and reduit
  // leaves out the copy and size lines but keeps the red line about a newer copy.
  int forcer, uneHeure, reduit;
  std::vector<std::string> lines;  // "R:" marks a red line; {to} stands for the destination folder
  // These two are independent: "older day, forced" copies the file and the run still returns
  // false.
  bool copied, result;
};

// Folder is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class DecisionTable : public Folder, public ::testing::WithParamInterface<Decision> {};

// A newer source is copied and an older one is not, unless forced. With equal stamps a different
// size leads to a copy, except in a synchronisation, where neither side is newer and the run
// fails. An older source is no error in a synchronisation, because the pass in the other direction
// will copy the newer file.
TEST_P(DecisionTable, DecidesPrintsAndCopies) {
  const Decision& c = GetParam();
  Put(src, c.srcName, c.srcBytes, c.srcDate, c.srcTime);
  Put(dst, "f.txt", c.dstBytes, c.dstDate, c.dstTime);
  options_travail.Synchronisation = static_cast<std::uint8_t>(c.sync);
  options_travail.Forcer = static_cast<std::uint8_t>(c.forcer);
  options_travail.UneHeure = static_cast<std::uint8_t>(c.uneHeure);
  options_travail.Reduit = static_cast<std::uint8_t>(c.reduit);
  EXPECT_EQ(Run(), c.result);
  EXPECT_EQ(console.Lines(), Expected(c.lines));
  // For F.txt this also proves that the old f.txt is gone and does not remain beside the new copy.
  EXPECT_EQ(Names(dst), std::vector<std::string>{c.srcName}) << "one file, under the source's name when copied";
  // The two sides hold different bytes in every row, so the content tells whether a copy took
  // place even when name, size and stamp are equal.
  EXPECT_EQ(testenv::ReadFile(dst + c.srcName), c.copied ? c.srcBytes : c.dstBytes);
}

const std::uint16_t kEarlier = Date(2024, 3, 14);
const std::uint16_t kH10 = Time(10, 0, 0), kH11 = Time(11, 0, 0);
// In the tests' time zone (Europe/Paris): a summer day, and the spring change, when
// 01:30 winter time and 03:30 summer time are one hour apart but two on the clock.
const std::uint16_t kSummer = Date(2024, 7, 14), kSpring = Date(2024, 3, 31);
// On that day 01:30 is 00:30 UTC and 03:30 is 01:30 UTC. The table expects the pair to be refused
// even with UneHeure, so the tolerance applies to the clock times and not to the time elapsed.
const std::uint16_t kH0130 = Time(1, 30, 0), kH0330 = Time(3, 30, 0);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, DecisionTable,
    ::testing::Values(
        Decision{"same", "f.txt", kDay, kH10, "abc", kDay, kH10, "xyz", 0, 0, 0, 0, {}, false, true},
        Decision{"case differs", "F.txt", kDay, kH10, "abc", kDay, kH10, "xyz", 0, 0, 0, 0, {"~   {to}F.txt"}, true, true},
        Decision{"size", "f.txt", kDay, kH10, "abcd", kDay, kH10, "xyz", 0, 0, 0, 0,
                 {"R:erreur taille {to}f.txt", "=   {to}f.txt"}, true, true},
        Decision{"size, reduced", "f.txt", kDay, kH10, "abcd", kDay, kH10, "xyz", 0, 0, 0, 1, {}, true, true},
        Decision{"size, sync", "f.txt", kDay, kH10, "abcd", kDay, kH10, "xyz", 1, 0, 0, 0, {"R:erreur taille {to}f.txt"},
                 false, false},
        Decision{"older day", "f.txt", kEarlier, kH10, "abc", kDay, kH10, "xyz", 0, 0, 0, 0,
                 {"R:fichier {to}f.txt +récent source= 14/3/2024 dest= 15/3/2024 "}, false, false},
        Decision{"older day, forced", "f.txt", kEarlier, kH10, "abc", kDay, kH10, "xyz", 0, 1, 0, 0,
                 {"R:fichier {to}f.txt +récent source= 14/3/2024 dest= 15/3/2024 ", "=   {to}f.txt"}, true, false},
        Decision{"older day, reduced", "f.txt", kEarlier, kH10, "abc", kDay, kH10, "xyz", 0, 0, 0, 1,
                 {"R:fichier {to}f.txt +récent source= 14/3/2024 dest= 15/3/2024 "}, false, false},
        Decision{"older day, sync", "f.txt", kEarlier, kH10, "abc", kDay, kH10, "xyz", 1, 0, 0, 0, {}, false, true},
        Decision{"older time", "f.txt", kDay, kH10, "abc", kDay, kH11, "xyz", 0, 0, 0, 0,
                 {"fichier {to}f.txt +récentsource= 10:0:0 dest= 11:0:0 "}, false, false},
        Decision{"one hour apart, allowed", "f.txt", kDay, kH10, "abc", kDay, kH11, "xyz", 0, 0, 1, 0, {}, false, true},
        Decision{"one hour apart in summer time, allowed", "f.txt", kSummer, kH10, "abc", kSummer, kH11, "xyz", 0, 0, 1, 0,
                 {}, false, true},
        Decision{"two hours on the clock across the spring change", "f.txt", kSpring, kH0130, "abc", kSpring, kH0330,
                 "xyz", 0, 0, 1, 0, {"fichier {to}f.txt +récentsource= 1:30:0 dest= 3:30:0 "}, false, false},
        Decision{"newer", "f.txt", kDay, kH11, "abc", kDay, kH10, "xyz", 0, 0, 0, 0, {"=   {to}f.txt"}, true, true},
        Decision{"newer, sync", "f.txt", kDay, kH11, "abc", kDay, kH10, "xyz", 1, 0, 0, 0, {"=   {to}f.txt"}, true, true},
        Decision{"newer, reduced", "f.txt", kDay, kH11, "abc", kDay, kH10, "xyz", 0, 0, 0, 1, {}, true, true}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });
// clang-format on

// A verification of one file against a backup copy of another size.
struct SizeCheck {
  const char* what;
  std::string srcBytes;
  // The copy is always stamped kH10, so kH10 here gives equal stamps and kH11 a newer source.
  std::uint16_t srcTime;
  std::string dstBytes;
  // The reduced display drops the size line but must keep the "<>" line, which is the verdict of
  // the verification.
  int reduit;
  std::vector<std::string> lines;  // as Expected takes them
};

class VerifySizes : public Folder, public ::testing::WithParamInterface<SizeCheck> {};

// In the longer copies the source "abc" is the beginning of "abcdef": a comparison that stopped at
// the end of the source would find them equal. Each row must fail, so the table has no column for
// the result.
TEST_P(VerifySizes, ACopyOfAnotherSizeFailsTheVerification) {
  const SizeCheck& c = GetParam();
  Put(src, "f.txt", c.srcBytes, kDay, c.srcTime);
  Put(dst, "f.txt", c.dstBytes, kDay, kH10);
  options_travail.Action = 2;
  options_travail.Reduit = static_cast<std::uint8_t>(c.reduit);
  EXPECT_FALSE(Run());
  EXPECT_EQ(console.Lines(), Expected(c.lines));
  EXPECT_EQ(testenv::ReadFile(dst + "f.txt"), c.dstBytes) << "a verification copies nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifySizes,
    ::testing::Values(
        SizeCheck{"longer copy, same stamp", "abc", kH10, "abcdef", 0, {"R:erreur taille {to}f.txt", "R:<> {to}f.txt"}},
        SizeCheck{"longer copy, same stamp, reduced", "abc", kH10, "abcdef", 1, {"R:<> {to}f.txt"}},
        SizeCheck{"longer copy, newer source", "abc", kH11, "abcdef", 0, {"R:<> {to}f.txt"}},
        SizeCheck{
            "shorter copy, same stamp", "abcdef", kH10, "abc", 0, {"R:erreur taille {to}f.txt", "R:<> {to}f.txt"}}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

// A restore that meets a backup copy of the same stamp and another size cannot tell
// which is right: the original stays, the size error is said, the run fails.
TEST_F(Folder, ARestoreKeepsTheOriginalAgainstABackupCopyOfAnotherSize) {
  for (int reduit : {0, 1}) {
    console.Clear();
    // src is the backup here, dst the originals.
    Put(src, "f.txt", std::string(50000, 'h'), kDay, kH10);
    Put(dst, "f.txt", std::string(100000, 'o'), kDay, kH10);
    options_travail.Action = 1;
    options_travail.CopierVerifier = 1;
    options_travail.Reduit = static_cast<std::uint8_t>(reduit);
    EXPECT_FALSE(Run()) << reduit;
    EXPECT_EQ(console.Lines(), std::vector<Line>{Red("erreur taille " + dst + "f.txt")}) << reduit;
    EXPECT_EQ(testenv::ReadFile(dst + "f.txt"), std::string(100000, 'o')) << reduit;
  }
}

// The three pairs bring out one message each: f.txt is older by the hour, g.txt by the day, and
// h.txt differs in size. Only the first keeps its French text when Francais is false.
TEST_F(Folder, TheOlderTimeLineIsFrenchInEitherLanguage) {
  Francais = false;
  Put(src, "f.txt", "a", kDay, kH10);
  Put(dst, "f.txt", "b", kDay, kH11);
  Put(src, "g.txt", "a", kEarlier, kH10);
  Put(dst, "g.txt", "b", kDay, kH10);
  Put(src, "h.txt", "abc", kDay, kH10);
  Put(dst, "h.txt", "b", kDay, kH10);
  // In a synchronisation the older f.txt and g.txt would be passed over without a line.
  options_travail.Synchronisation = 0;
  EXPECT_FALSE(Run());
  EXPECT_EQ(Sorted(), (std::vector<Line>{Own("=   " + dst + "h.txt"),
                                         Own("fichier " + dst + "f.txt +récentsource= 10:0:0 dest= 11:0:0 "),
                                         Red("file " + dst + "g.txt +recent source= 14/3/2024 dest= 15/3/2024 "),
                                         Red("size error " + dst + "h.txt")}));
}

TEST_F(Folder, SynchronisationBringsTheNewerFileToBothSidesAndDeletesNothing) {
  options_travail.Synchronisation = 1;
  // Deletion is switched on to show that a synchronisation ignores it: only-dst.txt has no source
  // in the first pass, yet it must survive to be copied back by the second.
  options_travail.Detruire = 1;
  Put(src, "mine.txt", "new here", kDay, kH11);
  Put(dst, "mine.txt", "old", kDay, kH10);
  Put(src, "theirs.txt", "old", kDay, kH10);
  Put(dst, "theirs.txt", "new there", kDay, kH11);
  Put(src, "only-src.txt", "s");
  Put(dst, "only-dst.txt", "d");
  // After this pass dst also holds only-src.txt, so the second pass goes through four files where
  // the first went through three.
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Back());
  EXPECT_EQ(Tree(src), Tree(dst));
  EXPECT_EQ(testenv::ReadFile(src + "mine.txt"), "new here");
  EXPECT_EQ(testenv::ReadFile(src + "theirs.txt"), "new there");
  EXPECT_EQ(Names(src).size(), 4u);
  // Half of each source file's size, remainder dropped, copied or not: the first pass
  // sees 8, 3 and 1 bytes, the second 8, 9, 1 and 1.
  EXPECT_EQ(counter.total, 4u + 1 + 0 + 4 + 4 + 0 + 0);
  console.Clear();
  // Both directions must now be silent, which holds only if the copies made each way kept their
  // source's stamp.
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Back());
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(Folder, DeletionAlwaysRemovesVanishedFilesButNeverProtectedOnes) {
  // Detruire says what happens to destination files without a source: 0 keeps them, 1 deletes
  // them, 2 asks about each one.
  options_travail.Detruire = 1;
  Put(src, "keep.doc", "k");
  Put(dst, "keep.doc", "k");
  Put(dst, "gone.doc", "g");
  Put(dst, "notes.txt", "n");
  Put(dst, ".hidden", "h");
  Put(dst, "ro.doc", "r");
  ::chmod((dst + "ro.doc").c_str(), 0444);
  // The mask does not shield notes.txt: it has no source, so it goes although it does not match
  // *.doc. The dot file and the read-only file stay, with no line and without failing the run.
  EXPECT_TRUE(Run("*.doc"));
  EXPECT_EQ(Sorted(), (std::vector<Line>{Own("-   " + dst + "gone.doc"), Own("-   " + dst + "notes.txt")}));
  EXPECT_EQ(Names(dst), (std::vector<std::string>{".hidden", "keep.doc", "ro.doc"}));

  // Never: nothing goes.
  options_travail.Detruire = 0;
  Put(dst, "gone.doc", "g");
  console.Clear();
  EXPECT_TRUE(Run("*.doc"));
  EXPECT_TRUE(testenv::Exists(dst + "gone.doc"));
  EXPECT_TRUE(console.Lines().empty());

  // Reduced display: removed without a line.
  options_travail.Detruire = 1;
  options_travail.Reduit = 1;
  // This run removes the gone.doc that the previous step left in place.
  EXPECT_TRUE(Run("*.doc"));
  EXPECT_FALSE(testenv::Exists(dst + "gone.doc"));
  EXPECT_TRUE(console.Lines().empty());
}

struct Confirm {
  const char* what;
  // 1 is yes, 2 is no, 10 is yes to all the rest and 11 is no to all the rest. Another value
  // counts as no.
  std::vector<int> answers;
  std::vector<bool> removed;  // by the order of the questions and then of the folder
  int askedCount;
  // The answers for the rest work by changing the option itself: 10 turns Detruire from 2 into 1,
  // and 11 turns it into 0. Single answers leave it at 2.
  int modeAfter;
};

class ConfirmTable : public Folder, public ::testing::WithParamInterface<Confirm> {};

// For the row "none", the first file is deleted on answer 1, the second is kept on answer 11, and
// the last two are kept without a question, so two questions are expected.
TEST_P(ConfirmTable, AnswersDecideEachFileAndAllOrNoneTheRest) {
  const Confirm& c = GetParam();
  for (const char* n : {"v1", "v2", "v3", "v4"}) Put(dst, n, n);
  ScriptedQuestion question(c.answers);
  // The engine holds a plain pointer to this local object, so question must outlive the run.
  BatchEnCours = &question;
  options_travail.Detruire = 2;
  EXPECT_TRUE(Run());
  ASSERT_EQ(static_cast<int>(question.asked.size()), c.askedCount);
  EXPECT_EQ(options_travail.Detruire, c.modeAfter);
  // The files in the order they were handled: those asked about, then the others.
  std::vector<std::string> order = question.asked;
  std::vector<Line> expected;
  // The files nobody was asked about are appended by name, whatever order the folder lists them
  // in.
  for (const char* n : {"v1", "v2", "v3", "v4"})
    if (std::find(order.begin(), order.end(), dst + n) == order.end()) order.push_back(dst + n);
  // Files never asked about keep the folder's order, which the question order shares.
  for (std::size_t i = 0; i < order.size() && i < c.removed.size(); ++i) {
    EXPECT_EQ(testenv::Exists(order[i]), !c.removed[i]) << c.what << " " << order[i];
    if (c.removed[i]) expected.push_back(Own("-   " + order[i]));
  }
  // After "all", two files are deleted without a question and their lines follow the folder's
  // order, which may differ from the order by name built above. The lines are therefore compared
  // only in the other modes.
  if (c.modeAfter != 1) {
    EXPECT_EQ(console.Lines(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConfirmTable,
    ::testing::Values(Confirm{"yes no yes no", {1, 2, 1, 2}, {true, false, true, false}, 4, 2},
                      Confirm{"other values are no", {0, 3, 12, -1}, {false, false, false, false}, 4, 2},
                      Confirm{"none", {1, 11}, {true, false, false, false}, 2, 0},
                      Confirm{"all", {2, 10}, {false, true, true, true}, 2, 1}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

// A deletion that fails is no deletion: said in red with the reason, and the run fails.
TEST_F(Folder, AFileThatCannotBeDeletedIsSaidAndFailsTheRun) {
  // Whoever answers the question takes the file away first.
  struct TakesItFirst : TQuestionSuppression {
    int Question(const char* chemin) override {
      // The file is gone before the yes is returned, so the engine's own deletion finds nothing
      // and has to report it.
      UnlinkFile(chemin);
      return 1;
    }
  } question;
  BatchEnCours = &question;
  Put(dst, "gone.txt", "g");
  Put(dst, "also.txt", "a");
  options_travail.Detruire = 2;
  EXPECT_FALSE(Run());
  // Both files are reported, so one failed deletion does not keep the next from being tried.
  EXPECT_EQ(Sorted(), (std::vector<Line>{Red("destruction impossible de " + dst + "also.txt : non trouvé"),
                                         Red("destruction impossible de " + dst + "gone.txt : non trouvé")}));
  Francais = false;
  // Only gone.txt is put back, hence the single line in English.
  Put(dst, "gone.txt", "g");
  console.Clear();
  EXPECT_FALSE(Run());
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("delete not possible on " + dst + "gone.txt: not found")});
}

// This test assigns no BatchEnCours, so there is nobody to ask. The file is then kept and the run
// still succeeds. It relies on no earlier test having left the pointer set.
TEST_F(Folder, ConfirmWithoutARunningOperationKeepsEverything) {
  Put(dst, "v1", "x");
  options_travail.Detruire = 2;
  EXPECT_TRUE(Run());
  EXPECT_TRUE(testenv::Exists(dst + "v1"));
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(Folder, ExclusionMasksLeaveSourceFilesOutAndDestinationFilesOnlyInSyncOrRestore) {
  Put(src, "a.obj", "a");
  Put(src, "b.txt", "b");
  Put(dst, "c.obj", "c");
  options_travail.Detruire = 1;
  // The exclusion keeps a.obj from being saved but does not protect c.obj, which is deleted for
  // want of a source although it matches *.obj.
  EXPECT_TRUE(Run("*.*", "*.obj,*.tmp"));
  EXPECT_EQ(Sorted(), (std::vector<Line>{Own("+   " + dst + "b.txt"), Own("-   " + dst + "c.obj")}));

  // In a restore an excluded destination file is not considered at all.
  Put(dst, "c.obj", "c");
  options_travail.Action = 1;
  console.Clear();
  // Detruire is still 1 from the first step, so c.obj survives only because a restore applies the
  // exclusions to the destination too.
  EXPECT_TRUE(Run("*.*", "*.obj"));
  EXPECT_TRUE(testenv::Exists(dst + "c.obj"));
  EXPECT_TRUE(console.Lines().empty());
}

TEST_F(Folder, NamesThatDifferOnlyInCaseNeverOverwriteEachOther) {
  Put(src, "A.txt", "upper");
  Put(src, "a.txt", "lower");
  // This name matches both sources when case is ignored, but it can stand for only one of them.
  // The other source must get a file of its own.
  Put(dst, "a.TXT", "stale", Date(2000, 1, 1), 0);
  options_travail.Detruire = 1;
  EXPECT_TRUE(Run());
  EXPECT_EQ(Tree(dst), Tree(src));
  console.Clear();
  EXPECT_TRUE(Run());
  EXPECT_TRUE(console.Lines().empty()) << "a second run is stable";

  // A destination holding one more case of a source name: that file has no source.
  Put(dst, "A.TXT", "extra");
  // "extra" has the same five bytes of length and the same stamp as both sources. Matched with
  // either, it would pass for an up-to-date copy, so only the exact names show that it has no
  // source.
  EXPECT_TRUE(Run());
  EXPECT_EQ(console.Lines(), std::vector<Line>{Own("-   " + dst + "A.TXT")});
  EXPECT_EQ(Tree(dst), Tree(src));

  // Without deletion it stays, untouched, run after run.
  options_travail.Detruire = 0;
  Put(dst, "A.TXT", "extra");
  console.Clear();
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Run());
  EXPECT_TRUE(console.Lines().empty());
  EXPECT_EQ(testenv::ReadFile(dst + "A.TXT"), "extra");
  EXPECT_EQ(testenv::ReadFile(dst + "A.txt"), "upper");
  EXPECT_EQ(testenv::ReadFile(dst + "a.txt"), "lower");
}

TEST_F(Folder, SizesPastFourGigabytesAreComparedWhole) {
  Put(src, "big.img", "x");
  // Sparse: 4 GiB and one byte, which a 32-bit size would read as 1.
  std::string path = dst + "big.img";
  int h = FileCreate(path.c_str());
  // Seeking past the end and writing one byte leaves a hole, so the file is 4294967297 bytes long
  // without filling the disk.
  ASSERT_EQ(FileSeek(h, std::int64_t{1} << 32, SEEK_SET), std::int64_t{1} << 32);
  ASSERT_EQ(FileWrite(h, "x", 1), 1);
  FileClose(h);
  // With equal stamps the size is the only difference left. Cut to 32 bits it would be 1, the size
  // of the source, and the run would copy nothing.
  SetStamp(path, kDay, kTime);
  EXPECT_TRUE(Run());
  EXPECT_EQ(console.Lines(),
            (std::vector<Line>{Red("erreur taille " + dst + "big.img"), Own("=   " + dst + "big.img")}));
  EXPECT_EQ(testenv::ReadFile(path), "x");
}

// Both sides of a synchronisation are written: a killed run's partial temporary on
// either goes, neither copied over nor copied back, and each that goes is named.
TEST_F(Folder, ASynchronisationRemovesTheLeftoversOfBothSidesAndNamesThem) {
  std::string left, right;
  FileClose(FileCreateTemporary(dst, left));
  testenv::WriteFile(left, std::string(70000, 'p'));
  FileClose(FileCreateTemporary(src, right));
  Put(src, "f.txt", "f");
  options_travail.Synchronisation = 1;
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Back());
  EXPECT_EQ(Names(src), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(Names(dst), std::vector<std::string>{"f.txt"});
  EXPECT_EQ(Sorted(),
            (std::vector<Line>{Own("+   " + dst + "f.txt"), Own("reste d'une copie interrompue supprimé : " + left),
                               Own("reste d'une copie interrompue supprimé : " + right)}));
}

// A name of the program's temporary pattern is never copied from either side: a killed
// save's partial copy in the backup is not restored, nor saved again from the originals.
// A save or restore removes the leftovers of interrupted copies on the side it writes;
// a verify run only passes them by.
TEST_F(Folder, LeftoverTemporariesGoAndNoneIsEverCopied) {
  FakeCopies fake;
  CopiesCompressees = &fake;
  const std::string partial = ".tnvpart0001.tmp";
  ASSERT_TRUE(IsTemporaryName(partial));
  Put(src, partial, "partial copy of a killed run");
  Put(src, "f.txt", "f");
  auto leftover = [&] {
    std::string path;
    FileClose(FileCreateTemporary(dst, path));
    testenv::WriteFile(path, "partial copy");
    return path;
  };
  for (int compressed : {0, 1}) {
    options_travail.Compression = static_cast<std::uint8_t>(compressed);
    std::string stored = compressed ? "f@1.txt" : "f.txt";
    std::string left = leftover();
    options_travail.Action = 2;
    console.Clear();
    EXPECT_FALSE(compare_repertoire(src.c_str(), false, dst.c_str(), compressed, "*.*", "", &options_travail));
    EXPECT_EQ(console.Lines(), std::vector<Line>{Red("inexistant " + dst + stored)});
    EXPECT_TRUE(testenv::Exists(left)) << "a verify run writes nothing";
    options_travail.Action = 0;
    console.Clear();
    EXPECT_TRUE(compare_repertoire(src.c_str(), false, dst.c_str(), compressed, "*.*", "", &options_travail));
    EXPECT_EQ(console.Lines(),
              (std::vector<Line>{Own("reste d'une copie interrompue supprimé : " + left), Own("+   " + dst + stored)}));
    EXPECT_EQ(Names(dst), std::vector<std::string>{stored}) << "the leftover is gone, the partial not copied";
    UnlinkFile((dst + stored).c_str());
  }
  // A restore, plain or compressed: the backup's partial copy is not restored, the
  // target's leftovers go.
  for (int compressed : {0, 1}) {
    options_travail.Compression = static_cast<std::uint8_t>(compressed);
    std::string target = testenv::MakeDir("target") + "/";
    std::string left;
    FileClose(FileCreateTemporary(target, left));
    options_travail.Action = 1;
    EXPECT_TRUE(compare_repertoire(src.c_str(), compressed, target.c_str(), false, "*.*", "", &options_travail));
    EXPECT_EQ(Names(target), std::vector<std::string>{"f.txt"}) << compressed;
  }
}

TEST_F(Folder, AStopRequestEndsTheCopiesAndBeforeTheCallEverything) {
  for (const char* n : {"f1", "f2", "f3"}) Put(src, n, n);
  Put(dst, "gone", "g");
  options_travail.Detruire = 1;
  options_travail.Stop = 1;
  // A stop already requested also prevents the deletion, and the run still returns true.
  EXPECT_TRUE(Run());
  EXPECT_EQ(Names(dst), std::vector<std::string>{"gone"});
  EXPECT_TRUE(console.Lines().empty());

  options_travail.Stop = 0;
  counter.stopAfter = 1;  // pressed while the first file is handled
  EXPECT_TRUE(Run());
  // Vanished files are deleted before the copies begin, so gone is already away when the stop
  // comes. Which file was copied depends on the folder's order, so only the number is checked.
  EXPECT_EQ(Names(dst).size(), 1u) << "the deletion and one copy happened";
  EXPECT_FALSE(testenv::Exists(dst + "gone"));
}

// Stop pressed at the first question about a vanished file: every listed file is still
// handled, then nothing is copied, and a stale stored copy stays until a copy replaces it.
TEST_F(Folder, AStopAtADeletionQuestionEndsTheFolderAfterItsListedDeletions) {
  FakeCopies fake;
  CopiesCompressees = &fake;
  StopAtFirstQuestion question;
  BatchEnCours = &question;
  options_travail.Compression = 1;
  options_travail.Detruire = 2;
  Put(src, "report.doc", "new and longer", kDay, kH11);
  Put(src, "new.txt", "n");
  Put(dst, "report@3.doc", "old", kDay, kH10);
  Put(dst, "gone1@1.txt", "1");
  Put(dst, "gone2@1.txt", "2");
  EXPECT_TRUE(compare_repertoire(src.c_str(), false, dst.c_str(), true, "*.*", "", &options_travail));
  EXPECT_EQ(question.asked.size(), 2u) << "the deletion step does not look at the stop request";
  EXPECT_EQ(Sorted(), (std::vector<Line>{Own("-   " + dst + "gone1@1.txt"), Own("-   " + dst + "gone2@1.txt")}));
  EXPECT_EQ(Names(dst), std::vector<std::string>{"report@3.doc"});
  EXPECT_EQ(testenv::ReadFile(dst + "report@3.doc"), "old");
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(counter.total, 0u) << "no file was handled";
}

TEST_F(Folder, AJoinPastThePathLimitIsReportedAndSkipped) {
  Put(src, "f.txt", "x");
  std::string deep = dst + std::string(4090, 'd') + "/";
  EXPECT_FALSE(compare_repertoire(src.c_str(), false, deep.c_str(), false, "*.*", "", &options_travail));
  MainConsole.Print("next\n");
  std::vector<Line> lines = console.Lines();
  ASSERT_GE(lines.size(), 2u);
  const Line& said = lines[lines.size() - 2];
  EXPECT_TRUE(said.red);
  EXPECT_EQ(said.text.rfind("chemin trop long, ignoré : " + dst + "ddd", 0), 0u);
  // Too long to show whole: its beginning and its end, and the line still ends.
  EXPECT_NE(said.text.find("ddd\xE2\x80\xA6"
                           "ddd"),
            std::string::npos);
  EXPECT_EQ(said.text.substr(said.text.size() - 10), "dddd/f.txt");
  EXPECT_EQ(lines.back(), Own("next"));
}

// No CopiesCompressees is assigned here. The whole folder is refused with one line, and f.txt is
// not saved in plain form instead.
TEST_F(Folder, ACompressedSideIsRefusedWithoutTheCompressionLayer) {
  Put(src, "f.txt", "x");
  options_travail.Compression = 1;
  EXPECT_FALSE(compare_repertoire(src.c_str(), false, dst.c_str(), true, "*.*", "", &options_travail));
  EXPECT_EQ(console.Lines(), std::vector<Line>{Red("copies compressées non prises en charge : " + dst)});
  EXPECT_TRUE(Names(dst).empty()) << "not copied plain";
}

TEST_F(Folder, ACompressedDestinationHoldsStoredNamesAndLosesStaleOnes) {
  FakeCopies fake;
  CopiesCompressees = &fake;
  options_travail.Compression = 1;
  options_travail.CopierVerifier = 1;
  Put(src, "report.doc", std::string(4660, 'r'), kDay, kH11);
  Put(src, "same.txt", "12345", kDay, kH10);
  // This file holds 6 bytes, but the 5 in its name matches the source's size. It counts as up to
  // date, so the size compared is the one in the name.
  Put(dst, "same@5.txt", "stored", kDay, kH10);
  Put(dst, "report@10.doc", "old stored", kDay, kH10);
  EXPECT_TRUE(compare_repertoire(src.c_str(), false, dst.c_str(), true, "*.*", "", &options_travail));
  EXPECT_EQ(Names(dst), (std::vector<std::string>{"report@1234.doc", "same@5.txt"}));
  EXPECT_EQ(console.Lines(), std::vector<Line>{Own("=   " + dst + "report@1234.doc")});
  // CopierVerifier makes a comparison follow the copy, and same.txt causes no call at all.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"compress gzip -9 " + dst + "report@1234.doc",
                                                  "compare gzip -9 " + dst + "report@1234.doc stored"}));

  // Restore: the stored side is read back as plain names.
  fake.calls.clear();
  console.Clear();
  std::string target = testenv::MakeDir("target") + "/";
  options_travail.Action = 1;
  EXPECT_TRUE(compare_repertoire(dst.c_str(), true, target.c_str(), false, "report.doc", "", &options_travail));
  EXPECT_EQ(Names(target), std::vector<std::string>{"report.doc"}) << "listed as report@*.doc";
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"decompress gzip -9 " + target + "report.doc",
                                                  "compare gzip -9 " + target + "report.doc plain"}));
}

// The target of a restore holds plain files: a file there named like the stored copy of
// a file the restore replaces is the user's own, and stays beside the restored files.
TEST_F(Folder, ARestoreKeepsTargetFilesNamedLikeStoredCopies) {
  FakeCopies fake;
  CopiesCompressees = &fake;
  options_travail.Compression = 1;
  options_travail.Action = 1;
  Put(src, "report@5.doc", "newer", kDay, kH11);
  Put(src, "report@5@3.doc", "abc", kDay, kH11);
  Put(src, "notes@4.txt", "note", kDay, kH11);
  Put(dst, "report.doc", "older", kDay, kH10);
  Put(dst, "notes.txt", "old!", kDay, kH10);
  Put(dst, "notes@4.txt", "named like the stored copy", kDay, kH11);
  EXPECT_TRUE(compare_repertoire(src.c_str(), true, dst.c_str(), false, "*.*", "", &options_travail));
  EXPECT_EQ(Tree(dst), (std::map<std::string, std::string>{{"notes.txt", "note"},
                                                           {"notes@4.txt", "named like the stored copy"},
                                                           {"report.doc", "newer"},
                                                           {"report@5.doc", "abc"}}));
}

}  // namespace

namespace {

// A destination that cannot hold two names differing only in case answers for one under
// the other. A hard link stands in for it: both names lead to one file. Written one over
// the other, the pair would lose a file and be copied again at every run.
TEST_F(Folder, NamesThatDifferOnlyInCaseCollideWhereTheDestinationAnswersForBothWithOneFile) {
  Put(src, "Foo.txt", "upper");
  Put(src, "foo.txt", "lower");
  Put(src, "other.txt", "other");
  Put(dst, "Foo.txt", "upper", Date(2020, 1, 1));
  ASSERT_EQ(::link((dst + "Foo.txt").c_str(), (dst + "foo.txt").c_str()), 0);
  const Line said = Red("noms qui ne diffèrent que par la casse, que " + dst +
                        " ne peut tenir ensemble, non copiés : Foo.txt et foo.txt");
  options_travail.Detruire = 1;
  // A save, the next save, and a restore into a side of that kind.
  for (std::uint8_t action : {0, 0, 1}) {
    bool first = console.Lines().empty();
    console.Clear();
    options_travail.Action = action;
    EXPECT_FALSE(Run()) << int(action);
    std::vector<Line> expected{said};
    if (first) expected.push_back(Own("+   " + dst + "other.txt"));
    EXPECT_EQ(console.Lines(), expected) << "said once, and nothing of the pair copied, renamed or deleted";
    EXPECT_EQ(testenv::ReadFile(dst + "Foo.txt"), "upper");
    EXPECT_EQ(Names(dst), (std::vector<std::string>{"Foo.txt", "foo.txt", "other.txt"}));
  }
  // Where the destination holds both apart, both are copied as they stand.
  UnlinkFile((dst + "foo.txt").c_str());
  options_travail.Action = 0;
  console.Clear();
  EXPECT_TRUE(Run());
  EXPECT_EQ(testenv::ReadFile(dst + "Foo.txt"), "upper");
  EXPECT_EQ(testenv::ReadFile(dst + "foo.txt"), "lower");
}

}  // namespace

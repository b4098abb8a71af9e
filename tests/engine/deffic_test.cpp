#include "engine/deffic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/Find.h"
#include "tests/common/TestEnv.h"
#include "tests/engine/EngineSupport.h"

using enginetest::Date;
using enginetest::Red;
using enginetest::Time;

namespace {

// --- exclusion masks

struct MaskCase {
  const char* masks;
  const char* name;
  bool matches;
};

// Only ASCII letters change, so the bytes of an accented letter stay as they are: "a.TXT" becomes
// "A.txt".
std::string Swapped(const char* s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

class Masks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(Masks, MatchWithEitherCaseOfTheName) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(masque_ok(c.name, c.masks), c.matches) << c.masks << " ~ " << c.name;
  // The mask stays as written while the name changes case, so a comparison that folded neither
  // side would fail on rows such as "*.txt" with "a.TXT".
  EXPECT_EQ(masque_ok(Swapped(c.name).c_str(), c.masks), c.matches) << c.masks << " ~ " << Swapped(c.name);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, Masks,
    ::testing::Values(MaskCase{"*", "README", true}, MaskCase{"*", "a.txt", false}, MaskCase{"*.*", "a.txt", true},
                      MaskCase{"*.*", "README", false}, MaskCase{"*.*", "a.b.c", true}, MaskCase{"*.*", ".x", true},
                      MaskCase{"*.txt", "a.TXT", true}, MaskCase{"*.txt", "a.b.txt", true},
                      MaskCase{"*.txt", "a.txt.bak", false}, MaskCase{"*.t*x", "a.tab", true},
                      MaskCase{"ab*", "abc", true}, MaskCase{"ab*", "abc.txt", false},
                      MaskCase{"ab*.*", "abc.txt", true}, MaskCase{"x*y", "xay", false},
                      MaskCase{"*?txt", "a.txt", true}, MaskCase{"a?c", "a.c", true}, MaskCase{"a?c", "ac", false},
                      MaskCase{"a.*", "a.b.c", false}, MaskCase{"*.tar.gz", "x.tar.gz", false},
                      MaskCase{"obj,exe", "EXE", true}, MaskCase{"obj,exe", "a.exe", false},
                      MaskCase{"obj, exe", "exe", false}, MaskCase{"*.obj,*.exe", "a.exe", true},
                      MaskCase{"*.", "a.", true}, MaskCase{".*", ".profile", true},
                      // The rules the table follows from.
                      MaskCase{"", "", true}, MaskCase{"", "a", false}, MaskCase{"a,", "", true},
                      MaskCase{"*?", "a.", true}, MaskCase{"*?", "a.b", false}, MaskCase{"*?", "ab", false},
                      MaskCase{"a.b.c", "a.b.c", false}, MaskCase{"*.c*.x", "a.c", true},
                      MaskCase{"obj, exe", " exe", true}, MaskCase{"a", "ab", false}, MaskCase{"ab", "a", false}),
    [](const auto& info) {
      return testenv::PatternName(info.param.masks) + "_" + testenv::PatternName(info.param.name);
    });

// In UTF-8, é is C3 A9 and É is C3 89. The second bytes differ by 0x20, just as ASCII cases do, so
// a comparison that ignored that bit everywhere would wrongly accept the second pair.
TEST(Masks, AccentedLettersMustBeIdentical) {
  EXPECT_TRUE(masque_ok("\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9"));   // été ~ éTé
  EXPECT_FALSE(masque_ok("\xc3\x89t\xc3\xa9", "\xc3\xa9t\xc3\xa9"));  // Été ~ été
}

// --- stored names

struct StoredCase {
  // The first three fields are the input: the name and size found on disk, and the side they were
  // found on. The others are what charge() must make of them.
  const char* onDisk;
  std::int64_t size;
  bool compressedSide;
  const char* nom;
  const char* nomStocke;
  // The plain file's size: on the compressed side it is decoded from the name, unless the name
  // holds no "@", as with "plain.txt", where the size on disk is used.
  std::int64_t taille;
  bool compresse;
};

class StoredNames : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredNames, AreWrittenAndReadBack) {
  const StoredCase& c = GetParam();
  FindRecord r;
  r.Name = c.onDisk;
  r.Size = c.size;
  r.Date = Date(2001, 2, 3);
  r.Time = Time(4, 5, 6);
  r.Attributes = 0x21;
  deffic e(c.compressedSide);
  // Each flag starts opposite to the value expected after charge(), so one that charge() forgot to
  // reset would show.
  e.nouveau = e.copier = e.casse = true;
  e.verifier = false;
  e.charge(r);
  EXPECT_EQ(e.nom, c.nom);
  EXPECT_EQ(e.nom_stocke, c.nomStocke);
  EXPECT_EQ(e.taille, c.taille);
  EXPECT_EQ(e.compresse, c.compresse);
  if (c.compresse) {
    EXPECT_EQ(e.taille_stockee, c.size);
  }
  EXPECT_EQ(e.date, Date(2001, 2, 3));
  EXPECT_EQ(e.heure, Time(4, 5, 6));
  EXPECT_EQ(e.attributs, 0x21u);
  EXPECT_FALSE(e.nouveau || e.copier || e.casse);
  EXPECT_TRUE(e.verifier);
  EXPECT_EQ(e.suivant, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, StoredNames,
    ::testing::Values(StoredCase{"report.doc", 4660, false, "report.doc", "report@1234.doc", 4660, false},
                      StoredCase{"README", 0, false, "README", "README@0", 0, false},
                      StoredCase{"x@y", 16, false, "x@y", "x@y@10", 16, false},
                      StoredCase{"a.b.txt", 255, false, "a.b.txt", "a.b@ff.txt", 255, false},
                      // Sizes past 4 GiB keep every digit.
                      StoredCase{"big.iso", 0x123456789aLL, false, "big.iso", "big@123456789a.iso", 0x123456789aLL,
                                 false},
                      StoredCase{"report@1234.doc", 99, true, "report.doc", "report@1234.doc", 4660, true},
                      StoredCase{"README@0", 20, true, "README", "README@0", 0, true},
                      StoredCase{"x@y@10", 30, true, "x@y", "x@y@10", 16, true},
                      StoredCase{"a.b@ff.txt", 40, true, "a.b.txt", "a.b@ff.txt", 255, true},
                      StoredCase{"big@123456789a.iso", 5, true, "big.iso", "big@123456789a.iso", 0x123456789aLL, true},
                      StoredCase{"plain.txt", 7, true, "plain.txt", "plain@7.txt", 7, false},
                      StoredCase{"notes.txt@home", 9, true, "notes.txt.txt@home", "notes.txt@home", 0, true},
                      StoredCase{"odd@12zz", 9, true, "odd", "odd@12zz", 0x12, true},
                      // An "@" after the last ".": the size stands before the extension.
                      StoredCase{"a.b@c", 5, false, "a.b@c", "a@5.b@c", 5, false},
                      StoredCase{"a@5.b@c", 25, true, "a.b@c", "a@5.b@c", 5, true},
                      StoredCase{"notes@e.txt@home", 30, true, "notes.txt@home", "notes@e.txt@home", 14, true}),
    [](const auto& info) {
      return testenv::PatternName(info.param.onDisk) + (info.param.compressedSide ? "_compressed_side" : "_plain_side");
    });

// Whatever a plain name holds, the stored name made of it reads back as that name and
// its size: the reading inverts the writing.
TEST(StoredNames, EveryStoredNameReadsBackAsTheNameItWasMadeOf) {
  const char* names[] = {"a.b@c",     "notes.txt@home",
                         "a@b.c@d.e", ".profile",
                         "a.",        "@",
                         "@@.@",      ".@",
                         "x@y",       "a@1f",
                         "ab@.x",     "a@.b@c",
                         "...",       "1.2@3.4@5",
                         "@ff.ff",    "report@1234.doc",
                         "a@b@c",     "f@.",
                         "@.b@ff",    "é@è.à@ù",
                         "x.tar.gz"};
  for (const char* name : names) {
    for (std::int64_t size : {std::int64_t{0}, std::int64_t{5}, std::int64_t{0xfab}}) {
      FindRecord plain;
      plain.Name = name;
      plain.Size = size;
      deffic p(false);
      p.charge(plain);
      FindRecord stored;
      stored.Name = p.nom_stocke;
      stored.Size = 1;
      deffic s(true);
      s.charge(stored);
      EXPECT_EQ(s.nom, name) << p.nom_stocke;
      EXPECT_EQ(s.taille, size) << p.nom_stocke;
      EXPECT_TRUE(s.compresse) << p.nom_stocke;
    }
  }
}

// --- lists and the free pool

std::vector<deffic*> Pool(int atMost) {
  std::vector<deffic*> out;
  // Walks the chain without taking anything from it. The null test comes first, so a pool shorter
  // than atMost gives a shorter vector.
  for (deffic* e = fic_libres; e != nullptr && atMost-- > 0; e = e->suivant) out.push_back(e);
  return out;
}

FindRecord Record(const char* name) {
  FindRecord r;
  r.Name = name;
  r.Size = 1;
  return r;
}

TEST(EntryLists, EntriesComeFromThePoolAndGoBackInListOrder) {
  // Declared outside the block because the pointers are compared after the list is gone. They stay
  // valid since its entries go back to the pool.
  std::vector<deffic*> taken;
  {
    liste_fic l;
    EXPECT_EQ(l.premier(), nullptr);
    EXPECT_EQ(l.dernier(), nullptr);
    for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(l.ajoute(Record(n)));
    for (deffic* e = l.premier(); e != nullptr; e = e->suivant) taken.push_back(e);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(l.dernier(), taken[2]);
    EXPECT_EQ(taken[0]->nom, "a");
    EXPECT_EQ(taken[2]->nom, "c");
  }
  EXPECT_EQ(Pool(3), taken) << "the whole chain, in list order, at the head of the pool";
  // Destroying a list without entries must leave the head of the pool where it was.
  deffic* before = fic_libres;
  { liste_fic empty; }
  EXPECT_EQ(fic_libres, before);

  // A new list reuses them without allocating, in pool order.
  FailEntryAllocationsForTesting(1000);
  {
    liste_fic l;
    l.compresse(true);
    ASSERT_TRUE(l.ajoute(Record("r@ff.doc")));
    ASSERT_TRUE(l.ajoute(Record("plain")));
    EXPECT_EQ(l.premier(), taken[0]);
    EXPECT_EQ(l.premier()->nom, "r.doc");
    EXPECT_TRUE(l.premier()->compresse);
    EXPECT_FALSE(l.dernier()->compresse);
    // Two of the three returned entries are in use, so the third is now the head.
    EXPECT_EQ(fic_libres, taken[2]);
  }
  // Disarms the failures left over, which would otherwise hit later tests that need a new entry.
  FailEntryAllocationsForTesting(0);
}

TEST(EntryLists, AnEntryThatCannotBeHadIsReportedAndLeavesTheListAlone) {
  enginetest::Console console;
  liste_fic l;
  while (fic_libres != nullptr) ASSERT_TRUE(l.ajoute(Record("drain")));  // empty the pool
  // The pool is empty by now, so the next addition has to allocate. The tail is null if the pool
  // was already empty at the start, and the comparison below holds for that too.
  deffic* last = l.dernier();
  // Arms a single failure: "lost" uses it up, so "next" can be allocated without a reset.
  FailEntryAllocationsForTesting(1);
  EXPECT_FALSE(l.ajoute(Record("lost")));
  EXPECT_EQ(l.dernier(), last);
  EXPECT_EQ(console.Lines(), std::vector<enginetest::Line>{Red("memoire insuffisante")});
  EXPECT_TRUE(l.ajoute(Record("next")));
  EXPECT_EQ(l.dernier()->nom, "next");
}

// --- time stamps

struct StampCase {
  // Dates and times are packed in 16 bits each, with seconds kept in steps of two.
  std::uint16_t dateA, timeA, dateB, timeB;
  bool plain, oneHour;  // equal without UneHeure, with it
};

class SameTime : public ::testing::TestWithParam<StampCase> {};

TEST_P(SameTime, DependsOnTheOneHourOption) {
  const StampCase& c = GetParam();
  // The braces zero the whole structure, so the first comparison runs with UneHeure off.
  TOptionsTravail options{};
  EXPECT_EQ(meme_heure(&options, c.dateA, c.timeA, c.dateB, c.timeB), c.plain);
  options.UneHeure = 1;
  EXPECT_EQ(meme_heure(&options, c.dateA, c.timeA, c.dateB, c.timeB), c.oneHour);
  EXPECT_EQ(meme_heure(&options, c.dateB, c.timeB, c.dateA, c.timeA), c.oneHour) << "symmetric";
}

constexpr std::uint16_t D = Date(2024, 5, 6);

// Unpacks both words into a readable test name: 6 May 2024 at 10:20:30 gives "20240506_102030".
// Seconds are stored halved, hence the multiplication by 2.
std::string StampName(std::uint16_t date, std::uint16_t time) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d", (date >> 9) + 1980, (date >> 5) & 15, date & 31,
                time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameTime,
    ::testing::Values(StampCase{D, Time(10, 20, 30), D, Time(10, 20, 30), true, true},
                      StampCase{D, Time(10, 20, 30), D, Time(11, 20, 30), false, true},
                      StampCase{D, Time(10, 20, 30), D, Time(12, 20, 30), false, false},
                      StampCase{D, Time(10, 20, 30), D, Time(11, 21, 30), false, false},
                      StampCase{D, Time(10, 20, 30), D, Time(10, 20, 32), false, false},
                      StampCase{D, Time(10, 20, 30), Date(2024, 5, 7), Time(10, 20, 30), false, false},
                      StampCase{Date(2023, 12, 31), Time(23, 5, 0), Date(2024, 1, 1), Time(0, 5, 0), false, true},
                      StampCase{Date(2024, 2, 28), Time(23, 5, 0), Date(2024, 2, 29), Time(0, 5, 0), false, true},
                      StampCase{Date(2023, 2, 28), Time(23, 5, 0), Date(2023, 3, 1), Time(0, 5, 0), false, true},
                      StampCase{Date(2024, 2, 28), Time(23, 5, 0), Date(2024, 3, 1), Time(0, 5, 0), false, false},
                      StampCase{Date(1980, 1, 1), Time(23, 0, 0), Date(1980, 1, 2), Time(0, 0, 0), false, true},
                      StampCase{Date(2024, 5, 6), Time(0, 5, 0), Date(2024, 5, 7), Time(23, 5, 0), false, false},
                      // Impossible dates are never one day apart.
                      StampCase{Date(2024, 2, 30), Time(23, 5, 0), Date(2024, 3, 1), Time(0, 5, 0), false, false},
                      StampCase{static_cast<std::uint16_t>(Date(2024, 1, 1) & ~31), Time(23, 5, 0), Date(2024, 1, 1),
                                Time(0, 5, 0), false, false}),
    [](const auto& info) {
      return StampName(info.param.dateA, info.param.timeA) + "_and_" + StampName(info.param.dateB, info.param.timeB);
    });

}  // namespace

#include "sets/Definition.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/ListBox.h"
#include "platform/vcl/Memo.h"
#include "tests/common/Reglable.h"
#include "tests/common/TestEnv.h"

namespace {

std::string Le32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 24)};
}

std::string EnTete(std::int32_t version, int journal, int rtf, std::int32_t nombre) {
  return Le32(0) + Le32(version) + static_cast<char>(journal) + static_cast<char>(rtf) + Le32(nombre);
}

// A set record: six texts, then the option bytes as given (10 or 11).
std::string Enregistrement(const std::vector<std::string>& textes, const std::string& octets) {
  std::string r;
  for (const auto& t : textes) r += t + "\n";
  return r + octets;
}

// A default set as the earlier program stored it: its folder texts are read as they stand.
const std::vector<std::string> kTextesDefaut = {"Nouvelle sauvegarde", "c:\\temp", "c:\\temp", "*.*", "obj,exe", ""};
const std::string kOctetsDefaut("\x01\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00", 11);

// A set as the file holds it: its record.
std::string Record(const TDefinition* d) {
  FILE* f = std::tmpfile();
  EcrireDefinition(d, f);
  std::string bytes;
  std::rewind(f);
  for (int c; (c = std::getc(f)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(f);
  return bytes;
}

class Configuration : public ::testing::Test {
 protected:
  void SetUp() override {
    box = new TListBox(&form);
    box->SetParent(&form);
    MainConsole.AttachRichEdit(&console);
    InitListeDefinitions(box);
    JournalConfig = JournalRtfConfig = 0;
    dir = testenv::MakeDir("config");
  }
  void TearDown() override {
    ViderDefinitions();
    MainConsole.AttachRichEdit(nullptr);
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string Messages() const { return console.Text(); }
  int Count() const { return box->Count(); }
  TDefinition* Set(int i) const { return dynamic_cast<TDefinition*>(box->Items->Objects(i)); }
  Reglable* Add(const std::string& nom) {
    auto* d = new Reglable;
    d->Nom = nom;
    box->Items->AddObject(nom, d);
    return d;
  }
  void Load(const std::string& bytes, const std::string& name = "a.tnv") {
    testenv::WriteFile(Path(name), bytes);
    LireConfiguration(Path(name));
  }
  static int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  TForm form{nullptr};
  TListBox* box = nullptr;
  TRichEdit console{nullptr};
  std::string dir;
};

TEST_F(Configuration, OneDefaultSetIsTheSeventyFourByteFileWithTheTemporaryFolder) {
  // The original default "c:\\temp" (7 characters) is the temporary folder here.
  const std::string temp = std::getenv("TEMP");
  ASSERT_FALSE(temp.empty());
  box->Items->AddObject("Nouvelle sauvegarde", new TDefinition);
  EcrireConfiguration(Path("a.tnv"));
  const std::string expected = std::string("\0\0\0\0\x02\0\0\0\0\0\x01\0\0\0", 14) + "Nouvelle sauvegarde\n" + temp +
                               "\n" + temp + "\n*.*\nobj,exe\n\n" + std::string("\x01\0\0\x02\0\0\0\0\0\0\0", 11);
  ASSERT_EQ(expected.size(), 74u - 2 * 7 + 2 * temp.size());
  EXPECT_EQ(testenv::ReadFile(Path("a.tnv")), expected);
  EXPECT_EQ(Messages(), "");
}

TEST_F(Configuration, AFolderReadFromAFileIsKeptAsItStands) {
  Load(EnTete(2, 0, 0, 1) + Enregistrement(kTextesDefaut, kOctetsDefaut));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Set(0)->GetSource(), "c:\\temp");
  EXPECT_EQ(Set(0)->GetDestination(), "c:\\temp");
}

TEST_F(Configuration, SaveAndReloadKeepSetsOrderTextsBytesAndSwitches) {
  Reglable* a = Add("Premier \xc3\xa9t\xc3\xa9");
  a->Source = "/home/moi/Documents";
  a->Destination = "/media/sauvegarde/\"quoted\" \\ back";
  a->Inclus = "*.txt";
  a->Exclus = "";
  a->RepertoiresExclus = "/home/moi/tmp,/home/moi/cache";
  a->SousRepertoires = 0;
  a->Compression = 1;
  a->CopierVerifier = 1;
  a->Detruire = 1;
  a->ResetReadOnly = 1;
  a->Synchronisation = 1;
  a->DelRestaure = 1;
  a->UneHeure = 1;
  a->DeuxSecondes = 1;
  a->Reduit = 1;
  a->Forcer = 1;
  Reglable* b = Add("");
  b->Source = std::string(LongueurTexteMax, 's');
  b->Destination = "with\rcarriage return";
  b->Detruire = 0;
  Add("third");
  JournalConfig = 1;
  JournalRtfConfig = 0;
  std::vector<std::string> before;
  for (int i = 0; i < Count(); ++i) before.push_back(Record(Set(i)));

  EcrireConfiguration(Path("a.tnv"));
  const std::string file = testenv::ReadFile(Path("a.tnv"));
  ViderDefinitions();
  JournalConfig = 0;
  JournalRtfConfig = 1;
  LireConfiguration(Path("a.tnv"));
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(JournalConfig, 1);
  EXPECT_EQ(JournalRtfConfig, 0);
  ASSERT_EQ(Count(), 3);
  for (int i = 0; i < Count(); ++i) {
    EXPECT_EQ(Record(Set(i)), before[static_cast<size_t>(i)]) << "set " << i;
    EXPECT_EQ(box->Items->Get(i), Set(i)->GetNom());
  }
  EXPECT_EQ(Set(1)->GetSource().size(), LongueurTexteMax);
  EXPECT_EQ(Set(0)->GetSousRepertoires(), 0);
  EXPECT_EQ(Set(0)->GetDelRestaure(), 1);

  EcrireConfiguration(Path("b.tnv"));
  EXPECT_EQ(testenv::ReadFile(Path("b.tnv")), file);
}

TEST_F(Configuration, VersionOneFilesHaveNoForceByte) {
  const std::string v1 =
      EnTete(1, 0, 1, 2) +
      Enregistrement({"un", "/a", "/b", "*.*", "", ""}, std::string("\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01", 10)) +
      Enregistrement({"deux", "/c", "/d", "*.*", "", ""}, std::string(10, '\0'));
  Load(v1);
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Set(1)->GetNom(), "deux");
  EXPECT_EQ(Record(Set(0)), Enregistrement({"un", "/a", "/b", "*.*", "", ""},
                                           std::string("\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x00", 11)));
  EcrireConfiguration(Path("v2.tnv"));
  EXPECT_EQ(testenv::ReadFile(Path("v2.tnv")).size(), v1.size() + 2) << "one byte more per set once written";
}

struct VersionCase {
  std::int32_t version;
  int optionBytes;
};

class VersionRule : public Configuration, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionRule, DecidesHowManyOptionBytesEachRecordHas) {
  const std::string octets(static_cast<size_t>(GetParam().optionBytes), '\x01');
  Load(EnTete(GetParam().version, 0, 0, 2) + Enregistrement({"un", "", "", "", "", ""}, octets) +
       Enregistrement({"deux", "", "", "", "", ""}, octets));
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Set(1)->GetNom(), "deux");
  Set(1)->VersOptions();
  EXPECT_EQ(options_travail.Forcer, GetParam().optionBytes == 11 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionRule,
                         ::testing::Values(VersionCase{1, 10}, VersionCase{0, 10}, VersionCase{-1, 10},
                                           VersionCase{INT_MIN, 10}, VersionCase{2, 11}, VersionCase{3, 11},
                                           VersionCase{INT_MAX, 11}),
                         [](const auto& info) {
                           std::string v = std::to_string(info.param.version);
                           return "version" + (v[0] == '-' ? "_minus" + v.substr(1) : "_" + v);
                         });

TEST_F(Configuration, TheSetCountIsFollowedOnlyAsFarAsTheFileGoes) {
  const std::string record = Enregistrement(kTextesDefaut, kOctetsDefaut);
  Load(EnTete(2, 0, 0, 0) + record);
  EXPECT_EQ(Count(), 0);
  Load(EnTete(2, 0, 0, -5) + record);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Messages(), "");

  Load(EnTete(2, 0, 0, 3) + record + Enregistrement({"b", "", "", "", "", ""}, std::string(11, '\x01')));
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(Occurrences(Messages(), "Erreur lecture"), 1);
  EXPECT_EQ(console.ColorAt(0), ConsoleRed);
  EXPECT_EQ(Record(Set(2)), Enregistrement({"", "", "", "", "", ""}, kOctetsDefaut))
      << "the missing record keeps the defaults";

  ViderDefinitions();
  Load(EnTete(2, 0, 0, INT_MAX) + record);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Occurrences(Messages(), "Erreur lecture"), 2);

  // A record that breaks off in its option bytes keeps the bytes it has.
  ViderDefinitions();
  Load(EnTete(2, 0, 0, 1) + Enregistrement(kTextesDefaut, std::string("\x00\x01", 2)));
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Record(Set(0)),
            Enregistrement(kTextesDefaut, std::string("\x00\x01\x00\x02\x00\x00\x00\x00\x00\x00\x00", 11)));
}

TEST_F(Configuration, FilesThatCannotBeReadLeaveTheListAsItWas) {
  Add("kept");
  Load("", "empty.tnv");
  Load("\0\0", "two.tnv");
  LireConfiguration(Path("missing.tnv"));
  LireConfiguration(dir);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Messages(), "erreur de lecture sur " + Path("empty.tnv") + "\nerreur de lecture sur " + Path("two.tnv") +
                            "\nimpossible d'ouvrir " + Path("missing.tnv") + "\nimpossible d'ouvrir " + dir + "\n");
}

// Whether a configuration was read whole: an unattended run must not act on a part of
// one, nor on nothing when it named something.
struct Lecture {
  const char* what;
  std::string bytes;
  bool whole;
};

class ReadWhole : public Configuration, public ::testing::WithParamInterface<Lecture> {};

TEST_P(ReadWhole, IsTold) {
  testenv::WriteFile(Path("a.tnv"), GetParam().bytes);
  EXPECT_EQ(LireConfiguration(Path("a.tnv")), GetParam().whole);
}

const std::string kUnEnregistrement = Enregistrement(kTextesDefaut, kOctetsDefaut);

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWhole,
    ::testing::Values(Lecture{"two sets", EnTete(2, 0, 0, 2) + kUnEnregistrement + kUnEnregistrement, true},
                      Lecture{"no set", EnTete(2, 1, 1, 0), true},
                      Lecture{"version 1",
                              EnTete(1, 0, 0, 1) + Enregistrement(kTextesDefaut, kOctetsDefaut.substr(0, 10)), true},
                      Lecture{"legacy outline", "Mes documents\n\t/home/moi\n\t/media/s\n", true},
                      Lecture{"empty", "", false}, Lecture{"header cut short", EnTete(2, 0, 0, 1).substr(0, 12), false},
                      Lecture{"negative count", EnTete(2, 0, 0, -1), false},
                      Lecture{"record cut in its texts", EnTete(2, 0, 0, 1) + "Nom\n/src\n", false},
                      Lecture{"record cut in its bytes", EnTete(2, 0, 0, 1) + kUnEnregistrement.substr(0, 50), false},
                      Lecture{"fewer records than counted", EnTete(2, 0, 0, 2) + kUnEnregistrement, false},
                      Lecture{"legacy outline refused", "Mes documents\n\t\t/trop/profond\n", false}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

// Only a regular file is a configuration: a pipe with nobody writing would hold the
// open for ever, a device would be read without end. Each is one that cannot be
// opened, at once (a child process, which a hang would end by its alarm).
TEST_F(Configuration, OnlyARegularFileIsOpened) {
  std::string fifo = Path("pipe.tnv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& special : {fifo, std::string("/dev/zero"), std::string("/dev/urandom"), dir}) {
    auto child = [&] {
      ::alarm(10);
      MainConsole.Init();  // the forked process has a thread id of its own
      MainConsole.AttachRichEdit(&console);
      bool lu = LireConfiguration(special);
      bool said = Messages() == "impossible d'ouvrir " + special + "\n";
      std::_Exit(!lu && said && Count() == 0 ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "") << special;
  }
}

TEST_F(Configuration, AShortHeaderLoadsNothingAndKeepsTheSwitchesItLacks) {
  JournalConfig = 1;
  JournalRtfConfig = 1;
  Load(EnTete(2, 0, 0, 1).substr(0, 9));  // the mark, the version and the first switch
  EXPECT_EQ(JournalConfig, 0);
  EXPECT_EQ(JournalRtfConfig, 1);
  Load(EnTete(2, 1, 0, 1).substr(0, 12));  // a count cut short reads as none
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Messages(), "");
}

TEST_F(Configuration, TextsThatCannotBeCarriedAreRefusedWithoutBreakingTheRest) {
  Reglable* a = Add("too long");
  a->Source = std::string(LongueurTexteMax + 1, 'x');
  a->Destination = "two\nlines";
  a->Inclus = "*.doc";
  a->Forcer = 1;
  Reglable* b = Add("next");
  b->Source = "/next";
  EcrireConfiguration(Path("a.tnv"));
  EXPECT_EQ(Occurrences(Messages(), "Erreur écriture\n"), 1);
  ViderDefinitions();
  console.Clear();
  LireConfiguration(Path("a.tnv"));
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Set(0)->GetSource(), "") << "a refused text is left out, never cut";
  EXPECT_EQ(Set(0)->GetDestination(), "");
  EXPECT_EQ(Set(0)->GetInclus(), "*.doc");
  Set(0)->VersOptions();
  EXPECT_EQ(options_travail.Forcer, 1);
  EXPECT_EQ(Set(1)->GetSource(), "/next");
}

TEST_F(Configuration, OverLongLinesOfAForeignFileAreNotCut) {
  Load(EnTete(2, 0, 0, 2) + Enregistrement({"a", std::string(5000, 'p'), "/dest", "*.*", "", ""}, kOctetsDefaut) +
       Enregistrement({"b", std::string(LongueurTexteMax + 1, 'q'), "", "", "", ""}, kOctetsDefaut));
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Occurrences(Messages(), "Erreur lecture\n"), 2);
  EXPECT_EQ(Set(0)->GetSource(), "");
  EXPECT_EQ(Set(0)->GetDestination(), "/dest");
  EXPECT_EQ(Set(1)->GetNom(), "b");
  EXPECT_EQ(Set(1)->GetSource(), "");
}

TEST_F(Configuration, WritingReplacesTheFileWholeOrNotAtAll) {
  const std::string path = Path("a.tnv");
  testenv::WriteFile(path, "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(symlink(path.c_str(), Path("link.tnv").c_str()), 0);
  Add("one");
  EcrireConfiguration(Path("link.tnv"));
  struct stat st;
  ASSERT_EQ(lstat(Path("link.tnv").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link still points at the configuration";
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  const off_t temp = static_cast<off_t>(std::string(std::getenv("TEMP")).size());
  EXPECT_EQ(st.st_size, 14 + 4 + (temp + 1) * 2 + 4 + 8 + 1 + 11);
  int entries = 0;
  for (const char* n : {"a.tnv", "link.tnv"}) entries += testenv::Exists(Path(n));
  EXPECT_EQ(entries, 2);

  // A read-only configuration is refused as it would be on Windows, even to root.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string before = testenv::ReadFile(path);
  Add("two");
  EcrireConfiguration(path);
  EXPECT_EQ(testenv::ReadFile(path), before);
  EcrireConfiguration(Path("no/such/folder/x.tnv"));
  EcrireConfiguration(dir);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EcrireConfiguration("");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  EcrireConfiguration(Path("pipe"));
  ASSERT_EQ(lstat(Path("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "a special file is not replaced by a plain one";
  EXPECT_EQ(Messages(), "impossible d'ouvrir " + path + "\nimpossible d'ouvrir " + Path("no/such/folder/x.tnv") +
                            "\nimpossible d'ouvrir " + dir + "\nimpossible d'ouvrir \nimpossible d'ouvrir " +
                            Path("pipe") + "\n");
}

TEST_F(Configuration, NoTemporaryFileIsLeftBeside) {
  Add("one");
  EcrireConfiguration(Path("a.tnv"));
  EcrireConfiguration(Path("a.tnv"));
  std::vector<std::string> listing;
  for (const auto& e : std::filesystem::directory_iterator(dir)) listing.push_back(e.path().filename().string());
  EXPECT_EQ(listing, std::vector<std::string>{"a.tnv"});
}

TEST_F(Configuration, TheCopyTakesEverythingButTheName) {
  Reglable* a = Add("source");
  a->Source = "/s";
  a->RepertoiresExclus = "/s/x";
  a->Detruire = 0;
  a->Forcer = 1;
  a->DelRestaure = 1;
  TDefinition copy(a, "Nouvelle sauvegarde");
  EXPECT_EQ(copy.GetNom(), "Nouvelle sauvegarde");
  std::string expected = Record(a);
  expected.replace(0, 6, "Nouvelle sauvegarde");
  EXPECT_EQ(Record(&copy), expected);
}

TEST_F(Configuration, VersOptionsCopiesTheSetAndTheSwitchesOnly) {
  Reglable* a = Add("a");
  a->CopierVerifier = 1;
  a->Detruire = 1;
  a->ResetReadOnly = 1;
  a->Compression = 1;
  a->Synchronisation = 1;
  a->UneHeure = 1;
  a->DeuxSecondes = 1;
  a->Reduit = 1;
  a->Forcer = 1;
  JournalConfig = 1;
  JournalRtfConfig = 1;
  options_travail.Action = 7;
  options_travail.Comparer = 7;
  options_travail.IgnorerExtension = 7;
  options_travail.Trace = 7;
  options_travail.Stop = 7;
  a->VersOptions();
  const auto& o = options_travail;
  for (std::uint8_t v : {o.Detruire, o.CopierVerifier, o.Synchronisation, o.Compression, o.ResetReadOnly, o.Reduit,
                         o.Journal, o.JournalRtf, o.UneHeure, o.DeuxSecondes, o.Forcer})
    EXPECT_EQ(v, 1);
  for (std::uint8_t v : {o.Action, o.Comparer, o.IgnorerExtension, o.Trace, o.Stop.load()}) EXPECT_EQ(v, 7);
  options_travail.Stop = 0;
}

TEST(Definitions, EmptyingBeforeAListIsKnownDoesNothing) {
  InitListeDefinitions(nullptr);
  ViderDefinitions();
  LireConfiguration(testenv::Root() + "/none.tnv");
  TDefinition d;
  EXPECT_EQ(d.GetExclus(), "obj,exe");
  EXPECT_EQ(d.GetSousRepertoires(), 1);
}

// ---------------------------------------------------------------- the legacy outline

std::string Enfants(const std::vector<std::string>& enfants) {
  std::string s;
  for (const auto& e : enfants) s += "\t" + e + "\n";
  return s;
}

TEST_F(Configuration, LegacyOutlineWithEveryChild) {
  Load("Mes documents\n" +
       Enfants({"/src", "/dst", "*.doc", "bak,tmp", "oui", "oui", "oui", "toujours", "oui", "oui", "oui", "ignored",
                "oui", "oui", "oui", "oui", "/src/cache"}) +
       "Second\n");
  EXPECT_EQ(Messages(), "");
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(box->Items->Get(0), "Mes documents");
  EXPECT_EQ(Record(Set(0)), Enregistrement({"Mes documents", "/src", "/dst", "*.doc", "bak,tmp", "/src/cache"},
                                           std::string("\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x00", 11)));
  EXPECT_EQ(JournalConfig, 1);
  EXPECT_EQ(
      Record(Set(1)),
      Enregistrement({"Second", std::getenv("TEMP"), std::getenv("TEMP"), "*.*", "*.obj,*.exe", ""}, kOctetsDefaut));
  EXPECT_EQ(box->ComponentCount(), 0) << "the temporary tree view is gone";
}

struct Legacy {
  const char* what;
  std::vector<std::string> enfants;
  int child;  // which option the case is about, by its place in the record's bytes
  int expected;
};

void PrintTo(const Legacy& l, std::ostream* os) { *os << l.what; }

class LegacyWord : public Configuration, public ::testing::WithParamInterface<Legacy> {};

TEST_P(LegacyWord, SetsTheOptionItsChildNames) {
  Load("set\n" + Enfants(GetParam().enfants));
  ASSERT_EQ(Count(), 1);
  const std::string record = Record(Set(0));
  EXPECT_EQ(
      static_cast<int>(static_cast<unsigned char>(record[record.size() - 11 + static_cast<size_t>(GetParam().child)])),
      GetParam().expected);
}

const std::vector<std::string> k4 = {"a", "b", "c", "d"};
std::vector<std::string> With(std::vector<std::string> v, std::vector<std::string> more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// Byte places in a record: 0 SousRepertoires, 1 Compression, 3 Detruire.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyWord,
    ::testing::Values(Legacy{"oui gives subfolders", With(k4, {"oui"}), 0, 1},
                      Legacy{"Oui does not", With(k4, {"Oui"}), 0, 0}, Legacy{"no child 4 keeps the default", k4, 0, 1},
                      Legacy{"NON is no compression", With(k4, {"oui", "NON"}), 1, 0},
                      Legacy{"Non too", With(k4, {"oui", "Non"}), 1, 0},
                      Legacy{"oui compresses", With(k4, {"oui", "oui"}), 1, 1},
                      Legacy{"anything else compresses", With(k4, {"oui", "nope"}), 1, 1},
                      Legacy{"toujours always deletes", With(k4, {"oui", "non", "non", "toujours"}), 3, 1},
                      Legacy{"oui asks first", With(k4, {"oui", "non", "non", "oui"}), 3, 2},
                      Legacy{"non never deletes", With(k4, {"oui", "non", "non", "non"}), 3, 0},
                      Legacy{"Toujours never deletes", With(k4, {"oui", "non", "non", "Toujours"}), 3, 0}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

TEST_F(Configuration, LegacyExclusionsBecomeMasksUpToElevenChildren) {
  std::vector<std::string> eleven = {"/s", "/d", "*.*", "obj,exe", "oui", "non", "non", "non", "non", "non", "non"};
  Load("onze\n" + Enfants(eleven) + "douze\n" + Enfants(With(eleven, {"x"})) + "aucun\n" + "vide\n" +
       Enfants({"/s", "/d", "*.*", ""}));
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Set(0)->GetExclus(), "*.obj,*.exe");
  EXPECT_EQ(Set(1)->GetExclus(), "obj,exe");
  EXPECT_EQ(Set(2)->GetExclus(), "*.obj,*.exe");
  EXPECT_EQ(Set(3)->GetExclus(), "");
}

TEST_F(Configuration, LegacyEmptyLineMakesASetAndChildThirteenDecidesTheLog) {
  JournalRtfConfig = 1;
  std::vector<std::string> journalOui(13, "x");
  journalOui.push_back("oui");
  std::vector<std::string> journalNon(13, "x");
  journalNon.push_back("non");
  Load("premier\n" + Enfants(journalOui) + "\n" + Enfants({"/vide"}) + "dernier\n" + Enfants(journalNon) + "sans\n");
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Set(1)->GetNom(), "");
  EXPECT_EQ(Set(1)->GetSource(), "/vide");
  EXPECT_EQ(Set(1)->GetExclus(), "*.obj,*.exe");
  EXPECT_EQ(JournalConfig, 0) << "the last set with a child 13 decides";
  EXPECT_EQ(JournalRtfConfig, 1);
  for (int i = 0; i < Count(); ++i) {
    Set(i)->VersOptions();
    EXPECT_EQ(options_travail.Forcer, 0);
  }
}

// What is no outline is no configuration: a text with no line below another, or a
// binary configuration whose first bytes were damaged (its NUL bytes would end the
// outline before its first set).
TEST_F(Configuration, ATextWithoutFieldsOrWithNulBytesIsNoOutline) {
  for (const std::string& bytes :
       {std::string("a note\nthat is no configuration\n"), std::string("\x01\0\0A\x02\0\0\0\x01\0", 10),
        std::string("premier\n\t/src\n\0\n", 17)}) {
    testenv::WriteFile(Path("a.tnv"), bytes);
    EXPECT_FALSE(LireConfiguration(Path("a.tnv")));
    EXPECT_EQ(Count(), 0);
  }
}

TEST_F(Configuration, LegacyOutlineTwoLevelsTooDeepAddsNothing) {
  Add("kept");
  Load("premier\n\t\tdeux tabulations\n");
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(box->ComponentCount(), 0);
}

// ---------------------------------------------------------------- hostile files

TEST_F(Configuration, RandomAndMutatedFilesNeverCrash) {
  std::string good = EnTete(2, 1, 1, 2) + Enregistrement(kTextesDefaut, kOctetsDefaut) +
                     Enregistrement({"b", "/x", "/y", "*", "", ""}, kOctetsDefaut);
  const std::string outline = "set\n\t/s\n\t/d\n\t*.*\n\tobj\n\toui\nautre\n\t/t\n";
  unsigned x = 7;
  auto next = [&] {
    x = x * 1103515245 + 12345;
    return x >> 8;
  };
  for (int round = 0; round < 400; ++round) {
    std::string bytes = round % 3 == 0 ? outline : good;
    if (round % 5 == 4) {
      bytes.clear();
      for (unsigned n = next() % 300; n > 0; --n) bytes += static_cast<char>(next());
    }
    for (int edits = 1 + round % 5; edits > 0 && !bytes.empty(); --edits) {
      size_t at = next() % bytes.size();
      switch (next() % 4) {
        case 0:
          bytes[at] = static_cast<char>(next());
          break;
        case 1:
          bytes.erase(at, 1 + next() % 6);
          break;
        case 2:
          bytes.insert(at, 1, "\n\t \r\0\xff"[next() % 6]);
          break;
        default:
          bytes.resize(at);
          break;
      }
    }
    Load(bytes, "fuzz.tnv");
    ASSERT_LE(Count(), 50) << "round " << round;
    ViderDefinitions();
  }
}

}  // namespace

#include "sets/Definition.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/Config.h"
#include "engine/console.h"
#include "platform/vcl/ListBox.h"
#include "platform/vcl/Memo.h"
#include "platform/win32/Replacement.h"
#include "tests/common/Reglable.h"
#include "tests/common/SmallDisk.h"
#include "tests/common/TestEnv.h"

namespace {

// The low byte goes first: -5 gives FB FF FF FF. Converting to unsigned before the shifts keeps
// negative values well defined, and building from a brace list keeps zero bytes, where a C string
// would end at the first one.
std::string Le32(std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  return std::string{static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                     static_cast<char>(u >> 24)};
}

// Fourteen bytes: the mark at 0 to 3, the version at 4 to 7, the switches at 8 and 9, the count at
// 10 to 13. The casts to char append one raw byte per switch. Tests that cut a header short rely
// on these places.
std::string EnTete(std::int32_t version, int journal, int rtf, std::int32_t nombre) {
  return Le32(0) + Le32(version) + static_cast<char>(journal) + static_cast<char>(rtf) + Le32(nombre);
}

// A set record: six texts, then the option bytes as given (10 or 11).
std::string Enregistrement(const std::vector<std::string>& textes, const std::string& octets) {
  std::string r;
  // An empty text still gives its newline, so the place of a line tells which text it is. The
  // option bytes follow the sixth newline directly and have no end mark of their own.
  for (const auto& t : textes) r += t + "\n";
  return r + octets;
}

// A default set as the earlier program stored it: its folder texts are read as they stand.
const std::vector<std::string> kTextesDefaut = {"Nouvelle sauvegarde", "c:\\temp", "c:\\temp", "*.*", "obj,exe", ""};
// The length is passed because the literal holds zero bytes; without it the string would stop
// after its first byte. Byte 0 is 1, byte 3 is 2 and the others are 0.
const std::string kOctetsDefaut("\x01\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00", 11);

// A set as the file holds it: its record.
std::string Record(const TDefinition* d) {
  // The set goes through an unnamed temporary file, which disappears when closed. The rewind is
  // required between writing and reading the same stream, and c is an int so that a byte FF is not
  // mistaken for the end of the file.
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
    // What the reader and the writer report lands in this control, and Messages() reads it back.
    MainConsole.AttachRichEdit(&console);
    InitListeDefinitions(box);
    JournalConfig = JournalRtfConfig = 0;
    dir = testenv::MakeDir("config");
  }
  void TearDown() override {
    // The list is emptied while the form and its box still exist. The console is then detached
    // because MainConsole outlives the fixture and would otherwise keep a pointer to a destroyed
    // member.
    ViderDefinitions();
    MainConsole.AttachRichEdit(nullptr);
  }

  std::string Path(const std::string& name) const { return dir + "/" + name; }
  std::string Messages() const { return console.Text(); }
  int Count() const { return box->Count(); }
  // Gives null when the object stored beside the entry is not a TDefinition.
  TDefinition* Set(int i) const { return dynamic_cast<TDefinition*>(box->Items->Objects(i)); }
  // The returned pointer is the object held by the list, so a test can go on setting its fields
  // after the entry exists. The entry text is passed separately from the field Nom.
  Reglable* Add(const std::string& nom) {
    auto* d = new Reglable;
    d->Nom = nom;
    box->Items->AddObject(nom, d);
    return d;
  }
  // Drops the result of LireConfiguration; ReadWhole is where that result is checked for damaged
  // and complete files.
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
  // The longest text that is still accepted; one character more is refused, as a later test shows.
  b->Source = std::string(LongueurTexteMax, 's');
  // Only a newline ends a text in the file, so a carriage return inside one has to survive the
  // round trip.
  b->Destination = "with\rcarriage return";
  b->Detruire = 0;
  Add("third");
  JournalConfig = 1;
  JournalRtfConfig = 0;
  std::vector<std::string> before;
  for (int i = 0; i < Count(); ++i) before.push_back(Record(Set(i)));

  EcrireConfiguration(Path("a.tnv"));
  const std::string file = testenv::ReadFile(Path("a.tnv"));
  // The list is emptied and both switches are set to the opposite of what was saved. Without this
  // the checks below could pass on values left from before the reading.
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

  // Writing the reloaded sets again must give the same bytes, which also covers the header and the
  // order of the records.
  EcrireConfiguration(Path("b.tnv"));
  EXPECT_EQ(testenv::ReadFile(Path("b.tnv")), file);
}

// In a version 1 file a record ends after ten option bytes. Reading eleven would swallow the d of
// the next name and give "eux", so the name of the second set proves the boundary. The option the
// file lacks reads as 0.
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
  // The writer uses the newer layout whatever was read: two sets, one byte more each, hence the
  // file grows by 2.
  EcrireConfiguration(Path("v2.tnv"));
  EXPECT_EQ(testenv::ReadFile(Path("v2.tnv")).size(), v1.size() + 2) << "one byte more per set once written";
}

struct VersionCase {
  std::int32_t version;
  int optionBytes;
};

class VersionRule : public Configuration, public ::testing::WithParamInterface<VersionCase> {};

// Versions below 2, negative ones included, have ten option bytes, and 2 or more have eleven. The
// second name catches a wrong count either way: one byte too many loses its first letter, one too
// few leaves an 01 in front of it. Forcer is the eleventh byte, so it is 1 only where the file has
// one.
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

TEST_F(Configuration, FilesThatCannotBeReadLeaveTheListAsItWas) {
  Add("kept");
  Load("", "empty.tnv");
  Load("\0\0", "two.tnv");
  LireConfiguration(Path("missing.tnv"));
  LireConfiguration(dir);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Messages(), "erreur de lecture sur " + Path("empty.tnv") + " : fichier trop court\nerreur de lecture sur " +
                            Path("two.tnv") + " : fichier trop court\nerreur de lecture sur " + Path("missing.tnv") +
                            " : non trouvé\nerreur de lecture sur " + dir + " : ce n'est pas un fichier ordinaire\n");
}

// Whether a configuration was read whole: an unattended run must not act on a part of
// one, nor on nothing when it named something. A file that is not read whole is
// damaged: nothing of it reaches the list, the log switches stay, and the console and
// the caller are told what is wrong.
struct Lecture {
  const char* what;
  std::string bytes;
  const char* reason;  // empty when the file reads whole
};

class ReadWhole : public Configuration, public ::testing::WithParamInterface<Lecture> {};

TEST_P(ReadWhole, IsToldAndADamagedFileChangesNothing) {
  Add("kept");
  JournalConfig = JournalRtfConfig = 1;
  testenv::WriteFile(Path("a.tnv"), GetParam().bytes);
  std::string raison = "unchanged";
  bool lu = LireConfiguration(Path("a.tnv"), &raison);
  const std::string reason = GetParam().reason;
  EXPECT_EQ(lu, reason.empty());
  if (reason.empty()) {
    EXPECT_EQ(raison, "unchanged");
    EXPECT_EQ(Messages(), "");
    return;
  }
  EXPECT_EQ(raison, reason);
  EXPECT_EQ(Messages(), "erreur de lecture sur " + Path("a.tnv") + " : " + reason + "\n");
  EXPECT_EQ(console.ColorAt(0), ConsoleRed);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(JournalConfig, 1);
  EXPECT_EQ(JournalRtfConfig, 1);
  EXPECT_EQ(box->ComponentCount(), 0) << "the outline reader's tree view is gone";
}

const std::string kUnEnregistrement = Enregistrement(kTextesDefaut, kOctetsDefaut);
const std::string kUneVersion1 = Enregistrement(kTextesDefaut, kOctetsDefaut.substr(0, 10));

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWhole,
    ::testing::Values(
        Lecture{"two sets", EnTete(2, 0, 0, 2) + kUnEnregistrement + kUnEnregistrement, ""},
        Lecture{"no set", EnTete(2, 1, 1, 0), ""}, Lecture{"version 1", EnTete(1, 0, 0, 1) + kUneVersion1, ""},
        Lecture{"a header of zeros only", std::string(14, '\0'), ""},
        Lecture{"texts of 1021 characters",
                EnTete(2, 0, 0, 1) + Enregistrement(std::vector<std::string>(6, std::string(1021, 'a')), kOctetsDefaut),
                ""},
        Lecture{"legacy outline", "Mes documents\n\t/home/moi\n\t/media/s\n", ""},
        Lecture{"empty", "", "fichier trop court"},
        Lecture{"header cut short", EnTete(2, 0, 0, 1).substr(0, 12), "en-tête coupé par la fin du fichier"},
        Lecture{"header cut after a switch", EnTete(2, 0, 0, 1).substr(0, 9), "en-tête coupé par la fin du fichier"},
        Lecture{"negative count", EnTete(2, 0, 0, -1) + kUnEnregistrement,
                "le nombre de sauvegardes (-1) ne tient pas dans le fichier"},
        Lecture{"a count the file cannot hold", EnTete(2, 0, 0, INT_MAX) + kUnEnregistrement,
                "le nombre de sauvegardes (2147483647) ne tient pas dans le fichier"},
        Lecture{"record cut in its texts", EnTete(2, 0, 0, 1) + "Nom\n/src\n" + std::string(12, '\n'),
                "sauvegarde 1 sur 1, options coupées par la fin du fichier"},
        Lecture{"record cut in a line", EnTete(2, 0, 0, 1) + "Nom\n/src\n/dst\n*.*\nobj" + std::string(11, '\1'),
                "sauvegarde 1 sur 1, fichiers exclus : coupé par la fin du fichier"},
        Lecture{"record cut in its bytes",
                EnTete(2, 0, 0, 1) + kUnEnregistrement.substr(0, kUnEnregistrement.size() - 5),
                "sauvegarde 1 sur 1, options coupées par la fin du fichier"},
        Lecture{"fewer records than counted", EnTete(2, 0, 0, 3) + kUnEnregistrement + kUnEnregistrement,
                "sauvegarde 3 sur 3, nom : coupé par la fin du fichier"},
        Lecture{"a NUL in the included mask",
                EnTete(2, 0, 0, 2) + kUnEnregistrement +
                    Enregistrement({"b", "/s", "/d", std::string("*\0*", 3), "", ""}, kOctetsDefaut),
                "sauvegarde 2 sur 2, fichiers inclus : contient un octet nul"},
        Lecture{
            "a NUL in the excluded masks",
            EnTete(2, 0, 0, 1) + Enregistrement({"a", "/s", "/d", "*.*", std::string("*.o\0", 4), ""}, kOctetsDefaut),
            "sauvegarde 1 sur 1, fichiers exclus : contient un octet nul"},
        Lecture{
            "an over-long excluded folders line",
            EnTete(2, 0, 0, 1) + Enregistrement({"a", "/s", "/d", "*.*", "", std::string(5000, 'p')}, kOctetsDefaut),
            "sauvegarde 1 sur 1, répertoires exclus : plus de 1021 caractères"},
        Lecture{"a line of 1022 characters",
                EnTete(2, 0, 0, 1) + Enregistrement({"a", std::string(1022, 's'), "/d", "*.*", "", ""}, kOctetsDefaut),
                "sauvegarde 1 sur 1, source : plus de 1021 caractères"},
        Lecture{"a count damaged downwards", EnTete(2, 0, 0, 1) + kUnEnregistrement + kUnEnregistrement,
                "des octets suivent la dernière sauvegarde"},
        Lecture{"a count of 0 over a record", EnTete(2, 0, 0, 0) + kUnEnregistrement,
                "des octets suivent la dernière sauvegarde"},
        Lecture{"zeros past the header", std::string(200, '\0'), "des octets suivent la dernière sauvegarde"},
        Lecture{"version 2 records read as version 1", EnTete(1, 0, 0, 1) + kUnEnregistrement,
                "des octets suivent la dernière sauvegarde"},
        Lecture{"version 2 records read as version 1, misaligned",
                EnTete(1, 0, 0, 2) + kUnEnregistrement + kUnEnregistrement,
                "sauvegarde 2 sur 2, nom : contient un octet nul"},
        Lecture{"legacy outline refused", "Mes documents\n\t\t/trop/profond\n", "ce n'est pas une configuration"},
        Lecture{"a note", "a note\nthat is no configuration\n", "ce n'est pas une configuration"}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

// A version 2 file that reads whole comes back byte for byte from a load and a save,
// 8-bit texts and texts at the length limit included.
TEST_F(Configuration, ALoadAndASaveOfAWholeFileIsByteIdentical) {
  for (const std::string& bytes :
       {EnTete(2, 1, 0, 2) + kUnEnregistrement +
            Enregistrement({"caf\xe9", "/d\xe9st", "/x", "*.\xff", "", "/a,/b"}, std::string(11, '\1')),
        EnTete(2, 0, 1, 1) + Enregistrement(std::vector<std::string>(6, std::string(1021, 'a')), kOctetsDefaut),
        EnTete(2, 0, 0, 0)}) {
    testenv::WriteFile(Path("a.tnv"), bytes);
    ViderDefinitions();
    ASSERT_TRUE(LireConfiguration(Path("a.tnv")));
    ASSERT_TRUE(EcrireConfiguration(Path("b.tnv")));
    EXPECT_EQ(testenv::ReadFile(Path("b.tnv")), bytes);
  }
  EXPECT_EQ(Messages(), "");
}

// The peak memory of the process, in kibibytes (the resident high-water mark, which a
// sanitizer's reserved address space does not count in).
long PeakKib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  long kib = -1;
  char line[256];
  while (status && std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  if (status) std::fclose(status);
  return kib;
}

// A damaged file costs no memory beyond its own size: a count of sets far beyond what
// the file holds is refused before anything is read, and records that read well but
// end in a damage are checked before any set is built for them.
TEST_F(Configuration, ADamagedFileIsRefusedWithinItsOwnSizeOfMemory) {
  const std::string minimal = Enregistrement({"", "", "", "", "", ""}, kOctetsDefaut);
  const std::int32_t records = (8 << 20) / static_cast<std::int32_t>(minimal.size());
  std::string body;
  body.reserve(static_cast<size_t>(records) * minimal.size() + 1);
  for (std::int32_t i = 0; i < records; ++i) body += minimal;
  testenv::WriteFile(Path("huge count.tnv"), EnTete(2, 0, 0, INT_MAX) + body);
  testenv::WriteFile(Path("trailing byte.tnv"), EnTete(2, 0, 0, records) + body + "x");
  const long fileKib = static_cast<long>(body.size() >> 10);
  testenv::WriteFile(Path("small.tnv"), EnTete(2, 0, 0, 9) + minimal + "x");
  for (const char* name : {"huge count.tnv", "trailing byte.tnv"}) {
    auto child = [&] {
      MainConsole.Init();  // the forked process has a thread id of its own
      MainConsole.AttachRichEdit(nullptr);
      LireConfiguration(Path("small.tnv"));
      const long before = PeakKib();
      bool lu = LireConfiguration(Path(name));
      const long grown = PeakKib() - before;
      std::fprintf(stderr, "%s: read %d, sets %d, peak grown by %ld KiB for a file of %ld KiB\n", name, lu, Count(),
                   grown, fileKib);
      std::_Exit(!lu && Count() == 0 && before > 0 && grown < fileKib + 16 * 1024 ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "") << name;
  }
  // The same records, whole, are read.
  testenv::WriteFile(Path("whole.tnv"), EnTete(2, 0, 0, 3) + minimal + minimal + minimal);
  EXPECT_TRUE(LireConfiguration(Path("whole.tnv")));
}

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
      bool said = Messages() == "erreur de lecture sur " + special + " : ce n'est pas un fichier ordinaire\n";
      std::_Exit(!lu && said && Count() == 0 ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "") << special;
  }
}

// A configuration holding a text the format cannot keep is not written at all: the
// old file stays byte for byte, and the message names the set and the field.
struct Refus {
  const char* what;
  int set;  // which of the two sets gets the text
  int field;
  std::string text;
  const char* reason;
};

class TextRefused : public Configuration, public ::testing::WithParamInterface<Refus> {};

TEST_P(TextRefused, LeavesTheOldFileAsItWas) {
  Reglable* a = Add("premier");
  Reglable* b = Add("second");
  a->Source = "/a";
  EXPECT_TRUE(EcrireConfiguration(Path("a.tnv")));
  const std::string before = testenv::ReadFile(Path("a.tnv"));
  Reglable* d = GetParam().set == 0 ? a : b;
  std::string* fields[] = {&d->Nom, &d->Source, &d->Destination, &d->Inclus, &d->Exclus, &d->RepertoiresExclus};
  *fields[GetParam().field] = GetParam().text;
  std::string raison;
  EXPECT_FALSE(EcrireConfiguration(Path("a.tnv"), &raison));
  EXPECT_EQ(raison, GetParam().reason);
  EXPECT_EQ(Messages(), "impossible d'enregistrer " + Path("a.tnv") + " : " + GetParam().reason + "\n");
  EXPECT_EQ(testenv::ReadFile(Path("a.tnv")), before);
  std::vector<std::string> listing;
  for (const auto& e : std::filesystem::directory_iterator(dir)) listing.push_back(e.path().filename().string());
  EXPECT_EQ(listing, std::vector<std::string>{"a.tnv"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextRefused,
    ::testing::Values(Refus{"a source of 1119 characters", 0, 1, "/" + std::string(1118, 's'),
                            "sauvegarde 1 « premier », source : plus de 1021 caractères"},
                      Refus{"excluded folders of 1022 characters", 1, 5, std::string(1022, 'x'),
                            "sauvegarde 2 « second », répertoires exclus : plus de 1021 caractères"},
                      Refus{"a line end in the destination", 1, 2, "two\nlines",
                            "sauvegarde 2 « second », destination : contient un saut de ligne ou un octet nul"},
                      Refus{"a NUL in the mask", 0, 3, std::string("*\0*", 3),
                            "sauvegarde 1 « premier », fichiers inclus : contient un saut de ligne ou un octet nul"}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

// An excluded-folders list loaded from an outline may be longer than a line can hold:
// it is kept in the list, and the save says so instead of dropping it.
TEST_F(Configuration, ALongTextFromAnOutlineIsNotSavedAway) {
  const std::string longue = std::string(1100, 'r');
  Load(
      "set\n\t/s\n\t/d\n\t*.*\n\tobj\n\toui\n\tnon\n\tnon\n\tnon\n\tnon\n\tnon\n\tnon\n\tnon\n\tnon\n"
      "\tnon\n\tnon\n\tnon\n\t" +
      longue + "\n");
  ASSERT_EQ(Count(), 1);
  ASSERT_EQ(Set(0)->GetRepertoiresExclus(), longue);
  testenv::WriteFile(Path("b.tnv"), "kept");
  EXPECT_FALSE(EcrireConfiguration(Path("b.tnv")));
  EXPECT_EQ(testenv::ReadFile(Path("b.tnv")), "kept");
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
  // One message for each, with the path and the reason.
  EXPECT_EQ(Messages(), "impossible d'enregistrer " + path + " : accès refusé\nimpossible d'enregistrer " +
                            Path("no/such/folder/x.tnv") + " : non trouvé\nimpossible d'enregistrer " + dir +
                            " : accès refusé\nimpossible d'enregistrer  : non trouvé\nimpossible d'enregistrer " +
                            Path("pipe") + " : accès refusé\n");
  std::string raison;
  EXPECT_FALSE(EcrireConfiguration(path, &raison));
  EXPECT_EQ(raison, "accès refusé");
}

// A disk that fills during the save: the old file stays byte for byte, nothing is left
// beside it, and the one message gives the path and the reason.
TEST_F(Configuration, ASaveOnAFullDiskLeavesTheOldFile) {
  const std::string disque = Path("disque");
  ASSERT_EQ(::mkdir(disque.c_str(), 0700), 0);
  std::string out;
  bool fait = testenv::OnSmallDisk(
      disque,
      [&] {
        MainConsole.Init();  // the forked process has a thread id of its own
        MainConsole.AttachRichEdit(&console);
        Add("petit");
        const std::string path = disque + "/c.tnv";
        if (!EcrireConfiguration(path)) return std::string("the small file was not written");
        const std::string avant = testenv::ReadFile(path);
        for (int i = 0; i < 20; ++i) Add("grand")->Source = std::string(1000, 's');
        std::string raison;
        bool ecrit = EcrireConfiguration(path, &raison);
        int restes = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(disque)) ++restes;
        return std::string(ecrit ? "written" : "refused") + "|" + raison + "|" +
               (testenv::ReadFile(path) == avant ? "kept" : "changed") + "|" + std::to_string(restes) + "|" +
               Messages();
      },
      out);
  if (!fait && out.rfind("no private mount", 0) == 0) GTEST_SKIP() << out;
  ASSERT_TRUE(fait) << out;
  EXPECT_EQ(out, "refused|disque plein|kept|1|impossible d'enregistrer " + disque + "/c.tnv : disque plein\n");
}

TEST_F(Configuration, NoTemporaryFileIsLeftBeside) {
  Add("one");
  // The first call creates the file and the second replaces it; both ways must leave this single
  // entry. With one entry expected, the unspecified order of the directory listing does not
  // matter.
  EcrireConfiguration(Path("a.tnv"));
  EcrireConfiguration(Path("a.tnv"));
  std::vector<std::string> listing;
  for (const auto& e : std::filesystem::directory_iterator(dir)) listing.push_back(e.path().filename().string());
  EXPECT_EQ(listing, std::vector<std::string>{"a.tnv"});
}

// A save cut off for good leaves its new file beside the configuration: the next save of
// that file removes such leftovers of its own pattern, with a word, and nothing else: the
// user's own copies beside it (a dated one, NAME.backup) stay whatever their names.
TEST_F(Configuration, ASaveRemovesTheLeftoversOfSavesCutOff) {
  Add("one");
  for (const char* name :
       {"a.tnv.tarnova-Ab3xYz", "a.tnv.tarnova-000000", "a.tnv.tarnova-Ab3xY", "a.tnv.tarnova-Ab3xYz1",
        "a.tnv.tarnova-Ab-xYz", "b.tnv.tarnova-Ab3xYz", "a.tnv.Ab3xYz", "a.tnv.backup", "a.tnv.241230", "a.tnv"})
    testenv::WriteFile(Path(name), "x");
  ASSERT_EQ(::mkdir(Path("a.tnv.tarnova-dossie").c_str(), 0700), 0);
  EXPECT_TRUE(EcrireConfiguration(Path("a.tnv")));
  std::vector<std::string> listing;
  for (const auto& e : std::filesystem::directory_iterator(dir)) listing.push_back(e.path().filename().string());
  std::sort(listing.begin(), listing.end());
  EXPECT_EQ(listing, (std::vector<std::string>{"a.tnv", "a.tnv.241230", "a.tnv.Ab3xYz", "a.tnv.backup",
                                               "a.tnv.tarnova-Ab-xYz", "a.tnv.tarnova-Ab3xY", "a.tnv.tarnova-Ab3xYz1",
                                               "a.tnv.tarnova-dossie", "b.tnv.tarnova-Ab3xYz"}));
  EXPECT_EQ(Messages(),
            "fichier laissé par un enregistrement interrompu supprimé : " + Path("a.tnv.tarnova-000000") +
                "\nfichier laissé par un enregistrement interrompu supprimé : " + Path("a.tnv.tarnova-Ab3xYz") + "\n");
}

// What a save killed before its rename really leaves is what the next save removes.
TEST_F(Configuration, TheNewFileOfASaveKilledIsRemovedByTheNextSave) {
  Add("one");
  const std::string path = Path("c.tnv");
  ASSERT_TRUE(EcrireConfiguration(path));
  const std::string avant = testenv::ReadFile(path);
  pid_t child = fork();
  if (child == 0) {
    FileReplacement::Rules regles;
    regles.ownFile = true;
    FileReplacement cut;
    // Killed with its new file open: no destructor runs.
    _exit(cut.Open(path.c_str(), regles) ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  int beside = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++beside;
  ASSERT_EQ(beside, 2) << "the cut save's new file";
  EXPECT_EQ(testenv::ReadFile(path), avant);
  EXPECT_TRUE(EcrireConfiguration(path));
  std::vector<std::string> listing;
  for (const auto& e : std::filesystem::directory_iterator(dir)) listing.push_back(e.path().filename().string());
  EXPECT_EQ(listing, std::vector<std::string>{"c.tnv"});
  EXPECT_EQ(Occurrences(Messages(), "fichier laissé par un enregistrement interrompu supprimé : " + path + ".tarnova-"),
            1)
      << Messages();
}

// A name at the system's limit of 255 bytes leaves no room for the new file's mark: the
// new file takes what fits of the name, so that such a configuration is still saved, and
// a leftover of its saves is still known.
TEST_F(Configuration, ANameAtTheSystemsLimitIsSaved) {
  Add("one");
  const std::string nom(255, 'n');
  const std::string reste = std::string(240, 'n') + ".tarnova-Ab3xYz";
  testenv::WriteFile(Path(reste), "x");
  EXPECT_TRUE(EcrireConfiguration(Path(nom))) << Messages();
  EXPECT_EQ(testenv::ReadFile(Path(nom)).size(), 14u + Record(Set(0)).size());
  EXPECT_FALSE(testenv::Exists(Path(reste)));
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
  // The six letters of "source" are replaced and the newline after them stays, so everything else
  // in the record must match byte for byte.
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
  // The value 7 marks the fields that belong to the run and not to the set. VersOptions must leave
  // them at 7 while the others become 1, the two log switches coming from the globals.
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
  // options_travail is shared with later tests, so the stop request is taken back.
  options_travail.Stop = 0;
}

// Runs without the fixture, with a null list: emptying and reading a missing file must both cope
// with that. A set built directly excludes "obj,exe", whereas one from an outline without children
// gets "*.obj,*.exe".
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

// Lets the test framework print the case by its description instead of dumping its bytes.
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

// Fills children 0 to 3, so the words added by With start at child 4. Matching is exact on letter
// case: child 4 accepts only "oui", while child 7 gives 1 for "toujours", 2 for "oui" and 0 for
// the other words tried.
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
  // With up to eleven children "obj,exe" becomes "*.obj,*.exe"; the twelfth child marks an outline
  // whose exclusions are kept as written. An empty exclusion stays empty and does not turn into a
  // lone mask.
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
  // Thirteen fillers occupy children 0 to 12, so the word added lands at 13. The first set turns
  // the log on, the third turns it off, and the last has no child 13 and leaves it off.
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

// ---------------------------------------------------------------- hostile files

TEST_F(Configuration, RandomAndMutatedFilesNeverCrash) {
  std::string good = EnTete(2, 1, 1, 2) + Enregistrement(kTextesDefaut, kOctetsDefaut) +
                     Enregistrement({"b", "/x", "/y", "*", "", ""}, kOctetsDefaut);
  const std::string outline = "set\n\t/s\n\t/d\n\t*.*\n\tobj\n\toui\nautre\n\t/t\n";
  // A fixed seed makes each run try the same files, so a failing round can be repeated. Unsigned
  // overflow wraps by definition, and the shift drops the low bits, which repeat quickly in this
  // kind of generator.
  unsigned x = 7;
  auto next = [&] {
    x = x * 1103515245 + 12345;
    return x >> 8;
  };
  for (int round = 0; round < 400; ++round) {
    std::string bytes = round % 3 == 0 ? outline : good;
    // Every fifth round starts from up to 299 random bytes; the others damage one of the two valid
    // files.
    if (round % 5 == 4) {
      bytes.clear();
      for (unsigned n = next() % 300; n > 0; --n) bytes += static_cast<char>(next());
    }
    // The check for empty comes before the modulo by the size, which a truncation or an erasure
    // may have brought to zero.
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
    // A damaged count may be enormous, so this bound checks that the number of sets follows the
    // data present and not the announced figure.
    ASSERT_LE(Count(), 50) << "round " << round;
    ViderDefinitions();
  }
}

}  // namespace

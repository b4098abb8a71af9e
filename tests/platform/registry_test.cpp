#include "platform/vcl/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "tests/common/TestEnv.h"
#include "tests/common/Unprivileged.h"

namespace {

// The variable must be set before this is called: getenv returns null otherwise, and a std::string
// cannot be built from null.
std::string RegistryDir() { return std::getenv("TARNOVA_REGISTRY_DIR"); }
std::string UserHive() { return RegistryDir() + "/user.reg"; }

// Skips names that begin with a dot, which covers "." and "..". A directory that cannot be opened
// gives an empty set.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// What the damaged copies beside the user's hive hold, in the order of their names.
std::vector<std::string> DamagedCopies() {
  std::vector<std::string> copies;
  for (const std::string& name : FilesIn(RegistryDir()))
    if (name.rfind("user.reg.damaged-", 0) == 0) copies.push_back(testenv::ReadFile(RegistryDir() + "/" + name));
  return copies;
}

// Whether a key exists below a root, as the Win32 calls see it.
bool KeyThere(HKEY root, const char* key) {
  HKEY opened;
  if (RegOpenKeyA(root, key, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// Holds the two characters that need escaping in a hive, backslash and quote, along with a
// two-byte UTF-8 letter that must pass through unchanged.
const std::string kTricky = "c:\\temp\\\"quoted\" caf\xc3\xa9";

TEST(Registry, EveryTypeComesBackAndThePersonCanReadTheHive) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
    reg.WriteString("Echelle", "100");
    reg.WriteString("Tricky", kTricky);
    reg.WriteString("Lines", "one\ntwo\r\nthree");
    reg.WriteString("Empty", "");
    reg.WriteString("name with \\ and \" in it", "v");
    reg.WriteInteger("Height", 349);
    reg.WriteInteger("Negative", -2);
    reg.WriteInteger("Max", 0x7fffffff);
    reg.WriteBool("French", true);
    reg.WriteBool("Other", false);
  }
  const std::string text = testenv::ReadFile(UserHive());
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Vintor\\Tarnova]\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"Echelle\"=\"100\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"Height\"=dword:0000015d\n"), std::string::npos);
  EXPECT_NE(text.find("\"Tricky\"=\"c:\\\\temp\\\\\\\"quoted\\\" caf\xc3\xa9\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"French\"=dword:00000001\n"), std::string::npos);
  EXPECT_EQ(FilesIn(RegistryDir()), (std::set<std::string>{"user.reg", "user.reg.lock"}))
      << "no temporary file is left behind, only the lock programs running at once take turns on";
  struct stat lock {};
  ASSERT_EQ(stat((RegistryDir() + "/user.reg.lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_mode & 0777, 0600u) << "no other user can open it, and hold it";

  // Another process's view: the same text parsed afresh.
  testenv::WriteFile(UserHive(), text + "\n");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\software\\VINTOR\\tarnova", false)) << "key names ignore letter case";
  EXPECT_EQ(reg.ReadString("Echelle"), "100");
  EXPECT_EQ(reg.ReadString("Tricky"), kTricky);
  EXPECT_EQ(reg.ReadString("Lines"), "one\ntwo\r\nthree");
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_TRUE(reg.ValueExists("Empty"));
  EXPECT_EQ(reg.ReadString("name with \\ and \" in it"), "v");
  EXPECT_EQ(reg.ReadInteger("height"), 349);
  EXPECT_EQ(reg.ReadInteger("Negative"), -2);
  EXPECT_EQ(reg.ReadInteger("Max"), 0x7fffffff);
  EXPECT_TRUE(reg.ReadBool("French"));
  EXPECT_FALSE(reg.ReadBool("Other"));
  EXPECT_EQ(reg.GetDataType("Echelle"), rdString);
  EXPECT_EQ(reg.GetDataType("Height"), rdInteger);
  EXPECT_EQ(reg.GetDataType("Missing"), rdUnknown);
}

TEST(Registry, ReadsOfMissingValuesOrOfAnotherTypeFailAsTheClassLibraryDoes) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
  reg.WriteString("Text", "12");
  reg.WriteInteger("Number", 12);
  EXPECT_EQ(reg.ReadString("Missing"), "") << "a missing text reads as empty";
  EXPECT_FALSE(reg.ValueExists("Missing"));
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(reg.ReadBool("Missing"), ERegistryException);
  // No conversion takes place between types: the text "12" is not read as a number, nor the number
  // 12 as a text.
  EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
  EXPECT_THROW(reg.ReadString("Number"), ERegistryException);
  reg.CloseKey();
  EXPECT_EQ(reg.ReadString("Text"), "") << "no key is open";
  EXPECT_THROW(reg.WriteString("Text", "x"), ERegistryException);
}

TEST(Registry, KeysOpenRelativeToTheOpenKeyOrFromTheRoot) {
  TRegistry reg;
  // Without the create flag a failed open must leave nothing behind, not even the first part of
  // the path.
  EXPECT_FALSE(reg.OpenKey("Software\\Vintor", false));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software"));
  ASSERT_TRUE(reg.OpenKey("Software\\Vintor", true));
  ASSERT_TRUE(reg.OpenKey("Tarnova", true)) << "relative to the open key";
  reg.WriteInteger("x", 1);
  EXPECT_TRUE(KeyThere(HKEY_CURRENT_USER, "Software\\Vintor\\Tarnova"));
  // The value x lives in Tarnova, one level further down, so its absence here proves that the
  // leading backslash really moved to Software\Vintor.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Vintor", false)) << "from the root";
  EXPECT_FALSE(reg.ValueExists("x"));
  ASSERT_TRUE(reg.OpenKey("Tarnova", false));
  EXPECT_EQ(reg.ReadInteger("x"), 1);
  reg.CloseKey();
  EXPECT_FALSE(reg.OpenKey("Tarnova", false)) << "with no key open, from the root";
}

TEST(Registry, Win32CallsKeepTheirContracts) {
  HKEY key, sub;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "A\\B", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegCreateKeyA(key, "C", &sub), ERROR_SUCCESS);
  const char text[] = "hello";
  ASSERT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // With no buffer the call only reports type and size. The size is 6, since the terminating zero
  // is stored with "hello".
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, sizeof text);
  BYTE small[3];
  // The size goes in as the room available, 3, and comes back as the room needed, 6, together with
  // ERROR_MORE_DATA.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(RegQueryValueExA(key, "w", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  const BYTE binary[] = {0, 1, 0xff, '\n', '"'};
  // The empty name is the key's default value, which the file shows as "@" instead of a quoted
  // name.
  EXPECT_EQ(RegSetValueExA(key, "", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "odd", 0, 7, binary, sizeof binary), ERROR_SUCCESS);

  // Just enough room for "C" and its terminating zero.
  char name[2];
  EXPECT_EQ(RegEnumKeyA(key, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "C");
  EXPECT_EQ(RegEnumKeyA(key, 1, name, sizeof name), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  EXPECT_EQ(RegDeleteKeyA(key, "C"), ERROR_SUCCESS);
  // Deleting the key does not close handles to it: sub can no longer be written through, yet it
  // still has to be closed, once. The second close finds an invalid handle.
  EXPECT_EQ(RegSetValueExA(sub, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(sub), ERROR_INVALID_HANDLE);
  // Two backslashes in a row make an empty key name. A line break is refused too, as a key's name
  // has to fit on one line of the hive file.
  EXPECT_EQ(RegCreateKeyA(key, "bad\\\\name", &sub), ERROR_BADKEY);
  EXPECT_EQ(RegCreateKeyA(key, "line\nend", &sub), ERROR_BADKEY);

  // Binary and unknown types survive a fresh read of the file.
  std::string text2 = testenv::ReadFile(UserHive());
  // The bytes 0, 1, 255, 10 and 34 in hexadecimal; line feed and quote need no escaping in this
  // form.
  EXPECT_NE(text2.find("@=hex:00,01,ff,0a,22\n"), std::string::npos) << text2;
  testenv::WriteFile(UserHive(), text2 + "\n");
  BYTE back[8];
  size = sizeof back;
  // This handle was opened before the file was rewritten, so it must still find its key once the
  // hive has been read again.
  ASSERT_EQ(RegQueryValueExA(key, "odd", nullptr, &type, back, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size),
            std::string(reinterpret_cast<const char*>(binary), sizeof binary));
  RegCloseKey(key);
}

TEST(Registry, AHiveWrittenByAPersonIsRead) {
  // Brings together what an editor may leave in the file: a UTF-8 byte order mark, CRLF line ends,
  // a comment line, and hex data carried over a line by a backslash. The two parts of Blob, 01,02
  // and 03, make the three bytes expected below.
  testenv::WriteFile(UserHive(),
                     "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                     "; settings\r\n"
                     "[HKEY_CURRENT_USER\\Software\\Vintor\\Tarnova]\r\n"
                     "\"TailleHistorique\"=dword:00000002\r\n"
                     "\"Emplacement0\"=\"/home/a.tnv\"\r\n"
                     "\"Blob\"=hex:01,02,\\\r\n"
                     "  03\r\n");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", false));
  EXPECT_EQ(reg.ReadInteger("TailleHistorique"), 2);
  EXPECT_EQ(reg.ReadString("Emplacement0"), "/home/a.tnv");
  HKEY key;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Vintor\\Tarnova", &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 3u);
  RegCloseKey(key);
}

// One broken hive for the parameterised test. The content is a std::string because it may contain
// zero bytes.
struct Damaged {
  const char* what;
  std::string bytes;
};

// GoogleTest calls this to print a parameter, so a failure shows the short label and not thousands
// of raw bytes.
void PrintTo(const Damaged& d, std::ostream* os) { *os << d.what; }

class DamagedHive : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedHive, ReadsAsEmptyWithOneWarningAndIsKeptAside) {
  testenv::WriteFile(UserHive(), GetParam().bytes);
  ::testing::internal::CaptureStderr();
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software\\Vintor\\Tarnova", false));
  EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software"));
  ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
  EXPECT_FALSE(reg.ValueExists("Echelle"));
  reg.WriteString("Echelle", "50");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("user.reg"), std::string::npos) << err;
  EXPECT_EQ(err.find("user.reg"), err.rfind("user.reg")) << "one warning: " << err;
  EXPECT_EQ(DamagedCopies(), std::vector<std::string>{GetParam().bytes});
  EXPECT_EQ(reg.ReadString("Echelle"), "50");
}

// The seed is fixed, so each run gets the same 4096 bytes. Unsigned arithmetic wraps without
// error, and bits 16 to 23 of each state make the next byte.
std::string RandomBytes() {
  std::string s;
  unsigned x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1103515245 + 12345;
    s += static_cast<char>(x >> 16);
  }
  return s;
}

// A valid header, so that the cases built on it are rejected for what follows and not for the
// first line.
const std::string kHead = "Windows Registry Editor Version 5.00\n\n";

// Apart from the random bytes, each case breaks one rule of the format, such as a dword with two
// digits instead of eight. The last case needs its explicit length of 26, as the string would
// otherwise end at the first zero: 22 characters of key line, three written zeros and the
// literal's own terminator. The labels are turned into test names by the function at the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHive,
    ::testing::Values(Damaged{"random", RandomBytes()}, Damaged{"no header", "[HKEY_CURRENT_USER\\Software]\n"},
                      Damaged{"value before key", kHead + "\"a\"=\"b\"\n"},
                      Damaged{"other root", kHead + "[HKEY_LOCAL_MACHINE\\Software]\n"},
                      Damaged{"unclosed text", kHead + "[HKEY_CURRENT_USER\\S]\n\"a\"=\"b\n"},
                      Damaged{"short dword", kHead + "[HKEY_CURRENT_USER\\S]\n\"a\"=dword:12\n"},
                      Damaged{"bad hex", kHead + "[HKEY_CURRENT_USER\\S]\n\"a\"=hex:1,zz\n"},
                      Damaged{"empty key name", kHead + "[HKEY_CURRENT_USER\\S\\\\T]\n"},
                      Damaged{"nul bytes", kHead + std::string("[HKEY_CURRENT_USER\\S]\n\0\0\0", 26)}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

TEST(Registry, AnUnreadableHiveReadsAsEmpty) {
  testenv::MakeDir("unused");
  ASSERT_EQ(mkdir(UserHive().c_str(), 0700), 0);  // a folder where the file should be
  ::testing::internal::CaptureStderr();
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("Software", false));
  // Failure to write is reported by the return value, as a missing key is, and not by an
  // exception.
  EXPECT_FALSE(reg.OpenKey("Software", true)) << "nothing can be written over a folder";
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("user.reg"), std::string::npos);
}

// A key under HKEY_USERS.
std::string UserKey(const std::string& user, const char* below) { return user + below; }

TEST(Registry, MachineAndUsersHivesAreSeparateFiles) {
  TRegistry machine;
  // The other object keeps its default root, the current user, and so must not see the key created
  // here.
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey("Software\\Vintor\\Tarnova", true));
  machine.WriteBool("French", false);
  EXPECT_NE(testenv::ReadFile(RegistryDir() + "/machine.reg").find("[HKEY_LOCAL_MACHINE\\Software\\Vintor\\Tarnova]"),
            std::string::npos);
  TRegistry user;
  EXPECT_FALSE(user.OpenKey("Software\\Vintor\\Tarnova", false));
  ASSERT_TRUE(user.OpenKey("Software\\Vintor\\Tarnova", true));

  testenv::WriteFile(RegistryDir() + "/users/zoe.reg",
                     kHead + "[HKEY_USERS\\zoe\\Software\\Vintor\\Tarnova]\n\"French\"=dword:00000000\n");
  TStringList names;
  char name[256];
  // Counts up until the call stops succeeding, which is how the end of the list is reported.
  for (DWORD i = 0; RegEnumKeyA(HKEY_USERS, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.Add(name);
  ASSERT_EQ(names.Count(), 2);
  EXPECT_GE(names.IndexOf("zoe"), 0);
  // The list holds zoe and the current user in no assumed order, so the name that is not zoe is
  // the current user's.
  const std::string me = names[names.IndexOf("zoe") == 0 ? 1 : 0];
  // Every user's key, as an uninstall removes them.
  for (int i = 0; i < names.Count(); ++i)
    EXPECT_EQ(RegDeleteKeyA(HKEY_USERS, UserKey(names[i], "\\Software\\Vintor\\Tarnova").c_str()), ERROR_SUCCESS)
        << names[i];
  // The key was removed through HKEY_USERS but is looked up through the current user's root: both
  // must lead to the same hive. The leading backslash is needed because this object still has the
  // deleted key open.
  EXPECT_FALSE(user.OpenKey("\\Software\\Vintor\\Tarnova", false));
  EXPECT_EQ(testenv::ReadFile(RegistryDir() + "/users/zoe.reg").find("Tarnova"), std::string::npos);
  // Only the last key of the path was deleted; its parent stays.
  EXPECT_TRUE(KeyThere(HKEY_USERS, UserKey(me, "\\Software\\Vintor").c_str()));
  HKEY key;
  // A user without a hive does not get one by having a key created under the name.
  EXPECT_NE(RegCreateKeyA(HKEY_USERS, "nobody\\Software", &key), ERROR_SUCCESS);
}

}  // namespace

namespace {

// Mutations of a good hive: whatever the bytes, a read never crashes, and a file taken
// as damaged gives no values at all, never some made out of what is left of it.
TEST(Registry, MutatedHivesNeverCrashAndADamagedOneGivesNoValues) {
  const std::string good = kHead +
                           "[HKEY_CURRENT_USER\\Software\\Vintor\\Tarnova]\n"
                           "\"TailleHistorique\"=dword:00000002\n\"Emplacement0\"=\"/a \\\\ \\\"b\\\"\"\n"
                           "\"Blob\"=hex:01,02,\\\n  03\n@=hex(7):41,00\n";
  unsigned x = 99;
  int damaged = 0, read = 0;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = good;
    for (int edits = 1 + round % 4; edits > 0; --edits) {
      x = x * 1103515245 + 12345;
      size_t at = (x >> 8) % bytes.size();
      switch ((x >> 4) % 3) {
        case 0:
          bytes[at] = static_cast<char>(x >> 20);
          break;
        case 1:
          bytes.erase(at, 1 + (x >> 24) % 8);
          break;
        default:
          bytes.insert(at, 1, "\\\"[]=,\n\r:"[(x >> 20) % 9]);
      }
    }
    testenv::WriteFile(UserHive(), bytes + std::string(static_cast<size_t>(round % 7), '\n'));
    ::testing::internal::CaptureStderr();
    TRegistry reg;
    bool opened = reg.OpenKey("Software\\Vintor\\Tarnova", false);
    if (opened) {
      try {
        reg.ReadInteger("TailleHistorique");
      } catch (const ERegistryException&) {
      }
      reg.ReadString("Emplacement0");
    }
    std::string said = ::testing::internal::GetCapturedStderr();
    if (said.find("is damaged") != std::string::npos) {
      ++damaged;
      EXPECT_FALSE(opened) << "a damaged hive reads as empty:\n" << bytes;
    } else {
      ++read;
    }
  }
  // The mutations reach both kinds of file.
  EXPECT_GT(damaged, 0);
  EXPECT_GT(read, 0);
}

}  // namespace

namespace {

const std::string kTarnovaKey = "[HKEY_CURRENT_USER\\Software\\Vintor\\Tarnova]\n";

// Everything a hive's reader said on standard error while body ran.
template <typename Body>
std::string Said(Body body) {
  ::testing::internal::CaptureStderr();
  body();
  return ::testing::internal::GetCapturedStderr();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A second damaged hive is kept beside the first one's copy, not over it.
TEST(Registry, EachDamagedHiveKeepsACopyOfItsOwn) {
  const std::string first = kHead + "[HKEY_CURRENT_USER\\S]\n\"a\"=dword:1\n";
  const std::string second = kHead + "[HKEY_CURRENT_USER\\S]\n\"b\"=\"unclosed\n";
  Said([&] {
    for (const std::string& damaged : {first, second}) {
      testenv::WriteFile(UserHive(), damaged);
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
      reg.WriteString("Echelle", "50");
    }
  });
  EXPECT_EQ(DamagedCopies(), (std::vector<std::string>{first, second}));
}

// A hive kept elsewhere behind a link (a dotfiles set-up) keeps its link at every
// write: the file it leads to is written, and a damaged one is kept aside there.
TEST(Registry, AHiveBehindALinkKeepsItsLinkAndItsTargetIsWritten) {
  const std::string dotfiles = testenv::MakeDir("dotfiles");
  const std::string target = dotfiles + "/user.reg";
  const std::string damaged = kHead + "[HKEY_CURRENT_USER\\S]\n\"b\"=\"unclosed\n";
  for (const std::string& before : {kHead + kTarnovaKey + "\"Echelle\"=\"40\"\n", damaged}) {
    SCOPED_TRACE(before);
    testenv::WriteFile(target, before);
    unlink(UserHive().c_str());
    ASSERT_EQ(symlink(target.c_str(), UserHive().c_str()), 0);
    Said([] {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
      reg.WriteString("Echelle", "50");
      reg.WriteString("Langue", "fr");
    });
    struct stat st;
    ASSERT_EQ(lstat(UserHive().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is still there";
    const std::string written = testenv::ReadFile(target);
    EXPECT_NE(written.find("\"Echelle\"=\"50\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"Langue\"=\"fr\""), std::string::npos) << written;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  std::set<std::string> names = FilesIn(dotfiles);
  EXPECT_EQ(names.size(), 2u) << "the target and the damaged copy beside it, nothing else";
  bool kept = false;
  for (const std::string& name : names)
    if (name.rfind("user.reg.damaged-", 0) == 0) kept = testenv::ReadFile(dotfiles + "/" + name) == damaged;
  EXPECT_TRUE(kept) << "the damaged file is kept beside the link's target";
  EXPECT_EQ(FilesIn(RegistryDir()), (std::set<std::string>{"user.reg", "user.reg.lock"}))
      << "nothing beside the link but the lock";
}

// Permissions decide this case: the hive belongs to root, as after a "sudo tarnova"
// that kept HOME, and the program runs as a user who cannot read it.
TEST(RegistryUnprivileged, AHiveThatCannotBeReadIsSaidOnceAndNeverReplaced) {
  testenv::Unprivileged nobody;
  const std::string hive = nobody.Dir() + "user.reg";
  const std::string text =
      kHead + kTarnovaKey + "\"Echelle\"=\"40\"\n\n[HKEY_CURRENT_USER\\Software\\Other]\n@=\"kept\"\n";
  testenv::WriteFile(hive, text);
  ASSERT_EQ(chmod(hive.c_str(), geteuid() == 0 ? 0600 : 0), 0);
  std::string out;
  TARNOVA_RUN_UNPRIVILEGED(
      nobody,
      [&] {
        std::string folder = nobody.Dir();
        folder.pop_back();
        setenv("TARNOVA_REGISTRY_DIR", folder.c_str(), 1);
        std::string seen;
        std::string err = Said([&] {
          TRegistry reg;
          seen += reg.OpenKey("Software\\Vintor\\Tarnova", false) ? "opened " : "absent ";
          if (reg.OpenKey("Software\\Vintor\\Tarnova", true)) {
            seen += reg.ValueExists("Echelle") ? "value " : "defaults ";
            try {
              reg.WriteString("Echelle", "70");
              seen += "written ";
            } catch (const ERegistryException&) {
              seen += "refused ";
            }
          }
          seen += reg.OpenKey("Software\\Vintor\\Tarnova", true) ? "" : "unwritable";
        });
        return seen + "|" + err;
      },
      out);
  const std::string seen = out.substr(0, out.find('|'));
  const std::string err = out.substr(out.find('|') + 1);
  EXPECT_EQ(seen, "absent unwritable") << out;
  EXPECT_EQ(Count(err, hive), 1u) << err;
  EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
  EXPECT_EQ(testenv::ReadFile(hive), text) << "the file is left as it was";
  EXPECT_EQ(FilesIn(nobody.Dir()), (std::set<std::string>{"user.reg", "user.reg.lock"}))
      << "no damaged copy, no replacement";
}

// A pipe in the hive's place would block the opening until someone writes to it; the
// test holds its other end, so that a reader that opens it anyway is seen replacing it.
TEST(Registry, AHiveThatIsNoRegularFileIsSaidAndPassedOver) {
  testenv::MakeDir("unused");
  ASSERT_EQ(mkfifo(UserHive().c_str(), 0600), 0);
  int writer = open(UserHive().c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::string err = Said([] {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
    EXPECT_FALSE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
  });
  close(writer);
  EXPECT_EQ(Count(err, UserHive()), 1u) << err;
  EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
  struct stat st;
  ASSERT_EQ(lstat(UserHive().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still there";
}

// A loop of links cannot be opened, which says nothing of a hive that may be behind
// it once the link is mended: it is not taken as absent and replaced.
TEST(Registry, AHiveThatCannotBeLookedAtIsSaidAndLeftAsItIs) {
  ASSERT_EQ(symlink("user.reg", UserHive().c_str()), 0);
  std::string err = Said([] {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
    EXPECT_FALSE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
  });
  EXPECT_EQ(Count(err, UserHive()), 1u) << err;
  EXPECT_NE(err.find(std::strerror(ELOOP)), std::string::npos) << err;
  char target[64] = {};
  EXPECT_EQ(readlink(UserHive().c_str(), target, sizeof target - 1), 8) << "the link is still there";
  EXPECT_STREQ(target, "user.reg");
}

TEST(Registry, AFailedWriteNamesTheHiveAndTheReasonOnce) {
  std::string blocker = testenv::MakeDir("blocker") + "/file";
  testenv::WriteFile(blocker, "");
  setenv("TARNOVA_REGISTRY_DIR", (blocker + "/registry").c_str(), 1);
  std::string err = Said([] {
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
    EXPECT_FALSE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
  });
  EXPECT_EQ(Count(err, "\n"), 1u) << err;
  EXPECT_NE(err.find(blocker + "/registry/user.reg"), std::string::npos) << err;
  EXPECT_NE(err.find("Not a directory"), std::string::npos) << err;
}

// UTF-16 of a text of ASCII and two-byte UTF-8 characters, with its byte-order mark.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

struct Format {
  const char* what;
  std::string bytes;
  // The values of the program's key afterwards, "" for one that is absent.
  std::vector<std::pair<std::string, std::string>> values;
  bool otherKeyKept;
};

void PrintTo(const Format& f, std::ostream* os) { *os << f.what; }

class RegistryEditorFormat : public ::testing::TestWithParam<Format> {};

TEST_P(RegistryEditorFormat, IsReadAsTheFormatSaysWithoutAWarning) {
  testenv::WriteFile(UserHive(), GetParam().bytes);
  std::string err = Said([] {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", false));
    for (const auto& [name, text] : GetParam().values) {
      EXPECT_EQ(reg.ValueExists(name), !text.empty()) << name;
      EXPECT_EQ(reg.ReadString(name), text) << name;
    }
    EXPECT_EQ(KeyThere(HKEY_CURRENT_USER, "Software\\Other"), GetParam().otherKeyKept);
    EXPECT_FALSE(KeyThere(HKEY_CURRENT_USER, "Software\\Gone\\Below"));
    reg.WriteString("Written", "x");
  });
  EXPECT_EQ(err, "");
  EXPECT_EQ(DamagedCopies(), std::vector<std::string>{});
  const std::string text = testenv::ReadFile(UserHive());
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u) << "written back in UTF-8";
}

const std::string kOther = "[HKEY_CURRENT_USER\\Software\\Other]\n@=\"o\"\n\n";
const std::string kGone = "[HKEY_CURRENT_USER\\Software\\Gone\\Below]\n\"g\"=\"1\"\n\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryEditorFormat,
    ::testing::Values(Format{"value deleted after being set",
                             kHead + kTarnovaKey + "\"Echelle\"=\"40\"\n\"Echelle\"=-\n\"French\"=\"oui\"\n\n" + kOther,
                             {{"Echelle", ""}, {"French", "oui"}},
                             true},
                      Format{"deletion of a value never set",
                             kHead + kTarnovaKey + "\"Absent\"=- \n\"French\"=\"oui\"\n",
                             {{"Absent", ""}, {"French", "oui"}},
                             false},
                      Format{"key deleted with its subkeys and the lines under it",
                             kHead + kGone + kOther + "[-HKEY_CURRENT_USER\\Software\\Gone]\n\"ignored\"=\"1\"\n\n" +
                                 kTarnovaKey + "\"French\"=\"oui\"\n",
                             {{"French", "oui"}, {"ignored", ""}},
                             true},
                      Format{"deletion of a key that is not there",
                             kHead + "[-HKEY_CURRENT_USER\\Software\\Nothing]\n\n" + kTarnovaKey,
                             {},
                             false},
                      Format{"UTF-16 little-endian",
                             Utf16(kHead + kTarnovaKey + "\"Emplacement0\"=\"/home/zoé.tnv\"\n" + kOther, false),
                             {{"Emplacement0", "/home/zo\xc3\xa9.tnv"}},
                             true},
                      Format{"UTF-16 big-endian",
                             Utf16(kHead + kTarnovaKey + "\"French\"=\"oui\"\r\n", true),
                             {{"French", "oui"}},
                             false}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

// A hive of a few hundred thousand values and keys, some of them given twice in another
// letter case, as another program may leave it: read whole, in order, and written back
// as it was. Each name looked up in a list would take hours here.
TEST(Registry, AHugeHiveIsReadWholeAndWrittenBackByteForByte) {
  std::string text = kHead + kTarnovaKey;
  const int values = 200000, keys = 20000;
  for (int i = 0; i < values; ++i) text += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
  text += "\"V7\"=dword:00000002\n\n";
  unsigned x = 7;
  for (int i = 0; i < keys; ++i) {
    x = x * 1103515245 + 12345;
    text += "[HKEY_CURRENT_USER\\Software\\Other\\k" + std::to_string(x % 1000000) + "]\n@=\"" + std::to_string(i) +
            "\"\n\n";
  }
  testenv::WriteFile(UserHive(), text);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", true));
  EXPECT_EQ(reg.ReadInteger("v7"), 2) << "the later line of one name wins";
  EXPECT_EQ(reg.ReadInteger("v199999"), 1);
  HKEY key;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Vintor\\Tarnova", &key), ERROR_SUCCESS);
  char name[32];
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 123456, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "v123456") << "values keep the order they were written in";
  RegCloseKey(key);
  reg.WriteInteger("v7", 2);
  const std::string written = testenv::ReadFile(UserHive());
  testenv::WriteFile(UserHive(), written + "\n");
  reg.WriteInteger("v7", 2);
  EXPECT_EQ(testenv::ReadFile(UserHive()), written) << "a hive read back is written the same";
  EXPECT_LT(written.find("[HKEY_CURRENT_USER\\Software\\Other\\k"), written.find(kTarnovaKey)) << "keys in name order";
}

// Deletion lines for most of a key's many values, from its first on, as a program that
// cleans its key up may leave them: read in linear time, the values that stay keep their
// order, and one set again after its deletion comes last, as it was written last.
TEST(Registry, AHiveOfManyDeletionLinesIsReadAndKeepsTheOrderOfWhatStays) {
  std::string text = kHead + kTarnovaKey;
  const int values = 200000, deleted = 150000;
  for (int i = 0; i < values; ++i) text += "\"v" + std::to_string(i) + "\"=dword:00000001\n";
  for (int i = 0; i < deleted; ++i) text += "\"V" + std::to_string(i) + "\"=-\n";
  text += "\"v3\"=dword:00000003\n";
  testenv::WriteFile(UserHive(), text);
  HKEY key;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Vintor\\Tarnova", &key), ERROR_SUCCESS);
  auto nameAt = [key](DWORD index) {
    char name[32];
    DWORD size = sizeof name;
    LONG rc = RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    return rc == ERROR_SUCCESS ? std::string(name) : "error " + std::to_string(rc);
  };
  EXPECT_EQ(nameAt(0), "v" + std::to_string(deleted));
  EXPECT_EQ(nameAt(values - deleted - 1), "v" + std::to_string(values - 1));
  EXPECT_EQ(nameAt(values - deleted), "v3");
  EXPECT_EQ(nameAt(values - deleted + 1), "error " + std::to_string(ERROR_NO_MORE_ITEMS));
  ASSERT_EQ(RegDeleteValueA(key, "v160000"), ERROR_SUCCESS);
  EXPECT_EQ(nameAt(9999), "v159999");
  EXPECT_EQ(nameAt(10000), "v160001") << "a value deleted through the handle closes its place too";
  RegCloseKey(key);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Vintor\\Tarnova", false));
  EXPECT_FALSE(reg.ValueExists("v0"));
  EXPECT_EQ(reg.ReadInteger("v3"), 3);
  EXPECT_EQ(reg.ReadInteger("v199999"), 1);
  const std::string written = testenv::ReadFile(UserHive());
  EXPECT_EQ(written.find("\"v0\""), std::string::npos);
  EXPECT_LT(written.find("\"v199999\""), written.find("\"v3\"")) << written.substr(0, 200);
}

}  // namespace

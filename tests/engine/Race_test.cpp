// Runs as root over a tree that another user (nobody) owns and changes while the run
// works in it: nothing outside the tree is ever read, written, changed or deleted, and
// the run never hangs on what that user puts in a file's place.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/File.h"
#include "engine/Walk.h"
#include "platform/win32/Beneath.h"
#include "platform/win32/Io.h"
#include "tests/common/TestEnv.h"
#include "tests/common/Unprivileged.h"
#include "tests/engine/EngineSupport.h"

using namespace enginetest;
namespace fs = std::filesystem;
using testenv::Unprivileged;

namespace {

// Swaps of each kind tried per case: enough that the former code, which checked a name
// once and then used its whole path, let at least one through in every case.
constexpr int Essais = 8;

struct Ids {
  uid_t uid = 0;
  gid_t gid = 0;
};

bool Nobody(Ids& ids) {
  const passwd* pw = ::getpwnam("nobody");
  if (pw == nullptr) return false;
  ids.uid = pw->pw_uid;
  ids.gid = pw->pw_gid;
  if (const struct group* g = ::getgrnam("nogroup")) ids.gid = g->gr_gid;
  return true;
}

// Every entry below a folder with its owner, mode and bytes (a link by its text).
std::map<std::string, std::string> Etat(const std::string& folder) {
  std::map<std::string, std::string> etat;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st;
    std::string path = it->path().string();
    if (::lstat(path.c_str(), &st) != 0) continue;
    std::string d = std::to_string(st.st_uid) + " " + std::to_string(st.st_mode) + " ";
    if (S_ISREG(st.st_mode)) d += testenv::ReadFile(path);
    etat[path.substr(folder.size())] = d;
  }
  return etat;
}

// Any file below the folder holds the bytes.
bool Contient(const std::string& folder, const std::string& bytes) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && testenv::ReadFile(it->path().string()) == bytes) return true;
  return false;
}

class Race : public TwoFolders {
 protected:
  void SetUp() override {
    TwoFolders::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "the run must be root's, and another user's swaps must reach its tree";
    if (!Nobody(nobodyIds)) GTEST_SKIP() << "there is no user nobody";
    std::string base = fs::path(nobody.Dir()).parent_path().parent_path().string();
    secret = base + "/secret/";
  }
  void TearDown() override {
    IoResolveByComponentsForTesting(false);
    TwoFolders::TearDown();
  }

  // A fresh tree of nobody's, and root's folder beside it that only root may enter.
  void NouvelEssai(int essai) {
    home = nobody.Dir() + "home" + std::to_string(essai) + "/";
    std::error_code ec;
    fs::remove_all(secret, ec);
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::chown(home.c_str(), nobodyIds.uid, nobodyIds.gid), 0);
    ASSERT_EQ(::mkdir(secret.c_str(), 0700), 0);
  }

  void PutAs(const std::string& path, const std::string& bytes, bool nobodys, mode_t mode = 0644) {
    std::string folder = fs::path(path).parent_path().string();
    if (!fs::exists(folder)) {
      fs::create_directories(folder);
      if (nobodys) {
        ASSERT_EQ(::chown(folder.c_str(), nobodyIds.uid, nobodyIds.gid), 0);
      }
    }
    testenv::WriteFile(path, bytes);
    SetStamp(path, Date(2024, 1, 2), Time(3, 4, 6));
    ::chmod(path.c_str(), mode);
    if (nobodys) {
      ASSERT_EQ(::chown(path.c_str(), nobodyIds.uid, nobodyIds.gid), 0);
    }
  }

  void LinkAs(const std::string& target, const std::string& link) {
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(::lchown(link.c_str(), nobodyIds.uid, nobodyIds.gid), 0);
  }

  // Nobody swaps the folder (or file) at path with the entry at other (a link, a pipe)
  // as soon as the run first opens the folder watched.
  bool SwapOnOpen(const std::string& watched, const std::string& path, const std::string& other,
                  Unprivileged::Beside& child) {
    std::string text;
    auto outcome = nobody.Start(
        [&](const std::function<void()>& ready) {
          int watch = ::inotify_init1(IN_CLOEXEC);
          if (watch < 0 || ::inotify_add_watch(watch, watched.c_str(), IN_OPEN) < 0) ::_exit(3);
          ready();
          alignas(inotify_event) char event[sizeof(inotify_event) + 256];
          if (::read(watch, event, sizeof event) <= 0) ::_exit(4);
          if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) ::_exit(5);
        },
        child, text);
    EXPECT_EQ(outcome, Unprivileged::Outcome::Answered) << text;
    return outcome == Unprivileged::Outcome::Answered;
  }

  Unprivileged nobody;
  Ids nobodyIds;
  std::string home, secret;
};

struct Attaque {
  const char* quoi;
  bool restauration, destruction, synchronisation;
  bool versLaSauvegarde = false;  // the link leads to the backup itself, past the nesting guard
};

class Swap : public Race, public ::testing::WithParamInterface<std::tuple<Attaque, bool>> {};

// The folder the run is about to work in becomes a link to root's folder, timed by a
// watch on its opening: a restore and a synchronisation would write root's files with
// the user's bytes, a restore with deletion delete them, a save copy them out.
TEST_P(Swap, AFolderSwappedForALinkMidRunLeadsNowhereOutsideTheTree) {
  const Attaque& a = std::get<0>(GetParam());
  IoResolveByComponentsForTesting(std::get<1>(GetParam()));
  for (int essai = 0; essai < Essais; ++essai) {
    NouvelEssai(essai);
    std::string backup = testenv::MakeDir("bak") + "/";
    std::string folder = a.destruction ? "gone" : "sub";
    // Many entries widen the moment between two uses of one folder, as a real tree does.
    for (int i = 0; i < 30; ++i) {
      std::string name = "f";
      name += std::to_string(i);
      name += ".txt";
      if (a.restauration && !a.destruction) {
        PutAs(backup + "sub/" + name, "user's bytes", false);
        PutAs(secret + name, "root's", false, 0600);
        SetStamp(secret + name, Date(2020, 1, 1), Time(0, 0, 0));
      } else if (a.destruction) {
        PutAs(home + "gone/" + name, "old", true);
        PutAs(secret + name, "root's", false, 0600);
      } else if (a.synchronisation) {
        PutAs(backup + "sub/" + name, "user's bytes", false);
        PutAs(secret + name, "root's", false, 0600);
        SetStamp(secret + name, Date(2020, 1, 1), Time(0, 0, 0));
      } else {
        PutAs(home + "sub/" + name, "mine", true);
        PutAs(secret + "s" + name, "root's secret", false, 0600);
      }
    }
    if (a.restauration) PutAs(backup + "keep.txt", "k", false);
    if (!fs::exists(home + "sub")) {
      ASSERT_EQ(::mkdir((home + "sub").c_str(), 0755), 0);
      ASSERT_EQ(::chown((home + "sub").c_str(), nobodyIds.uid, nobodyIds.gid), 0);
    }
    if (a.versLaSauvegarde) PutAs(backup + "old.txt", "a file of the backup's", false);
    LinkAs(a.versLaSauvegarde ? backup : secret, home + "lien");
    auto avant = Etat(secret);

    Unprivileged::Beside child;
    ASSERT_TRUE(SwapOnOpen(home + folder, home + folder, home + "lien", child));
    ResetOptions();
    options_travail.Action = a.restauration ? 1 : 0;
    options_travail.Detruire = a.destruction ? 1 : 0;
    options_travail.Synchronisation = a.synchronisation;
    console.Clear();
    bool resultat = a.restauration
                        ? traite_repertoire(backup.c_str(), home.c_str(), "*.*", "", "", true, false)
                        : traite_repertoire((a.synchronisation ? backup : home).c_str(),
                                            (a.synchronisation ? home : backup).c_str(), "*.*", "", "", true, true);
    child.Stop();
    EXPECT_EQ(Etat(secret), avant) << a.quoi << ", trial " << essai << ::testing::PrintToString(console.Texts());
    if (!a.restauration && !a.synchronisation) {
      EXPECT_FALSE(Contient(backup, "root's secret")) << a.quoi << ", trial " << essai;
      EXPECT_FALSE(testenv::Exists(backup + "sub/old.txt")) << a.quoi << ": the backup copied into itself";
    }
    // Whatever the swap met, a link refused is said and fails the run.
    auto lignes = console.Lines();
    bool dit = false;
    for (const Line& l : lignes) dit = dit || (l.red && l.text.rfind("lien symbolique non suivi : ", 0) == 0);
    if (dit) {
      EXPECT_FALSE(resultat) << a.quoi;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Attacks, Swap,
                         ::testing::Combine(::testing::Values(Attaque{"restore", true, false, false},
                                                              Attaque{"restore with deletion", true, true, false},
                                                              Attaque{"synchronisation", false, false, true},
                                                              Attaque{"save", false, false, false},
                                                              Attaque{"save into itself", false, false, false, true}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).quoi;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name + (std::get<1>(info.param) ? "_ByComponents" : "_Openat2");
                         });

// A pipe or a link to a device put in a file's place, between the listing and the copy
// or the verification, is refused at once: neither a hang nor a copy without end.
TEST_F(Race, APipeOrADeviceSwappedInForAFileNeitherHangsNorRunsAway) {
  for (int action : {0, 2}) {
    for (bool device : {false, true}) {
      NouvelEssai(action * 2 + device);
      std::string backup = testenv::MakeDir("bak") + "/";
      for (int i = 0; i < 30; ++i) {
        PutAs(home + "sub/f" + std::to_string(i) + ".txt", "mine", true);
        if (action == 2) PutAs(backup + "sub/f" + std::to_string(i) + ".txt", "mine", false);
      }
      std::string autre = home + "autre";
      if (device) {
        LinkAs("/dev/zero", autre);
      } else {
        ASSERT_EQ(::mkfifo(autre.c_str(), 0666), 0);
        ASSERT_EQ(::chown(autre.c_str(), nobodyIds.uid, nobodyIds.gid), 0);
      }
      // The last file in name order is the last one opened.
      Unprivileged::Beside child;
      ASSERT_TRUE(SwapOnOpen(home + "sub", home + "sub/f9.txt", autre, child));
      ResetOptions();
      options_travail.Action = action;
      console.Clear();
      bool resultat = traite_repertoire(home.c_str(), backup.c_str(), "*.*", "", "", true, true);
      bool swapped = child.Stop();
      // Swapped before the listing came to it, the pipe was passed over as any pipe is.
      if (swapped && testenv::Exists(backup + "sub/f9.txt")) {
        EXPECT_EQ(testenv::ReadFile(backup + "sub/f9.txt"), "mine");
      }
      (void)resultat;
    }
  }
}

// A link of another user's is never followed, even with no race at all: it could name a
// file only root may read. The running user's own links are followed as ever.
TEST_F(Race, AnotherUsersLinkToAFileIsSaidAndPassedOverAndRootsOwnIsFollowed) {
  NouvelEssai(0);
  PutAs(secret + "shadow", "root only", false, 0600);
  ASSERT_EQ(::mkdir((secret + "closed").c_str(), 0700), 0);
  PutAs(secret + "closed/open.txt", "readable but shut in", false, 0644);
  PutAs(home + "mine.txt", "mine", true);
  LinkAs(secret + "shadow", home + "l1");
  LinkAs(secret + "closed/open.txt", home + "l2");
  ASSERT_EQ(::symlink((secret + "shadow").c_str(), (home + "rootslink").c_str()), 0);
  EXPECT_FALSE(traite_repertoire(home.c_str(), dst.c_str(), "*.*", "", "", true, true));
  auto lignes = console.Lines();
  for (const char* l : {"l1", "l2"})
    EXPECT_NE(std::find(lignes.begin(), lignes.end(), Red("lien symbolique non suivi : " + home + l)), lignes.end())
        << ::testing::PrintToString(lignes);
  EXPECT_EQ(Names(dst), (std::vector<std::string>{"mine.txt", "rootslink"}));
  EXPECT_EQ(testenv::ReadFile(dst + "rootslink"), "root only");
}

// With ResetReadOnly a restore cleared the read-only attribute by path, through a link
// the user put where the backup has a file.
TEST_F(Race, ARestoreThatResetsReadOnlyChangesNothingALinkNames) {
  NouvelEssai(0);
  PutAs(secret + "ro", "root's", false, 0444);
  SetStamp(secret + "ro", Date(2020, 1, 1), Time(0, 0, 0));
  PutAs(src + "ro.txt", "the backup's", false, 0444);
  LinkAs(secret + "ro", home + "ro.txt");
  options_travail.Action = 1;
  options_travail.ResetReadOnly = 1;
  traite_repertoire(src.c_str(), home.c_str(), "*.*", "", "", true, false);
  struct stat st;
  ASSERT_EQ(::stat((secret + "ro").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_EQ(testenv::ReadFile(secret + "ro"), "root's");
}

// Root's save keeps its users' owners, groups and modes, and so does the restore of a
// lost home: the user can still change their files and enter their folders.
TEST_F(Race, ARootSaveAndRestoreKeepTheOwnersOfTheFiles) {
  NouvelEssai(0);
  PutAs(home + "private/letter.txt", "dear", true, 0600);
  ASSERT_EQ(::chmod((home + "private").c_str(), 0700), 0);
  PutAs(home + "open.txt", "hello", true, 0644);
  ASSERT_TRUE(traite_repertoire(home.c_str(), dst.c_str(), "*.*", "", "", true, true));
  auto owner = [](const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0
               ? std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + std::to_string(st.st_mode & 07777)
               : std::string("missing");
  };
  std::string nobodys = std::to_string(nobodyIds.uid) + ":" + std::to_string(nobodyIds.gid) + " ";
  for (const char* p : {"private/letter.txt", "open.txt", "private"}) EXPECT_EQ(owner(dst + p), owner(home + p)) << p;
  EXPECT_EQ(owner(dst + "private/letter.txt"), nobodys + std::to_string(0600));

  std::error_code ec;
  fs::remove_all(home + "private", ec);
  fs::remove(home + "open.txt", ec);
  ResetOptions();
  options_travail.Action = 1;
  ASSERT_TRUE(traite_repertoire(dst.c_str(), home.c_str(), "*.*", "", "", true, false));
  EXPECT_EQ(owner(home + "private/letter.txt"), nobodys + std::to_string(0600));
  EXPECT_EQ(owner(home + "private"), nobodys + std::to_string(0700));
  EXPECT_EQ(owner(home + "open.txt"), nobodys + std::to_string(0644));
}

}  // namespace

// The top folder of a side is itself followed when it is a link, but only one of the
// running user's or root's: a link of the user who owns the folder above would let them
// point the run at any folder, one only root may read or write.
TEST_F(Race, AnotherUsersLinkAsATopFolderIsNotFollowed) {
  struct {
    const char* quoi;
    int action;
    bool destruction;
  } cas[] = {{"save", 0, false}, {"restore", 1, false}, {"restore with deletion", 1, true}};
  for (const auto& c : cas) {
    NouvelEssai(static_cast<int>(&c - cas));
    std::string backup = testenv::MakeDir("bak") + "/";
    PutAs(secret + "f.txt", "root's", false, 0600);
    PutAs(secret + "extra.txt", "root's too", false, 0600);
    SetStamp(secret + "f.txt", Date(2020, 1, 1), Time(0, 0, 0));
    PutAs(backup + "f.txt", "user's bytes", false);
    LinkAs(secret, home + "docs");
    auto avant = Etat(secret);
    ResetOptions();
    options_travail.Action = c.action;
    options_travail.Detruire = c.destruction ? 1 : 0;
    console.Clear();
    std::string top = home + "docs/";
    bool resultat = c.action == 1 ? traite_repertoire(backup.c_str(), top.c_str(), "*.*", "", "", true, false)
                                  : traite_repertoire(top.c_str(), backup.c_str(), "*.*", "", "", true, true);
    EXPECT_FALSE(resultat) << c.quoi;
    EXPECT_EQ(Etat(secret), avant) << c.quoi;
    EXPECT_EQ(testenv::ReadFile(backup + "f.txt"), "user's bytes") << c.quoi;
    EXPECT_FALSE(testenv::Exists(backup + "extra.txt")) << c.quoi;
    EXPECT_EQ(console.Lines(), std::vector<Line>{Red("lien symbolique non suivi : " + top)}) << c.quoi;
  }
  // Root's own link is root's set-up.
  NouvelEssai(9);
  PutAs(secret + "f.txt", "root's", false, 0600);
  ASSERT_EQ(::symlink(secret.c_str(), (home + "mine").c_str()), 0);
  ResetOptions();
  console.Clear();
  EXPECT_TRUE(traite_repertoire((home + "mine/").c_str(), dst.c_str(), "*.*", "", "", true, true))
      << ::testing::PrintToString(console.Texts());
  EXPECT_EQ(testenv::ReadFile(dst + "f.txt"), "root's");
}

// The top folder swapped, after the walk has begun, for a link to root's folder: its own
// files, listed after its subfolders, are not those of root's folder, whose names are
// never read; the side is no longer the one the run started on, and the run fails.
TEST_F(Race, ATopFolderSwappedMidRunIsNotListedThroughTheLink) {
  NouvelEssai(0);
  PutAs(home + "docs/sub/a.txt", "a", true);
  PutAs(home + "docs/mine.txt", "mine", true);
  PutAs(secret + "hidden-name.txt", "root's", false, 0600);
  LinkAs(secret, home + "lien");
  // Swapped by nobody once the copy of the subfolder's file has read it whole.
  std::string swap;
  IoSetReadFault((home + "docs/sub/a.txt").c_str(), 1, 0, [&] {
    nobody.Run(
        [&] {
          return std::string(
              ::renameat2(AT_FDCWD, (home + "docs").c_str(), AT_FDCWD, (home + "lien").c_str(), RENAME_EXCHANGE) == 0
                  ? "swapped"
                  : "not swapped");
        },
        swap);
  });
  std::string top = home + "docs/";
  bool resultat = traite_repertoire(top.c_str(), dst.c_str(), "*.*", "", "", true, true);
  IoClearReadFault();
  EXPECT_EQ(swap, "swapped");
  EXPECT_FALSE(resultat);
  for (const std::string& t : console.Texts()) EXPECT_EQ(t.find("hidden-name"), std::string::npos) << t;
  EXPECT_EQ(Names(dst), std::vector<std::string>{"sub"});
}

// Root's own link is followed, but not through another user's link on the way to its
// target: a folder the link's path goes through may be theirs to point anywhere.
TEST_F(Race, RootsOwnLinkIsNotFollowedThroughAnotherUsersLink) {
  NouvelEssai(0);
  PutAs(secret + "s.txt", "root's secret", false, 0600);
  PutAs(home + "mine.txt", "mine", true);
  LinkAs(secret, home + "sub");
  ASSERT_EQ(::symlink((home + "sub/s.txt").c_str(), (home + "rl").c_str()), 0);
  EXPECT_FALSE(traite_repertoire(home.c_str(), dst.c_str(), "*.*", "", "", true, true));
  EXPECT_FALSE(Contient(dst, "root's secret"));
  EXPECT_EQ(testenv::ReadFile(dst + "mine.txt"), "mine");
  auto lignes = console.Lines();
  EXPECT_NE(std::find(lignes.begin(), lignes.end(), Red("lien symbolique non suivi : " + home + "rl")), lignes.end())
      << ::testing::PrintToString(lignes);
}

#include "sets/Lstconf.h"

#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/MenuItem.h"
#include "platform/vcl/Registry.h"

namespace {

const char* const kKey = "Software\\Vintor\\Tarnova";

// The configuration menu of the main window: Ouvrir, the anchor, the closing
// separator and Quitter.
class Recent : public ::testing::Test {
 protected:
  // The menu is built before any list, since the list finds its place and its click handler
  // through the anchor. The handler records the caption of the clicked entry.
  void SetUp() override {
    form.SetCaption("Tarnova");
    menu = Item("&Configuration");
    menu->Add(Item("&Ouvrir"));
    anchor = Item("-");
    anchor->OnClick = [this](TObject* sender) { clicked = static_cast<TMenuItem*>(sender)->Caption(); };
    menu->Add(anchor);
    menu->Add(Item("-"));
    menu->Add(Item("&Quitter"));
    ASSERT_TRUE(reg.OpenKey(kKey, true));
  }

  TMenuItem* Item(const std::string& caption) {
    auto* item = new TMenuItem(&form);
    item->SetCaption(caption);
    return item;
  }

  // The entries between the anchor and the closing separator.
  std::vector<std::string> Entries() const {
    // Stops at the next "-", so the closing separator must be present, or the index would run past
    // the last item.
    std::vector<std::string> out;
    for (int i = anchor->MenuIndex() + 1; menu->Items(i)->Caption() != "-"; ++i)
      out.push_back(menu->Items(i)->Caption());
    return out;
  }

  // The count and the numbered values are separate, and values beyond a smaller new count are not
  // removed.
  void Store(const std::vector<std::string>& paths) {
    reg.WriteInteger("TailleHistorique", static_cast<int>(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i) reg.WriteString("Emplacement" + std::to_string(i), paths[i]);
  }

  std::vector<std::string> Stored() {
    std::vector<std::string> out;
    for (int i = 0, n = reg.ReadInteger("TailleHistorique"); i < n; ++i)
      out.push_back(reg.ReadString("Emplacement" + std::to_string(i)));
    return out;
  }

  TForm form{nullptr};
  TMenuItem* menu = nullptr;
  TMenuItem* anchor = nullptr;
  TRegistry reg;
  std::string clicked;
};

using Paths = std::vector<std::string>;

TEST_F(Recent, AnEmptyRegistryGivesNoEntryAndStoresACountOfZero) {
  {
    TLstConf list(anchor, &reg, 8);
    EXPECT_EQ(Entries(), Paths{});
    EXPECT_EQ(list.Dernier(), "");
    EXPECT_EQ(form.Caption(), "Tarnova");
    list.Enregistrer();
  }
  EXPECT_EQ(reg.ReadInteger("TailleHistorique"), 0);
  EXPECT_FALSE(reg.ValueExists("Emplacement0"));
}

// Number 0 is the newest. Of twenty stored paths the first eight stay, and the newest also appears
// in the caption.
TEST_F(Recent, StoredEntriesLoadNewestFirstUpToTheMaximum) {
  Paths twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("/c" + std::to_string(i) + ".tnv");
  Store(twenty);
  TLstConf list(anchor, &reg, 8);
  EXPECT_EQ(Entries(), Paths(twenty.begin(), twenty.begin() + 8));
  EXPECT_EQ(list.Dernier(), "/c0.tnv");
  EXPECT_EQ(form.Caption(), "Tarnova - /c0.tnv");
}

TEST_F(Recent, OddStoredValuesAreSkippedOrEndTheLoad) {
  reg.WriteString("TailleHistorique", "3");
  reg.WriteString("Emplacement0", "/a");
  {
    TLstConf list(anchor, &reg, 8);
    EXPECT_EQ(Entries(), Paths{}) << "a count stored as a text loads nothing";
  }

  // Four are counted but the value numbered 3 is then deleted, which leaves a gap that the load
  // must step over.
  Store({"/a", "/b", "/c", "/d"});
  HKEY key;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "Emplacement3"), ERROR_SUCCESS);
  RegCloseKey(key);
  {
    TLstConf list(anchor, &reg, 8);
    EXPECT_EQ(Entries(), (Paths{"/a", "/b", "/c"})) << "a missing value is passed over";
  }
}

// A count that cannot be one reads as absent: from INT_MIN the load would count down
// through two thousand million reads.
TEST_F(Recent, ACountBelowZeroLoadsNothing) {
  for (int n : {-1, static_cast<int>(0x80000000u)}) {
    Store({"/a", "/b"});
    reg.WriteInteger("TailleHistorique", n);
    TLstConf list(anchor, &reg, 8);
    EXPECT_EQ(Entries(), Paths{}) << n;
  }
}

TEST_F(Recent, AValueOfAnotherTypeIsPassedOverAndTheOthersKept) {
  Store({"/a", "/b", "/c"});
  reg.WriteInteger("Emplacement1", 5);
  TLstConf list(anchor, &reg, 8);
  EXPECT_EQ(Entries(), (Paths{"/a", "/c"}));
}

// Programs running at once each store what they were given on top of what the others
// stored meanwhile, so that none loses another's entries.
TEST_F(Recent, ProgramsRunningAtOnceKeepEachOthersEntries) {
  Store({"/old"});
  TLstConf premier(anchor, &reg, 8);
  TLstConf second(anchor, &reg, 8);
  premier.Ajouter("/p1");
  premier.Ajouter("/p2");
  second.Ajouter("/s1");
  second.Ajouter("/p1");
  premier.Enregistrer();
  EXPECT_EQ(Stored(), (Paths{"/p2", "/p1", "/old"}));
  second.Enregistrer();
  EXPECT_EQ(Stored(), (Paths{"/p1", "/s1", "/p2", "/old"}));
}

// A name need not be UTF-8: the entry keeps its bytes from the registry to the menu
// and back.
TEST_F(Recent, APathThatIsNoUtf8KeepsItsBytes) {
  const std::string latin = "/home/moi/caf\xe9.tnv";
  Store({latin, "/b"});
  {
    TLstConf list(anchor, &reg, 8);
    EXPECT_EQ(Entries(), (Paths{latin, "/b"}));
    EXPECT_EQ(list.Dernier(), latin);
    list.Ajouter("/b");
    list.Enregistrer();
  }
  EXPECT_EQ(Stored(), (Paths{"/b", latin}));
}

TEST_F(Recent, DuplicatesFoldAndARepeatedPathMovesToTheTop) {
  // Added from the end: "/c", "/a", "/b", then "/a" again, which moves up instead of appearing
  // twice. The result is "/a", "/b", "/c".
  Store({"/a", "/b", "/a", "/c"});
  TLstConf list(anchor, &reg, 8);
  EXPECT_EQ(Entries(), (Paths{"/a", "/b", "/c"}));
  list.Ajouter("/c");
  EXPECT_EQ(Entries(), (Paths{"/c", "/a", "/b"}));
  list.Ajouter("/C");
  EXPECT_EQ(Entries(), (Paths{"/C", "/c", "/a", "/b"})) << "letter case makes another path";
}

// After nine additions with room for eight, "/p1" is gone and "/p9" is on top. The last menu item
// shows that nothing outside the two separators was removed.
TEST_F(Recent, ANinthPathPushesTheOldestOut) {
  TLstConf list(anchor, &reg, 8);
  for (int i = 1; i <= 9; ++i) list.Ajouter("/p" + std::to_string(i));
  Paths expected;
  for (int i = 9; i >= 2; --i) expected.push_back("/p" + std::to_string(i));
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(menu->Items(menu->Count() - 1)->Caption(), "&Quitter");
}

TEST_F(Recent, StoringWritesTheMenuNewestFirst) {
  Store({"/old0", "/old1", "/old2", "/old3", "/old4"});
  {
    // With room for three, "/old0" to "/old2" load and the new path pushes "/old2" out. The stored
    // count drops from 5 to 3, so number 4 remains but is not read.
    TLstConf list(anchor, &reg, 3);
    list.Ajouter("/new");
    list.Enregistrer();
  }
  EXPECT_EQ(Stored(), (Paths{"/new", "/old0", "/old1"}));
  EXPECT_EQ(reg.ReadString("Emplacement4"), "/old4") << "values beyond the count stay, unread";
}

TEST_F(Recent, AListThatGoesWithoutBeingStoredWritesNothing) {
  Store({"/old0"});
  {
    TLstConf list(anchor, &reg, 8);
    list.Ajouter("/new");
  }
  EXPECT_EQ(Stored(), Paths{"/old0"});
}

TEST_F(Recent, TheCaptionNamesTheCurrentConfiguration) {
  TLstConf list(anchor, &reg, 8);
  list.Ajouter("/home/a.tnv");
  EXPECT_EQ(form.Caption(), "Tarnova - /home/a.tnv");
  list.Ajouter("/home/my-b.tnv");
  EXPECT_EQ(form.Caption(), "Tarnova - /home/my-b.tnv");
  list.AfficheTitre("Nouveau");
  EXPECT_EQ(form.Caption(), "Tarnova - Nouveau");
  // A lone dash would look like a separator in the menu and an empty path names nothing, so both
  // leave the entries and the caption alone.
  for (const char* ignored : {"-", ""}) {
    list.Ajouter(ignored);
    EXPECT_EQ(form.Caption(), "Tarnova - Nouveau");
    EXPECT_EQ(Entries(), (Paths{"/home/my-b.tnv", "/home/a.tnv"}));
  }
}

TEST_F(Recent, AnEntryOpensThroughTheAnchorsHandler) {
  TLstConf list(anchor, &reg, 8);
  list.Ajouter("/x.tnv");
  list.Ajouter("/y.tnv");
  // The newest entry, "/y.tnv", is just after the anchor, so two places on is "/x.tnv".
  menu->Items(anchor->MenuIndex() + 2)->Click();
  EXPECT_EQ(clicked, "/x.tnv");
  // The handler of a real window adds the clicked path again, which moves its own
  // item out from under the click.
  anchor->OnClick = [&](TObject* sender) { list.Ajouter(static_cast<TMenuItem*>(sender)->Caption()); };
  menu->Items(anchor->MenuIndex() + 2)->SetCaption("/x.tnv");
  // The existing entries still carry the earlier handler, so the new one is given to each of them.
  // The click then moves "/x.tnv" to the top while its own handler is running.
  for (int i = anchor->MenuIndex() + 1; i < anchor->MenuIndex() + 3; ++i) menu->Items(i)->OnClick = anchor->OnClick;
  menu->Items(anchor->MenuIndex() + 2)->Click();
  EXPECT_EQ(Entries(), (Paths{"/x.tnv", "/y.tnv"}));
}

}  // namespace

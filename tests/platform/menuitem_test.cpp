/*
 * Checks the menu item tree and its link to Qt actions. An item has two separate ties: its owner,
 * given at construction, and its parent menu, set by adding or inserting it. The tests change one
 * tie and check the other, since taking an item out of a menu must not free it while its owner
 * still holds it. Clicks are made in code, without showing a menu.
 */
#include "platform/vcl/MenuItem.h"

#include <gtest/gtest.h>

#include <QAction>

#include "platform/vcl/Forms.h"
#include "platform/vcl/ListBox.h"

namespace {

std::vector<std::string> Captions(const TMenuItem& menu) {
  std::vector<std::string> out;
  for (int i = 0; i < menu.Count(); ++i) out.push_back(menu.Items(i)->Caption());
  return out;
}

// The item gets an owner but no parent; it joins a menu only when the caller adds it.
TMenuItem* NewItem(TComponent* owner, const std::string& caption) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  return item;
}

TEST(MenuItem, InsertAndRemoveAtRunTimeKeepIndexesAndParents) {
  TForm form(nullptr);
  // Declared after the form that owns it, this stack item is destroyed first and so must have left
  // the form's list before the form frees what it still owns.
  TMenuItem menu(&form);
  menu.SetCaption("&Configuration");
  TMenuItem* open = NewItem(&form, "&Ouvrir");
  TMenuItem* anchor = NewItem(&form, "-");
  TMenuItem* quit = NewItem(&form, "&Quitter");
  menu.Add(open);
  menu.Add(anchor);
  menu.Add(quit);
  EXPECT_EQ(anchor->MenuIndex(), 1);
  EXPECT_EQ(anchor->Parent(), &menu);
  EXPECT_EQ(anchor->Owner(), &form);

  TMenuItem* recent = NewItem(&form, "/home/a.tnv");
  // The anchor is at 1, so the new item goes in at 2 and "&Quitter" moves from 2 to 3.
  menu.Insert(anchor->MenuIndex() + 1, recent);
  EXPECT_EQ(Captions(menu), (std::vector<std::string>{"&Ouvrir", "-", "/home/a.tnv", "&Quitter"}));
  EXPECT_EQ(recent->MenuIndex(), 2);
  EXPECT_EQ(quit->MenuIndex(), 3);
  // An item that already has a parent is refused, even by the same menu; it has to be removed
  // first. Index 9 fails for another reason, being beyond the four items present.
  EXPECT_THROW(menu.Insert(0, recent), std::invalid_argument);
  EXPECT_THROW(menu.Insert(9, NewItem(&form, "x")), std::out_of_range);

  menu.Remove(recent);
  EXPECT_EQ(recent->Parent(), nullptr);
  EXPECT_EQ(recent->MenuIndex(), -1);
  EXPECT_EQ(menu.Count(), 3);
  menu.Delete(0);
  EXPECT_EQ(Captions(menu), (std::vector<std::string>{"-", "&Quitter"}));
  EXPECT_THROW(menu.Items(5), std::out_of_range);
  // Removed items still belong to their owner, which frees them with the form.
}

TEST(MenuItem, ClickRunsTheHandlerAndLeavesTheCheckMarkToIt) {
  TMenuItem item(nullptr);
  item.SetCaption("Forcer copie");
  int clicks = 0;
  TObject* sender = nullptr;
  item.OnClick = [&](TObject* s) {
    ++clicks;
    sender = s;
  };
  item.Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, &item);
  EXPECT_FALSE(item.Checked());
  // The handler flips the mark once per click. If Click flipped it as well, the two changes would
  // cancel out and the mark would never appear.
  item.OnClick = [&](TObject*) { item.SetChecked(!item.Checked()); };
  item.Click();
  EXPECT_TRUE(item.Checked());
  item.Click();
  EXPECT_FALSE(item.Checked());
}

TEST(MenuItem, SharedHandlerSeesWhichItemWasClicked) {
  TMenuItem menu(nullptr);
  std::string opened;
  TNotifyEvent handler = [&](TObject* s) { opened = static_cast<TMenuItem*>(s)->Caption(); };
  for (const char* path : {"/a.tnv", "/b.tnv"}) {
    TMenuItem* item = NewItem(&menu, path);
    item->OnClick = handler;
    menu.Add(item);
  }
  menu.Items(1)->Click();
  EXPECT_EQ(opened, "/b.tnv");
}

TEST(MenuItem, PropertiesAndShortcuts) {
  TMenuItem item(nullptr);
  item.SetShortCut(ShortCut('N', ssCtrl));
  EXPECT_EQ(item.ShortCut(), scCtrl | 'N');
  item.SetEnabled(false);
  EXPECT_FALSE(item.Enabled());
  item.SetDefault(true);
  EXPECT_TRUE(item.Default());
  item.SetCaption("-");
  EXPECT_EQ(item.Caption(), "-");
  // Shown as a bare line, no "-" drawn on it; a caption again makes it an item again.
  EXPECT_TRUE(item.Action()->isSeparator());
  EXPECT_TRUE(item.Action()->text().isEmpty());
  item.SetCaption("&Quitter");
  EXPECT_FALSE(item.Action()->isSeparator());
  EXPECT_EQ(item.Action()->text(), "&Quitter");
}

TEST(MenuItem, DeletingAnItemFreesItsChildrenAndLeavesItsParent) {
  TForm form(nullptr);
  TMenuItem root(nullptr);
  auto* sub = new TMenuItem(nullptr);
  root.Add(sub);
  sub->Add(NewItem(&form, "owned by the form"));
  sub->Add(new TMenuItem(nullptr));
  // The form counts only the child created with it as owner; the other child and the submenu have
  // none.
  EXPECT_EQ(form.ComponentCount(), 1);
  // Deleting the submenu also frees the child that the form owns. That child has to leave the
  // form's list, or the form would free it a second time.
  delete sub;
  EXPECT_EQ(root.Count(), 0);
  EXPECT_EQ(form.ComponentCount(), 0);
  root.Add(NewItem(nullptr, "a"));
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
}

}  // namespace

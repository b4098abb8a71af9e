/*
 * Checks that a list box keeps three things in step as items are added, swapped, moved, renamed
 * and deleted: the texts, the object pointer stored with each text, and the selected index. Edits
 * go through Items and are read back through Items or the box. The last test works on a shown
 * form, because it turns item rectangles into points.
 */
#include "platform/vcl/ListBox.h"

#include <gtest/gtest.h>

namespace {

struct Tagged : TObject {
  explicit Tagged(int v) : value(v) {}
  int value;
};

// The cast is unchecked, so the item must have been added with a Tagged object; one added by text
// alone cannot be read this way.
int ValueAt(TListBox& box, int i) { return static_cast<Tagged*>(box.Items->Objects(i))->value; }

TEST(ListBox, ItemsKeepTheirObjectsThroughAddDeleteExchangeAndMove) {
  TForm form(nullptr);
  TListBox box(nullptr);
  box.SetParent(&form);
  Tagged a(1), b(2), c(3);
  EXPECT_EQ(box.Items->AddObject("a", &a), 0);
  EXPECT_EQ(box.Items->AddObject("b", &b), 1);
  EXPECT_EQ(box.Items->AddObject("c", &c), 2);
  EXPECT_EQ(box.Count(), 3);

  box.Items->Exchange(0, 2);
  EXPECT_EQ(box.Items->Get(0), "c");
  EXPECT_EQ(ValueAt(box, 0), 3);
  EXPECT_EQ(box.Items->Get(2), "a");
  EXPECT_EQ(ValueAt(box, 2), 1);

  box.Items->Move(2, 0);  // a, c, b
  EXPECT_EQ(box.Items->Get(0), "a");
  EXPECT_EQ(ValueAt(box, 0), 1);
  EXPECT_EQ(ValueAt(box, 2), 2);

  box.Items->Delete(1);  // a, b
  EXPECT_EQ(box.Count(), 2);
  EXPECT_EQ(box.Items->Get(1), "b");
  EXPECT_EQ(ValueAt(box, 1), 2);
  EXPECT_THROW(box.Items->Get(2), std::out_of_range);

  box.Clear();
  EXPECT_EQ(box.Count(), 0);
  EXPECT_EQ(box.ItemIndex(), -1);
}

TEST(ListBox, TextsAreKeptByteForByte) {
  TListBox box(nullptr);
  // The length of 9 takes the eight visible bytes plus the literal's closing zero, so the text
  // holds both invalid UTF-8 and an embedded zero.
  const std::string odd = std::string("caf\xc3\xa9 \xff\xfe", 9);
  box.Items->Add(odd);
  EXPECT_EQ(box.Items->Get(0), odd);
  box.Items->Put(0, "renamed");
  EXPECT_EQ(box.Items->Get(0), "renamed");
}

TEST(ListBox, ItemIndexFollowsSelectionAndDeletion) {
  TListBox box(nullptr);
  for (const char* s : {"a", "b", "c", "d"}) box.Items->Add(s);
  EXPECT_EQ(box.ItemIndex(), -1);
  box.SetItemIndex(2);
  EXPECT_EQ(box.ItemIndex(), 2);
  box.Items->Put(2, "C");  // renaming keeps the selection
  EXPECT_EQ(box.ItemIndex(), 2);
  // The selection stays with the position, not the text: index 2 now holds "d", and that is the
  // item the next deletion shifts to index 1.
  box.Items->Exchange(2, 3);
  EXPECT_EQ(box.ItemIndex(), 2);
  box.Items->Delete(0);  // the selected item moves up one place
  EXPECT_EQ(box.ItemIndex(), 1);
  box.Items->Delete(1);  // the selected item itself goes
  EXPECT_EQ(box.ItemIndex(), -1);
  box.SetItemIndex(7);
  EXPECT_EQ(box.ItemIndex(), -1);
  box.SetItemIndex(0);
  box.SetItemIndex(-1);
  EXPECT_EQ(box.ItemIndex(), -1);
}

TEST(ListBox, ItemAtPosFindsTheItemUnderAPoint) {
  TForm form(nullptr);
  TListBox box(nullptr);
  box.SetParent(&form);
  box.SetBounds(0, 0, 200, 300);
  for (const char* s : {"a", "b", "c"}) box.Items->Add(s);
  form.Show();
  int left, top, width, height;
  box.ItemRect(1, left, top, width, height);
  ASSERT_GT(height, 0);
  EXPECT_EQ(box.ItemAtPos({left + 2, top + height / 2}, true), 1);
  box.ItemRect(2, left, top, width, height);
  EXPECT_EQ(box.ItemAtPos({left + 2, top + height / 2}, true), 2);
  // Item 2 starts two heights down, so three more heights land past the last item. The flag
  // decides the answer there: -1 when true, the item count when false.
  const TPoint below{left + 2, top + 3 * height};
  EXPECT_EQ(box.ItemAtPos(below, true), -1);
  EXPECT_EQ(box.ItemAtPos(below, false), 3);
}

}  // namespace

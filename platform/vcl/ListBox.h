#pragma once

// A list box: one column of texts, each item carrying an object that the caller owns.

#include <functional>
#include <string>

#include "platform/vcl/Forms.h"

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Shift-state bits of a mouse or key event.
using TShiftState = std::uint8_t;
constexpr TShiftState ssShift = 1 << 0;
constexpr TShiftState ssAlt = 1 << 1;
constexpr TShiftState ssCtrl = 1 << 2;
constexpr TShiftState ssLeft = 1 << 3;
constexpr TShiftState ssRight = 1 << 4;
constexpr TShiftState ssMiddle = 1 << 5;
constexpr TShiftState ssDouble = 1 << 6;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

class TListBox : public TWinControl {
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;

  // The texts and their objects. The list box never frees an object.
  TStrings* Items;

  // The selected item, -1 when none. Removing the selected item leaves none selected.
  int ItemIndex() const;
  void SetItemIndex(int index);
  int Count() const { return Items->Count(); }
  void Clear() { Items->Clear(); }

  // The item under a point of the client area. Below the last item the answer is -1
  // when existing is true, else Count().
  int ItemAtPos(TPoint pos, bool existing) const;
  // The client rectangle of an item, as left, top, width, height (all 0 when the index
  // is out of range).
  void ItemRect(int index, int& left, int& top, int& width, int& height) const;

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;

 private:
  friend class ListBoxItems;
  friend class ListBoxWidget;
};

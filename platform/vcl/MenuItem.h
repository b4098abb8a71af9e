#pragma once

// A menu item. Each item is one Qt action; an item that has children also has a Qt
// menu that shows them. A menu bar or a pop-up menu hosts a root item by making its
// own widget the root's container (SetContainer), so the root's children appear there.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

class QAction;
class QMenu;
class QWidget;

// A keyboard shortcut as the class library encodes it: a virtual-key code ('A'..'Z',
// '0'..'9', VK_F1...) with the modifier bits below. 0 is no shortcut.
using TShortCut = std::uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
constexpr std::uint16_t VK_F1 = 0x70;  // VK_F2 ... VK_F12 follow

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  // Frees the children and leaves the parent.
  ~TMenuItem() override;

  // "-" makes the item a separator line.
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // A caption shown as it stands, "&" included (a file name): no letter of it is a
  // mnemonic, and Caption gives it back as given.
  void SetLiteralCaption(const std::string& caption);
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  // The default item of a pop-up menu is shown in bold.
  bool Default() const { return default_; }
  void SetDefault(bool isDefault);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);

  // Run when the user chooses the item, or by Click. The class library does not tick a
  // check item by itself: the handler sets Checked when it wants to.
  TNotifyEvent OnClick;
  void Click();

  TMenuItem* Parent() const { return parent_; }
  // The place of the item among its parent's children, -1 without a parent.
  int MenuIndex() const;
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const;
  int IndexOf(const TMenuItem* item) const;

  // Children at run time. Insert takes an item that has no parent; Remove and Delete
  // take the child out of the menu without freeing it (its owner still does); Clear
  // frees every child.
  void Insert(int index, TMenuItem* item);
  void Add(TMenuItem* item) { Insert(Count(), item); }
  void Remove(TMenuItem* item);
  void Delete(int index) { Remove(Items(index)); }
  void Clear();

  // For the menu containers of platform/vcl: the item's action, and the widget that
  // shows its children (its own menu unless a container was set).
  QAction* Action() const { return action_; }
  void SetContainer(QWidget* container);
  QWidget* Container();

 private:
  struct Host;
  QAction* action_;
  QMenu* menu_ = nullptr;
  Host* host_;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
  std::string caption_;
  bool checked_ = false;
  bool default_ = false;
  TShortCut shortCut_ = 0;
};

// The shortcut for a key with the shift-state bits of ListBox.h (ssShift, ssAlt, ssCtrl).
TShortCut ShortCut(std::uint16_t key, std::uint8_t shift);

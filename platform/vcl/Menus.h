#pragma once

// The containers that show menu items: the main menu bar of a form and the pop-up
// menu of a control. Each holds a root item whose children are the menu's items.

#include "platform/vcl/Forms.h"
#include "platform/vcl/MenuItem.h"

class QMenu;
class QMenuBar;

class TMainMenu : public TComponent {
 public:
  // The menu bar of form; the form owns the menu.
  explicit TMainMenu(TForm* form);
  ~TMainMenu() override;
  TMenuItem* Items;
  // Kept for the form's sake; our menus never add hot keys of their own.
  bool AutoHotkeys() const { return autoHotkeys_; }
  void SetAutoHotkeys(bool v) { autoHotkeys_ = v; }

 private:
  QMenuBar* bar_;
  bool autoHotkeys_ = true;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;
  TMenuItem* Items;
  // Shows the menu at a point of the screen and runs the item chosen.
  void Popup(int x, int y);
  // The menu's widget while it is shown (tests); null otherwise.
  QMenu* Menu() const { return menu_; }

 private:
  QMenu* menu_;
};

// Makes popup the pop-up menu of control: a right click (or the menu key) shows it,
// after the control has handled the mouse press.
void SetPopupMenu(TControl* control, TPopupMenu* popup);

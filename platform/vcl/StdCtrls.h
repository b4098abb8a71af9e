#pragma once

// The standard controls of a dialog: labels, single-line edits, check boxes, radio
// groups, push buttons, speed buttons, group boxes and panels.
//
// A control is placed by SetParent and SetBounds, as a form resource would place it.
// Click events run for the user's clicks and, where the class library does so, for
// changes made by the program (a check box's Checked, a radio group's ItemIndex), so
// that a handler that keeps two controls consistent holds whoever changed them.

#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Memo.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A label takes the size of its caption, unless it wraps its words: it then keeps the
// size it was given and breaks its caption into lines that fit.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  ~TLabel() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  void SetAlignment(TAlignment alignment);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  TFont* Font;

 private:
  bool wordWrap_ = false;
};

class TEdit : public TWinControl {
 public:
  explicit TEdit(TComponent* owner);
  ~TEdit() override;
  // The text as given to SetText, byte for byte, while the user has not changed it
  // (8-bit text that is no UTF-8 shows changed, but comes back as it was given); the
  // text typed, in UTF-8, once changed.
  std::string Text() const;
  void SetText(const std::string& text);
  bool ReadOnly() const;
  void SetReadOnly(bool v);
  // The most characters the user may type; a longer text given by SetText shows whole,
  // and the user may then shorten it or edit it within its length.
  void SetMaxLength(int characters);
  TFont* Font;
  // Runs for every change of the text, by the user or the program.
  TNotifyEvent OnChange;
  // Runs when the edit loses the keyboard focus.
  TNotifyEvent OnExit;

 private:
  std::string given_;
  std::string shown_;
  int maxLength_ = 0;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner);
  ~TCheckBox() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Checked() const;
  // Runs OnClick when the state changes, as a click does.
  void SetChecked(bool v);
  TCheckBoxState State() const { return Checked() ? cbChecked : cbUnchecked; }
  TFont* Font;
  TNotifyEvent OnClick;
  // The user's click, as if the box had been clicked with the mouse.
  void Click();
};

// A radio button on its own; the radio buttons of one parent exclude one another.
class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* owner);
  ~TRadioButton() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  bool Checked() const;
  // Checking runs OnClick, as a click does, and unchecks the others of the parent.
  void SetChecked(bool v);
  TFont* Font;
  TNotifyEvent OnClick;
  // The user's click.
  void Click();
};

// A framed group of exclusive radio buttons, one per line of Items.
class TRadioGroup : public TWinControl {
 public:
  explicit TRadioGroup(TComponent* owner);
  ~TRadioGroup() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Changing the lines rebuilds the buttons; a rename keeps the selection.
  TStrings* Items;
  // -1 when no item is selected.
  int ItemIndex() const { return itemIndex_; }
  // Runs OnClick when the selection changes, as a click by the user does.
  void SetItemIndex(int index);
  TFont* Font;
  TNotifyEvent OnClick;
  // The user's click on item index (tests and keyboard handling).
  void ClickItem(int index);

 private:
  friend class RadioItems;
  void Rebuild();
  void Select(int index, bool notify);
  void TabStop();
  int itemIndex_ = -1;
  bool updating_ = false;
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  ~TButton() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // A button with a modal result closes its modal form with that result when clicked.
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  // Enter in a form presses the focused button, else the form's default button; Escape
  // presses the form's cancel button, and a form without one ignores Escape.
  bool Default() const { return default_; }
  void SetDefault(bool v);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v);
  TFont* Font;
  TNotifyEvent OnClick;
  // Clicks the button, as the user does; nothing happens when it is disabled.
  void Click();

 private:
  TModalResult modalResult_ = mrNone;
  bool default_ = false;
  bool cancel_ = false;
};

// The pictures a speed button can carry; each has an up and a down state.
enum class TGlyph { None, Folder, Clear };

// A flat button that may stay down. With a GroupIndex other than 0 a click presses it;
// with AllowAllUp a click on a pressed button raises it again.
class TSpeedButton : public TControl {
 public:
  explicit TSpeedButton(TComponent* owner);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int g);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool v) { allowAllUp_ = v; }
  bool Down() const;
  void SetDown(bool v);
  void SetGlyph(TGlyph glyph);
  TNotifyEvent OnClick;
  void Click();

 private:
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
};

class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
};

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// A plain container, with an optional centred caption and outer bevel.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  TPanelBevel BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TPanelBevel b);

 private:
  TPanelBevel bevelOuter_ = bvRaised;
};

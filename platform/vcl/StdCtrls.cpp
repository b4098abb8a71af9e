#include "platform/vcl/StdCtrls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "platform/vcl/QtSupport.h"

namespace {

// The cast is unchecked: W must be the class, or a base of the class, that the control's
// constructor created. A null widget stays null.
template <typename W>
W* As(const TControl* c) {
  return static_cast<W*>(c->Widget());
}

// The form that a control sits on, by its owners first, then by its parents.
TForm* FormOf(TControl* c) {
  // The search starts at the owner, so a form passed in is not returned as its own form.
  for (TComponent* o = c->Owner(); o; o = o->Owner())
    if (auto* f = dynamic_cast<TForm*>(o)) return f;
  for (TWinControl* p = c->Parent(); p; p = p->Parent())
    if (auto* f = dynamic_cast<TForm*>(p)) return f;
  return nullptr;
}

class EditWidget : public QLineEdit {
 public:
  explicit EditWidget(TEdit* edit) : edit_(edit) {}

 protected:
  // QLineEdit finishes its own handling first, so OnExit runs when the edit has already dealt with
  // the loss of focus.
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    if (edit_->OnExit) edit_->OnExit(edit_);
  }

 private:
  TEdit* edit_;
};

// The class library draws a group's title on its frame's top line, and forms place
// their controls below the title from the group's top edge: the desktop style would
// put the frame under the title and run it through those controls.
void TitleOnFrame(QGroupBox* box) {
  // The margin moves the border down by half an em, and the title is placed from the margin's top
  // edge, so the border line meets the title at about its middle.
  box->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px; padding: 0 2px; }"));
}

// The frame of a radio group, which places its buttons as the class library does:
// one even row each below a band of the font's height (kept even without a caption,
// which is why a form may place a group partly above its top edge), filling the rest.
class RadioGroupWidget : public QGroupBox {
 public:
  // With height 107, a font height of 16 and 3 buttons, row is (107 - 16 - 5) / 3 = 28. The 2
  // pixels left over are halved, so top is 16 + 1 + 1 = 18 and the buttons start at 18, 46 and 74.
  // In a group too low for its buttons, a row is still at least 1 pixel high.
  void Arrange() {
    auto buttons = findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (buttons.isEmpty()) return;
    int n = static_cast<int>(buttons.size());
    int text = fontMetrics().height();
    int row = std::max(1, (height() - text - 5) / n);
    int top = text + 1 + std::max(0, height() - text - 5 - row * n) / 2;
    int left = vcl::ToPixelsX(8);
    for (int i = 0; i < n; ++i) buttons[i]->setGeometry(left, top + i * row, std::max(0, width() - left - 4), row);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QGroupBox::resizeEvent(e);
    Arrange();
  }
  void changeEvent(QEvent* e) override {
    QGroupBox::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
      // A group with a style sheet no longer hands its font down by itself.
      for (QRadioButton* b : findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly)) b->setFont(font());
      Arrange();
    }
  }
};

}  // namespace

// ---------------------------------------------------------------- label

TLabel::TLabel(TComponent* owner) : TControl(owner, new QLabel), Font(new TFont(this)) {}
TLabel::~TLabel() { delete Font; }
std::string TLabel::Caption() const { return vcl::ToStd(As<QLabel>(this)->text()); }
void TLabel::SetCaption(const std::string& caption) {
  As<QLabel>(this)->setText(vcl::ToQt(caption));
  if (!wordWrap_) As<QLabel>(this)->adjustSize();
}
void TLabel::SetAlignment(TAlignment alignment) {
  Qt::Alignment horizontal = alignment == taCenter         ? Qt::AlignHCenter
                             : alignment == taRightJustify ? Qt::AlignRight
                                                           : Qt::AlignLeft;
  As<QLabel>(this)->setAlignment(horizontal | Qt::AlignTop);
}
void TLabel::SetWordWrap(bool v) {
  wordWrap_ = v;
  As<QLabel>(this)->setWordWrap(v);
}

// ---------------------------------------------------------------- edit

TEdit::TEdit(TComponent* owner) : TWinControl(owner, new EditWidget(this)), Font(new TFont(this)) {
  QObject::connect(As<QLineEdit>(this), &QLineEdit::textChanged, [this] {
    if (OnChange) OnChange(this);
  });
}
TEdit::~TEdit() { delete Font; }
std::string TEdit::Text() const {
  std::string shown = vcl::ToStd(As<QLineEdit>(this)->text());
  return shown == shown_ ? given_ : shown;
}
void TEdit::SetText(const std::string& text) {
  auto* line = As<QLineEdit>(this);
  const QString shown = vcl::ToQt(text);
  // A text given longer than the user may type shows whole: shown cut, an edit of it
  // would drop its tail unseen.
  if (maxLength_ > 0) line->setMaxLength(std::max<int>(maxLength_, static_cast<int>(shown.size())));
  line->setText(shown);
  given_ = text;
  shown_ = vcl::ToStd(line->text());
}
void TEdit::SetMaxLength(int characters) {
  maxLength_ = characters;
  As<QLineEdit>(this)->setMaxLength(characters);
}
bool TEdit::ReadOnly() const { return As<QLineEdit>(this)->isReadOnly(); }
void TEdit::SetReadOnly(bool v) { As<QLineEdit>(this)->setReadOnly(v); }

// ---------------------------------------------------------------- check box

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, new QCheckBox), Font(new TFont(this)) {
  // toggled reports changes of state from any source: SetChecked runs OnClick when it changes the
  // box, and does not when the box already has that state.
  QObject::connect(As<QCheckBox>(this), &QCheckBox::toggled, [this] {
    if (OnClick) OnClick(this);
  });
}
TCheckBox::~TCheckBox() { delete Font; }
std::string TCheckBox::Caption() const { return vcl::ToStd(As<QCheckBox>(this)->text()); }
void TCheckBox::SetCaption(const std::string& caption) { As<QCheckBox>(this)->setText(vcl::ToQt(caption)); }
bool TCheckBox::Checked() const { return As<QCheckBox>(this)->isChecked(); }
void TCheckBox::SetChecked(bool v) { As<QCheckBox>(this)->setChecked(v); }
void TCheckBox::Click() { As<QCheckBox>(this)->click(); }

// ---------------------------------------------------------------- radio button

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner, new QRadioButton), Font(new TFont(this)) {
  QObject::connect(As<QRadioButton>(this), &QRadioButton::toggled, [this](bool on) {
    // The signal also comes when a button goes off because another was chosen; only the button
    // going on reports a click.
    if (on && OnClick) OnClick(this);
  });
}
TRadioButton::~TRadioButton() { delete Font; }
std::string TRadioButton::Caption() const { return vcl::ToStd(As<QRadioButton>(this)->text()); }
void TRadioButton::SetCaption(const std::string& caption) { As<QRadioButton>(this)->setText(vcl::ToQt(caption)); }
bool TRadioButton::Checked() const { return As<QRadioButton>(this)->isChecked(); }
void TRadioButton::SetChecked(bool v) { As<QRadioButton>(this)->setChecked(v); }
void TRadioButton::Click() { As<QRadioButton>(this)->click(); }

// ---------------------------------------------------------------- radio group

// The lines of a radio group: kept here, mirrored as one radio button each.
class RadioItems : public TStringList {
 public:
  // Put changes one button's text in place and so leaves the buttons and the selection alone. The
  // calls that change the number of lines go through Rebuild, which makes all buttons anew.
  explicit RadioItems(TRadioGroup* group) : group_(group) {}
  void Put(int index, const std::string& s) override {
    TStringList::Put(index, s);
    // Children are found in the order they were created, and Rebuild creates them in item order,
    // so a position here is an item index.
    auto buttons = group_->Widget()->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (index >= 0 && index < static_cast<int>(buttons.size())) buttons[index]->setText(vcl::ToQt(s));
  }
  void Insert(int index, const std::string& s) override {
    TStringList::Insert(index, s);
    group_->Rebuild();
  }
  void Delete(int index) override {
    TStringList::Delete(index);
    group_->Rebuild();
  }
  void Clear() override {
    TStringList::Clear();
    group_->Rebuild();
  }

 private:
  TRadioGroup* group_;
};

TRadioGroup::TRadioGroup(TComponent* owner)
    : TWinControl(owner, new RadioGroupWidget), Items(nullptr), Font(new TFont(this)) {
  auto* box = As<QGroupBox>(this);
  TitleOnFrame(box);
  auto* buttons = new QButtonGroup(box);
  buttons->setObjectName("buttons");
  // A button's id is its item index. The button that goes off is ignored, and so are changes made
  // while updating_ is set, which would otherwise come back into Select from Rebuild or Select
  // itself.
  QObject::connect(buttons, &QButtonGroup::idToggled, [this](int id, bool checked) {
    if (checked && !updating_) Select(id, true);
  });
  Items = new RadioItems(this);
}

TRadioGroup::~TRadioGroup() {
  delete Items;
  delete Font;
}

std::string TRadioGroup::Caption() const { return vcl::ToStd(As<QGroupBox>(this)->title()); }
void TRadioGroup::SetCaption(const std::string& caption) { As<QGroupBox>(this)->setTitle(vcl::ToQt(caption)); }

void TRadioGroup::Rebuild() {
  auto* box = As<QGroupBox>(this);
  if (!box) return;
  auto* group = box->findChild<QButtonGroup*>("buttons");
  updating_ = true;
  // buttons() returns its own list, so removing from the group does not disturb the loop. The
  // buttons are deleted at once rather than later because Arrange looks for the box's radio button
  // children and would give leftovers a row.
  for (QAbstractButton* b : group->buttons()) {
    group->removeButton(b);
    delete b;
  }
  for (int i = 0; i < Items->Count(); ++i) {
    auto* b = new QRadioButton(vcl::ToQt(Items->Get(i)), box);
    b->setFont(box->font());
    // A child added to a parent that is already visible stays hidden until it is shown.
    b->show();
    // The item index becomes the id that Select, ClickItem and the toggle handler use to find the
    // button.
    group->addButton(b, i);
  }
  static_cast<RadioGroupWidget*>(box)->Arrange();
  TabStop();
  // The selection is kept by position, not by text: with index 3 and only 3 items left it becomes
  // -1, meaning none.
  if (itemIndex_ >= Items->Count()) itemIndex_ = -1;
  // updating_ is still set here, so restoring the selection does not run OnClick.
  if (itemIndex_ >= 0) group->button(itemIndex_)->setChecked(true);
  updating_ = false;
}

// An index of -1 clears the selection. An index out of range, or the one already selected, changes
// nothing and runs no handler. After a user's click the button is already on, and this call brings
// itemIndex_ and the tab stop into line with it.
void TRadioGroup::Select(int index, bool notify) {
  if (index < -1 || index >= Items->Count()) return;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  auto* group = Widget()->findChild<QButtonGroup*>("buttons");
  updating_ = true;
  if (index < 0) {
    // An exclusive group does not let its checked button be switched off, so exclusivity is lifted
    // while all are cleared.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons()) b->setChecked(false);
    group->setExclusive(true);
  } else {
    group->button(index)->setChecked(true);
  }
  updating_ = false;
  TabStop();
  // The handler comes last, so it finds the index, the buttons and the tab stop already updated.
  if (notify && OnClick) OnClick(this);
}

void TRadioGroup::TabStop() {
  // Tab enters a group at its selected item (the first when none is), the arrows move
  // within it.
  auto buttons = Widget()->findChild<QButtonGroup*>("buttons")->buttons();
  for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
    bool stop = itemIndex_ >= 0 ? i == itemIndex_ : i == 0;
    // Taking TabFocus out of StrongFocus leaves focus by click, so the other buttons can still be
    // reached with the mouse.
    buttons[i]->setFocusPolicy(stop ? Qt::StrongFocus : Qt::FocusPolicy(Qt::StrongFocus & ~Qt::TabFocus));
  }
}

void TRadioGroup::SetItemIndex(int index) { Select(index, true); }

void TRadioGroup::ClickItem(int index) {
  auto* group = Widget()->findChild<QButtonGroup*>("buttons");
  // The click goes through the toggle handler into Select, like a user's. Clicking the item
  // already selected toggles nothing and so runs no OnClick; an index without a button is ignored.
  if (QAbstractButton* b = group->button(index)) b->click();
}

// ---------------------------------------------------------------- button

TButton::TButton(TComponent* owner) : TWinControl(owner, new QPushButton), Font(new TFont(this)) {
  auto* b = As<QPushButton>(this);
  // Qt would otherwise let Enter press a focused button in a dialog by itself; here the Return and
  // Enter keys are bound only through SetDefault.
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, [this] {
    // The handler may close or even free the form; take what is needed first.
    TModalResult r = modalResult_;
    // With mrNone the form stays null, so the click runs OnClick alone and sets no modal result.
    TForm* form = r != mrNone ? FormOf(this) : nullptr;
    if (OnClick) OnClick(this);
    if (form) form->SetModalResult(r);
  });
}
TButton::~TButton() { delete Font; }
std::string TButton::Caption() const { return vcl::ToStd(As<QPushButton>(this)->text()); }
void TButton::SetCaption(const std::string& caption) { As<QPushButton>(this)->setText(vcl::ToQt(caption)); }

// The form presses these for Enter and Escape (see FormWidget); the default button is
// also drawn as one.
void TButton::SetDefault(bool v) {
  default_ = v;
  As<QPushButton>(this)->setDefault(v);
  Widget()->setProperty(vcl::kDefaultButton, v);
}

void TButton::SetCancel(bool v) {
  cancel_ = v;
  Widget()->setProperty(vcl::kCancelButton, v);
}

void TButton::Click() {
  auto* b = As<QPushButton>(this);
  if (b->isEnabled()) b->click();
}

// ---------------------------------------------------------------- speed button

TSpeedButton::TSpeedButton(TComponent* owner) : TControl(owner, new QToolButton) {
  auto* b = As<QToolButton>(this);
  b->setAutoRaise(true);
  QObject::connect(b, &QToolButton::clicked, [this] {
    // Qt has already toggled a checkable button when clicked arrives, so isChecked() gives the
    // state after the press.
    auto* w = As<QToolButton>(this);
    // A pressed button of a group stays down unless the group allows all up.
    if (groupIndex_ != 0 && !w->isChecked() && !allowAllUp_) w->setChecked(true);
    if (OnClick) OnClick(this);
  });
}
std::string TSpeedButton::Caption() const { return vcl::ToStd(As<QToolButton>(this)->text()); }
void TSpeedButton::SetCaption(const std::string& caption) { As<QToolButton>(this)->setText(vcl::ToQt(caption)); }
void TSpeedButton::SetGroupIndex(int g) {
  groupIndex_ = g;
  // Index 0 means no group: the button then cannot stay down, and SetDown ignores it.
  As<QToolButton>(this)->setCheckable(g != 0);
}
bool TSpeedButton::Down() const { return As<QToolButton>(this)->isChecked(); }
void TSpeedButton::SetDown(bool v) {
  if (groupIndex_ != 0) As<QToolButton>(this)->setChecked(v);
}
void TSpeedButton::SetGlyph(TGlyph glyph) {
  auto* b = As<QToolButton>(this);
  switch (glyph) {
    case TGlyph::None:
      b->setIcon(QIcon());
      break;
    case TGlyph::Folder:
      b->setIcon(b->style()->standardIcon(QStyle::SP_DirIcon));
      break;
    case TGlyph::Clear:
      b->setIcon(b->style()->standardIcon(QStyle::SP_DialogResetButton));
      break;
  }
}
void TSpeedButton::Click() {
  auto* b = As<QToolButton>(this);
  if (b->isEnabled()) b->click();
}

// ---------------------------------------------------------------- group box, panel

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, new QGroupBox) { TitleOnFrame(As<QGroupBox>(this)); }
std::string TGroupBox::Caption() const { return vcl::ToStd(As<QGroupBox>(this)->title()); }
void TGroupBox::SetCaption(const std::string& caption) { As<QGroupBox>(this)->setTitle(vcl::ToQt(caption)); }

TPanel::TPanel(TComponent* owner) : TWinControl(owner, new QFrame) {
  // The caption is a child label found again by its object name, so the name must match the one
  // that Caption and SetCaption look for.
  auto* label = new QLabel(Widget());
  label->setObjectName("caption");
  label->setAlignment(Qt::AlignCenter);
  label->hide();
  SetBevelOuter(bvRaised);
}
std::string TPanel::Caption() const { return vcl::ToStd(Widget()->findChild<QLabel*>("caption")->text()); }
void TPanel::SetCaption(const std::string& caption) {
  auto* label = Widget()->findChild<QLabel*>("caption");
  label->setText(vcl::ToQt(caption));
  label->setGeometry(Widget()->rect());
  label->setVisible(!caption.empty());
  // The label covers the whole panel, so it goes beneath the controls placed there and does not
  // hide them or take their clicks.
  label->lower();
}
void TPanel::SetBevelOuter(TPanelBevel b) {
  bevelOuter_ = b;
  auto* f = As<QFrame>(this);
  // A bevel other than bvNone and bvLowered is drawn raised.
  f->setFrameStyle(b == bvNone ? QFrame::NoFrame
                               : (QFrame::Panel | (b == bvLowered ? QFrame::Sunken : QFrame::Raised)));
}

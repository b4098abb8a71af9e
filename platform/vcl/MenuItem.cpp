#include "platform/vcl/MenuItem.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <stdexcept>

#include "platform/vcl/ListBox.h"
#include "platform/vcl/QtSupport.h"

// Keeps the low byte of the key, which leaves the high bits free for modifiers: 'S' (0x53) with
// ssCtrl gives 0x4053.
TShortCut ShortCut(std::uint16_t key, std::uint8_t shift) {
  TShortCut s = static_cast<TShortCut>(key & 0xFF);
  if (shift & ssShift) s |= scShift;
  if (shift & ssCtrl) s |= scCtrl;
  if (shift & ssAlt) s |= scAlt;
  return s;
}

namespace {

// Translates letters, digits and F1 to F12: 0x74 is VK_F1 + 4 and becomes F5. Other keys give an
// empty sequence, so the action gets no shortcut although ShortCut() still returns the value.
QKeySequence ToKeySequence(TShortCut s) {
  int vk = s & 0xFF;
  int key = 0;
  if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
    key = vk;  // Qt's key codes of letters and digits are their ASCII codes
  } else if (vk >= VK_F1 && vk < VK_F1 + 12) {
    key = Qt::Key_F1 + (vk - VK_F1);
  } else {
    return QKeySequence();
  }
  if (s & scShift) key |= Qt::SHIFT;
  if (s & scCtrl) key |= Qt::CTRL;
  if (s & scAlt) key |= Qt::ALT;
  return QKeySequence(key);
}

}  // namespace

// A menu bar or pop-up menu may go before the items it shows.
struct TMenuItem::Host {
  QPointer<QWidget> container;
  // Stays true after the container is destroyed and its QPointer turns null, so Container() then
  // returns null instead of making a menu of its own.
  bool hosted = false;
};

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), action_(new QAction), host_(new Host) {
  QObject::connect(action_, &QAction::triggered, [this] {
    // Qt ticks a checkable action on its own; keep the mark the program set.
    action_->setChecked(checked_);
    if (OnClick) OnClick(this);
  });
}

// Each child's destructor calls Remove on this item, which shortens items_ and ends the loop. The
// children must go first, because Remove still uses host_ and menu_.
TMenuItem::~TMenuItem() {
  while (!items_.empty()) delete items_.back();
  if (parent_) parent_->Remove(this);
  delete action_;
  delete menu_;
  delete host_;
}

void TMenuItem::SetCaption(const std::string& caption) {
  caption_ = caption;
  // A separator is a line: a text on it would be drawn as a title ("-") by the style.
  bool separator = caption == "-";
  action_->setSeparator(separator);
  action_->setText(separator ? QString() : vcl::ToQt(caption));
}

void TMenuItem::SetLiteralCaption(const std::string& caption) {
  caption_ = caption;
  action_->setSeparator(false);
  action_->setText(vcl::ToQt(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  // Qt ignores a check mark on an action that is not checkable, so this comes before setChecked.
  // Once checkable, the action stays so when unchecked.
  action_->setCheckable(checked || action_->isCheckable());
  action_->setChecked(checked);
}

bool TMenuItem::Enabled() const { return action_->isEnabled(); }
void TMenuItem::SetEnabled(bool enabled) { action_->setEnabled(enabled); }
bool TMenuItem::Visible() const { return action_->isVisible(); }
void TMenuItem::SetVisible(bool visible) { action_->setVisible(visible); }

void TMenuItem::SetDefault(bool isDefault) {
  default_ = isDefault;
  QFont f = action_->font();
  f.setBold(isDefault);
  action_->setFont(f);
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
  shortCut_ = shortCut;
  action_->setShortcut(ToKeySequence(shortCut));
}

void TMenuItem::Click() { action_->trigger(); }

int TMenuItem::MenuIndex() const { return parent_ ? parent_->IndexOf(this) : -1; }

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("TMenuItem::Items");
  return items_[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

QWidget* TMenuItem::Container() {
  if (host_->hosted) return host_->container.data();
  if (!menu_) {
    menu_ = new QMenu;
    action_->setMenu(menu_);
  }
  return menu_;
}

// Container() is asked twice on purpose: before the change it gives the widget to take the actions
// from, afterwards the one to add them to. A null container returns the children to the item's own
// menu.
void TMenuItem::SetContainer(QWidget* container) {
  if (QWidget* old = Container())
    for (TMenuItem* child : items_) old->removeAction(child->action_);
  host_->container = container;
  host_->hosted = container != nullptr;
  if (QWidget* now = Container())
    for (TMenuItem* child : items_) now->addAction(child->action_);
}

void TMenuItem::Insert(int index, TMenuItem* item) {
  if (!item || item->parent_) throw std::invalid_argument("TMenuItem::Insert: the item is already in a menu");
  if (index < 0 || index > Count()) throw std::out_of_range("TMenuItem::Insert");
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  // The item is already in the list, so its next sibling is at index + 1. Inserting at 1 among
  // three children places it before the former second child; at 3 there is no sibling, and null
  // makes Qt append.
  QAction* before = index + 1 < Count() ? items_[static_cast<size_t>(index) + 1]->action_ : nullptr;
  if (QWidget* c = Container()) c->insertAction(before, item->action_);
}

void TMenuItem::Remove(TMenuItem* item) {
  int index = IndexOf(item);
  if (index < 0) throw std::invalid_argument("TMenuItem::Remove: not a child of this item");
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
  if (QWidget* c = Container()) c->removeAction(item->action_);
}

void TMenuItem::Clear() {
  while (!items_.empty()) delete items_.back();
}

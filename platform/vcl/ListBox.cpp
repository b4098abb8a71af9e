#include "platform/vcl/ListBox.h"

#include <QFocusEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <stdexcept>
#include <vector>

#include "platform/vcl/QtSupport.h"

namespace {

// The bits add up: a left press with Ctrl held gives ssCtrl | ssLeft, as buttons() already
// includes the button being pressed.
TShiftState ShiftOf(const QMouseEvent* e) {
  TShiftState s = 0;
  if (e->modifiers() & Qt::ShiftModifier) s |= ssShift;
  if (e->modifiers() & Qt::AltModifier) s |= ssAlt;
  if (e->modifiers() & Qt::ControlModifier) s |= ssCtrl;
  if (e->buttons() & Qt::LeftButton) s |= ssLeft;
  if (e->buttons() & Qt::RightButton) s |= ssRight;
  if (e->buttons() & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

}  // namespace

class ListBoxWidget : public QListWidget {
 public:
  explicit ListBoxWidget(TListBox* box) : box_(box) { setSelectionMode(QAbstractItemView::SingleSelection); }
  void Detach() { box_ = nullptr; }

 protected:
  // A list that has the focus shows it, as every control does: a focus frame on the
  // row the arrows start from (the first one while nothing is selected, which selects
  // nothing), or across the top of an empty list.
  void focusInEvent(QFocusEvent* e) override {
    QListWidget::focusInEvent(e);
    if (!currentIndex().isValid() && count() > 0)
      selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
  }
  void paintEvent(QPaintEvent* e) override {
    QListWidget::paintEvent(e);
    if (!hasFocus() || count() > 0) return;
    QPainter painter(viewport());
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = QRect(0, 0, viewport()->width(), fontMetrics().height() + 2);
    frame.backgroundColor = palette().color(QPalette::Base);
    // As a row's frame is drawn, whatever moved the focus here.
    frame.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, this);
  }
  void mousePressEvent(QMouseEvent* e) override {
    QListWidget::mousePressEvent(e);
    if (!box_) return;
    if (box_->OnMouseDown) {
      TMouseButton b = e->button() == Qt::RightButton ? mbRight : e->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
      QPoint p = e->position().toPoint();
      box_->OnMouseDown(box_, b, ShiftOf(e), p.x(), p.y());
    }
    if (box_->OnClick && e->button() == Qt::LeftButton && itemAt(e->position().toPoint())) box_->OnClick(box_);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QListWidget::mouseDoubleClickEvent(e);
    if (box_ && box_->OnDblClick) box_->OnDblClick(box_);
  }

 private:
  TListBox* box_;
};

namespace {
// The cast holds because the constructor of TListBox makes its widget a ListBoxWidget.
ListBoxWidget* List(const TListBox* box) { return static_cast<ListBoxWidget*>(box->Widget()); }
}  // namespace

// The texts are kept here as they were given (bytes that are not valid UTF-8 survive),
// and mirrored to the widget for display.
class ListBoxItems : public TStrings {
 public:
  explicit ListBoxItems(TListBox* box) : box_(box) {}
  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int i) const override { return items_.at(Index(i)).text; }
  void Put(int i, const std::string& s) override {
    items_.at(Index(i)).text = s;
    if (QListWidget* w = List(box_)) w->item(i)->setText(vcl::ToQt(s));
  }
  void Insert(int i, const std::string& s) override {
    // An index equal to Count() appends: with 3 items, 0 to 3 are accepted and 4 throws before
    // anything changes.
    if (i < 0 || i > Count()) throw std::out_of_range("TListBox::Items::Insert");
    items_.insert(items_.begin() + i, Item{s, nullptr});
    if (QListWidget* w = List(box_)) w->insertItem(i, vcl::ToQt(s));
  }
  void Delete(int i) override {
    size_t at = Index(i);
    QListWidget* w = List(box_);
    bool wasSelected = w && w->currentRow() == i;
    items_.erase(items_.begin() + static_cast<long>(at));
    if (w) {
      // takeItem hands the row over to the caller, hence the delete. Qt then makes a neighbouring
      // row current, which would look like a choice nobody made, so the current row is cleared.
      delete w->takeItem(i);
      if (wasSelected) w->setCurrentRow(-1);
    }
  }
  void Clear() override {
    items_.clear();
    if (QListWidget* w = List(box_)) w->clear();
  }
  TObject* Objects(int i) const override { return items_.at(Index(i)).object; }
  void SetObjects(int i, TObject* object) override { items_.at(Index(i)).object = object; }

 private:
  struct Item {
    std::string text;
    // Not owned: deleting or clearing items leaves the object alive.
    TObject* object;
  };
  size_t Index(int i) const {
    if (i < 0 || i >= Count()) throw std::out_of_range("TListBox::Items");
    return static_cast<size_t>(i);
  }
  TListBox* box_;
  std::vector<Item> items_;
};

TListBox::TListBox(TComponent* owner) : TWinControl(owner, new ListBoxWidget(this)), Items(new ListBoxItems(this)) {}

TListBox::~TListBox() {
  // The base destructor deletes the widget after this one has run; once detached, a late event no
  // longer calls handlers of a half-destroyed control.
  if (ListBoxWidget* w = List(this)) w->Detach();
  delete Items;
}

int TListBox::ItemIndex() const {
  QListWidget* w = List(this);
  if (!w) return -1;
  int row = w->currentRow();
  // Qt keeps a current row without a selection; only a selected row counts.
  if (row < 0 || row >= Count() || !w->item(row)->isSelected()) return -1;
  return row;
}

void TListBox::SetItemIndex(int index) {
  QListWidget* w = List(this);
  if (!w) return;
  if (index < 0 || index >= Count()) {
    w->setCurrentRow(-1);
    w->clearSelection();
    return;
  }
  w->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

int TListBox::ItemAtPos(TPoint pos, bool existing) const {
  QListWidget* w = List(this);
  if (w) {
    // Qt may put off the layout after a change; forcing it makes the positions match the present
    // items.
    w->doItemsLayout();
    if (QListWidgetItem* item = w->itemAt(pos.X, pos.Y)) return w->row(item);
  }
  // With 3 items, a point below the last gives 3 when existing is false, the place where a new
  // item would go.
  return existing ? -1 : Count();
}

void TListBox::ItemRect(int index, int& left, int& top, int& width, int& height) const {
  // Zeroed first, so an index out of range yields an empty rectangle.
  left = top = width = height = 0;
  QListWidget* w = List(this);
  if (!w || index < 0 || index >= Count()) return;
  w->doItemsLayout();
  QRect r = w->visualItemRect(w->item(index));
  left = r.left();
  top = r.top();
  width = r.width();
  height = r.height();
}

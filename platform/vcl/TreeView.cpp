/*
 * Keeps an outline as a tree of owned nodes and copies it into a Qt tree widget once that is
 * shown. LoadFromFile empties Items, clears shown_ and parses the text into new nodes. ShowNodes
 * then fills the widget, at once when the view is visible or else from the widget's show event,
 * and sets shown_ so that later show events do not build the items again.
 */
#include "platform/vcl/TreeView.h"

#include <QShowEvent>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/vcl/QtSupport.h"

TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("TTreeNode::Item");
  return children_[static_cast<size_t>(index)].get();
}

TTreeNode* TTreeNode::GetNextSibling() const {
  size_t next = static_cast<size_t>(index_) + 1;
  return next < siblings_->size() ? (*siblings_)[next].get() : nullptr;
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text) {
  auto& list = parent ? parent->children_ : top_;
  auto node = std::make_unique<TTreeNode>();
  node->text_ = text;
  node->parent_ = parent;
  node->level_ = parent ? parent->level_ + 1 : 0;
  node->index_ = static_cast<int>(list.size());
  // The pointer outlasts growth of the lists: a growing vector moves its unique_ptrs, not the
  // nodes that hold the child lists.
  node->siblings_ = &list;
  list.push_back(std::move(node));
  ++count_;
  return list.back().get();
}

void TTreeNodes::Clear() {
  // Deepest nodes first, without recursion, so a deep outline cannot exhaust the stack.
  std::vector<std::unique_ptr<TTreeNode>> pending;
  for (auto& n : top_) pending.push_back(std::move(n));
  top_.clear();
  while (!pending.empty()) {
    std::unique_ptr<TTreeNode> n = std::move(pending.back());
    pending.pop_back();
    // The children leave n before it is destroyed, so its destructor has no subtree to descend
    // into.
    for (auto& c : n->children_) pending.push_back(std::move(c));
  }
  count_ = 0;
}

// The nodes reach the Qt widget only when the control is shown: a tree loaded to be
// read, as an outline file is, never builds widget items.
class TreeViewWidget : public QTreeWidget {
 public:
  explicit TreeViewWidget(TTreeView* view) : view_(view) { setHeaderHidden(true); }
  void Detach() { view_ = nullptr; }

 protected:
  void showEvent(QShowEvent* e) override {
    QTreeWidget::showEvent(e);
    if (view_) view_->ShowNodes();
  }

 private:
  TTreeView* view_;
};

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner, new TreeViewWidget(this)), Items(new TTreeNodes) {}

TTreeView::~TTreeView() {
  // After this a show event no longer reaches the view, whose Items are about to go.
  if (auto* w = static_cast<TreeViewWidget*>(Widget())) w->Detach();
  delete Items;
}

void TTreeView::ShowNodes() {
  auto* w = static_cast<QTreeWidget*>(Widget());
  if (!w || shown_) return;
  shown_ = true;
  w->clear();
  std::vector<std::pair<const TTreeNode*, QTreeWidgetItem*>> pending;
  for (const TTreeNode* n = Items->GetFirstNode(); n; n = n->GetNextSibling()) pending.emplace_back(n, nullptr);
  while (!pending.empty()) {
    auto [node, parent] = pending.back();
    pending.pop_back();
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(w);
    item->setText(0, vcl::ToQt(node->Text()));
    // Pushed last to first, so that the first child is popped next and siblings are appended in
    // order.
    for (int i = node->Count() - 1; i >= 0; --i) pending.emplace_back(node->Item(i), item);
  }
}

bool TTreeView::LoadFromFile(const std::string& path) {
  Items->Clear();
  shown_ = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text;
  char buf[65536];
  // The final short block fails the read but still has a count above 0, so its bytes are kept.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    if (static_cast<long long>(text.size()) > MaxOutlineBytes) return false;
  }
  if (in.bad()) return false;
  text.resize(std::min(text.size(), text.find('\0')));

  TTreeNode* last = nullptr;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    size_t start = text.find_first_not_of(" \t", at);
    // The search can run past a line of blanks into the next one; start is then pulled back,
    // giving a node with empty text at the level of its blanks.
    if (start == std::string::npos || start > end) start = end;
    int level = static_cast<int>(start - at);
    std::string nodeText = text.substr(start, end - start);
    if (!last) {
      last = Items->AddChild(nullptr, nodeText);
    } else if (level == last->Level()) {
      last = Items->AddChild(last->Parent(), nodeText);
    } else if (level == last->Level() + 1) {
      last = Items->AddChild(last, nodeText);
    } else if (level < last->Level()) {
      // Climbs to the last node's ancestor at the new level and adds beside it: after level 3, a
      // line at level 1 climbs from the parent at 2 to 1. The parent exists, as last is at level 1
      // or deeper here.
      TTreeNode* sibling = last->Parent();
      while (sibling->Level() > level) sibling = sibling->Parent();
      last = Items->AddChild(sibling->Parent(), nodeText);
    } else {
      Items->Clear();
      return false;
    }
    at = end;
    if (at < text.size()) at += (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
  }
  if (Visible()) ShowNodes();
  return true;
}

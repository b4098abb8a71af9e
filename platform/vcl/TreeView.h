#pragma once

// A tree view whose nodes can be loaded from indented text.

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"

class TTreeNode {
 public:
  const std::string& Text() const { return text_; }
  // 0 for a top-level node, 1 for its children, and so on.
  int Level() const { return level_; }
  TTreeNode* Parent() const { return parent_; }
  // The direct children.
  int Count() const { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const;
  TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
  TTreeNode* GetNextSibling() const;

 private:
  friend class TTreeNodes;
  std::string text_;
  int level_ = 0;
  int index_ = 0;  // among the parent's children (or the top-level nodes)
  TTreeNode* parent_ = nullptr;
  const std::vector<std::unique_ptr<TTreeNode>>* siblings_ = nullptr;
  std::vector<std::unique_ptr<TTreeNode>> children_;
};

class TTreeNodes {
 public:
  // Every node of the tree.
  int Count() const { return count_; }
  TTreeNode* GetFirstNode() const { return top_.empty() ? nullptr : top_.front().get(); }
  // Appends a node as the last child of parent, or as the last top-level node.
  TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
  void Clear();
  ~TTreeNodes() { Clear(); }

 private:
  std::vector<std::unique_ptr<TTreeNode>> top_;
  int count_ = 0;
};

class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;

  TTreeNodes* Items;

  // Replaces the nodes with the outline of a text file. Lines end at CR, LF or CR LF
  // and a NUL byte ends the text. Each line is a node whose level is the number of
  // blanks and tabs it opens with; a line may go at most one level deeper than the
  // line before it. False, with no node, when the file cannot be read, a line goes two
  // or more levels deeper, or the file is over MaxOutlineBytes.
  bool LoadFromFile(const std::string& path);
  static constexpr long long MaxOutlineBytes = 1024 * 1024;

 private:
  friend class TreeViewWidget;
  void ShowNodes();
  bool shown_ = false;
};

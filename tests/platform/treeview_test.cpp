/*
 * Loads indented text into a tree view and compares the nodes with a flat text form of the tree.
 * The parameterized test writes a small outline, loads it and checks both the result and the Dump,
 * so a refused outline must also leave the tree empty. The remaining tests cover missing, deep and
 * oversized input, and a tree loaded before its form is shown.
 */
#include "platform/vcl/TreeView.h"

#include <gtest/gtest.h>

#include "tests/common/TestEnv.h"

namespace {

// The tree as text: one line per node, "level:text".
std::string Dump(const TTreeNodes& nodes) {
  std::string out;
  std::vector<const TTreeNode*> pending;
  std::vector<const TTreeNode*> top;
  for (const TTreeNode* n = nodes.GetFirstNode(); n; n = n->GetNextSibling()) top.push_back(n);
  // The stack gives back the last node pushed, so siblings go in from last to first. For a with
  // children b and d, d is pushed before b, and b with its whole subtree comes out before d.
  for (auto it = top.rbegin(); it != top.rend(); ++it) pending.push_back(*it);
  while (!pending.empty()) {
    const TTreeNode* n = pending.back();
    pending.pop_back();
    out += std::to_string(n->Level()) + ":" + n->Text() + "|";
    for (int i = n->Count() - 1; i >= 0; --i) pending.push_back(n->Item(i));
  }
  return out;
}

struct Outline {
  const char* what;
  std::string text;
  bool loads;
  std::string tree;
};

// GoogleTest finds this by name and prints the case's label instead of the raw bytes of the
// struct.
void PrintTo(const Outline& o, std::ostream* os) { *os << o.what; }

class OutlineLoad : public ::testing::TestWithParam<Outline> {};

TEST_P(OutlineLoad, BuildsTheNodesTheIndentationSays) {
  const std::string path = testenv::MakeDir("outline") + "/a.txt";
  testenv::WriteFile(path, GetParam().text);
  TForm form(nullptr);
  auto* tree = new TTreeView(&form);
  tree->SetParent(&form);
  EXPECT_EQ(tree->LoadFromFile(path), GetParam().loads);
  EXPECT_EQ(Dump(*tree->Items), GetParam().tree);
  // Deleting the tree first must also remove it from its owner's list; otherwise the form would
  // delete it again at the end of the test.
  delete tree;
  EXPECT_EQ(form.ComponentCount(), 0);
}

// One leading space or tab is one level, and a line may be at most one level deeper than the line
// before. The first line is level 0 whatever its indentation, so "   a" followed by "   b" jumps
// from 0 to 3 and is refused. In the line-end case, CR LF is one break, but LF CR is two, which
// yields the empty node before d. The NUL case passes its length, 9, because a plain literal would
// stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineLoad,
    ::testing::Values(Outline{"levels", "a\n b\n  c\n d\ne\n\tf\n", true, "0:a|1:b|2:c|1:d|0:e|1:f|"},
                      Outline{"back two levels", "a\n b\n  c\nd\n", true, "0:a|1:b|2:c|0:d|"},
                      Outline{"first line indented", "   a\nb\n", true, "0:a|0:b|"},
                      Outline{"first line indented then same indent", "   a\n   b\n", false, ""},
                      Outline{"two levels deeper", "a\n\t\tb\n", false, ""},
                      Outline{"line ends", "a\r\n b\rc\n\r d", true, "0:a|1:b|0:c|0:|1:d|"},
                      Outline{"empty lines", "a\n\n b\n", true, "0:a|0:|1:b|"},
                      Outline{"no final empty line", "a\n\n", true, "0:a|0:|"},
                      Outline{"trailing blanks kept", "a  \n b \n", true, "0:a  |1:b |"},
                      Outline{"nul ends the text", std::string("a\n b\0\n  c", 9), true, "0:a|1:b|"},
                      Outline{"blank line is a node", "a\n \n", true, "0:a|1:|"},
                      Outline{"blanks only, too deep", "a\n  \n", false, ""}, Outline{"empty file", "", true, ""}),
    [](const auto& info) { return testenv::CaseName(info.param.what); });

TEST(TreeView, RefusesWhatItCannotReadAndCopesWithLargeOutlines) {
  TTreeView tree(nullptr);
  EXPECT_FALSE(tree.LoadFromFile(testenv::Root() + "/missing.txt"));
  EXPECT_EQ(tree.Items->Count(), 0);

  // A staircase of ever deeper lines, and one very long line.
  std::string deep;
  // Line i has i leading spaces, giving levels 0 to 999. The long line has none, so it becomes the
  // second top node and brings the count to 1001.
  for (int i = 0; i < 1000; ++i) deep += std::string(static_cast<size_t>(i), ' ') + "x\n";
  deep += std::string(1 << 18, 'y') + "\n";
  const std::string path = testenv::Root() + "/deep.txt";
  testenv::WriteFile(path, deep);
  ASSERT_TRUE(tree.LoadFromFile(path));
  EXPECT_EQ(tree.Items->Count(), 1001);
  ASSERT_NE(tree.Items->GetFirstNode()->GetNextSibling(), nullptr);
  EXPECT_EQ(tree.Items->GetFirstNode()->GetNextSibling()->Text().size(), 1u << 18);

  // One byte over the limit is refused, and the 1001 nodes loaded before must be gone too.
  testenv::WriteFile(path, std::string(TTreeView::MaxOutlineBytes + 1, '\n'));
  EXPECT_FALSE(tree.LoadFromFile(path));
  EXPECT_EQ(tree.Items->Count(), 0);
}

TEST(TreeView, ShowingALoadedTreeKeepsItsNodes) {
  const std::string path = testenv::Root() + "/shown.txt";
  testenv::WriteFile(path, "a\n b\n");
  TForm form(nullptr);
  // Declared after the form, so it is destroyed before the form that is its parent.
  TTreeView tree(nullptr);
  tree.SetParent(&form);
  ASSERT_TRUE(tree.LoadFromFile(path));
  form.Show();
  tree.Show();
  // Nodes were loaded before the form was first shown, so showing must not lose or rebuild them as
  // empty.
  EXPECT_EQ(tree.Items->GetFirstNode()->GetFirstChild()->Text(), "b");
}

}  // namespace

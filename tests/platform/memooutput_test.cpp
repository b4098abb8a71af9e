#include "platform/vcl/MemoOutput.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <string>

#include "platform/vcl/Forms.h"
#include "tests/common/Poll.h"

namespace {

TEST(RichEditOutput, EachTextTakesItsColourAndStyleAndThePaneKeepsItsOwn) {
  TRichEdit edit(nullptr);
  edit.Font->SetColor(0x123456);
  TTextOutput* output = edit.Output();
  EXPECT_EQ(output, edit.Output());
  EXPECT_EQ(output->FontColor(), 0x123456);
  EXPECT_EQ(output->FontStyle(), 0);
  EXPECT_EQ(output->Lines(), nullptr);
  // Saved before any write, so the end of the test can show that writing in other colours left the
  // pane's own attributes as they were.
  TColor paneColor = edit.SelAttributes->Color();
  TFontStyles paneStyle = edit.SelAttributes->Style();

  output->Write(0x123456, 0, "plain ");
  output->Write(255, 0, "red ");
  output->Write(0x8000, fsUnderline, "green\n");
  output->Write(0x123456, fsUnderline, "under");

  EXPECT_EQ(edit.Text(), "plain red green\nunder");
  // Each position is the first character of one written text: "plain " fills 0 to 5, "red " 6 to
  // 9, "green\n" 10 to 15, and "under" starts at 16.
  struct Expect {
    int pos;
    TColor color;
    TFontStyles style;
  } cases[] = {{0, 0x123456, 0}, {6, 255, 0}, {10, 0x8000, fsUnderline}, {16, 0x123456, fsUnderline}};
  for (const auto& c : cases) {
    EXPECT_EQ(edit.ColorAt(c.pos), c.color) << "at " << c.pos;
    EXPECT_EQ(edit.StyleAt(c.pos), c.style) << "at " << c.pos;
  }
  EXPECT_EQ(edit.SelAttributes->Color(), paneColor);
  EXPECT_EQ(edit.SelAttributes->Style(), paneStyle);
  output->ShowCaret();
  output->Clear();
  EXPECT_EQ(edit.Text(), "");
}

TEST(RichEditOutput, AppendsAtTheEndEvenWhenTheCaretWasMoved) {
  TRichEdit edit(nullptr);
  edit.Output()->Write(0, 0, "first\n");
  // Selects two characters inside "first"; a write that used the selection would replace them or
  // split the line.
  edit.SetSelStart(2);
  edit.SetSelLength(2);
  edit.Output()->Write(255, 0, "second\n");
  EXPECT_EQ(edit.Text(), "first\nsecond\n");
  // "first\n" is six characters long, so index 6 is the "s" of "second".
  EXPECT_EQ(edit.ColorAt(6), 255);
  EXPECT_NE(edit.ColorAt(2), 255);
}

// Lines that keep coming are painted a few times a second, not once each: the last of
// them, come just after a paint, is still brought into view by a paint that follows
// without anything more being written.
TEST(RichEditOutput, TheLastOfManyLinesIsPaintedWithoutAnotherChange) {
  TRichEdit edit(nullptr);
  auto* pane = qobject_cast<QAbstractScrollArea*>(edit.Widget());
  ASSERT_NE(pane, nullptr);
  pane->resize(300, 120);
  pane->show();
  QScrollBar* v = pane->verticalScrollBar();
  constexpr int kLines = 200;
  for (int i = 0; i < kLines; ++i) {
    edit.Output()->Write(0, 0, ("line " + std::to_string(i) + "\n").c_str());
    edit.Output()->ShowCaret();
    Application->ProcessMessages();
  }
  EXPECT_TRUE(testenv::PollUntil([&] { return v->maximum() > kLines / 2 && v->value() == v->maximum(); },
                                 [] { Application->ProcessMessages(); }))
      << "in view from line " << v->value() << " of " << v->maximum();
}

TEST(MemoOutput, IsWrittenThroughTheMemosOwnLines) {
  TMemo memo(nullptr);
  memo.Font->SetColor(0x123456);
  TTextOutput* output = memo.Output();
  ASSERT_EQ(output->Lines(), memo.Lines);
  EXPECT_EQ(output->FontColor(), 0);  // a memo has one colour: messages take none
  output->Write(255, fsBold, "line");
  ASSERT_EQ(memo.Lines->Count(), 1);
  EXPECT_EQ(memo.Lines->Get(0), "line");
  output->Clear();
  EXPECT_EQ(memo.Lines->Count(), 0);
}

}  // namespace

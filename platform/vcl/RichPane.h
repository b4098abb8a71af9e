#pragma once

// What lies behind TRichEdit: its text in a compact store, the caret and the typing
// attributes, and a view that draws only the lines it shows. Included only by
// platform/vcl .cpp files.
//
// A pane that receives a line per copied file must cost the same for its millionth
// line as for its first: appending touches only the end of the store, and nothing is
// measured or laid out until the view paints, and then only the lines on screen.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Classes.h"

namespace vcl {

// The colour and style of a piece of text. Either may be the pane's own, which then
// follows the pane's font.
struct RichAttr {
  static constexpr TColor OwnColor = -1;
  static constexpr int OwnStyle = -1;
  TColor color = OwnColor;
  int style = OwnStyle;
  bool operator==(const RichAttr&) const = default;
};

// Positions count characters as the control does: UTF-16 units, one per line end.
class RichStore {
 public:
  struct Segment {
    std::string text;
    RichAttr attr;
  };

  RichStore();
  std::int64_t Chars() const { return chars_; }
  std::uint64_t Bytes() const { return bytes_; }
  // A store always has a line: the last one, after the last line end, may be empty.
  std::int64_t LineCount() const { return static_cast<std::int64_t>(lines_.size()); }
  std::int64_t LineStart(std::int64_t line) const { return lines_[static_cast<std::size_t>(line)].chr; }
  // Characters of a line, its line end not counted.
  std::int64_t LineLength(std::int64_t line) const;
  std::int64_t LineOf(std::int64_t pos) const;
  std::int64_t LongestLine() const { return longest_; }

  // Valid UTF-8 whose only line end is "\n".
  void Append(std::string_view text, RichAttr attr);
  void Clear();

  std::string Text() const { return Range(0, bytes_); }
  std::string Text(std::int64_t from, std::int64_t to) const { return Range(ByteOf(from), ByteOf(to)); }
  bool IsLineEnd(std::int64_t pos) const;
  RichAttr AttrAt(std::int64_t pos) const;
  // The pieces of a line, each in one colour and style; the line end is left out.
  void LineSegments(std::int64_t line, std::vector<Segment>& out) const;
  // The pieces of the characters [from, to), each in one colour and style.
  void SegmentsOf(std::int64_t from, std::int64_t to, std::vector<Segment>& out) const {
    Segments(ByteOf(from), ByteOf(to), out);
  }
  // Appends the characters [from, to) of another store, in their attributes.
  void AppendFrom(const RichStore& other, std::int64_t from, std::int64_t to);

 private:
  struct Line {
    std::uint64_t byte;
    std::int64_t chr;
  };
  struct Run {
    std::uint64_t byte;
    RichAttr attr;
  };
  static constexpr int ChunkShift = 18;
  static constexpr std::size_t ChunkSize = std::size_t(1) << ChunkShift;

  char ByteAt(std::uint64_t b) const { return chunks_[b >> ChunkShift][b & (ChunkSize - 1)]; }
  std::string Range(std::uint64_t from, std::uint64_t to) const;
  std::uint64_t ByteOf(std::int64_t pos) const;
  std::uint64_t LineEndByte(std::int64_t line) const;
  std::size_t RunAt(std::uint64_t byte) const;
  void Segments(std::uint64_t from, std::uint64_t to, std::vector<Segment>& out) const;

  // Fixed chunks: growing never copies what is there, and the memory is what is held.
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::deque<Line> lines_;
  std::deque<Run> runs_;
  std::uint64_t bytes_ = 0;
  std::int64_t chars_ = 0;
  std::int64_t longest_ = 0;
  std::int64_t longestLength_ = 0;
};

class RichView;

// The content of one rich edit, owned by the control so that it outlives its widget.
struct RichModel {
  RichStore store;
  std::int64_t anchor = 0;
  std::int64_t caret = 0;
  // What text typed at the caret receives.
  RichAttr typing;
  RichView* view = nullptr;

  std::int64_t SelectionStart() const { return std::min(anchor, caret); }
  std::int64_t SelectionEnd() const { return std::max(anchor, caret); }
  // The attributes a caret at pos takes, as the rich edit control gives them: those of
  // the character before it, or at the start of a line that has text, of the first.
  RichAttr AttrForCaret(std::int64_t pos) const;
  // Replaces the selection with text in the typing attributes; the caret follows it.
  void ReplaceSelection(const std::string& text);
  // Replaces the characters [from, to) with text in attr (edits away from the end).
  void Splice(std::int64_t from, std::int64_t to, const std::string& text, RichAttr attr);
  // Changes the attributes of the selected text, and of the text typed next.
  void Restyle(const std::function<void(RichAttr&)>& change);
  void Changed(bool caretIntoView = false);
};

// Draws the lines in view from the store; the caret is brought into view once per
// paint, however many lines came in between. Text that keeps coming is painted a few
// times a second, not once per line.
class RichView : public QAbstractScrollArea {
 public:
  RichView(RichModel* model);
  ~RichView() override;
  void Detach() { model_ = nullptr; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  // Something changed: repaint when it can be seen, PaintEvery after the last paint at
  // the latest.
  void Changed(bool caretIntoView);
  static constexpr int PaintEvery = 50;  // ms

 protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void Sync();
  int LineHeight() const;
  int VisibleLines() const;
  std::int64_t PositionAt(const QPoint& p) const;
  int XOf(std::int64_t pos) const;
  int LineWidth(std::int64_t line) const;

  RichModel* model_;
  bool readOnly_ = false;
  bool updatePending_ = false;
  bool caretIntoView_ = false;
  QElapsedTimer sincePaint_;
  QTimer* paintLater_;
  std::int64_t measuredLine_ = -1;
  std::int64_t measuredLength_ = -1;
  int measuredWidth_ = 0;
};

}  // namespace vcl

#include "platform/vcl/RichPane.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>

#include "platform/vcl/QtSupport.h"

namespace vcl {

namespace {

// UTF-16 units of a UTF-8 lead byte's character; 0 for a continuation byte.
int Units(unsigned char c) {
  // Lead bytes from 0xF0 up start a character that UTF-16 writes as a surrogate pair, hence 2. The
  // two bytes of "é" count 1 + 0.
  if ((c & 0xC0) == 0x80) return 0;
  return c >= 0xF0 ? 2 : 1;
}

constexpr int Margin = 3;

}  // namespace

// ---------------------------------------------------------------- store

RichStore::RichStore() { lines_.push_back({0, 0}); }

void RichStore::Clear() {
  chunks_.clear();
  lines_.clear();
  // Even an empty store has one line; Append and LineOf count on lines_ never being empty.
  lines_.push_back({0, 0});
  runs_.clear();
  bytes_ = 0;
  chars_ = 0;
  longest_ = 0;
  longestLength_ = 0;
}

void RichStore::Append(std::string_view text, RichAttr attr) {
  if (text.empty()) return;
  if (runs_.empty() || !(runs_.back().attr == attr)) {
    if (!runs_.empty() && runs_.back().byte == bytes_)
      runs_.back().attr = attr;  // the last run holds nothing yet
    else
      runs_.push_back({bytes_, attr});
    // Two neighbours of one kind are one run.
    if (runs_.size() >= 2 && runs_[runs_.size() - 2].attr == attr) runs_.pop_back();
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    chars_ += Units(c);
    if (c == '\n') {
      // chars_ already counts the line break, hence the - 1. For "ab\ncd" in an empty store it is
      // 3 here, so the first line is 3 - 1 - 0 = 2 long and the next starts at position 3.
      std::int64_t length = chars_ - 1 - lines_.back().chr;
      if (length > longestLength_) {
        longestLength_ = length;
        longest_ = LineCount() - 1;
      }
      lines_.push_back({bytes_ + i + 1, chars_});
    }
  }
  // The last line has no line break yet but may already be the longest, so it is measured after
  // each append.
  std::int64_t open = chars_ - lines_.back().chr;
  if (open > longestLength_) {
    longestLength_ = open;
    longest_ = LineCount() - 1;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    // Text is cut at chunk borders and a new chunk starts only when the last is full, so stored
    // text is never moved. The mask and shift need ChunkSize to be a power of two, 1 <<
    // ChunkShift.
    std::size_t used = bytes_ & (ChunkSize - 1);
    if (used == 0 && (bytes_ >> ChunkShift) == chunks_.size()) chunks_.push_back(std::make_unique<char[]>(ChunkSize));
    std::size_t n = std::min(text.size() - done, ChunkSize - used);
    std::memcpy(chunks_.back().get() + used, text.data() + done, n);
    done += n;
    bytes_ += n;
  }
}

std::string RichStore::Range(std::uint64_t from, std::uint64_t to) const {
  std::string out;
  out.reserve(static_cast<std::size_t>(to - from));
  while (from < to) {
    std::size_t used = from & (ChunkSize - 1);
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, ChunkSize - used));
    out.append(chunks_[from >> ChunkShift].get() + used, n);
    from += n;
  }
  return out;
}

std::int64_t RichStore::LineOf(std::int64_t pos) const {
  auto it =
      std::upper_bound(lines_.begin(), lines_.end(), pos, [](std::int64_t p, const Line& l) { return p < l.chr; });
  return std::max<std::int64_t>(0, (it - lines_.begin()) - 1);
}

// A line ends one byte before the next one starts, which leaves out its line break; the last line
// ends with the text.
std::uint64_t RichStore::LineEndByte(std::int64_t line) const {
  auto next = static_cast<std::size_t>(line + 1);
  return next < lines_.size() ? lines_[next].byte - 1 : bytes_;
}

std::int64_t RichStore::LineLength(std::int64_t line) const {
  auto next = static_cast<std::size_t>(line + 1);
  return (next < lines_.size() ? lines_[next].chr - 1 : chars_) - LineStart(line);
}

// Finds the line by search, then walks its characters, so the cost grows with the column. In
// "a€b", position 2 gives byte 4, past the three bytes of the euro sign. A position inside a
// surrogate pair gives the byte after the whole character.
std::uint64_t RichStore::ByteOf(std::int64_t pos) const {
  pos = std::clamp<std::int64_t>(pos, 0, chars_);
  std::int64_t line = LineOf(pos);
  std::uint64_t b = lines_[static_cast<std::size_t>(line)].byte;
  for (std::int64_t c = LineStart(line); c < pos && b < bytes_;) {
    c += Units(static_cast<unsigned char>(ByteAt(b)));
    ++b;
    while (b < bytes_ && Units(static_cast<unsigned char>(ByteAt(b))) == 0) ++b;
  }
  return b;
}

bool RichStore::IsLineEnd(std::int64_t pos) const {
  if (pos < 0 || pos >= chars_) return false;
  std::int64_t line = LineOf(pos);
  return pos == LineStart(line) + LineLength(line) && static_cast<std::size_t>(line + 1) < lines_.size();
}

std::size_t RichStore::RunAt(std::uint64_t byte) const {
  auto it =
      std::upper_bound(runs_.begin(), runs_.end(), byte, [](std::uint64_t b, const Run& r) { return b < r.byte; });
  return it == runs_.begin() ? 0 : static_cast<std::size_t>(it - runs_.begin()) - 1;
}

RichAttr RichStore::AttrAt(std::int64_t pos) const {
  if (runs_.empty()) return {};
  return runs_[RunAt(ByteOf(pos))].attr;
}

// Adds to out without clearing it. With runs starting at bytes 0 and 5, the range 3 to 8 comes out
// as 3 to 5 and 5 to 8, each with its own style.
void RichStore::Segments(std::uint64_t from, std::uint64_t to, std::vector<Segment>& out) const {
  if (from >= to || runs_.empty()) return;
  for (std::size_t r = RunAt(from); r < runs_.size() && runs_[r].byte < to; ++r) {
    std::uint64_t start = std::max(from, runs_[r].byte);
    std::uint64_t end = r + 1 < runs_.size() ? std::min(to, runs_[r + 1].byte) : to;
    if (start < end) out.push_back({Range(start, end), runs_[r].attr});
  }
}

void RichStore::LineSegments(std::int64_t line, std::vector<Segment>& out) const {
  out.clear();
  Segments(lines_[static_cast<std::size_t>(line)].byte, LineEndByte(line), out);
}

void RichStore::AppendFrom(const RichStore& other, std::int64_t from, std::int64_t to) {
  std::vector<Segment> pieces;
  other.Segments(other.ByteOf(from), other.ByteOf(to), pieces);
  for (const Segment& s : pieces) Append(s.text, s.attr);
}

// ---------------------------------------------------------------- model

RichAttr RichModel::AttrForCaret(std::int64_t pos) const {
  // At the start of a line that has text, the caret takes the style of the character after it,
  // since the one before is the previous line's break. Elsewhere it takes the one before; on an
  // empty line that is the break itself.
  bool lineStart = pos == 0 || store.IsLineEnd(pos - 1);
  if (lineStart && pos < store.Chars() && !store.IsLineEnd(pos)) return store.AttrAt(pos);
  if (pos > 0) return store.AttrAt(pos - 1);
  return {};
}

// Copies the text before from, the new text and the text after to into a fresh store, so the cost
// grows with the whole content. The caller must tell the view.
void RichModel::Splice(std::int64_t from, std::int64_t to, const std::string& text, RichAttr attr) {
  RichStore rebuilt;
  rebuilt.AppendFrom(store, 0, from);
  rebuilt.Append(text, attr);
  std::int64_t after = rebuilt.Chars();
  rebuilt.AppendFrom(store, to, store.Chars());
  store = std::move(rebuilt);
  anchor = caret = after;
}

void RichModel::Restyle(const std::function<void(RichAttr&)>& change) {
  // The typing style changes even with nothing selected, so that text put in next takes it. The
  // stored text keeps its length, so anchor and caret stay valid.
  change(typing);
  std::int64_t from = SelectionStart(), to = SelectionEnd();
  if (from == to) return;
  std::vector<RichStore::Segment> pieces;
  store.SegmentsOf(from, to, pieces);
  RichStore rebuilt;
  rebuilt.AppendFrom(store, 0, from);
  for (RichStore::Segment& s : pieces) {
    change(s.attr);
    rebuilt.Append(s.text, s.attr);
  }
  rebuilt.AppendFrom(store, to, store.Chars());
  store = std::move(rebuilt);
  Changed();
}

void RichModel::ReplaceSelection(const std::string& text) {
  std::int64_t from = SelectionStart(), to = SelectionEnd();
  // At the end no rebuild is needed, so adding there costs only the length of the new text.
  if (from == to && to == store.Chars()) {
    store.Append(text, typing);
    anchor = caret = store.Chars();
  } else {
    Splice(from, to, text, typing);
  }
  Changed();
}

void RichModel::Changed(bool caretIntoView) {
  if (view) view->Changed(caretIntoView);
}

// ---------------------------------------------------------------- view

RichView::RichView(RichModel* model) : model_(model), paintLater_(new QTimer(this)) {
  paintLater_->setSingleShot(true);
  QObject::connect(paintLater_, &QTimer::timeout, this, [this] { viewport()->update(); });
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
}

RichView::~RichView() {
  // The model may outlive its view; without this it would go on calling a destroyed one.
  if (model_) model_->view = nullptr;
}

void RichView::Changed(bool caretIntoView) {
  caretIntoView_ = caretIntoView_ || caretIntoView;
  // A pane that cannot be seen is brought up to date when it shows.
  if (updatePending_ || !isVisible()) return;
  updatePending_ = true;
  qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : PaintEvery;
  if (since >= PaintEvery) {
    viewport()->update();
  } else {
    paintLater_->start(static_cast<int>(PaintEvery - since));
  }
}

int RichView::LineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int RichView::VisibleLines() const { return std::max(1, viewport()->height() / LineHeight()); }

namespace {

QFont FontFor(const QFont& base, const RichAttr& a) {
  if (a.style == RichAttr::OwnStyle) return base;
  QFont f = base;
  // Each flag is set outright, on or off, so a bold pane font does not leak into a run that is not
  // bold.
  f.setBold(a.style & fsBold);
  f.setItalic(a.style & fsItalic);
  f.setUnderline(a.style & fsUnderline);
  f.setStrikeOut(a.style & fsStrikeOut);
  return f;
}

}  // namespace

int RichView::LineWidth(std::int64_t line) const {
  std::vector<RichStore::Segment> segments;
  model_->store.LineSegments(line, segments);
  int width = 0;
  for (const auto& s : segments) width += QFontMetrics(FontFor(font(), s.attr)).horizontalAdvance(ToQt(s.text));
  return width;
}

// Measured from the start of the line, without Margin or scrolling. In the segment that holds the
// column only the part left of it is measured.
int RichView::XOf(std::int64_t pos) const {
  const RichStore& store = model_->store;
  std::int64_t line = store.LineOf(pos);
  std::int64_t column = pos - store.LineStart(line);
  std::vector<RichStore::Segment> segments;
  store.LineSegments(line, segments);
  int x = 0;
  for (const auto& s : segments) {
    if (column <= 0) break;
    QString text = ToQt(s.text);
    QFontMetrics fm(FontFor(font(), s.attr));
    if (column < text.size()) return x + fm.horizontalAdvance(text.left(static_cast<qsizetype>(column)));
    x += fm.horizontalAdvance(text);
    column -= text.size();
  }
  return x;
}

std::int64_t RichView::PositionAt(const QPoint& p) const {
  const RichStore& store = model_->store;
  std::int64_t line = verticalScrollBar()->value() + std::max(0, p.y()) / LineHeight();
  line = std::min(line, store.LineCount() - 1);
  int target = p.x() - Margin + horizontalScrollBar()->value();
  std::vector<RichStore::Segment> segments;
  store.LineSegments(line, segments);
  std::int64_t column = 0;
  int x = 0;
  for (const auto& s : segments) {
    QString text = ToQt(s.text);
    QFontMetrics fm(FontFor(font(), s.attr));
    for (qsizetype i = 0; i < text.size(); ++i) {
      int w = fm.horizontalAdvance(text.at(i));
      // The left half of a character gives the position before it, the right half the one after:
      // with x 10 and w 8, a target of 14 stays before and 15 goes past.
      if (x + w / 2 >= target) return store.LineStart(line) + column;
      x += w;
      ++column;
    }
  }
  return store.LineStart(line) + column;
}

// Scroll ranges and the caret's place, worked out once for the paint that shows them.
void RichView::Sync() {
  const RichStore& store = model_->store;
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  // Unblocked, moving the bars here could make the scroll area ask for another paint from inside
  // this one.
  QSignalBlocker blockV(v), blockH(h);
  int visible = VisibleLines();
  std::int64_t lines = store.LineCount();
  v->setRange(0, static_cast<int>(std::min<std::int64_t>(INT32_MAX, std::max<std::int64_t>(0, lines - visible))));
  v->setPageStep(visible);
  v->setSingleStep(1);
  std::int64_t longest = store.LongestLine();
  std::int64_t length = store.LineLength(longest);
  if (longest != measuredLine_ || length != measuredLength_) {
    measuredLine_ = longest;
    measuredLength_ = length;
    measuredWidth_ = LineWidth(longest);
  }
  int width = viewport()->width();
  h->setRange(0, std::max(0, measuredWidth_ + 2 * Margin - width));
  h->setPageStep(std::max(1, width));
  h->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
  if (caretIntoView_) {
    caretIntoView_ = false;
    std::int64_t line = store.LineOf(model_->caret);
    std::int64_t first = v->value();
    if (line < first) first = line;
    if (line >= first + visible) first = line - visible + 1;
    v->setValue(static_cast<int>(std::min<std::int64_t>(first, INT32_MAX)));
    int x = XOf(model_->caret);
    if (x < h->value()) h->setValue(x);
    // With x 500, a viewport 200 wide and Margin 3, this asks for 306, which puts the caret at 3 +
    // 500 - 306 = 197, Margin short of the right edge.
    if (x + 2 * Margin > h->value() + width) h->setValue(x + 2 * Margin - width);
  }
}

void RichView::showEvent(QShowEvent* e) {
  QAbstractScrollArea::showEvent(e);
  // An update asked for before the pane was hidden may never have been painted; left set, the flag
  // would hold back the next one.
  updatePending_ = false;
  if (model_) Changed(false);
}

void RichView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  if (model_) viewport()->update();
}

void RichView::paintEvent(QPaintEvent*) {
  updatePending_ = false;
  paintLater_->stop();
  sincePaint_.start();
  if (!model_) return;
  Sync();
  const RichStore& store = model_->store;
  QPainter painter(viewport());
  int lh = LineHeight();
  int ascent = fontMetrics().ascent();
  QColor own = palette().color(QPalette::Text);
  QColor highlight = palette().color(QPalette::Highlight);
  QColor highlighted = palette().color(QPalette::HighlightedText);
  std::int64_t selFrom = model_->SelectionStart(), selTo = model_->SelectionEnd();
  std::int64_t first = verticalScrollBar()->value();
  std::int64_t last = std::min(store.LineCount(), first + VisibleLines() + 1);
  std::vector<RichStore::Segment> segments;
  for (std::int64_t line = first; line < last; ++line) {
    int y = static_cast<int>(line - first) * lh;
    int x = Margin - horizontalScrollBar()->value();
    std::int64_t pos = store.LineStart(line);
    store.LineSegments(line, segments);
    for (const auto& s : segments) {
      QFont f = FontFor(font(), s.attr);
      QFontMetrics fm(f);
      painter.setFont(f);
      QColor color = s.attr.color == RichAttr::OwnColor ? own : ToQColor(s.attr.color);
      QString text = ToQt(s.text);
      // Up to three parts: before, inside and after the selection.
      qsizetype cuts[4] = {0, 0, 0, text.size()};
      cuts[1] = std::clamp<qsizetype>(static_cast<qsizetype>(selFrom - pos), 0, text.size());
      cuts[2] = std::clamp<qsizetype>(static_cast<qsizetype>(selTo - pos), cuts[1], text.size());
      for (int part = 0; part < 3; ++part) {
        QString piece = text.mid(cuts[part], cuts[part + 1] - cuts[part]);
        if (piece.isEmpty()) continue;
        int w = fm.horizontalAdvance(piece);
        if (x < viewport()->width() && x + w > 0) {
          if (part == 1) {
            painter.fillRect(x, y, w, lh, highlight);
            painter.setPen(highlighted);
          } else {
            painter.setPen(color);
          }
          painter.drawText(x, y + ascent, piece);
        }
        x += w;
      }
      pos += text.size();
    }
  }
}

void RichView::mousePressEvent(QMouseEvent* e) {
  if (!model_ || e->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(e);
  std::int64_t pos = PositionAt(e->position().toPoint());
  model_->caret = pos;
  // With Shift the anchor stays, and the selection stretches from it to the new caret.
  if (!(e->modifiers() & Qt::ShiftModifier)) model_->anchor = pos;
  model_->typing = model_->AttrForCaret(pos);
  viewport()->update();
}

void RichView::mouseMoveEvent(QMouseEvent* e) {
  if (!model_ || !(e->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(e);
  model_->caret = PositionAt(e->position().toPoint());
  model_->typing = model_->AttrForCaret(model_->caret);
  viewport()->update();
}

void RichView::keyPressEvent(QKeyEvent* e) {
  if (!model_) return QAbstractScrollArea::keyPressEvent(e);
  if (e->matches(QKeySequence::Copy)) {
    std::string text = model_->store.Text(model_->SelectionStart(), model_->SelectionEnd());
    if (!text.empty()) QApplication::clipboard()->setText(ToQt(text));
  } else if (e->matches(QKeySequence::SelectAll)) {
    model_->anchor = 0;
    model_->caret = model_->store.Chars();
    viewport()->update();
  } else if (e->matches(QKeySequence::MoveToStartOfDocument)) {
    // From here down the keys only scroll; the caret and the selection stay where they are.
    verticalScrollBar()->setValue(0);
  } else if (e->matches(QKeySequence::MoveToEndOfDocument)) {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  } else if (e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown) {
    verticalScrollBar()->triggerAction(e->key() == Qt::Key_PageUp ? QAbstractSlider::SliderPageStepSub
                                                                  : QAbstractSlider::SliderPageStepAdd);
  } else if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
    verticalScrollBar()->triggerAction(e->key() == Qt::Key_Up ? QAbstractSlider::SliderSingleStepSub
                                                              : QAbstractSlider::SliderSingleStepAdd);
  } else {
    QAbstractScrollArea::keyPressEvent(e);
  }
}

}  // namespace vcl

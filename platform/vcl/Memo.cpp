#include "platform/vcl/Memo.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/vcl/QtSupport.h"
#include "platform/vcl/RichPane.h"

// ---------------------------------------------------------------- font

void TFont::SetColor(TColor c) {
  color_ = c;
  Apply();
}
void TFont::SetStyle(TFontStyles s) {
  style_ = s;
  Apply();
}
void TFont::SetName(const std::string& n) {
  name_ = n;
  Apply();
}
void TFont::SetSize(int s) {
  size_ = s;
  Apply();
}

// Starts from the widget's current font and palette, so whatever is not set here stays as it was.
// An empty name or a size of 0 or less leaves the present family or size, while style and colour
// are written on each call.
void TFont::Apply() {
  QWidget* w = control_ ? control_->Widget() : nullptr;
  if (!w) return;
  QFont f = w->font();
  if (!name_.empty()) f.setFamily(vcl::ToQt(name_));
  if (size_ > 0) f.setPointSize(size_);
  f.setBold(style_ & fsBold);
  f.setItalic(style_ & fsItalic);
  f.setUnderline(style_ & fsUnderline);
  f.setStrikeOut(style_ & fsStrikeOut);
  w->setFont(f);
  QPalette p = w->palette();
  p.setColor(QPalette::Text, vcl::ToQColor(color_));
  p.setColor(QPalette::WindowText, vcl::ToQColor(color_));
  w->setPalette(p);
}

// ---------------------------------------------------------------- memo base

TCustomMemo::TCustomMemo(TComponent* owner, QWidget* widget)
    : TWinControl(owner, widget), Lines(nullptr), Font(new TFont(this)) {}

// The derived constructors create Lines, but it is freed here. For a rich edit the model is
// already gone by then, since ~TRichEdit runs first, so destroying the lines must not touch the
// model.
TCustomMemo::~TCustomMemo() {
  delete Lines;
  delete Font;
}

bool TCustomMemo::ReadOnly() const {
  if (auto* e = dynamic_cast<vcl::RichView*>(Widget())) return e->ReadOnly();
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget())) return e->isReadOnly();
  return false;
}

void TCustomMemo::SetReadOnly(bool v) {
  if (auto* e = dynamic_cast<vcl::RichView*>(Widget())) e->SetReadOnly(v);
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget())) e->setReadOnly(v);
}

// Uses the Base role, while TFont::Apply uses Text and WindowText. Each copies the current palette
// before changing it, so neither setting undoes the other. The colour is remembered even without a
// widget.
void TCustomMemo::SetColor(TColor c) {
  color_ = c;
  if (QWidget* w = Widget()) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, vcl::ToQColor(c));
    w->setPalette(p);
  }
}

bool TCustomMemo::WordWrap() const {
  if (auto* e = qobject_cast<QTextEdit*>(Widget())) return e->lineWrapMode() != QTextEdit::NoWrap;
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget())) return e->lineWrapMode() != QPlainTextEdit::NoWrap;
  return false;
}

void TCustomMemo::SetWordWrap(bool v) {
  if (auto* e = qobject_cast<QTextEdit*>(Widget())) e->setLineWrapMode(v ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget()))
    e->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

// ---------------------------------------------------------------- plain memo

class MemoLines : public TStrings {
 public:
  explicit MemoLines(TMemo* memo) : memo_(memo) {}
  int Count() const override { return static_cast<int>(lines_.size()); }
  std::string Get(int i) const override { return lines_.at(Index(i)); }
  void Put(int i, const std::string& s) override {
    lines_.at(Index(i)) = s;
    Render();
  }
  void Insert(int i, const std::string& s) override {
    if (i < 0 || i > Count()) throw std::out_of_range("TMemo::Lines::Insert");
    if (memo_->maxLength_ > 0 && Length() + s.size() + 2 > static_cast<size_t>(memo_->maxLength_)) return;  // refused
    lines_.insert(lines_.begin() + i, s);
    if (i == Count() - 1 && Widget()) {
      // A line added at the end brings the caret there and into view, as the control
      // does when text replaces its selection: the memo follows its last line.
      QPlainTextEdit* e = Widget();
      e->appendPlainText(vcl::ToQt(s));
      e->moveCursor(QTextCursor::End);
      e->ensureCursorVisible();
    } else {
      Render();
    }
  }
  void Delete(int i) override {
    lines_.erase(lines_.begin() + static_cast<long>(Index(i)));
    Render();
  }
  void Clear() override {
    lines_.clear();
    Render();
  }

 private:
  // The range is checked while the index is still signed, because a negative value would turn into
  // a huge size_t.
  size_t Index(int i) const {
    if (i < 0 || i >= Count()) throw std::out_of_range("TMemo::Lines");
    return static_cast<size_t>(i);
  }
  size_t Length() const {
    size_t n = 0;
    for (const auto& l : lines_) n += l.size() + 2;
    return n;
  }
  QPlainTextEdit* Widget() const { return qobject_cast<QPlainTextEdit*>(memo_->Widget()); }
  // Replaces the widget's entire text, so its cost grows with the number of lines, and the
  // widget's caret and undo history are reset.
  void Render() {
    if (!Widget()) return;
    QStringList all;
    for (const auto& l : lines_) all << vcl::ToQt(l);
    Widget()->setPlainText(all.join('\n'));
  }
  TMemo* memo_;
  std::vector<std::string> lines_;
};

namespace {

// A memo hidden while its lines came in did not scroll: it has no size then. Shown,
// one whose caret is at the end brings it into view.
class FollowsLastLine : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show)
      if (auto* edit = qobject_cast<QPlainTextEdit*>(o); edit && edit->textCursor().atEnd())
        QTimer::singleShot(0, edit, [edit] { edit->ensureCursorVisible(); });
    return false;
  }
};

}  // namespace

TMemo::TMemo(TComponent* owner) : TCustomMemo(owner, new QPlainTextEdit) {
  Lines = new MemoLines(this);
  Widget()->installEventFilter(new FollowsLastLine(Widget()));
}

void TMemo::Clear() { Lines->Clear(); }

std::string TMemo::Text() const { return Lines->Text(); }

// Qt counts the closing paragraph separator as a character, so "ab" has a count of 3 and gives 2
// here, and an empty document gives 0.
int TMemo::GetTextLen() const {
  auto* e = qobject_cast<QPlainTextEdit*>(Widget());
  return e ? e->document()->characterCount() - 1 : 0;
}

int TMemo::SelStart() const {
  auto* e = qobject_cast<QPlainTextEdit*>(Widget());
  return e ? e->textCursor().position() : 0;
}

void TMemo::SetSelStart(int pos) {
  auto* e = qobject_cast<QPlainTextEdit*>(Widget());
  if (!e) return;
  QTextCursor c = e->textCursor();
  c.setPosition(std::clamp(pos, 0, GetTextLen()));
  e->setTextCursor(c);
  e->ensureCursorVisible();
}

void TMemo::SetBorderless() {
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget())) e->setFrameShape(QFrame::NoFrame);
}

void TMemo::SetVerticalScrollBar() {
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget())) e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// ---------------------------------------------------------------- rich edit

namespace {

// Whether the bytes are UTF-8 as the control would keep them.
bool ValidUtf8(const std::string& s) {
  // Read as unsigned bytes, since plain char may be signed and the comparisons with 0x80 and above
  // would then fail.
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The number of continuation bytes the lead byte calls for. A stray continuation byte or the
    // overlong leads 0xC0 and 0xC1 give -1. The next test also refuses leads above 0xF4 and a
    // sequence cut off by the end: a lone 0xC3 has i + 1 >= 1.
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
    if (more < 0 || c > 0xF4 || i + static_cast<std::size_t>(more) >= n) return false;
    unsigned char c1 = p[i + 1];
    // These four leads narrow the second byte's range: after 0xE0 and 0xF0 to exclude overlong
    // forms, after 0xED to exclude surrogates (ED A0 80 would be U+D800), and after 0xF4 to stay
    // within U+10FFFF.
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
      return false;
    for (int k = 1; k <= more; ++k)
      if ((p[i + static_cast<std::size_t>(k)] & 0xC0) != 0x80) return false;
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

// The text as the control keeps it: bytes that are not UTF-8 become replacement
// characters, and a carriage return or a paragraph separator ends a line, as a line
// feed does.
std::string PaneText(const std::string& text) {
  std::string out = ValidUtf8(text) ? text : vcl::ToStd(vcl::ToQt(text));
  bool plain = out.find('\r') == std::string::npos && out.find("\xE2\x80\xA9") == std::string::npos;
  if (plain) return out;
  std::string mended;
  mended.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r') {
      mended += '\n';
    } else if (out.compare(i, 3, "\xE2\x80\xA9") == 0) {
      mended += '\n';
      // Together with the loop's own step this passes all three bytes of the separator.
      i += 2;
    } else {
      mended += out[i];
    }
  }
  return mended;
}

// The paragraphs of the rich edit. A final empty paragraph (after a closing line
// feed) is not a line, as the class library counts.
class RichLines : public TStrings {
 public:
  explicit RichLines(vcl::RichModel* model) : model_(model) {}
  // The text "a\n" has two paragraphs but counts as one line. Just one empty paragraph is dropped,
  // so "a\n\n" counts as two.
  int Count() const override {
    const vcl::RichStore& s = model_->store;
    if (s.Chars() == 0) return 0;
    auto n = static_cast<int>(s.LineCount());
    if (s.LineLength(n - 1) == 0) --n;
    return n;
  }
  std::string Get(int i) const override {
    Check(i);
    const vcl::RichStore& s = model_->store;
    return s.Text(s.LineStart(i), s.LineStart(i) + s.LineLength(i));
  }
  // The line feed after the paragraph is outside the replaced range, so the following line stays
  // separate. The new text takes the attributes a caret at the line's start would have.
  void Put(int i, const std::string& text) override {
    Check(i);
    const vcl::RichStore& s = model_->store;
    std::int64_t start = s.LineStart(i);
    Edit(start, start + s.LineLength(i), PaneText(text), model_->AttrForCaret(start));
  }
  void Insert(int i, const std::string& text) override {
    if (i < 0 || i > Count()) throw std::out_of_range("TRichEdit::Lines::Insert");
    const vcl::RichStore& s = model_->store;
    std::string line = PaneText(text) + "\n";
    if (i == Count()) {
      std::int64_t end = s.Chars();
      // A last paragraph that is not yet closed needs a line feed first. Inserting "b" at the end
      // of "a" adds "\nb\n", while after "a\n" it adds just "b\n"; both give "a\nb\n".
      if (s.LineLength(s.LineCount() - 1) > 0) line = "\n" + line;
      Edit(end, end, line, model_->AttrForCaret(end));
    } else {
      std::int64_t start = s.LineStart(i);
      Edit(start, start, line, model_->AttrForCaret(start));
    }
  }
  void Delete(int i) override {
    Check(i);
    const vcl::RichStore& s = model_->store;
    std::int64_t start = s.LineStart(i);
    std::int64_t end = i + 1 < s.LineCount() ? s.LineStart(i + 1) : start + s.LineLength(i);
    Edit(start, end, std::string(), {});
  }
  void Clear() override {
    model_->store.Clear();
    model_->anchor = model_->caret = 0;
    model_->Changed();
  }

 private:
  void Check(int i) const {
    if (i < 0 || i >= Count()) throw std::out_of_range("TRichEdit::Lines");
  }
  // An edit of the lines leaves the caret where it was, as far as the text reaches.
  void Edit(std::int64_t from, std::int64_t to, const std::string& text, vcl::RichAttr attr) {
    // The positions are kept as plain offsets and do not follow the text: with the caret at 5,
    // inserting 3 characters before it leaves it at 5. The limit below matters when the edit
    // shortened the text.
    std::int64_t anchor = model_->anchor, caret = model_->caret;
    model_->Splice(from, to, text, attr);
    model_->anchor = std::min(anchor, model_->store.Chars());
    model_->caret = std::min(caret, model_->store.Chars());
    model_->Changed();
  }
  vcl::RichModel* model_;
};

}  // namespace

// Delegates so that the model exists before the base class is built: the view handed to
// TCustomMemo needs it, and model_ is not yet set at that point.
TRichEdit::TRichEdit(TComponent* owner) : TRichEdit(owner, new vcl::RichModel) {}

TRichEdit::TRichEdit(TComponent* owner, vcl::RichModel* model)
    : TCustomMemo(owner, new vcl::RichView(model)), SelAttributes(new TTextAttributes(this)), model_(model) {
  model_->view = static_cast<vcl::RichView*>(Widget());
  Lines = new RichLines(model_);
}

TRichEdit::~TRichEdit() {
  // The widget may outlive the content for a moment, or be gone already with its window.
  if (model_->view) model_->view->Detach();
  delete SelAttributes;
  delete model_;
}

// Unlike Clear() of the lines, this also resets the attributes for text typed next, and it makes
// the same Changed(true) call as WM_SETFOCUS.
void TRichEdit::Clear() {
  model_->store.Clear();
  model_->anchor = model_->caret = 0;
  model_->typing = {};
  model_->Changed(true);
}

std::string TRichEdit::Text() const { return model_->store.Text(); }

int TRichEdit::GetTextLen() const { return static_cast<int>(model_->store.Chars() + 1); }

int TRichEdit::SelStart() const { return static_cast<int>(model_->SelectionStart()); }

// Moving anchor and caret together empties the selection. The typing attributes are read again
// from the new position, so a colour or style chosen through SelAttributes must be set after this
// call, not before.
void TRichEdit::SetSelStart(int pos) {
  std::int64_t p = std::clamp<std::int64_t>(pos, 0, model_->store.Chars());
  model_->anchor = model_->caret = p;
  model_->typing = model_->AttrForCaret(p);
  model_->Changed();
}

// Measures from the lower end of the present selection, so SetSelStart has to come first. The sum
// is made in 64 bits and then limited to the text; a negative length puts the caret before the
// anchor.
void TRichEdit::SetSelLength(int len) {
  std::int64_t start = model_->SelectionStart();
  model_->anchor = start;
  model_->caret = std::clamp<std::int64_t>(start + len, 0, model_->store.Chars());
  model_->typing = model_->AttrForCaret(model_->caret);
  model_->Changed();
}

void TRichEdit::SetSelText(const std::string& text) { model_->ReplaceSelection(PaneText(text)); }

int TRichEdit::Perform(UINT msg, long, long) {
  if (msg == WM_SETFOCUS) model_->Changed(true);
  return 0;
}

namespace {

// The attributes the character at pos shows, read as the control reads a caret placed
// just after it.
vcl::RichAttr AttrOfCharacter(const vcl::RichModel* model, int pos) {
  // Position 0 is read with the caret at 1, and the last character with the caret at Chars().
  // Widening before the addition keeps the largest int from overflowing; a position outside the
  // text is read as caret 0.
  std::int64_t p = static_cast<std::int64_t>(pos) + 1;
  if (p < 0 || p > model->store.Chars()) p = 0;
  return model->AttrForCaret(p);
}

}  // namespace

// A character without a colour of its own takes the font's colour at the time of the call, so a
// later change of Font shows here. StyleAt treats the style the same way.
TColor TRichEdit::ColorAt(int pos) const {
  vcl::RichAttr a = AttrOfCharacter(model_, pos);
  return a.color == vcl::RichAttr::OwnColor ? Font->Color() : a.color;
}

TFontStyles TRichEdit::StyleAt(int pos) const {
  vcl::RichAttr a = AttrOfCharacter(model_, pos);
  return a.style == vcl::RichAttr::OwnStyle ? Font->Style() : static_cast<TFontStyles>(a.style);
}

TColor TTextAttributes::Color() const {
  TColor c = edit_->Model()->typing.color;
  return c == vcl::RichAttr::OwnColor ? edit_->Font->Color() : c;
}

// The function given to Restyle changes the colour field alone, so the style is kept; SetStyle
// does the reverse.
void TTextAttributes::SetColor(TColor c) {
  edit_->Model()->Restyle([c](vcl::RichAttr& a) { a.color = c; });
}

TFontStyles TTextAttributes::Style() const {
  int s = edit_->Model()->typing.style;
  return s == vcl::RichAttr::OwnStyle ? edit_->Font->Style() : static_cast<TFontStyles>(s);
}

void TTextAttributes::SetStyle(TFontStyles s) {
  edit_->Model()->Restyle([s](vcl::RichAttr& a) { a.style = s; });
}

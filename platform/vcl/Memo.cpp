#include "platform/vcl/Memo.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/vcl/QtSupport.h"

namespace {

QTextCharFormat StyleFormat(TFontStyles s) {
  QTextCharFormat f;
  f.setFontWeight((s & fsBold) ? QFont::Bold : QFont::Normal);
  f.setFontItalic((s & fsItalic) != 0);
  f.setFontUnderline((s & fsUnderline) != 0);
  f.setFontStrikeOut((s & fsStrikeOut) != 0);
  return f;
}

TFontStyles StyleOf(const QTextCharFormat& f) {
  TFontStyles s = 0;
  if (f.fontWeight() >= QFont::Bold) s |= fsBold;
  if (f.fontItalic()) s |= fsItalic;
  if (f.fontUnderline()) s |= fsUnderline;
  if (f.fontStrikeOut()) s |= fsStrikeOut;
  return s;
}

}  // namespace

// ---------------------------------------------------------------- font

void TFont::SetColor(TColor c) { color_ = c; Apply(); }
void TFont::SetStyle(TFontStyles s) { style_ = s; Apply(); }
void TFont::SetName(const std::string& n) { name_ = n; Apply(); }
void TFont::SetSize(int s) { size_ = s; Apply(); }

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

TCustomMemo::TCustomMemo(TComponent* owner, QWidget* widget) : TWinControl(owner, widget), Lines(nullptr), Font(new TFont(this)) {}

TCustomMemo::~TCustomMemo() {
  delete Lines;
  delete Font;
}

bool TCustomMemo::ReadOnly() const {
  if (auto* e = qobject_cast<QTextEdit*>(Widget())) return e->isReadOnly();
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget())) return e->isReadOnly();
  return false;
}

void TCustomMemo::SetReadOnly(bool v) {
  if (auto* e = qobject_cast<QTextEdit*>(Widget())) e->setReadOnly(v);
  if (auto* e = qobject_cast<QPlainTextEdit*>(Widget())) e->setReadOnly(v);
}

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
      Widget()->appendPlainText(vcl::ToQt(s));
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
  void Render() {
    if (!Widget()) return;
    QStringList all;
    for (const auto& l : lines_) all << vcl::ToQt(l);
    Widget()->setPlainText(all.join('\n'));
  }
  TMemo* memo_;
  std::vector<std::string> lines_;
};

TMemo::TMemo(TComponent* owner) : TCustomMemo(owner, new QPlainTextEdit) { Lines = new MemoLines(this); }

void TMemo::Clear() { Lines->Clear(); }

std::string TMemo::Text() const { return Lines->Text(); }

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

QTextEdit* Edit(const TRichEdit* r) { return qobject_cast<QTextEdit*>(r->Widget()); }

// The paragraphs of the rich edit. A final empty paragraph (after a closing line
// feed) is not a line, as the class library counts.
class RichLines : public TStrings {
 public:
  explicit RichLines(TRichEdit* edit) : edit_(edit) {}
  int Count() const override {
    QTextDocument* d = Doc();
    if (!d || d->isEmpty()) return 0;
    int n = d->blockCount();
    if (n > 0 && d->lastBlock().text().isEmpty()) --n;
    return n;
  }
  std::string Get(int i) const override { return vcl::ToStd(Block(i).text()); }
  void Put(int i, const std::string& s) override {
    QTextCursor c(Block(i));
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(vcl::ToQt(s));
  }
  void Insert(int i, const std::string& s) override {
    if (i < 0 || i > Count()) throw std::out_of_range("TRichEdit::Lines::Insert");
    QTextDocument* d = Doc();
    if (i == Count()) {
      QTextCursor c(d);
      c.movePosition(QTextCursor::End);
      if (!d->lastBlock().text().isEmpty()) c.insertBlock();
      c.insertText(vcl::ToQt(s) + "\n");
    } else {
      QTextCursor c(Block(i));
      c.insertText(vcl::ToQt(s) + "\n");
    }
  }
  void Delete(int i) override {
    QTextCursor c(Block(i));
    c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    if (c.position() == c.anchor()) c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  void Clear() override { edit_->Clear(); }

 private:
  QTextDocument* Doc() const { return Edit(edit_) ? Edit(edit_)->document() : nullptr; }
  QTextBlock Block(int i) const {
    if (i < 0 || i >= Count()) throw std::out_of_range("TRichEdit::Lines");
    return Doc()->findBlockByNumber(i);
  }
  TRichEdit* edit_;
};

}  // namespace

TRichEdit::TRichEdit(TComponent* owner) : TCustomMemo(owner, new QTextEdit), SelAttributes(new TTextAttributes(this)) {
  Lines = new RichLines(this);
  Edit(this)->setAcceptRichText(false);
}

TRichEdit::~TRichEdit() { delete SelAttributes; }

void TRichEdit::Clear() {
  if (QTextEdit* e = Edit(this)) e->clear();
}

std::string TRichEdit::Text() const { return Edit(this) ? vcl::ToStd(Edit(this)->toPlainText()) : std::string(); }

int TRichEdit::GetTextLen() const { return Edit(this) ? Edit(this)->document()->characterCount() : 0; }

int TRichEdit::SelStart() const { return Edit(this) ? Edit(this)->textCursor().selectionStart() : 0; }

void TRichEdit::SetSelStart(int pos) {
  QTextEdit* e = Edit(this);
  if (!e) return;
  QTextCursor c = e->textCursor();
  int end = e->document()->characterCount() - 1;
  c.setPosition(std::max(0, std::min(pos, end)));
  e->setTextCursor(c);
}

int TRichEdit::SelLength() const {
  if (!Edit(this)) return 0;
  QTextCursor c = Edit(this)->textCursor();
  return c.selectionEnd() - c.selectionStart();
}

void TRichEdit::SetSelLength(int len) {
  QTextEdit* e = Edit(this);
  if (!e) return;
  QTextCursor c = e->textCursor();
  int start = c.selectionStart();
  int end = e->document()->characterCount() - 1;
  c.setPosition(start);
  c.setPosition(std::max(0, std::min(start + len, end)), QTextCursor::KeepAnchor);
  e->setTextCursor(c);
}

std::string TRichEdit::SelText() const {
  return Edit(this) ? vcl::ToStd(Edit(this)->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n')) : std::string();
}

void TRichEdit::SetSelText(const std::string& text) {
  QTextEdit* e = Edit(this);
  if (!e) return;
  QTextCursor c = e->textCursor();
  c.insertText(vcl::ToQt(text), c.charFormat());
  e->setTextCursor(c);
}

int TRichEdit::Perform(UINT msg, long, long) {
  if (msg == WM_SETFOCUS) {
    if (QTextEdit* e = Edit(this)) e->ensureCursorVisible();
  }
  return 0;
}

TColor TRichEdit::ColorAt(int pos) const {
  QTextEdit* e = Edit(this);
  if (!e) return Font->Color();
  QTextCursor c(e->document());
  c.setPosition(pos + 1);
  QTextCharFormat f = c.charFormat();
  return f.hasProperty(QTextFormat::ForegroundBrush) ? vcl::FromQColor(f.foreground().color()) : Font->Color();
}

TFontStyles TRichEdit::StyleAt(int pos) const {
  QTextEdit* e = Edit(this);
  if (!e) return Font->Style();
  QTextCursor c(e->document());
  c.setPosition(pos + 1);
  QTextCharFormat f = c.charFormat();
  return f.hasProperty(QTextFormat::FontWeight) ? StyleOf(f) : Font->Style();
}

TColor TTextAttributes::Color() const {
  QTextEdit* e = Edit(edit_);
  if (!e) return edit_->Font->Color();
  QTextCharFormat f = e->textCursor().charFormat();
  return f.hasProperty(QTextFormat::ForegroundBrush) ? vcl::FromQColor(f.foreground().color()) : edit_->Font->Color();
}

void TTextAttributes::SetColor(TColor c) {
  QTextEdit* e = Edit(edit_);
  if (!e) return;
  QTextCharFormat f;
  f.setForeground(vcl::ToQColor(c));
  QTextCursor cur = e->textCursor();
  cur.mergeCharFormat(f);
  e->setTextCursor(cur);
}

TFontStyles TTextAttributes::Style() const {
  QTextEdit* e = Edit(edit_);
  if (!e) return edit_->Font->Style();
  QTextCharFormat f = e->textCursor().charFormat();
  return f.hasProperty(QTextFormat::FontWeight) ? StyleOf(f) : edit_->Font->Style();
}

void TTextAttributes::SetStyle(TFontStyles s) {
  QTextEdit* e = Edit(edit_);
  if (!e) return;
  QTextCursor cur = e->textCursor();
  cur.mergeCharFormat(StyleFormat(s));
  e->setTextCursor(cur);
}

#pragma once

// Multi-line text controls: the common base, the plain memo and the rich edit.

#include <memory>
#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/TextOutput.h"

namespace vcl {
struct RichModel;
}

class TFont : public TObject {
 public:
  explicit TFont(TControl* control) : control_(control) {}
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles s);
  std::string Name() const { return name_; }
  void SetName(const std::string& n);
  int Size() const { return size_; }
  void SetSize(int s);

 private:
  void Apply();
  TControl* control_;
  TColor color_ = clWindowText;
  TFontStyles style_ = 0;
  std::string name_;
  int size_ = 0;
};

// What TRichEdit and TMemo share.
class TCustomMemo : public TWinControl {
 public:
  TCustomMemo(TComponent* owner, QWidget* widget);
  ~TCustomMemo() override;
  TStrings* Lines;
  TFont* Font;
  virtual void Clear() = 0;
  virtual std::string Text() const = 0;
  bool ReadOnly() const;
  void SetReadOnly(bool v);
  // The background colour; clWhite until set.
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  // Long lines wrap at the control's edge; without, they scroll across.
  bool WordWrap() const;
  void SetWordWrap(bool v);
  // The control as a console writes to it; it lives as long as the control.
  virtual TTextOutput* Output() = 0;

 protected:
  std::unique_ptr<TTextOutput> output_;

 private:
  TColor color_ = clWhite;
};

// A plain memo. Its lines are kept here and mirrored to the widget. MaxLength, when not
// 0, bounds the characters it holds (each line counted with its two-character line end,
// as Windows counts them); a line that would pass it is refused.
class TMemo : public TCustomMemo {
 public:
  explicit TMemo(TComponent* owner);
  void Clear() override;
  std::string Text() const override;
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int n) { maxLength_ = n; }
  // The caret, in characters from the start of the text; GetTextLen() is its end.
  int GetTextLen() const;
  int SelStart() const;
  void SetSelStart(int pos);
  // A memo without its frame; a vertical scroll bar that always shows.
  void SetBorderless();
  void SetVerticalScrollBar();
  TTextOutput* Output() override;

 private:
  friend class MemoLines;
  int maxLength_ = 0;
};

// The colour and style of a rich edit's selection, or of the text typed next when
// nothing is selected.
class TTextAttributes : public TObject {
 public:
  explicit TTextAttributes(class TRichEdit* edit) : edit_(edit) {}
  TColor Color() const;
  void SetColor(TColor c);
  TFontStyles Style() const;
  void SetStyle(TFontStyles s);

 private:
  TRichEdit* edit_;
};

constexpr UINT WM_SETFOCUS = 0x0007;

// A rich edit. Its text is kept in a compact store of its own, so that a pane fed a
// line per file holds every line cheaply and costs the same per line however full it
// is; the widget draws only the lines in view, and no longer wraps them.
class TRichEdit : public TCustomMemo {
 public:
  explicit TRichEdit(TComponent* owner);
  ~TRichEdit() override;
  void Clear() override;
  TTextOutput* Output() override;
  // The whole text, a line feed between paragraphs.
  std::string Text() const override;
  // The number of caret positions plus one, as the rich edit control counts: the
  // closing paragraph mark is part of the text, so the end of text is GetTextLen()-1.
  int GetTextLen() const;
  int SelStart() const;
  void SetSelStart(int pos);
  void SetSelLength(int len);
  // Replaces the selection with text in the current selection attributes.
  void SetSelText(const std::string& text);
  TTextAttributes* SelAttributes;
  // The control's message handler. WM_SETFOCUS brings the caret into view, at the
  // next paint.
  int Perform(UINT msg, long wParam, long lParam);

  // The colour and style of the character at position pos (tests and the RTF writer).
  TColor ColorAt(int pos) const;
  TFontStyles StyleAt(int pos) const;

  // The content behind the control (its widget and the RTF writer).
  vcl::RichModel* Model() const { return model_; }

 private:
  TRichEdit(TComponent* owner, vcl::RichModel* model);
  vcl::RichModel* model_;
};

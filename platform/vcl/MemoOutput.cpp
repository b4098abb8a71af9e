#include "platform/vcl/MemoOutput.h"

TTextOutput* TRichEdit::Output() {
  if (!output_) output_ = std::make_unique<TRichEditOutput>(this);
  return output_.get();
}

TTextOutput* TMemo::Output() {
  if (!output_) output_ = std::make_unique<TMemoOutput>(this);
  return output_.get();
}

TColor TRichEditOutput::FontColor() const { return edit_->Font->Color(); }
TFontStyles TRichEditOutput::FontStyle() const { return edit_->Font->Style(); }

void TRichEditOutput::Write(TColor color, TFontStyles style, const char* text) {
  // Move the caret to the end before reading the attributes: moving it afterwards
  // would give the text the attributes of the character it lands after. This also
  // empties any selection the user made.
  int end = edit_->GetTextLen() - 1;
  if (edit_->SelStart() < end) edit_->SetSelStart(end);
  TTextAttributes* attributes = edit_->SelAttributes;
  TColor savedColor = attributes->Color();
  TFontStyles savedStyle = attributes->Style();
  bool colorChanged = savedColor != color;
  bool styleChanged = savedStyle != style;
  if (colorChanged) attributes->SetColor(color);
  if (styleChanged) attributes->SetStyle(style);
  edit_->SetSelText(text);
  if (colorChanged) attributes->SetColor(savedColor);
  if (styleChanged) attributes->SetStyle(savedStyle);
}

void TRichEditOutput::Clear() { edit_->Clear(); }
void TRichEditOutput::ShowCaret() { edit_->Perform(WM_SETFOCUS, 0, 0); }

void TMemoOutput::Write(TColor, TFontStyles, const char* text) { memo_->Lines->Add(text); }
void TMemoOutput::Clear() { memo_->Clear(); }
TStrings* TMemoOutput::Lines() { return memo_->Lines; }

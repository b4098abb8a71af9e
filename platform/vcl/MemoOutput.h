#pragma once

// The rich edit and the memo as console outputs: each call is the control operation a
// console made on the control itself.

#include "platform/vcl/Memo.h"
#include "platform/vcl/TextOutput.h"

class TRichEditOutput : public TTextOutput {
 public:
  explicit TRichEditOutput(TRichEdit* edit) : edit_(edit) {}
  TColor FontColor() const override;
  TFontStyles FontStyle() const override;
  void Write(TColor color, TFontStyles style, const char* text) override;
  void Clear() override;
  void ShowCaret() override;

 private:
  TRichEdit* edit_;
};

class TMemoOutput : public TTextOutput {
 public:
  explicit TMemoOutput(TMemo* memo) : memo_(memo) {}
  // A memo has one colour: text written to it has no other.
  void Write(TColor, TFontStyles, const char* text) override;
  void Clear() override;
  TStrings* Lines() override;

 private:
  TMemo* memo_;
};

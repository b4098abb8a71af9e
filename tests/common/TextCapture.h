#pragma once

// Console outputs that keep what they are given, so that the tests of code that prints
// need no widget: rich text with each byte's colour and style, or a memo's lines.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/TextOutput.h"

namespace testenv {

class RichCapture : public TTextOutput {
 public:
  TColor fontColor = clWindowText;
  TFontStyles fontStyle = 0;
  // Each bringing of the caret into view; with throwOnCaret it throws, as a control may.
  int caretShown = 0;
  bool throwOnCaret = false;

  TColor FontColor() const override { return fontColor; }
  TFontStyles FontStyle() const override { return fontStyle; }
  void Write(TColor color, TFontStyles style, const char* text) override;
  void Clear() override;
  void ShowCaret() override;

  const std::string& Text() const { return text_; }
  TColor ColorAt(std::size_t byte) const { return colors_.at(byte); }
  TFontStyles StyleAt(std::size_t byte) const { return styles_.at(byte); }
  // Each line of the text with the colour of its first byte (the font's when empty).
  std::vector<std::pair<std::string, TColor>> ColouredLines() const;

 private:
  std::string text_;
  std::vector<TColor> colors_;
  std::vector<TFontStyles> styles_;
};

// A memo's lines. With maxLength, a line that would take the text past that many
// characters (each line counted with its two-character end, as a memo counts) is
// refused.
class LineCapture : public TTextOutput {
 public:
  explicit LineCapture(int maxLength = 0) : lines_(maxLength) {}
  void Write(TColor, TFontStyles, const char* text) override { lines_.Add(text); }
  void Clear() override { lines_.Clear(); }
  TStrings* Lines() override { return &lines_; }

 private:
  class Bounded : public TStringList {
   public:
    explicit Bounded(int maxLength) : maxLength_(maxLength) {}
    void Insert(int index, const std::string& s) override;

   private:
    int maxLength_;
  };
  Bounded lines_;
};

}  // namespace testenv

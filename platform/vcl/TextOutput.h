#pragma once

// What a console writes to: one text control, seen only through the few operations a
// console needs, so that code which prints needs no widget. The rich edit and the memo
// give theirs (TCustomMemo::Output); a test gives one that records.

#include "platform/vcl/Classes.h"

class TTextOutput {
 public:
  virtual ~TTextOutput() = default;

  // The colour and style of a message that names none: the control's own font.
  virtual TColor FontColor() const { return 0; }
  virtual TFontStyles FontStyle() const { return 0; }
  // Rich text: appends text at the end in the given colour and style; what is typed
  // next keeps the attributes it had.
  virtual void Write(TColor color, TFontStyles style, const char* text) = 0;
  virtual void Clear() = 0;
  // Brings the end of the text, where the caret is, into view.
  virtual void ShowCaret() {}
  // A plain memo's lines, which the console fills line by line instead of calling
  // Write; null for rich text.
  virtual TStrings* Lines() { return nullptr; }
};

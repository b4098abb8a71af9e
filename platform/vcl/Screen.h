#pragma once

// The screen's cursor for the whole application, as the class library's Screen
// object has it. It is set on the main thread only; any thread may read it.

#include <atomic>
#include <string>

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crAppStart = -19;

class TScreen {
 public:
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor c);

 private:
  std::atomic<TCursor> cursor_{crDefault};
};

extern TScreen* Screen;

class TForm;

// The part of the desktop that windows may take (every screen's, less its panels), as a
// form's bounds take it: its edges in screen pixels (Right and Bottom just past it),
// its size in design pixels.
struct TWorkArea {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width = 0, Height = 0;
};
TWorkArea DesktopWorkArea();

// Places the form in the middle of the primary screen.
void CenterOnScreen(TForm* form);

// Minimises the window, or tells whether it is minimised.
void MinimizeForm(TForm* form);
bool FormMinimized(const TForm* form);

// Saves a picture of the form as it is drawn now, as a PNG file.
bool GrabFormToFile(TForm* form, const std::string& path);

// Draws the form at most once every intervalMs milliseconds: a pane that receives
// thousands of lines a second then costs one drawing per interval, not one per line.
// What changed in between is drawn at the next interval.
void ThrottlePainting(TForm* form, int intervalMs);

#pragma once

// The screen's cursor for the whole application, as the class library's Screen
// object has it. It is set on the main thread only; any thread may read it.

#include <atomic>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"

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

// A rectangle of the screen, in its pixels.
struct TScreenRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// Where a window of width by height (its frame included) goes beside an owner window:
// right of it where the screen's area has room, else left of it, else against the
// screen's edge on the side with more room; its top at top, kept on the screen.
TPoint PlaceBeside(const TScreenRect& area, const TScreenRect& owner, int top, int width, int height);

// A window (its frame included) kept wholly inside area: moved in, then shrunk where
// it is larger than the area.
TScreenRect KeptInside(const TScreenRect& area, const TScreenRect& window);
// Moves, then shrinks, the form so that it lies wholly inside the desktop's available
// area (DesktopWorkArea), its frame included once it has one: places and sizes stored
// on a larger screen, or at another scale, each fit alone but not together.
void KeepInWorkArea(TForm* form);

class TControl;
// Shows nothing: moves the form beside the window of anchor, its top level with the
// anchor's, so that the anchor stays in view (a dialog whose output shows there).
void PlaceBeside(TForm* form, TControl* anchor);

// Minimises the window, or tells whether it is minimised.
void MinimizeForm(TForm* form);
bool FormMinimized(const TForm* form);

// Saves a picture of the form as it is drawn now, as a PNG file.
bool GrabFormToFile(TForm* form, const std::string& path);
// Saves, as one PNG file, the forms as they stand on the screen now, each where it is
// placed, with a plain title bar of its caption, on a neutral background.
bool GrabFormsToFile(const std::vector<TForm*>& forms, const std::string& path);

// Draws the form at most once every intervalMs milliseconds: a pane that receives
// thousands of lines a second then costs one drawing per interval, not one per line.
// What changed in between is drawn at the next interval.
void ThrottlePainting(TForm* form, int intervalMs);

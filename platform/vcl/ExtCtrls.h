#pragma once

// Timers, progress bars, splitters and the alignment of controls along the edges of
// their parent.

#include <functional>

#include "platform/vcl/Forms.h"

class QTimer;

// A timer of the main thread's event loop: OnTimer runs there every Interval
// milliseconds while the timer is enabled, modal loops included.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  TNotifyEvent OnTimer;

 private:
  void Apply();
  void Fire(int waitedMs);
  QTimer* timer_;
  bool enabled_ = true;
  bool deferred_ = false;
  int interval_ = 1000;
};

// A horizontal bar. A position below Min shows the bar empty, one above Max full; the
// position itself is kept as given.
class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* owner);
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Position() const { return position_; }
  void SetMax(int v);
  void SetPosition(int v);
  // The fraction of the bar shown filled, 0 to 1 (tests).
  double Filled() const;

 private:
  void Apply();
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};

// Where a control sits in its parent: along an edge, stretched across it (alTop,
// alBottom), or filling what the edges leave (alClient). Aligned controls are laid
// out in the order they were given their alignment, whenever the parent or one of
// them changes size.
enum TAlign { alNone, alTop, alBottom, alClient };
void SetAlign(TControl* control, TAlign align);

// A bar between two top-aligned controls: dragging it changes the height of the
// control above it. It must be aligned alTop right after that control.
class TSplitter : public TControl {
 public:
  explicit TSplitter(TComponent* owner);
  // The smallest height the control above may be given, and the smallest the control
  // that fills the rest (below the bar) keeps when the bar is dragged down.
  // While the window is shown, a smaller window takes the room from the control above
  // before the other one goes below that size.
  int MinSize() const { return minSize_; }
  void SetMinSize(int v);
  // Moves the bar by dy pixels, as a drag with the mouse does.
  void Drag(int dy);

 private:
  int minSize_ = 30;
};

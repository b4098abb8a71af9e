#include "platform/vcl/ExtCtrls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/vcl/QtSupport.h"

// ---------------------------------------------------------------- timer

TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(new QTimer) {
  QObject::connect(timer_, &QTimer::timeout, [this] {
    if (!deferred_) Fire(0);
  });
  Apply();
}

TTimer::~TTimer() { delete timer_; }

// Synchronised calls come before a timer's event, as in the class library's message
// loop: those pending run first, and while a thread keeps handing calls over (each one
// released lets it make the next) the event waits until they pause, a little while at
// most.
void TTimer::Fire(int waitedMs) {
  constexpr int Step = 5, Quiet = 20, Longest = 250;
  QPointer<QTimer> alive(timer_);
  CheckSynchronize();
  if (!alive) return;  // a call freed the timer
  deferred_ = false;
  if (SecondsSinceSynchronize() * 1000 < Quiet && waitedMs < Longest) {
    deferred_ = true;
    QTimer::singleShot(Step, timer_, [this, waitedMs] { Fire(waitedMs + Step); });
    return;
  }
  if (enabled_ && OnTimer) OnTimer(this);
}

void TTimer::SetEnabled(bool v) {
  enabled_ = v;
  Apply();
}

void TTimer::SetInterval(int ms) {
  interval_ = ms;
  Apply();
}

void TTimer::Apply() {
  // A timer made before the application object exists starts once it can.
  if (enabled_ && interval_ > 0) {
    timer_->start(interval_);
  } else {
    timer_->stop();
  }
}

// ---------------------------------------------------------------- progress bar

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner, new QProgressBar) {
  auto* bar = static_cast<QProgressBar*>(Widget());
  bar->setTextVisible(false);
  Apply();
}

void TProgressBar::SetMax(int v) {
  max_ = v;
  Apply();
}

void TProgressBar::SetPosition(int v) {
  position_ = v;
  Apply();
}

double TProgressBar::Filled() const {
  if (max_ <= min_) return position_ > min_ ? 1.0 : 0.0;
  double f = static_cast<double>(static_cast<long long>(position_) - min_) / (static_cast<long long>(max_) - min_);
  return std::clamp(f, 0.0, 1.0);
}

void TProgressBar::Apply() {
  auto* bar = static_cast<QProgressBar*>(Widget());
  if (!bar) return;
  // Qt ignores a value outside the range; the class library shows it at the nearer end.
  bar->setRange(min_, std::max(min_, max_));
  bar->setValue(std::clamp(position_, min_, std::max(min_, max_)));
}

// ---------------------------------------------------------------- alignment

namespace {

const char* const kAlignProperty = "tarnovaAlign";
// On a splitter's widget: its smallest size, which the control filling the rest keeps.
const char* const kSplitterMinProperty = "tarnovaSplitterMin";
const char* const kAlignOrderProperty = "tarnovaAlignOrder";
// The height, in design pixels, the program or the user gave an aligned control; the
// layout may show it smaller while the parent lacks the room, without forgetting it.
const char* const kWantedHeightProperty = "tarnovaWantedHeight";
// The widget height the layout last gave it: any other height now is a new wanted one
// (a hidden widget's resize sends no event, so the change is found here).
const char* const kLaidHeightProperty = "tarnovaLaidHeight";
int g_alignOrder = 0;
bool g_aligning = false;

void Realign(QWidget* parent);

bool Aligned(QObject* o) { return o->property(kAlignProperty).toInt() != alNone; }

// A child that is not hidden on purpose takes part, shown or not yet shown.
bool TakesPart(QWidget* w) { return !(w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)); }

// A widget's height in design pixels, from its edges as the controls read them.
int DesignHeight(const QWidget* w) { return vcl::FromPixelsY(w->y() + w->height()) - vcl::FromPixelsY(w->y()); }

// An edge of the parent in design pixels, on screen: the parent's own last pixel for
// its far edge, so that what is aligned to it reaches it exactly.
int Edge(int design, int designFull, int pixelsFull, int (*toPixels)(int)) {
  return design >= designFull ? pixelsFull : toPixels(design);
}

// Watches a parent and its aligned children, and lays them out again when one of
// them changes size.
class AlignWatcher : public QObject {
 public:
  explicit AlignWatcher(QWidget* parent) : QObject(parent), parent_(parent) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (g_aligning) return false;
    if (e->type() != QEvent::Resize && e->type() != QEvent::Show && e->type() != QEvent::Hide) return false;
    Realign(parent_);
    return false;
  }

 private:
  QWidget* parent_;
};

const char* const kWatcherProperty = "tarnovaAlignWatcher";

AlignWatcher* WatcherOf(QWidget* parent) {
  auto* w = static_cast<AlignWatcher*>(parent->property(kWatcherProperty).value<QObject*>());
  if (!w) {
    w = new AlignWatcher(parent);
    parent->installEventFilter(w);
    parent->setProperty(kWatcherProperty, QVariant::fromValue<QObject*>(w));
  }
  return w;
}

void Realign(QWidget* parent) {
  std::vector<QWidget*> aligned;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && !w->isWindow() && TakesPart(w) && Aligned(w)) aligned.push_back(w);
  }
  std::stable_sort(aligned.begin(), aligned.end(), [](QWidget* a, QWidget* b) {
    return a->property(kAlignOrderProperty).toInt() < b->property(kAlignOrderProperty).toInt();
  });
  g_aligning = true;
  // Laid out in design pixels, as the controls read their places back.
  int height = vcl::FromPixelsY(parent->height());
  int width = vcl::FromPixelsX(parent->width());
  auto place = [&](QWidget* w, int top, int h) {
    int y0 = Edge(top, height, parent->height(), vcl::ToPixelsY);
    int y1 = Edge(top + h, height, parent->height(), vcl::ToPixelsY);
    w->setGeometry(0, y0, Edge(width, width, parent->width(), vcl::ToPixelsX), y1 - y0);
  };
  int top = 0;
  int bottom = height;
  for (QWidget* w : aligned)
    if (w->height() != w->property(kLaidHeightProperty).toInt()) w->setProperty(kWantedHeightProperty, DesignHeight(w));
  // The control that fills the rest keeps a splitter's smallest size while the window is
  // shown: the control above the splitter gives way first, down to that size itself.
  if (!parent->window()->isHidden()) {
    int others = 0;
    QWidget* above = nullptr;
    int least = 0;
    for (size_t i = 0; i < aligned.size(); ++i) {
      int a = aligned[i]->property(kAlignProperty).toInt();
      if (a == alTop || a == alBottom) others += aligned[i]->property(kWantedHeightProperty).toInt();
      QVariant min = aligned[i]->property(kSplitterMinProperty);
      if (min.isValid() && i > 0 && aligned[i - 1]->property(kAlignProperty).toInt() == alTop) {
        above = aligned[i - 1];
        least = min.toInt();
      }
    }
    if (above) {
      int wanted = above->property(kWantedHeightProperty).toInt();
      int give = std::min(least - (height - others), wanted - least);
      if (give > 0) above->setProperty(kWantedHeightProperty, wanted - give);
    }
  }
  for (QWidget* w : aligned) {
    int a = w->property(kAlignProperty).toInt();
    int h = std::min(w->property(kWantedHeightProperty).toInt(), std::max(0, bottom - top));
    if (a == alTop) {
      place(w, top, h);
      top += h;
    } else if (a == alBottom) {
      place(w, bottom - h, h);
      bottom -= h;
    }
  }
  for (QWidget* w : aligned)
    if (w->property(kAlignProperty).toInt() == alClient) place(w, top, std::max(0, bottom - top));
  for (QWidget* w : aligned) w->setProperty(kLaidHeightProperty, w->height());
  g_aligning = false;
}

}  // namespace

void SetAlign(TControl* control, TAlign align) {
  QWidget* w = control->Widget();
  if (!w) return;
  w->setProperty(kAlignProperty, static_cast<int>(align));
  w->setProperty(kAlignOrderProperty, ++g_alignOrder);
  w->setProperty(kWantedHeightProperty, DesignHeight(w));
  w->setProperty(kLaidHeightProperty, w->height());
  QWidget* parent = w->parentWidget();
  if (!parent) return;
  AlignWatcher* watcher = WatcherOf(parent);
  w->installEventFilter(watcher);
  Realign(parent);
}

// ---------------------------------------------------------------- splitter

namespace {

class SplitterWidget : public QFrame {
 public:
  explicit SplitterWidget(TSplitter* splitter) : splitter_(splitter) { setCursor(Qt::SizeVerCursor); }

 protected:
  void mousePressEvent(QMouseEvent* e) override { last_ = vcl::FromPixelsY(e->globalPosition().toPoint().y()); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    int y = vcl::FromPixelsY(e->globalPosition().toPoint().y());
    splitter_->Drag(y - last_);
    last_ = y;
  }

 private:
  TSplitter* splitter_;
  int last_ = 0;
};

}  // namespace

TSplitter::TSplitter(TComponent* owner) : TControl(owner, new SplitterWidget(this)) {
  SetHeight(3);
  SetMinSize(minSize_);
}

void TSplitter::SetMinSize(int v) {
  minSize_ = v;
  if (QWidget* w = Widget()) w->setProperty(kSplitterMinProperty, v);
}

void TSplitter::Drag(int dy) {
  QWidget* me = Widget();
  QWidget* parent = me ? me->parentWidget() : nullptr;
  if (!parent) return;
  // The control above is the top-aligned one whose lower edge meets ours.
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w == me || !TakesPart(w) || w->property(kAlignProperty).toInt() != alTop) continue;
    if (w->geometry().bottom() + 1 != me->y()) continue;
    int above = DesignHeight(w);
    int top = vcl::FromPixelsY(w->y());
    // As far as leaves the smallest size to the control that fills the rest: the other
    // controls aligned above and below (a panel at the bottom too) keep their heights.
    int others = 0;
    for (QObject* p : parent->children()) {
      auto* x = qobject_cast<QWidget*>(p);
      if (!x || x == w || x->isWindow() || !TakesPart(x)) continue;
      int a = x->property(kAlignProperty).toInt();
      if (x->property(kAlignProperty).isValid() && (a == alTop || a == alBottom)) others += DesignHeight(x);
    }
    int room = vcl::FromPixelsY(parent->height()) - others - minSize_;
    int h = std::clamp(above + dy, minSize_, std::max(minSize_, room));
    // The watcher takes it as the wanted height.
    w->resize(w->width(), vcl::ToPixelsY(top + h) - w->y());
    return;
  }
}

#include "platform/vcl/Screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/vcl/Forms.h"
#include "platform/vcl/QtSupport.h"

TScreen* Screen = new TScreen;

void TScreen::SetCursor(TCursor c) {
  TCursor old = cursor_.exchange(c);
  if (!QApplication::instance() || old == c) return;
  // Pops the old cursor's entry before a new one is pushed, so going from crAppStart to crDefault
  // leaves no override behind.
  if (old != crDefault) QApplication::restoreOverrideCursor();
  if (c == crAppStart) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else if (c != crDefault) {
    QApplication::setOverrideCursor(Qt::ArrowCursor);
  }
}

TWorkArea DesktopWorkArea() {
  TWorkArea area;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return area;
  QRect r = screen->availableVirtualGeometry();
  area.Left = r.x();
  area.Top = r.y();
  area.Right = r.x() + r.width();
  area.Bottom = r.y() + r.height();
  area.Width = vcl::FromPixelsX(r.width());
  area.Height = vcl::FromPixelsY(r.height());
  return area;
}

void CenterOnScreen(TForm* form) {
  QWidget* w = form->Widget();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!w || !screen) return;
  QRect area = screen->availableGeometry();
  w->move(area.x() + (area.width() - w->width()) / 2, area.y() + (area.height() - w->height()) / 2);
}

TPoint PlaceBeside(const TScreenRect& area, const TScreenRect& owner, int top, int width, int height) {
  const int areaRight = area.Left + area.Width;
  const int ownerRight = owner.Left + owner.Width;
  TPoint p;
  if (ownerRight + width <= areaRight)
    p.X = ownerRight;
  else if (owner.Left - width >= area.Left)
    p.X = owner.Left - width;
  else if (areaRight - ownerRight >= owner.Left - area.Left)
    p.X = std::max(area.Left, areaRight - width);
  else
    p.X = area.Left;
  p.Y = std::max(area.Top, std::min(top, area.Top + area.Height - height));
  return p;
}

TScreenRect KeptInside(const TScreenRect& area, const TScreenRect& window) {
  TScreenRect r = window;
  r.Width = std::min(r.Width, area.Width);
  r.Height = std::min(r.Height, area.Height);
  r.Left = std::max(area.Left, std::min(r.Left, area.Left + area.Width - r.Width));
  r.Top = std::max(area.Top, std::min(r.Top, area.Top + area.Height - r.Height));
  return r;
}

void KeepInWorkArea(TForm* form) {
  QWidget* w = form->Widget();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!w || !screen) return;
  // The client's place is set, the frame around it kept out of the area's edges.
  QRect frame = w->frameGeometry();
  QRect client = w->geometry();
  QRect area =
      screen->availableVirtualGeometry().adjusted(client.left() - frame.left(), client.top() - frame.top(),
                                                  client.right() - frame.right(), client.bottom() - frame.bottom());
  TScreenRect kept = KeptInside({area.x(), area.y(), area.width(), area.height()},
                                {client.x(), client.y(), client.width(), client.height()});
  QRect placed(kept.Left, kept.Top, kept.Width, kept.Height);
  // A window already inside is left as it is.
  if (placed != client) w->setGeometry(placed);
}

void PlaceBeside(TForm* form, TControl* anchor) {
  QWidget* w = form->Widget();
  QWidget* a = anchor->Widget();
  QScreen* screen = a ? a->screen() : nullptr;
  if (!w || !a || !screen) return;
  QWidget* owner = a->window();
  QRect frame = owner->frameGeometry();
  QRect inner = owner->geometry();
  // A window not yet shown has no frame to measure: it will get its owner's.
  QSize size = w->size() + QSize(frame.width() - inner.width(), frame.height() - inner.height());
  int top = a->mapToGlobal(QPoint(0, 0)).y() - (inner.top() - frame.top());
  QRect r = screen->availableGeometry();
  TPoint p = PlaceBeside({r.x(), r.y(), r.width(), r.height()}, {frame.x(), frame.y(), frame.width(), frame.height()},
                         top, size.width(), size.height());
  w->move(p.X, p.Y);
}

void MinimizeForm(TForm* form) {
  if (QWidget* w = form->Widget()) w->setWindowState(w->windowState() | Qt::WindowMinimized);
}

bool FormMinimized(const TForm* form) {
  QWidget* w = form->Widget();
  return w && (w->windowState() & Qt::WindowMinimized);
}

bool GrabFormToFile(TForm* form, const std::string& path) {
  QWidget* w = form->Widget();
  return w && w->grab().save(QString::fromStdString(path), "PNG");
}

bool GrabFormsToFile(const std::vector<TForm*>& forms, const std::string& path) {
  constexpr int kMargin = 12;
  std::vector<std::pair<QWidget*, QRect>> shown;
  QRect all;
  for (TForm* f : forms) {
    QWidget* w = f ? f->Widget() : nullptr;
    if (!w || !w->isVisible()) continue;
    int bar = w->fontMetrics().height() + 8;
    QRect r = w->geometry().adjusted(0, -bar, 0, 0);
    shown.emplace_back(w, r);
    all = all.united(r);
  }
  if (shown.empty()) return false;
  all.adjust(-kMargin, -kMargin, kMargin, kMargin);
  QImage picture(all.size(), QImage::Format_RGB32);
  picture.fill(QColor(0x5a, 0x6e, 0x7f));
  QPainter painter(&picture);
  for (auto& [w, r] : shown) {
    QRect at = r.translated(-all.topLeft());
    int bar = at.height() - w->height();
    painter.fillRect(at.x() - 1, at.y() - 1, at.width() + 2, at.height() + 2, QColor(0x30, 0x30, 0x30));
    painter.fillRect(QRect(at.x(), at.y(), at.width(), bar), QColor(0x3c, 0x4b, 0x5c));
    painter.setPen(Qt::white);
    painter.setFont(w->font());
    painter.drawText(QRect(at.x() + 8, at.y(), at.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft,
                     w->windowTitle());
    painter.drawPixmap(at.x(), at.y() + bar, w->grab());
  }
  painter.end();
  return picture.save(QString::fromStdString(path), "PNG");
}

namespace {

// Holds back the window's repaint requests that come sooner than the interval after
// the last drawing; the region stays dirty and one request is posted for later.
class PaintThrottle : public QObject {
 public:
  PaintThrottle(QWidget* window, int intervalMs) : QObject(window), window_(window), interval_(intervalMs) {
    // Counting starts at installation, so requests within the first interval are held back too.
    clock_.start();
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::UpdateRequest) return false;
    if (!clock_.isValid() || clock_.elapsed() >= interval_) {
      clock_.restart();
      pending_ = false;
      return false;
    }
    // With an interval of 100 ms and a drawing at 0, a request at 30 is swallowed and starts the
    // timer, one at 60 is only swallowed, and the request posted at 130 passes.
    if (!pending_) {
      pending_ = true;
      QPointer<QWidget> w(window_);
      QTimer::singleShot(interval_, this, [w] {
        if (w) QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
      });
    }
    return true;
  }

 private:
  QWidget* window_;
  int interval_;
  QElapsedTimer clock_;
  bool pending_ = false;
};

}  // namespace

void ThrottlePainting(TForm* form, int intervalMs) {
  if (QWidget* w = form->Widget()) w->installEventFilter(new PaintThrottle(w, intervalMs));
}

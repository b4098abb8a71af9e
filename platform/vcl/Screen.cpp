#include "platform/vcl/Screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "platform/vcl/Forms.h"
#include "platform/vcl/QtSupport.h"

TScreen* Screen = new TScreen;

void TScreen::SetCursor(TCursor c) {
  TCursor old = cursor_.exchange(c);
  if (!QApplication::instance() || old == c) return;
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

namespace {

// Holds back the window's repaint requests that come sooner than the interval after
// the last drawing; the region stays dirty and one request is posted for later.
class PaintThrottle : public QObject {
 public:
  PaintThrottle(QWidget* window, int intervalMs) : QObject(window), window_(window), interval_(intervalMs) {
    clock_.start();
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::UpdateRequest) return false;
    if (!clock_.isValid() || clock_.elapsed() >= interval_) {
      clock_.restart();
      pending_ = false;
      return false;
    }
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

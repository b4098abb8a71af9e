/*
 * Turns Qt drops of local files into heap-allocated DropFiles handles. A DropHook filters the
 * events of one window: drags with local files are accepted, and a drop's names and position are
 * gathered and passed to the procedure. The procedure reads them through the query functions and
 * ends with DragFinish. Nothing is taken until DragAcceptFiles has switched the window's drops on.
 */
#include "platform/vcl/ShellDrop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/QtSupport.h"

struct DropFiles {
  std::vector<std::string> names;
  TPoint point;
};

namespace {

std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> names;
  if (!data || !data->hasUrls()) return names;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) names.push_back(vcl::ToStd(url.toLocalFile()));
  return names;
}

}  // namespace

struct DropHook : QObject {
  DropHook(QWidget* window, std::function<void(HDROP)> procedure) : window_(window), procedure_(std::move(procedure)) {
    window->installEventFilter(this);
  }
  ~DropHook() override {
    // The QPointer is null when the window was destroyed first, and then there is no filter to
    // remove.
    if (window_) window_->removeEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || !window_->acceptDrops()) return false;
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (LocalFiles(drag->mimeData()).empty()) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        auto* files = new DropFiles{LocalFiles(drop->mimeData()), {}};
        if (files->names.empty()) {
          delete files;
          return false;
        }
        QPoint at = drop->position().toPoint();
        files->point = TPoint{at.x(), at.y()};
        drop->acceptProposedAction();
        // Ownership of the handle passes to the procedure here; the hook does not delete it
        // afterwards.
        procedure_(files);
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QPointer<QWidget> window_;
  std::function<void(HDROP)> procedure_;
};

void DragAcceptFiles(HWND window, bool accept) {
  if (window) window->setAcceptDrops(accept);
}

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->names.size());
  if (index >= drop->names.size()) return 0;
  const std::string& name = drop->names[index];
  if (!buffer) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  // Lengths are in bytes. A 10-byte name with size 8 gives min(10, 7) = 7: seven bytes are copied,
  // the terminator goes to buffer[7] and 7 is returned.
  UINT count = std::min<UINT>(static_cast<UINT>(name.size()), size - 1);
  std::memcpy(buffer, name.data(), count);
  buffer[count] = '\0';
  return count;
}

bool DragQueryPoint(HDROP drop, TPoint* point) {
  if (!drop || !point) return false;
  *point = drop->point;
  return true;
}

void DragFinish(HDROP drop) { delete drop; }

DropHook* HookDropFiles(HWND window, std::function<void(HDROP)> procedure) {
  return window ? new DropHook(window, std::move(procedure)) : nullptr;
}

void UnhookDropFiles(DropHook* hook) { delete hook; }

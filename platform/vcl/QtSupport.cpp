#include "platform/vcl/QtSupport.h"

#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace vcl {

QString ToQt(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string ToStd(const QString& s) { return s.toUtf8().toStdString(); }

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

namespace {

// Qt opens its file dialog narrower than the columns of its file list, which it gives
// fixed widths: the name, size, type and date are cut. Once the dialog is laid out, each
// column gets at least the width of its title and the dialog grows (within the screen)
// until the list shows them all.
class WholeColumns : public QObject {
 public:
  explicit WholeColumns(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == dialog_ && e->type() == QEvent::Show) Widen();
    return false;
  }

 private:
  void Widen() {
    auto* tree = dialog_->findChild<QTreeView*>("treeView");
    if (!tree) return;
    QHeaderView* header = tree->header();
    int columns = 0;
    for (int i = 0; i < header->count(); ++i) {
      if (header->isSectionHidden(i)) continue;
      header->resizeSection(i, std::max(header->sectionSize(i), header->sectionSizeHint(i)));
      columns += header->sectionSize(i);
    }
    int needed = columns + tree->verticalScrollBar()->sizeHint().width() + 2 * tree->frameWidth();
    int missing = needed - tree->width();
    if (missing <= 0) return;
    int width = dialog_->width() + missing;
    if (QScreen* screen = dialog_->screen()) width = std::min(width, screen->availableGeometry().width());
    dialog_->resize(width, dialog_->height());
  }
  QFileDialog* dialog_;
};

}  // namespace

void PrepareFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.installEventFilter(new WholeColumns(&dialog));
}

}  // namespace vcl

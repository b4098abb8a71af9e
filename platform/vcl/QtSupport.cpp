#include "platform/vcl/QtSupport.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <vector>

namespace vcl {

QString ToQt(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string ToStd(const QString& s) { return s.toUtf8().toStdString(); }

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

namespace {

// Qt opens its file dialog narrower than the columns of its file list, which it gives
// fixed widths: the name, size, type and date are cut, and so are the places beside the
// list in French ("Ordinat..."). Once the dialog is laid out, and again as the files of
// the folder it opens on come in (from Qt's own thread, after it shows), each column
// gets at least the width of its title and of its texts, the places theirs, and the
// dialog grows (within the screen) until it shows them all. Folders the user opens
// later leave its size alone.
// Qt's file list writes sizes and dates in the system's locale whatever the language
// the program shows (its type names already follow the default locale): the two
// columns are written again in the default locale, which follows the language shown.
class ShownLanguage : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
      return QIdentityProxyModel::data(index, role);
    QFileInfo info = files->fileInfo(mapToSource(index));
    if (index.column() == 3) return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
    return info.isDir() ? QIdentityProxyModel::data(index, role) : QLocale().formattedDataSize(info.size());
  }
};

class WholeColumns : public QObject {
 public:
  explicit WholeColumns(QFileDialog* dialog) : QObject(dialog), dialog_(dialog) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == dialog_ && e->type() == QEvent::Show) {
      Follow();
      Widen();
    }
    return false;
  }

 private:
  void Follow() {
    auto* tree = dialog_->findChild<QTreeView*>("treeView");
    auto* files = dialog_->findChild<QFileSystemModel*>();
    if (!tree || !files || !tree->model()) return;
    for (const QMetaObject::Connection& c : following_) disconnect(c);
    following_.clear();
    auto later = [this] { QTimer::singleShot(0, this, [this] { Widen(); }); };
    QAbstractItemModel* shown = tree->model();
    following_.push_back(connect(shown, &QAbstractItemModel::rowsInserted, this, later));
    following_.push_back(connect(shown, &QAbstractItemModel::dataChanged, this, later));
    following_.push_back(connect(shown, &QAbstractItemModel::layoutChanged, this, later));
    following_.push_back(connect(files, &QFileSystemModel::directoryLoaded, this, [this, later](const QString& path) {
      if (QDir(path) != dialog_->directory()) return;
      for (const QMetaObject::Connection& c : following_) disconnect(c);
      following_.clear();
      later();
    }));
  }
  void Widen() {
    auto* tree = dialog_->findChild<QTreeView*>("treeView");
    if (!tree) return;
    QHeaderView* header = tree->header();
    // The tree keeps its hint for the texts protected; the view's is the same one.
    QAbstractItemView* view = tree;
    int columns = 0;
    for (int i = 0; i < header->count(); ++i) {
      if (header->isSectionHidden(i)) continue;
      int want = std::max({header->sectionSize(i), header->sectionSizeHint(i), view->sizeHintForColumn(i)});
      if (want != header->sectionSize(i)) header->resizeSection(i, want);
      columns += header->sectionSize(i);
    }
    int needed = columns + tree->verticalScrollBar()->sizeHint().width() + 2 * tree->frameWidth();
    int missingList = std::max(0, needed - tree->width());
    auto* places = dialog_->findChild<QAbstractItemView*>("sidebar");
    auto* splitter = dialog_->findChild<QSplitter*>("splitter");
    int missingPlaces = 0;
    if (places && splitter && splitter->count() == 2 && splitter->indexOf(places) == 0)
      missingPlaces = std::max(0, places->sizeHintForColumn(0) - places->viewport()->width());
    if (missingList + missingPlaces == 0) return;
    int width = dialog_->width() + missingList + missingPlaces;
    if (QScreen* screen = dialog_->screen()) width = std::min(width, screen->availableGeometry().width());
    dialog_->resize(width, dialog_->height());
    if (missingPlaces > 0) {
      QList<int> sizes = splitter->sizes();
      int total = sizes[0] + sizes[1];
      sizes[0] = std::min(total, sizes[0] + missingPlaces);
      sizes[1] = total - sizes[0];
      splitter->setSizes(sizes);
    }
  }
  QFileDialog* dialog_;
  std::vector<QMetaObject::Connection> following_;
};

}  // namespace

void PrepareFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setProxyModel(new ShownLanguage(&dialog));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.installEventFilter(new WholeColumns(&dialog));
}

}  // namespace vcl

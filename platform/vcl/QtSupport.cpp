/*
 * Converts text and colours between the class library and Qt, and sets up file dialogs.
 */
#include "platform/vcl/QtSupport.h"

#include <QFileDialog>

namespace vcl {

QString ToQt(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string ToStd(const QString& s) { return s.toUtf8().toStdString(); }

// Red is the lowest byte: 0x0000FF is pure red, 0xFF0000 pure blue.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

void PrepareFileDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setWindowModality(Qt::ApplicationModal);
}

}  // namespace vcl

#pragma once

// Helpers shared by the Qt side of platform/vcl. Included only by platform/vcl .cpp files.

#include <QColor>
#include <QString>

#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {

inline QString ToQt(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string ToStd(const QString& s) { return s.toUtf8().toStdString(); }

inline QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

}  // namespace vcl

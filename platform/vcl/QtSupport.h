#pragma once

// Helpers shared by the Qt side of platform/vcl. Included only by platform/vcl .cpp files.

#include <QColor>
#include <QRect>
#include <QString>

#include <string>

#include "platform/vcl/Classes.h"

namespace vcl {

inline QString ToQt(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
inline std::string ToStd(const QString& s) { return s.toUtf8().toStdString(); }

inline QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
inline TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// Our forms are designed in the pixels of a narrower font than the desktop's. Every
// position and size a control is given or gives back is in those design pixels, and
// the widget gets them scaled by the ratio of the application font's metrics to the
// design font's: across by the average character width, down by the line height. So a
// form's texts have the room they were designed with, in any font.
int ToPixelsX(int designPixels);
int ToPixelsY(int designPixels);
int FromPixelsX(int pixels);
int FromPixelsY(int pixels);
// The widget rectangle of a control's design rectangle: its edges scaled, so that
// controls that meet in the design meet on screen.
QRect ToPixels(int left, int top, int width, int height);

}  // namespace vcl

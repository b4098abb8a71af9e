#pragma once

// Helpers shared by the Qt side of platform/vcl. Included only by platform/vcl .cpp files.

#include <QColor>
#include <QRect>
#include <QString>
#include <string>

#include "platform/vcl/Classes.h"

class QFileDialog;

namespace vcl {

QString ToQt(const std::string& s);
std::string ToStd(const QString& s);

QColor ToQColor(TColor c);

// The properties that mark a form's default button (Enter) and cancel button (Escape).
inline constexpr const char* kDefaultButton = "tarnovaDefault";
inline constexpr const char* kCancelButton = "tarnovaCancel";

// Our own file dialogs, never the desktop's: they look the same everywhere and tests
// can answer them on the offscreen platform.
void PrepareFileDialog(QFileDialog& dialog);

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

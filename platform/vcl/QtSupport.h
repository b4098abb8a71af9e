#pragma once

// Helpers shared by the Qt side of platform/vcl. Included only by platform/vcl .cpp files.

#include <QColor>
#include <QString>

#include <string>

#include "platform/vcl/Classes.h"

class QFileDialog;

namespace vcl {

QString ToQt(const std::string& s);
std::string ToStd(const QString& s);

QColor ToQColor(TColor c);
TColor FromQColor(const QColor& c);

// Our own file dialogs, never the desktop's: they look the same everywhere and tests
// can answer them on the offscreen platform.
void PrepareFileDialog(QFileDialog& dialog);

}  // namespace vcl

/*
 * Keeps the picture in a Qt label that serves as the control's widget, so whether there is a
 * picture is asked of the label.
 */
#include "platform/vcl/Image.h"

#include <QLabel>
#include <QPixmap>

TImage::TImage(TComponent* owner) : TControl(owner, new QLabel) {
  static_cast<QLabel*>(Widget())->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::SetStretch(bool v) {
  stretch_ = v;
  static_cast<QLabel*>(Widget())->setScaledContents(v);
}

bool TImage::LoadPicture(const void* data, std::size_t size) {
  QPixmap picture;
  // Decoded into a local pixmap, so the label is touched only after the bytes proved readable.
  if (!picture.loadFromData(static_cast<const uchar*>(data), static_cast<uint>(size))) return false;
  static_cast<QLabel*>(Widget())->setPixmap(picture);
  return true;
}

bool TImage::HasPicture() const { return !static_cast<QLabel*>(Widget())->pixmap().isNull(); }

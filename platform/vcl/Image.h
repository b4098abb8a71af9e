#pragma once

// A control that shows a picture, as the class library's image control: the picture
// comes from the bytes of a PNG or JPEG file, such as one built into the program.

#include <cstddef>

#include "platform/vcl/Forms.h"

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  // A stretched picture fills the control whatever its size; otherwise it is shown
  // at its own size from the top left corner.
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v);
  // False, and the picture left as it was, when the bytes hold no picture.
  bool LoadPicture(const void* data, std::size_t size);
  bool HasPicture() const;

 private:
  bool stretch_ = false;
};

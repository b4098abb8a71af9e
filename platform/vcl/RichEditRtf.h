#pragma once

// The rich edit's own rich-text save: the whole content as RTF, with the colour,
// bold, italic and underline of every run of text.

#include <string>

#include "platform/vcl/Memo.h"

std::string RichEditToRtf(const TRichEdit* edit);

// Writes the RTF to an open file; false, with errno set, when it could not be written
// whole.
bool SaveRichEditRtf(const TRichEdit* edit, int handle);

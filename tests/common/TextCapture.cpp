/*
 * Keeps printed text in memory: RichCapture holds one colour and one style per byte, so its three
 * containers must grow and empty together, and LineCapture's list can refuse lines that would
 * exceed a size limit.
 */
#include "tests/common/TextCapture.h"

#include <algorithm>
#include <stdexcept>

namespace testenv {

void RichCapture::Write(TColor color, TFontStyles style, const char* text) {
  std::string bytes = text;
  text_ += bytes;
  colors_.insert(colors_.end(), bytes.size(), color);
  styles_.insert(styles_.end(), bytes.size(), style);
}

void RichCapture::Clear() {
  text_.clear();
  colors_.clear();
  styles_.clear();
}

void RichCapture::ShowCaret() {
  ++caretShown;
  if (throwOnCaret) throw std::runtime_error("the control refused the focus");
}

std::vector<std::pair<std::string, TColor>> RichCapture::ColouredLines() const {
  std::vector<std::pair<std::string, TColor>> lines;
  for (std::size_t start = 0; start < text_.size();) {
    std::size_t end = std::min(text_.find('\n', start), text_.size());
    lines.emplace_back(text_.substr(start, end - start), end > start ? colors_[start] : fontColor);
    // A final newline adds no empty line: "a\n" gives one line, "a\n\n" gives two.
    start = end + 1;
  }
  return lines;
}

void LineCapture::Bounded::Insert(int index, const std::string& s) {
  if (maxLength_ > 0) {
    std::size_t length = s.size() + 2;
    for (int i = 0; i < Count(); ++i) length += Get(i).size() + 2;
    // With a limit of 10, "abc" fits twice (5 + 5), but "abcd" after "abc" makes 11 and is dropped
    // silently.
    if (length > static_cast<std::size_t>(maxLength_)) return;  // refused
  }
  TStringList::Insert(index, s);
}

}  // namespace testenv

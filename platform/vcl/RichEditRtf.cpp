#include "platform/vcl/RichEditRtf.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/vcl/QtSupport.h"
#include "platform/vcl/RichPane.h"

namespace {

struct Run {
  TColor color;
  bool bold, italic, underline;
  QString text;
};

// The code page 1252 byte of a character, or 0 when the page has none.
unsigned char Cp1252(char16_t u) {
  if (u >= 0xA0 && u <= 0xFF) return static_cast<unsigned char>(u);
  static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  for (int i = 0; i < 32; ++i)
    if (high[i] == u) return static_cast<unsigned char>(0x80 + i);
  return 0;
}

// RTF is 7-bit: backslash and braces are escaped, a character of the document's code
// page goes as its \'hh byte, any other as a signed 16-bit \u value (each half of a
// pair beyond the 16-bit plane on its own) with a "?" byte for readers without \u.
void AppendEscaped(std::string& out, const QString& text) {
  char hex[8];
  for (QChar c : text) {
    char16_t u = c.unicode();
    if (u == '\\' || u == '{' || u == '}') {
      out += '\\';
      out += static_cast<char>(u);
    } else if (u == '\t') {
      out += "\\tab ";
    } else if (u >= 0x20 && u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x20) {
      // other control characters carry no text
    } else if (unsigned char b = Cp1252(u)) {
      std::snprintf(hex, sizeof hex, "\\'%02x", b);
      out += hex;
    } else {
      out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "\\'3f";
    }
  }
}

}  // namespace

namespace {

// Hands the RTF to sink piece by piece, so that a pane of a million lines is never
// held twice in memory.
void WriteRtf(const TRichEdit* edit, const std::function<void(const std::string&)>& sink) {
  const vcl::RichStore& store = edit->Model()->store;
  TColor base = edit->Font->Color();
  TFontStyles baseStyle = edit->Font->Style();
  std::vector<TColor> colors{base};
  auto colorIndex = [&colors](TColor c) {
    for (size_t i = 0; i < colors.size(); ++i)
      if (colors[i] == c) return static_cast<int>(i) + 1;
    colors.push_back(c);
    return static_cast<int>(colors.size());
  };
  // One paragraph at a time, so that the file, not a copy of the pane, is what grows.
  std::vector<vcl::RichStore::Segment> segments;
  auto paragraph = [&](std::int64_t line) {
    store.LineSegments(line, segments);
    std::vector<Run> runs;
    for (const auto& s : segments) {
      TColor c = s.attr.color == vcl::RichAttr::OwnColor ? base : s.attr.color;
      TFontStyles st = s.attr.style == vcl::RichAttr::OwnStyle ? baseStyle : static_cast<TFontStyles>(s.attr.style);
      colorIndex(c);
      runs.push_back(Run{c, (st & fsBold) != 0, (st & fsItalic) != 0, (st & fsUnderline) != 0, vcl::ToQt(s.text)});
    }
    return runs;
  };
  // The closing paragraph mark is not a line of its own.
  std::int64_t count = store.LineCount();
  if (store.LineLength(count - 1) == 0) --count;
  // The colour table comes first.
  for (std::int64_t line = 0; line < count; ++line) {
    store.LineSegments(line, segments);
    for (const auto& s : segments) colorIndex(s.attr.color == vcl::RichAttr::OwnColor ? base : s.attr.color);
  }
  std::string font = edit->Font->Name().empty() ? "MS Sans Serif" : edit->Font->Name();
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss ";
  AppendEscaped(out, vcl::ToQt(font));
  out += ";}}\n{\\colortbl ;";
  for (TColor c : colors) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    out += entry;
  }
  out += "}\n\\pard\\plain\\f0\\fs20 ";
  for (std::int64_t line = 0; line < count; ++line) {
    for (const Run& r : paragraph(line)) {
      out += "{\\cf" + std::to_string(colorIndex(r.color));
      if (r.bold) out += "\\b";
      if (r.italic) out += "\\i";
      if (r.underline) out += "\\ul";
      out += ' ';
      AppendEscaped(out, r.text);
      out += '}';
    }
    out += "\\par\n";
    if (out.size() >= 65536) {
      sink(out);
      out.clear();
    }
  }
  out += "}\n";
  sink(out);
}

}  // namespace

std::string RichEditToRtf(const TRichEdit* edit) {
  std::string rtf;
  WriteRtf(edit, [&rtf](const std::string& piece) { rtf += piece; });
  return rtf;
}

bool SaveRichEditRtf(const TRichEdit* edit, int handle) {
  int error = 0;
  WriteRtf(edit, [handle, &error](const std::string& piece) {
    for (size_t done = 0; error == 0 && done < piece.size();) {
      ssize_t n = ::write(handle, piece.data() + done, piece.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
      } else {
        done += static_cast<size_t>(n);
      }
    }
  });
  errno = error;
  return error == 0;
}

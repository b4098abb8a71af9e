#include "platform/win32/RegistryText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/win32/AsciiCase.h"
#include "platform/win32/Registry.h"

namespace reg {

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

}  // namespace

bool SameName(const std::string& a, const std::string& b) { return SameFolded(a, b); }

bool NameLess(const std::string& a, const std::string& b) {
  // Bytes are compared unsigned, so those above 127 sort after ASCII whether or not char is
  // signed. A name that is the start of another sorts first.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

std::string Folded(const std::string& name) {
  std::string out = name;
  for (char& c : out) c = AsciiLower(c);
  return out;
}

Key* Key::Find(const std::string& n) const {
  auto it = subkeys.find(Folded(n));
  return it == subkeys.end() ? nullptr : it->second.get();
}

Key* Key::Create(const std::string& n) {
  auto& slot = subkeys[Folded(n)];
  if (!slot) {
    slot = std::make_unique<Key>();
    slot->name = n;
  }
  return slot.get();
}

bool Key::Remove(const std::string& n) { return subkeys.erase(Folded(n)) > 0; }

const std::vector<Value>& Key::Values() const {
  if (holes_ > 0) {
    // A place is a hole when the index holds its name at another place, or not at all.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      auto it = valueIndex_.find(Folded(values_[i].name));
      if (it == valueIndex_.end() || it->second != i) continue;
      it->second = kept;
      if (kept != i) values_[kept] = std::move(values_[i]);
      ++kept;
    }
    values_.resize(kept);
    holes_ = 0;
  }
  return values_;
}

Value* Key::FindValue(const std::string& n) {
  auto it = valueIndex_.find(Folded(n));
  return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void Key::SetValue(const std::string& n, DWORD type, std::string data) {
  auto [it, added] = valueIndex_.emplace(Folded(n), values_.size());
  if (added) {
    values_.push_back(Value{n, type, std::move(data)});
  } else {
    values_[it->second].type = type;
    values_[it->second].data = std::move(data);
  }
}

bool Key::DeleteValue(const std::string& n) {
  auto it = valueIndex_.find(Folded(n));
  if (it == valueIndex_.end()) return false;
  values_[it->second] = Value{};
  valueIndex_.erase(it);
  ++holes_;
  return true;
}

namespace {

std::string QuoteName(const std::string& s) {
  // The default value has an empty name and is written as a bare @. A value really named "@" comes
  // out in quotes, so the two stay distinct.
  if (s.empty()) return "@";
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      // Not in the registry editor's own form, which cannot carry a line end in a name.
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// lineStart is the width already used by the name and type. With 8 columns used, 23 bytes at 3
// columns each reach 77, so the line breaks there; later lines start at column 2 and hold 25
// bytes. A break only follows a comma, never the last byte.
std::string HexBytes(const std::string& data, size_t lineStart) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  size_t column = lineStart;
  for (size_t i = 0; i < data.size(); ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      if (column > 76) {
        out += "\\\n  ";
        column = 2;
      }
    }
  }
  return out;
}

std::string FormatValue(const Value& v) {
  std::string line = QuoteName(v.name) + "=";
  const std::string& d = v.data;
  // The first NUL, CR or LF must be the closing NUL. "ab" plus NUL finds it at 2, the last index,
  // and is quoted; a line feed or an inner NUL is found earlier and sends the value to hex. The
  // length 3 is needed because the literal begins with a NUL.
  bool plainText =
      v.type == REG_SZ && !d.empty() && d.back() == '\0' && d.find_first_of(std::string("\0\r\n", 3)) == d.size() - 1;
  if (plainText) {
    line += '"';
    for (size_t i = 0; i + 1 < d.size(); ++i) {
      if (d[i] == '\\' || d[i] == '"') line += '\\';
      line += d[i];
    }
    line += '"';
  } else if (v.type == REG_DWORD && d.size() == 4) {
    DWORD n = 0;
    // Data is little-endian whatever the machine: bytes 2c 01 00 00 give dword:0000012c, which is
    // 300.
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(d[static_cast<size_t>(i)]);
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    line += buf;
  } else {
    // Texts holding line ends, and every other type, are written as bytes so that
    // they come back exactly.
    if (v.type == REG_BINARY) {
      line += "hex:";
    } else {
      char buf[24];
      std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
      line += buf;
    }
    line += HexBytes(d, line.size());
  }
  return line + "\n";
}

void FormatKey(const Key& key, const std::string& path, std::string& out) {
  if (!key.Values().empty() || key.subkeys.empty()) {
    out += "[" + path + "]\n";
    for (const auto& v : key.Values()) out += FormatValue(v);
    out += "\n";
  }
  for (const auto& [folded, k] : key.subkeys) FormatKey(*k, path + "\\" + k->name, out);
}

}  // namespace

std::string Format(const Key& root, const std::string& rootName) {
  std::string out = std::string(kHeader) + "\n\n";
  if (!root.Values().empty()) {
    out += "[" + rootName + "]\n";
    for (const auto& v : root.Values()) out += FormatValue(v);
    out += "\n";
  }
  for (const auto& [folded, k] : root.subkeys) FormatKey(*k, rootName + "\\" + k->name, out);
  return out;
}

namespace {

class Parser {
 public:
  Parser(const std::string& text, const std::string& rootName) : rootName_(rootName) {
    size_t start = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    // The <= gives an empty text one blank line, which Run takes as an empty hive. After the last
    // line start is size + 1, which ends the loop.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(std::move(line));
      start = end + 1;
    }
  }

  // Fills root; false with a reason when the text is not a hive of this root.
  bool Run(Key& root, std::string& why) {
    size_t i = 0;
    while (i < lines_.size() && Blank(lines_[i])) ++i;
    if (i == lines_.size()) return true;  // an empty file is an empty hive
    if (lines_[i] != kHeader) return Fail(why, "no \"Windows Registry Editor Version 5.00\" header", 0);
    Key* current = nullptr;
    bool inDeletion = false;
    for (++i; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      if (Blank(line) || line[0] == ';') continue;
      if (line.compare(0, 2, "[-") == 0) {
        // A deletion section: the key goes with everything below it, and the lines that
        // follow until the next section belong to no key.
        if (!RemoveSection(root, line)) return Fail(why, "bad key deletion line", i);
        current = nullptr;
        inDeletion = true;
      } else if (line[0] == '[') {
        current = OpenSection(root, line);
        inDeletion = false;
        if (!current) return Fail(why, "bad key line", i);
      } else if (inDeletion && (line[0] == '"' || line[0] == '@')) {
        continue;
      } else if (line[0] == '"' || line[0] == '@') {
        if (!current || !ReadValue(*current, i)) return Fail(why, "bad value line", i);
      } else {
        return Fail(why, "unexpected line", i);
      }
    }
    return true;
  }

 private:
  static bool Blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }
  static bool Fail(std::string& why, const char* what, size_t line) {
    why = std::string(what) + " at line " + std::to_string(line + 1);
    return false;
  }

  // The names of a section line's key below the root ("[" and "]" around it, after
  // skip characters); false when the line names no key of this root.
  bool SectionPath(const std::string& line, size_t skip, std::vector<std::string>& parts) {
    size_t close = line.rfind(']');
    if (close == std::string::npos || close < skip || !Blank(line.substr(close + 1))) return false;
    std::string path = line.substr(skip, close - skip);
    if (path.size() < rootName_.size() || !SameName(path.substr(0, rootName_.size()), rootName_)) return false;
    path.erase(0, rootName_.size());
    if (!path.empty() && path[0] != '\\') return false;
    size_t at = 0;
    while (at < path.size()) {
      size_t next = path.find('\\', at + 1);
      if (next == std::string::npos) next = path.size();
      std::string part = path.substr(at + 1, next - at - 1);
      if (part.empty() || part.size() > kMaxKeyName || parts.size() >= kMaxDepth) return false;
      parts.push_back(std::move(part));
      at = next;
    }
    return true;
  }

  Key* OpenSection(Key& root, const std::string& line) {
    std::vector<std::string> parts;
    if (!SectionPath(line, 1, parts)) return nullptr;
    Key* key = &root;
    for (const auto& part : parts) key = key->Create(part);
    return key;
  }

  // "[-key]": the key is absent from here on; a key that is not there is no fault. The
  // root itself cannot be deleted.
  bool RemoveSection(Key& root, const std::string& line) {
    std::vector<std::string> parts;
    if (!SectionPath(line, 2, parts) || parts.empty()) return false;
    Key* parent = &root;
    for (size_t i = 0; parent && i + 1 < parts.size(); ++i) parent = parent->Find(parts[i]);
    if (parent) parent->Remove(parts.back());
    return true;
  }

  // A quoted text at pos with the escapes \\ and \" (and, in names, \n and \r).
  static bool Quoted(const std::string& s, size_t& pos, std::string& out, bool isName) {
    if (pos >= s.size() || s[pos] != '"') return false;
    for (++pos; pos < s.size(); ++pos) {
      char c = s[pos];
      if (c == '"') {
        // pos is left just past the closing quote, so the caller can check what follows.
        ++pos;
        return true;
      }
      if (c == '\\') {
        if (++pos >= s.size()) return false;
        char e = s[pos];
        if (e == '\\' || e == '"')
          out += e;
        else if (isName && e == 'n')
          out += '\n';
        else if (isName && e == 'r')
          out += '\r';
        else
          return false;
      } else {
        out += c;
      }
    }
    return false;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  // Comma-separated bytes, which may go on over lines ended by a backslash.
  bool HexData(size_t& lineIndex, size_t pos, std::string& out) {
    std::string text = lines_[lineIndex].substr(pos);
    // A backslash on the very last line has nothing to join and stays in the text, where the byte
    // loop rejects it.
    while (!text.empty() && text.back() == '\\' && lineIndex + 1 < lines_.size()) {
      text.pop_back();
      text += lines_[++lineIndex];
    }
    size_t i = 0;
    auto skipBlanks = [&] {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    skipBlanks();
    if (i == text.size()) return true;  // no bytes at all
    for (;;) {
      skipBlanks();
      // Also refuses a trailing comma, as a byte must follow each one.
      if (i + 1 >= text.size()) return false;
      int hi = HexDigit(text[i]);
      int lo = HexDigit(text[i + 1]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
      skipBlanks();
      if (i == text.size()) return true;
      if (text[i] != ',') return false;
      ++i;
    }
  }

  bool ReadValue(Key& key, size_t& lineIndex) {
    const std::string& line = lines_[lineIndex];
    size_t pos = 0;
    std::string name;
    if (line[0] == '@') {
      pos = 1;
    } else if (!Quoted(line, pos, name, true)) {
      return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    if (line.compare(pos, 1, "-") == 0 && Blank(line.substr(pos + 1))) {
      // A deletion line: the value is absent.
      key.DeleteValue(name);
      return true;
    }
    if (pos < line.size() && line[pos] == '"') {
      std::string text;
      if (!Quoted(line, pos, text, false) || !Blank(line.substr(pos))) return false;
      text += '\0';
      key.SetValue(name, REG_SZ, std::move(text));
      return true;
    }
    if (line.compare(pos, 6, "dword:") == 0) {
      std::string digits = line.substr(pos + 6);
      while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.pop_back();
      if (digits.size() != 8) return false;
      DWORD n = 0;
      for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0) return false;
        n = n * 16 + static_cast<DWORD>(d);
      }
      std::string data(4, '\0');
      for (size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
      key.SetValue(name, REG_DWORD, std::move(data));
      return true;
    }
    DWORD type = REG_BINARY;
    if (line.compare(pos, 4, "hex:") == 0) {
      pos += 4;
    } else if (line.compare(pos, 4, "hex(") == 0) {
      size_t close = line.find("):", pos + 4);
      if (close == std::string::npos || close == pos + 4 || close - pos - 4 > 8) return false;
      type = 0;
      for (size_t i = pos + 4; i < close; ++i) {
        int d = HexDigit(line[i]);
        if (d < 0) return false;
        type = type * 16 + static_cast<DWORD>(d);
      }
      pos = close + 2;
    } else {
      return false;
    }
    std::string data;
    if (!HexData(lineIndex, pos, data)) return false;
    key.SetValue(name, type, std::move(data));
    return true;
  }

  std::string rootName_;
  std::vector<std::string> lines_;
};

}  // namespace

namespace {

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The registry editor exports in UTF-16 with a byte-order mark; the text is read as
// UTF-8 from there on. False for a text that is not UTF-16 after all.
bool FromUtf16(const std::string& text, bool bigEndian, std::string& out) {
  if (text.size() % 2 != 0) return false;
  auto unit = [&](size_t i) {
    auto a = static_cast<unsigned char>(text[i]);
    auto b = static_cast<unsigned char>(text[i + 1]);
    return static_cast<std::uint32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  for (size_t i = 2; i < text.size(); i += 2) {
    std::uint32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 2 >= text.size()) return false;
      std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    AppendUtf8(out, c);
  }
  return true;
}

}  // namespace

bool Parse(const std::string& text, const std::string& rootName, Key& root, std::string& why) {
  bool little = text.compare(0, 2, "\xFF\xFE") == 0;
  if (little || text.compare(0, 2, "\xFE\xFF") == 0) {
    std::string decoded;
    if (!FromUtf16(text, !little, decoded)) {
      why = "not valid UTF-16";
      return false;
    }
    return Parser(decoded, rootName).Run(root, why);
  }
  return Parser(text, rootName).Run(root, why);
}

}  // namespace reg

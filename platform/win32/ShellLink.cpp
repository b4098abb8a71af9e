#include "platform/win32/ShellLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/win32/Io.h"
#include "platform/win32/Replacement.h"

namespace {

std::string BaseName(const std::string& file) {
  size_t slash = file.rfind('/');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string extension = ShellLinkExtension;
  // The strict comparison keeps a file called just ".desktop" from ending up with an empty name.
  if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
    name.resize(name.size() - extension.size());
  return name;
}

// The first word of an Exec line: up to the first blank outside double quotes, where
// a backslash takes the next character as it stands; "%%" is one "%".
std::string FirstExecWord(const std::string& exec) {
  std::string word;
  bool quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted && c == '\\' && i + 1 < exec.size()) {
      word += exec[++i];
    } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      word += '%';
      ++i;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (!word.empty()) break;
    } else {
      word += c;
    }
  }
  return word;
}

}  // namespace

std::string DesktopUnescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char c = value[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

bool ReadShellLinkTarget(const std::string& file, std::string& target) {
  // An entry is a few hundred bytes; anything much larger is not one of ours.
  constexpr size_t Largest = 65536;
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= Largest) {
    text.resize(static_cast<size_t>(st.st_size));
    ssize_t n = ::read(fd, text.data(), text.size());
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  ::close(fd);
  bool group = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '[') {
      group = line == "[Desktop Entry]";
      continue;
    }
    if (group && line.rfind("Exec=", 0) == 0) {
      target = FirstExecWord(DesktopUnescape(line.substr(5)));
      return !target.empty();
    }
  }
  return false;
}

std::vector<std::string> SplitArguments(const std::string& arguments) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : arguments) {
    if (c == '"') {
      quoted = !quoted;
      // A quote starts a word by itself, so "" yields an empty argument. Quotes may also sit
      // inside a word: a"b c"d is the one word ab cd, and an unclosed quote runs to the end of the
      // text.
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string DesktopExec(const std::vector<std::string>& words) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string line;
  for (const std::string& w : words) {
    if (!line.empty()) line += ' ';
    // An empty word must be quoted, or it would vanish from the line.
    bool quote = w.empty() || w.find_first_of(reserved) != std::string::npos;
    if (quote) line += '"';
    for (char c : w) {
      if (c == '%') {
        line += "%%";
        continue;
      }
      if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) line += '\\';
      line += c;
    }
    if (quote) line += '"';
  }
  return line;
}

std::string DesktopEscape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

bool ShellLink::Save(const std::string& file) const {
  std::vector<std::string> words{target_};
  for (std::string& a : SplitArguments(arguments_)) words.push_back(std::move(a));
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + DesktopEscape(BaseName(file)) + "\n";
  entry += "Exec=" + DesktopEscape(DesktopExec(words)) + "\n";
  if (!icon_.empty()) entry += "Icon=" + DesktopEscape(icon_) + "\n";
  if (!categories_.empty()) entry += "Categories=" + DesktopEscape(categories_) + "\n";
  entry += "Comment=" + DesktopEscape(description_) + "\n";

  // Menus and autostart are read by every user of the machine.
  FileReplacement::Rules rules;
  rules.ownFile = true;
  rules.refuseReadOnly = false;
  rules.bits = FileReplacement::Rules::Bits::Fixed;
  rules.fixedBits = 0644;
  FileReplacement replacement;
  return replacement.Open(file.c_str(), rules) &&
         FileWrite(replacement.Handle(), entry.data(), entry.size()) == static_cast<std::int64_t>(entry.size()) &&
         replacement.Finish();
}

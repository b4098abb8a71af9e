/*
 * Turns the four texts of a link into a desktop entry and puts it in place in one step. Save
 * splits the arguments into words, quotes them again for the Exec line, then escapes each value as
 * a string. The bytes go to a temporary file that is renamed only after writing, syncing and
 * closing have all succeeded, so a failure leaves an existing entry intact.
 */
#include "platform/win32/ShellLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string BaseName(const std::string& file) {
  size_t slash = file.rfind('/');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  std::string extension = ShellLinkExtension;
  // The strict comparison keeps a file called just ".desktop" from ending up with an empty name.
  if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
    name.resize(name.size() - extension.size());
  return name;
}

}  // namespace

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
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

bool ShellLink::Save(const std::string& file) const {
  std::vector<std::string> words{target_};
  for (std::string& a : SplitArguments(arguments_)) words.push_back(std::move(a));
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + DesktopEscape(BaseName(file)) + "\n";
  // Quoting comes first and escaping second, so a backslash is doubled twice: a\b becomes "a\\b",
  // then "a\\\\b" in the file.
  entry += "Exec=" + DesktopEscape(DesktopExec(words)) + "\n";
  entry += "Path=" + DesktopEscape(workingFolder_) + "\n";
  entry += "Comment=" + DesktopEscape(description_) + "\n";

  size_t slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : file.substr(0, slash + 1);
  std::string temporary = folder + ".tarnova-link-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // Menus and autostart are read by every user of the machine.
  bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, entry) && ::fsync(fd) == 0;
  // close stands before ok so that the descriptor is released even after an earlier failure.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

#pragma once

// The shell's link object, saved as a freedesktop desktop entry, which is what menus
// and autostart read on this platform:
//
//   [Desktop Entry]
//   Type=Application
//   Name=<the link file's name without its extension>
//   Exec=<the target, then its arguments, each quoted by the desktop-entry rules>
//   Icon=<the icon's file, when one is given>
//   Categories=<the menu categories, when they are given>
//   Comment=<the description>
//
// No Path: a desktop starts a program in the user's home, where what it writes (its
// logs) can go; a working folder such as the installation folder, which the user may
// not write, would make every such write fail.
//
// The arguments are one text, as a command line has them: blanks separate them, and a
// run between double quotes is one argument with its blanks (the quotes dropped).

#include <string>
#include <vector>

// The extension of a link file here (".lnk" on the original system).
constexpr const char* ShellLinkExtension = ".desktop";

class ShellLink {
 public:
  void SetPath(const std::string& target) { target_ = target; }
  void SetIconLocation(const std::string& file) { icon_ = file; }
  // The desktop-entry list, each category followed by ";".
  void SetCategories(const std::string& categories) { categories_ = categories; }
  void SetArguments(const std::string& arguments) { arguments_ = arguments; }
  void SetDescription(const std::string& description) { description_ = description; }

  // Writes the entry at file, replacing an existing one at once (a temporary file in the
  // same folder, renamed over it); false when the folder is missing or cannot be written.
  bool Save(const std::string& file) const;

 private:
  std::string target_;
  std::string icon_;
  std::string categories_;
  std::string arguments_;
  std::string description_;
};

// The program a saved entry starts: the first word of its Exec, unquoted and unescaped
// by the desktop-entry rules. False when the file is no entry with an Exec (or cannot
// be read); a link is not followed, so only an entry that is a file of its own counts.
bool ReadShellLinkTarget(const std::string& file, std::string& target);

// The arguments of a command-line text, split as ShellLink takes them.
std::vector<std::string> SplitArguments(const std::string& arguments);

// The Exec line of a program and its arguments, before the escapes of a string value:
// each word quoted where the desktop-entry rules ask for it, "%" doubled.
std::string DesktopExec(const std::vector<std::string>& words);

// A string value as a desktop entry writes it: backslash, line feed, tab and carriage
// return escaped, and a leading blank.
std::string DesktopEscape(const std::string& text);

// The value written by DesktopEscape, its escapes undone.
std::string DesktopUnescape(const std::string& value);

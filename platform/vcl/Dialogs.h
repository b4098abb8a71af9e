#pragma once

// The common file dialogs: open and save.

#include <string>

#include "platform/vcl/Classes.h"

// Options of the file dialogs, as the class library names them.
using TOpenOptions = unsigned;
constexpr TOpenOptions ofOverwritePrompt = 1 << 0;
constexpr TOpenOptions ofHideReadOnly = 1 << 1;
constexpr TOpenOptions ofPathMustExist = 1 << 2;
constexpr TOpenOptions ofFileMustExist = 1 << 3;

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner);
  // "Description|pattern;pattern|Description|pattern...", as the class library writes it.
  std::string Filter() const { return filter_; }
  void SetFilter(const std::string& f) { filter_ = f; }
  // Added to a chosen name that has no extension; no dot.
  std::string DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const std::string& e) { defaultExt_ = e; }
  std::string Title() const { return title_; }
  void SetTitle(const std::string& t) { title_ = t; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions o) { options_ = o; }
  // The chosen file after Execute; before it, the name the dialog starts with.
  std::string FileName() const { return fileName_; }
  void SetFileName(const std::string& f) { fileName_ = f; }
  // Shows the dialog modally; true when the user chose a file. Unattended, nobody can
  // choose, so it returns false at once.
  virtual bool Execute();

 protected:
  bool Run(bool save);

 private:
  std::string filter_;
  std::string defaultExt_;
  std::string title_;
  std::string fileName_;
  TOpenOptions options_ = 0;
};

class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;
  bool Execute() override;
};

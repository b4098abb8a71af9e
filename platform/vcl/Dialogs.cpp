#include "platform/vcl/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "platform/vcl/Forms.h"
#include "platform/vcl/QtSupport.h"
#include "platform/vcl/ShellBrowse.h"

namespace {

// "Text|*.a;*.b|Other|*.c" becomes the name filters "Text (*.a *.b)" and "Other (*.c)".
QStringList NameFilters(const std::string& filter) {
  QStringList parts = vcl::ToQt(filter).split('|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    result << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
  }
  return result;
}

QWidget* WindowOf(const TComponent* owner) {
  for (const TComponent* o = owner; o; o = o->Owner())
    if (auto* c = dynamic_cast<const TControl*>(o))
      if (QWidget* w = c->Widget()) return w->window();
  return nullptr;
}

// Our own dialogs, never the desktop's: they look the same everywhere and tests can
// answer them on the offscreen platform.
void Prepare(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setWindowModality(Qt::ApplicationModal);
}

}  // namespace

// ---------------------------------------------------------------- file dialogs

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

bool TOpenDialog::Execute() { return Run(false); }
bool TSaveDialog::Execute() { return Run(true); }

bool TOpenDialog::Run(bool save) {
  if (Application->Unattended() || !Application->Initialized()) return false;
  QFileDialog dialog(WindowOf(Owner()), vcl::ToQt(title_));
  Prepare(dialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(!save && (options_ & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !(save && (options_ & ofOverwritePrompt)));
  dialog.setOption(QFileDialog::ReadOnly, false);
  QStringList filters = NameFilters(filter_);
  if (!filters.isEmpty()) dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(vcl::ToQt(defaultExt_));
  if (!fileName_.empty()) dialog.selectFile(vcl::ToQt(fileName_));
  if (dialog.exec() != QDialog::Accepted) return false;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  fileName_ = vcl::ToStd(QDir::cleanPath(files.first()));
  return true;
}

// ---------------------------------------------------------------- folder browser

struct ITEMIDLIST {
  std::string path;
};

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) {
  if (!info || Application->Unattended() || !Application->Initialized()) return nullptr;
  QWidget* owner = info->hwndOwner ? info->hwndOwner->window() : nullptr;
  QFileDialog dialog(owner, vcl::ToQt(info->lpszTitle));
  Prepare(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setDirectory(info->pidlRoot ? vcl::ToQt(info->pidlRoot->path) : QDir::homePath());
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return nullptr;
  QString path = QDir::cleanPath(chosen.first());
  if (info->pszDisplayName) *info->pszDisplayName = vcl::ToStd(QDir(path).dirName());
  return new ITEMIDLIST{vcl::ToStd(path)};
}

bool SHGetPathFromIDListA(LPITEMIDLIST pidl, std::string& path) {
  if (!pidl || pidl->path.empty()) return false;
  path = pidl->path;
  return true;
}

LPITEMIDLIST ParseFolderDisplayName(const std::string& path) {
  QDir dir(vcl::ToQt(path));
  if (path.empty() || !dir.exists()) return nullptr;
  return new ITEMIDLIST{vcl::ToStd(dir.absolutePath())};
}

void CoTaskMemFree(LPITEMIDLIST pidl) { delete pidl; }

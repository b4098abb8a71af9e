/*
 * Runs Qt's folder dialog and hands the chosen path on as a heap-allocated ITEMIDLIST, which the
 * other functions make from a path, read back or delete.
 */
#include "platform/vcl/ShellBrowse.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

#include "platform/vcl/Forms.h"
#include "platform/vcl/QtSupport.h"

struct ITEMIDLIST {
  std::string path;
};

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) {
  // Returns before a dialog exists, since exec() would otherwise wait for an answer that nobody
  // can give.
  if (!info || Application->Unattended() || !Application->Initialized()) return nullptr;
  QWidget* owner = info->hwndOwner ? info->hwndOwner->window() : nullptr;
  QFileDialog dialog(owner, vcl::ToQt(info->lpszTitle));
  vcl::PrepareFileDialog(dialog);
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
  // QDir takes an empty path as the current directory, which exists, so emptiness is tested
  // separately.
  if (path.empty() || !dir.exists()) return nullptr;
  // An absolute path keeps naming the same folder when the current directory changes later.
  return new ITEMIDLIST{vcl::ToStd(dir.absolutePath())};
}

void CoTaskMemFree(LPITEMIDLIST pidl) { delete pidl; }

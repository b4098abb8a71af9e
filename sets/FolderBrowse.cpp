#include "sets/FolderBrowse.h"

bool BrowseFolderWnd(HWND owner, const std::string& title, std::string& result, const char* root) {
  std::string displayName;
  BROWSEINFOA info;
  info.hwndOwner = owner;
  info.pidlRoot = root ? FolderPidl(root) : nullptr;
  info.pszDisplayName = &displayName;
  info.lpszTitle = title;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  bool ok = chosen != nullptr;
  // An item without a file-system path leaves result as it was; the answer is still
  // true, the user did choose.
  if (ok) SHGetPathFromIDListA(chosen, result);
  CoTaskMemFree(chosen);
  CoTaskMemFree(info.pidlRoot);
  return ok;
}

bool BrowseFolder(TForm* owner, const std::string& title, std::string& result, const char* root) {
  return BrowseFolderWnd(owner ? owner->Widget() : nullptr, title, result, root);
}

LPITEMIDLIST FolderPidl(const std::string& path) { return ParseFolderDisplayName(path); }

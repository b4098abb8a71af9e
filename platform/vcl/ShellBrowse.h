#pragma once

// The shell's folder browser and its item lists, over Qt's folder dialog. An item list
// names one folder of the file system.

#include <string>

#include "platform/win32/Types.h"

class QWidget;

// A window handle is the widget of a form or control.
using HWND = QWidget*;

struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;

struct BROWSEINFOA {
  HWND hwndOwner = nullptr;
  // Where browsing starts; null for the top of the file system.
  LPITEMIDLIST pidlRoot = nullptr;
  // Receives the chosen folder's display name when not null.
  std::string* pszDisplayName = nullptr;
  std::string lpszTitle;
  UINT ulFlags = 0;
};

// Runs the folder browser modally. Returns the chosen folder's item list, or null when
// the user cancelled (or nobody can answer: an unattended session). The caller frees it.
LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info);

// The file-system path of an item list; false when it has none.
bool SHGetPathFromIDListA(LPITEMIDLIST pidl, std::string& path);

// The item list of an existing folder, or null when the path names none.
LPITEMIDLIST ParseFolderDisplayName(const std::string& path);

// Frees an item list; null is allowed.
void CoTaskMemFree(LPITEMIDLIST pidl);

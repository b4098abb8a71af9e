#pragma once

// Picking a folder through the folder browser, for the parameters dialog, the isolated
// restore and the installer.

#include <string>

#include "platform/vcl/Forms.h"
#include "platform/vcl/ShellBrowse.h"

// True when the user chose a folder; its path is then in result. root, when not null,
// names the folder where browsing starts. A cancelled browse leaves result as it was.
bool BrowseFolderWnd(HWND owner, const std::string& title, std::string& result, const char* root);
bool BrowseFolder(TForm* owner, const std::string& title, std::string& result, const char* root);

// The item list of a folder for use as the browser's root, or null when the path names
// no folder; the caller frees it.
LPITEMIDLIST FolderPidl(const std::string& path);

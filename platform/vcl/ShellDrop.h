#pragma once

// Files dropped on a window from the desktop's file manager, with the names of the
// shell's drag-and-drop calls, over Qt's drop events carrying file URLs.
//
// Where the original system hands a window a WM_DROPFILES message once it accepts
// dropped files, here a hook installed on the window's widget takes its drop events:
// a drop that brings at least one local file becomes one drop handle, handed to the
// hook's procedure; every other event goes on to the widget as before. Only local
// files count: a drop that brings none is not taken and changes nothing.

#include <functional>

#include "platform/vcl/Classes.h"
#include "platform/win32/Types.h"

class QWidget;

// A window handle is the widget of a form or control.
using HWND = QWidget*;

// The files of one drop and where it happened; freed by DragFinish.
struct DropFiles;
using HDROP = DropFiles*;

// Whether the window takes dropped files: the desktop shows a drop as possible only
// over a window that does.
void DragAcceptFiles(HWND window, bool accept);

// With index 0xFFFFFFFF: the number of files. With a null buffer: the length of the
// file's name, without its terminator. Otherwise copies at most size - 1 bytes of the
// name and a terminator into buffer and gives the count copied; 0 for an index past
// the last file.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
// Where the drop happened, in the window's client coordinates.
bool DragQueryPoint(HDROP drop, TPoint* point);
void DragFinish(HDROP drop);

// In place of replacing the window's procedure: procedure receives each drop of
// files on window, which goes no further; the window handles everything else as it
// did. Undone by UnhookDropFiles, which frees the hook.
struct DropHook;
DropHook* HookDropFiles(HWND window, std::function<void(HDROP)> procedure);
void UnhookDropFiles(DropHook* hook);

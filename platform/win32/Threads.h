#pragma once

// Thread identifiers, the unnamed mutex and thread handles, with Win32 names and
// semantics: the mutex is recursive for its owner and waits may time out.
//
// A handle names its object through a table, so each call checks that it was given a
// live handle of its own kind: a mutex call on a thread handle, or any call on a closed
// handle, fails (FALSE, WAIT_FAILED, THREAD_PRIORITY_ERROR_RETURN) instead of reading
// memory as the wrong object.

#include "platform/win32/Types.h"

DWORD GetCurrentThreadId();

// The small negative values the system keeps for the current process, thread and
// token: they need no closing, and closing them does nothing.
bool IsPseudoHandle(HANDLE h);

// lpMutexAttributes and lpName are accepted for the caller's sake; only the unnamed,
// unsecured form is supported (a name gives null).
HANDLE CreateMutexA(void* lpMutexAttributes, BOOL bInitialOwner, const char* lpName);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
BOOL ReleaseMutex(HANDLE hMutex);
BOOL CloseHandle(HANDLE hObject);

// Thread handles, as TThread hands them out: the priority query fails once the
// thread has ended or its handle is closed, which is how callers learn it has gone.
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
HANDLE NewThreadHandle();
void MarkThreadHandleEnded(HANDLE h);
int GetThreadPriority(HANDLE hThread);

// Test hook: makes the next CreateMutexA fail.
void FailNextCreateMutexForTesting();

#pragma once

// Thread identifiers and the unnamed mutex, with Win32 names and semantics:
// the mutex is recursive for its owner and waits may time out.

#include "platform/win32/Types.h"

DWORD GetCurrentThreadId();

// lpMutexAttributes and lpName are accepted for the caller's sake; only the unnamed,
// unsecured form is supported (a name gives null).
HANDLE CreateMutexA(void* lpMutexAttributes, BOOL bInitialOwner, const char* lpName);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
BOOL ReleaseMutex(HANDLE hMutex);
BOOL CloseHandle(HANDLE hObject);

// Thread handles, as TThread hands them out: a handle stays valid after its thread
// ended, and the priority query then fails, which is how callers learn it has gone.
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
HANDLE NewThreadHandle();
void MarkThreadHandleEnded(HANDLE h);
int GetThreadPriority(HANDLE hThread);

// Test hook: makes the next CreateMutexA fail.
void FailNextCreateMutexForTesting();

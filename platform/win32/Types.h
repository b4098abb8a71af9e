#pragma once

// The handful of Win32 scalar types and constants the program is written against.

#include <cstdint>

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = int;
using UINT = unsigned int;
using LONG = std::int32_t;
using HANDLE = void*;

constexpr BOOL FALSE_ = 0;
constexpr BOOL TRUE_ = 1;

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Path separator of this platform; every path the program builds uses it.
constexpr char PathDelim = '/';
constexpr const char* PathDelimStr = "/";

#pragma once

// Drives. A drive here is the file system that holds a folder: DriveNumberOf gives a
// number (1 and up) that stands for the folder, and DiskFree answers for it.

#include <cstdint>
#include <string>

// The drive number of the file system that holds path; the same path gives the same
// number. Never 0.
int DriveNumberOf(const std::string& path);

// Free bytes available to the caller on drive, or -1 when the number names no drive
// or its file system cannot be queried.
std::int64_t DiskFree(int drive);

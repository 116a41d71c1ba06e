#pragma once
// Host-side helpers of the copy engine (the copy itself is CPhileVolume::CopyFile and CopyPath).

#include <cstdint>
#include <string>

namespace kesto::fenwa {

// Creates the folder and its missing parents; false when it cannot be made a folder.
bool EnsureHostPath(const std::string& path);

// Writes all of `count` bytes; 0 or the code of the failure.
int WriteChecked(int fd, const void* buffer, uint32_t count);

// File-exception causes 1 to 14 give -56 to -69; anything else 0.
int MapFileExceptionCause(int cause);
// The file-exception cause of a system error number.
int FileExceptionCause(int error);

// Lets the status window's input through while a copy runs.
void PumpStatusMessages();

}  // namespace kesto::fenwa

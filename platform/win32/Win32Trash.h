#pragma once
// Inside the Windows side: what the Recycle Bin holds, for the check after a delete (Trash.cpp)
// and for tests.

#include <string>

namespace platform::win32 {

// The number of items in the Recycle Bin of the drive that holds `path`; -1 when the shell
// cannot say.
long long RecycleBinItems(const std::string& path);

}  // namespace platform::win32

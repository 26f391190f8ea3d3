// Moving files to the Recycle Bin on Windows (platform/Trash.h): the shell's own delete with undo
// (SHFileOperationW, FOF_ALLOWUNDO), without its questions or progress window, and then checked:
// the item must be gone from its place and the Recycle Bin of its drive must hold one item more.
// A shell that deletes for good where it cannot recycle (a drive without a Recycle Bin, a bin that
// is full or switched off, and some emulations) still reports success; that is reported as the
// failure kNotInTrash, never as a move to the bin.
#include "platform/Trash.h"

#include "platform/win32/Win32Handles.h"

#include <shellapi.h>

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/win32/Win32Errors.h"
#include "platform/win32/Win32Text.h"
#include "platform/win32/Win32Trash.h"

namespace platform {

namespace {

// The number of items in the Recycle Bin of the drive that holds `path`, or -1 when the shell
// cannot say.
long long BinItems(const std::wstring& drive) {
    SHQUERYRBINFO info{};
    info.cbSize = sizeof info;
    if (::SHQueryRecycleBinW(drive.c_str(), &info) != S_OK) {
        return -1;
    }
    return info.i64NumItems;
}

std::wstring DriveRoot(const std::wstring& path) {
    std::wstring volume(path.size() + 2, L'\0');
    if (!::GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        return path.substr(0, 3);
    }
    volume.resize(volume.find(L'\0'));
    return volume;
}

// The shell's operation result as an errno value: most results are Win32 codes, a few of its
// own (0x71 same file, 0x7C bad path ...) are older codes without one.
int ErrnoOfShell(int result) {
    switch (result) {
        case 0x7C:   // DE_INVALIDFILES
        case 0x402:  // an unknown error on the path
            return ENOENT;
        case 0x78:  // DE_ACCESSDENIEDSRC
            return EACCES;
        default:
            return win32::ErrnoOf(static_cast<unsigned long>(result));
    }
}

}  // namespace

namespace win32 {

long long RecycleBinItems(const std::string& path) {
    return BinItems(DriveRoot(Wide(ShownPath(SystemPath(NormalPath(path))))));
}

}  // namespace win32

int MoveToTrash(const std::string& path, std::string* trashedAs) {
    // The shell takes no "\\?\" paths: the plain absolute path, closed by two zeros.
    std::wstring plain = win32::Wide(win32::ShownPath(win32::SystemPath(win32::NormalPath(path))));
    if (!PathExists(path)) {
        return ENOENT;
    }
    const std::wstring drive = DriveRoot(plain);
    const long long before = BinItems(drive);
    std::wstring from = plain;
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    const int result = ::SHFileOperationW(&operation);
    if (result != 0) {
        return ErrnoOfShell(result);
    }
    if (operation.fAnyOperationsAborted) {
        return ECANCELED;
    }
    if (PathExists(path)) {
        return EACCES;  // the shell said done, and the item is still there
    }
    const long long after = BinItems(drive);
    if (before < 0 || after <= before) {
        return kNotInTrash;
    }
    if (trashedAs != nullptr) {
        *trashedAs = win32::Utf8(drive);  // the bin of this drive holds it
    }
    return 0;
}

}  // namespace platform

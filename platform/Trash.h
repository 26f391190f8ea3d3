#pragma once
// Moving files to the user's trash, as the desktop's file managers do (the freedesktop.org trash):
// the file keeps its bytes, moves into the trash's "files" folder, and an information file in its
// "info" folder says where it came from and when, so that any file manager can put it back.
//
// Which trash: the home trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) for a file on the
// home trash's file system and mount; for a file on another file system, or on another mount of
// the same one (a bind mount, which a rename does not cross), the trash at the top folder of that
// mount: "$topdir/.Trash/$uid" when the administrator has made "$topdir/.Trash" (a real folder
// with the sticky bit), else "$topdir/.Trash-$uid". A trash folder that is missing is made
// (mode 0700); one that is a symbolic link, not a folder, or (for a top-folder trash) another
// user's or open to others is refused, and the file stays where it is.
//
// A name too long to take the suffixes below is shortened: its extension and at least one byte
// of its start stay, and a UTF-8 character is never cut.
//
// The information file "<name>.trashinfo" is created exclusively (another name when one is taken),
// written and flushed before the file moves, and removed again when the move fails:
//
//   [Trash Info]
//   Path=<the original path, percent-encoded: absolute in the home trash, relative to the top
//         folder in a top-folder trash>
//   DeletionDate=<local time as YYYY-MM-DDThh:mm:ss>
//
// Percent-encoding writes every byte but letters, digits, "/" and -_.!~*'() as %XX, so a newline,
// a "%" or a byte that is not ASCII in a name can neither break the file nor change the path read
// back.

// On Windows the trash is the Recycle Bin of the item's drive, and the shell moves the item
// (platform/win32/Trash.cpp); the move is checked afterwards, since a bin that cannot keep an
// item deletes it for good and still reports success (kNotInTrash).

#include <string>

#include "common/tarnwellcom_export.h"

namespace platform {

// Moves the file or folder `path` (absolute; a symbolic link is moved, not what it names) to its
// trash. Returns 0 when it is there, else the errno of the step that failed (the file is then where
// it was). `trashedAs`, when given, receives the path of the information file written (on
// Windows, the root of the drive whose Recycle Bin holds the item).
TARNWELLCOM_EXPORT int MoveToTrash(const std::string& path, std::string* trashedAs = nullptr);

// The outcome of MoveToTrash when the system said the item was moved but it is not in the trash
// (Windows: a Recycle Bin that deletes for good what it cannot keep, yet reports success). The item
// is gone from its place and may be gone for good; it is never reported as moved.
inline constexpr int kNotInTrash = -3;

// `path` percent-encoded for a trash information file's Path= line (see above).
TARNWELLCOM_EXPORT std::string EncodeTrashPath(const std::string& path);

}  // namespace platform

#pragma once
// The one safe way this system replaces a file it owns (report files, the settings store): the new
// content goes to a temporary file with a short name in the target's own folder, which is flushed
// to disk and then renamed over the target, so the target is at every moment either the old file
// or the complete new one, and a failure leaves it as it was with no temporary file behind.
//
// A symbolic link at the target is followed (also one that names a file not yet there), so the
// file it names is replaced and the link stays. A target that exists and is not a regular file (a
// folder, device, FIFO or socket) is refused and left untouched.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "common/tarnwellcom_export.h"

// Its names are the Windows headers' macros too (WindowsMacrosHidden.h).
#include "platform/WindowsMacrosHidden.h"

namespace platform {

// Receives the new content in order, one piece at a time.
using ByteSink = std::function<void(std::string_view)>;

struct ReplaceOptions {
    // Keep the permissions of the file replaced; a new file gets `newMode` less the umask.
    bool keepMode = true;
    mode_t newMode = 0666;
    // Refuse to replace a file the user may not write (mode 0444 for an ordinary user), as an
    // editor that honours read-only files does, although the folder would allow the rename.
    bool honourReadOnly = false;
    // Flush the new file and the rename to disk before returning. A file that can be made again
    // may skip the wait: after a power cut it may then be found empty or missing, never mixed
    // with the file it replaced.
    bool flush = true;
};

// The outcome of ReplaceFile: 0 when the file was replaced, else the errno of the failed step,
// or kNotARegularFile for a target that is not a regular file, or kReadOnlyFile for a file that
// the user may not write (only with ReplaceOptions::honourReadOnly).
inline constexpr int kNotARegularFile = -1;
inline constexpr int kReadOnlyFile = -2;

// Replaces the file at `path` with what `produce` hands to the sink it gets (called once). An
// exception that `produce` raises reaches the caller unchanged after the temporary file is gone.
// `resolved`, when given, receives the path of the file replaced (links followed).
TARNWELLCOM_EXPORT int ReplaceFile(const std::string& path,
                                   const std::function<void(const ByteSink&)>& produce,
                                   const ReplaceOptions& options = {},
                                   std::string* resolved = nullptr);

// The file a write at `path` reaches: symbolic links followed one by one (relative ones from the
// folder of the link), also when the last one names nothing yet. Gives up after 40 links (ELOOP).
// Returns 0 or the errno of the failure.
TARNWELLCOM_EXPORT int FollowLinks(const std::string& path, std::string& target);

}  // namespace platform

#include "platform/WindowsMacrosRestored.h"

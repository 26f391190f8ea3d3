#pragma once
// The user's home folder, as programs on this system find it.

#include <filesystem>

namespace platform {

// $HOME when it is set and not empty, else the home folder of the user's password entry; empty
// when neither gives one.
std::filesystem::path HomeFolder();

}  // namespace platform

#pragma once
// A picture written as a PNG file (8-bit RGB, no interlace), compressed with zlib's deflate.

#include <string>
#include <vector>

#include "treemap/Layout.h"

namespace treemap {

// The PNG file's bytes.
std::vector<unsigned char> EncodePng(const Picture& picture);

// Reads back what EncodePng writes (8-bit RGB, filters of any type); false for anything else.
bool DecodePng(const std::vector<unsigned char>& bytes, Picture& picture);

}  // namespace treemap

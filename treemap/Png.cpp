/*
 * Turns a pixel buffer into the bytes of an RGB image file and back, with zlib doing the
 * compression. Encoding writes the signature, then a header chunk, one chunk of filtered and
 * deflated rows and an end chunk, each through the same chunk writer. Decoding walks the chunks,
 * gathers the compressed data, inflates it in one go and undoes each row's filter. Both directions
 * share the row layout of one filter byte followed by width x 3 colour bytes, and multi-byte
 * numbers are big-endian.
 */
#include "treemap/Png.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace treemap {

namespace {

void PutUint32(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// The bytes are widened to unsigned before the shift, so a top byte of 0x80 or more cannot
// overflow a signed int.
std::uint32_t GetUint32(const unsigned char* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | at[3];
}

void PutChunk(std::vector<unsigned char>& out, const char type[4], const unsigned char* data,
              std::size_t size) {
    PutUint32(out, static_cast<std::uint32_t>(size));
    // The checksum covers the type and the data but not the length, so its start is taken after
    // the length is written; hence size + 4 below.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(size + 4));
    PutUint32(out, static_cast<std::uint32_t>(crc));
}

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Picks whichever of left (a), above (b) and above-left (c) lies nearest to a + b - c. Ties go to
// a, then b, and that order must stay or the rows decode wrongly. With a = 10, b = 20, c = 15 the
// estimate is 15, the distances are 5, 5 and 0, and the result is 15.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return a;
    }
    return pb <= pc ? b : c;
}

}  // namespace

std::vector<unsigned char> EncodePng(const Picture& picture) {
    std::vector<unsigned char> out(kSignature, kSignature + 8);
    unsigned char header[13];
    const auto width = static_cast<std::uint32_t>(picture.width);
    const auto height = static_cast<std::uint32_t>(picture.height);
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    header[8] = 8;   // bits per channel
    header[9] = 2;   // RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering
    header[12] = 0;  // no interlace
    PutChunk(out, "IHDR", header, sizeof header);

    // Each row filtered with "Up" (the difference from the row above): cushions change slowly
    // down a tile, so the differences compress well.
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<unsigned char> raw;
    raw.reserve((stride + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = picture.rgb.data() + y * stride;
        // The first row has none above it, so it is stored unfiltered (type 0). The differences of
        // later rows wrap modulo 256: 5 below 250 is stored as 11, and 11 + 250 wraps back to 5 on
        // reading.
        raw.push_back(y == 0 ? 0 : 2);
        for (std::size_t i = 0; i < stride; ++i) {
            raw.push_back(y == 0 ? row[i] : static_cast<unsigned char>(row[i] - row[i - stride]));
        }
    }
    // The buffer has zlib's worst-case size; compress2 then lowers packedSize to the bytes really
    // written, and only those go into the chunk.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6);
    PutChunk(out, "IDAT", packed.data(), packedSize);
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

// A false return can leave the picture changed: its dimensions are set before they are checked,
// and its rows are filled one at a time.
bool DecodePng(const std::vector<unsigned char>& bytes, Picture& picture) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        return false;
    }
    std::size_t at = 8;
    std::vector<unsigned char> packed;
    bool header = false;
    // A chunk takes 12 bytes besides its data: length, type and checksum, 4 each. This condition
    // also keeps the subtraction below from wrapping.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t size = GetUint32(bytes.data() + at);
        if (size > bytes.size() - at - 12) {
            return false;
        }
        const unsigned char* type = bytes.data() + at + 4;
        const unsigned char* data = bytes.data() + at + 8;
        if (std::memcmp(type, "IHDR", 4) == 0 && size == 13) {
            picture.width = static_cast<int>(GetUint32(data));
            picture.height = static_cast<int>(GetUint32(data + 4));
            if (data[8] != 8 || data[9] != 2 || data[12] != 0 || picture.width <= 0 ||
                picture.height <= 0 || picture.width > 65535 || picture.height > 65535) {
                return false;
            }
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The compressed stream may be split over several chunks, so the pieces are joined
            // before inflating.
            packed.insert(packed.end(), data, data + size);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + size;
    }
    if (!header) {
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
    std::vector<unsigned char> raw((stride + 1) * picture.height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) !=
            Z_OK ||
        rawSize != raw.size()) {
        return false;
    }
    picture.rgb.assign(stride * picture.height, 0);
    for (int y = 0; y < picture.height; ++y) {
        const unsigned char* in = raw.data() + y * (stride + 1);
        unsigned char* row = picture.rgb.data() + y * stride;
        // The neighbours are read from rows already decoded, not from the filtered input. Outside
        // the picture they count as 0, and the left one is 3 bytes back, one pixel.
        const unsigned char* up = y > 0 ? row - stride : nullptr;
        const int filter = in[0];
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= 3 ? row[i - 3] : 0;
            const int b = up ? up[i] : 0;
            const int c = (up && i >= 3) ? up[i - 3] : 0;
            int predicted = 0;
            switch (filter) {
                case 0:
                    predicted = 0;
                    break;
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    // The sum is an int, so it keeps its ninth bit: 200 and 100 average to 150.
                    predicted = (a + b) / 2;
                    break;
                case 4:
                    predicted = Paeth(a, b, c);
                    break;
                default:
                    return false;
            }
            row[i] = static_cast<unsigned char>(in[1 + i] + predicted);
        }
    }
    return true;
}

}  // namespace treemap

/*
 * Supplies the decoded text behind DecodedInput's inline readers. The constructor reads the first
 * raw block and picks the compression from its leading bytes; that block stays in hand, so Fill
 * starts with it. Whenever a reader runs out of text, Fill replaces the text block, drawing raw
 * bytes through ReadRaw and either handing them over unchanged or passing them through the
 * decoder. The two free functions judge a format from the first decoded bytes.
 */
#include "reportview/core/ExchangeInput.h"

#include <zlib.h>
#include <zstd.h>

#include <cstring>

#include "platform/Error.h"

namespace quillet::exchange {

namespace {

constexpr std::size_t kRawBlock = std::size_t{1} << 17;
constexpr std::size_t kTextBlock = std::size_t{1} << 18;

}  // namespace

struct DecodedInput::Decoder {
    ZSTD_DCtx* zstd = nullptr;
    z_stream zlib{};
    bool zlibOpen = false;
    bool frameOpen = false;  // decoding is inside a frame (zstd) or member (gzip)
    // Releases only what was set up, so a constructor that throws halfway leaves nothing behind.
    ~Decoder() {
        if (zstd != nullptr) {
            ZSTD_freeDCtx(zstd);
        }
        if (zlibOpen) {
            inflateEnd(&zlib);
        }
    }
};

DecodedInput::DecodedInput(const std::string& path)
    : m_file(path), m_raw(kRawBlock), m_text(kTextBlock) {
    m_at = m_end = m_text.data();
    ReadRaw();
    const auto* raw = reinterpret_cast<const unsigned char*>(m_raw.data());
    if (m_rawSize >= 4 && raw[0] == 0x28 && raw[1] == 0xB5 && raw[2] == 0x2F && raw[3] == 0xFD) {
        m_compression = Compression::Zstd;
        m_decoder = std::make_unique<Decoder>();
        m_decoder->zstd = ZSTD_createDCtx();
        if (m_decoder->zstd == nullptr) {
            throw platform::RuntimeError(platform::errnum::kOutOfMemory, "LoadExchangeFile");
        }
    } else if (m_rawSize >= 2 && raw[0] == 0x1F && raw[1] == 0x8B) {
        m_compression = Compression::Gzip;
        m_decoder = std::make_unique<Decoder>();
        // 15 allows the largest window; adding 16 makes zlib expect a gzip header and trailer.
        if (inflateInit2(&m_decoder->zlib, 15 + 16) != Z_OK) {
            throw platform::RuntimeError(platform::errnum::kOutOfMemory, "LoadExchangeFile");
        }
        m_decoder->zlibOpen = true;
    }
}

// Defined here because the unique_ptr needs the complete Decoder to delete it.
DecodedInput::~DecodedInput() = default;

void DecodedInput::Damaged(const std::string& what) const {
    throw platform::Error(platform::errnum::kInvalidFileFormat, "LoadExchangeFile",
                          platform::RuntimeDescription(platform::errnum::kInvalidFileFormat) +
                              ": " + m_file.Path() + " (" + what + ")");
}

// Reads the file only once the block in hand is used up, so input a decoder left over is offered
// again. The end is remembered, and later calls return false without reading.
bool DecodedInput::ReadRaw() {
    if (m_rawAt < m_rawSize) {
        return true;
    }
    m_rawAt = 0;
    m_rawSize = m_rawEnded ? 0 : m_file.Read(m_raw.data(), m_raw.size());
    m_rawEnded = m_rawSize == 0;
    return !m_rawEnded;
}

bool DecodedInput::Fill() {
    // Counted before the pointers are reset, or Position would lose the finished block. A repeated
    // call at the end adds 0.
    m_before += static_cast<std::uint64_t>(m_end - m_text.data());
    m_at = m_end = m_text.data();
    if (m_compression == Compression::None) {
        if (!ReadRaw()) {
            return false;
        }
        // The block read is the text itself.
        m_raw.swap(m_text);
        m_at = m_text.data();
        m_end = m_at + m_rawSize;
        // Marks the swapped block as consumed; otherwise the next ReadRaw would offer it again.
        m_rawAt = m_rawSize = 0;
        return true;
    }
    // Decompressed until some text comes out or the file ends.
    while (m_end == m_at) {
        if (!ReadRaw()) {
            if (m_decoder->frameOpen) {
                Damaged("the compressed data is cut short");
            }
            return false;
        }
        std::size_t produced = 0;
        if (m_compression == Compression::Zstd) {
            ZSTD_inBuffer in{m_raw.data(), m_rawSize, m_rawAt};
            ZSTD_outBuffer out{m_text.data(), m_text.size(), 0};
            const std::size_t result = ZSTD_decompressStream(m_decoder->zstd, &out, &in);
            if (ZSTD_isError(result)) {
                Damaged(std::string("damaged zstd data: ") + ZSTD_getErrorName(result));
            }
            // Zero means the frame is fully decoded and flushed; the file may end only then.
            m_decoder->frameOpen = result != 0;
            m_rawAt = in.pos;
            produced = out.pos;
        } else {
            z_stream& z = m_decoder->zlib;
            if (!m_decoder->frameOpen && z.total_in != 0) {
                // Another gzip member after the last one: decoded as its continuation.
                inflateReset(&z);
            }
            z.next_in = reinterpret_cast<Bytef*>(m_raw.data() + m_rawAt);
            z.avail_in = static_cast<uInt>(m_rawSize - m_rawAt);
            z.next_out = reinterpret_cast<Bytef*>(m_text.data());
            z.avail_out = static_cast<uInt>(m_text.size());
            // Set before inflating, so a file ending inside a member, even in its header, counts
            // as cut short.
            m_decoder->frameOpen = true;
            const int result = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with these buffers; the loop goes on
            // with more input.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                Damaged(std::string("damaged gzip data: ") + (z.msg ? z.msg : "inflate failed"));
            }
            if (result == Z_STREAM_END) {
                m_decoder->frameOpen = false;
            }
            m_rawAt = m_rawSize - z.avail_in;
            produced = m_text.size() - z.avail_out;
        }
        m_decoded += produced;
        // The extra text block spares tiny files: one of 10 bytes may give 10,000 + 262,144 bytes.
        // Checking after each block limits the excess to one block.
        if (m_decoded > DecodedInput::kMostExpansion * m_file.Size() + kTextBlock) {
            Damaged("it expands to more than " + std::to_string(kMostExpansion) +
                    " times its size");
        }
        m_end = m_at + produced;
    }
    return true;
}

// Blanks may also stand between the bracket and the digit: "[ 1" passes, "[{" does not. Any digit
// will do.
bool LooksLikeNcdu(std::string_view start) {
    std::size_t at = start.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos || start[at] != '[') {
        return false;
    }
    at = start.find_first_not_of(" \t\r\n", at + 1);
    return at != std::string_view::npos && start[at] >= '0' && start[at] <= '9';
}

bool LooksLikeQdirstat(std::string_view start) {
    std::size_t at = start.find_first_not_of(" \t\r\n");
    if (at == std::string_view::npos) {
        return false;
    }
    start.remove_prefix(at);
    return start.starts_with("[qdirstat ") || start.starts_with("[kdirstat ");
}

}  // namespace quillet::exchange

#pragma once
// The bytes of an exchange file (ExchangeFiles.h) as its reader sees them: read from the disk a
// block at a time and, when the file starts as zstd or gzip data does, decompressed as they are
// read, so a reader holds one block of the file and one of its text whatever its size. Damaged or
// cut-short compressed data, and data that would expand beyond kMostExpansion times the file's
// size (no export compresses that well; a file made to fill the disk does), raise error 321
// naming the file; a failing read raises the input file's error.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/BinaryFiles.h"

namespace quillet::exchange {

enum class Compression { None, Zstd, Gzip };

class DecodedInput {
  public:
    static constexpr std::uint64_t kMostExpansion = 1000;

    explicit DecodedInput(const std::string& path);
    ~DecodedInput();
    DecodedInput(const DecodedInput&) = delete;
    DecodedInput& operator=(const DecodedInput&) = delete;

    Compression Compressed() const noexcept { return m_compression; }
    const std::string& Path() const noexcept { return m_file.Path(); }

    // The next byte, or -1 at the end of the text.
    int Peek() {
        if (m_at == m_end && !Fill()) {
            return -1;
        }
        return static_cast<unsigned char>(*m_at);
    }
    int Get() {
        if (m_at == m_end && !Fill()) {
            return -1;
        }
        return static_cast<unsigned char>(*m_at++);
    }
    // The bytes in hand from the next one on (at least one unless at the end), and taking them.
    std::size_t Available() {
        if (m_at == m_end && !Fill()) {
            return 0;
        }
        return static_cast<std::size_t>(m_end - m_at);
    }
    const char* Here() const noexcept { return m_at; }
    void Take(std::size_t count) noexcept { m_at += count; }
    // How many bytes of the text come before the next one.
    std::uint64_t Position() const noexcept {
        return m_before + static_cast<std::uint64_t>(m_at - m_text.data());
    }
    // Raises error 321 naming the file: `what` is wrong with it.
    [[noreturn]] void Damaged(const std::string& what) const;

  private:
    bool Fill();
    bool ReadRaw();
    struct Decoder;

    platform::InputFile m_file;
    Compression m_compression = Compression::None;
    std::vector<char> m_raw;  // compressed bytes read, not yet decoded
    std::size_t m_rawAt = 0;
    std::size_t m_rawSize = 0;
    bool m_rawEnded = false;
    std::vector<char> m_text;
    const char* m_at = nullptr;
    const char* m_end = nullptr;
    std::uint64_t m_before = 0;  // text bytes before m_text
    std::uint64_t m_decoded = 0;
    std::unique_ptr<Decoder> m_decoder;
};

// Whether the text starting with `start` (a few decoded bytes) looks like an ncdu JSON export
// ("[1," after blanks) or a QDirStat cache file ("[qdirstat " or "[kdirstat ").
bool LooksLikeNcdu(std::string_view start);
bool LooksLikeQdirstat(std::string_view start);

}  // namespace quillet::exchange

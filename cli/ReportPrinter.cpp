#include "cli/ReportPrinter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/TerminalText.h"

namespace dunmere::cli {

namespace {

// The report table's 14 visible columns (its last column holds only sort keys).
constexpr std::size_t kReportColumns = 14;

// Writes `text` as a tsv cell (see TsvCell) at `out`, which has room for twice its bytes; returns
// the end of what was written. A report of a million rows writes some fifteen million cells, and
// hardly one needs an escape: eight bytes at a time are checked for one and copied whole.
char* WriteTsvCell(char* out, std::string_view text) {
    static constexpr auto kEscapes = [] {
        std::array<char, 256> escapes{};
        escapes[static_cast<unsigned char>('\\')] = '\\';
        escapes[static_cast<unsigned char>('\t')] = 't';
        escapes[static_cast<unsigned char>('\r')] = 'r';
        escapes[static_cast<unsigned char>('\n')] = 'n';
        return escapes;
    }();
    // Whether any byte of `word` is below 0x0E (TAB, LF and CR among them) or a backslash; the
    // classic test for a zero byte, (x - 0x01..) & ~x & 0x80.., exact for the word as a whole.
    auto mayNeedEscape = [](std::uint64_t word) {
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kHighs = 0x8080808080808080;
        const std::uint64_t control = (word - kOnes * 0x0E) & ~word & kHighs;
        const std::uint64_t slashes = word ^ (kOnes * '\\');
        const std::uint64_t slash = (slashes - kOnes) & ~slashes & kHighs;
        return (control | slash) != 0;
    };
    const char* in = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    if (size >= sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        for (; i + sizeof word <= size; i += sizeof word) {
            std::memcpy(&word, in + i, sizeof word);
            if (mayNeedEscape(word)) {
                break;
            }
            std::memcpy(out + i, &word, sizeof word);
        }
        if (i == size) {
            return out + size;
        }
        if (i + sizeof word > size) {
            // The last bytes, as the word that ends the text (it overlaps bytes already copied).
            std::memcpy(&word, in + size - sizeof word, sizeof word);
            if (!mayNeedEscape(word)) {
                std::memcpy(out + size - sizeof word, &word, sizeof word);
                return out + size;
            }
        }
    }
    // From the first word that may hold an escape on, byte by byte.
    out += i;
    for (; i < size; ++i) {
        const char escape = kEscapes[static_cast<unsigned char>(in[i])];
        if (escape != 0) {
            *out++ = '\\';
            *out++ = escape;
        } else {
            *out++ = in[i];
        }
    }
    return out;
}

// The tsv output is built in one buffer handed to the stream a block at a time: a stream insertion
// per cell costs more than escaping the cell.
class TsvBuffer {
  public:
    explicit TsvBuffer(std::ostream& out) : m_out(out) { m_text.resize(kBlock + kBlock / 4); }
    TsvBuffer(const TsvBuffer&) = delete;
    TsvBuffer& operator=(const TsvBuffer&) = delete;
    ~TsvBuffer() { Flush(); }

    void Cell(std::string_view text) {
        char* out = Room(2 * text.size());
        m_size = static_cast<std::size_t>(WriteTsvCell(out, text) - m_text.data());
    }
    void Text(std::string_view text) {
        std::memcpy(Room(text.size()), text.data(), text.size());
        m_size += text.size();
    }
    void Char(char c) {
        *Room(1) = c;
        ++m_size;
    }
    // Ends a line; a full block goes to the stream.
    void EndLine() {
        Char('\n');
        if (m_size >= kBlock) {
            Flush();
        }
    }
    void Flush() {
        if (m_size > 0) {
            m_out.write(m_text.data(), static_cast<std::streamsize>(m_size));
            m_size = 0;
        }
    }

  private:
    // Where `bytes` more bytes may be written.
    char* Room(std::size_t bytes) {
        if (m_text.size() - m_size < bytes) {
            Flush();
            if (m_text.size() < bytes) {
                m_text.resize(bytes);
            }
        }
        return m_text.data() + m_size;
    }

    static constexpr std::size_t kBlock = std::size_t{64} << 10;
    std::ostream& m_out;
    std::string m_text;  // the buffer, written as far as m_size
    std::size_t m_size = 0;
};

void PrintPairs(TsvBuffer& out, const quillet::ReportTable& table) {
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        out.Cell(table.Cell(row, 0));
        out.Char('\t');
        out.Cell(table.Cell(row, 1));
        out.EndLine();
    }
}

std::size_t VisibleColumns(const quillet::ReportTable& table) {
    return std::min(kReportColumns, table.ColumnCount());
}

}  // namespace

std::string TsvCell(std::string_view text) {
    std::string cell(2 * text.size(), '\0');
    cell.resize(static_cast<std::size_t>(WriteTsvCell(cell.data(), text) - cell.data()));
    return cell;
}

std::string VisibleText(std::string_view text) {
    return platform::VisibleText(text);
}

void PrintTsv(std::ostream& out, const quillet::ReportView& view) {
    const quillet::ReportTable& files = view.ReportList();
    const std::size_t columns = VisibleColumns(files);
    TsvBuffer tsv(out);
    tsv.Text("# report\n");
    for (std::size_t c = 0; c < columns; ++c) {
        if (c) {
            tsv.Char('\t');
        }
        tsv.Cell(files.Column(c).title);
    }
    tsv.EndLine();
    for (std::size_t row = 0; row < files.RowCount(); ++row) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (c) {
                tsv.Char('\t');
            }
            tsv.Cell(files.Cell(row, c));
        }
        tsv.EndLine();
    }
    tsv.Text("# drive\n");
    tsv.Cell(view.lblDrive());
    tsv.EndLine();
    PrintPairs(tsv, view.lvReport());
    tsv.Text("# folder\n");
    tsv.Cell(view.lblFolder());
    tsv.EndLine();
    PrintPairs(tsv, view.lvFolderReport());
    tsv.Text("# status\n");
    if (view.StatusPanelVisible()) {
        tsv.Cell(view.lblStatus());
        tsv.EndLine();
    }
}

}  // namespace dunmere::cli

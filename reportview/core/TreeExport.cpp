#include "reportview/core/TreeExport.h"

#include <zlib.h>

#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>

#include "platform/Error.h"

namespace quillet {

namespace {

// Bytes handed to the output at a time: few writes, and a buffer that stays small.
constexpr std::size_t kPiece = 256 * 1024;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::string_view LastName(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<ExportFormat> ExportFormatFor(std::string_view fileName) {
    if (EndsWith(fileName, ".json")) {
        return ExportFormat::NcduJson;
    }
    if (EndsWith(fileName, ".cache.gz")) {
        return ExportFormat::CacheFileGzip;
    }
    if (EndsWith(fileName, ".cache")) {
        return ExportFormat::CacheFile;
    }
    return std::nullopt;
}

// gzip over the output, on a thread of its own: the walk hands over each piece of the buffer and
// goes on while the piece is deflated and written, so compressing costs the scan little more than
// writing plain text. At most a few pieces wait; the walk waits for room beyond them, so memory
// stays bounded whatever the speed of either. The fastest level: the file stays a third or less
// of the plain one.
struct TreeExport::Compressor {
    static constexpr std::size_t kWaiting = 4;

    explicit Compressor(const platform::ByteSink& output) : m_output(output) {
        if (deflateInit2(&m_stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            throw std::bad_alloc();
        }
        m_out.resize(kPiece);
        m_worker = std::thread([this] { Run(); });
    }
    ~Compressor() {
        End(false);
        deflateEnd(&m_stream);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // A piece for the file, once there is room for it; dropped once the output has failed.
    void Hand(std::string&& piece) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this] { return m_pieces.size() < kWaiting || m_failure; });
        if (!m_failure) {
            m_pieces.push_back(std::move(piece));
            m_changed.notify_all();
        }
    }
    // The pieces handed over are all (`whole`: the file is finished and flushed to the output),
    // or the rest is not wanted. Returns what the output raised, if it did.
    std::exception_ptr End(bool whole) {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            (whole ? m_last : m_stop) = true;
        }
        m_changed.notify_all();
        if (m_worker.joinable()) {
            m_worker.join();
        }
        return m_failure;
    }

  private:
    void Run() {
        for (;;) {
            std::string piece;
            bool last = false;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_changed.wait(guard, [this] { return !m_pieces.empty() || m_last || m_stop; });
                if (m_stop) {
                    return;
                }
                if (!m_pieces.empty()) {
                    piece = std::move(m_pieces.front());
                    m_pieces.pop_front();
                }
                last = m_last && m_pieces.empty();
            }
            m_changed.notify_all();  // room for the next piece
            try {
                Deflate(piece, last);
            } catch (...) {
                const std::lock_guard<std::mutex> guard(m_lock);
                m_failure = std::current_exception();
                m_pieces.clear();
                m_changed.notify_all();
                return;
            }
            if (last) {
                return;
            }
        }
    }

    void Deflate(std::string_view bytes, bool last) {
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        m_stream.avail_in = static_cast<uInt>(bytes.size());
        int result = Z_OK;
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(m_out.data());
            m_stream.avail_out = static_cast<uInt>(m_out.size());
            result = deflate(&m_stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) {
                throw std::runtime_error("deflate");
            }
            const std::size_t produced = m_out.size() - m_stream.avail_out;
            if (produced > 0) {
                m_output(std::string_view(m_out.data(), produced));
            }
        } while (m_stream.avail_out == 0 || (last && result != Z_STREAM_END));
    }

    const platform::ByteSink& m_output;
    z_stream m_stream{};
    std::string m_out;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::string> m_pieces;  // guarded by m_lock, as the three below
    bool m_last = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_worker;  // last: it starts once the rest is made
};

TreeExport::TreeExport(ExportFormat format, std::string program, std::string version,
                       std::int64_t timestamp)
    : m_format(format),
      m_program(std::move(program)),
      m_version(std::move(version)),
      m_timestamp(timestamp) {}

TreeExport::~TreeExport() = default;

void TreeExport::Output(platform::ByteSink output) {
    m_output = std::move(output);
}

void TreeExport::RethrowFailure() const {
    if (m_failure) {
        std::rethrow_exception(m_failure);
    }
}

void TreeExport::ScanStarted(std::string_view root) {
    (void)root;
    m_buffer.clear();
    m_buffer.reserve(kPiece + 4096);
    m_path.clear();
    m_stack.clear();
    m_pending = false;
    m_broken = false;
    m_completed = false;
    m_failure = nullptr;
    m_compressor.reset();
    try {
        if (m_format == ExportFormat::CacheFileGzip && m_output) {
            m_compressor = std::make_unique<Compressor>(m_output);
        }
    } catch (...) {
        m_failure = std::current_exception();
    }
    if (m_format == ExportFormat::NcduJson) {
        Put("[1,2,{\"progname\":");
        PutJsonString(m_program);
        Put(",\"progver\":");
        PutJsonString(m_version);
        Put(",\"timestamp\":");
        PutSigned(m_timestamp);
        Put("},\n");
    } else {
        // The header qdirstat-cache-writer writes; readers skip the comments.
        Put("[qdirstat 1.0 cache file]\n# Generated by ");
        Put(m_program);
        Put(" ");
        Put(m_version);
        Put("\n# Do not edit!\n#\n# Type  path            size    mtime           <optional "
            "fields>\n\n\n");
    }
}

void TreeExport::EnterFolder(std::string_view path) {
    if (m_pending) {
        WritePendingFolder(nullptr, {});
    }
    m_path.assign(path);
    m_stack.push_back({0, m_path.size()});
    m_pending = true;
}

void TreeExport::FolderListed(const platform::FolderListing& listing,
                              const platform::FileIdentity& identity) {
    if (m_pending) {
        WritePendingFolder(&listing, identity);
    }
}

void TreeExport::WritePendingFolder(const platform::FolderListing* listing,
                                    const platform::FileIdentity& identity) {
    m_pending = false;
    const platform::FolderListing none;
    const platform::FolderListing& facts = listing != nullptr ? *listing : none;
    const bool root = m_stack.size() == 1;
    const std::uint64_t parentDevice = root ? 0 : m_stack[m_stack.size() - 2].device;
    // A folder whose device is not known is taken to be on its parent's.
    m_stack.back().device = facts.device != 0 ? facts.device : parentDevice;
    if (m_format == ExportFormat::NcduJson) {
        JsonFolder(facts, identity, parentDevice, root);
    } else {
        CacheFolder(facts, identity);
    }
    Drain(false);
}

void TreeExport::JsonFolder(const platform::FolderListing& listing,
                            const platform::FileIdentity& identity, std::uint64_t parentDevice,
                            bool root) {
    using State = platform::FolderListing::State;
    if (!root) {
        Put(",\n");
    }
    Put("[{\"name\":");
    PutJsonString(root ? std::string_view(m_path) : LastName(m_path));
    const bool entered =
        listing.state != State::OtherFileSystem && listing.state != State::KernelFileSystem;
    // A folder not entered is told as ncdu tells it: its name, device and why, no sizes.
    if (entered && listing.size > 0) {
        Put(",\"asize\":");
        PutNumber(listing.size);
    }
    if (entered && listing.stored > 0) {
        Put(",\"dsize\":");
        PutNumber(static_cast<std::uint64_t>(listing.stored));
    }
    if (root || m_stack.back().device != parentDevice) {
        Put(",\"dev\":");
        PutNumber(m_stack.back().device);
    }
    if (entered && identity.modified != 0) {
        Put(",\"mtime\":");
        PutSigned(identity.modified);
    }
    if (listing.state == State::Unreadable) {
        Put(",\"read_error\":true");
    } else if (listing.state == State::OtherFileSystem) {
        Put(",\"excluded\":\"otherfs\"");
    } else if (listing.state == State::KernelFileSystem) {
        Put(",\"excluded\":\"kernfs\"");
    }
    Put("}");
    for (const std::string& name : listing.excluded) {
        Put(",\n{\"name\":");
        PutJsonString(name);
        Put(",\"excluded\":\"pattern\"}");
    }
}

void TreeExport::CacheFolder(const platform::FolderListing& listing,
                             const platform::FileIdentity& identity) {
    using State = platform::FolderListing::State;
    // A folder that could not be read is only named, as the cache writer names one it could not
    // open: the path as it is, unless a line end in it would end the comment.
    if (listing.state == State::Unreadable) {
        Put("# Can't open ");
        if (m_path.find_first_of("\n\r") == std::string::npos) {
            Put(m_path);
        } else {
            PutEncoded(m_path);
        }
        Put(": ");
        Put(listing.reason.empty() ? std::string_view("not readable") : listing.reason);
        Put("\n\n");
        return;
    }
    Put("D ");
    PutEncoded(m_path);
    Put("\t");
    PutNumber(listing.size);
    Put("\t0x");
    char text[24];
    const auto end =
        std::to_chars(text, text + sizeof text, static_cast<std::uint64_t>(identity.modified), 16);
    Put(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
    Put("\n");
    // A folder not entered is said after its line, as the cache writer says a mount point it
    // does not cross.
    if (listing.state == State::OtherFileSystem) {
        Put("# Filesystem boundary at mount point ");
        PutEncoded(m_path);
        Put("\n\n");
    } else if (listing.state == State::KernelFileSystem) {
        Put("# Kernel interface not read at ");
        PutEncoded(m_path);
        Put("\n\n");
    }
}

void TreeExport::AddFile(const ScanSinkFile& file) {
    if (m_pending) {
        WritePendingFolder(nullptr, {});
    }
    if (m_format == ExportFormat::NcduJson) {
        JsonFile(file);
    } else {
        CacheFile(file);
    }
    Drain(false);
}

void TreeExport::JsonFile(const ScanSinkFile& file) {
    // Every name of a hard-linked file carries its whole size: the readers count it once by its
    // inode, as ncdu writes it.
    Put(",\n{\"name\":");
    PutJsonString(file.name);
    if (file.ownSize > 0) {
        Put(",\"asize\":");
        PutNumber(file.ownSize);
    }
    const std::uint64_t stored = file.storedKnown ? file.stored : file.ownSize;
    if (stored > 0) {
        Put(",\"dsize\":");
        PutNumber(stored);
    }
    if (file.links > 1) {
        Put(",\"ino\":");
        PutNumber(file.identity.inode);
        Put(",\"hlnkc\":true,\"nlink\":");
        PutNumber(file.links);
    }
    if (file.identity.modified != 0) {
        Put(",\"mtime\":");
        PutSigned(file.identity.modified);
    }
    if (file.kind != platform::FileKind::Regular) {
        Put(",\"notreg\":true");
    }
    Put("}");
}

void TreeExport::CacheFile(const ScanSinkFile& file) {
    using Kind = platform::FileKind;
    switch (file.kind) {
        case Kind::Regular:
            Put("F");
            break;
        case Kind::Link:
            Put("L");
            break;
        case Kind::BlockDevice:
            Put("BlockDev");
            break;
        case Kind::CharacterDevice:
            Put("CharDev");
            break;
        case Kind::Fifo:
            Put("FIFO");
            break;
        case Kind::Socket:
            Put("Socket");
            break;
    }
    Put("\t");
    PutEncoded(file.name);
    Put("\t");
    PutNumber(file.ownSize);
    Put("\t0x");
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text,
                                   static_cast<std::uint64_t>(file.identity.modified), 16);
    Put(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
    // A sparse file says how many blocks it takes, as the cache writer says it: when it takes
    // some, and fewer than its size.
    const std::uint64_t blocks = file.stored / 512;
    if (file.storedKnown && blocks > 0 && file.stored < file.ownSize) {
        Put("\tblocks: ");
        PutNumber(blocks);
    }
    if (file.links > 1) {
        Put("\tlinks: ");
        PutNumber(file.links);
    }
    Put("\n");
}

void TreeExport::LeaveFolder() {
    if (m_pending) {
        WritePendingFolder(nullptr, {});
    }
    if (m_stack.empty()) {
        m_broken = true;
        return;
    }
    if (m_format == ExportFormat::NcduJson) {
        Put("]");
    }
    m_stack.pop_back();
    m_path.resize(m_stack.empty() ? 0 : m_stack.back().pathLength);
    Drain(false);
}

void TreeExport::SubFolderWalked(std::string_view name, bool whole,
                                 const platform::FileIdentity& identity) {
    (void)name;
    (void)identity;
    // A folder that ended early leaves the export without it: no export is kept then.
    if (!whole) {
        m_broken = true;
    }
}

void TreeExport::ScanEnded(bool completed) {
    m_completed = completed && !m_broken && m_stack.empty() && !m_pending;
    if (!m_completed) {
        m_buffer.clear();
        m_compressor.reset();  // what it has not written yet is not wanted
        return;
    }
    if (m_format == ExportFormat::NcduJson) {
        Put("]\n");
    }
    Drain(true);
}

void TreeExport::PutNumber(std::uint64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value);
    m_buffer.append(text, end.ptr);
}

void TreeExport::PutSigned(std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value);
    m_buffer.append(text, end.ptr);
}

// A JSON string of raw bytes, escaped as ncdu escapes them: the quote, the backslash and every
// control character (DEL too); every other byte as it is, so a name that is not UTF-8 reads back
// byte for byte.
void TreeExport::PutJsonString(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    m_buffer.push_back('"');
    std::size_t plain = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F) {
            continue;
        }
        m_buffer.append(bytes.data() + plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"':
                m_buffer.append("\\\"");
                break;
            case '\\':
                m_buffer.append("\\\\");
                break;
            case '\n':
                m_buffer.append("\\n");
                break;
            case '\r':
                m_buffer.append("\\r");
                break;
            case '\t':
                m_buffer.append("\\t");
                break;
            case '\b':
                m_buffer.append("\\b");
                break;
            case '\f':
                m_buffer.append("\\f");
                break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                m_buffer.append(escape, sizeof escape);
            }
        }
    }
    m_buffer.append(bytes.data() + plain, bytes.size() - plain);
    m_buffer.push_back('"');
}

// A path or name as the cache file holds it: the bytes 0x00-0x20 and "%" as %XX, the rest as
// they are.
void TreeExport::PutEncoded(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t plain = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c > 0x20 && c != '%') {
            continue;
        }
        m_buffer.append(bytes.data() + plain, i - plain);
        plain = i + 1;
        const char escape[] = {'%', kHex[c >> 4], kHex[c & 15]};
        m_buffer.append(escape, sizeof escape);
    }
    m_buffer.append(bytes.data() + plain, bytes.size() - plain);
}

void TreeExport::Drain(bool last) {
    if (!last && m_buffer.size() < kPiece) {
        return;
    }
    if (m_failure || !m_output) {
        m_buffer.clear();
        return;
    }
    if (m_compressor) {
        if (!m_buffer.empty()) {
            m_compressor->Hand(std::move(m_buffer));
            m_buffer = std::string();
            m_buffer.reserve(kPiece + 4096);
        }
        if (last) {
            m_failure = m_compressor->End(true);
            m_compressor.reset();
        }
        return;
    }
    try {
        if (!m_buffer.empty()) {
            m_output(m_buffer);
        }
    } catch (...) {
        m_failure = std::current_exception();
    }
    m_buffer.clear();
}

}  // namespace quillet

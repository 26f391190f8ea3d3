#include "reportview/core/TreeExport.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <map>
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

// gzip over the output, beside the walk: the walk hands over each piece of the buffer and goes on
// while threads of the export's own deflate the pieces, each into a gzip member of its own (a gzip
// file may be several members end to end; gzip, zlib's gzread and our reader read them as one),
// and the member of each piece is handed to the output in the order of the pieces. Deflating is
// the slowest step of the export: several threads keep it from holding the walk up. At most a few
// pieces are handed over and not yet written; the walk waits for room beyond them, so memory stays
// bounded whatever the speed of either. The fastest level: the file is a third of the plain one.
struct TreeExport::Compressor {
    static constexpr std::size_t kWaiting = 16;

    explicit Compressor(const platform::ByteSink& output) : m_output(output) {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned workers = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
        try {
            for (unsigned i = 0; i < workers; ++i) {
                m_workers.emplace_back([this] { Run(); });
            }
        } catch (...) {
            End(false);
            throw;
        }
    }
    ~Compressor() { End(false); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // A piece for the file, once there is room for it; dropped once the output has failed.
    void Hand(std::string&& piece) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [this] { return m_handed - m_written < kWaiting || m_failure; });
        if (!m_failure) {
            m_pending.push_back({m_handed++, std::move(piece)});
            m_changed.notify_all();
        }
    }
    // Waits until every piece handed over is written (`whole`), or drops what is not (the rest
    // is not wanted); the threads end. Returns what the output or deflating raised, if anything.
    std::exception_ptr End(bool whole) {
        {
            std::unique_lock<std::mutex> guard(m_lock);
            if (whole) {
                m_changed.wait(guard, [this] { return m_written == m_handed || m_failure; });
            }
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& worker : m_workers) {
            if (worker.joinable()) {
                worker.join();
            }
        }
        return m_failure;
    }

  private:
    struct Piece {
        std::uint64_t number;
        std::string bytes;
    };

    void Run() {
        z_stream stream{};
        if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            Fail(std::make_exception_ptr(std::bad_alloc()));
            return;
        }
        std::string member;
        for (;;) {
            Piece piece;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_changed.wait(guard, [this] { return !m_pending.empty() || m_stop; });
                if (m_stop) {
                    break;
                }
                piece = std::move(m_pending.front());
                m_pending.pop_front();
            }
            try {
                Deflate(stream, piece.bytes, member);
            } catch (...) {
                Fail(std::current_exception());
                break;
            }
            if (!Deliver(piece.number, std::move(member))) {
                break;
            }
            member = std::string();
        }
        deflateEnd(&stream);
    }

    // One piece as a whole gzip member.
    static void Deflate(z_stream& stream, std::string_view bytes, std::string& member) {
        if (deflateReset(&stream) != Z_OK) {
            throw std::runtime_error("deflate");
        }
        member.resize(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(member.data());
        stream.avail_out = static_cast<uInt>(member.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
            throw std::runtime_error("deflate");
        }
        member.resize(member.size() - stream.avail_out);
    }

    // Files the member of piece `number`, and writes the members that are next in order, one
    // thread at a time. False once the output has failed.
    bool Deliver(std::uint64_t number, std::string&& member) {
        std::unique_lock<std::mutex> guard(m_lock);
        m_done.emplace(number, std::move(member));
        if (m_writing) {
            return !m_failure;
        }
        m_writing = true;
        for (auto next = m_done.find(m_written); next != m_done.end() && !m_failure;
             next = m_done.find(m_written)) {
            const std::string bytes = std::move(next->second);
            m_done.erase(next);
            guard.unlock();
            std::exception_ptr failure;
            try {
                m_output(bytes);
            } catch (...) {
                failure = std::current_exception();
            }
            guard.lock();
            if (failure) {
                m_failure = failure;
                m_stop = true;
            }
            ++m_written;
            m_changed.notify_all();
        }
        m_writing = false;
        return !m_failure;
    }

    void Fail(std::exception_ptr failure) {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            if (!m_failure) {
                m_failure = failure;
            }
            m_stop = true;
        }
        m_changed.notify_all();
    }

    const platform::ByteSink& m_output;
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Guarded by m_lock: the pieces not taken yet, the members not written yet by piece, how many
    // pieces were handed over and written, whether a thread is writing, the end, the failure.
    std::deque<Piece> m_pending;
    std::map<std::uint64_t, std::string> m_done;
    std::uint64_t m_handed = 0;
    std::uint64_t m_written = 0;
    bool m_writing = false;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_workers;  // last: they start once the rest is made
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

#include "reportview/core/SnapshotRecorder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/BinaryFiles.h"
#include "platform/Error.h"
#include "reportview/core/SnapshotEncoding.h"
#include "reportview/core/SnapshotFrameWriter.h"

namespace quillet {

using namespace snapshot_encoding;

namespace {

// 8 bytes of `bytes` as a number whose order is theirs (bytes unsigned).
std::uint64_t BigEndian(const unsigned char* bytes) {
    std::uint64_t key = 0;
    std::memcpy(&key, bytes, sizeof key);
    if constexpr (std::endian::native == std::endian::little) {
        key = __builtin_bswap64(key);
    }
    return key;
}

// What the queue holds before the thread is woken: some hundred kilobytes.
constexpr std::size_t kWakeEntries = std::size_t{1} << 14;
constexpr std::size_t kWakeFolders = 64;
// Entries the queue holds before the walk waits: some megabytes.
constexpr std::size_t kMostQueuedEntries = std::size_t{1} << 16;
// Emptied lists are kept for their buffers up to this much memory: enough for every list of the
// queue, so the walk's lists seldom grow.
constexpr std::size_t kMostSpareBytes = std::size_t{16} << 20;

}  // namespace

SnapshotEntryList::SnapshotEntryList(std::initializer_list<SnapshotEntry> entries) {
    for (const SnapshotEntry& entry : entries) {
        Add(entry);
    }
}

void SnapshotEntryList::Add(std::string_view name, EntryKind kind, std::uint64_t size,
                            std::uint64_t allocated, const platform::FileIdentity& identity) {
    m_items.push_back(
        {m_names.size(), static_cast<std::uint32_t>(name.size()), kind, size, allocated, identity});
    m_names.append(name);
}

void SnapshotEntryList::Add(const SnapshotEntry& entry) {
    Add(entry.name, entry.kind, entry.size, entry.allocated,
        {entry.modified, entry.device, entry.inode});
}

void SnapshotEntryList::Clear() noexcept {
    m_names.clear();
    m_items.clear();
}

// The folders handed over and not yet stored, and the recorder's thread that stores them.
class SnapshotRecorder::Queue {
  public:
    explicit Queue(SnapshotRecorder& recorder)
        : m_recorder(recorder), m_thread([this] { Run(); }) {}
    ~Queue() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_folders.clear();
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    void Push(std::string_view path, SnapshotEntryList& entries) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_room.wait(hold, [&] {
            return m_failure || m_folders.empty() || m_queuedEntries < kMostQueuedEntries;
        });
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
        SnapshotEntryList taken;
        if (!m_spare.empty()) {
            taken = std::move(m_spare.back());
            m_spare.pop_back();
            m_spareBytes -= taken.Capacity();
        }
        std::swap(taken, entries);
        m_queuedEntries += taken.Size();
        m_folders.emplace_back(std::string(path), std::move(taken));
        const bool wake = Batch();
        hold.unlock();
        if (wake) {
            m_wake.notify_one();
        }
    }

    // Waits until every folder handed over is stored, ends the thread and raises the first failure
    // to store one.
    void Finish() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

  private:
    // Whether enough is queued to wake the thread for: waking it for each folder would cost a
    // switch between threads per folder.
    bool Batch() const {
        return m_queuedEntries >= kWakeEntries || m_folders.size() >= kWakeFolders;
    }

    void Run() {
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [&] { return m_stop || Batch(); });
            // Once awake, the thread stores all there is, also what comes meanwhile.
            while (!m_folders.empty()) {
                auto [path, entries] = std::move(m_folders.front());
                m_folders.pop_front();
                const std::size_t count = entries.Size();
                const bool failed = static_cast<bool>(m_failure);
                hold.unlock();
                // After a failure the rest is only dropped: the snapshot cannot be whole.
                std::exception_ptr failure;
                if (!failed) {
                    try {
                        m_recorder.Store(path, entries);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                entries.Clear();
                hold.lock();
                if (failure) {
                    m_failure = failure;
                }
                m_queuedEntries -= count;
                if (m_spareBytes + entries.Capacity() <= kMostSpareBytes) {
                    m_spareBytes += entries.Capacity();
                    m_spare.push_back(std::move(entries));
                }
                m_room.notify_one();
            }
            if (m_stop) {
                return;
            }
        }
    }

    SnapshotRecorder& m_recorder;
    std::mutex m_lock;
    std::condition_variable m_wake;  // the thread: a folder queued, or the end
    std::condition_variable m_room;  // the walk: room in the queue, or a failure
    std::deque<std::pair<std::string, SnapshotEntryList>> m_folders;
    std::vector<SnapshotEntryList> m_spare;
    std::size_t m_spareBytes = 0;  // their buffers
    std::size_t m_queuedEntries = 0;
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;  // started last, when the rest is ready
};

SnapshotRecorder::SnapshotRecorder(std::string root, std::int32_t clusterSize,
                                   const std::string& scratchFolder)
    : m_scratch(std::make_unique<platform::ScratchFile>(scratchFolder)) {
    m_header.version = kSnapshotVersion;
    m_header.root = std::move(root);
    m_header.clusterSize = clusterSize;
    m_queue = std::make_unique<Queue>(*this);
}

SnapshotRecorder::~SnapshotRecorder() = default;

void SnapshotRecorder::AddFolder(std::string_view path, SnapshotEntryList& entries) {
    m_queue->Push(path, entries);
}

void SnapshotRecorder::Store(const std::string& path, const SnapshotEntryList& entries) {
    // The names are sorted through keys of their first 16 bytes, which tell most names of a
    // folder apart with two comparisons of numbers; only names alike that far are compared whole.
    m_keys.resize(entries.Size());
    for (std::uint32_t i = 0; i < m_keys.size(); ++i) {
        // A name that ends counts as lower than one that goes on: the rest of the 16 bytes is 0.
        const std::string_view name = entries.Name(entries.m_items[i]);
        unsigned char start[16] = {};
        std::memcpy(start, name.data(), std::min(name.size(), sizeof start));
        m_keys[i] = {BigEndian(start), BigEndian(start + 8), i};
    }
    // By the first 8 bytes; names alike that far by the next 8; names alike in all 16 by the rest.
    RadixSort(m_keys.data(), m_keys.size(), &NameKey::first);
    ForEachRun(m_keys.data(), m_keys.size(), &NameKey::first, [&](NameKey* run, std::size_t count) {
        RadixSort(run, count, &NameKey::second);
        ForEachRun(run, count, &NameKey::second, [&](NameKey* alike, std::size_t many) {
            std::sort(alike, alike + many, [&](const NameKey& a, const NameKey& b) {
                return SnapshotNameLess(entries.Name(entries.m_items[a.index]),
                                        entries.Name(entries.m_items[b.index]));
            });
        });
    });
    for (const SnapshotEntryList::Item& entry : entries.m_items) {
        if (entry.kind == EntryKind::Folder) {
            ++m_header.folderCount;
        } else {
            ++m_header.fileCount;
        }
        if (path.empty()) {
            m_header.totalSize += entry.size;
            m_header.totalAllocated += entry.allocated;
        }
    }
    m_header.entryCount += entries.Size();
    const std::string_view record = EncodeEntries(entries);
    const std::uint64_t offset = m_scratch->Append(record);
    m_places.push_back({path, offset, static_cast<std::uint32_t>(record.size())});
}

void SnapshotRecorder::RadixSort(NameKey* keys, std::size_t count, std::uint64_t NameKey::*field) {
    // A few keys are sorted as well by comparing them.
    if (count < 32) {
        std::sort(keys, keys + count,
                  [&](const NameKey& a, const NameKey& b) { return a.*field < b.*field; });
        return;
    }
    // A counting pass per byte, the lowest first, each keeping the order of the one before: no
    // comparison whose outcome the processor has to guess. A byte that all keys share is skipped.
    constexpr int kBytes = sizeof(std::uint64_t);
    std::array<std::array<std::uint32_t, 256>, kBytes> counts{};
    for (std::size_t i = 0; i < count; ++i) {
        for (int byte = 0; byte < kBytes; ++byte) {
            ++counts[byte][(keys[i].*field >> (8 * byte)) & 0xFF];
        }
    }
    if (m_sorted.size() < count) {
        m_sorted.resize(count);
    }
    NameKey* from = keys;
    NameKey* to = m_sorted.data();
    for (int byte = 0; byte < kBytes; ++byte) {
        std::array<std::uint32_t, 256>& slots = counts[byte];
        if (slots[(from[0].*field >> (8 * byte)) & 0xFF] == count) {
            continue;
        }
        std::uint32_t at = 0;
        for (std::uint32_t& slot : slots) {
            const std::uint32_t here = slot;
            slot = at;
            at += here;
        }
        for (std::size_t i = 0; i < count; ++i) {
            to[slots[(from[i].*field >> (8 * byte)) & 0xFF]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != keys) {
        std::copy(from, from + count, keys);
    }
}

template <typename Sort>
void SnapshotRecorder::ForEachRun(NameKey* keys, std::size_t count, std::uint64_t NameKey::*field,
                                  const Sort& sort) {
    for (std::size_t run = 0; run < count;) {
        std::size_t end = run + 1;
        while (end < count && keys[end].*field == keys[run].*field) {
            ++end;
        }
        if (end - run > 1) {
            sort(keys + run, end - run);
        }
        run = end;
    }
}

std::string_view SnapshotRecorder::EncodeEntries(const SnapshotEntryList& list) {
    // The buffer is made big enough for the longest encoding first, so no byte is checked; it
    // only grows, so it is not filled again for each folder.
    constexpr std::size_t kLongestEntry = 1 + 7 * kLongestNumber;
    const std::size_t longest =
        kLongestNumber + list.m_items.size() * kLongestEntry + list.m_names.size();
    if (m_record.size() < longest) {
        m_record.resize(std::max(longest, 2 * m_record.size()));
    }
    char* out = m_record.data();
    out = PutNumberAt(out, m_keys.size());
    std::string_view previousName;
    std::int64_t previousModified = 0;
    std::uint64_t previousInode = 0;
    std::uint64_t previousDevice = 0;
    for (const NameKey& key : m_keys) {
        const SnapshotEntryList::Item& entry = list.m_items[key.index];
        const std::string_view name = list.Name(entry);
        // The kind, whether the device differs from the entry before (rarely: a mount) and the
        // allocated bytes from what the size makes (a folder's, a sparse file's), and the
        // start shared with the name before.
        const bool newDevice = entry.identity.device != previousDevice;
        const bool ownAllocated =
            entry.allocated != ExpectedAllocated(entry.size, m_header.clusterSize);
        const std::size_t shared = SharedLength(previousName, name);
        *out++ =
            static_cast<char>(static_cast<unsigned>(entry.kind) | (newDevice ? kNewDevice : 0) |
                              (ownAllocated ? kOwnAllocated : 0) |
                              (std::min<std::size_t>(shared, kSharedInByte) << kSharedShift));
        if (shared >= kSharedInByte) {
            out = PutNumberAt(out, shared - kSharedInByte);
        }
        out = PutNumberAt(out, name.size() - shared);
        out = std::copy(name.begin() + static_cast<std::ptrdiff_t>(shared), name.end(), out);
        out = PutNumberAt(out, entry.size);
        if (ownAllocated) {
            out = PutNumberAt(out, entry.allocated);
        }
        out = PutNumberAt(out, Zigzag(entry.identity.modified - previousModified));
        if (newDevice) {
            out = PutNumberAt(out, entry.identity.device);
        }
        out = PutNumberAt(out,
                          Zigzag(static_cast<std::int64_t>(entry.identity.inode - previousInode)));
        previousName = name;
        previousModified = entry.identity.modified;
        previousInode = entry.identity.inode;
        previousDevice = entry.identity.device;
    }
    return std::string_view(m_record.data(), static_cast<std::size_t>(out - m_record.data()));
}

void SnapshotRecorder::Compress(SnapshotFrameWriter& writer,
                                std::function<void(std::string_view)> sink) const {
    writer.Begin(std::move(sink));
    std::string record;
    std::string entries;
    std::string_view previousPath;
    for (const FolderPlace& place : m_places) {
        record.clear();
        record.push_back(kFolderTag);
        PutFrontCoded(record, previousPath, place.path);
        writer.Add(record);
        m_scratch->ReadAt(place.offset, place.length, entries);
        writer.Add(entries);
        previousPath = place.path;
    }
    record.assign(1, kEndTag);
    PutNumber(record, m_places.size());
    PutNumber(record, m_header.entryCount);
    writer.Add(record);
    writer.End();
}

std::size_t SnapshotRecorder::Write(const std::function<void(std::string_view)>& sink,
                                    std::int64_t recorded) {
    // Every folder stored first: the recorder's thread ends here, and what it wrote is this
    // thread's from now on.
    m_queue->Finish();
    m_header.recorded = recorded;
    std::sort(m_places.begin(), m_places.end(), [](const FolderPlace& a, const FolderPlace& b) {
        return SnapshotPathLess(a.path, b.path);
    });

    SnapshotFrameWriter writer;
    std::string start(kMagic, sizeof kMagic);
    PutLittle32(start, kSnapshotVersion);
    const std::string header = EncodeHeader(m_header);
    PutLittle32(start, static_cast<std::uint32_t>(header.size()));
    start += header;
    PutLittle32(start, Crc32(start));
    sink(start);
    Compress(writer, sink);
    return start.size();
}

}  // namespace quillet

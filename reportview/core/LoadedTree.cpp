/*
 * Turns the entries of a written scan into a compact tree in memory and then answers for that tree
 * like a file system, so a walk can run over it as over a disk. The builder takes the entries
 * nested: the top folder first, then files and folders inside whichever folder is open, with a
 * close for each, and it hands out the tree only once the top folder is closed. From then on the
 * tree is shared and constant. The access object keeps its own scope, listing marks and totals
 * beside it. The first question about a folder's content lists everything visible below that
 * folder, and later answers come from what this listing stored.
 */
#include "reportview/core/LoadedTree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Error.h"
#include "platform/Formats.h"

namespace quillet {

namespace {

constexpr const char* kSource = "LoadExchangeFile";

// Why a folder of the file lists nothing or less than it held.
constexpr const char* kNotRead = "not read when the file was written";

platform::DateTime DateOf(std::int64_t seconds) {
    return seconds == LoadedTree::kNoTime ? platform::kNoDate : platform::FromUnixTime(seconds);
}

}  // namespace

// --- the tree ---

const LoadedTree::Link* LoadedTree::LinkOf(std::uint32_t index) const noexcept {
    // Binary search that relies on the links being sorted by file index. CloseFolder keeps them
    // so, because it appends links in file order and each closed folder's files start after those
    // already stored. With links for files 2, 5 and 9, index 5 ends at low = 1 and matches; index
    // 6 ends at low = 2, where file 9 differs, so the answer is null.
    std::size_t low = 0;
    std::size_t high = m_links.Size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (m_links[middle].file < index) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < m_links.Size() && m_links[low].file == index ? &m_links[low] : nullptr;
}

// The arena counts by whole chunks, so the unused end of a chunk is included.
std::size_t LoadedTree::Bytes() const noexcept {
    return m_arena.size() * kArenaChunk + m_files.Bytes() + m_folders.Bytes() + m_subs.Bytes() +
           m_links.Bytes();
}

// --- the builder ---

LoadedTreeBuilder::LoadedTreeBuilder(std::string file, std::string format,
                                     std::function<std::string()> where)
    : m_file(std::move(file)), m_where(std::move(where)), m_tree(std::make_shared<LoadedTree>()) {
    m_tree->m_format = std::move(format);
}

LoadedTreeBuilder::~LoadedTreeBuilder() = default;

// Always throws, and the callers go on without a return of their own because of that. The position
// in the file is asked for only here, so reading an accepted file never builds that text.
void LoadedTreeBuilder::Refuse(const std::string& what) const {
    std::string where = m_where ? m_where() : std::string();
    throw platform::Error(platform::errnum::kInvalidFileFormat, kSource,
                          platform::RuntimeDescription(platform::errnum::kInvalidFileFormat) +
                              ": " + m_file + " is no " + m_tree->m_format +
                              " this program reads (" + what + (where.empty() ? "" : ", " + where) +
                              ")");
}

// The device recorded for the innermost open folder, or 0 while none is open.
std::uint64_t LoadedTreeBuilder::OpenDevice() const noexcept {
    return m_open.empty() ? 0 : m_tree->m_folders[m_open.back().folder].device;
}

// Files and folders, the top folder included, share one count. The entry that reaches kMostEntries
// is still taken; the next one is refused.
void LoadedTreeBuilder::CountEntry() {
    if (++m_entries > LoadedTree::kMostEntries) {
        Refuse("more entries than " + std::to_string(LoadedTree::kMostEntries));
    }
}

void LoadedTreeBuilder::AddBytes(std::uint64_t bytes, std::uint64_t& total, const char* what) {
    constexpr std::uint64_t kLargest = INT64_MAX;
    // Both tests come before the addition, so the unsigned sum cannot wrap. The first keeps
    // kLargest - bytes from going below zero. With bytes equal to kLargest and a total of 1, the
    // room left is 0, and 1 > 0 refuses.
    if (bytes > kLargest || total > kLargest - bytes) {
        Refuse(std::string("the ") + what + " add up to more bytes than any disk holds");
    }
    total += bytes;
}

// Stores the name in the arena and returns its offset: chunk number times kArenaChunk, plus the
// place in the chunk. A name lies whole in one chunk, so the rest of a chunk it does not fit into
// stays unused. Callers must have checked the length first, since a name longer than a chunk would
// be copied past its end.
std::uint32_t LoadedTreeBuilder::AddName(std::string_view name) {
    if (m_nameBytes + name.size() > LoadedTree::kMostNameBytes) {
        Refuse("more bytes of names than " + std::to_string(LoadedTree::kMostNameBytes));
    }
    auto& arena = m_tree->m_arena;
    if (arena.empty() || m_arenaUsed + name.size() > LoadedTree::kArenaChunk) {
        arena.push_back(std::make_unique_for_overwrite<char[]>(LoadedTree::kArenaChunk));
        m_arenaUsed = 0;
    }
    std::memcpy(arena.back().get() + m_arenaUsed, name.data(), name.size());
    const std::uint64_t offset = (arena.size() - 1) * LoadedTree::kArenaChunk + m_arenaUsed;
    m_arenaUsed += name.size();
    m_nameBytes += name.size();
    return static_cast<std::uint32_t>(offset);
}

// Records the folder and puts it on top of the open stack. Its ranges of files and subfolders stay
// zero until CloseFolder fills them in.
std::uint32_t LoadedTreeBuilder::NewFolder(std::string_view name, const LoadedEntry& entry,
                                           std::uint32_t parent) {
    CountEntry();
    LoadedTree::Folder folder{};
    folder.device = entry.device;
    folder.modified = entry.modifiedKnown ? entry.modified : LoadedTree::kNoTime;
    folder.name = AddName(name);
    folder.nameLength = static_cast<std::uint32_t>(name.size());
    folder.attributes = static_cast<std::uint16_t>(entry.attributes | platform::attr::kDirectory);
    folder.unreadable = entry.unreadable;
    const auto id = static_cast<std::uint32_t>(m_tree->m_folders.Size());
    // The top folder gets id 0 and is its own parent, so a climb through the parents has to stop
    // at id 0 and cannot wait for a missing parent.
    folder.parent = m_tree->m_folders.Size() == 0 ? id : parent;
    m_tree->m_folders.Push(folder);
    Open open;
    // The buffers of a closed folder are taken over, which saves allocating new ones for folder
    // after folder.
    if (!m_spare.empty()) {
        open = std::move(m_spare.back());
        m_spare.pop_back();
    }
    open.folder = id;
    m_open.push_back(std::move(open));
    return id;
}

void LoadedTreeBuilder::OpenRoot(std::string_view path, const LoadedEntry& entry) {
    if (m_tree->m_folders.Size() != 0) {
        Refuse("a second top folder");
    }
    // "/data//" is stored as "/data", while a lone "/" stays. Lookup strips the path it is asked
    // for before comparing it with this one, so a root kept with its trailing separators would not
    // be found.
    while (path.size() > 1 && platform::IsPathSeparator(path.back())) {
        path.remove_suffix(1);
    }
    if (path.empty() || path.size() > LoadedTree::kLongestRoot ||
        path.find('\0') != std::string_view::npos) {
        Refuse("the top folder's path is empty, too long or holds a NUL");
    }
    NewFolder(path, entry, 0);
}

void LoadedTreeBuilder::OpenFolder(std::string_view name, const LoadedEntry& entry) {
    if (m_open.empty()) {
        Refuse("a folder outside the top folder");
    }
    // Paths are later joined from these names and split again at the separators. A name with a
    // separator inside would give a path that Lookup takes apart into different folders.
    if (!platform::IsSingleComponent(name) || name.size() > LoadedTree::kLongestName) {
        Refuse("a name that is no name of a folder entry");
    }
    // The parent's id is copied out before NewFolder pushes onto m_open, as that push can move the
    // entries.
    const std::uint32_t parent = m_open.back().folder;
    const std::uint32_t id = NewFolder(name, entry, parent);
    // NewFolder has put the new folder on top, so its parent is now the second entry from the end.
    m_open[m_open.size() - 2].subs.push_back(id);
}

void LoadedTreeBuilder::AddFile(std::string_view name, const LoadedEntry& entry) {
    if (m_open.empty()) {
        Refuse("a file outside the top folder");
    }
    if (!platform::IsSingleComponent(name) || name.size() > LoadedTree::kLongestName) {
        Refuse("a name that is no name of a folder entry");
    }
    CountEntry();
    // The running totals are checked before anything is stored. A stored size that is not known
    // adds nothing and is kept as kNoStored, which differs from a file that stores 0 bytes.
    AddBytes(entry.size, m_totalSize, "sizes");
    if (entry.storedKnown) {
        AddBytes(entry.stored, m_totalStored, "stored sizes");
    }
    LoadedTree::File file{};
    file.size = entry.size;
    file.stored = entry.storedKnown ? entry.stored : LoadedTree::kNoStored;
    file.modified = entry.modifiedKnown ? entry.modified : LoadedTree::kNoTime;
    file.name = AddName(name);
    // The length is kept in 16 bits here, against 32 for a folder, so kLongestName must stay
    // within that range.
    file.nameLength = static_cast<std::uint16_t>(name.size());
    file.attributes = entry.attributes;
    Open& open = m_open.back();
    if (entry.linked) {
        LoadedTree::Link link{};
        // Taken before the file itself is pushed, when the size of the buffer is exactly the index
        // the file will get in its folder.
        link.file = static_cast<std::uint32_t>(open.files.size());  // made the tree's on close
        link.links = entry.links;
        link.identity = entry.identity;
        link.furtherName = entry.furtherName;
        link.device = entry.device;
        link.inode = entry.inode;
        open.links.push_back(link);
    }
    open.files.push_back(file);
}

// Moves the buffered content of the innermost folder to the end of the tree's tables, which is
// what makes its files and subfolders one unbroken range each. Subfolders close first, so their
// files come first. If the top folder holds file a and a subfolder with b and c, the subfolder
// gets firstFile 0 and fileCount 2, the top folder firstFile 2 and fileCount 1, and a link on a
// moves from index 0 to 2.
void LoadedTreeBuilder::CloseFolder() {
    if (m_open.empty()) {
        Refuse("a folder closed that was not open");
    }
    Open& open = m_open.back();
    LoadedTree& tree = *m_tree;
    // This reference stays valid because only the file, link and subfolder tables grow below, not
    // the folder table.
    LoadedTree::Folder& folder = tree.m_folders[open.folder];
    folder.firstFile = static_cast<std::uint32_t>(tree.m_files.Size());
    folder.fileCount = static_cast<std::uint32_t>(open.files.size());
    for (LoadedTree::Link& link : open.links) {
        link.file += folder.firstFile;
        tree.m_links.Push(link);
    }
    while (!open.files.empty()) {
        tree.m_files.Push(open.files.front());
        open.files.pop_front();
    }
    folder.firstSub = static_cast<std::uint32_t>(tree.m_subs.Size());
    folder.subCount = static_cast<std::uint32_t>(open.subs.size());
    for (const std::uint32_t sub : open.subs) {
        tree.m_subs.Push(sub);
    }
    open.links.clear();
    open.subs.clear();
    // Buffers that grew large go; small ones are kept for the next folders.
    if (open.links.capacity() > 4096 || open.subs.capacity() > 4096) {
        open.links = {};
        open.subs = {};
    }
    m_spare.push_back(std::move(open));
    m_open.pop_back();
    if (m_open.empty()) {
        // With the top folder closed nothing is open any more, so further files, folders and
        // closes are refused, and so is a second root. The tree can no longer change.
        m_closed = true;
        m_spare.clear();
    }
}

// A tree whose top folder is still open would have folders without their ranges, so it is refused.
// The message tells a file without any folder from one that breaks off.
std::shared_ptr<const LoadedTree> LoadedTreeBuilder::Finish() {
    if (!m_closed) {
        Refuse(m_tree->m_folders.Size() == 0 ? "no top folder" : "it ends before its top folder");
    }
    return m_tree;
}

// --- the access object ---

LoadedFileSystem::LoadedFileSystem(std::shared_ptr<const LoadedTree> tree)
    : m_tree(std::move(tree)) {}

LoadedFileSystem::~LoadedFileSystem() = default;

// Has to be called before the first lookup or listing: filtered lists, marks and totals that are
// already stored are not cleared here. Without exclusions or the one-device rule m_scoped stays
// false, and the tree's ranges are used directly.
void LoadedFileSystem::SetScope(platform::ScanScope scope) {
    m_scope = std::move(scope);
    m_scope.Compile();
    m_scoped = m_scope.oneFileSystem || !m_scope.excluded.empty();
}

// Folder ids are indexes into the tree's folder table; one past its end raises instead of reading
// beyond it.
std::uint32_t LoadedFileSystem::Checked(platform::FolderId folder) const {
    if (folder >= m_tree->FolderCount()) {
        throw platform::RuntimeError(platform::errnum::kInvalidArgument, "LoadedFileSystem");
    }
    return folder;
}

// Returns the files and subfolders the scope lets through, worked out once per folder. Null means
// that no scope applies, not that the folder is empty. The device rule takes part only once
// m_device is set, by GetFolder or by the first listing.
const LoadedFileSystem::Filtered* LoadedFileSystem::FilteredOf(std::uint32_t folder) {
    if (!m_scoped) {
        return nullptr;
    }
    auto found = m_filtered.find(folder);
    if (found != m_filtered.end()) {
        return &found->second;
    }
    Filtered& filtered = m_filtered[folder];
    const LoadedTree& tree = *m_tree;
    const LoadedTree::Folder& record = tree.FolderAt(folder);
    // A folder on another device than the first one asked for lists as empty (as du -x).
    if (m_scope.oneFileSystem && m_device && record.device != *m_device) {
        // The empty entry stays stored as this folder's answer. The parent still lists the folder
        // itself, because subfolders are filtered there by name alone.
        return &filtered;
    }
    for (std::uint32_t i = 0; i < record.fileCount; ++i) {
        if (!m_scope.Excludes(tree.FileName(record.firstFile + i))) {
            filtered.files.push_back(record.firstFile + i);
        }
    }
    for (std::uint32_t i = 0; i < record.subCount; ++i) {
        const std::uint32_t sub = tree.SubFolderAt(record.firstSub + i);
        if (!m_scope.Excludes(tree.FolderName(sub))) {
            filtered.subs.push_back(sub);
        }
    }
    return &filtered;
}

std::size_t LoadedFileSystem::VisibleFiles(std::uint32_t folder) {
    const Filtered* filtered = FilteredOf(folder);
    return filtered ? filtered->files.size() : m_tree->FolderAt(folder).fileCount;
}

std::size_t LoadedFileSystem::VisibleSubs(std::uint32_t folder) {
    const Filtered* filtered = FilteredOf(folder);
    return filtered ? filtered->subs.size() : m_tree->FolderAt(folder).subCount;
}

// Maps a position among the visible files to the tree's file index. In a folder with files 10 to
// 12 of which 11 is excluded, position 1 gives 12; without a scope it gives 11.
std::uint32_t LoadedFileSystem::VisibleFile(std::uint32_t folder, std::size_t index) {
    const Filtered* filtered = FilteredOf(folder);
    if (index >= (filtered ? filtered->files.size() : m_tree->FolderAt(folder).fileCount)) {
        throw platform::RuntimeError(platform::errnum::kInvalidArgument, "LoadedFileSystem");
    }
    return filtered ? filtered->files[index]
                    : m_tree->FolderAt(folder).firstFile + static_cast<std::uint32_t>(index);
}

std::uint32_t LoadedFileSystem::VisibleSub(std::uint32_t folder, std::size_t index) {
    const Filtered* filtered = FilteredOf(folder);
    if (index >= (filtered ? filtered->subs.size() : m_tree->FolderAt(folder).subCount)) {
        throw platform::RuntimeError(platform::errnum::kInvalidArgument, "LoadedFileSystem");
    }
    return filtered ? filtered->subs[index]
                    : m_tree->SubFolderAt(m_tree->FolderAt(folder).firstSub +
                                          static_cast<std::uint32_t>(index));
}

// Lists everything visible below `top` and adds up the totals on a stack of its own, so deep trees
// do not use up the call stack. A folder starts with the bytes of its own counted files, and each
// finished subfolder adds its total. With 10 bytes in the top folder, 5 in its subfolder and 3 one
// level deeper, the totals become 3, then 8, then 18.
void LoadedFileSystem::ListBelow(std::uint32_t top) {
    const LoadedTree& tree = *m_tree;
    // The tables cover the whole tree and are made once; later calls for other folders go on
    // filling them. Files not listed yet stand as counted.
    if (m_listed.empty()) {
        m_listed.assign(tree.FolderCount(), false);
        m_totals.assign(tree.FolderCount(), 0);
        m_counted.assign(tree.FileCount(), true);
    }
    if (!m_device) {
        m_device = tree.FolderAt(top).device;
    }
    // Depth first, a folder's files before its subfolders, as the walks go: the first name of a
    // hard-linked file met is the one that counts.
    struct Frame {
        std::uint32_t folder;
        std::size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](std::uint32_t folder) {
        m_listed[folder] = true;
        const LoadedTree::Folder& record = tree.FolderAt(folder);
        if (record.unreadable) {
            m_unreadable.push_back({FolderPath(folder), kNotRead});
        }
        double total = 0;
        const std::size_t files = VisibleFiles(folder);
        for (std::size_t i = 0; i < files; ++i) {
            const std::uint32_t index = VisibleFile(folder, i);
            const LoadedTree::File& file = tree.FileAt(index);
            bool counted = true;
            if (const LoadedTree::Link* link = tree.LinkOf(index)) {
                if (link->furtherName) {
                    counted = false;
                } else if (link->identity) {
                    // Inode numbers are unique only within a device, hence one set per device. The
                    // insertion succeeds for the first name alone. The sets outlive this call, so
                    // a name met in a later listing still counts as seen.
                    counted = m_seenInodes[link->device].insert(link->inode).second;
                } else {
                    // Without an inode a file is known again by its size, time and link count;
                    // as many names as it has links make one file.
                    std::uint32_t& toCome = m_namesToCome[{file.size, file.modified, link->links}];
                    // For a file of 3 links the first name finds 0, is counted and leaves 2 to
                    // come; the second and third bring that to 1 and 0 uncounted. A fourth name
                    // with the same key starts a new file. With a link count of 0 or 1 nothing is
                    // left to come, so such names are all counted.
                    if (toCome == 0) {
                        toCome = link->links > 0 ? link->links - 1 : 0;
                    } else {
                        --toCome;
                        counted = false;
                    }
                }
            }
            m_counted[index] = counted;
            if (counted) {
                total += static_cast<double>(file.size);
            }
        }
        m_totals[folder] = total;
        stack.push_back({folder, 0});
    };
    enter(top);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == VisibleSubs(frame.folder)) {
            const std::uint32_t done = frame.folder;
            stack.pop_back();
            // The folder this call began with has no parent on the stack, so its total is only
            // stored, ready for a later listing from higher up.
            if (!stack.empty()) {
                m_totals[stack.back().folder] += m_totals[done];
            }
            continue;
        }
        // The position moves on before the subfolder is entered: entering pushes onto the stack,
        // which can move the frames and leave `frame` dangling.
        const std::uint32_t sub = VisibleSub(frame.folder, frame.next++);
        // An earlier call began at or above this subfolder, so its total is complete. Adding it
        // avoids a second walk, in which its linked files would be taken for names already seen.
        if (m_listed[sub]) {
            m_totals[frame.folder] += m_totals[sub];
            continue;
        }
        enter(sub);
    }
}

// The way in for whatever depends on a listing: afterwards the folder's total and the counted
// marks of its files are valid.
std::uint32_t LoadedFileSystem::Listed(platform::FolderId folder) {
    const std::uint32_t id = Checked(folder);
    if (m_listed.empty() || !m_listed[id]) {
        ListBelow(id);
    }
    return id;
}

std::uint32_t LoadedFileSystem::FileIndex(platform::FolderId folder, std::size_t index) {
    return VisibleFile(Listed(folder), index);
}

// Only a folder that was found is answered from memory; a path that failed is looked up anew.
std::optional<std::uint32_t> LoadedFileSystem::FindFolder(const std::string& path) {
    // The rows of one folder ask for it one after another: the last answer is kept.
    if (m_lastFound && path == m_lastPath) {
        return m_lastFound;
    }
    const std::optional<std::uint32_t> found = Lookup(path);
    m_lastPath = path;
    m_lastFound = found;
    return found;
}

// Finds a folder by its path, comparing names exactly. It goes through the visible subfolders, so
// an excluded folder counts as not there, and it lists nothing.
std::optional<std::uint32_t> LoadedFileSystem::Lookup(const std::string& path) {
    const std::string normal = platform::WithoutTrailingSeparators(path);
    const std::string_view root = m_tree->RootPath();
    std::string_view rest = normal;
    if (rest == root) {
        return 0;
    }
    // The walks join names with the system's separator (on Windows "\" too, after a top folder
    // the file names with "/").
    if (root.size() == 1 && platform::IsPathSeparator(root.front())) {
        // A root that is itself a separator already ends where the first name begins, so no
        // further separator may be asked for after it.
        if (rest.empty() || !platform::IsPathSeparator(rest.front())) {
            return std::nullopt;
        }
        rest.remove_prefix(1);
    } else {
        // The character after the root must be a separator, or "/data2/x" would pass as lying
        // below "/data". The length is tested first, so that this character exists. For
        // "/data/a/b" the rest is "a/b".
        if (rest.size() <= root.size() || rest.compare(0, root.size(), root) != 0 ||
            !platform::IsPathSeparator(rest[root.size()])) {
            return std::nullopt;
        }
        rest.remove_prefix(root.size() + 1);
    }
    std::uint32_t folder = 0;
    while (!rest.empty()) {
        std::size_t slash = 0;
        while (slash < rest.size() && !platform::IsPathSeparator(rest[slash])) {
            ++slash;
        }
        const std::string_view name = rest.substr(0, slash);
        rest = slash == rest.size() ? std::string_view() : rest.substr(slash + 1);
        // Doubled separators, as in "a//b", leave an empty name between them, which is passed
        // over.
        if (name.empty()) {
            continue;
        }
        bool found = false;
        const std::size_t subs = VisibleSubs(folder);
        for (std::size_t i = 0; i < subs && !found; ++i) {
            const std::uint32_t sub = VisibleSub(folder, i);
            if (m_tree->FolderName(sub) == name) {
                folder = sub;
                found = true;
            }
        }
        if (!found) {
            return std::nullopt;
        }
    }
    return folder;
}

platform::FolderId LoadedFileSystem::GetFolder(const std::string& path) {
    const std::optional<std::uint32_t> folder = FindFolder(path);
    if (!folder) {
        throw platform::Error(platform::errnum::kPathNotFound, "GetFolder",
                              "Path not found: " + path + " (not in the loaded " +
                                  m_tree->Format() + " of " + std::string(m_tree->RootPath()) +
                                  ")");
    }
    // The first folder found fixes the device that a one-device scope stays on.
    if (!m_device) {
        m_device = m_tree->FolderAt(*folder).device;
    }
    return *folder;
}

// Collects the ids up to the top folder, then joins the names in reverse. A separator is added
// only where the path does not end in one, so the root "/" gives "/a" and not "//a".
std::string LoadedFileSystem::FolderPath(platform::FolderId folder) {
    std::uint32_t id = Checked(folder);
    std::vector<std::uint32_t> chain;
    while (id != 0) {
        chain.push_back(id);
        id = m_tree->FolderAt(id).parent;
    }
    std::string path(m_tree->RootPath());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (path.empty() || !platform::IsPathSeparator(path.back())) {
            path.push_back(platform::PathSeparator());
        }
        path.append(m_tree->FolderName(*it));
    }
    return path;
}

std::string LoadedFileSystem::FolderName(platform::FolderId folder) {
    const std::uint32_t id = Checked(folder);
    // The top folder's stored name is its whole path, so only the last part is given here.
    if (id == 0) {
        return std::string(platform::NameOfPath(m_tree->RootPath()));
    }
    return std::string(m_tree->FolderName(id));
}

std::string LoadedFileSystem::ParentPath(platform::FolderId folder) {
    const std::uint32_t id = Checked(folder);
    if (id == 0) {
        return platform::ParentOfPath(m_tree->RootPath());
    }
    return FolderPath(m_tree->FolderAt(id).parent);
}

platform::ItemFacts LoadedFileSystem::FolderFacts(platform::FolderId folder) {
    const LoadedTree::Folder& record = m_tree->FolderAt(Checked(folder));
    platform::ItemFacts facts;
    facts.created = platform::kNoDate;
    facts.accessed = platform::kNoDate;
    facts.modified = DateOf(record.modified);
    facts.attributes = record.attributes;
    return facts;
}

// The first call for a folder costs a walk of everything below it; after that the count is at
// hand.
std::size_t LoadedFileSystem::FileCount(platform::FolderId folder) {
    return VisibleFiles(Listed(folder));
}

std::size_t LoadedFileSystem::SubFolderCount(platform::FolderId folder) {
    return VisibleSubs(Listed(folder));
}

// Adds every visible file, further names of hard-linked files too, unlike FolderSize. Two names of
// one 100-byte file in a folder give 200 here and 100 there.
double LoadedFileSystem::DirectSize(platform::FolderId folder) {
    const std::uint32_t id = Listed(folder);
    double bytes = 0;
    const std::size_t files = VisibleFiles(id);
    for (std::size_t i = 0; i < files; ++i) {
        bytes += static_cast<double>(m_tree->FileAt(VisibleFile(id, i)).size);
    }
    return bytes;
}

std::string_view LoadedFileSystem::FileName(platform::FolderId folder, std::size_t index) {
    return m_tree->FileName(FileIndex(folder, index));
}

double LoadedFileSystem::FileSize(platform::FolderId folder, std::size_t index) {
    return static_cast<double>(m_tree->FileAt(FileIndex(folder, index)).size);
}

platform::ItemFacts LoadedFileSystem::FileFacts(platform::FolderId folder, std::size_t index) {
    const LoadedTree::File& file = m_tree->FileAt(FileIndex(folder, index));
    platform::ItemFacts facts;
    facts.size = static_cast<double>(file.size);
    facts.created = platform::kNoDate;
    facts.accessed = platform::kNoDate;
    facts.modified = DateOf(file.modified);
    facts.attributes = file.attributes;
    facts.stored = file.stored == LoadedTree::kNoStored ? platform::kStoredUnknown
                                                        : static_cast<double>(file.stored);
    return facts;
}

platform::FileIdentity LoadedFileSystem::FileIdentityOf(platform::FolderId folder,
                                                        std::size_t index) {
    const std::uint32_t file = FileIndex(folder, index);
    platform::FileIdentity identity;
    const std::int64_t modified = m_tree->FileAt(file).modified;
    // An unknown time becomes 0 here, so the tree's own marker for it does not leave this class.
    identity.modified = modified == LoadedTree::kNoTime ? 0 : modified;
    // The inode only, as the disk's access object gives it: a comparison with a scan of the
    // same tree knows the file again.
    if (const LoadedTree::Link* link = m_tree->LinkOf(file); link && link->identity) {
        identity.inode = link->inode;
    }
    return identity;
}

platform::FileStorage LoadedFileSystem::FileStorageOf(platform::FolderId folder,
                                                      std::size_t index) {
    // This must come before m_counted is read, since it lists the folder and so settles which name
    // of a linked file counts.
    const std::uint32_t file = FileIndex(folder, index);
    const std::uint64_t stored = m_tree->FileAt(file).stored;
    return {
        stored == LoadedTree::kNoStored ? platform::kStoredUnknown : static_cast<double>(stored),
        m_counted[file]};
}

platform::FileIdentity LoadedFileSystem::FolderIdentityOf(platform::FolderId folder) {
    const LoadedTree::Folder& record = m_tree->FolderAt(Checked(folder));
    platform::FileIdentity identity;
    identity.modified = record.modified == LoadedTree::kNoTime ? 0 : record.modified;
    return identity;
}

platform::FolderId LoadedFileSystem::SubFolder(platform::FolderId folder, std::size_t index) {
    return VisibleSub(Listed(folder), index);
}

// Covers everything visible below the folder, with a hard-linked file counted at the first of its
// names that was listed.
double LoadedFileSystem::FolderSize(platform::FolderId folder) {
    return m_totals[Listed(folder)];
}

std::vector<std::string> LoadedFileSystem::ListFiles(platform::FolderId folder,
                                                     std::string_view pattern) {
    const std::uint32_t id = Listed(folder);
    std::vector<std::string> names;
    const std::size_t files = VisibleFiles(id);
    for (std::size_t i = 0; i < files; ++i) {
        const std::string_view name = m_tree->FileName(VisibleFile(id, i));
        if (platform::MatchesPattern(name, pattern)) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Searches the visible files of the parent folder one by one. A missing parent, an excluded file
// and an empty name end in the same error.
platform::ItemFacts LoadedFileSystem::GetFile(const std::string& path) {
    const std::string_view name = platform::NameOfPath(path);
    if (const std::optional<std::uint32_t> folder = FindFolder(platform::ParentOfPath(path));
        folder && !name.empty()) {
        const std::size_t files = VisibleFiles(*folder);
        for (std::size_t i = 0; i < files; ++i) {
            if (m_tree->FileName(VisibleFile(*folder, i)) == name) {
                return FileFacts(*folder, i);
            }
        }
    }
    throw platform::Error(platform::errnum::kFileNotFound, "GetFile", "File not found: " + path);
}

// The whole tree stands for one drive, named by its top folder whatever path is asked about.
std::string LoadedFileSystem::GetDriveName(const std::string& path) {
    (void)path;
    return std::string(m_tree->RootPath());
}

platform::DriveFacts LoadedFileSystem::GetDrive(const std::string& name) {
    // The files say nothing of the volume: no name, type, file system or size.
    platform::DriveFacts drive;
    drive.path = name;
    return drive;
}

int LoadedFileSystem::DriveType(const std::string& name) {
    (void)name;
    return platform::drivetype::kUnknown;
}

std::function<std::unique_ptr<platform::FileSystem>()> LoadedTreeFactory(
    std::shared_ptr<const LoadedTree> tree) {
    // Each call gives a new access object with its own scope and totals over the same tree, which
    // the captured pointer keeps alive as long as the factory exists.
    return [tree]() -> std::unique_ptr<platform::FileSystem> {
        return std::make_unique<LoadedFileSystem>(tree);
    };
}

}  // namespace quillet

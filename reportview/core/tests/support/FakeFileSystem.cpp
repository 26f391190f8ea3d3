/*
 * An in-memory folder tree and a file system that answers from it, so that tests can run without
 * touching a disk. Folders sit in one list, and a folder's position there serves as its id in the
 * tree and in the file system alike. A test builds the tree first, then takes file systems from
 * its factory. Calls that look inside a folder go through one gate, which can delay the answer,
 * cut it short or report the folder as unreadable. Call counters and the drive's facts live on the
 * tree, while waits, stops and unreadable notes belong to the file system.
 */
#include "FakeFileSystem.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quillet::testing {

// The root is pushed before anything else and so has id 0; lookups by path and parent links count
// on that position.
FakeTree::FakeTree(std::string rootPath) : m_rootPath(std::move(rootPath)) {
    FakeFolder root;
    root.name = std::string(platform::NameOfPath(m_rootPath));
    root.facts.attributes = platform::attr::kDirectory;
    m_folders.push_back(root);
    drive.path = "/";
    drive.driveType = platform::drivetype::kFixed;
    drive.volumeName = "disk1";
    drive.fileSystem = "ext4";
    drive.serialNumber = -123456789;
    // The leading double keeps the product out of int arithmetic: 10000 * 1024 * 1024 is
    // 10485760000, more than 32 bits hold.
    drive.totalSize = 10000.0 * 1024 * 1024;
    drive.freeSpace = 4000.0 * 1024 * 1024;
}

int FakeTree::AddFolder(int parent, std::string name) {
    FakeFolder folder;
    folder.name = std::move(name);
    folder.parent = parent;
    folder.facts.attributes = platform::attr::kDirectory;
    m_folders.push_back(std::move(folder));
    const int id = static_cast<int>(m_folders.size()) - 1;
    // The parent is looked up only after the push, which may move the folders in memory; a
    // reference taken earlier could dangle.
    m_folders.at(parent).subFolders.push_back(id);
    return id;
}

void FakeTree::AddFile(int folder, std::string name, double size) {
    FakeFile file;
    file.name = std::move(name);
    file.size = size;
    file.facts.size = size;
    AddFile(folder, std::move(file));
}

void FakeTree::AddFile(int folder, FakeFile file) {
    // The listed size and the size in the facts must agree, so the facts are overwritten here even
    // when the caller filled them in.
    file.facts.size = file.size;
    m_folders.at(folder).files.push_back(std::move(file));
}

// Climbs the parent links to the root and joins the names on the way back: "b" in "a" under a root
// "/data" gives "/data/a/b".
std::string FakeTree::PathOf(int folder) const {
    if (folder == kRoot) {
        return m_rootPath;
    }
    return platform::BuildPath(PathOf(m_folders.at(folder).parent), m_folders.at(folder).name);
}

FileSystemFactory FakeTree::Factory() {
    // The factory keeps a pointer to this tree, so the tree must outlive it and must not be moved.
    // Each call makes a new file system.
    return [this] { return std::make_unique<FakeFileSystem>(*this); };
}

platform::FolderId FakeFileSystem::GetFolder(const std::string& path) {
    const std::string normal = platform::WithoutTrailingSeparators(path);
    // Rebuilds each folder's path until one matches, so of two folders with the same path the one
    // added first is found.
    for (std::size_t i = 0; i < m_tree.Folders().size(); ++i) {
        if (m_tree.PathOf(static_cast<int>(i)) == normal) {
            return static_cast<platform::FolderId>(i);
        }
    }
    throw platform::Error(platform::errnum::kPathNotFound, "GetFolder", "Path not found");
}

std::string FakeFileSystem::FolderPath(platform::FolderId folder) {
    return m_tree.PathOf(static_cast<int>(folder));
}

std::string FakeFileSystem::FolderName(platform::FolderId folder) {
    return m_tree.Folders().at(folder).name;
}

std::string FakeFileSystem::ParentPath(platform::FolderId folder) {
    return platform::ParentOfPath(FolderPath(folder));
}

platform::ItemFacts FakeFileSystem::FolderFacts(platform::FolderId folder) {
    return m_tree.Folders().at(folder).facts;
}

// Gate for a folder's contents. It returns a reference, so the empty answer is a static object
// that outlives the call. Name, path and facts of a folder bypass it and neither wait nor fail for
// an unreadable one.
const FakeFolder& FakeFileSystem::Readable(platform::FolderId folder) {
    static const FakeFolder kEmpty;
    const FakeFolder& record = m_tree.Folders().at(folder);
    // The insert succeeds only for a folder not yet in the set, so later calls skip the wait.
    if (record.answersWhen && m_waited.insert(folder).second) {
        while (!record.answersWhen()) {
            // Without a poll function the loop ends only when the folder answers. A poll that
            // returns false marks the folder as stopped, and it then reads as empty.
            if (m_poll && !m_poll()) {
                m_stopped.insert(folder);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Tested before the unreadable flag, so a folder given up on is not also noted as unreadable.
    if (m_stopped.count(folder) != 0) {
        return kEmpty;
    }
    if (record.unreadable) {
        platform::UnreadableFolder noted{FolderPath(folder), "Permission denied"};
        // One listing passes here many times, for counts, names and sizes, yet the folder is noted
        // once.
        if (std::find(m_unreadable.begin(), m_unreadable.end(), noted) == m_unreadable.end()) {
            m_unreadable.push_back(std::move(noted));
        }
        return kEmpty;
    }
    return record;
}

std::size_t FakeFileSystem::FileCount(platform::FolderId folder) {
    return Readable(folder).files.size();
}

std::size_t FakeFileSystem::SubFolderCount(platform::FolderId folder) {
    return Readable(folder).subFolders.size();
}

std::string_view FakeFileSystem::FileName(platform::FolderId folder, std::size_t index) {
    // The view points into the tree's own string, and an index past the file count throws, as it
    // does for each file of an empty answer.
    return Readable(folder).files.at(index).name;
}

std::string_view FakeFileSystem::FileShortName(platform::FolderId folder, std::size_t index) {
    const FakeFile& file = Readable(folder).files.at(index);
    return file.shortName.empty() ? std::string_view(file.name) : std::string_view(file.shortName);
}

std::string FakeFileSystem::FolderShortName(platform::FolderId folder) {
    const FakeFolder& record = m_tree.Folders().at(folder);
    return record.shortName.empty() ? record.name : record.shortName;
}

double FakeFileSystem::FileSize(platform::FolderId folder, std::size_t index) {
    return Readable(folder).files.at(index).size;
}

platform::ItemFacts FakeFileSystem::FileFacts(platform::FolderId folder, std::size_t index) {
    const FakeFile& file = Readable(folder).files.at(index);
    // Only the facts fail for such a file; its name and size can still be listed.
    if (file.unreadable) {
        throw platform::Error(platform::errnum::kFileNotFound, "FileFacts", "File not found");
    }
    return file.facts;
}

platform::FileStorage FakeFileSystem::FileStorageOf(platform::FolderId folder, std::size_t index) {
    const FakeFile& file = Readable(folder).files.at(index);
    return {file.facts.stored, !file.furtherLink};
}

platform::FolderId FakeFileSystem::SubFolder(platform::FolderId folder, std::size_t index) {
    return static_cast<platform::FolderId>(Readable(folder).subFolders.at(index));
}

double FakeFileSystem::FolderSize(platform::FolderId folder) {
    // Counted per folder, since the recursion comes back here: a folder with two childless
    // subfolders adds 3.
    ++m_tree.folderSizeCalls;
    const FakeFolder& record = Readable(folder);
    double total = 0;
    for (const FakeFile& file : record.files) {
        // A further link adds nothing, so a file of 100 bytes with one further link counts as 100,
        // not 200.
        total += file.furtherLink ? 0 : file.size;
    }
    for (int sub : record.subFolders) {
        total += FolderSize(static_cast<platform::FolderId>(sub));
    }
    return total;
}

std::vector<std::string> FakeFileSystem::ListFiles(platform::FolderId folder,
                                                   std::string_view pattern) {
    std::vector<std::string> names;
    for (const FakeFile& file : Readable(folder).files) {
        if (platform::MatchesPattern(file.name, pattern)) {
            names.push_back(file.name);
        }
    }
    return names;
}

platform::ItemFacts FakeFileSystem::GetFile(const std::string& path) {
    ++m_tree.getFileCalls;
    const platform::FolderId folder = GetFolder(platform::ParentOfPath(path));
    for (const FakeFile& file : Readable(folder).files) {
        if (file.name == platform::NameOfPath(path)) {
            if (file.unreadable) {
                // An unreadable file ends in the same error as a missing one.
                break;
            }
            return file.facts;
        }
    }
    throw platform::Error(platform::errnum::kFileNotFound, "GetFile", "File not found");
}

std::string FakeFileSystem::GetDriveName(const std::string&) {
    return m_tree.drive.path;
}

platform::DriveFacts FakeFileSystem::GetDrive(const std::string& name) {
    // A set error wins over the name check, so it is raised for an unknown drive too.
    if (m_tree.driveError != 0) {
        throw platform::RuntimeError(m_tree.driveError, "GetDrive");
    }
    if (name != m_tree.drive.path) {
        throw platform::Error(platform::errnum::kNoSuchDrive, "GetDrive", "Device unavailable");
    }
    return m_tree.drive;
}

int FakeFileSystem::DriveType(const std::string&) {
    return m_tree.drive.driveType;
}

std::string FakeTypeProvider::TypeName(std::string_view fileName) {
    ++typeNameCalls;
    return std::string(platform::ExtensionOf(fileName)) + " type";
}

int FakeTypeProvider::IconIndex(std::string_view fileName, bool isFolder) {
    // An extension of length 3 gives 5 and none gives 2, so a file never gets the folder's 1.
    return isFolder ? 1 : static_cast<int>(platform::ExtensionOf(fileName).size()) + 2;
}

}  // namespace quillet::testing

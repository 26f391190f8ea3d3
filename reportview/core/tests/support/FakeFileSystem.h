#pragma once
// An in-memory file system for the report control's tests: a tree described by the test (sizes,
// times, attributes, listing order), with failures placed where the test wants them (a folder that
// cannot be listed, a drive that does not answer). The control gets a new FakeFileSystem over the
// same FakeTree for every scan, as it gets a new real access object.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "reportview/core/ReportView.h"

namespace quillet::testing {

struct FakeFile {
    std::string name;
    double size = 0;
    platform::ItemFacts facts;
    bool unreadable = false;  // listed, but GetFile and FileFacts raise 53 (gone since then)
    // A further name of a hard-linked file met before: not counted in FolderSize (FileStorageOf).
    bool furtherLink = false;
    // The short (8.3) name the file system keeps; empty: none (the name stands in).
    std::string shortName = {};
};

struct FakeFolder {
    std::string name;
    int parent = -1;
    std::vector<FakeFile> files;  // in listing order
    std::vector<int> subFolders;  // in listing order
    bool unreadable = false;      // lists as empty and is reported as "Permission denied"
    platform::ItemFacts facts;
    std::string shortName = {};  // as FakeFile's
    // A folder on a slow disk: when set, an access object's first look at the folder calls its
    // poll (SetPoll) every millisecond until this returns true; a poll that says to stop ends the
    // wait, and the folder lists as empty. Called on the thread that lists.
    std::function<bool()> answersWhen;
};

class FakeTree {
  public:
    // A tree whose top folder is `rootPath` ("/data", or "/" for a drive root).
    explicit FakeTree(std::string rootPath);

    static constexpr int kRoot = 0;
    int AddFolder(int parent, std::string name);
    void AddFile(int folder, std::string name, double size);
    void AddFile(int folder, FakeFile file);
    FakeFolder& Folder(int folder) { return m_folders.at(folder); }
    const std::vector<FakeFolder>& Folders() const { return m_folders; }
    const std::string& RootPath() const { return m_rootPath; }
    std::string PathOf(int folder) const;

    // The drive that holds the whole tree.
    platform::DriveFacts drive;
    // When set, GetDrive raises this error number (71: the volume does not answer).
    std::uint32_t driveError = 0;
    // How often each operation was asked for, over every access object of the tree.
    int folderSizeCalls = 0;
    int getFileCalls = 0;

    // A factory for ReportView::SetFileSystemFactory.
    FileSystemFactory Factory();

  private:
    std::string m_rootPath;
    std::vector<FakeFolder> m_folders;
};

class FakeFileSystem final : public platform::FileSystem {
  public:
    explicit FakeFileSystem(FakeTree& tree) : m_tree(tree) {}

    platform::FolderId GetFolder(const std::string& path) override;
    std::string FolderPath(platform::FolderId folder) override;
    std::string FolderName(platform::FolderId folder) override;
    std::string ParentPath(platform::FolderId folder) override;
    platform::ItemFacts FolderFacts(platform::FolderId folder) override;
    std::size_t FileCount(platform::FolderId folder) override;
    std::size_t SubFolderCount(platform::FolderId folder) override;
    std::string_view FileName(platform::FolderId folder, std::size_t index) override;
    std::string_view FileShortName(platform::FolderId folder, std::size_t index) override;
    std::string FolderShortName(platform::FolderId folder) override;
    double FileSize(platform::FolderId folder, std::size_t index) override;
    platform::ItemFacts FileFacts(platform::FolderId folder, std::size_t index) override;
    // The stored bytes of facts.stored, counted unless a further link.
    platform::FileStorage FileStorageOf(platform::FolderId folder, std::size_t index) override;
    platform::FolderId SubFolder(platform::FolderId folder, std::size_t index) override;
    double FolderSize(platform::FolderId folder) override;
    std::vector<std::string> ListFiles(platform::FolderId folder,
                                       std::string_view pattern) override;
    platform::ItemFacts GetFile(const std::string& path) override;
    std::string GetDriveName(const std::string& path) override;
    platform::DriveFacts GetDrive(const std::string& name) override;
    int DriveType(const std::string& name) override;
    std::vector<platform::UnreadableFolder> UnreadableFolders() override { return m_unreadable; }
    void SetPoll(std::function<bool()> poll) override { m_poll = std::move(poll); }

  private:
    // The folder's record; an unreadable one lists as empty and is noted once.
    const FakeFolder& Readable(platform::FolderId folder);
    FakeTree& m_tree;
    std::vector<platform::UnreadableFolder> m_unreadable;
    std::function<bool()> m_poll;
    // The slow folders this object has waited for, and those whose wait a stop ended.
    std::set<platform::FolderId> m_waited;
    std::set<platform::FolderId> m_stopped;
};

// A type provider that names every extension "<ext> type" and counts how often it was asked.
class FakeTypeProvider final : public platform::TypeProvider {
  public:
    std::string TypeName(std::string_view fileName) override;
    int IconIndex(std::string_view fileName, bool isFolder) override;
    int typeNameCalls = 0;
};

}  // namespace quillet::testing

#pragma once
// Trees for the treemap's tests, told to a TreeBuilder as the everything scan tells them: a folder
// is entered, its files follow, then its subfolders, each left and then walked. Folders are kept
// on a stack of the script's own, so trees of any depth are told.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "treemap/Tree.h"

namespace treemap::testing {

class TreeEvents {
  public:
    explicit TreeEvents(std::string root = "/data", KindResolver* resolver = nullptr)
        : m_builder(resolver), m_root(std::move(root)) {
        m_builder.ScanStarted(m_root);
        m_builder.EnterFolder(m_root);
        m_path = m_root;
    }
    // A file of the folder entered last; its files must come before its first subfolder.
    TreeEvents& File(const std::string& name, std::uint64_t size, std::uint64_t allocated = 0) {
        quillet::ScanSinkFile file;
        file.name = name;
        file.size = size;
        file.ownSize = size;
        file.allocated = allocated;
        m_builder.AddFile(file);
        return *this;
    }
    TreeEvents& Enter(const std::string& name) {
        m_names.push_back(name);
        m_lengths.push_back(m_path.size());
        m_path.append("/").append(name);
        m_builder.EnterFolder(m_path);
        return *this;
    }
    TreeEvents& Leave() {
        m_builder.LeaveFolder();
        m_path.resize(m_lengths.back());
        m_lengths.pop_back();
        m_builder.SubFolderWalked(m_names.back(), true, {});
        m_names.pop_back();
        return *this;
    }
    // Leaves every folder still open and ends the scan.
    std::shared_ptr<const Tree> End(bool completed = true) {
        while (!m_names.empty()) {
            Leave();
        }
        m_builder.LeaveFolder();
        m_builder.ScanEnded(completed);
        return m_builder.Take();
    }

  private:
    TreeBuilder m_builder;
    std::string m_root;
    std::string m_path;  // of the folder entered last
    std::vector<std::size_t> m_lengths;
    std::vector<std::string> m_names;
};

}  // namespace treemap::testing

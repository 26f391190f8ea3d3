#pragma once
// Browser profiles for the cleanup tests, built in a temporary home folder with the tables and
// columns the browsers use (made with SQL here), and cache entries in the browsers' layouts.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

namespace fs = std::filesystem;

// A fresh folder removed again at the end.
class TemporaryFolder {
  public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& Path() const { return m_path; }

  private:
    fs::path m_path;
};

// Runs `sql` (several statements) on the database `file`, made when missing.
void Sql(const fs::path& file, const std::string& sql);
// The rows of a query, each cell as text ("NULL" for a null), cells joined by "|".
std::vector<std::string> Rows(const fs::path& file, const std::string& sql);

// A Firefox profile `folderName` with the display name `name`, listed in profiles.ini, with an
// empty cookies.sqlite and places.sqlite of Firefox's layout.
fs::path MakeFirefoxProfile(const fs::path& home, const std::string& name,
                            const std::string& folderName);
// A Chromium-family profile `profile` ("Default") in the browser folder `browserFolder`
// ("chromium", "google-chrome") under home/.config, with empty Cookies (in Network/ when
// `networkCookies`) and History databases of Chromium's layout and a Preferences file.
fs::path MakeChromiumProfile(const fs::path& home, const std::string& browserFolder,
                             const std::string& profile, bool networkCookies = true);

// A Firefox cache2 entry file `name` in `entries` whose key is `key`, with `body` as data.
void WriteFirefoxCacheEntry(const fs::path& entries, const std::string& name,
                            const std::string& key, const std::string& body = "cached data");
// A Chromium simple-cache entry (files "<hash>_0" and "<hash>_1") in `folder` keyed `key`.
void WriteChromiumCacheEntry(const fs::path& folder, const std::string& hash,
                             const std::string& key);

// Every file below `folder` (links not followed) with its bytes, to show nothing changed.
std::map<std::string, std::string> FileContents(const fs::path& folder);

std::string ReadBytes(const fs::path& file);
void WriteBytes(const fs::path& file, const std::string& bytes);

// A child process that holds Firefox's lock on the profile until destroyed.
class RunningFirefox {
  public:
    explicit RunningFirefox(const fs::path& profile);
    ~RunningFirefox();
    RunningFirefox(const RunningFirefox&) = delete;
    RunningFirefox& operator=(const RunningFirefox&) = delete;

  private:
    pid_t m_child = -1;
    int m_release = -1;
};

// The machine's host name, as Chromium writes it into SingletonLock.
std::string HostName();
// A process id that is certainly not running (a child that has ended and been reaped).
pid_t EndedProcess();

}  // namespace fixtures

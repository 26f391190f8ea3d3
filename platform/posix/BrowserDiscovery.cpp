// Finding the browsers' profiles and their stores (BrowserDiscovery.h).
#include "platform/posix/BrowserDiscovery.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <set>

#include "platform/posix/BrowserFiles.h"

namespace platform::browsercache {

namespace {

bool ProcessIsAlive(long pid) {
    if (pid <= 0) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<std::string> ReadLink(const fs::path& path) {
    char buffer[4096];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<long> ParsePid(std::string_view text) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    long pid = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

// Firefox holds a write lock on ".parentlock" while it runs and keeps the symbolic link "lock"
// naming "<address>:+<pid>".
bool FirefoxIsRunning(const fs::path& profile) {
    Descriptor lockFile(
        ::open((profile / ".parentlock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (lockFile.Valid()) {
        struct flock question {};
        question.l_type = F_WRLCK;
        question.l_whence = SEEK_SET;
        if (::fcntl(lockFile.Get(), F_GETLK, &question) == 0 && question.l_type != F_UNLCK) {
            return true;
        }
    }
    if (const std::optional<std::string> target = ReadLink(profile / "lock")) {
        const std::size_t plus = target->rfind(":+");
        if (plus != std::string::npos) {
            const std::optional<long> pid = ParsePid(std::string_view(*target).substr(plus + 2));
            return pid && ProcessIsAlive(*pid);
        }
    }
    return false;
}

// Chromium keeps the symbolic link "SingletonLock" naming "<host name>-<pid>" in its user-data
// folder while it runs. A lock of another computer counts as running: that browser may be using
// the folder over the network.
bool ChromiumIsRunning(const fs::path& userData) {
    const std::optional<std::string> target = ReadLink(userData / "SingletonLock");
    if (!target) {
        return false;
    }
    const std::size_t dash = target->rfind('-');
    if (dash == std::string::npos) {
        return true;
    }
    const std::optional<long> pid = ParsePid(std::string_view(*target).substr(dash + 1));
    if (!pid) {
        return true;
    }
    if (target->substr(0, dash) != HostName()) {
        return true;
    }
    return ProcessIsAlive(*pid);
}

// Firefox's profiles.ini: the [Profile<n>] sections with their Name, IsRelative and Path.
struct IniProfile {
    std::string name;
    std::string path;
    bool relative = true;
};

std::vector<IniProfile> ReadProfilesIni(const fs::path& file) {
    std::vector<IniProfile> profiles;
    std::ifstream in(file);
    std::string line;
    bool inProfile = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with('[')) {
            inProfile = line.starts_with("[Profile");
            if (inProfile) {
                profiles.emplace_back();
            }
            continue;
        }
        if (!inProfile) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "Name") {
            profiles.back().name = value;
        } else if (key == "Path") {
            profiles.back().path = value;
        } else if (key == "IsRelative") {
            profiles.back().relative = value != "0";
        }
    }
    std::erase_if(profiles, [](const IniProfile& p) { return p.path.empty(); });
    return profiles;
}

struct FirefoxRoot {
    fs::path profiles;  // the folder of profiles.ini
    fs::path cache;     // where the caches of relative profiles live
};

struct ChromiumRoot {
    std::string browser;
    fs::path userData;
    fs::path cache;
};

// Finds the profiles of one home folder, telling what it leaves out.
class Finder {
  public:
    Finder(const BrowserFolders& folders, PassLog& log) : folders(folders), log(log) {}

    std::vector<FirefoxRoot> FirefoxRoots() const {
        const fs::path& home = folders.home;
        return {
            {home / ".mozilla" / "firefox", folders.cacheHome / "mozilla" / "firefox"},
            {home / "snap" / "firefox" / "common" / ".mozilla" / "firefox",
             home / "snap" / "firefox" / "common" / ".cache" / "mozilla" / "firefox"},
            {home / ".var" / "app" / "org.mozilla.firefox" / ".mozilla" / "firefox",
             home / ".var" / "app" / "org.mozilla.firefox" / "cache" / "mozilla" / "firefox"},
        };
    }

    std::vector<ChromiumRoot> ChromiumRoots() const {
        static const std::pair<const char*, const char*> kFamily[] = {
            {"Chromium", "chromium"},
            {"Google Chrome", "google-chrome"},
            {"Google Chrome Beta", "google-chrome-beta"},
            {"Google Chrome Dev", "google-chrome-unstable"},
            {"Brave", "BraveSoftware/Brave-Browser"},
            {"Vivaldi", "vivaldi"},
            {"Vivaldi Snapshot", "vivaldi-snapshot"},
            {"Microsoft Edge", "microsoft-edge"},
            {"Microsoft Edge Beta", "microsoft-edge-beta"},
            {"Microsoft Edge Dev", "microsoft-edge-dev"},
        };
        std::vector<ChromiumRoot> roots;
        for (const auto& [browser, folder] : kFamily) {
            roots.push_back({browser, folders.configHome / folder, folders.cacheHome / folder});
        }
        roots.push_back({"Chromium", folders.home / "snap" / "chromium" / "common" / "chromium",
                         folders.home / "snap" / "chromium" / "common" / ".cache" / "chromium"});
        return roots;
    }

    // ---- finding the profiles and their stores ------------------------------------------------

    // Whether the real folder `folder` lies in the user's home or in `browserFolder` (the real
    // folder the browser keeps its profiles in, which may be elsewhere through the XDG folders).
    bool InsideAllowed(const fs::path& folder, const std::optional<fs::path>& browserFolder) const {
        const std::optional<fs::path> home = RealFolder(folders.home);
        return (home && IsInside(folder, *home)) ||
               (browserFolder && IsInside(folder, *browserFolder));
    }

    void OutsideNotice(const std::string& browser, const std::string& name, const fs::path& given,
                       const fs::path& real) {
        Notice("The " + browser + " profile \"" + name + "\" (" + given.string() +
               ") leads outside the home folder, to " + real.string() +
               "; it was skipped and left unchanged.");
    }

    // Adds the cache folder `relative` below `base` when it is there and inside the allowed
    // folders.
    void AddCache(Discovery& pass, StoreKind kind, std::size_t profile, const fs::path& base,
                  const fs::path& relative, const std::optional<fs::path>& cacheFolder,
                  std::set<fs::path>& seen) const {
        const std::optional<fs::path> root = RealFolder(base);
        if (!root || !InsideAllowed(*root, cacheFolder)) {
            return;
        }
        struct stat facts {};
        if (::lstat((*root / relative).c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
            return;
        }
        if (!seen.insert(*root / relative).second) {
            return;
        }
        pass.stores.push_back({kind, profile, *root, relative});
    }

    void AddDatabase(Discovery& pass, StoreKind kind, std::size_t profile,
                     const fs::path& relative) {
        const fs::path& root = pass.profiles[profile].folder;
        switch (CheckFileBelow(root, relative)) {
            case FileCheck::Missing:
                return;
            case FileCheck::Regular:
                pass.stores.push_back({kind, profile, root, relative});
                return;
            case FileCheck::Linked:
                Notice("The database " + (root / relative).string() +
                       " has more than one name (a hard link), so a change would reach files "
                       "outside its profile folder; it was skipped and left unchanged.");
                return;
            case FileCheck::Link:
            case FileCheck::Other:
                Notice("The database " + (root / relative).string() +
                       " is not a plain file inside its profile folder (a symbolic link, say); "
                       "it was skipped and left unchanged.");
                return;
        }
    }

    // Whether a store of `kind` can hold entries beginning with `prefix`: a database's entries
    // all begin with their kind's text, a cache folder's are the web's resources (http, https).
    static bool MayHold(StoreKind kind, std::string_view prefix) {
        std::string_view start = "http";
        switch (kind) {
            case StoreKind::FirefoxCookies:
            case StoreKind::ChromiumCookies:
                start = "Cookie:";
                break;
            case StoreKind::FirefoxPlaces:
            case StoreKind::ChromiumHistory:
                start = "Visited: ";
                break;
            default:
                break;
        }
        return start.starts_with(prefix) || prefix.starts_with(start);
    }

    void FindFirefoxProfiles(Discovery& pass, std::set<fs::path>& seenProfiles,
                             std::set<fs::path>& seenCaches) {
        for (const FirefoxRoot& root : FirefoxRoots()) {
            const std::optional<fs::path> browserFolder = RealFolder(root.profiles);
            if (!browserFolder) {
                continue;
            }
            const std::optional<fs::path> cacheFolder = RealFolder(root.cache);
            for (const IniProfile& entry : ReadProfilesIni(root.profiles / "profiles.ini")) {
                const fs::path given =
                    entry.relative ? root.profiles / entry.path : fs::path(entry.path);
                const std::optional<fs::path> folder = RealFolder(given);
                if (!folder || !seenProfiles.insert(*folder).second) {
                    continue;
                }
                Profile profile;
                profile.browser = "Firefox";
                profile.name = entry.name.empty() ? folder->filename().string() : entry.name;
                profile.folder = *folder;
                profile.firefox = true;
                profile.lockFolder = *folder;
                if (!InsideAllowed(*folder, browserFolder)) {
                    OutsideNotice(profile.browser, profile.name, given, *folder);
                    continue;
                }
                if (IsRunning(profile)) {
                    Notice(RunningNotice(profile));
                    continue;
                }
                pass.profiles.push_back(profile);
                const std::size_t index = pass.profiles.size() - 1;
                AddDatabase(pass, StoreKind::FirefoxCookies, index, "cookies.sqlite");
                AddDatabase(pass, StoreKind::FirefoxPlaces, index, "places.sqlite");
                AddCache(pass, StoreKind::FirefoxCache, index, *folder, "cache2/entries",
                         browserFolder, seenCaches);
                if (entry.relative) {
                    AddCache(pass, StoreKind::FirefoxCache, index, root.cache / entry.path,
                             "cache2/entries", cacheFolder, seenCaches);
                }
            }
        }
    }

    void FindChromiumProfiles(Discovery& pass, std::set<fs::path>& seenProfiles,
                              std::set<fs::path>& seenCaches) {
        for (const ChromiumRoot& root : ChromiumRoots()) {
            const std::optional<fs::path> userData = RealFolder(root.userData);
            if (!userData) {
                continue;
            }
            const std::optional<fs::path> cacheFolder = RealFolder(root.cache);
            Descriptor folder(::open(userData->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folder.Valid()) {
                continue;
            }
            std::optional<bool> running;
            for (const std::string& name : FolderNames(folder.Get())) {
                struct stat facts {};
                if (::fstatat(folder.Get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                // A profile folder reached through a symbolic link counts as for Firefox: where
                // the link leads is checked below. Links to anything but a folder (the browser's
                // own lock, socket and cookie links) are no profiles.
                const std::optional<fs::path> profileFolder =
                    S_ISLNK(facts.st_mode)   ? RealFolder(*userData / name)
                    : S_ISDIR(facts.st_mode) ? std::optional<fs::path>(*userData / name)
                                             : std::nullopt;
                if (!profileFolder) {
                    continue;
                }
                const bool looksLikeProfile =
                    CheckFileBelow(*profileFolder, "Preferences") == FileCheck::Regular ||
                    CheckFileBelow(*profileFolder, "History") != FileCheck::Missing ||
                    CheckFileBelow(*profileFolder, "Cookies") != FileCheck::Missing ||
                    CheckFileBelow(*profileFolder, "Network/Cookies") != FileCheck::Missing;
                if (!looksLikeProfile || !seenProfiles.insert(*profileFolder).second) {
                    continue;
                }
                Profile profile;
                profile.browser = root.browser;
                profile.name = name;
                profile.folder = *profileFolder;
                profile.lockFolder = *userData;
                if (!InsideAllowed(*profileFolder, userData)) {
                    OutsideNotice(profile.browser, profile.name, *userData / name, *profileFolder);
                    continue;
                }
                if (!running) {
                    running = IsRunning(profile);
                }
                if (*running) {
                    Notice(RunningNotice(profile));
                    continue;
                }
                pass.profiles.push_back(profile);
                const std::size_t index = pass.profiles.size() - 1;
                if (CheckFileBelow(*profileFolder, "Network/Cookies") != FileCheck::Missing) {
                    AddDatabase(pass, StoreKind::ChromiumCookies, index, "Network/Cookies");
                }
                AddDatabase(pass, StoreKind::ChromiumCookies, index, "Cookies");
                AddDatabase(pass, StoreKind::ChromiumHistory, index, "History");
                // Cache_Data since 2021; the entries lay directly in Cache before.
                for (const char* cache : {"Cache/Cache_Data", "Cache"}) {
                    AddCache(pass, StoreKind::ChromiumCache, index, *profileFolder, cache, userData,
                             seenCaches);
                    AddCache(pass, StoreKind::ChromiumCache, index, root.cache / name, cache,
                             cacheFolder, seenCaches);
                }
            }
        }
    }

  private:
    void Notice(std::string text) { log.Notice(std::move(text)); }

    const BrowserFolders& folders;
    PassLog& log;
};

}  // namespace

bool IsRunning(const Profile& profile) {
    return profile.firefox ? FirefoxIsRunning(profile.lockFolder)
                           : ChromiumIsRunning(profile.lockFolder);
}

std::string RunningNotice(const Profile& profile) {
    return profile.browser + " is running with the profile \"" + profile.name + "\" (" +
           profile.folder.string() + "). Close " + profile.browser +
           " and run the command again; that profile was skipped and left unchanged.";
}

Discovery FindStores(const BrowserFolders& folders, std::string_view prefix, PassLog& log) {
    Discovery found;
    Finder finder(folders, log);
    std::set<fs::path> seenProfiles;
    std::set<fs::path> seenCaches;
    finder.FindFirefoxProfiles(found, seenProfiles, seenCaches);
    finder.FindChromiumProfiles(found, seenProfiles, seenCaches);
    std::erase_if(found.stores,
                  [&](const Store& store) { return !Finder::MayHold(store.kind, prefix); });
    return found;
}

}  // namespace platform::browsercache

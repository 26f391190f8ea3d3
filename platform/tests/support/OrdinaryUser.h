#pragma once
// Permission tests that also run where the tests run as root (CI does): the part of a test that
// needs an ordinary user's rights runs in a forked child that has given up root for the user
// "nobody" (65534) for good. Its expectations are checked in the child, whose failures fail the
// test in the parent. Without root, the part simply runs in place.

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace dunmere::testing {

inline constexpr uid_t kNobody = 65534;

// Whether the tests run with root's rights, so that OrdinaryUser forks.
inline bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Hands `path` and everything below it to the user the unprivileged part runs as (nothing to do
// without root), so that user owns the fixture as a test without root would.
inline void GiveToOrdinaryUser(const std::filesystem::path& path) {
    if (!RunningAsRoot()) {
        return;
    }
    std::error_code ignored;
    ::lchown(path.c_str(), kNobody, kNobody);
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored))) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 path, std::filesystem::directory_options::skip_permission_denied, ignored)) {
            ::lchown(entry.path().c_str(), kNobody, kNobody);
        }
    }
}

// Runs `body` with an ordinary user's rights.
inline void AsOrdinaryUser(const std::function<void()>& body) {
    if (!RunningAsRoot()) {
        body();
        return;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
            ::setuid(0) == 0) {
            std::fprintf(stderr, "could not give up root\n");
            std::_Exit(3);
        }
        body();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged part ended by signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the unprivileged part failed (its output is above)";
}

}  // namespace dunmere::testing

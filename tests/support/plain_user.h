// Test support: running part of a test as an ordinary user. Checks that the superuser's rights
// would pass by (a read-only folder, an unreadable file, a folder of another user) run where CI
// runs them, as root: there the part runs in a child process that has dropped to an unprivileged
// user, after the test's folder was handed to that user; for any other user it runs in the test's
// own process, as it is. Header only: "tests/support/plain_user.h".
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace phrasel::testing_support {

// An unprivileged user a test running as root can become.
struct TPlainUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;
};

// The user that PHRASEL_TEST_USER names (a name or a number), else "nobody"; none when that user
// does not exist or is the superuser.
inline std::optional<TPlainUser> PlainTestUser() {
    const char* wanted = std::getenv("PHRASEL_TEST_USER");
    const std::string name = wanted && *wanted ? wanted : "nobody";
    const passwd* entry = ::getpwnam(name.c_str());
    if (entry == nullptr && name.find_first_not_of("0123456789") == std::string::npos)
        entry = ::getpwuid(static_cast<uid_t>(std::stoul(name)));
    if (entry == nullptr || entry->pw_uid == 0)
        return std::nullopt;
    return TPlainUser{entry->pw_uid, entry->pw_gid, entry->pw_name};
}

// Hands a folder and all it holds to a user (as root), without following links.
inline void ChownTree(const std::filesystem::path& folder, uid_t uid, gid_t gid) {
    namespace fs = std::filesystem;
    std::error_code ec;
    ::lchown(folder.c_str(), uid, gid);
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        ::lchown(it->path().c_str(), uid, gid);
}

// Runs body as an ordinary user. Not root: body runs here and now. Root: folder (the test's own
// folder, which must lie in a folder that everyone may enter, as the system's temporary folder is)
// is handed to the plain user, body runs in a forked child with that user's ids only, and the
// folder is handed back when the child has ended; a failure inside the child fails the test, its
// messages printed where the test prints. Answers false, with the reason in *why, when the test
// runs as root and there is no user to become: the caller then skips.
inline bool RunAsPlainUser(const std::filesystem::path& folder, const std::function<void()>& body,
                           std::string* why) {
    if (::geteuid() != 0) {
        body();
        return true;
    }
    const std::optional<TPlainUser> user = PlainTestUser();
    if (!user) {
        if (why)
            *why = "runs as root, and there is no unprivileged user to become (set PHRASEL_TEST_USER)";
        return false;
    }
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int parts_before = result->total_part_count();
    ChownTree(folder, user->uid, user->gid);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ChownTree(folder, ::geteuid(), ::getegid());
        ADD_FAILURE() << "can't start a process to run as " << user->name;
        return true;
    }
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(user->gid, user->gid, user->gid) != 0 ||
            ::setresuid(user->uid, user->uid, user->uid) != 0 || ::geteuid() != user->uid) {
            std::fprintf(stderr, "can't become the user %s\n", user->name.c_str());
            std::fflush(nullptr);
            ::_exit(2);
        }
        body();
        int failed = 0;
        for (int i = parts_before; i < result->total_part_count(); ++i)
            if (result->GetTestPartResult(i).failed())
                failed = 1;
        std::fflush(nullptr);
        // _exit: the child leaves without the test program's exit work (its report, leak checks).
        ::_exit(failed);
    }
    int status = 0;
    const pid_t waited = ::waitpid(child, &status, 0);
    ChownTree(folder, ::geteuid(), ::getegid());
    EXPECT_EQ(waited, child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the part run as " << user->name << " failed (its messages are above)";
    return true;
}

} // namespace phrasel::testing_support

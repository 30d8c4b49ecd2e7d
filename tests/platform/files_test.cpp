/*
 * Checks the file layer against a real file system: name conversion, the per-user folders, bounded
 * reads and atomic replacement of files. The fixture gives each of its tests a private root with a
 * home folder and a work folder, and tests that need other conditions change the environment,
 * owners or modes themselves. Most write tests follow one pattern: set up a target, call
 * WriteFileAtomically, then check the error text, the content of the target and the exact list of
 * names in the folder, which reveals a temporary file left behind. The two trust rules are also
 * checked as pure functions on numbers.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "tests/support/plain_user.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunAsPlainUser;
using testing_support::SlurpFile;
using testing_support::SpitFile;
using testing_support::TTempHome;
using testing_support::TXdgFolders;

std::string Narrow(UnicodeStringView text) {
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// Uses lstat, so a link would report its own bits and not those of its target. The mask 07777
// drops the file type but keeps setuid, setgid and sticky along with the nine permission bits.
int Mode(const fs::path& p) {
    struct stat info {};
    EXPECT_EQ(::lstat(p.c_str(), &info), 0) << p;
    return static_cast<int>(info.st_mode & 07777);
}

// A directory iterator gives entries in no set order, so the names are sorted to compare with a
// fixed list. Names that start with a dot are included, which is what lets the tests notice
// leftover temporary files.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every test runs with HOME in a fresh folder and without XDG variables, so that nothing touches
// the real home folder.
class FilesTest : public ::testing::Test {
protected:
    // Must stay the first member: members are initialized in the order they are declared, and the
    // paths below are taken from it. It is also destroyed last.
    TTempHome fTemp{TXdgFolders::kUnset, "phrasel_files_test"};
    const fs::path fRoot = fTemp.Root();
    const fs::path fHome = fTemp.Home();
    const fs::path fWork = fRoot / "work"; // files of a test, apart from the home folder

    void SetUp() override { fs::create_directory(fWork); }
};

TEST_F(FilesTest, NamesRoundTripThroughPaths) {
    const UnicodeString names[] = {u"plain.txt", u"/a/b c/d\u00e9j\u00e0.txt",
                                   u"\u65e5\u672c\u8a9e/\u6587.txt", u"emoji_\U0001F600.txt"};
    for (const UnicodeString& name : names)
        EXPECT_EQ(UnicodeFromPath(PathFromUnicode(name)), name) << Narrow(name);
    // Compares the raw bytes as well, since a round trip alone would also pass with a wrong
    // encoding used both ways. U+00E9 is C3 A9 in UTF-8 and U+00E0 is C3 A0.
    EXPECT_EQ(PathFromUnicode(u"d\u00e9j\u00e0").native(), "d\xc3\xa9j\xc3\xa0");

    // A name on disk that is not UTF-8 still names its file after the round trip.
    fs::path odd = fRoot / "bad\xff\xfe.txt";
    SpitFile(odd, "x");
    UnicodeString name = UnicodeFromPath(odd);
    // The byte 0xFF is carried as the lone low surrogate 0xDC00 + 0xFF = 0xDCFF. Valid UTF-8 never
    // yields a lone surrogate, so the way back can tell it from real text and restore the byte.
    EXPECT_NE(name.find(char16_t(0xDCFF)), UnicodeString::npos);
    EXPECT_EQ(PathFromUnicode(name), odd);
    EXPECT_TRUE(DriveAndFileExist(name));

    // A NUL can't cut a name short and so name another file.
    SpitFile(fRoot / "a", "x");
    // The length 4 covers the slash, 'a', the NUL and 'b'. The file "a" exists, so a name cut at
    // the NUL would find it and the last check would fail.
    UnicodeString with_nul = UnicodeFromPath(fRoot) + UnicodeString(u"/a\0b", 4);
    EXPECT_EQ(PathFromUnicode(with_nul).native().find('\0'), std::string::npos);
    EXPECT_FALSE(DriveAndFileExist(with_nul));
}

TEST_F(FilesTest, ExistenceAndSize) {
    SpitFile(fRoot / "five", "12345");
    SpitFile(fRoot / "empty", "");
    fs::create_directory(fRoot / "folder");
    const UnicodeString root = UnicodeFromPath(fRoot) + u"/";
    EXPECT_TRUE(DriveAndFileExist(root + u"five"));
    EXPECT_EQ(FileSize(root + u"five"), 5);
    EXPECT_EQ(FileSize(root + u"empty"), 0);
    EXPECT_FALSE(DriveAndFileExist(root + u"folder"));
    // -1 stands for "no such regular file" and so stays apart from 0, the size of an empty file. A
    // folder counts as a failure here even though it exists.
    EXPECT_EQ(FileSize(root + u"folder"), -1);
    EXPECT_FALSE(DriveAndFileExist(root + u"missing"));
    EXPECT_EQ(FileSize(root + u"missing"), -1);
    EXPECT_FALSE(DriveAndFileExist(u""));
    EXPECT_TRUE(IsDirectoryWriteable(root + u"folder"));
    EXPECT_FALSE(IsDirectoryWriteable(root + u"five"));
    // A missing folder counts as read-only, so a caller who asks only this question can't tell the
    // two cases apart.
    EXPECT_TRUE(ReadOnlyFolderW(root + u"missing"));
}

TEST_F(FilesTest, FoldersFollowTheXdgConventions) {
    const std::string home = fHome.string();
    // None of these folders is made by the test: the call has to create the whole chain below the
    // home folder, and the next line checks that the last one is private.
    EXPECT_EQ(Narrow(TempFolder()), home + "/.cache/phrasel/tmp/");
    EXPECT_EQ(Mode(home + "/.cache/phrasel/tmp"), 0700);
    EXPECT_EQ(Narrow(UserReadWriteFolder()), home + "/.local/share/phrasel/");
    EXPECT_EQ(Narrow(UserConfigFolder()), home + "/.config/phrasel/");
    EXPECT_TRUE(fs::is_directory(home + "/.local/share/phrasel"));
    EXPECT_TRUE(fs::is_directory(home + "/.config/phrasel"));

    // Only the parent is made here. The data, config and cache folders named by the variables do
    // not exist yet when the calls below ask for them.
    fs::create_directories(fRoot / "xdg");
    ::setenv("XDG_DATA_HOME", (fRoot / "xdg/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (fRoot / "xdg/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (fRoot / "xdg/cache").c_str(), 1);
    EXPECT_EQ(Narrow(UserReadWriteFolder()), (fRoot / "xdg/data/phrasel/").string());
    EXPECT_EQ(Narrow(UserConfigFolder()), (fRoot / "xdg/config/phrasel/").string());
    EXPECT_EQ(Narrow(TempFolder()), (fRoot / "xdg/cache/phrasel/tmp/").string());

    // The runtime folder wins when it is an absolute folder of this user; a relative value is
    // ignored, as the conventions say.
    fs::create_directory(fRoot / "run");
    // Sets the mode outright to 0700, because the mode that create_directory gives depends on the
    // umask of whoever runs the tests.
    fs::permissions(fRoot / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", (fRoot / "run").c_str(), 1);
    EXPECT_EQ(Narrow(TempFolder()), (fRoot / "run/phrasel/").string());
    EXPECT_EQ(Mode(fRoot / "run/phrasel"), 0700);
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    // XDG_CACHE_HOME is still set from above, so dropping the relative runtime folder leads there
    // and not to the default in the home folder. The data folder has no other variable to turn to
    // and goes back to its default.
    EXPECT_EQ(Narrow(TempFolder()), (fRoot / "xdg/cache/phrasel/tmp/").string());
    EXPECT_EQ(Narrow(UserReadWriteFolder()), home + "/.local/share/phrasel/");
}

TEST_F(FilesTest, TempFolderIsMadePrivate) {
    fs::create_directories(fHome / ".cache/phrasel/tmp");
    // Opens the existing folder to everyone (0777). A folder of the user's own with too wide a
    // mode is tightened to 0700 and used, unlike a link or a folder of another user, which are
    // refused.
    fs::permissions(fHome / ".cache/phrasel/tmp", fs::perms::all, fs::perm_options::replace);
    EXPECT_FALSE(TempFolder().empty());
    EXPECT_EQ(Mode(fHome / ".cache/phrasel/tmp"), 0700);
}

TEST_F(FilesTest, TempFolderRefusesALink) {
    fs::create_directories(fHome / ".cache/phrasel");
    // The link leads to an ordinary folder of the same user, so that the link itself is the only
    // ground for refusal.
    fs::create_directory(fRoot / "elsewhere");
    fs::create_directory_symlink(fRoot / "elsewhere", fHome / ".cache/phrasel/tmp");
    UnicodeString error;
    EXPECT_EQ(TempFolder(&error), u"");
    EXPECT_NE(Narrow(error).find(".cache/phrasel/tmp"), std::string::npos) << Narrow(error);
    EXPECT_NE(Narrow(error).find("symbolic link"), std::string::npos) << Narrow(error);

    // In the runtime folder too, and without falling back to another place.
    fs::create_directory(fRoot / "run");
    fs::create_directory_symlink(fRoot / "elsewhere", fRoot / "run/phrasel");
    ::setenv("XDG_RUNTIME_DIR", (fRoot / "run").c_str(), 1);
    // The cache path is still a link from the first half and would be refused too. The check that
    // the message names run/phrasel therefore shows which of the two places was tried.
    EXPECT_EQ(TempFolder(&error), u"");
    EXPECT_NE(Narrow(error).find("run/phrasel"), std::string::npos) << Narrow(error);
}

TEST_F(FilesTest, FoldersOfAnotherUserAreRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give a folder away to another user";
    fs::create_directories(fHome / ".cache/phrasel/tmp");
    // Any id other than that of the running user would do; nothing has to exist under it. Giving
    // files away takes root, hence the skip above.
    ASSERT_EQ(::chown((fHome / ".cache/phrasel/tmp").c_str(), 65534, 65534), 0);
    fs::create_directories(fHome / ".config/phrasel");
    ASSERT_EQ(::chown((fHome / ".config/phrasel").c_str(), 65534, 65534), 0);
    UnicodeString error;
    EXPECT_EQ(TempFolder(&error), u"");
    EXPECT_NE(Narrow(error).find("another user"), std::string::npos) << Narrow(error);
    EXPECT_EQ(UserConfigFolder(&error), u"");
    EXPECT_NE(Narrow(error).find(".config/phrasel"), std::string::npos) << Narrow(error);
}

TEST_F(FilesTest, FoldersNeedAnAbsoluteHome) {
    ::setenv("HOME", "relative", 1);
    UnicodeString error;
    // A relative home would make the folder depend on the current directory, so the result is
    // empty and the message speaks of the home folder. The error pointer is optional, as the
    // TempFolder call below shows.
    EXPECT_EQ(UserReadWriteFolder(&error), u"");
    EXPECT_NE(Narrow(error).find("home folder"), std::string::npos) << Narrow(error);
    EXPECT_EQ(TempFolder(), u"");
    // A file where the folder should be.
    ::setenv("HOME", fHome.c_str(), 1);
    fs::create_directories(fHome / ".config");
    SpitFile(fHome / ".config/phrasel", "not a folder");
    EXPECT_EQ(UserConfigFolder(&error), u"");
    EXPECT_NE(Narrow(error).find("not a folder"), std::string::npos) << Narrow(error);
}

TEST_F(FilesTest, WholeFileRoundTrip) {
    const UnicodeString name = UnicodeFromPath(fWork / "data.bin");
    // The length is given because the text starts with a NUL. The 11 bytes hold a byte that is not
    // UTF-8 and a CR LF pair, so a conversion of text or line ends on the way would show; the
    // 200000 bytes added make it 200011.
    std::string bytes("\0\x01\xff text \r\n", 11);
    bytes += std::string(200000, 'z');
    UnicodeString error;
    ASSERT_TRUE(WriteFileAtomically(name, bytes, &error)) << Narrow(error);
    std::string back;
    ASSERT_TRUE(ReadWholeFile(name, back, &error)) << Narrow(error);
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(Names(fWork), std::vector<std::string>{"data.bin"});
}

TEST_F(FilesTest, ReadingFailsCleanly) {
    const UnicodeString root = UnicodeFromPath(fWork) + u"/";
    SpitFile(fWork / "big", std::string(1000, 'b'));
    fs::create_directory(fWork / "folder");
    struct TCase {
        UnicodeString name;
        int64_t max;
        const char* why;
    };
    const TCase cases[] = {
        {root + u"big", 999, "too large"},
        {root + u"missing", INT64_MAX, "No such file"},
        {root + u"folder", INT64_MAX, "folder"},
    };
    for (const TCase& c : cases) {
        // Starts with content so that the emptiness check below means something: a failed read
        // must clear the buffer and not leave the caller with old bytes.
        std::string bytes = "stale";
        UnicodeString error;
        EXPECT_FALSE(ReadWholeFile(c.name, bytes, &error, c.max)) << Narrow(c.name);
        EXPECT_TRUE(bytes.empty());
        EXPECT_NE(Narrow(error).find(Narrow(c.name)), std::string::npos) << Narrow(error);
        EXPECT_NE(Narrow(error).find(c.why), std::string::npos) << Narrow(error);
    }
    std::string bytes;
    // The limit is inclusive: 1000 bytes pass with a maximum of 1000, while 999 failed above. A
    // null error pointer is accepted.
    EXPECT_TRUE(ReadWholeFile(root + u"big", bytes, nullptr, 1000));
    EXPECT_EQ(bytes.size(), 1000u);
}

TEST_F(FilesTest, AtomicWriteReplacesAndKeepsPermissions) {
    const fs::path target = fWork / "settings.txt";
    SpitFile(target, "old");
    // 0640 is set explicitly so that it differs from the modes a new file commonly gets. The new
    // content arrives in another file that takes the place of the old one, so the mode survives
    // only if it is copied over.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    ASSERT_TRUE(WriteFileAtomically(UnicodeFromPath(target), "new"));
    EXPECT_EQ(SlurpFile(target), "new");
    EXPECT_EQ(Mode(target), 0640);
    EXPECT_EQ(Names(fWork), std::vector<std::string>{"settings.txt"});
}

TEST_F(FilesTest, AtomicWriteGoesThroughALink) {
    fs::create_directory(fWork / "real");
    SpitFile(fWork / "real/file.txt", "old");
    fs::create_symlink(fWork / "real/file.txt", fWork / "link.txt");
    ASSERT_TRUE(WriteFileAtomically(UnicodeFromPath(fWork / "link.txt"), "new"));
    // Replacing the link itself would also make "new" readable under the link's name. Only these
    // checks together show that the link stayed and that the file it leads to was replaced.
    EXPECT_TRUE(fs::is_symlink(fWork / "link.txt"));
    EXPECT_EQ(SlurpFile(fWork / "real/file.txt"), "new");
    EXPECT_EQ(Names(fWork / "real"), std::vector<std::string>{"file.txt"});
}

TEST_F(FilesTest, AtomicWriteCanRefuseALink) {
    fs::create_directory(fWork / "real");
    SpitFile(fWork / "real/file.txt", "old");
    fs::create_symlink(fWork / "real/file.txt", fWork / "link.txt");
    UnicodeString error;
    EXPECT_FALSE(
        WriteFileAtomically(UnicodeFromPath(fWork / "link.txt"), "new", &error, TLinkPolicy::kRefuseLink));
    EXPECT_NE(Narrow(error).find("symbolic link"), std::string::npos) << Narrow(error);
    EXPECT_TRUE(fs::is_symlink(fWork / "link.txt"));
    EXPECT_EQ(SlurpFile(fWork / "real/file.txt"), "old");
    EXPECT_EQ(Names(fWork / "real"), std::vector<std::string>{"file.txt"});
}

// Takes owners and modes as plain numbers, so cases about root and other users run without
// privileges and without touching the disk. The table amounts to three conditions: the link
// belongs to euid, the folder belongs to euid or root, and neither group nor others may write in
// the folder.
TEST(SymbolicLinkTrust, OnlyOwnLinksInFoldersNoOtherMayWriteAreFollowed) {
    struct TCase {
        uid_t link_owner, folder_owner;
        // Includes the file type as st_mode does: 040000 marks a folder. With 040775 the bits 022
        // give 020, so the group may write and the link is refused. The sticky bit in 041777 does
        // not make up for open write bits.
        mode_t folder_mode;
        uid_t euid;
        bool trusted;
    };
    const TCase cases[] = {
        {1000, 1000, 040755, 1000, true}, // the user's own link in the user's folder
        {1000, 1000, 040700, 1000, true},
        {1000, 0, 040755, 1000, true},     // in a folder of root that only root may write
        {0, 0, 040755, 0, true},           // root's own link, run as root
        {65534, 0, 041777, 0, false},      // another user's link in /tmp, run as root
        {0, 0, 041777, 0, false},          // root's own link, but in a folder all may write in
        {1000, 1000, 040775, 1000, false}, // a folder the group may write in
        {1000, 1000, 040757, 1000, false}, // a folder others may write in
        {1000, 2000, 040755, 1000, false}, // a folder of another user, who may replace the link
        {2000, 1000, 040755, 1000, false}, // a link of another user in the user's folder
        {1000, 1000, 040755, 0, false},    // a user's link, run as root
    };
    // The stream stays in octal once switched, so it is set back to decimal before the last id is
    // printed.
    for (const TCase& c : cases)
        EXPECT_EQ(SymbolicLinkIsTrusted(c.link_owner, c.folder_owner, c.folder_mode, c.euid), c.trusted)
            << c.link_owner << " " << c.folder_owner << " " << std::oct << c.folder_mode << " " << std::dec
            << c.euid;
}

// The rule is narrower than the one for links: the owner has to be euid exactly, with no exception
// for root, and the write bits for group and others (022) must be clear. Read bits don't matter,
// so 0644 and 0600 both pass. For 0100646 the mask leaves 002, which is refused.
TEST(OwnFileTrust, OnlyTheUsersOwnFilesThatNoOneElseMayWriteAreTrusted) {
    struct TCase {
        uid_t owner;
        mode_t mode;
        uid_t euid;
        bool trusted;
    };
    const TCase cases[] = {
        {1000, 0100644, 1000, true},  // the user's own
        {1000, 0100600, 1000, true},  // the user's own, private
        {0, 0100644, 0, true},        // root's own, run as root
        {1000, 0100664, 1000, false}, // the group may write it
        {1000, 0100646, 1000, false}, // anyone may write it
        {2000, 0100644, 1000, false}, // another user's
        {1000, 0100644, 0, false},    // a user's file, read by root
    };
    for (const TCase& c : cases)
        EXPECT_EQ(OwnFileIsTrusted(c.owner, c.mode, c.euid), c.trusted)
            << c.owner << " " << std::oct << c.mode << " " << std::dec << c.euid;
}

TEST_F(FilesTest, AtomicWriteRefusesALinkInAFolderOthersMayWriteIn) {
    fs::create_directory(fWork / "real");
    SpitFile(fWork / "real/file.txt", "old");
    fs::create_directory(fWork / "shared");
    // Mode 01777, the usual mode of /tmp. The link belongs to the user and is refused all the
    // same, since for a link that is the last part of the path the sticky bit does not count.
    fs::permissions(fWork / "shared", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    fs::create_symlink(fWork / "real/file.txt", fWork / "shared/x.txt");
    UnicodeString error;
    EXPECT_FALSE(WriteFileAtomically(UnicodeFromPath(fWork / "shared/x.txt"), "new", &error));
    EXPECT_NE(Narrow(error).find("shared/x.txt"), std::string::npos) << Narrow(error);
    EXPECT_NE(Narrow(error).find("symbolic link"), std::string::npos) << Narrow(error);
    EXPECT_TRUE(fs::is_symlink(fWork / "shared/x.txt"));
    EXPECT_EQ(SlurpFile(fWork / "real/file.txt"), "old");
    EXPECT_EQ(Names(fWork / "shared"), std::vector<std::string>{"x.txt"});
}

TEST_F(FilesTest, AtomicWriteRefusesALinkOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give a link away to another user";
    fs::create_directory(fWork / "real");
    SpitFile(fWork / "real/file.txt", "old");
    fs::create_symlink(fWork / "real/file.txt", fWork / "link.txt");
    // lchown changes the owner of the link itself. Plain chown would follow it and give away
    // file.txt, and the test would then check something else.
    ASSERT_EQ(::lchown((fWork / "link.txt").c_str(), 65534, 65534), 0);
    UnicodeString error;
    EXPECT_FALSE(WriteFileAtomically(UnicodeFromPath(fWork / "link.txt"), "new", &error));
    EXPECT_NE(Narrow(error).find("link.txt"), std::string::npos) << Narrow(error);
    EXPECT_EQ(SlurpFile(fWork / "real/file.txt"), "old");
    // A trusted link that leads to one of another user is refused at that step.
    fs::create_symlink(fWork / "link.txt", fWork / "own.txt");
    // The path runs own.txt, link.txt, file.txt. The first link passes the check, so refusal here
    // shows that each step is checked and not just the name the caller gave.
    EXPECT_FALSE(WriteFileAtomically(UnicodeFromPath(fWork / "own.txt"), "new", &error));
    EXPECT_EQ(SlurpFile(fWork / "real/file.txt"), "old");
}

TEST_F(FilesTest, AtomicWriteFollowsAChainOfOwnLinks) {
    fs::create_directory(fWork / "real");
    SpitFile(fWork / "real/file.txt", "old");
    // The target is relative to the folder that holds the link, so it means real/file.txt.
    // Resolving it against the work folder or the current directory would miss the file.
    fs::create_symlink("file.txt", fWork / "real/relative.txt");
    fs::create_symlink(fWork / "real/relative.txt", fWork / "link.txt");
    ASSERT_TRUE(WriteFileAtomically(UnicodeFromPath(fWork / "link.txt"), "new"));
    EXPECT_EQ(SlurpFile(fWork / "real/file.txt"), "new");
    EXPECT_TRUE(fs::is_symlink(fWork / "real/relative.txt"));
    EXPECT_EQ(Names(fWork / "real"), (std::vector<std::string>{"file.txt", "relative.txt"}));
}

TEST_F(FilesTest, ASaveRemovesTheTemporaryFilesOfDeadProcesses) {
    const fs::path target = fWork / "result.txt";
    SpitFile(target, "old");
    // The id of a process that is gone.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child at once, without running exit handlers or flushing output buffers
    // copied from the test process.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    // The child has to be reaped before its id is used: until then it remains as a zombie, and its
    // id still counts as an existing process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A temporary file is named with a dot, the target's name, the process id, twelve hex digits
    // and ".tmp". The names below vary one part at a time: the process still runs, the target is
    // another file, or the digits are not hex.
    const std::string dead = ".result.txt." + std::to_string(child) + ".0123456789ab.tmp";
    const std::string alive = ".result.txt." + std::to_string(::getppid()) + ".0123456789ab.tmp";
    // The running process may have another writer open on the same target, so files with its own
    // id must stay as well.
    const std::string own = ".result.txt." + std::to_string(::getpid()) + ".0123456789ab.tmp";
    const std::string other_target = ".other.txt." + std::to_string(child) + ".0123456789ab.tmp";
    const std::string not_ours = ".result.txt." + std::to_string(child) + ".not-a-temp.tmp";
    for (const std::string& name : {dead, alive, own, other_target, not_ours})
        SpitFile(fWork / name, "left over");

    ASSERT_TRUE(WriteFileAtomically(UnicodeFromPath(target), "new"));
    EXPECT_EQ(SlurpFile(target), "new");
    // Of the five files planted only the dead one is gone. The list is sorted because Names
    // returns its result sorted.
    std::vector<std::string> expected{alive, own, other_target, not_ours, "result.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(fWork), expected);
}

TEST_F(FilesTest, FailedWritesKeepTheOldFile) {
    // A folder where the file should be.
    fs::create_directory(fWork / "in_the_way");
    SpitFile(fWork / "in_the_way/inside", "kept");
    UnicodeString error;
    // The folder is not empty, and its content is checked afterwards, so clearing it out of the
    // way to make room would be noticed.
    EXPECT_FALSE(WriteFileAtomically(UnicodeFromPath(fWork / "in_the_way"), "new", &error));
    EXPECT_NE(Narrow(error).find("in_the_way"), std::string::npos) << Narrow(error);
    EXPECT_EQ(SlurpFile(fWork / "in_the_way/inside"), "kept");

    // A device is never replaced.
    EXPECT_FALSE(WriteFileAtomically(u"/dev/null", "new", &error));
    EXPECT_NE(Narrow(error).find("not a regular file"), std::string::npos) << Narrow(error);
    struct stat device {};
    ASSERT_EQ(::stat("/dev/null", &device), 0);
    // A rename over the device could succeed when the tests run as root, so the node itself is
    // checked and not just the return value.
    EXPECT_TRUE(S_ISCHR(device.st_mode));

    // A folder that does not exist.
    EXPECT_FALSE(WriteFileAtomically(UnicodeFromPath(fWork / "no/such/folder/file"), "new", &error));
    EXPECT_NE(Narrow(error).find("no/such/folder/file"), std::string::npos) << Narrow(error);
    EXPECT_NE(Narrow(error).find("No such file"), std::string::npos) << Narrow(error);

    // A write that fails part way (the file-size limit stands in for a full disk).
    const fs::path target = fWork / "result.dat";
    SpitFile(target, "the old result");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write call fails with an error instead, so this has to come before the limit is
    // set.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. A process without privileges may raise it again up to the
    // hard limit, which the restore below relies on.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Of the 100000 bytes at most 4096 fit. The result is only stored here, and the checks wait
    // until limit and handler are back, because the limit holds for the whole process, including a
    // log file the tests may write.
    bool written = WriteFileAtomically(UnicodeFromPath(target), std::string(100000, 'n'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_NE(Narrow(error).find("result.dat"), std::string::npos) << Narrow(error);
    EXPECT_EQ(SlurpFile(target), "the old result");
    // Covers every case above at once: no temporary file is left from the broken write, and the
    // missing folder "no" was not created on the way.
    EXPECT_EQ(Names(fWork), (std::vector<std::string>{"in_the_way", "result.dat"}));
}

TEST_F(FilesTest, ReadingAFifoRefusesWithoutWaiting) {
    // No one writes to the FIFO: a blocking open would wait for ever.
    const fs::path fifo = fWork / "settings.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string bytes;
    UnicodeString error;
    // If the open ever blocked, this test would hang instead of reporting a failed check.
    EXPECT_FALSE(ReadWholeFile(UnicodeFromPath(fifo), bytes, &error));
    EXPECT_NE(Narrow(error).find("settings.ini"), std::string::npos) << Narrow(error);
    EXPECT_NE(Narrow(error).find("not a regular file"), std::string::npos) << Narrow(error);
}

TEST_F(FilesTest, AReplacedFileKeepsOnlyItsReadAndWriteBits) {
    const fs::path target = fWork / "tool";
    SpitFile(target, "old");
    // 06777 is setuid and setgid plus all permissions. Of these only 0666 may carry over: new
    // content must not inherit the right to run, let alone to run as the owner or group of the old
    // file.
    ASSERT_EQ(::chmod(target.c_str(), 06777), 0);
    ASSERT_TRUE(WriteFileAtomically(UnicodeFromPath(target), "new"));
    EXPECT_EQ(SlurpFile(target), "new");
    EXPECT_EQ(Mode(target), 0666);
}

TEST_F(FilesTest, AFileOfAnotherUserIsReplacedOnlyWhenTheUserSaysSo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give a file away to another user";
    const fs::path target = fWork / "theirs.txt";
    SpitFile(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    // Ownership passes to the dialog service on the next line. This pointer is only borrowed, to
    // script the answers and read the questions, and must not be used after the service is
    // replaced at the end.
    auto* dialogs = new TScriptedDialogService;
    SetDialogService(std::unique_ptr<TDialogService>(dialogs));
    // With No the write fails, the old content stays and the question is recorded once. The same
    // call with Yes then goes through, so the answer alone decides.
    dialogs->Answers = {TModalResult::No};
    UnicodeString error;
    EXPECT_FALSE(WriteFileAtomically(UnicodeFromPath(target), "new", &error));
    EXPECT_NE(Narrow(error).find("another user"), std::string::npos) << Narrow(error);
    EXPECT_EQ(SlurpFile(target), "old");
    ASSERT_EQ(dialogs->Asked.size(), 1u);
    EXPECT_NE(Narrow(dialogs->Asked[0].Request.Text).find("theirs.txt"), std::string::npos);
    dialogs->Answers = {TModalResult::Yes};
    EXPECT_TRUE(WriteFileAtomically(UnicodeFromPath(target), "new", &error)) << Narrow(error);
    EXPECT_EQ(SlurpFile(target), "new");
    SetDialogService(nullptr);
}

// A link to a folder in a folder that others may write in, on the way to the file written.
TEST_F(FilesTest, AtomicWriteRefusesAPlantedLinkToAFolderOnTheWay) {
    fs::create_directory(fWork / "victim");
    SpitFile(fWork / "victim/victim.txt", "old");
    fs::create_directory(fWork / "shared");
    // Not sticky: anyone may replace what is in it, the user's own links too.
    fs::permissions(fWork / "shared", fs::perms::all, fs::perm_options::replace);
    // The link sits in the middle of the path, and the last part, victim.txt, is a regular file.
    // Looking only at the last part would let the write through into the victim folder.
    fs::create_directory_symlink(fWork / "victim", fWork / "shared/mdir");
    UnicodeString error;
    EXPECT_FALSE(WriteFileAtomically(UnicodeFromPath(fWork / "shared/mdir/victim.txt"), "new", &error));
    EXPECT_NE(Narrow(error).find("symbolic link"), std::string::npos) << Narrow(error);
    EXPECT_EQ(SlurpFile(fWork / "victim/victim.txt"), "old");
    EXPECT_EQ(Names(fWork / "victim"), std::vector<std::string>{"victim.txt"});
    // A link in a folder no one else may write in is followed as before.
    fs::create_directory_symlink(fWork / "victim", fWork / "own");
    EXPECT_TRUE(WriteFileAtomically(UnicodeFromPath(fWork / "own/victim.txt"), "new", &error)) << Narrow(error);
    EXPECT_EQ(SlurpFile(fWork / "victim/victim.txt"), "new");
}

TEST_F(FilesTest, AtomicWriteRefusesAFolderLinkOfAnotherUserInAStickyFolder) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give a link away to another user";
    fs::create_directory(fWork / "victim");
    SpitFile(fWork / "victim/victim.txt", "old");
    fs::create_directory(fWork / "tmp");
    fs::permissions(fWork / "tmp", fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    fs::create_directory_symlink(fWork / "victim", fWork / "tmp/mdir");
    // Both links lie in the same folder and lead to the same place, so their owner is the only
    // difference. An own link to a folder passes in a sticky folder, whereas a link that is the
    // last part of the path is refused there even when it is the user's own.
    fs::create_directory_symlink(fWork / "victim", fWork / "tmp/own");
    ASSERT_EQ(::lchown((fWork / "tmp/mdir").c_str(), 65534, 65534), 0);
    UnicodeString error;
    EXPECT_FALSE(WriteFileAtomically(UnicodeFromPath(fWork / "tmp/mdir/victim.txt"), "new", &error));
    EXPECT_NE(Narrow(error).find("tmp/mdir/victim.txt"), std::string::npos) << Narrow(error);
    EXPECT_NE(Narrow(error).find("symbolic link"), std::string::npos) << Narrow(error);
    EXPECT_EQ(SlurpFile(fWork / "victim/victim.txt"), "old");
    // The user's own link there cannot be replaced by others (the folder is sticky).
    EXPECT_TRUE(WriteFileAtomically(UnicodeFromPath(fWork / "tmp/own/victim.txt"), "new", &error))
        << Narrow(error);
    EXPECT_EQ(SlurpFile(fWork / "victim/victim.txt"), "new");
}

TEST_F(FilesTest, FailedWriteInAReadOnlyFolder) {
    // Permissions do not bind the superuser: as root the write runs as a plain user.
    std::string why;
    const bool ran = RunAsPlainUser(
        fRoot,
        [&] {
            // Made inside the callback so that folder and file belong to the user the write runs
            // as. Otherwise the refusal could come from the owner check and not from the
            // permissions.
            fs::create_directory(fWork / "locked");
            SpitFile(fWork / "locked/file", "old");
            // Takes away only the right to write in the folder; the file keeps its own mode. The
            // write still fails because a temporary file has to be created beside the target. The
            // read bit stays so that Names can list the folder.
            fs::permissions(fWork / "locked", fs::perms::owner_read | fs::perms::owner_exec,
                            fs::perm_options::replace);
            UnicodeString error;
            EXPECT_FALSE(WriteFileAtomically(UnicodeFromPath(fWork / "locked/file"), "new", &error));
            EXPECT_NE(Narrow(error).find("Permission denied"), std::string::npos) << Narrow(error);
            EXPECT_NE(Narrow(error).find("locked/file"), std::string::npos) << Narrow(error);
            EXPECT_EQ(SlurpFile(fWork / "locked/file"), "old");
            EXPECT_EQ(Names(fWork / "locked"), std::vector<std::string>{"file"});
        },
        &why);
    // The callback could not be run as a plain user, so none of its checks took place. Skipping
    // with the reason keeps that from passing as success.
    if (!ran)
        GTEST_SKIP() << why;
}

TEST_F(FilesTest, AtomicWriterInPieces) {
    const fs::path target = fWork / "export.txt";
    SpitFile(target, "old");
    {
        // The inner scope is the point of this part: the writer is destroyed at its end without a
        // Commit, and its destructor has to remove the temporary file.
        TAtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(UnicodeFromPath(target)));
        ASSERT_TRUE(writer.Write("part one, "));
        EXPECT_EQ(Names(fWork).size(), 2u); // the target and the temporary file
        // Dropped without Commit: nothing changes.
    }
    EXPECT_EQ(SlurpFile(target), "old");
    EXPECT_EQ(Names(fWork), std::vector<std::string>{"export.txt"});

    TAtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(UnicodeFromPath(target)));
    ASSERT_TRUE(writer.Write("part one, "));
    ASSERT_TRUE(writer.Write("part two"));
    // Both pieces are written by now, yet readers still see the old content. The target changes in
    // one step at Commit.
    EXPECT_EQ(SlurpFile(target), "old");
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(SlurpFile(target), "part one, part two");
    EXPECT_FALSE(writer.IsOpen());
    // Commit closes the writer, and a later Write reports failure instead of adding to the file
    // now in place.
    EXPECT_FALSE(writer.Write("more"));
    EXPECT_EQ(Names(fWork), std::vector<std::string>{"export.txt"});
}

} // namespace
} // namespace phrasel

/*
 * These tests drive a real shared library, built as a sample, through the wrapper that loads user
 * filters. A filter's answer is checked from outside, and TSampleProbe opens the same library to
 * read what actually arrived there. The fixture replaces the dialogs with a scripted service, so
 * warnings can be counted instead of shown. Later tests cover libraries that cannot be used, and
 * the settings that choose one.
 */
#include "platform/user_filter.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

const UnicodeString kSample = UTF8ToUnicode(PHRASEL_USER_FILTER_SAMPLE);

// The sample library's record of its last call, read through its own exports.
struct TSampleProbe {
    // Opening a library that is already loaded gives the same instance with one more reference.
    // The probe therefore sees the variables that the filter's calls have changed, not those of a
    // second copy.
    TSampleProbe() {
        handle = ::dlopen(PHRASEL_USER_FILTER_SAMPLE, RTLD_NOW | RTLD_LOCAL);
        // After a failed load the function pointers stay null, and Ready reports it.
        if (!handle)
            return;
        // dlsym gives an untyped address, so the compiler cannot check these signatures. They have
        // to be kept in step with the sample library by hand.
        calls = reinterpret_cast<int32_t (*)()>(::dlsym(handle, "SampleFilterCalls"));
        argument = reinterpret_cast<uint32_t (*)(int32_t)>(::dlsym(handle, "SampleFilterArgument"));
        line = reinterpret_cast<const char16_t* (*)()>(::dlsym(handle, "SampleFilterLine"));
        narrow_line = reinterpret_cast<const char* (*)()>(::dlsym(handle, "SampleFilterNarrowLine"));
        file_name = reinterpret_cast<const char16_t* (*)()>(::dlsym(handle, "SampleFilterFileName"));
        reset = reinterpret_cast<void (*)()>(::dlsym(handle, "SampleFilterReset"));
    }
    ~TSampleProbe() {
        // Gives back only the probe's own reference. Pointers fetched through the handle must not
        // be used after this.
        if (handle)
            ::dlclose(handle);
    }
    // The handle needs no test of its own, since the pointers can be set only after a successful
    // load.
    bool Ready() const { return calls && argument && line && narrow_line && file_name && reset; }

    void* handle = nullptr;
    int32_t (*calls)() = nullptr;
    uint32_t (*argument)(int32_t) = nullptr;
    const char16_t* (*line)() = nullptr;
    const char* (*narrow_line)() = nullptr;
    const char16_t* (*file_name)() = nullptr;
    void (*reset)() = nullptr;
};

class UserFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDialogsForTests();
        // A library that fails to load is reported once, so the memory of earlier reports has to
        // go, or a test expecting a warning could miss it.
        ResetUserFilterReportsForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        // The raw pointer is taken before the move, which empties the unique_ptr. The dialog
        // module owns the service from then on, and fDialogs must not be used once the service has
        // been replaced or reset.
        fDialogs = service.get();
        SetDialogService(std::move(service));
    }
    void TearDown() override {
        ResetDialogsForTests();
        ResetUserFilterReportsForTests();
    }
    TScriptedDialogService* fDialogs = nullptr;
};

TEST_F(UserFilterTest, SampleFilterKeepsDropsAndFails) {
    UnicodeString error;
    auto filter = TUserFilterLibrary::Open(kSample, &error);
    ASSERT_TRUE(filter) << UnicodeToUTF8(error);
    struct TCase {
        UnicodeString line;
        bool unicode;
        bool kept;
    };
    // A line on which the library fails is expected to be left out, just like one it drops. Each
    // outcome is tried in both widths.
    const TCase cases[] = {
        {u"a plain line", true, true},           {u"a line to DROP here", true, false},
        {u"a line that will FAIL", true, false}, {u"a plain line", false, true},
        {u"DROP this one", false, false},        {u"FAIL this one", false, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(filter->KeepsLine(c.line, c.unicode, 1252, 3, 4, 100, 0x0409, u"/texts/a.txt"), c.kept)
            << UnicodeToUTF8(c.line) << (c.unicode ? " (UTF-16)" : " (8-bit)");
}

TEST_F(UserFilterTest, ArgumentsReachTheLibraryInTheirOrderAndForm) {
    auto filter = TUserFilterLibrary::Open(kSample, nullptr);
    ASSERT_TRUE(filter);
    TSampleProbe probe;
    ASSERT_TRUE(probe.Ready());
    // The counters live in the library and may still hold calls from elsewhere, so they are
    // cleared before counting starts.
    probe.reset();

    // 70000 does not fit in 16 bits. Cut down to that width it would arrive as 4464, so the check
    // on argument 2 proves the full number gets through.
    EXPECT_TRUE(filter->KeepsLine(u"the café line", true, 1252, 4, 4, 70000, 0x0809, u"/texts/é.txt"));
    EXPECT_EQ(probe.calls(), 1);
    EXPECT_EQ(probe.argument(0), 4u);
    EXPECT_EQ(probe.argument(1), 4u);
    EXPECT_EQ(probe.argument(2), 70000u);
    EXPECT_EQ(probe.argument(3), 0x0809u);
    // The Unicode flag arrives as 16 bits all set, not as 1. The word function further down gets
    // -1 for the same purpose.
    EXPECT_EQ(probe.argument(4), 65535u);
    EXPECT_EQ(UnicodeString(probe.line()), u"the café line");
    EXPECT_EQ(UnicodeString(probe.file_name()), u"/texts/é.txt");

    // An 8-bit line is handed over in the list's code page.
    EXPECT_TRUE(filter->KeepsLine(u"the café line", false, 1252, 4, 4, 7, 0x0409, u"/texts/a.txt"));
    EXPECT_EQ(probe.calls(), 2);
    EXPECT_EQ(probe.argument(4), 0u);
    // In code page 1252 the é is the single byte E9, where UTF-8 would take two.
    EXPECT_EQ(std::string(probe.narrow_line()), "the caf\xE9 line");
}

// The word list's function: kept, changed, dropped and failed words, in both widths, with the
// locale and the Unicode flag as the library receives them.
TEST_F(UserFilterTest, WordlistFunctionKeepsChangesAndDropsWords) {
    UnicodeString error;
    auto filter = TUserFilterLibrary::Open(kSample, &error, kWordlistFilterSymbol);
    ASSERT_TRUE(filter) << UnicodeToUTF8(error);
    TSampleProbe probe;
    ASSERT_TRUE(probe.Ready());
    // The probe does not hold the word exports, so they are looked up through its handle and are
    // good only as long as the probe lives.
    auto calls = reinterpret_cast<int32_t (*)()>(::dlsym(probe.handle, "SampleWordCalls"));
    auto argument = reinterpret_cast<int32_t (*)(int32_t)>(::dlsym(probe.handle, "SampleWordArgument"));
    auto narrow = reinterpret_cast<const char* (*)()>(::dlsym(probe.handle, "SampleWordNarrowWord"));
    ASSERT_TRUE(calls && argument && narrow);
    probe.reset();
    struct TCase {
        UnicodeString word;
        bool unicode;
        bool kept;
        UnicodeString answer;
    };
    const TCase cases[] = {
        {u"café", true, true, u"café"},     {u"café", false, true, u"café"},  {u"colour", true, true, u"color"},
        {u"centre", false, true, u"center"}, {u"drop", true, false, u""},     {u"drop", false, false, u""},
        {u"throw", true, false, u""},        {u"throw", false, false, u""},
    };
    int32_t expected_calls = 0;
    for (const TCase& c : cases) {
        // The starting text differs from all the expected answers. A kept word such as café must
        // therefore be written to the answer even when the library leaves it as it was.
        UnicodeString answer = u"unchanged";
        EXPECT_EQ(filter->ChangeWord(c.word, c.unicode, 1252, 0x0809, &answer), c.kept) << UnicodeToUTF8(c.word);
        // For a word that is not kept, the content of the answer is left open.
        if (c.kept) {
            EXPECT_EQ(answer, c.answer) << UnicodeToUTF8(c.word);
        }
        // One call per word, including words that are dropped or fail, with no retry.
        EXPECT_EQ(calls(), ++expected_calls);
        EXPECT_EQ(argument(0), 0x0809);
        EXPECT_EQ(argument(1), c.unicode ? -1 : 0);
    }
    UnicodeString answer;
    ASSERT_TRUE(filter->ChangeWord(u"naïve", false, 1252, 0x0409, &answer));
    EXPECT_EQ(std::string(narrow()), "na\xEFve") << "an 8-bit word goes over in the list's code page";

    // Opened for the concordance's function, the library leaves words alone.
    auto lines = TUserFilterLibrary::Open(kSample, nullptr);
    ASSERT_TRUE(lines);
    ASSERT_TRUE(lines->ChangeWord(u"drop", true, 1252, 0x0409, &answer));
    EXPECT_EQ(answer, u"drop");
}

TEST_F(UserFilterTest, MissingLibraryIsAClearErrorReportedOnce) {
    testing_support::TTempFolder folder;
    // The folder is new and empty, so the file is certain to be absent.
    const UnicodeString name = UnicodeFromPath(folder.Path() / "no_such_filter.so");
    UnicodeString error;
    EXPECT_FALSE(TUserFilterLibrary::Open(name, &error));
    EXPECT_NE(error.find(name), UnicodeString::npos) << UnicodeToUTF8(error);
    EXPECT_NE(UnicodeToUTF8(error).find("No such file"), std::string::npos) << UnicodeToUTF8(error);

    EXPECT_FALSE(AcquireUserFilter(name));
    // The second attempt fails just as the first did but adds no dialog, so one warning stands for
    // both.
    EXPECT_FALSE(AcquireUserFilter(name));
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_EQ(fDialogs->Asked[0].Request.Type, TMsgDlgType::Warning);
    EXPECT_NE(fDialogs->Asked[0].Request.Text.find(name), UnicodeString::npos);
}

TEST_F(UserFilterTest, FileThatIsNoLibraryIsRefused) {
    testing_support::TTempFolder folder;
    const auto path = folder.Path() / "filter.so";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the library is opened.
    std::ofstream(path) << "not a library";
    UnicodeString error;
    EXPECT_FALSE(TUserFilterLibrary::Open(UnicodeFromPath(path), &error));
    EXPECT_NE(error.find(UnicodeFromPath(path)), UnicodeString::npos) << UnicodeToUTF8(error);
}

TEST_F(UserFilterTest, LibraryWithoutTheFunctionIsRefused) {
    Dl_info info{};
    // Asks the loader which file holds cos. That gives the path of a genuine library that loads
    // but has no filter function. The inner cast picks one overload of cos, whose address would
    // otherwise be ambiguous.
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    const UnicodeString name = UTF8ToUnicode(info.dli_fname);
    UnicodeString error;
    EXPECT_FALSE(TUserFilterLibrary::Open(name, &error));
    EXPECT_NE(UnicodeToUTF8(error).find("HandleConcordanceLine"), std::string::npos) << UnicodeToUTF8(error);
    // The error names the function that was asked for, so it changes with the symbol.
    EXPECT_FALSE(TUserFilterLibrary::Open(name, &error, kWordlistFilterSymbol));
    EXPECT_NE(UnicodeToUTF8(error).find("WordlistChangeWord"), std::string::npos) << UnicodeToUTF8(error);
}

TEST_F(UserFilterTest, SettingsChooseTheLibraryAndHoldersShareIt) {
    // The temporary home comes first, before the settings library is installed and written to.
    testing_support::TTempHome home;
    InstallSettingsLibrary(nullptr);
    EXPECT_FALSE(AcquireUserFilterFromSettings()) << "no filter unless the settings ask for one";
    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("run", "user_filter_library", kSample));
    // A path alone is not enough: the switch set on the next line is needed as well, and until
    // then the answer is an empty pointer.
    EXPECT_FALSE(AcquireUserFilterFromSettings());
    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("run", "use_user_filter", u"true"));
    auto first = AcquireUserFilterFromSettings();
    auto second = AcquireUserFilterFromSettings();
    ASSERT_TRUE(first);
    // Two requests for the same function share one object.
    EXPECT_EQ(first.get(), second.get());
    auto words = AcquireUserFilterFromSettings(kWordlistFilterSymbol);
    ASSERT_TRUE(words);
    EXPECT_NE(words.get(), first.get()) << "each function is held apart";
    // Having no filter chosen is a normal state, so the two empty answers above raised no warning.
    EXPECT_TRUE(fDialogs->Asked.empty());
    first.reset();
    second.reset();
    InstallSettingsLibrary(nullptr);
}

} // namespace
} // namespace phrasel

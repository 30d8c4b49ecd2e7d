// The output helpers: the clipboard's retries, the desktop opener with the .htm/.html fallback and
// a refused opening reported, and the word cloud's ring points.

#include "grid/output_helpers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

TEST(ClipboardRetriesTest, AHeldClipboardIsTriedAgainThenReportedAsItStays) {
    // The setter refuses the first failures calls. With 2 the third call succeeds; with 1000 the
    // helper gives up after its third attempt.
    struct Case {
        int32_t failures;
        bool set;
        int32_t attempts;
    } cases[] = {{0, true, 1}, {2, true, 3}, {1000, false, 3}};
    for (const Case& c : cases) {
        int32_t attempts = 0;
        UnicodeString got;
        const TClipboardSetter set = [&](UnicodeStringView text) {
            ++attempts;
            if (attempts <= c.failures)
                return false;
            got = UnicodeString(text);
            return true;
        };
        UnicodeString error;
        EXPECT_EQ(SetClipboardTextWithRetries(set, u"w1\tw2", error, std::chrono::milliseconds(1)), c.set);
        EXPECT_EQ(attempts, c.attempts);
        // After giving up, the text was never taken and the error is filled. A late success leaves
        // the error empty, even though earlier attempts failed.
        EXPECT_EQ(got, c.set ? u"w1\tw2" : u"");
        EXPECT_EQ(UnicodeToUTF8(error), c.set ? "" : "Cannot set clipboard");
    }
}

class OpenFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        script = new TScriptedDialogService;
        // The dialog service takes ownership; the raw pointer is kept only to script answers and
        // read requests, and must not be used after TearDown.
        SetDialogService(std::unique_ptr<TDialogService>(script));
    }
    void TearDown() override { ResetDialogsForTests(); }
    // The temporary stream is closed at the end of its statement, so the file is on disk before
    // its name is returned.
    UnicodeString Make(const char* name) {
        std::ofstream(home.Root() / name) << "x";
        return Name(name);
    }
    UnicodeString Name(const char* name) const { return UTF8ToUnicode((home.Root() / name).string()); }
    // Filters out other kinds of dialog, so an error message is not counted as an opening.
    std::vector<std::string> Opened() const {
        std::vector<std::string> v;
        for (const auto& a : script->Asked)
            if (a.Kind == TScriptedDialogService::TAskKind::Open)
                v.push_back(UnicodeToUTF8(a.Request.Text));
        return v;
    }
    testing_support::TTempHome home;
    TScriptedDialogService* script = nullptr;
};

TEST_F(OpenFileTest, AMissingHtmFileOpensItsHtmlNamesakeAndNothingElseIsGuessed) {
    const UnicodeString html = Make("report.html");
    EXPECT_TRUE(OpenExistingFile(nullptr, Name("report.htm")));
    EXPECT_EQ(Opened(), std::vector<std::string>{UnicodeToUTF8(html)});
    // Cleared so that the emptiness check below covers the three refusals alone. report.txt is
    // refused although report.html exists, because only .htm falls back.
    script->Asked.clear();
    EXPECT_FALSE(OpenExistingFile(nullptr, Name("missing.htm")));
    EXPECT_FALSE(OpenExistingFile(nullptr, Name("report.txt")));
    EXPECT_FALSE(OpenExistingFile(nullptr, u""));
    EXPECT_TRUE(script->Asked.empty());
    const UnicodeString text = Make("list.txt");
    EXPECT_TRUE(OpenExistingFile(nullptr, text));
    EXPECT_EQ(Opened().back(), UnicodeToUTF8(text));
}

TEST_F(OpenFileTest, TheTextEditorIsTheDesktopsAndAFailureIsReported) {
    const UnicodeString text = Make("notes.txt");
    EXPECT_TRUE(OpenInTextEditor(nullptr, text));
    EXPECT_EQ(Opened(), std::vector<std::string>{UnicodeToUTF8(text)});
    script->OpenSucceeds = false;
    script->Asked.clear();
    EXPECT_FALSE(OpenInTextEditor(nullptr, text));
    // The failed opening is request 0 and the message about it request 1. The assertion stops the
    // test before index 1 could be read from a shorter list.
    ASSERT_EQ(script->Asked.size(), 2u);
    EXPECT_NE(UnicodeToUTF8(script->Asked[1].Request.Text).find("text editor"), std::string::npos);
    // A missing file is reported, not opened.
    script->Asked.clear();
    EXPECT_FALSE(OpenInTextEditor(nullptr, Name("gone.txt")));
    EXPECT_TRUE(Opened().empty());
    // With no opening recorded, the single request left is the report.
    EXPECT_EQ(script->Asked.size(), 1u);
}

// With four points the angle grows by 90 degrees, starting straight below the centre, as y grows
// downwards. Points 0 and 2 lie 10 pixels from the centre, points 1 and 3 lie 12.
TEST(RingPointTest, EvenPointsOnTheRingAndOddOnesFurtherOut) {
    const TPixelPoint c{100, 100};
    EXPECT_EQ(RingPoint(0, 4, 10, c), (TPixelPoint{100, 110}));
    EXPECT_EQ(RingPoint(1, 4, 10, c), (TPixelPoint{112, 100}));
    EXPECT_EQ(RingPoint(2, 4, 10, c), (TPixelPoint{100, 90}));
    EXPECT_EQ(RingPoint(3, 4, 10, c), (TPixelPoint{88, 100}));
}

} // namespace
} // namespace phrasel

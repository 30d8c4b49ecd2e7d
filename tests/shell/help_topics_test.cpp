// Tests of help topics: contexts to manual pages, the pages present in docs/manual, the access
// modes of the settings and the best context up a chain of controls.

#include "shell/help_topics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/codepage.h"
#include "platform/settings_library.h"
#include "shell/menu_data_module.h"
#include "tests/shell/menu_fixture.h"

namespace phrasel {
namespace {

// Checks how a numeric help context turns into a manual page and how that page reaches the user.
// The pure lookups are called directly, while the fixture tests write settings, call the help
// handler and then read what a recording viewer and the shown messages hold. The access mode
// decides the route: a local page file, an address, or nothing. The settings must be written
// before the call they are meant to steer. This path leads to the source tree's manual, which
// serves both as the reference for the page files and as the folder expected when no other manual
// is found.
const std::filesystem::path kManual = std::filesystem::path(PHRASEL_FIXTURES_DIR) / ".." / ".." / "docs" / "manual";

class TRecordingViewer : public THelpViewer {
public:
    // Records the request before returning the scripted result, so a test that sets Succeeds to
    // false can still see which page was asked for.
    bool OpenManualPage(UnicodeStringView file_name) override {
        Pages.emplace_back(file_name);
        return Succeeds;
    }
    bool OpenAddress(UnicodeStringView address) override {
        Addresses.emplace_back(address);
        return Succeeds;
    }
    std::vector<UnicodeString> Pages, Addresses;
    bool Succeeds = true;
};

class HelpTopicsTest : public testing_support::TMenuTest {
protected:
    // The assertion needs a function returning void, and on failure it leaves only this helper, so
    // the calling test goes on.
    static void Set(std::string_view key, UnicodeStringView value) {
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", key, value));
    }
    TRecordingViewer viewer;
};

TEST(HelpTopicOfContextTest, KnownContextsGiveTheirPagesAndOthersTheDefault) {
    EXPECT_EQ(HelpTopicOfContext(1000), u"getting_started");
    // 999 and 1005 lie close to the known 1000 and 0 far from it; they get the default page, which
    // is also the page of 1000.
    EXPECT_EQ(HelpTopicOfContext(999), u"getting_started");
    EXPECT_EQ(HelpTopicOfContext(1005), u"getting_started");
    EXPECT_EQ(HelpTopicOfContext(0), u"getting_started");
    EXPECT_EQ(HelpTopicOfContext(2150), u"collocates");
    EXPECT_EQ(HelpTopicOfContext(1360), u"saving_and_exporting");
    EXPECT_EQ(HelpTopicOfContext(5610), u"sorting"); // the last row
}

TEST(HelpTopicOfContextTest, TableSortedUniqueAndEveryPageWritten) {
    auto table = HelpTopicTable();
    std::set<UnicodeStringView> pages(HelpTopicPages().begin(), HelpTopicPages().end());
    std::set<UnicodeStringView> used;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i > 0) {
            // Strictly less proves two things at once: the rows are in ascending order and no
            // context occurs twice.
            EXPECT_LT(table[i - 1].context, table[i].context);
        }
        EXPECT_TRUE(pages.count(table[i].page)) << UnicodeToUTF8(table[i].page);
        used.insert(table[i].page);
    }
    EXPECT_EQ(used, pages); // every page is reached from some context
    for (UnicodeStringView page : pages)
        EXPECT_TRUE(std::filesystem::is_regular_file(kManual / (UnicodeToUTF8(page) + ".htm"))) << UnicodeToUTF8(page);
}

TEST_F(HelpTopicsTest, ModeZeroOpensThePageOfTheManualFolder) {
    EXPECT_TRUE(HandleAHelpFileChoice(2150, &viewer));
    ASSERT_EQ(viewer.Pages.size(), 1u);
    // Compares the identity of the files and not their spelling, because the two paths may reach
    // the same file through different ".." steps.
    EXPECT_TRUE(std::filesystem::equivalent(UnicodeToUTF8(viewer.Pages[0]), kManual / "collocates.htm"));
    EXPECT_TRUE(viewer.Addresses.empty());
    EXPECT_TRUE(Shown().empty());
    // A browser that fails is reported with the page.
    viewer.Succeeds = false;
    // The result is still true when the viewer fails, so it does not tell whether the page was
    // opened; the message does.
    EXPECT_TRUE(HandleAHelpFileChoice(1000, &viewer));
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_NE(Shown()[0].find(u"getting_started.htm with the browser"), UnicodeString::npos);
}

TEST_F(HelpTopicsTest, ModeOneOpensTheAddressOfThePage) {
    Set("help_access_mode", u"1");
    Set("help_address", u"https://manual.invalid/phrasel");
    EXPECT_EQ(OnlineHelpPage(1000), u"https://manual.invalid/phrasel/getting_started.htm");
    // In this mode the result is false even though the viewer succeeded, unlike the page mode,
    // which gives true.
    EXPECT_FALSE(HandleAHelpFileChoice(1000, &viewer));
    EXPECT_EQ(viewer.Addresses, (std::vector<UnicodeString>{u"https://manual.invalid/phrasel/getting_started.htm"}));
    EXPECT_TRUE(viewer.Pages.empty());
    // Without an address of its own, the installed manual's file address.
    Set("help_address", u"");
    const UnicodeString address = OnlineHelpPage(2070);
    EXPECT_EQ(address.rfind(u"file:///", 0), 0u);
    // 25 is the length of the expected ending: 8 for "/manual/", 13 for "search_syntax" and 4 for
    // ".htm".
    EXPECT_EQ(address.substr(address.size() - 25), u"/manual/search_syntax.htm");
}

TEST_F(HelpTopicsTest, ManualFoundBesideTheInstalledProgramOrWhereTheSettingsSay) {
    const std::filesystem::path root(Folder());
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "share" / "phrasel" / "manual");
    // The temporary stream closes at the end of this statement, so the page is on disk before the
    // folder is looked up.
    std::ofstream(root / "share" / "phrasel" / "manual" / "getting_started.htm") << "<html></html>";
    EXPECT_EQ(ManualFolder(UTF8ToUnicode((root / "bin").string())),
              UTF8ToUnicode((root / "bin").string() + "/../share/phrasel/manual/"));
    // Without an installed manual, the source tree's.
    const UnicodeString source = ManualFolder(u"/nonexistent/bin");
    EXPECT_TRUE(std::filesystem::equivalent(UnicodeToUTF8(source), kManual));
    // The settings' folder comes first when it holds the pages.
    Set("help_file", UTF8ToUnicode((root / "share" / "phrasel" / "manual").string()));
    EXPECT_EQ(ManualFolder(u"/nonexistent/bin"), UTF8ToUnicode((root / "share" / "phrasel" / "manual").string() + "/"));
    // The root exists but has no page directly in it, only the bin and share folders, so the
    // setting is passed over and the source tree's manual is used again.
    Set("help_file", UTF8ToUnicode(root.string()));
    EXPECT_EQ(ManualFolder(u"/nonexistent/bin"), source);
}

TEST_F(HelpTopicsTest, MissingManualPageIsReportedWithItsName) {
    Set("help_file", UTF8ToUnicode(Folder()));
    SetProgramFolder(u"");
    const std::filesystem::path root(Folder());
    // This one page makes the folder count as a manual. Without it the search would move on to the
    // source tree, where collocates.htm exists, and nothing would be missing.
    std::ofstream(root / "getting_started.htm") << "<html></html>";
    EXPECT_TRUE(HandleAHelpFileChoice(2150, &viewer));
    EXPECT_TRUE(viewer.Pages.empty());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_NE(Shown()[0].find(u"collocates.htm"), UnicodeString::npos);
}

TEST_F(HelpTopicsTest, OtherModesShowNothing) {
    Set("help_access_mode", u"2");
    EXPECT_FALSE(HandleAHelpFileChoice(1000, &viewer));
    EXPECT_TRUE(viewer.Pages.empty());
    EXPECT_TRUE(viewer.Addresses.empty());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(HelpTopicsTest, DataModuleShowsTheContextHelpItemsContext) {
    TDataModuleQuillBench module(true);
    // The module is handed a plain pointer; the viewer belongs to the fixture and so outlives the
    // module, which is local to the test.
    module.SetHelpViewer(&viewer);
    module.WhatsThisHelpContext = 1360;
    module.WhatsThis1Click();
    ASSERT_EQ(viewer.Pages.size(), 1u);
    EXPECT_NE(viewer.Pages[0].find(u"saving_and_exporting.htm"), UnicodeString::npos);
}

TEST(BestHelpContextTest, FirstContextAboveZeroUpTheParents) {
    EXPECT_EQ(BestHelpContext(std::vector<int32_t>{0, 0, 4380}), 4380);
    // The list runs from the innermost control outwards, so 2150 wins over the parent's 4380.
    EXPECT_EQ(BestHelpContext(std::vector<int32_t>{2150, 0, 4380}), 2150);
    EXPECT_EQ(BestHelpContext(std::vector<int32_t>{}), 1000); // no control under the mouse
    EXPECT_EQ(BestHelpContext(std::vector<int32_t>{0, -5}), -5); // none above 0: the topmost's
}

} // namespace
} // namespace phrasel

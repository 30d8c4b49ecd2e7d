// The "Modify Source Texts" dialog's model: the wanted kind and its page, the undo list read from
// the log (comments passed over, the latest stamp shown), the selections by initials and by date,
// the undo of the checked changes only (also in a text whose name holds a comma), and what the
// caller asks of the list after OK.

#include "shell/modify_source_texts_model.h"

#include <fstream>

#include <gtest/gtest.h>

#include "framework/result_list.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/temp_home.h"
#include "text/modify_source_texts.h"

namespace phrasel {
namespace {

using testing_support::TTempFolder;

std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ModifySourceTextsModelTest : public ::testing::Test {
protected:
    UnicodeString LogName() const { return UnicodeFromPath(fFolder.Path() / "log.txt"); }
    UnicodeString Text(const char* name, const std::string& bytes) const {
        const std::filesystem::path file = fFolder.Path() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return UnicodeFromPath(file);
    }
    // Inserts a Set tag into a text and logs it, as a dated run does.
    void SetTag(const UnicodeString& file, UnicodeStringView tag_text, int64_t position, UnicodeStringView initials,
                UnicodeStringView stamp) const {
        UnicodeString tag(tag_text);
        ASSERT_GT(InsertTagIntoFile(file, tag, position, 1252), 0);
        UnicodeString log_tag;
        ASSERT_TRUE(AppendModificationLogLine(LogName(), tag, file, initials, stamp, u"", position,
                                              TModifySourceTexts::mst_set, log_tag));
    }

    TTempFolder fFolder;
};

TEST_F(ModifySourceTextsModelTest, TheWantedKindChoosesItsPage) {
    struct TCase {
        int32_t command;
        TModifySourceTexts kind;
        int32_t page;
    };
    const TCase cases[] = {{141, TModifySourceTexts::mst_set, kModifyPageSet},
                           {142, TModifySourceTexts::mst_search_word, kModifyPageSearchPhrase},
                           {143, TModifySourceTexts::mst_undo, kModifyPageUndo}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.command);
        TModifySourceTextsModel model(LogName());
        model.active_page = -1;
        EXPECT_EQ(TModifySourceTextsModel::KindOfCommand(c.command), c.kind);
        model.SetModification_Wanted(TModifySourceTextsModel::KindOfCommand(c.command));
        EXPECT_EQ(model.active_page, c.page);
        EXPECT_EQ(model.Modification_Wanted(), c.kind);
        // "none" stores the kind and leaves the page.
        model.SetModification_Wanted(TModifySourceTexts::mst_none);
        EXPECT_EQ(model.active_page, c.page);
    }
    EXPECT_EQ(TModifySourceTextsModel::KindOfCommand(140), TModifySourceTexts::mst_none);

    TModifySourceTextsModel model(LogName());
    EXPECT_EQ(model.replace_spaces_with, u"_");
    EXPECT_TRUE(model.dated_set);
    EXPECT_TRUE(model.dated_sw);
    EXPECT_EQ(model.initials_set, InitialsOfName(CurrentUserName()));
    EXPECT_EQ(model.stamp.size(), 12u);
}

TEST(InitialsOfNameTest, FirstLettersOfTheNamesParts) {
    EXPECT_EQ(InitialsOfName(u"mike scott"), u"MS");
    EXPECT_EQ(InitialsOfName(u"anne-marie.o_neil"), u"AMON");
    EXPECT_EQ(InitialsOfName(u"root"), u"R");
    EXPECT_EQ(InitialsOfName(u""), u"");
}

TEST_F(ModifySourceTextsModelTest, TheUndoListShowsTheEntriesAndTheLatestStamp) {
    const UnicodeString text = Text("a.txt", "hello world and more");
    SetTag(text, u"<s1/>", 6, u"AB", u"202401010900");
    SetTag(text, u"<s2/>", 0, u"CD", u"202402021000");
    // A comment line and a line without a TAB are not entries.
    TModificationLog log;
    ASSERT_TRUE(log.Load(LogName()));
    {
        std::ofstream out(PathFromUnicode(LogName()), std::ios::binary);
        UnicodeString all = u"; made by hand\r\nno tab here\r\n";
        for (const UnicodeString& line : log.Lines())
            all += line + u"\r\n";
        out << EncodeUTF16LEWithBOM(all);
    }
    TModifySourceTextsModel model(LogName());
    ASSERT_TRUE(model.FillUndoList());
    ASSERT_EQ(model.UndoItems().size(), 2u);
    EXPECT_EQ(model.UndoItems()[0].display.substr(0, 16), u"AB,202401010900,");
    EXPECT_EQ(model.UndoItems()[0].display.find(u'\t'), UnicodeString::npos);
    EXPECT_EQ(model.UndoItems()[1].line, 3);
    EXPECT_TRUE(model.UndoItems()[0].checked);
    EXPECT_TRUE(model.UndoItems()[1].checked);
    EXPECT_EQ(model.stamp, u"202402021000");

    // A missing log is an empty list.
    TModifySourceTextsModel none(UnicodeFromPath(fFolder.Path() / "none.txt"));
    EXPECT_TRUE(none.FillUndoList());
    EXPECT_TRUE(none.UndoItems().empty());
}

TEST_F(ModifySourceTextsModelTest, SelectionsByInitialsAndByDate) {
    const UnicodeString text = Text("a.txt", "one two three four five");
    SetTag(text, u"<a/>", 4, u"AB", u"202401010900");
    SetTag(text, u"<b/>", 0, u"CD", u"202401010900");
    SetTag(text, u"<c/>", 0, u"AB", u"202403030300");
    TModifySourceTextsModel model(LogName());
    ASSERT_TRUE(model.FillUndoList());
    const auto checks = [&] {
        std::vector<bool> result;
        for (const TUndoItem& item : model.UndoItems())
            result.push_back(item.checked);
        return result;
    };
    model.undo_initials = u"AB";
    model.SelectByInitials(true);
    EXPECT_EQ(checks(), (std::vector<bool>{true, false, true}));
    model.undo_initials = u"ab"; // exactly, case and all
    model.SelectByInitials(true);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false}));
    model.SelectByInitials(false);
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false}));

    model.SelectByDate(true, u"202401010900");
    EXPECT_EQ(checks(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(model.stamp, u"202401010900");
    model.SelectByDate(true, u""); // the calendar cancelled
    EXPECT_EQ(checks(), (std::vector<bool>{false, false, false}));
}

TEST_F(ModifySourceTextsModelTest, UndoTakesOffOnlyTheCheckedChanges) {
    // The second text's name holds a comma, which the list shows as a field separator.
    const UnicodeString first = Text("a.txt", "hello world");
    const UnicodeString second = Text("b,c.txt", "so long");
    SetTag(first, u"<s1/>", 6, u"AB", u"202401010900");
    SetTag(first, u"<s2/>", 11, u"CD", u"202401010900"); // after "<s1/>": "hello <s1/>" is 11 bytes
    SetTag(second, u"<s3/>", 3, u"AB", u"202401010900");
    ASSERT_EQ(FileText(PathFromUnicode(first)), "hello <s1/><s2/>world");

    TModifySourceTextsModel model(LogName());
    model.SetModification_Wanted(TModifySourceTexts::mst_set);
    ASSERT_TRUE(model.FillUndoList());
    model.undo_initials = u"AB";
    model.SelectByInitials(true);
    EXPECT_EQ(model.Undo(1252), 2);
    EXPECT_TRUE(model.Problems().empty());
    EXPECT_EQ(FileText(PathFromUnicode(first)), "hello <s2/>world");
    EXPECT_EQ(FileText(PathFromUnicode(second)), "so long");
    // The list is read again: only the change left stays, and no Set tags follow the undo.
    ASSERT_EQ(model.UndoItems().size(), 1u);
    EXPECT_EQ(model.UndoItems()[0].initials, u"CD");
    EXPECT_EQ(model.Modification_Wanted(), TModifySourceTexts::mst_undo);
    EXPECT_EQ(model.undone, 2);
}

TEST_F(ModifySourceTextsModelTest, AnUndoListOfAnotherLogStateUndoesNothingWrongly) {
    const UnicodeString text = Text("a.txt", "hello world");
    SetTag(text, u"<s1/>", 6, u"AB", u"202401010900");
    TModifySourceTextsModel model(LogName());
    ASSERT_TRUE(model.FillUndoList());
    // The log is rewritten under the list: its first line is now another change.
    TModificationLog log;
    ASSERT_TRUE(log.Load(LogName()));
    UnicodeString changed = log.Lines()[0];
    changed.replace(0, 2, u"ZZ");
    {
        std::ofstream out(PathFromUnicode(LogName()), std::ios::binary);
        out << EncodeUTF16LEWithBOM(changed + u"\r\n");
    }
    EXPECT_EQ(model.Undo(1252), 0);
    EXPECT_EQ(FileText(PathFromUnicode(text)), "hello <s1/>world");
}

// A list that notes what ModifySourceTexts is asked.
class TNotingList : public TQBBaseList {
public:
    TNotingList() : TQBBaseList(EntriesClassOf<TQBBaseListObject>(), 7, true, 1252, 0x0409, 10, 0) {
        AfterConstruction();
    }
    int32_t ModifySourceTexts(TModifySourceTexts how, char16_t SW_char, UnicodeStringView initials,
                              bool dated) override {
        asked.push_back({how, SW_char, UnicodeString(initials), dated});
        return answer;
    }
    struct TAsked {
        TModifySourceTexts how;
        char16_t sw_char;
        UnicodeString initials;
        bool dated;
    };
    std::vector<TAsked> asked;
    int32_t answer = 4;
};

TEST_F(ModifySourceTextsModelTest, AfterOkTheListIsAskedWithThePagesChoices) {
    TModifySourceTextsModel model(LogName());
    model.initials_set = u"SET";
    model.dated_set = false;
    model.initials_sw = u"SW";
    model.dated_sw = true;
    model.replace_spaces_with = u"~";
    TNotingList list;
    model.OkSet();
    EXPECT_EQ(model.Modifications(list), 4);
    model.OkSearchPhrase();
    list.answer = -1; // a failure is reported as no modification
    EXPECT_EQ(model.Modifications(list), 0);
    ASSERT_EQ(list.asked.size(), 2u);
    EXPECT_EQ(list.asked[0].how, TModifySourceTexts::mst_set);
    EXPECT_EQ(list.asked[0].sw_char, u'~');
    EXPECT_EQ(list.asked[0].initials, u"SET");
    EXPECT_FALSE(list.asked[0].dated);
    EXPECT_EQ(list.asked[1].how, TModifySourceTexts::mst_search_word);
    EXPECT_EQ(list.asked[1].initials, u"SW");
    EXPECT_TRUE(list.asked[1].dated);
    // No replacement character: the list gets 0 for it.
    model.replace_spaces_with.clear();
    list.answer = 1;
    model.Modifications(list);
    EXPECT_EQ(list.asked.back().sw_char, char16_t{0});
    // Undo asks the list nothing: the count undone is the answer.
    model.SetModification_Wanted(TModifySourceTexts::mst_undo);
    model.undone = 3;
    EXPECT_EQ(model.Modifications(list), 3);
    EXPECT_EQ(list.asked.size(), 3u);
}

} // namespace
} // namespace phrasel

// The source-text display's rules: the double-click routing table, the re-read rule and its
// questions, the browser extensions and how a file is opened, the companion files and their
// lines, the two save forms, markup spans, and loading a large text around its hit first in
// every encoding.

#include "shell/source_text_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "tests/support/temp_home.h"

namespace phrasel::testing_support {
namespace {

namespace fs = std::filesystem;

UnicodeString Num(int64_t n) { return Format(u"%d", {n}); }
using A = TDoubleClickAction;

// Binary mode and an explicit length write the bytes exactly as given, including line ends and the
// zero bytes of UTF-16 text.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(DoubleClickRoutingTest, EachListTypeAndColumnHasItsAction) {
    // One row of the routing table: the clicked list and column, two states that can change the
    // answer, and the action expected.
    struct TCase {
        int32_t list_type;
        int32_t column;
        bool set_column;
        bool overall;
        A action;
    };
    // The flags matter in some rows only. In list type 5, set_column turns column 4 from
    // highlighting into editing but leaves column 1 highlighting. In type 12, overall takes the
    // action away from column 6 but not from column 1.
    const TCase cases[] = {
        {5, 4, true, false, A::EditSetColumn},
        {5, 4, false, false, A::HighlightCollocate},
        {5, 1, true, false, A::HighlightCollocate},
        {10, 1, false, false, A::SourceTexts},
        {10, 2, false, false, A::EditSetColumn},
        {10, 3, false, false, A::PlayMedia},
        {10, 13, false, false, A::OpenLineFile},
        {10, 4, false, false, A::SourceTexts},
        {10, 12, false, false, A::SourceTexts},
        {12, 1, false, false, A::OpenPlotFile},
        {12, 1, false, true, A::OpenPlotFile},
        {12, 6, false, false, A::DispersionDetails},
        // The overall row has no hits of its own to list.
        {12, 6, false, true, A::None},
        {12, 3, false, false, A::None},
        {13, 3, false, false, A::EditSetColumn},
        {13, 5, false, false, A::RelatedClusters},
        {13, 1, false, false, A::None},
        {14, 2, false, false, A::HighlightCollocate},
        {17, 1, false, false, A::OpenListedFile},
        {17, 3, false, false, A::OpenListedFile},
        {20, 1, false, false, A::None},
    };
    for (const TCase& c : cases) {
        // Every row runs the same check, so the trace is what tells which row failed.
        SCOPED_TRACE(testing::Message() << "list type " << c.list_type << ", column " << c.column);
        EXPECT_EQ(DoubleClickActionOf(c.list_type, c.column, c.set_column, c.overall), c.action);
    }
}

TEST(DoubleClickRoutingTest, RelatedClustersAreUpperCasedSplitAndSorted) {
    // The input is in the opposite order to the result, which shows that the parts are sorted
    // after splitting and not just kept in place.
    EXPECT_EQ(RelatedClusterLines(u"of time,at the time", 1033),
              (std::vector<UnicodeString>{u"AT THE TIME", u"OF TIME"}));
    EXPECT_EQ(RelatedClusterLines(u"", 1033), std::vector<UnicodeString>{});
    // Empty parts between or after commas give no lines, so doubled commas do no harm.
    EXPECT_EQ(RelatedClusterLines(u"b,,a,", 1033), (std::vector<UnicodeString>{u"A", u"B"}));
    // Positions are sorted as numbers, not as text.
    EXPECT_EQ(DispersionLines({120, 9, 45}), (std::vector<UnicodeString>{u"9", u"45", u"120"}));
}

TEST(SourceReReadTest, OnlyLinesUnderFiveThousandCharactersOfAnExistingFileAreReRead) {
    struct TCase {
        bool exists;
        int32_t chars;
        bool answer;
    };
    // The limit is exclusive: 4999 characters are re-read and 5000 are not. A length of 0 also
    // passes.
    for (const TCase c : {TCase{true, 4999, true}, TCase{true, 5000, false}, TCase{true, 0, true},
                          TCase{false, 10, false}, TCase{false, 5000, false}}) {
        SCOPED_TRACE(testing::Message() << c.exists << " " << c.chars);
        int32_t asked = 0;
        // The question is answered yes throughout, yet a missing file stays unavailable: the
        // answer does not stand in for the file.
        EXPECT_EQ(SourceFileNeededAndAvailable(c.exists, c.chars, asked, [](int32_t, int32_t) { return true; }),
                  c.answer);
        // The counter goes up only for a missing file. It does so at 5000 characters too, so the
        // length does not spare the question.
        EXPECT_EQ(asked, c.exists ? 0 : 1);
    }
}

TEST(SourceReReadTest, AMissingFileIsAskedAboutThreeTimesWhateverTheAnswers) {
    for (const bool answer : {true, false}) {
        SCOPED_TRACE(answer);
        // The caller owns the counter and keeps it from one repaint to the next. Starting it
        // afresh at each repaint would bring the questions back without end.
        int32_t asked = 0;
        std::vector<std::pair<int32_t, int32_t>> questions;
        for (int repaint = 0; repaint < 6; ++repaint)
            SourceFileNeededAndAvailable(false, 100, asked, [&](int32_t attempt, int32_t most) {
                questions.emplace_back(attempt, most);
                return answer;
            });
        // Six repaints give three questions, each with its own number and the total. After the
        // third the function stays silent.
        EXPECT_EQ(questions, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
        EXPECT_EQ(asked, 3);
    }
}

TEST(OpenFileInViewerTest, OnlyTheExactBrowserExtensionsAsk) {
    struct TCase {
        const char16_t* name;
        bool browser;
    };
    // Beginnings of the extensions, such as .H or .XM, and longer ones that contain them, such as
    // .xhtml, must not match. Letter case is ignored, and a name without a dot has no extension.
    for (const TCase c : {TCase{u"/t/a.html", true}, TCase{u"/t/a.HTM", true}, TCase{u"/t/a.Xml", true},
                          TCase{u"/t/a.H", false}, TCase{u"/t/a.HT", false}, TCase{u"/t/a.X", false},
                          TCase{u"/t/a.XM", false}, TCase{u"/t/a.xhtml", false}, TCase{u"/t/a.txt", false},
                          TCase{u"/t/a", false}, TCase{u"/t/html", false}}) {
        SCOPED_TRACE(testing::Message() << UnicodeToUTF8(c.name));
        EXPECT_EQ(IsBrowserFileExtension(c.name), c.browser);
    }
}

TEST(OpenFileInViewerTest, TheFileGoesToTheDesktopAsOneFileAfterTheQuestion) {
    TTempFolder folder;
    const UnicodeString page = UnicodeFromPath(folder.Path() / "page one.htm");
    // The space and the semicolon would split this name if it passed through a command line. It
    // has to arrive whole, as one file.
    const UnicodeString text = UnicodeFromPath(folder.Path() / "a;rm -rf x.txt");
    WriteBytes(folder.Path() / "page one.htm", "<p>x</p>");
    WriteBytes(folder.Path() / "a;rm -rf x.txt", "x");
    struct TCase {
        UnicodeString file;
        std::optional<TModalResult> answer; // the browser question and its answer
    };
    for (const TCase& c : {TCase{page, TModalResult::Yes}, TCase{page, TModalResult::No}, TCase{text, std::nullopt}}) {
        auto service = std::make_unique<TScriptedDialogService>();
        // The reference is taken before the service is handed over and stays good until
        // SetDialogService(nullptr) at the end of the round.
        TScriptedDialogService& dialogs = *service;
        SetDialogService(std::move(service));
        // The answer is queued before the call because the question is asked and answered inside
        // it.
        if (c.answer)
            dialogs.Answers.push_back(*c.answer);
        OpenFileInViewer(nullptr, c.file);
        // A browser page gives two entries, the question and then the opening; a plain text gives
        // the opening alone.
        ASSERT_EQ(dialogs.Asked.size(), c.answer ? 2u : 1u);
        if (c.answer) {
            EXPECT_NE(dialogs.Asked[0].Request.Text.find(u"page one.htm"), UnicodeString::npos);
        }
        // The last entry is the opening with the full path after Yes as well as after No, so a No
        // does not cancel it.
        EXPECT_EQ(dialogs.Asked.back().Kind, TScriptedDialogService::TAskKind::Open);
        EXPECT_EQ(dialogs.Asked.back().Request.Text, c.file);
        SetDialogService(nullptr);
    }
}

TEST(CompanionFilesTest, TheLineStartIsLoweredByTenAtMostFiveTimesAndNeverBelowOne) {
    struct TCase {
        int32_t found;
        int32_t start;
    };
    // From 100, five steps of ten give 90, 80, 70, 60 and 50, and there it stops. From 35 the
    // fourth step would pass below 1, so the result is 1. The values 51 and 52 sit on either side
    // of the point where five steps just reach 1.
    for (const TCase c : {TCase{1, 1}, TCase{5, 1}, TCase{11, 1}, TCase{31, 1}, TCase{35, 1}, TCase{51, 1},
                          TCase{52, 2}, TCase{100, 50}, TCase{2, 1}}) {
        SCOPED_TRACE(c.found);
        EXPECT_EQ(CompanionLineStart(c.found), c.start);
    }
}

TEST(CompanionFilesTest, AHitThirtyCharactersInIsShownFromTheBeginning) {
    // The hit is the 31st character, so lowering by ten reaches 1 after three steps and the line
    // begins with the text itself. It is cut at 200 characters, although the text is longer.
    const UnicodeString text = UnicodeString(30, u'x') + u"<t 12>" + UnicodeString(300, u'y');
    const auto line = CompanionLine(u".en_srt", text, u"<t 12>");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, UnicodeString(u".en_srt\t") + text.substr(0, 200));
    // Far in: from 50 characters before the hit.
    const UnicodeString far = UnicodeString(500, u'x') + u"<t 12>";
    // Offset 500 is character 501; five steps back give 451, which is offset 450. Only 56
    // characters remain from there, so the line is shorter than 200.
    EXPECT_EQ(CompanionLine(u".he_srt", far, u"<t 12>"), UnicodeString(u".he_srt\t") + far.substr(450, 200));
    EXPECT_FALSE(CompanionLine(u".en_srt", text, u"<t 13>").has_value());
    // An empty tag would be found at the start of any text, so it has to be turned away explicitly
    // and give no line.
    EXPECT_FALSE(CompanionLine(u".en_srt", text, u"").has_value());
}

TEST(CompanionFilesTest, OnlySameNamedFilesWithATwoLetterSrtExtensionAreCompanions) {
    TTempFolder folder;
    // Only two of these qualify. The others have one or three letters before _srt, a further
    // extension, or a different base name, of which talky also begins with talk.
    for (const char* name : {"talk.txt", "talk.en_srt", "talk.HE_SRT", "talk.eng_srt", "talk.e_srt", "talky.en_srt",
                             "talk.en_srt.bak", "other.fr_srt"})
        WriteBytes(folder.Path() / name, "<t 1> hello");
    // The folder and the symbolic link have fitting names but are not plain files, so neither may
    // appear in the result.
    fs::create_directory(folder.Path() / "talk.fr_srt");
    fs::create_symlink(folder.Path() / "other.fr_srt", folder.Path() / "talk.de_srt");
    const std::vector<UnicodeString> found = CompanionFilesOf(UnicodeFromPath(folder.Path() / "talk.txt"));
    // The capital H sorts before the small e, so the order goes by character code although the
    // extension is matched in either case.
    EXPECT_EQ(found, (std::vector<UnicodeString>{UnicodeFromPath(folder.Path() / "talk.HE_SRT"),
                                                 UnicodeFromPath(folder.Path() / "talk.en_srt")}));
}

TEST(CompanionFilesTest, EachCompanionHoldingTheTagGivesALineInItsEncoding) {
    TTempFolder folder;
    WriteBytes(folder.Path() / "talk.txt", "x");
    WriteBytes(folder.Path() / "talk.en_srt", "<t 7> the time has come");
    // This file starts with a byte order mark and is read by it; the code page handed to
    // CompanionLines must not be applied to it.
    WriteBytes(folder.Path() / "talk.he_srt", EncodeUTF16LEWithBOM(u"<t 7> \u05D4\u05D6\u05DE\u05DF"));
    // A companion with another tag gives no line at all, not an empty one.
    WriteBytes(folder.Path() / "talk.fr_srt", "<t 8> le temps");
    const auto lines = CompanionLines(UnicodeFromPath(folder.Path() / "talk.txt"), u"<t 7>", 1252);
    EXPECT_EQ(lines, (std::vector<UnicodeString>{u".en_srt\t<t 7> the time has come",
                                                 u".he_srt\t<t 7> \u05D4\u05D6\u05DE\u05DF"}));
}

TEST(SaveSourceTextTest, RtfOnlyForAnRtfName) {
    struct TCase {
        const char16_t* name;
        TSourceTextSaveKind kind;
    };
    // Only the last extension decides, so a.rtf.txt is plain text, and a bare rtf is a name
    // without an extension.
    for (const TCase c : {TCase{u"a.rtf", TSourceTextSaveKind::RichText}, TCase{u"a.RTF", TSourceTextSaveKind::RichText},
                          TCase{u"a.Rtf", TSourceTextSaveKind::RichText}, TCase{u"a.txt", TSourceTextSaveKind::PlainText},
                          TCase{u"a.rtf.txt", TSourceTextSaveKind::PlainText}, TCase{u"a", TSourceTextSaveKind::PlainText},
                          TCase{u"rtf", TSourceTextSaveKind::PlainText}}) {
        SCOPED_TRACE(testing::Message() << UnicodeToUTF8(c.name));
        EXPECT_EQ(SaveKindOfName(c.name), c.kind);
    }
}

TEST(SaveSourceTextTest, PlainTextIsUtf16WithCrLfAndRtfKeepsTheHitsColourAndEscapesTheText) {
    // The braces and the backslash have meaning in RTF, the line break differs between the two
    // forms, and the Hebrew letter lies outside ASCII, so one text covers each conversion.
    const UnicodeString text = u"one {time}\n\u05D6\\ two";
    EXPECT_EQ(SourceTextAsPlainText(text), EncodeUTF16LEWithBOM(u"one {time}\r\n\u05D6\\ two"));
    // The span starts at offset 4, after "one ", and covers the 6 characters of {time}. The colour
    // 0x000000FF comes out as red 255, so the lowest byte is red.
    const std::string rtf = SourceTextAsRtf(text, {{4, 6, 0x000000FF, 0x0000FFFF, true}}, u"DejaVu Sans", 12);
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("\\b"), std::string::npos);
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0"), std::string::npos);
    EXPECT_NE(rtf.find("\\{time\\}"), std::string::npos);
    EXPECT_NE(rtf.find("\\par"), std::string::npos);
    // U+05D6 is 1494 in decimal, the form RTF uses for such characters. The question mark is what
    // a reader without Unicode support shows instead.
    EXPECT_NE(rtf.find("\\u1494?"), std::string::npos);
    EXPECT_NE(rtf.find("\\\\ two"), std::string::npos);
}

TEST(MarkupSpansTest, SpansRunFromOpeningToClosingWithinTheLimit) {
    // Each span is a start and a length with both marks included: <b> is 3 characters from offset
    // 2 and <dd> is 4 from offset 8. A limit of 0 sets no limit.
    EXPECT_EQ(MarkupSpans(u"a <b> c <dd>", u'<', u'>', 0), (std::vector<TCharSpan>{{2, 3}, {8, 4}}));
    // Too long for the span limit: no markup.
    EXPECT_EQ(MarkupSpans(u"a <bbbbbb> c <d>", u'<', u'>', 5), (std::vector<TCharSpan>{{13, 3}}));
    // An opening mark without its close, or a second opening before the close.
    EXPECT_EQ(MarkupSpans(u"x < y <z>", u'<', u'>', 0), (std::vector<TCharSpan>{{6, 3}}));
    EXPECT_EQ(MarkupSpans(u"x <y", u'<', u'>', 0), std::vector<TCharSpan>{});
    // An opening mark of 0 means that no markup is defined, even though the closing mark is
    // present.
    EXPECT_EQ(MarkupSpans(u"x <y>", 0, u'>', 0), std::vector<TCharSpan>{});
    const TTextWithoutSpans without = TextWithoutSpans(u"a <b> c", {{2, 3}});
    EXPECT_EQ(without.text, u"a  c");
    // Each entry gives the original offset of a kept character. The third character of the
    // shortened text was at 5, so a position found there can be led back to the full text.
    EXPECT_EQ(without.kept_from, (std::vector<int32_t>{0, 1, 5, 6}));
}

// A text of many lines in an encoding, with a known word at a known line.
struct TEncodedText {
    const char* name;
    std::string bytes;
    // An offset into the encoded file, counting any byte order mark, because that is what the
    // loader is given.
    int64_t hit_byte;
};

TEncodedText MakeText(const char* encoding, int32_t lines, int32_t hit_line) {
    UnicodeString text;
    int64_t hit_char = 0;
    for (int32_t i = 0; i < lines; ++i) {
        // Taken before the line is added, so text.size() is the line's start. The 5 steps over
        // "café " to the H of HIT.
        if (i == hit_line)
            hit_char = static_cast<int64_t>(text.size()) + 5;
        text += UnicodeString(i == hit_line ? u"caf\u00E9 HIT line " : u"caf\u00E9 and line ") + Num(i) + u"\n";
    }
    const std::string name(encoding);
    if (name == "utf16") {
        // Two bytes of byte order mark, then two for every character, all of which fit in a single
        // UTF-16 unit.
        return {encoding, EncodeUTF16LEWithBOM(text), 2 + 2 * hit_char};
    }
    if (name == "utf8") {
        const std::string bytes = UnicodeToUTF8(text);
        // The é takes two bytes here, so characters and bytes drift apart by one on each line. The
        // part before the hit is encoded and measured rather than calculated.
        return {encoding, bytes, static_cast<int64_t>(UnicodeToUTF8(text.substr(0, static_cast<size_t>(hit_char))).size())};
    }
    // In this code page each character is one byte, so the character offset serves as the byte
    // offset.
    return {encoding, ConvertedFromWideString(text, 1252), hit_char};
}

TEST(SourceTextLoaderTest, ALargeTextShowsTheWindowAroundItsHitFirstThenTheRestInOrder) {
    for (const char* encoding : {"utf8", "utf16", "cp1252"}) {
        SCOPED_TRACE(encoding);
        const TEncodedText made = MakeText(encoding, 4000, 2500);
        TTempFolder folder;
        WriteBytes(folder.Path() / "t.txt", made.bytes);
        TSourceTextLoader loader;
        // The text has roughly 75,000 characters, so a window of 4096 bytes and pieces of 3000
        // characters force many cuts, in front of the hit as well as after it.
        loader.FirstWindowBytes = 4096;
        loader.PieceChars = 3000;
        ASSERT_TRUE(loader.Load(UnicodeFromPath(folder.Path() / "t.txt"), 1252, nullptr));
        const TSourcePiece first = loader.First(made.hit_byte);
        EXPECT_FALSE(loader.Done());
        // The position counts from the start of the first piece, not of the file, so it can be
        // used on that piece directly.
        const auto hit = loader.CharacterOfByte(made.hit_byte);
        ASSERT_TRUE(hit.has_value());
        ASSERT_GE(*hit, 0);
        EXPECT_EQ(first.text.substr(static_cast<size_t>(*hit), 8), u"HIT line");
        // The rest, after and before, makes the whole text again.
        UnicodeString whole = first.text;
        // Counts the characters already placed in front of the first piece. Positions there are
        // negative: after one piece of 3000 characters its first_char is -3000.
        int64_t before = 0;
        int32_t pieces = 0;
        while (auto piece = loader.Next()) {
            ++pieces;
            if (piece->before) {
                before += static_cast<int64_t>(piece->text.size());
                EXPECT_EQ(piece->first_char, -before);
                whole = piece->text + whole;
            } else {
                // Taking off what was put in front leaves the end of the text measured from the
                // first piece. With 7000 characters in all and 3000 of them in front, the next
                // piece starts at 4000.
                EXPECT_EQ(piece->first_char, static_cast<int64_t>(whole.size()) - before);
                whole += piece->text;
            }
            // Some 25 pieces are expected, so this bound only ends the loop if the loader keeps
            // handing out pieces without finishing.
            ASSERT_LT(pieces, 1000);
        }
        EXPECT_TRUE(loader.Done());
        EXPECT_EQ(loader.PercentLoaded(), 100);
        UnicodeString expected = DecodeTextFileBytes(made.bytes, 1252);
        // The same bytes decoded in one go are the measure, so a character split, lost or doubled
        // at the edge of a piece would show here.
        EXPECT_EQ(whole, expected);
        // Loading text in front does not move the hit's position, as it still counts from the
        // first piece. The next check adds that text's length to find the hit in the whole.
        EXPECT_EQ(loader.CharacterOfByte(made.hit_byte), hit);
        EXPECT_EQ(whole.substr(static_cast<size_t>(before + *hit), 8), u"HIT line");
    }
}

TEST(SourceTextLoaderTest, ASmallTextIsOnePiece) {
    const TEncodedText made = MakeText("utf8", 10, 4);
    TTempFolder folder;
    WriteBytes(folder.Path() / "t.txt", made.bytes);
    TSourceTextLoader loader;
    ASSERT_TRUE(loader.Load(UnicodeFromPath(folder.Path() / "t.txt"), 1252, nullptr));
    const TSourcePiece first = loader.First(made.hit_byte);
    // The loader keeps its default sizes here and ten lines fit the first window, so it is done
    // after First and Next has nothing to give.
    EXPECT_TRUE(loader.Done());
    EXPECT_FALSE(loader.Next().has_value());
    EXPECT_EQ(first.text, DecodeTextFileBytes(made.bytes, 1252));
    UnicodeString error;
    // The same loader is used again for a missing file: Load returns false and the message names
    // the file.
    EXPECT_FALSE(loader.Load(UnicodeFromPath(folder.Path() / "gone.txt"), 1252, &error));
    EXPECT_NE(error.find(u"gone.txt"), UnicodeString::npos);
}

} // namespace
} // namespace phrasel::testing_support

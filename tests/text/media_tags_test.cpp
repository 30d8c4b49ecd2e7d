/*
 * Checks how a media tag in a text is turned into an audio file and a span in milliseconds, and
 * how that answer reaches the player. The fixture first lays out a small tree of texts, media and
 * a lookup table. The tests then set a markers record and pass it straight to ResolveMediaTag, or
 * store it with SetMediaMarkers and go through TTextTagHandler, which leaves its answer in shared
 * temp values. Because settings and temp values outlive a single call, each test sets the ones it
 * relies on before resolving.
 */
#include "text/media_tags.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "tests/support/temp_home.h"
#include "text/tag_handler.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(PHRASEL_FIXTURES_DIR) / "taghandler";

std::string N(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}
UnicodeString U(const std::string& s) {
    return UTF8ToUnicode(s);
}

// texts/talk.txt with talk.mp3 and clip.wav beside it, texts/silent.txt with no media, a media
// folder holding talk.wav (the text's own name) and song.ogg, and a lookup table with intro.mp3.
class MediaTagsTest : public ::testing::Test {
protected:
    // The media files hold just "x": finding goes by names and existence, so no real audio is
    // needed.
    void SetUp() override {
        InstallSettingsLibrary(nullptr);
        ResetDialogsForTests();
        for (const char* name : {"texts/talk.txt", "texts/talk.mp3", "texts/clip.wav", "texts/silent.txt",
                                 "media/talk.wav", "media/song.ogg", "tables/intro.mp3"})
            testing_support::SpitFile(Root() / name, "x");
        // copy_file creates no parent folders, so tables must exist by now; the loop has just
        // written intro.mp3 into it.
        fs::copy_file(kFixtures / "media_lookup.txt", Root() / "tables/lookup.txt");
    }
    void TearDown() override { InstallSettingsLibrary(nullptr); }

    fs::path Root() const { return fTemp.Root() / "files"; }
    UnicodeString Path(const std::string& relative) const { return U((Root() / relative).string()); }

    // GoogleTest builds a new fixture object for each test, so files made by one test are not seen
    // by the next.
    testing_support::TTempHome fTemp{testing_support::TXdgFolders::kInside, "phrasel_media"};
};

// The cases fill this struct by position, so a field added or moved here means changing every row
// of the table.
struct TMediaCase {
    const char* name;
    uint8_t how;
    const char16_t* file_marker;
    const char16_t* start_marker;
    const char16_t* duration_marker;
    float overlap;
    const char* media_folder; // relative to the files, "" none
    const char* source;       // the text, relative to the files
    // Rows of text the tag covers; above 1, the overlap widens the span.
    int32_t lines;
    std::string tag; // "$ROOT" stands for the folder of the files
    bool found;
    std::string file_or_message; // found: the file, relative; else a piece of the message
    // Compared with result.i for hits and misses alike.
    int32_t code;
    // Start and duration are in milliseconds, though times in a tag are in seconds; they are
    // compared only when a file is expected.
    int64_t start;
    int64_t duration;
};

TEST_F(MediaTagsTest, FindsTheFileAndSpanOfATagByEachWayOfFinding) {
    const uint8_t named = kMediaNamedInMarkup, same = kMediaSameNameAsText, table = kMediaLookupTable;
    // A file in the media folder with the text's own name wins over the name in the tag: clip.wav
    // is named, yet media/talk.wav is found. A name ends at the earliest extension, so "clip.wav
    // title=old.mp3 1 2" gives clip.wav. Numbers before the media file's name are skipped, so "9
    // talk.mp3 7 8" starts at 7000.
    const std::vector<TMediaCase> cases = {
        // Named in the markup.
        {"named, relative to the text", named, u"FILE=", u"", u"", 0.5f, "", "texts/talk.txt", 1,
         "<audio file=clip.wav 1.5 2>", true, "texts/clip.wav", 0, 1500, 2000},
        {"named, the media folder holds the text's own name", named, u"file=", u"", u"", 0.5f, "media",
         "texts/talk.txt", 1, "<audio FILE=clip.wav 1.5 2>", true, "media/talk.wav", 0, 1500, 2000},
        {"named, absolute", named, u"FILE=", u"", u"", 0.5f, "", "texts/talk.txt", 1,
         "<audio file=$ROOT/media/song.ogg 4>", true, "media/song.ogg", 0, 4000, 5000},
        {"named, the earliest extension ends the name", named, u"FILE=", u"", u"", 0.5f, "", "texts/talk.txt",
         1, "<audio file=clip.wav title=old.mp3 1 2>", true, "texts/clip.wav", 0, 1000, 2000},
        {"named, the same-file word", named, u"FILE=", u"", u"", 0.5f, "", "texts/talk.txt", 1,
         "<audio file=samefile 2 3>", true, "texts/talk.mp3", 0, 2000, 3000},
        {"named, a missing file is reported", named, u"FILE=", u"", u"", 0.5f, "", "texts/talk.txt", 1,
         "<audio file=missing.mp3 1 1>", false, "texts/missing.mp3", 0, 0, 0},
        {"named, a URL is no local file", named, u"FILE=", u"", u"", 0.5f, "", "texts/talk.txt", 1,
         "<audio file=http://example.org/a.mp3 1 1>", false, "not a file on this computer", 0, 0, 0},
        {"named, no marker set", named, u"", u"", u"", 0.5f, "", "texts/talk.txt", 1, "<audio file=clip.wav>",
         false, "not defined", kMediaStartOfFilenameUndefined, 0, 0},
        {"named, marker not in the tag", named, u"SRC=", u"", u"", 0.5f, "", "texts/talk.txt", 1,
         "<audio file=clip.wav>", false, "SRC=", 0, 0, 0},
        // Same name as the text.
        {"same name, two numbers", same, u"", u"", u"", 0.5f, "", "texts/talk.txt", 1, "<t 12.5 3>", true,
         "texts/talk.mp3", 0, 12500, 3000},
        {"same name, markers in any order", same, u"", u"s=", u"D=", 0.5f, "", "texts/talk.txt", 1,
         "<t D=4 S=1,5>", true, "texts/talk.mp3", 0, 1500, 4000},
        {"same name, a duration marker that is a number", same, u"", u"", u"250", 0.5f, "", "texts/talk.txt",
         1, "<t 2>", true, "texts/talk.mp3", 0, 2000, 250},
        {"same name, times after the media file's name", same, u"", u"", u"", 0.5f, "", "texts/talk.txt", 1,
         "<t 9 talk.mp3 7 8>", true, "texts/talk.mp3", 0, 7000, 8000},
        {"two rows widen the span, not before 0", same, u"", u"", u"", 0.5f, "", "texts/talk.txt", 2,
         "<t 0.2 1>", true, "texts/talk.mp3", 0, 0, 2000},
        {"three rows", same, u"", u"", u"", 0.5f, "", "texts/talk.txt", 3, "<t 3 1>", true, "texts/talk.mp3",
         0, 2000, 3000},
        {"a negative overlap leaves the duration at 0", same, u"", u"", u"", -2.0f, "", "texts/talk.txt", 2,
         "<t 1 1>", true, "texts/talk.mp3", 0, 3000, 0},
        {"a negative duration is 0", same, u"", u"", u"-5", 0.5f, "", "texts/talk.txt", 1, "<t 1>", true,
         "texts/talk.mp3", 0, 1000, 0},
        {"same name, no media beside the text", same, u"", u"", u"", 0.5f, "", "texts/silent.txt", 1,
         "<t 1 2>", false, "extension", 0, 0, 0},
        // Lookup table (its start marker is ignored: times go by position).
        {"table, a name from the table's folder", table, u"", u"S=", u"", 0.5f, "", "texts/talk.txt", 1,
         "<t1>", true, "tables/intro.mp3", 0, 1500, 2000},
        {"table, a name from the text's folder", table, u"", u"", u"", 0.5f, "", "texts/talk.txt", 1,
         " <t4> ", true, "texts/clip.wav", 0, 0, 1000},
        {"table, a missing media file", table, u"", u"", u"", 0.5f, "", "texts/talk.txt", 1, "<t2>", false,
         "missing.mp3", kMediaLookupTableNotFound, 0, 0},
        {"table, a URL", table, u"", u"", u"", 0.5f, "", "texts/talk.txt", 1, "<t5>", false,
         "not a file on this computer", kMediaLookupTableNotFound, 0, 0},
        {"table without an entry for the tag", table, u"", u"", u"", 0.5f, "", "texts/talk.txt", 1, "<t3>",
         false, "", 0, 0, 0},
    };
    for (const TMediaCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMediaMarkersRec markers = DefaultMediaMarkers();
        markers.Sethow_found(c.how);
        // Markers match without regard to case: "FILE=" finds "file=" and the other way round.
        markers.Setfile_name_marker(c.file_marker);
        markers.Setstart_marker(c.start_marker);
        // A duration marker that is itself a number is the duration in milliseconds: "250" gives
        // 250, and "-5" is raised to 0.
        markers.Setduration_marker(c.duration_marker);
        // Used when the tag gives a start but no duration: "4" alone yields start 4000 and
        // duration 5000.
        markers.Setdefault_duration(5);
        // Each row after the first moves the start back by the overlap and adds twice the overlap
        // to the duration. Three rows at 0.5 turn 3000 and 1000 into 2000 and 3000. The start
        // stops at 0 without shortening the duration: two rows turn 200 and 1000 into 0 and 2000.
        // An overlap of -2 would make 1000 into -3000, so the duration becomes 0.
        markers.Setoverlap_seconds(c.overlap);
        // Path("") would give the root folder itself, so having no media folder needs a truly
        // empty string.
        markers.Setmedia_folder(*c.media_folder ? Path(c.media_folder) : UnicodeString());
        markers.Setlookup_table(Path("tables/lookup.txt"));
        std::string tag = c.tag;
        // The temp folder is known only at run time, so an absolute path is put in here; 5 is the
        // length of "$ROOT".
        if (const size_t at = tag.find("$ROOT"); at != std::string::npos)
            tag.replace(at, 5, Root().string());

        const TMediaTagAnswer a = ResolveMediaTag(U(tag), Path(c.source), c.lines, markers, 0x0409, 1252);
        EXPECT_EQ(a.result.b, c.found);
        // A table entry whose media can't be used gives kMediaLookupTableNotFound, while a tag
        // without an entry gives 0 and no message.
        EXPECT_EQ(a.result.i, c.code);
        if (c.found) {
            EXPECT_EQ(N(a.result.s), (Root() / c.file_or_message).string());
            EXPECT_EQ(a.start_ms, c.start);
            EXPECT_EQ(a.duration_ms, c.duration);
        } else if (*c.file_or_message.c_str()) {
            EXPECT_NE(N(a.result.s).find(c.file_or_message), std::string::npos) << N(a.result.s);
        } else {
            // An empty piece would be found in any message, so expected silence needs its own
            // check.
            EXPECT_TRUE(a.result.s.empty()) << N(a.result.s);
        }
    }
}

TEST_F(MediaTagsTest, AMissingLookupTableIsReported) {
    TMediaMarkersRec markers = DefaultMediaMarkers();
    markers.Sethow_found(kMediaLookupTable);
    // An unset table and a path to no file must give the same code. talk.mp3 lies beside the text,
    // yet is not used instead.
    for (const UnicodeString& table : {UnicodeString(), Path("tables/none.txt")}) {
        markers.Setlookup_table(table);
        const TMediaTagAnswer a = ResolveMediaTag(u"<t1>", Path("texts/talk.txt"), 1, markers, 0x0409, 1252);
        EXPECT_FALSE(a.result.b);
        EXPECT_EQ(a.result.i, kMediaLookupTableNotFound);
        EXPECT_FALSE(a.result.s.empty());
    }
}

TEST_F(MediaTagsTest, AFoundFileAndItsSpanAreHandedToThePlayer) {
    TMediaMarkersRec markers = DefaultMediaMarkers();
    markers.Sethow_found(kMediaSameNameAsText);
    markers.Setoverlap_seconds(0.5f);
    // The handler is not passed the markers, so they must be stored before it resolves a tag.
    SetMediaMarkers(markers);
    // Known values make it visible whether a call has written over them.
    SetTempURL(u"before");
    SetTempDoubleInt64(11, 22);

    TTextTagHandler handler(kToolConcordance, 0x0409, 1252);
    const TStringIntAndBoolean missing = handler.ProcessedMediaTags(u"<t 1 2>", Path("texts/silent.txt"), 1);
    EXPECT_FALSE(missing.b);
    // A failed lookup must leave the earlier URL in place.
    EXPECT_EQ(N(GetTempURL()), "before");

    const TStringIntAndBoolean found = handler.ProcessedMediaTags(u"<t 1 2>", Path("texts/talk.txt"), 2);
    // Stops here on failure, since the temp values below would then be left from before.
    ASSERT_TRUE(found.b);
    EXPECT_EQ(GetTempURL(), Path("texts/talk.mp3"));
    // The temp filename holds the text, not the media file.
    EXPECT_EQ(GetTempFilename(), Path("texts/talk.txt"));
    int64_t start = 0, duration = 0;
    GetTempDoubleInt64(start, duration);
    // Two rows with overlap 0.5 turn 1000 and 2000 into 1000 - 500 = 500 and 2000 + 2 * 500 =
    // 3000.
    EXPECT_EQ(start, 500);
    EXPECT_EQ(duration, 3000);
}

} // namespace
} // namespace phrasel

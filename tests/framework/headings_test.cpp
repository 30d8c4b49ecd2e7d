/*
 * Checks the column headings of result lists: the standard set for a list type, the binary stream
 * that headings are saved in, the customised file that can replace a standard set, and the edits a
 * list allows. Most tests make a list with MakeDefaultGridHeaderList, change or save it, read the
 * bytes into a second list and compare the two column by column. Customised files, the collocate
 * span, the display metrics and the dialog service are shared outside the lists, so the fixture
 * puts them back around each test. Settings such as the span or the display source have to be in
 * place before a list is made, because the columns are built from them at that moment.
 */
#include "framework/headings.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/result_list_parts.h"
#include "platform/codepage.h"
#include "platform/containers.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"

namespace phrasel {
namespace {

const std::string kFixtures = std::string(PHRASEL_FIXTURES_DIR) + "/headings/";

std::string Utf8(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

// Uses EXPECT rather than ASSERT because an ASSERT can only stand in a function that returns void.
// After a failed read the caller therefore goes on with whatever bytes there are, and the list
// under test then fails as well.
std::string ReadFixture(const char* name) {
    std::string bytes;
    UnicodeString error;
    EXPECT_TRUE(ReadWholeFile(UTF8ToUnicode(kFixtures + name), bytes, &error)) << Utf8(error);
    return bytes;
}

// Saving is not neutral for the list: it lifts an older version number to the current stream
// version, which is why the parameter is not const. A test that wants the version from before the
// save must look at it first.
std::string Saved(TGridHeaderList& list) {
    TQBMemoryStream stream;
    UnicodeString error;
    EXPECT_TRUE(list.SaveToStream(stream, &error)) << Utf8(error);
    return stream.Bytes();
}

// Copies the four bytes out because the header fields at offsets 5 and 9 are not aligned for an
// int32_t. The value is taken in the byte order of the machine.
int32_t Int32At(const std::string& bytes, size_t offset) {
    int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Compares the columns but neither the list type nor the version, so tests that care about those
// check them apart. A differing count ends this helper before the loop can pass the end of the
// shorter list, but the calling test carries on.
void ExpectSameColumns(const TGridHeaderList& a, const TGridHeaderList& b) {
    ASSERT_EQ(a.Count(), b.Count());
    for (int32_t i = 0; i < a.Count(); ++i)
        EXPECT_TRUE(a.GetHeading(i) == b.GetHeading(i)) << "column " << i;
}

// Gives each test a scripted dialog service and a user folder without customised headings. The
// files matter most: MakeDefaultGridHeaderList picks up a customised file by itself, so one left
// over from another test would change the set that a later test takes for the standard one.
class HeadingsTest : public ::testing::Test {
protected:
    // The resets come first, so that the scripted service installed afterwards is the one in
    // force. The files are removed after the runtime reset, since their names are built on the
    // runtime's user folder.
    void SetUp() override {
        ResetHeadingsForTests();
        ResetDialogsForTests();
        ResetRuntimeForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        // The plain pointer is taken before the service is moved away, because the unique_ptr is
        // empty afterwards. The fixture does not own the service and must not delete it.
        fDialogs = service.get();
        SetDialogService(std::move(service));
        RemoveCustomisedFiles();
    }
    void TearDown() override {
        RemoveCustomisedFiles();
        ResetHeadingsForTests();
        ResetDialogsForTests();
    }
    // Goes through the list types from 0 up and removes the file of each. The overload with an
    // error code is used because usually there is no such file, and a failure to remove one must
    // not throw out of SetUp or TearDown.
    static void RemoveCustomisedFiles() {
        for (TListType type = 0; type < kListTypeCount; ++type) {
            std::error_code ignored;
            std::filesystem::remove(PathFromUnicode(CustomisedHeadingsFileName(type)), ignored);
        }
    }
    // Writes the bytes as they are, without passing them through a list, so that a test can plant
    // a short, cut or otherwise faulty file that SaveAsCustomised would not produce.
    static void WriteCustomised(TListType type, std::string_view bytes) {
        ASSERT_TRUE(WriteFileAtomically(CustomisedHeadingsFileName(type), bytes));
    }
    // The standard set of a type with one column fewer, as a headings stream.
    static std::string OneColumnShort(TListType type, UnicodeStringView caption_of_1) {
        // The starting list may itself come from a customised file if one is on disk. Setting the
        // caption of column 1 afterwards overwrites whatever that file had there, so the caption
        // still tells which set a reader ended up with.
        auto list = MakeDefaultGridHeaderList(type);
        list->SetCaption(1, caption_of_1);
        list->Delete(list->Count() - 1);
        return Saved(*list);
    }

    TScriptedDialogService* fDialogs = nullptr;
};

// ---- Standard sets ---------------------------------------------------------------------------

TEST_F(HeadingsTest, StandardColumnCountsPerListType) {
    // Pairs a list type with its number of columns. Types without headings, and the invalid type
    // -1, are expected to give 0 and an empty array rather than an error.
    const std::vector<std::pair<TListType, int32_t>> counts =
        {{0, 8},   {1, 11}, {2, 8},  {3, 8},   {4, 6},  {5, 9},   {10, 16},
         {11, 7},  {12, 7}, {13, 6}, {14, 12}, {15, 6}, {17, 2},  {18, 5},
         {19, 78}, {20, 7}, {21, 3}, {22, 2},  {24, 3}, {28, 15}, {33, 9}, // the types with their own tables
         {6, 8},   {7, 8},  {8, 8},  {9, 8},   {23, 8},                    // like a word list
         {16, 0},  {25, 0}, {42, 0}, {43, 0},  {-1, 0}};
    for (const auto& [type, count] : counts) {
        EXPECT_EQ(OfficialStandardNOfHeaders(type), count) << "list type " << type;
        TGrid_header_array array;
        MakeStandardHeadings(type, array);
        // Must stop the test on a mismatch, because the loop below indexes the array up to the
        // expected count.
        ASSERT_EQ(static_cast<int32_t>(array.size()), count) << "list type " << type;
        for (int32_t c = 0; c < count; ++c) {
            const grid_head_type32& r = array[static_cast<size_t>(c)];
            EXPECT_FALSE(r.caption.empty()) << "list type " << type << " column " << c;
            // A plot's heading says what its marks mean; every other hint is the caption.
            if (r.caption == u"Plot") {
                EXPECT_EQ(r.hint, _QBPlotMarksHint);
            } else {
                EXPECT_EQ(r.hint, r.caption);
            }
            EXPECT_EQ(r.original_column(), c);
            // Both conditions count: a column headed "%" that holds text gets no percentage
            // colouring, and neither does a numeric column with another caption.
            EXPECT_EQ(r.colour_percentages(), r.numeric() && r.caption == u"%");
        }
    }
    // Spot checks on the longest set. The columns for word lengths start at 28 with one letter, so
    // length n stands in column 27 + n, and 50 letters gives 77, the last of the 78 columns.
    TGrid_header_array statistics;
    MakeStandardHeadings(19, statistics);
    for (const auto& [column, caption] : std::vector<std::pair<size_t, std::string>>{{1, "File"},
                                                                                     {13, "Sentences"},
                                                                                     {15, "Std.dev."},
                                                                                     {22, "Sections"},
                                                                                     {25, "Numbers removed"},
                                                                                     {27, "Stoplist types"},
                                                                                     {28, "1-letter words"},
                                                                                     {77, "50-letter words"}})
        EXPECT_EQ(Utf8(statistics[column].caption), caption) << "statistics column " << column;

    TGrid_header_array words, index;
    MakeStandardHeadings(0, words);
    MakeStandardHeadings(23, index);
    ASSERT_EQ(words.size(), index.size());
    for (size_t c = 0; c < words.size(); ++c)
        EXPECT_TRUE(words[c] == index[c]);
}

// Searches the standard set for the "Set" caption and expects the lookup function to name the same
// column, or -1 where a type has none. The three fixed numbers at the end hold the answer down
// even if the table and the function were changed together.
TEST_F(HeadingsTest, PredefinedSetColumnIsTheSetColumnOfTheStandardSet) {
    for (TListType type = 0; type < kListTypeCount; ++type) {
        TGrid_header_array array;
        MakeStandardHeadings(type, array);
        int32_t set_column = -1;
        for (size_t c = 0; c < array.size(); ++c)
            if (array[c].caption == _QBSet)
                set_column = static_cast<int32_t>(c);
        EXPECT_EQ(PredefinedSetColumnNumber(type), set_column) << "list type " << type;
    }
    EXPECT_EQ(PredefinedSetColumnNumber(10), 2);
    EXPECT_EQ(PredefinedSetColumnNumber(5), 4);
    EXPECT_EQ(PredefinedSetColumnNumber(13), 3);
}

TEST_F(HeadingsTest, CollocatesGetPositionColumnsAfterTheStandardOnes) {
    // The span has to be set before the list is made. Position codes count from 50 for the centre,
    // so five to the left and five to the right give 45 to 55, which is 5 + 1 + 5 = 11 extra
    // columns.
    SetGlobalCollocSpan(5, 5);
    EXPECT_EQ(GlobalCollocSpan(), (TCollocSpanCodes{45, 55}));
    auto list = MakeDefaultGridHeaderList(5);
    ASSERT_EQ(list->Count(), 9 + 11);
    const std::vector<UnicodeString> captions = {u"L5", u"L4", u"L3", u"L2", u"L1", u"Centre",
                                                 u"R1", u"R2", u"R3", u"R4", u"R5"};
    for (int32_t i = 0; i < 11; ++i) {
        const grid_head_type32 r = list->GetHeading(9 + i);
        EXPECT_EQ(r.caption, captions[static_cast<size_t>(i)]);
        EXPECT_EQ(r.position_code(), 45 + i);
        EXPECT_EQ(r.help_context(), kCollocatePositionHelpContext);
        EXPECT_EQ(r.hint, _QBClickToSort);
        EXPECT_TRUE(r.case_changeable());
    }
    // Starts at 8, the last standard column, to show that the numbering runs on without a gap or a
    // repeat where the position columns join.
    for (int32_t c = 8; c < list->Count(); ++c)
        EXPECT_EQ(list->GetHeading(c).original_column(), c);

    // Left horizon 0 and right horizon 2: Centre, R1, R2 only.
    SetGlobalCollocSpan(0, 2);
    // The list made earlier keeps its columns, so a new one is needed to see the new span: 9
    // standard columns and the three for codes 50 to 52.
    list = MakeDefaultGridHeaderList(5);
    ASSERT_EQ(list->Count(), 12);
    EXPECT_EQ(list->GetCaption(9), u"Centre");
    EXPECT_EQ(list->GetCaption(11), u"R2");
    EXPECT_EQ(CollocSpan(3, 4, false), (TCollocSpanCodes{50, 50}));
    EXPECT_EQ(CollocSpan(80, -2, true), (TCollocSpanCodes{0, 50}));
}

// The number of texts is read when the list is made, so it is set first. The standard set has six
// columns, 0 to 5, and the text columns follow as 6, 7 and 8 with the captions 1, 2 and 3.
TEST_F(HeadingsTest, DetailedConsistencyGetsOneColumnPerText) {
    SetDisplayMetricsSource([] {
        TDisplayMetrics m;
        // At 122 the order of the arithmetic shows. 122 / 4 is 30 in whole numbers, so the width
        // is 3 * 30 = 90, whereas multiplying first would give 366 / 4 = 91.
        m.PixelsPerInch = 122;
        return m;
    });
    SetDetailedConsistencyColumnCount(3);
    auto list = MakeDefaultGridHeaderList(4);
    ASSERT_EQ(list->Count(), 6 + 3);
    for (int32_t i = 1; i <= 3; ++i) {
        const grid_head_type32 r = list->GetHeading(5 + i);
        EXPECT_EQ(r.caption, UTF8ToUnicode(std::to_string(i)));
        EXPECT_TRUE(r.numeric());
        EXPECT_TRUE(r.visible());
        EXPECT_EQ(r.width(), 3 * (122 / 4));
        EXPECT_EQ(r.help_context(), kDetailedConsistencyTextHelpContext);
        EXPECT_EQ(r.original_column(), 5 + i);
    }
    // The template column itself stays as the standard set has it.
    EXPECT_EQ(list->GetCaption(5), _QBSet);
}

TEST_F(HeadingsTest, NewListsTakeTheDisplayColoursAndDateBasis) {
    // Uses three different colours, so that a mix-up between window text, window and button face
    // cannot pass. Column 0 takes the button face as its background and the others take the window
    // colour.
    SetDisplayMetricsSource([] {
        TDisplayMetrics m;
        m.WindowText = RGBColour(10, 20, 30);
        m.Window = RGBColour(250, 250, 240);
        m.ButtonFace = RGBColour(200, 200, 200);
        return m;
    });
    auto list = MakeGridHeaderList(20, 3, true);
    ASSERT_EQ(list->Count(), 7);
    for (int32_t c = 0; c < list->Count(); ++c) {
        const grid_head_type32 r = list->GetHeading(c);
        EXPECT_EQ(r.text_colour(), RGBColour(10, 20, 30));
        EXPECT_EQ(r.background_colour(), c == 0 ? RGBColour(200, 200, 200) : RGBColour(250, 250, 240));
        EXPECT_EQ(r.date_basis(), 3);
        EXPECT_TRUE(r.rounded());
    }
    // This is the index of the last column that is not an extra computed one, not a count: a list
    // of 7 plain columns gives 6.
    EXPECT_EQ(list->NonExtraComputedColumns(), 6);
    EXPECT_FALSE(list->custom_list_read);

    const grid_head_type32 blank = TGridHeaderHolder::CreateBlank().data;
    EXPECT_TRUE(blank.visible());
    EXPECT_EQ(blank.text_colour(), RGBColour(10, 20, 30));
    EXPECT_EQ(blank.background_colour(), RGBColour(250, 250, 240));
}

// ---- Headings stream -------------------------------------------------------------------------

TEST_F(HeadingsTest, StreamRoundTripsEveryByteAndText) {
    // Builds a list with the contents most likely to be lost: a character outside the 16-bit
    // range, an empty hint, negative and fractional numbers, reserved bytes and an extra computed
    // column. Comparing the columns and then the bytes of a second save catches a loss on either
    // the reading or the writing side.
    auto list = MakeDefaultGridHeaderList(10);
    EXPECT_EQ(list->QBVersion(), 1);
    grid_head_type32 r = list->GetHeading(3);
    r.caption = u"Tag \U0001F600 \u00E9";
    r.hint = u"";
    r.Setthreshold(-2.5f);
    r.Setcolumn_total(16, 3.25f);
    for (size_t b = 126; b < kGridHeadRawSize; ++b) // reserved bytes are carried
        r.Bytes()[b] = static_cast<uint8_t>(b);
    r.Bytes()[3] = 0x5A;
    // GetHeading hands out a copy, so the changes to r reach the list only through this call.
    list->PutHeading(3, r);
    grid_head_type32 extra = list->GetHeading(15);
    extra.Setextra_computed(true);
    extra.caption = u"[4]*2";
    list->AddOne(extra);

    const std::string bytes = Saved(*list);
    EXPECT_EQ(list->QBVersion(), kHeadingsStreamVersion);
    // The header is laid out as the column count in bytes 0 to 3, the list type in byte 4, the
    // version as a negative number in bytes 5 to 8 and the count again in bytes 9 to 12. The first
    // record therefore starts at 13.
    EXPECT_EQ(Int32At(bytes, 0), 17);
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 10);
    EXPECT_EQ(Int32At(bytes, 5), -5);
    EXPECT_EQ(Int32At(bytes, 9), 17);
    EXPECT_EQ(static_cast<uint8_t>(bytes[13 + 35]), 5); // saved_version of column 0

    // Starts as type 0, so the 10 found below can only have come from the stream.
    TGridHeaderList read(0);
    TQBMemoryStream stream(bytes);
    UnicodeString error;
    ASSERT_TRUE(read.ReadFromStream(stream, &error)) << Utf8(error);
    // The reader must end exactly at the end of the stream, since bytes left over would mean that
    // a text or a record was read too short.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(read.ListType(), 10);
    EXPECT_EQ(read.QBVersion(), 5);
    // Column 16 is the extra computed one, so of the 17 columns the last plain one has index 15.
    EXPECT_EQ(read.NonExtraComputedColumns(), 15);
    ExpectSameColumns(read, *list);
    EXPECT_EQ(Saved(read), bytes);
}

TEST_F(HeadingsTest, LaterVersionsAreReadAndKept) {
    auto list = MakeDefaultGridHeaderList(17);
    std::string bytes = Saved(*list);
    const int32_t minus_seven = -7;
    // Overwrites the version in a good stream with -7, a higher version than the current 5. The
    // reader accepts it, and saving again writes -7: a save lifts an old version but does not
    // lower a newer one.
    std::memcpy(bytes.data() + 5, &minus_seven, 4);
    TGridHeaderList read(17);
    TQBMemoryStream stream(bytes);
    ASSERT_TRUE(read.ReadFromStream(stream));
    EXPECT_EQ(read.QBVersion(), 7);
    EXPECT_EQ(Int32At(Saved(read), 5), -7);
}

TEST_F(HeadingsTest, VersionZeroReadsShortStringCaptions) {
    TGridHeaderList list(0);
    TQBMemoryStream stream(ReadFixture("v0_short_strings.dat"));
    ASSERT_TRUE(list.ReadFromStream(stream));
    EXPECT_EQ(list.QBVersion(), 0);
    EXPECT_EQ(list.ListType(), 17);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetCaption(0), u"N");
    EXPECT_EQ(list.GetCaption(1), u"Caf\u00E9");
    EXPECT_EQ(list.GetHeading(1).hint, u"Caf\u00E9 names");
    EXPECT_EQ(list.GetHeading(1).width(), 300);
    EXPECT_TRUE(list.GetHeading(0).numeric());

    // Written again in today's form, the captions stay.
    TGridHeaderList again(0);
    TQBMemoryStream saved(Saved(list));
    ASSERT_TRUE(again.ReadFromStream(saved));
    EXPECT_EQ(again.QBVersion(), 5);
    ExpectSameColumns(again, list);
}

// In this version a column with a heading number gets its caption and hint from that number, and
// the texts in the file count only where there is no number. The table takes samples from the 14
// columns, including the two "%" columns that differ only in being numeric.
TEST_F(HeadingsTest, VersionOneMakesCaptionsFromHeadingNumbers) {
    TGridHeaderList list(0);
    TQBMemoryStream stream(ReadFixture("v1_made_captions.dat"));
    ASSERT_TRUE(list.ReadFromStream(stream));
    EXPECT_EQ(list.ListType(), 5);
    ASSERT_EQ(list.Count(), 14);
    struct TCase {
        int32_t column;
        UnicodeString caption;
        UnicodeString hint;
        bool colour_percentages;
    };
    const std::vector<TCase> cases = {
        {0, u"N", u"N", false},
        {1, u"Word", u"Word", false},
        {2, u"%", u"%", true},             // numeric "%"
        {3, u"%", u"%", false},            // "%" that is not numeric
        {4, u"", u"", false},              // a numbered column among the first five
        {5, u"Mine", u"Mine hint", false}, // no heading number: its own 8-bit texts
        {6, u"5", UnicodeString(_QBClickToSort), false},
        {7, u"Total", u"Total", false},
        {8, u"L5", UnicodeString(_QBClickToSort), false},
        {12, u"L1", UnicodeString(_QBClickToSort), false},
        {13, u"Centre", UnicodeString(_QBClickToSort), false},
    };
    for (const TCase& c : cases) {
        const grid_head_type32 r = list.GetHeading(c.column);
        EXPECT_EQ(Utf8(r.caption), Utf8(c.caption)) << "column " << c.column;
        EXPECT_EQ(Utf8(r.hint), Utf8(c.hint)) << "column " << c.column;
        EXPECT_EQ(r.colour_percentages(), c.colour_percentages) << "column " << c.column;
    }
    // Column 8 is L5 with code 45 and column 13 is the centre with code 50. The loop also covers
    // columns 9 to 11, which the table leaves out.
    for (int32_t c = 8; c < 14; ++c)
        EXPECT_EQ(list.GetHeading(c).position_code(), 45 + c - 8);

    TGridHeaderList again(0);
    TQBMemoryStream saved(Saved(list));
    ASSERT_TRUE(again.ReadFromStream(saved));
    ExpectSameColumns(again, list);
}

TEST_F(HeadingsTest, VersionsTwoAndThreeReadOldRecordsWithCountedStrings) {
    for (int32_t version : {2, 3}) {
        // Writes the stream by hand in the header order of the current form: count, type, negative
        // version, count. The records that follow are shorter, and the two texts come after each
        // record with the hint before the caption; exchanging them would exchange the texts in the
        // list.
        TQBMemoryStream stream;
        stream.WriteInt32(2);
        stream.WriteUInt8(22);
        stream.WriteInt32(-version);
        stream.WriteInt32(2);
        for (int32_t c = 0; c < 2; ++c) {
            grid_head_type32 r;
            r.Setvisible(true);
            r.Setbackground_colour(RGBColour(255, 255, 255));
            r.Setoriginal_column(static_cast<int16_t>(c));
            r.Setwidth(static_cast<int16_t>(50 + c));
            r.Setheading_number(c == 0 ? 1 : 0); // a heading number is not used from version 2 on
            stream.WriteBuffer(r.Bytes(), kOldGridHeadSize);
            WriteAString(stream, u"hint " + UTF8ToUnicode(std::to_string(c)));
            WriteAString(stream, u"\u0394 " + UTF8ToUnicode(std::to_string(c)));
        }
        // Writing leaves the position at the end, so without this step the reader would find no
        // bytes.
        stream.Seek(0);
        TGridHeaderList list(0);
        ASSERT_TRUE(list.ReadFromStream(stream)) << "version " << version;
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.QBVersion(), version);
        EXPECT_EQ(list.GetCaption(0), u"\u0394 0");
        EXPECT_EQ(list.GetHeading(1).hint, u"hint 1");
        EXPECT_EQ(list.GetHeading(1).width(), 51);
    }
}

// The flag is put into the list and saved, and it is the reading that clears it for column 4 of
// type 13. Column 2 keeps its flag, which shows that the rule is for that one column and not for
// the whole list.
TEST_F(HeadingsTest, ClusterColumnFourNeverKeepsNumeric) {
    auto list = MakeDefaultGridHeaderList(13);
    grid_head_type32 r = list->GetHeading(4);
    r.Setnumeric(true);
    list->PutHeading(4, r);
    TGridHeaderList read(13);
    TQBMemoryStream stream(Saved(*list));
    ASSERT_TRUE(read.ReadFromStream(stream));
    EXPECT_FALSE(read.GetHeading(4).numeric());
    EXPECT_TRUE(read.GetHeading(2).numeric());
}

TEST_F(HeadingsTest, TruncatedOrCorruptStreamsFailAndLeaveTheListAsItWas) {
    auto source = MakeDefaultGridHeaderList(5);
    const std::string good = Saved(*source);
    auto before = MakeDefaultGridHeaderList(12);
    // Cuts the stream at each length short of the full one, so that the end falls inside every
    // field once. The list holds type 12 and the stream type 5, so a reader that changed the list
    // before it had read everything would show in the columns or in the type.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        TGridHeaderList list(12);
        list.CopyFrom(*before);
        TQBMemoryStream stream(good.substr(0, cut));
        UnicodeString error;
        ASSERT_FALSE(list.ReadFromStream(stream, &error)) << "cut at " << cut;
        EXPECT_FALSE(error.empty());
        ExpectSameColumns(list, *before);
        EXPECT_EQ(list.ListType(), 12);
    }
    // A count far beyond the bytes, and the one version that has no positive form.
    for (auto [offset, value] : {std::pair<size_t, int32_t>{9, 0x7FFFFFFF}, {9, -3}, {5, INT32_MIN}}) {
        std::string bad = good;
        // Offset 9 is the column count and offset 5 the version. The huge count must be refused
        // before memory is set aside for it, the negative one must not pass as a size, and
        // INT32_MIN cannot be negated in 32 bits.
        std::memcpy(bad.data() + offset, &value, 4);
        TGridHeaderList list(12);
        TQBMemoryStream stream(bad);
        EXPECT_FALSE(list.ReadFromStream(stream)) << "value " << value;
        EXPECT_EQ(list.Count(), 0);
    }
}

// A stream with 15 columns where type 10 has 16 is read with success, but its columns are dropped
// in favour of the default set. The caption "Mine" is therefore gone and "Concordance" is back.
TEST_F(HeadingsTest, OneColumnTooFewGivesTheStandardSet) {
    TGridHeaderList list(0);
    TQBMemoryStream stream(OneColumnShort(10, u"Mine"));
    ASSERT_TRUE(list.ReadFromStream(stream));
    ASSERT_EQ(list.Count(), 16);
    EXPECT_EQ(list.GetCaption(1), u"Concordance");
    EXPECT_FALSE(list.custom_list_read);

    // With a customised set that is itself one short, the standard set still comes, once.
    WriteCustomised(10, OneColumnShort(10, u"Custom"));
    TGridHeaderList again(0);
    TQBMemoryStream stream2(OneColumnShort(10, u"Mine"));
    ASSERT_TRUE(again.ReadFromStream(stream2));
    ASSERT_EQ(again.Count(), 16);
    EXPECT_EQ(again.GetCaption(1), u"Concordance");
    EXPECT_FALSE(again.custom_list_read);
    EXPECT_TRUE(fDialogs->Asked.empty()); // a short set is not reported as faulty

    auto made = MakeDefaultGridHeaderList(10);
    EXPECT_EQ(made->Count(), 16);
    EXPECT_FALSE(made->custom_list_read);

    // A full customised set takes the place of the standard one.
    auto custom = MakeDefaultGridHeaderList(10);
    custom->SetCaption(1, u"Custom");
    // Replaces the short file with a full one of 16 columns. The same short stream now yields
    // "Custom" from the file, and custom_list_read tells that the columns came from there.
    ASSERT_TRUE(custom->SaveAsCustomised(10));
    TGridHeaderList third(0);
    TQBMemoryStream stream3(OneColumnShort(10, u"Mine"));
    ASSERT_TRUE(third.ReadFromStream(stream3));
    EXPECT_EQ(third.GetCaption(1), u"Custom");
    EXPECT_TRUE(third.custom_list_read);
}

// ---- Customised headings file ----------------------------------------------------------------

TEST_F(HeadingsTest, CustomisedFileRoundTrips) {
    const UnicodeString name = CustomisedHeadingsFileName(13);
    EXPECT_EQ(Utf8(name), Utf8(UserReadWriteFolder()) + "Clusters customised.dat");
    auto list = MakeDefaultGridHeaderList(13);
    list->SetCaption(1, u"Cl\u00FCster");
    list->SetColumnWidth(2, 123);
    list->SetColumnVisible(5, false);
    UnicodeString error;
    ASSERT_TRUE(list->SaveAsCustomised(13, &error)) << Utf8(error);
    ASSERT_TRUE(DriveAndFileExist(name));

    // The saved file is then reached in three ways: directly with ReadCustomised, through
    // MakeDefaultGridHeaderList, and through LoadStandardSet, which also gives the list its type.
    // Each has to bring back the changed caption and set custom_list_read.
    TGridHeaderList read(13);
    ASSERT_TRUE(read.ReadCustomised(13));
    EXPECT_TRUE(read.custom_list_read);
    ExpectSameColumns(read, *list);

    auto made = MakeDefaultGridHeaderList(13);
    EXPECT_TRUE(made->custom_list_read);
    EXPECT_EQ(made->GetCaption(1), u"Cl\u00FCster");
    EXPECT_EQ(made->GetHeading(2).width(), 123);
    EXPECT_FALSE(made->GetHeading(5).visible());

    TGridHeaderList loaded(0);
    EXPECT_TRUE(loaded.LoadStandardSet(13));
    EXPECT_TRUE(loaded.custom_list_read);
    EXPECT_EQ(loaded.ListType(), 13);
    EXPECT_EQ(loaded.GetCaption(1), u"Cl\u00FCster");
    EXPECT_TRUE(fDialogs->Asked.empty());
}

// A live collocates list already holds its five position columns, L2 to R2, and they go into the
// file with the rest. A list made from that file must have 9 + 5 = 14 columns; adding the
// positions to what was read would give 19.
TEST_F(HeadingsTest, CollocateCustomisedFromALiveListDoesNotDoubleItsPositions) {
    SetGlobalCollocSpan(2, 2);
    auto live = MakeDefaultGridHeaderList(5);
    ASSERT_EQ(live->Count(), 9 + 5);
    ASSERT_TRUE(live->SaveAsCustomised(5));
    auto made = MakeDefaultGridHeaderList(5);
    EXPECT_TRUE(made->custom_list_read);
    ASSERT_EQ(made->Count(), 9 + 5);
    EXPECT_EQ(made->GetCaption(9), u"L2");
    EXPECT_EQ(made->GetCaption(13), u"R2");
}

TEST_F(HeadingsTest, FaultyCustomisedFileIsReportedAndTheStandardSetUsed) {
    auto list = MakeDefaultGridHeaderList(1);
    const std::string good = Saved(*list);
    const UnicodeString name = CustomisedHeadingsFileName(1);
    auto other_type = MakeDefaultGridHeaderList(0);
    // Three ways to be faulty: cut inside the last column, cut inside the version field of the
    // header, and a complete stream that belongs to list type 0 instead of 1.
    const std::vector<std::string> faulty = {good.substr(0, good.size() - 3), good.substr(0, 7),
                                             Saved(*other_type)};
    for (const std::string& bytes : faulty) {
        WriteCustomised(1, bytes);
        // The service keeps the earlier messages, so they are cleared to make the count of one
        // below hold for each file.
        fDialogs->Asked.clear();
        auto made = MakeDefaultGridHeaderList(1);
        EXPECT_FALSE(made->custom_list_read);
        ASSERT_EQ(made->Count(), 11);
        EXPECT_EQ(made->GetCaption(1), u"Key word");
        ASSERT_EQ(fDialogs->Asked.size(), 1u);
        EXPECT_EQ(fDialogs->Asked[0].Request.Text, name + UnicodeString(_QBIsFaulty));
        EXPECT_EQ(fDialogs->Asked[0].Request.Caption, _QBWarning);
        EXPECT_EQ(fDialogs->Asked[0].Request.Type, TMsgDlgType::Warning);
        // The file itself is left alone.
        std::string on_disk;
        ASSERT_TRUE(ReadWholeFile(name, on_disk));
        EXPECT_EQ(on_disk, bytes);
    }
    // The stream of the wrong type is still on disk. Unlike ReadFromStream, which leaves a list as
    // it was when it fails, ReadCustomised empties it, and the column added beforehand is gone.
    TGridHeaderList direct(1);
    direct.AddOne(grid_head_type32{});
    EXPECT_FALSE(direct.ReadCustomised(1));
    EXPECT_EQ(direct.Count(), 0);
}

// Only types 0, 1 and 10 are held in the table; type 5 and a type past the end give a null
// pointer. The broken file for type 1 costs one warning, and its entry falls back on the standard
// set, so the count is still right.
TEST_F(HeadingsTest, StartUpTableReadsTheCustomisedSetsOfThreeTypes) {
    WriteCustomised(1, "broken");
    InitialiseHeadingsTable();
    for (TListType type : {0, 1, 10}) {
        ASSERT_NE(StartupHeadingList(type), nullptr);
        EXPECT_EQ(StartupHeadingList(type)->Count(), OfficialStandardNOfHeaders(type));
    }
    EXPECT_EQ(StartupHeadingList(5), nullptr);
    EXPECT_EQ(StartupHeadingList(kListTypeCount), nullptr);
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_EQ(fDialogs->Asked[0].Request.Text, CustomisedHeadingsFileName(1) + UnicodeString(_QBIsFaulty));
    FreeHeadingsTable();
    EXPECT_EQ(StartupHeadingList(0), nullptr);
}

// ---- Operations on the list ------------------------------------------------------------------

TEST_F(HeadingsTest, OutOfRangeIndexesGiveNeutralAnswers) {
    auto list = MakeDefaultGridHeaderList(22);
    const int32_t n = list->Count();
    EXPECT_EQ(list->GetAlignment(-1), 2);
    EXPECT_EQ(list->GetAlignment(n), 2);
    EXPECT_TRUE(list->GetHeading(n) == grid_head_type32{});
    EXPECT_TRUE(list->GetHeading(-1) == grid_head_type32{});
    EXPECT_EQ(list->GetCaption(n), u"");
    // The two ends differ here: an index past the last column gives an empty caption, but a
    // negative one throws, for reading and for writing. SetHeadingCaption below takes the same
    // negative index without throwing.
    EXPECT_THROW(list->GetCaption(-1), EListError);
    EXPECT_THROW(list->SetCaption(-1, u"x"), EListError);
    list->SetCaption(n, u"x");
    list->SetHeadingCaption(-1, u"x");
    list->SetColumnWidth(n, 5);
    list->SetColumnVisible(-1, false);
    list->SetDecimals(-1, 4);
    list->PutHeading(n, grid_head_type32{});
    list->Delete(n);
    EXPECT_EQ(list->Count(), n);
    EXPECT_EQ(list->GetColumnTotals(n), TColumnTotals{});
    EXPECT_EQ(list->ColumnTotalData(n), u"");

    for (int32_t c = 0; c < n; ++c)
        list->SetColumnVisible(c, false);
    // The answer 0 is ambiguous: it stands for column 0, for a list with no visible column and for
    // an empty list. A caller that has to know must ask VisibleColumnCount as well.
    EXPECT_EQ(list->LastVisibleColumn(), 0);
    EXPECT_EQ(list->VisibleColumnCount(), 0);
    TGridHeaderList empty(0);
    EXPECT_EQ(empty.LastVisibleColumn(), 0);
    EXPECT_EQ(empty.LastNonExtraColumn(), 0);
}

// The second call has to clear the marker that the first one put on column 5, or the list would
// show two sort columns. The argument true is stored as marker 2.
TEST_F(HeadingsTest, MainSortColumnLeavesOneMarker) {
    auto list = MakeDefaultGridHeaderList(10);
    list->SetMainSortColumn(5, false);
    list->SetMainSortColumn(3, true);
    int32_t markers = 0;
    for (int32_t c = 0; c < list->Count(); ++c)
        if (list->GetHeading(c).sort_marker() != 0) {
            ++markers;
            EXPECT_EQ(c, 3);
            EXPECT_EQ(list->GetHeading(c).sort_marker(), 2);
        }
    EXPECT_EQ(markers, 1);
}

TEST_F(HeadingsTest, ColumnTotalDataNamesSeventeenValues) {
    auto list = MakeDefaultGridHeaderList(0);
    TColumnTotals totals{};
    // The values i + 0.25 can be held exactly in a float and so can 1234567, so the text shows
    // them without rounding error. Seventeen values joined by "; " give the 16 separators counted
    // below.
    for (int32_t i = 0; i < kColumnTotalsCount; ++i)
        totals[static_cast<size_t>(i)] = static_cast<float>(i) + 0.25f;
    totals[0] = 1234567.0f;
    list->SetColumnTotals(2, totals);
    EXPECT_EQ(list->GetColumnTotals(2), totals);
    const std::string text = Utf8(list->ColumnTotalData(2));
    size_t separators = 0;
    for (size_t at = text.find("; "); at != std::string::npos; at = text.find("; ", at + 1))
        ++separators;
    EXPECT_EQ(separators, 16u);
    EXPECT_EQ(text.rfind("Total = 1234567.00; Maximum = 1.25; Minimum = 2.25; Mean = 3.25", 0), 0u) << text;
    EXPECT_NE(text.find("Part 12 of 12 = 16.25"), std::string::npos) << text;
    // No totals were given to column 1, which holds words, so it answers with a fixed text instead
    // of seventeen figures.
    EXPECT_EQ(list->ColumnTotalData(1), _QBNonNumerical);
}

TEST_F(HeadingsTest, CheckMIHeadingsAddsTheWithColumnOnce) {
    TGridHeaderList list(5);
    for (UnicodeStringView caption : {u"N", u"Word", u"Relation", u"Texts", u"Total"}) {
        grid_head_type32 r;
        r.caption = UnicodeString(caption);
        r.Setnumeric(caption != u"Word");
        r.Setdecimals(2);
        r.Setthreshold(1.5f);
        // Uses the count before the column is added, which numbers the columns 0 to 4. The
        // insertion at 2 has to move the last three on to 3, 4 and 5, as checked below.
        r.Setoriginal_column(static_cast<int16_t>(list.Count()));
        list.AddOne(r);
    }
    list.CheckMIHeadings();
    ASSERT_EQ(list.Count(), 6);
    const grid_head_type32 with = list.GetHeading(2);
    EXPECT_EQ(with.caption, _QBWith);
    EXPECT_EQ(with.hint, _QBSearchWord);
    // The new column holds text, so the numeric flag, the 2 decimals and the threshold of 1.5 that
    // its neighbours have must not be copied into it.
    EXPECT_FALSE(with.numeric());
    EXPECT_EQ(with.decimals(), 0);
    EXPECT_EQ(with.threshold(), 0.0f);
    EXPECT_EQ(list.GetCaption(3), _QBRelation);
    EXPECT_EQ(list.GetHeading(3).threshold(), -999.999f);
    EXPECT_EQ(list.GetHeading(3).decimals(), 3);
    for (int32_t c = 3; c < 6; ++c)
        EXPECT_EQ(list.GetHeading(c).original_column(), c);
    // A second call finds the "With" column and leaves the list alone, so the check can be run on
    // a list that has been through it before.
    list.CheckMIHeadings();
    EXPECT_EQ(list.Count(), 6);
    // The standard collocates set has its "With" column already.
    auto collocates = MakeDefaultGridHeaderList(5);
    const int32_t n = collocates->Count();
    collocates->CheckMIHeadings();
    EXPECT_EQ(collocates->Count(), n);
}

TEST_F(HeadingsTest, CopyFromTakesRecordsAndTypeButNotVersion) {
    auto source = MakeDefaultGridHeaderList(12);
    // The save is made for its effect on the source, whose version rises to 5. The copy still
    // reports 1, which shows that the version stays with the list it belongs to.
    Saved(*source); // version 5 now
    TGridHeaderList copy(0);
    copy.CopyFrom(*source);
    EXPECT_EQ(copy.ListType(), 12);
    EXPECT_EQ(copy.QBVersion(), 1);
    ExpectSameColumns(copy, *source);
    // Copying a list onto itself must not clear it before reading from it.
    copy.CopyFrom(copy);
    EXPECT_EQ(copy.Count(), source->Count());

    // Setting the type that the list already has keeps its columns, while a different type empties
    // it.
    copy.SetListType(12);
    EXPECT_EQ(copy.Count(), source->Count());
    copy.SetListType(13);
    EXPECT_EQ(copy.Count(), 0);
}

TEST_F(HeadingsTest, ArraysAndOfferedColumns) {
    auto list = MakeDefaultGridHeaderList(0);
    list->SetColumnVisible(3, false);
    TGrid_header_array array;
    // A width other than 0 replaces that of column 1 in the array; the other columns and the list
    // itself keep theirs. The second call, with 0, leaves column 1 at its own width.
    list->CopyToArray(array, 400);
    ASSERT_EQ(static_cast<int32_t>(array.size()), list->Count());
    EXPECT_EQ(array[1].width(), 400);
    EXPECT_EQ(array[2].width(), list->GetHeading(2).width());
    list->CopyToArray(array, 0);
    EXPECT_EQ(array[1].width(), list->GetHeading(1).width());

    TQBStringList<int32_t> strings;
    strings.Add(u"stale", 99);
    // The result is a position among the offered strings and not a column number. Columns 1, 2, 4,
    // 5, 6 and 7 are offered, so column 4 is at position 2, and Objects(2) leads back to 4. The
    // stale string is gone because the strings are cleared first.
    EXPECT_EQ(FillStringsWithVisibleHeadings(strings, *list, 4), 2);
    ASSERT_EQ(strings.Count(), list->Count() - 2); // no column 0, no hidden column 3
    EXPECT_EQ(strings[0], list->GetCaption(1));
    EXPECT_EQ(strings.Objects(2), 4);
    // Column 3 is hidden and column 0 is not offered, so neither has a position and both give -1.
    // The strings are filled all the same.
    EXPECT_EQ(FillStringsWithVisibleHeadings(strings, *list, 3), -1);
    EXPECT_EQ(FillStringsWithVisibleHeadingsFromArray(strings, array, 0), -1);
    EXPECT_EQ(strings.Count(), list->Count() - 2);
}

TEST_F(HeadingsTest, ExtraComputedColumnsAreTrackedAsTheyChange) {
    auto list = MakeDefaultGridHeaderList(12);
    EXPECT_EQ(list->NonExtraComputedColumns(), 6);
    grid_head_type32 formula = list->GetHeading(6);
    formula.Setextra_computed(true);
    list->AddOne(formula);
    list->AddOne(formula);
    EXPECT_EQ(list->NonExtraComputedColumns(), 6);
    EXPECT_EQ(list->LastNonExtraColumn(), 6);
    // Deletes from the end backwards, so that the lower indexes stay valid. Once both formulas are
    // gone, removing column 6 leaves a plain column 5 as the last.
    list->Delete(8);
    list->Delete(7);
    list->Delete(6);
    EXPECT_EQ(list->NonExtraComputedColumns(), 5);
}

} // namespace
} // namespace phrasel

// Tests of the mutual-information list: the column-to-sort table, the default sorts, sorting by a
// score and by the second word's frequency, Remove keeping an entry something else holds, the
// stream round trip and the two older read forms from byte fixtures.

#include "wordlists/mutual_info_list.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/progress.h"
#include "platform/stream_pieces.h"

namespace phrasel {
namespace {

TMutualInfo_rec Pair(UnicodeStringView p1, UnicodeStringView p2, int32_t f1, int32_t f2, int32_t joint,
                     float t_score = 0) {
    TMutualInfo_rec r;
    r.p1 = UnicodeString(p1);
    r.p2 = UnicodeString(p2);
    r.f1 = f1;
    r.f2 = f2;
    r.joint = joint;
    r.n_files = 2;
    r.commonest_gap_size = 1;
    r.w1 = 3;
    r.w2 = 4;
    for (int32_t s = 0; s < kAssociationMeasures; ++s)
        r.scores[static_cast<size_t>(s)] = 0.5f + static_cast<float>(s);
    // Has to follow the loop, which gives each measure its own value (0.5, 1.5 and so on) and
    // would overwrite t_score. Distinct values make two exchanged measures show up in a
    // comparison.
    r.scores[static_cast<size_t>(TAssociationScore::T)] = t_score;
    return r;
}

class TMutualInfoListTest : public ::testing::Test {
protected:
    void Add(const TMutualInfo_rec& r) {
        fList.Add(TQBEntryRef(std::make_unique<TMutualInfoEntry>(&fList, true, r)));
    }
    std::vector<UnicodeString> Words(bool second = false) const {
        std::vector<UnicodeString> out;
        for (int32_t i = 0; i < fList.Count(); ++i)
            out.push_back(second ? fList.MIData(i).p2 : fList.MIData(i).p1);
        return out;
    }
    // Sets the column at the first of the three sort levels and column 0 at the other two, then
    // sorts the whole range; both row bounds are inclusive. The directions of the second and third
    // level stay as they were.
    void SortBy(int32_t column, bool ascending) {
        fList.SetSortItemIndex(0, column);
        fList.SetSortItemIndex(1, 0);
        fList.SetSortItemIndex(2, 0);
        fList.SetSortAscends(0, ascending);
        fList.DoASort(column, 0, fList.Count() - 1, false);
    }

    TMutualInfoList fList{nullptr, u"/corpus/news", TMutual_info_settings32{}, 1252, 0x0409};
};

TEST_F(TMutualInfoListTest, EveryColumnSortsByItsSystem) {
    // Column 0 and numbers outside the table, such as 15, 40 and -1, fall back to the first word
    // instead of failing, so a column number that is out of range still gives a sort.
    const std::pair<int32_t, TMISort_system> cases[] = {
        {0, MI_by_word1},    {1, MI_by_word1},   {2, MI_by_freq1},      {3, MI_by_word2},
        {4, MI_by_freq2},    {5, MI_by_n_files}, {6, MI_by_gap},        {7, MI_by_joint},
        {8, MI_by_MI_score}, {9, MI_by_Z_score}, {10, MI_by_MI3_score}, {11, MI_by_LogL_score},
        {12, MI_by_T_score}, {13, MI_by_Dice},   {14, MI_by_category},  {15, MI_by_word1},
        {40, MI_by_word1},   {-1, MI_by_word1}};
    for (const auto& [column, system] : cases)
        EXPECT_EQ(TMutualInfoList::IntegerToSort(column), system) << column;
}

TEST_F(TMutualInfoListTest, DefaultSortsAreFirstWordThenJointThenSecondFrequency) {
    EXPECT_EQ(fList.GetSortItemIndex(0), 0);
    EXPECT_EQ(fList.GetSortItemIndex(1), 7);
    EXPECT_EQ(fList.GetSortItemIndex(2), 4);
    EXPECT_EQ(fList.SortSystem(), (std::array<TMISort_system, 3>{MI_by_word1, MI_by_joint, MI_by_freq2}));
    EXPECT_EQ(fList.ListType(), 28);
    EXPECT_EQ(fList.BaseGridKind, 21);

    // f1 is 5 throughout, so it can't explain the order. Three pairs share the first word a, which
    // is why the result is read from the second words.
    Add(Pair(u"b", u"x", 5, 9, 2));
    Add(Pair(u"a", u"y", 5, 3, 4));
    Add(Pair(u"a", u"z", 5, 8, 4));
    Add(Pair(u"a", u"w", 5, 1, 1));
    fList.DoASort(0, 0, fList.Count() - 1, false);
    // "a" first; among its pairs joint 4 before 1, and for joint 4 f2 8 before 3.
    EXPECT_TRUE(fList.GetSortAscends(0));
    EXPECT_FALSE(fList.GetSortAscends(1));
    EXPECT_FALSE(fList.GetSortAscends(2));
    EXPECT_EQ(Words(true), (std::vector<UnicodeString>{u"z", u"y", u"w", u"x"}));
}

TEST_F(TMutualInfoListTest, SortingByColumn12OrdersByTScoreAndColumn4BySecondFrequency) {
    // The rows are built so that each key gives a different order: T scores 7.0, 2.5, -1.0 give c
    // a b, second frequencies 10, 20, 30 give b c a.
    Add(Pair(u"a", u"p", 1, 30, 1, 2.5f));
    Add(Pair(u"b", u"q", 1, 10, 1, -1.0f));
    Add(Pair(u"c", u"r", 1, 20, 1, 7.0f));
    SortBy(12, false);
    EXPECT_EQ(Words(), (std::vector<UnicodeString>{u"c", u"a", u"b"}));
    SortBy(4, true);
    EXPECT_EQ(Words(), (std::vector<UnicodeString>{u"b", u"c", u"a"}));
    EXPECT_EQ(fList.SortSystem()[0], MI_by_freq2);
}

// Rows in an order of three levels, checked row against row from the records: words by the
// list's locale compare (where case and accents do not follow the code units), counts and scores
// (a score that is no number before every number), each level ascending or descending.
TEST_F(TMutualInfoListTest, ThreeLevelSortsOfWordsCountsAndScoresOrderEveryRow) {
    const UnicodeString words[] = {u"apple",       u"Apple",  u"\u00C4pfel", u"banana", u"Banana",
                                   u"\u00E9clair", u"eclair", u"zebra",      u"Zebra",  u"b"};
    // A fixed seed makes a failure repeat on the next run. The generator multiplies and adds
    // modulo 2 to the 32, where the lowest bits repeat after few steps, so next drops eight bits
    // before taking the remainder.
    uint32_t state = 7;
    const auto next = [&state](uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    std::vector<TMutualInfo_rec> records;
    // The 400 rows draw on ten words, four values of f1, five of f2 from -2 to 2 and three of
    // joint. So few values make many ties, without which the second and third levels would hardly
    // ever decide.
    for (int32_t i = 0; i < 400; ++i) {
        TMutualInfo_rec r = Pair(words[next(10)], words[next(10)], static_cast<int32_t>(next(4)),
                                 static_cast<int32_t>(next(5)) - 2, static_cast<int32_t>(next(3)));
        r.scores[static_cast<size_t>(TAssociationScore::MI)] =
            next(7) == 0 ? std::nanf("") : static_cast<float>(next(5)) - 2.0f;
        // -0.0 and 0.0 compare equal, so column 12 never separates two rows here: in the case that
        // sorts by it first, the order has to come from the levels after it.
        r.scores[static_cast<size_t>(TAssociationScore::T)] = next(2) == 0 ? -0.0f : 0.0f;
        records.push_back(r);
    }
    struct TLevel {
        int32_t column;
        bool ascending;
    };
    const std::array<TLevel, 3> cases[] = {
        {{{1, true}, {7, false}, {4, false}}}, {{{3, false}, {1, true}, {8, true}}},
        {{{8, false}, {12, true}, {3, true}}}, {{{2, true}, {4, true}, {1, false}}},
        {{{12, false}, {8, true}, {7, true}}}, {{{1, false}, {3, false}, {2, false}}},
    };
    // A double holds each int32_t and each float exactly, so counts and scores can share one
    // comparison. The word columns 1 and 3 never come here; default stands for column 12.
    const auto value = [](const TMutualInfo_rec& r, int32_t column) -> double {
        switch (column) {
        case 2:
            return r.f1;
        case 4:
            return r.f2;
        case 7:
            return r.joint;
        case 8:
            return r.score(TAssociationScore::MI);
        default:
            return r.score(TAssociationScore::T);
        }
    };
    for (const auto& levels : cases) {
        SCOPED_TRACE(std::to_string(levels[0].column) + " " + std::to_string(levels[1].column) + " " +
                     std::to_string(levels[2].column));
        fList.ClearButNotGridHeadings();
        for (const TMutualInfo_rec& r : records)
            Add(r);
        for (TSortLevel level = 0; level < 3; ++level) {
            fList.SetSortItemIndex(level, levels[level].column);
            fList.SetSortAscends(level, levels[level].ascending);
        }
        fList.DoASort(levels[0].column, 0, fList.Count() - 1, false);
        ASSERT_EQ(fList.Count(), static_cast<int32_t>(records.size()));
        const auto order = [&](const TMutualInfo_rec& a, const TMutualInfo_rec& b, const TLevel& level) {
            int32_t c = 0;
            if (level.column == 1 || level.column == 3) {
                c = fList.comparefunct(fList.LCID(), level.column == 1 ? a.p1 : a.p2,
                                       level.column == 1 ? b.p1 : b.p2);
                // Reduced to its sign because the result is negated for a descending level: -c
                // would overflow if the compare function returned the lowest int32_t.
                c = c < 0 ? -1 : (c > 0 ? 1 : 0);
            } else {
                const double x = value(a, level.column);
                const double y = value(b, level.column);
                // Comparisons with NaN are false both ways, so the plain form would call NaN equal
                // to each number, which is no consistent order. Here two NaN tie and one NaN comes
                // before a number; in a descending level the minus sign puts it last.
                if (std::isnan(x) || std::isnan(y))
                    c = std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
                else
                    c = x < y ? -1 : (x > y ? 1 : 0);
            }
            return level.ascending ? c : -c;
        };
        int32_t mi_none = 0;
        for (int32_t i = 0; i < fList.Count(); ++i)
            mi_none += std::isnan(fList.MIData(i).score(TAssociationScore::MI)) ? 1 : 0;
        int32_t mi_none_made = 0;
        for (const TMutualInfo_rec& r : records)
            mi_none_made += std::isnan(r.score(TAssociationScore::MI)) ? 1 : 0;
        // Neighbour checks can't tell whether rows were lost or doubled, so the number of NaN
        // scores before and after is compared, besides the row count above.
        EXPECT_EQ(mi_none, mi_none_made);
        // Comparing neighbours is enough, since the order is transitive. The first level that is
        // not 0 decides, and 0 at the end means a tie in all three levels, where either order
        // passes.
        for (int32_t i = 0; i + 1 < fList.Count(); ++i) {
            const TMutualInfo_rec a = fList.MIData(i);
            const TMutualInfo_rec b = fList.MIData(i + 1);
            int32_t c = 0;
            for (const TLevel& level : levels)
                if ((c = order(a, b, level)) != 0)
                    break;
            ASSERT_LE(c, 0) << "rows " << i << " and " << i + 1 << ": " << UnicodeToUTF8(a.p1) << " "
                            << UnicodeToUTF8(a.p2) << " / " << UnicodeToUTF8(b.p1) << " "
                            << UnicodeToUTF8(b.p2);
        }
    }
}

TEST_F(TMutualInfoListTest, NumericalDataFollowsTheColumnTable) {
    TMutualInfo_rec r = Pair(u"a", u"b", 11, 12, 5);
    r.n_files = 3;
    r.commonest_gap_size = 2;
    r.scores = {0.1f, 1.1f, 2.1f, 3.1f, 4.1f, 5.1f}; // Dice, MI, MI3, Z, LL, T
    Add(r);
    // Columns do not follow the order of the scores array: column 9 is Z at index 3 and column 10
    // is MI3 at index 2. The word and category columns have no number to give and return 1.0 for
    // this row.
    const std::pair<int32_t, float> cases[] = {{0, 1.0f},  {1, 1.0f},  {2, 11.0f}, {3, 1.0f},  {4, 12.0f},
                                               {5, 3.0f},  {6, 2.0f},  {7, 5.0f},  {8, 1.1f},  {9, 3.1f},
                                               {10, 2.1f}, {11, 4.1f}, {12, 5.1f}, {13, 0.1f}, {14, 1.0f}};
    for (const auto& [column, value] : cases)
        EXPECT_FLOAT_EQ(fList.NumericalData(column, 0), value) << column;
}

TEST_F(TMutualInfoListTest, RemoveLeavesAnEntryThatIsHeldElsewhereWhole) {
    // held is a second reference to the entry. Remove may drop the list's reference but must not
    // empty the record, which is read through held afterwards.
    TQBEntryRef held(std::make_unique<TMutualInfoEntry>(&fList, true, Pair(u"kept", u"pair", 4, 5, 2)));
    fList.Add(held);
    fList.Remove(0);
    EXPECT_EQ(fList.Count(), 0);
    const auto* e = static_cast<TMutualInfoEntry*>(held.get());
    EXPECT_EQ(e->data.p1, u"kept");
    EXPECT_EQ(e->data.p2, u"pair");
    EXPECT_EQ(e->data.joint, 2);
}

TEST_F(TMutualInfoListTest, ResortOfMoreThan2048EntriesShowsTheSortMessage) {
    for (int32_t rows : {2048, 2049}) {
        SCOPED_TRACE(rows);
        fList.ClearButNotGridHeadings();
        for (int32_t i = 0; i < rows; ++i)
            Add(Pair(u"w" + UnicodeString(1, static_cast<char16_t>(u'a' + i % 26)), u"x", 1, 1, i));
        auto sink = std::make_unique<TRecordingProgressSink>();
        // SetProgressSink takes the unique_ptr over, so the plain pointer is kept to read the
        // recorded messages. It is not to be used after ResetProgressForTests at the end of the
        // loop body.
        TRecordingProgressSink* recorded = sink.get();
        SetProgressSink(std::move(sink));
        ProgressObject().Show(TShellOrTool::Tool);
        fList.CompleteResort(0x0409, 0, 0, fList.Count() - 1, false);
        bool shown = false;
        for (const auto& e : recorded->OfKind(TProgressKind::LongMessage))
            shown = shown || e.LongMessage.starts_with(u"sort (");
        EXPECT_EQ(shown, rows > 2048);
        ResetProgressForTests();
    }
}

// ---- The stream ----------------------------------------------------------------------------------

std::string Int32Bytes(int32_t v) {
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

std::string Utf16Bytes(UnicodeStringView w) {
    return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
}

// A stored word is a tag byte 2, the count of UTF-16 code units and the units themselves: ab takes
// 1 + 4 + 4 = 9 bytes. StoredAnsi has tag 1 and counts bytes.
std::string StoredUtf16(UnicodeStringView w) {
    return std::string(1, '\x02') + Int32Bytes(static_cast<int32_t>(w.size())) + Utf16Bytes(w);
}

std::string StoredAnsi(std::string_view w) {
    return std::string(1, '\x01') + Int32Bytes(static_cast<int32_t>(w.size())) + std::string(w);
}

TEST_F(TMutualInfoListTest, StreamRoundTripKeepsNameCountsScoresWordsAndTypes) {
    TMutualInfo_rec r = Pair(u"strong", u"tea", 40, 25, 7, 2.25f);
    r.n_files = 6;
    r.commonest_gap_size = 3;
    r.w1 = 17;
    r.w2 = 0x0FFFFFF0;
    Add(r);
    Add(Pair(u"\u00e9t\u00e9", u"\u4e2d", 1, 2, 1));
    TQBMemoryStream out;
    ASSERT_TRUE(fList.SaveToStream(out));
    const std::string bytes = out.Bytes();
    // The marker, then the source index name as a counted string.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xDC\xFE\xCD\xAB", 4));
    EXPECT_EQ(bytes.substr(4, 4 + 24), Int32Bytes(12) + Utf16Bytes(u"/corpus/news"));

    TMutualInfoList back(nullptr, u"", TMutual_info_settings32{}, 1252, 0x0409);
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(back.SourceIndexFilename(), u"/corpus/news");
    ASSERT_EQ(back.Count(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(back.MIData(i), fList.MIData(i)) << i;
}

TEST_F(TMutualInfoListTest, EntryBytesAreTheRecordTheWordsAndTheTypeNumbers) {
    TMutualInfo_rec r = Pair(u"ab", u"c", 9, 8, 7);
    r.n_files = 5;
    r.commonest_gap_size = 6;
    r.spareMI = 0;
    r.scores = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    r.w1 = 1;
    r.w2 = 2;
    TMutualInfoEntry e(&fList, true, r);
    TQBMemoryStream out;
    ASSERT_TRUE(e.SaveToStream(out, true));
    // The bytes add up as 20 for the five counts, 12 zeros, 24 for six scores, 9 and 7 for the two
    // words and 8 for the type numbers: 80 in all. Scores are written in array order, not column
    // order.
    std::string want = Int32Bytes(5) + Int32Bytes(9) + Int32Bytes(8) + Int32Bytes(7) + Int32Bytes(6);
    want += std::string(12, '\0');
    for (float f : r.scores) {
        char b[4];
        std::memcpy(b, &f, 4);
        want.append(b, 4);
    }
    want += StoredUtf16(u"ab") + StoredUtf16(u"c") + Int32Bytes(1) + Int32Bytes(2);
    EXPECT_EQ(out.Bytes(), want);
}

// A saved-list body of the given version around entry blocks, made from the body this list writes
// when empty: the formulas and headings of that body, then a header of the old form.
class TOldMutualInfoStreamTest : public TMutualInfoListTest {
protected:
    std::string OldBody(int32_t version, int32_t entries, const std::string& entry_blocks, bool unicode) {
        TMutualInfoList empty(nullptr, u"", TMutual_info_settings32{}, 1252, 0x0409);
        TQBMemoryStream out;
        // The qualified call runs the base class's version and skips TMutualInfoList's own, so the
        // marker and source name which that one puts in front are not in these bytes.
        EXPECT_TRUE(empty.TQBBaseList::SaveToStream(out));
        const std::string current = out.Bytes();
        // Behind the headings: the 20-byte header, three empty counted names, the marker, the
        // 104-byte sort record and two bytes.
        const size_t tail = 20 + 3 * 4 + 4 + 104 + 2;
        // The tail is 20 + 12 + 4 + 104 + 2 = 142 bytes. What stands before it is kept, and the
        // sort record is taken from 106 bytes before the end: its own 104 and the two behind it.
        std::string body = current.substr(0, current.size() - tail);
        const std::string sort_record = current.substr(current.size() - 106, 104);
        // The old header also has 20 bytes: version, 0, four bytes, the number of entries and 0.
        // The literal is given its length of 4, as its first zero byte would otherwise end it.
        body += Int32Bytes(version) + Int32Bytes(0) + std::string("\x01\0\0\0", 4) + Int32Bytes(entries) +
                Int32Bytes(0);
        body += std::string(3, '\0'); // three empty short names
        // From version 10 on the body has a four-byte 6789 before the sort record; the version 2
        // fixture goes without it.
        if (version >= 10)
            body += Int32Bytes(6789);
        body += sort_record;
        body += std::string(1, unicode ? '\x01' : '\0') + std::string(1, '\0');
        return body + entry_blocks;
    }
    static std::string Singles(std::initializer_list<float> values) {
        std::string s;
        for (float f : values) {
            char b[4];
            std::memcpy(b, &f, 4);
            s.append(b, 4);
        }
        return s;
    }
};

TEST_F(TOldMutualInfoStreamTest, ListOfVersion13ReadsWithTypeNumbersZero) {
    // Five counts and nine Singles make 20 + 36 = 56 bytes. The first three Singles fill the
    // twelve bytes before the scores, which then follow as Dice, MI, MI3, Z, log likelihood and T.
    // Two zero bytes end the entry where the present form has two type numbers, which is why w1
    // and w2 are expected to be 0.
    std::string entry = Int32Bytes(2) + Int32Bytes(10) + Int32Bytes(20) + Int32Bytes(3) + Int32Bytes(1) +
                        Singles({0, 0, 0, 0.2f, 1.5f, 4.0f, 2.0f, 9.0f, 1.2f});
    entry += StoredUtf16(u"red") + StoredUtf16(u"wine") + std::string(2, '\0');
    const std::string stream = Int32Bytes(4) + Utf16Bytes(u"idx1") + OldBody(13, 1, entry, true);
    TQBMemoryStream in(stream);
    ASSERT_TRUE(fList.ReadFromStream(in));
    EXPECT_EQ(fList.SourceIndexFilename(), u"idx1");
    ASSERT_EQ(fList.Count(), 1);
    const TMutualInfo_rec r = fList.MIData(0);
    EXPECT_EQ(r.p1, u"red");
    EXPECT_EQ(r.p2, u"wine");
    EXPECT_EQ(r.f1, 10);
    EXPECT_EQ(r.f2, 20);
    EXPECT_EQ(r.joint, 3);
    EXPECT_FLOAT_EQ(r.score(TAssociationScore::MI), 1.5f);
    EXPECT_FLOAT_EQ(r.score(TAssociationScore::T), 1.2f);
    EXPECT_EQ(r.w1, 0u);
    EXPECT_EQ(r.w2, 0u);
}

TEST_F(TOldMutualInfoStreamTest, OldestFormReadsTheShortNameAndMovesTheThreeScores) {
    // Version 2: a 32-byte record whose Singles at 20, 24 and 28 are MI, Z and log likelihood; the
    // words in 8-bit text of the list's code page.
    std::string entry = Int32Bytes(1) + Int32Bytes(4) + Int32Bytes(6) + Int32Bytes(2) + Int32Bytes(1) +
                        Singles({3.5f, 1.25f, 8.0f});
    entry += StoredAnsi("caf\xe9") + StoredAnsi("au lait") + std::string(2, '\0');
    const std::string name = "C:\\corpus\\old";
    // This form has no marker: one byte gives the name's length, here 13, and the 8-bit characters
    // follow directly.
    const std::string stream =
        std::string(1, static_cast<char>(name.size())) + name + OldBody(2, 1, entry, false);
    TQBMemoryStream in(stream);
    ASSERT_TRUE(fList.ReadFromStream(in));
    EXPECT_EQ(fList.SourceIndexFilename(), u"C:\\corpus\\old");
    ASSERT_EQ(fList.Count(), 1);
    const TMutualInfo_rec r = fList.MIData(0);
    EXPECT_EQ(r.p1, u"caf\u00e9");
    EXPECT_EQ(r.p2, u"au lait");
    EXPECT_FLOAT_EQ(r.score(TAssociationScore::MI), 3.5f);
    EXPECT_FLOAT_EQ(r.score(TAssociationScore::Z), 1.25f);
    EXPECT_FLOAT_EQ(r.score(TAssociationScore::LogLikelihood), 8.0f);
    EXPECT_EQ(r.score(TAssociationScore::MI3), 0.0f);
    EXPECT_EQ(r.score(TAssociationScore::T), 0.0f);
    EXPECT_EQ(r.score(TAssociationScore::Dice), 0.0f);
}

TEST_F(TOldMutualInfoStreamTest, AnotherMarkerOrAShortStreamFailsAndLeavesTheList) {
    Add(Pair(u"stay", u"here", 1, 1, 1));
    // The third stream announces a name of 1000 units and ends; the last announces two entries
    // with none behind the header. Failure can thus come after part of the data has been read, and
    // the list must still keep its row and name.
    const std::string cases[] = {
        std::string("\x01\x02\x03\x04", 4) + OldBody(22, 0, "", true), // another marker
        std::string("\xDC\xFE", 2),                                    // short
        std::string("\xDC\xFE\xCD\xAB", 4) + Int32Bytes(1000),         // name past the end
        Int32Bytes(0) + OldBody(13, 2, "", true),                      // entries missing
    };
    for (const std::string& bytes : cases) {
        TQBMemoryStream in(bytes);
        EXPECT_FALSE(fList.ReadFromStream(in));
        ASSERT_EQ(fList.Count(), 1);
        EXPECT_EQ(fList.MIData(0).p1, u"stay");
        EXPECT_EQ(fList.SourceIndexFilename(), u"/corpus/news");
    }
}

} // namespace
} // namespace phrasel

/*
 * Checks that a list survives a save and a read, both byte for byte and by what the list answers
 * afterwards. Small builders produce the expected bytes, while a test list of one-word entries
 * goes through the real save and read. Older layouts are put together by hand, because saving
 * raises an older version number to the current one. The failing cases cut, corrupt or limit a
 * stream, and where a target list is read into they check that it kept its former contents. Tests
 * that patch or compare the header save first and then use SavedPosition, where the header starts.
 */
#include "framework/saved_list_stream.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/result_list.h"
#include "framework/undo.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"
#include "tests/support/short_stream.h"

namespace phrasel {
namespace {

using testing_support::TFullDiskStream;

// An entry whose record is its word as a counted string; fail_save makes its record fail.
class TStreamEntry : public TQBBaseListObject {
public:
    using TQBBaseListObject::TQBBaseListObject;
    // The parent is asked during the read because its answers about the stream's version hold just
    // while a read is under way. The word "unreadable" fails after its record was consumed, so a
    // test can save such an entry normally and have the read stop at it.
    bool ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) override {
        w = ReadAString(Stream);
        if (Parent) {
            version_seen = Parent->VersionBeingRead();
            reading_seen = Parent->ReadingSavedListEntries();
        }
        return w != u"unreadable";
    }
    // Fails before writing, so a failing entry leaves no part of its own record in the stream.
    bool SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) override {
        if (fail_save)
            return false;
        WriteAString(Stream, w);
        return true;
    }
    UnicodeStringView ThisListsMainWord() override { return w; }
    UnicodeString w;
    bool fail_save = false;
    // What the list answered about the version while this entry was read.
    int32_t version_seen = -1;
    bool reading_seen = false;
};

// The cast is unchecked; it holds because TStreamList gives its base EntriesClassOf<TStreamEntry>.
TStreamEntry* Word(TQBBaseListObject* e) {
    return static_cast<TStreamEntry*>(e);
}

class TStreamList : public TQBBaseList {
public:
    explicit TStreamList(TListType type = 19)
        : TQBBaseList(EntriesClassOf<TStreamEntry>(), 7, true, 1252, 0x0409, type, 0) {
        // Called in the body, when the base is already built and virtual calls resolve to this
        // class.
        AfterConstruction();
    }
    TStreamEntry* AddWord(UnicodeStringView word) {
        auto e = std::make_unique<TStreamEntry>(this, true);
        e->w = word;
        // Taken before the move, which empties e. The list owns the entry, so the returned pointer
        // is good only as long as the list keeps it.
        TStreamEntry* p = e.get();
        Add(TQBEntryRef(std::move(e)));
        return p;
    }
    std::vector<UnicodeString> Words() const {
        std::vector<UnicodeString> out;
        for (int32_t i = 0; i < Count(); ++i)
            out.push_back(Word(GetEntry(i))->w);
        return out;
    }
};

// Takes ints so that values above 127, such as 0xFE, can be listed without a narrowing error where
// char is signed.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}
// Copies the number in the machine's own byte order: on a little-endian machine 3 becomes 03 00 00
// 00.
std::string Int32Bytes(int32_t v) {
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}
// Uses the same WriteAString as TStreamEntry, so a comparison built on it shows where a string
// stands, not whether WriteAString encodes it correctly.
std::string CountedString(UnicodeStringView text) {
    TQBMemoryStream s;
    WriteAString(s, text);
    return s.Bytes();
}

// Takes a non-const list because a save changes it: the modified flag is cleared and SavedPosition
// is set. The check is an EXPECT, since gtest's ASSERT macros need a function that returns void.
std::string Saved(TQBBaseList& list) {
    TQBMemoryStream s;
    EXPECT_TRUE(list.SaveToStream(s));
    return s.Bytes();
}

// Clears the shared runtime and progress state on both sides of each test, so that no test depends
// on the one before it.
class SavedListStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetProgressForTests();
    }
    void TearDown() override {
        ResetRuntimeForTests();
        ResetProgressForTests();
    }
};

// The bytes of a saved list up to its header: formulas and headings as a list writes them.
std::string FormulasAndHeadings(TQBBaseList& list) {
    TQBMemoryStream s;
    EXPECT_TRUE(list.ParseFormulaHandler().SaveToStream(s));
    EXPECT_TRUE(list.GridHeadings().SaveToStream(s));
    return s.Bytes();
}

std::string SortBytes(bool knows_order) {
    TSortSettings settings;
    settings.knows_whether_alph_ascending = knows_order;
    const TSortSettingsRec rec = settings.ToRecord();
    // The explicit length keeps zero bytes inside the record, which a plain C string would end at.
    return std::string(reinterpret_cast<const char*>(rec.Bytes()), rec.kSize);
}

TEST_F(SavedListStreamTest, ThreeEntriesWithTheMiddleOneDeletedGiveTheDocumentedBytes) {
    TStreamList list;
    list.AddWord(u"alpha");
    list.AddWord(u"beta");
    list.AddWord(u"gamma");
    ASSERT_TRUE(list.SetEntryDeleted(1, true));
    // Set so that the check after the save shows the save clearing it.
    list.SetModified(true);

    TQBMemoryStream s;
    ASSERT_TRUE(list.SaveToStream(s));
    EXPECT_FALSE(list.Modified());
    const std::string bytes = s.Bytes();
    // Valid only after the save. Everything before this offset is formulas and headings; the
    // header and the entries follow.
    const size_t header = static_cast<size_t>(list.StoredListInfo.SavedPosition);
    EXPECT_EQ(bytes.substr(0, header), FormulasAndHeadings(list));

    // Five fields of four bytes each: the version comes first and the entry count, 3, starts at
    // offset 12. The deleted row still counts.
    std::string expected =
        Int32Bytes(kSavedListVersion) + Int32Bytes(0) + Bytes({1, 0, 0, 0}) + Int32Bytes(3) + Int32Bytes(0);
    expected += Int32Bytes(0) + Int32Bytes(0) + Int32Bytes(0); // three empty file names
    expected += Int32Bytes(kSavedListMarker) + SortBytes(true) + Bytes({1, 0});
    // The two zero bytes are the flag for a private block and the flag for joined entries. Alpha
    // has neither, so nothing more follows its word.
    expected += CountedString(u"alpha") + Bytes({0, 0});
    std::string details(28, '\0');
    details[0] = 4; // version
    details[6] = 1; // deleted
    // Deleting beta gave it a private block, so its flag is 1 and the block stands between the
    // flag and the join byte. After the font count come the deleted byte, the pair FE 00, the
    // block version 4 and the 28 bytes of details. The deleted state is therefore written twice,
    // once as its own byte and once at details[6].
    expected += CountedString(u"beta") + Bytes({1}) + Int32Bytes(0) /* no extra fonts */ + Bytes({1}) +
                Bytes({0xFE, 0x00}) + Int32Bytes(4) + details + Int32Bytes(0) /* no categories */ +
                Bytes({0});
    expected += CountedString(u"gamma") + Bytes({0, 0});
    EXPECT_EQ(bytes.substr(header), expected);
}

TEST_F(SavedListStreamTest, ListRoundTripsWithFlagsCategoriesFontsAndHeader) {
    TStreamList list;
    list.AddWord(u"one");
    list.AddWord(u"two");
    list.SetMarcacao(0, 2);
    list.SetMatched(1, true);
    list.SetACategoryAndColour(1, TStringColumnAndColourRec{2, 0xFF, u"noun"});
    TExtraFontRec run;
    run.start_position = 2;
    run.end_position = 3;
    run.typeface = 2;
    // Dereferences privateobj directly, so it has to come after SetMarcacao has put a mark on this
    // row.
    list.GetEntry(0)->privateobj->ExtraFontList.Add(run);
    list.StoredListInfo.data.lifetimezaps = 5;
    list.StoredListInfo.data.info_derives_from_filename = u"/home/ann/Texte/Brüder Grimm/Märchen.txt";
    // A file name byte that is not UTF-8, as UnicodeFromPath gives it.
    list.StoredListInfo.data.stoplist_filename = u"/data/stop\xDCE9.txt";

    const std::string bytes = Saved(list);
    TStreamList back;
    // Shows that a read replaces the rows already present instead of adding to them.
    back.AddWord(u"old");
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(back.Words(), (std::vector<UnicodeString>{u"one", u"two"}));
    EXPECT_EQ(back.GetMarcacao(0), 2);
    // Counts marked rows, not mark values: the one row with mark 2 gives 1.
    EXPECT_EQ(back.MarcacoesExistentes, 1);
    EXPECT_TRUE(back.GetMatched(1));
    EXPECT_EQ(back.GetACategoryString(1, 2), u"noun");
    EXPECT_EQ(back.GetACategoryColour(1, 2), 0xFF);
    ASSERT_NE(back.ExtraFontListOf(0), nullptr);
    EXPECT_EQ(back.ExtraFontListOf(0)->Items(0).end_position, 3);
    EXPECT_EQ(back.StoredListInfo.data.lifetimezaps, 5);
    EXPECT_EQ(back.StoredListInfo.data.info_derives_from_filename,
              list.StoredListInfo.data.info_derives_from_filename);
    EXPECT_EQ(back.StoredListInfo.data.stoplist_filename, list.StoredListInfo.data.stoplist_filename);
    EXPECT_FALSE(back.CanUnDo());
    EXPECT_FALSE(back.Modified());
    // Saving the list just read must give the same bytes, which also covers fields that have no
    // check of their own above.
    EXPECT_EQ(Saved(back), bytes);
}

TEST_F(SavedListStreamTest, JoinOfTwoRoundTrips) {
    TStreamList list;
    list.AddWord(u"go");
    list.AddWord(u"goes");
    list.AddWord(u"went");
    ASSERT_TRUE(list.Join(0, 1, false));
    // Row 2 is still "went", because joining row 1 leaves it in the list as a row.
    ASSERT_TRUE(list.Join(0, 2, false));
    ASSERT_EQ(list.JoinedCount(0), 2);

    TQBMemoryStream in(Saved(list));
    TStreamList back;
    ASSERT_TRUE(back.ReadFromStream(in));
    // Joined entries are stored twice, in the head entry's join list and as rows of their own, so
    // three rows come back and not one.
    ASSERT_EQ(back.Count(), 3);
    ASSERT_EQ(back.JoinedCount(0), 2);
    const TJoinlist& joined = *back.GetJoinList(0);
    EXPECT_EQ(Word(joined[0].get())->w, u"goes");
    EXPECT_EQ(Word(joined[1].get())->w, u"went");
    // The copy in the join list carries no private object, while the row of the same word is the
    // one flagged as joined elsewhere.
    EXPECT_FALSE(joined[0]->PrivateObjExists());
    EXPECT_TRUE(back.GetJoinedElsewhere(1));
}

// A stream in the form of an older writer, with the given header version and without a marker.
std::string OldStream(TQBBaseList& list, int32_t version, const std::string& after_header) {
    std::string s = FormulasAndHeadings(list);
    s += Int32Bytes(version) + Int32Bytes(0) + Bytes({0, 0, 0, 0}) + Int32Bytes(2) + Int32Bytes(0);
    // Here a name is one length byte followed by 1252 text, unlike the current form with its
    // four-byte count. The length counts bytes, so E4 is one of the four in the second name.
    s += Bytes({7}) + "old.txt" + Bytes({4}) + "m\xE4tc" + Bytes({0}); // 1252 text, then an empty name
    return s + after_header;
}

TEST_F(SavedListStreamTest, VersionNineHasNoMarker) {
    TStreamList list;
    // Starts straight with the sort settings. A reader that expected a marker at version 9 would
    // take four bytes of them and misread the rest.
    const std::string rest = SortBytes(true) + Bytes({1, 0}) + CountedString(u"x") + Bytes({0, 0}) +
                             CountedString(u"y") + Bytes({0, 0});
    TQBMemoryStream in(OldStream(list, 9, rest));
    ASSERT_TRUE(list.ReadFromStream(in));
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"x", u"y"}));
    EXPECT_EQ(list.StoredListInfo.data.info_derives_from_filename, u"old.txt");
    EXPECT_EQ(list.StoredListInfo.data.matchlist_filename, u"mätc");
    EXPECT_EQ(list.VersionNumber(), 9);
    // Saved again it takes this program's version.
    Saved(list);
    EXPECT_EQ(list.VersionNumber(), kSavedListVersion);
}

TEST_F(SavedListStreamTest, WrongMarkerAtVersionTenIsRefusedAndTheListStaysAsItWas) {
    TStreamList list;
    list.AddWord(u"kept");
    const std::string rest = Int32Bytes(6788) + SortBytes(true) + Bytes({1, 0}) + CountedString(u"x") +
                             Bytes({0, 0}) + CountedString(u"y") + Bytes({0, 0});
    TQBMemoryStream in(OldStream(list, 10, rest));
    EXPECT_FALSE(list.ReadFromStream(in));
    EXPECT_EQ(list.Words(), std::vector<UnicodeString>{u"kept"});

    // Only the first four bytes of rest are exchanged, so the marker alone explains why the first
    // stream was refused and this one is read.
    TQBMemoryStream good(OldStream(list, 10, Int32Bytes(kSavedListMarker) + rest.substr(4)));
    ASSERT_TRUE(list.ReadFromStream(good));
    EXPECT_EQ(list.Words(), (std::vector<UnicodeString>{u"x", u"y"}));
}

// One block to read and what must come of it: bytes and can_save_deleted are the input, and the
// fields after them are the expected results.
struct TOldBlockCase {
    const char* name;
    std::string bytes;
    bool can_save_deleted;
    UnicodeString category;
    int32_t colour;
    bool matched;
    bool deleted;
    uint8_t mark;
};

TEST_F(SavedListStreamTest, LegacyPrivateBlocksAreRead) {
    // The deleted flag is set here while the separate byte in the "version 3" case is 0, and the
    // case expects false. Colour 0x22 has to reach the category.
    std::string v3(28, '\0');
    v3[0] = 3;
    v3[5] = 1;    // matched
    v3[6] = 1;    // deleted in the record: the deleted byte wins
    v3[7] = 1;    // marked
    v3[8] = 0x22; // to_v3_category_colour
    const std::string no_fonts = Int32Bytes(0);
    // After the fonts comes a deleted byte, but only where can_save_deleted is true. The next two
    // bytes tell the forms apart: 65, 0 is the category character "A" itself, while FE 00
    // announces a version number and the layout that goes with it.
    const std::vector<TOldBlockCase> cases = {
        {"category character", no_fonts + Bytes({65, 0, 1}), false, u"A", 0, true, false, 0},
        {"version 0",
         no_fonts + Bytes({1, 0xFE, 0}) + Int32Bytes(0) + Bytes({0}) + CountedString(u"old") + Bytes({1}),
         true, u"old", 0, true, true, 0},
        {"version 2",
         no_fonts + Bytes({0xFE, 0}) + Int32Bytes(2) + Int32Bytes(2) + Bytes({0, 1, 0, 1}) +
             CountedString(u"v2"),
         false, u"v2", 0, true, false, 1},
        {"version 3", no_fonts + Bytes({0, 0xFE, 0}) + Int32Bytes(3) + v3 + CountedString(u"v3"), true, u"v3",
         0x22, true, false, 1},
    };
    for (const TOldBlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        TStoredListInfo info;
        info.can_save_deleted = c.can_save_deleted;
        TPrivateObj obj;
        int32_t marks = 0;
        TQBMemoryStream in(c.bytes);
        // These blocks hold a category without a column, so the caller passes one, here 6, and the
        // annotation must carry it.
        ASSERT_TRUE(ReadPrivateDetailsBlock(obj, in, info, 6, marks));
        // In a saved list more data follows the block, so a byte too many or too few would shift
        // everything after it.
        EXPECT_EQ(in.BytesLeft(), 0);
        ASSERT_EQ(obj.annotations.Count(), 1);
        EXPECT_EQ(obj.annotations.Items(0), (TStringColumnAndColourRec{6, c.colour, c.category}));
        EXPECT_EQ(obj.Matched(), c.matched);
        EXPECT_EQ(obj.Deleted(), c.deleted);
        EXPECT_EQ(obj.Marcacao(), c.mark);
        // The counter rises by one for a marked entry and stays at 0 otherwise.
        EXPECT_EQ(marks, c.mark ? 1 : 0);
    }
}

TEST_F(SavedListStreamTest, TruncatedStreamFailsCleanlyAtEveryLength) {
    TStreamList list;
    list.AddWord(u"go");
    list.AddWord(u"goes");
    list.AddWord(u"went");
    list.SetACategoryString(1, 2, u"verb");
    ASSERT_TRUE(list.Join(0, 2, false));
    list.StoredListInfo.data.matchlist_filename = u"match.txt";
    const std::string bytes = Saved(list);

    TStreamList target;
    target.AddWord(u"before");
    // Cuts the stream at every length from 0 to one byte short of the whole. The same target is
    // reused, so a single failed read that altered it would show at once.
    for (size_t n = 0; n < bytes.size(); ++n) {
        TQBMemoryStream in(bytes.substr(0, n));
        ASSERT_FALSE(target.ReadFromStream(in)) << "length " << n;
        ASSERT_EQ(target.Words(), std::vector<UnicodeString>{u"before"}) << "length " << n;
    }
    TQBMemoryStream whole(bytes);
    EXPECT_TRUE(target.ReadFromStream(whole));
}

TEST_F(SavedListStreamTest, CountsBeyondTheBytesLeftAreRefused) {
    TStreamList list;
    list.AddWord(u"go");
    list.AddWord(u"goes");
    ASSERT_TRUE(list.Join(0, 1, false));
    std::string bytes = Saved(list);
    const size_t header = static_cast<size_t>(list.StoredListInfo.SavedPosition);
    // The entry count, then the join count (after the first record, the private block and the
    // join flag).
    std::string huge_entries = bytes;
    // Offset 12 skips the version and the two four-byte fields after it.
    huge_entries.replace(header + 12, 4, Int32Bytes(0x7FFFFFFF));
    // The first "goes" in the stream is the joined copy in the first row's record, and the four
    // bytes before it are the join count. Searching for the counted string keeps the word "go"
    // from matching.
    const size_t joins = bytes.find(CountedString(u"goes")) - 4;
    std::string huge_joins = bytes;
    huge_joins.replace(joins, 4, Int32Bytes(0x7FFFFFFF));
    std::string negative_joins = bytes;
    negative_joins.replace(joins, 4, Int32Bytes(-1));
    for (const std::string& corrupt : {huge_entries, huge_joins, negative_joins}) {
        TStreamList target;
        TQBMemoryStream in(corrupt);
        EXPECT_FALSE(target.ReadFromStream(in));
        // No row may remain, even though with a corrupt join count the first word is read before
        // the fault is reached.
        EXPECT_EQ(target.Count(), 0);
    }
}

TEST_F(SavedListStreamTest, FailingEntryStopsTheSaveAndTheHeaderCountsCompleteEntries) {
    TStreamList list;
    list.AddWord(u"a");
    list.AddWord(u"b")->fail_save = true;
    list.AddWord(u"c");
    list.SetModified(true);
    TQBMemoryStream s;
    EXPECT_FALSE(list.SaveToStream(s));
    EXPECT_TRUE(list.Modified());
    // Only "a" was complete when "b" failed, so the header says 1 and the stream can be read to
    // its end as a list of one row.
    EXPECT_EQ(list.StoredListInfo.data.entries, 1);

    TStreamList back;
    TQBMemoryStream in(s.Bytes());
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(back.Words(), std::vector<UnicodeString>{u"a"});
    EXPECT_EQ(in.BytesLeft(), 0);
}

TEST_F(SavedListStreamTest, FailingPrivateBlockFailsTheSave) {
    TStreamList list;
    list.AddWord(u"a");
    list.SetACategoryString(0, 1, u"a long category text");
    const std::string whole = Saved(list);
    // The list has one entry, so its last bytes belong to that entry: one byte short loses the end
    // of the record, and 20 short stops inside the private block.
    for (size_t limit : {whole.size() - 1, whole.size() - 20}) {
        TFullDiskStream s(limit);
        EXPECT_FALSE(list.SaveToStream(s));
    }
    TPrivateObj obj;
    obj.annotations.Add(TStringColumnAndColourRec{1, 0, u"note"});
    // Font count, deleted byte, FE 00 and version take 4 + 1 + 2 + 4 = 11 bytes before the
    // details, so 10 cannot hold even that.
    TFullDiskStream small(10);
    TStoredListInfo info;
    info.can_save_deleted = true;
    EXPECT_FALSE(obj.SaveToStream(list, small, info));
}

TEST_F(SavedListStreamTest, FailingPrivateOrEntryReadFailsTheRead) {
    TStreamList list;
    list.AddWord(u"a");
    list.AddWord(u"unreadable");
    TStreamList target;
    target.AddWord(u"before");
    // The first entry reads well and the second fails, so the target must not have taken over the
    // first.
    TQBMemoryStream in(Saved(list));
    EXPECT_FALSE(target.ReadFromStream(in));
    EXPECT_EQ(target.Words(), std::vector<UnicodeString>{u"before"});

    // A private block whose version is negative.
    TStreamList flagged;
    flagged.AddWord(u"a");
    flagged.SetEntryDeleted(0, true);
    std::string bytes = Saved(flagged);
    // Finds the pair FE 00 with version 4 behind it, then steps over the pair to reach the version
    // itself.
    const size_t version = bytes.find(Bytes({0xFE, 0x00}) + Int32Bytes(4)) + 2;
    bytes.replace(version, 4, Int32Bytes(-3));
    TQBMemoryStream bad(bytes);
    EXPECT_FALSE(target.ReadFromStream(bad));
    EXPECT_EQ(target.Words(), std::vector<UnicodeString>{u"before"});
}

TEST_F(SavedListStreamTest, EntriesSeeTheVersionOfTheStreamWhileTheyAreRead) {
    TStreamList source;
    source.AddWord(u"a");
    source.AddWord(u"b");
    ASSERT_TRUE(source.Join(0, 1, false));
    // A version above the program's own is kept by a save, whereas the 9 of an older list is
    // raised.
    source.SetVersionNumber(kSavedListVersion + 7);
    const std::string bytes = Saved(source);

    TStreamList target;
    // Differs from the stream's version, so an entry that was told the list's own number would
    // show 3.
    target.SetVersionNumber(3);
    EXPECT_FALSE(target.ReadingSavedListEntries());
    EXPECT_EQ(target.VersionBeingRead(), 3);
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(target.ReadFromStream(in));
    ASSERT_EQ(target.Count(), 2);
    ASSERT_EQ(target.JoinedCount(0), 1);
    // The two rows and the entry in the first row's join list.
    const std::vector<TStreamEntry*> read = {Word(target.GetEntry(0)), Word(target.GetEntry(1)),
                                             Word((*target.GetJoinList(0))[0].get())};
    for (size_t i = 0; i < read.size(); ++i) {
        const TStreamEntry* e = read[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e->version_seen, kSavedListVersion + 7);
        EXPECT_TRUE(e->reading_seen);
    }
    // Once read, the list's own version is the stream's, and no read is under way.
    EXPECT_FALSE(target.ReadingSavedListEntries());
    EXPECT_EQ(target.VersionBeingRead(), kSavedListVersion + 7);

    // A read that fails in the entries leaves the list answering its own version again.
    TStreamList broken;
    broken.AddWord(u"a");
    broken.AddWord(u"unreadable");
    broken.SetVersionNumber(kSavedListVersion + 2);
    const std::string bad = Saved(broken);
    TStreamList kept;
    kept.SetVersionNumber(5);
    TQBMemoryStream bad_in(bad);
    EXPECT_FALSE(kept.ReadFromStream(bad_in));
    EXPECT_FALSE(kept.ReadingSavedListEntries());
    EXPECT_EQ(kept.VersionBeingRead(), 5);
}

} // namespace
} // namespace phrasel

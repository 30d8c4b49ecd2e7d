// The inter-tool request file: its round trip, refusal of cut-short, corrupt and untrusted files
// without changing the request, and the texts (with their places) built from a request.

#include "shell/request_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/headings.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;

// Together the two numbers choose the name of the request file: this pair gives index_phrasel.dat,
// the name that several tests look for in the folder or in error texts.
constexpr TToolType kAsker = 7; // the index tool
constexpr TToolType kThisTool = 1;

// Converts to UTF-8 so that checks can compare with plain string literals and print readable names
// when they fail.
std::string N(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the values.
// The places stay unsigned: 0xFFFFFFFF must not turn into -1.
std::vector<uint32_t> Places(const TPhraselJumpToList& jumps) {
    std::vector<uint32_t> places;
    for (int32_t i = 0; i < jumps.Count(); ++i)
        places.push_back(jumps.Items(i).data.byte_position);
    return places;
}

// The places handed on with a chosen text are signed 32-bit numbers, unlike the unsigned ones in a
// request, so a place such as 0x90000000 cannot be carried over.
std::vector<int32_t> Jumps(const TChosenFile_BaseRec& rec) {
    std::vector<int32_t> jumps;
    for (int32_t i = 0; i < rec.jumps.Count(); ++i)
        jumps.push_back(rec.jumps[i]);
    return jumps;
}

// Builds requests in memory and turns them into bytes. The refusal tests pair Before with
// ExpectUnchanged: the first makes a request with recognisable contents, the second checks that a
// failed read altered none of them.
class RequestFileTest : public ::testing::Test {
protected:
    void SetUp() override { InstallSettingsLibrary(nullptr); }
    void TearDown() override { InstallSettingsLibrary(nullptr); }

    // Statistics of texts named by their full names; present unless the name is in missing.
    static std::unique_ptr<TQBStatsList> Stats(const std::vector<UnicodeString>& names,
                                               const std::vector<UnicodeString>& missing = {}) {
        auto stats =
            std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(kThisTool));
        stats->SetGridHeadings(MakeDefaultGridHeaderList(kStatsListType));
        // Sizes count up from 100 so that the entries differ: the first text gets 100, the second
        // 101.
        int32_t size = 100;
        for (const UnicodeString& name : names) {
            one_text_stats_rec rec;
            rec.filename = name;
            rec.Settext_size(size++);
            rec.Settextual_date(2460000.5);
            rec.Setstill_exists(std::find(missing.begin(), missing.end(), name) == missing.end() ? 1 : 0);
            stats->Add(std::make_unique<TStatsEntry>(rec, *stats, false));
        }
        return stats;
    }

    static void AddItem(TTellPhraselList& list, UnicodeStringView word,
                        const std::vector<TPhraselJumpTo>& jumps,
                        const std::vector<UnicodeString>& context = {}) {
        // The item is filled before it is handed over, because the move into the list leaves this
        // pointer empty.
        auto item = std::make_unique<TPhraselInfoClass>(&list);
        item->data.word = UnicodeString(word);
        for (const TPhraselJumpTo& jump : jumps)
            item->data.jumplist.Add(jump);
        for (const UnicodeString& c : context)
            item->data.context_words.Add(c);
        list.Add(std::move(item));
    }

    // A request with statistics of two texts, context words and jumps given out of order.
    static std::unique_ptr<TTellPhraselList> FullRequest() {
        auto list = std::make_unique<TTellPhraselList>(kAsker, kThisTool);
        list->inclusions.Setversion_number(3);
        list->inclusions.Setinclude_stats(true);
        list->inclusions.Setinclude_context_words(true);
        list->inclusions.Setinclude_jumps(true);
        list->inclusions.Bytes()[5] = 0x5A; // a reserved byte, carried
        list->TellPhraselStats = Stats({u"/corpus/a.txt", u"/corpus/b.txt"});
        // Each pair is a file number and a byte position. Read as signed numbers, 0x80000000 and
        // 0xFFFFFFFF would be negative, and a signed sort would put both before 40.
        AddItem(*list, u"time", {{1, 900}, {0, 0xFFFFFFFFu}, {0, 0x80000000u}, {0, 40}}, {u"once", u"upon"});
        // Context words and jumps are switched on for the request but this item has none, so zero
        // counts are written and read too.
        AddItem(*list, u"tide", {}, {});
        auto& second = list->Item(1).data;
        second.Setcase_sensitive(true);
        second.Setinstances_to_find(25);
        second.Setn_texts_to_get(2);
        // Byte 3 lies in the 27 bytes before the case flag, which have no setter here; the round
        // trip compares the whole record to see that it survives.
        second.Bytes()[3] = 0xA5;
        return list;
    }

    // A failed save is reported with its message but does not stop the caller, which goes on with
    // whatever was written.
    static std::string BytesOf(TTellPhraselList& list) {
        TQBMemoryStream stream;
        UnicodeString error;
        EXPECT_TRUE(list.SavedToStream(stream, &error)) << N(error);
        return stream.TakeBytes();
    }

    // A request to read into: a failed read must leave it as it is.
    static std::unique_ptr<TTellPhraselList> Before() {
        // Version 99, one word and no statistics: three marks that a partly applied read would
        // disturb.
        auto list = std::make_unique<TTellPhraselList>(kAsker, kThisTool);
        list->inclusions.Setversion_number(99);
        AddItem(*list, u"before", {});
        return list;
    }
    // An ASSERT leaves just this helper, not the test that called it; here it keeps Item(0) from
    // being reached when the count is wrong.
    static void ExpectUnchanged(const TTellPhraselList& list) {
        EXPECT_EQ(list.inclusions.version_number(), 99);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(N(list.Item(0).data.word), "before");
        EXPECT_EQ(list.TellPhraselStats, nullptr);
    }
};

TEST_F(RequestFileTest, RoundTripKeepsEveryPartAndSortsThePlaces) {
    auto written = FullRequest();
    const std::string bytes = BytesOf(*written);
    // Empty at first, so all that is found in it below must have come from the bytes.
    TTellPhraselList read(kAsker, kThisTool);
    UnicodeString error;
    ASSERT_TRUE(ReadTellPhraselRequest(bytes, read, &error)) << N(error);

    EXPECT_TRUE(read.inclusions == written->inclusions);
    ASSERT_NE(read.TellPhraselStats, nullptr);
    ASSERT_EQ(read.TellPhraselStats->Count(), 2);
    EXPECT_EQ(N(dynamic_cast<TStatsEntry*>(read.TellPhraselStats->GetEntry(1))->FullFileName()),
              "/corpus/b.txt");
    ASSERT_EQ(read.Count(), 2);
    const TPhraselInfoRec& first = read.Item(0).data;
    EXPECT_EQ(N(first.word), "time");
    ASSERT_EQ(first.context_words.Count(), 2);
    EXPECT_EQ(N(first.context_words[1]), "upon");
    // Sorted by place, unsigned: 0x80000000 after 900, no place last.
    EXPECT_EQ(Places(first.jumplist), (std::vector<uint32_t>{40, 900, 0x80000000u, 0xFFFFFFFFu}));
    EXPECT_EQ(first.jumplist.Items(1).data.file_number, 1);
    // Four jumps name two texts, and each file number is given once.
    EXPECT_EQ(first.jumplist.Filenumbers(), (TQBLongintList{0, 1}));
    const TPhraselInfoRec& second = read.Item(1).data;
    EXPECT_TRUE(second == written->Item(1).data); // all 36 bytes, reserved ones included
    EXPECT_TRUE(second.case_sensitive());
    EXPECT_EQ(second.instances_to_find(), 25);
    EXPECT_EQ(second.jumplist.Count(), 0);
}

TEST_F(RequestFileTest, RoundTripWithoutOptionalParts) {
    TTellPhraselList written(kAsker, kThisTool);
    AddItem(written, u"tide", {});
    // No optional part is switched on, so neither a context count nor a jump count is written and
    // the total is 88 bytes. The last 8 are the four characters of the word at two bytes each.
    const std::string bytes = BytesOf(written);
    // Inclusions, count, one item of 36 bytes and its word.
    EXPECT_EQ(bytes.size(), 36u + 4 + 36 + 4 + 8);
    TTellPhraselList read(kAsker, kThisTool);
    ASSERT_TRUE(ReadTellPhraselRequest(bytes, read));
    EXPECT_EQ(read.TellPhraselStats, nullptr);
    ASSERT_EQ(read.Count(), 1);
    EXPECT_EQ(N(read.Item(0).data.word), "tide");
    // Saving what was read gives the same bytes again, so nothing was added or lost on the way.
    EXPECT_TRUE(BytesOf(read) == bytes);
}

TEST_F(RequestFileTest, FileIsNamedByBothToolsInThePrivateFolder) {
    auto written = FullRequest();
    EXPECT_EQ(N(written->TempFilename()), N(TempFolder() + u"index_phrasel.dat"));
    UnicodeString error;
    ASSERT_TRUE(written->SavedToTempfile(&error)) << N(error);
    // Made with the same two tools as the writer, so it looks for the same file name; its old
    // contents must give way to the two items read.
    auto read = Before();
    ASSERT_TRUE(read->ReadFromTempfile(&error)) << N(error);
    ASSERT_EQ(read->Count(), 2);
    EXPECT_EQ(N(read->Item(1).data.word), "tide");
    // The file outlives the objects, so it is removed here: the test that begins with a missing
    // file uses the same name.
    fs::remove(PathFromUnicode(written->TempFilename()));
}

// The bytes as docs/formats.md gives them, built by hand.
TEST_F(RequestFileTest, LayoutIsAsDocumented) {
    // The expected bytes add up to 114: inclusions 36, item count 4, fixed part 36, context count
    // 4, context word 6, jump count 4, two pairs 16 and the word 8.
    TTellPhraselList written(kAsker, kThisTool);
    written.inclusions.Setversion_number(2);
    written.inclusions.Setinclude_context_words(true);
    written.inclusions.Setinclude_jumps(true);
    // The jump without a place is given first and must be written second: places are already
    // sorted on the way out, not just by the reader.
    AddItem(written, u"ox", {{3, 0xFFFFFFFFu}, {1, 16}}, {u"a"});
    written.Item(0).data.Setcase_sensitive(true);
    written.Item(0).data.Setinstances_to_find(5);

    std::string expected;
    // Low byte first whatever the machine: 16 becomes 10 00 00 00 in hexadecimal.
    auto int32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    // A string is its number of 16-bit units, then the units, low byte first and with no closing
    // zero: u"ox" takes 4 + 4 bytes.
    auto text = [&](std::u16string_view t) {
        int32(static_cast<uint32_t>(t.size()));
        for (char16_t c : t) {
            expected.push_back(static_cast<char>(c & 0xFF));
            expected.push_back(static_cast<char>(c >> 8));
        }
    };
    // 28 zero bytes, the version number and four flag bytes make the 36 bytes of the inclusions.
    expected.append(28, '\0');
    int32(2);                               // version_number
    // The length 4 is needed, since the literal starts with a zero byte and would otherwise give
    // an empty string. The flags land at offsets 32 to 35, the statistics flag at 34.
    expected += std::string("\0\1\0\1", 4); // free_stats, context words, stats, jumps
    int32(1);                               // items
    // 27 zero bytes, the case flag and two numbers make the item's fixed 36 bytes.
    expected.append(27, '\0');
    expected.push_back('\1'); // case_sensitive
    int32(5);                 // instances_to_find
    int32(0);                 // n_texts_to_get
    int32(1);                 // context words
    text(u"a");
    int32(2); // places, sorted by position
    int32(1);
    int32(16);
    int32(3);
    int32(0xFFFFFFFFu);
    // The word closes the item, after the optional parts, so a reader has to get through those to
    // reach it.
    text(u"ox");
    EXPECT_TRUE(BytesOf(written) == expected);
}

// Cut short anywhere, the file is refused with a message and the request is left as it was.
TEST_F(RequestFileTest, CutShortRequestsAreRefusedCleanly) {
    TTellPhraselList written(kAsker, kThisTool);
    written.inclusions.Setinclude_context_words(true);
    written.inclusions.Setinclude_jumps(true);
    AddItem(written, u"word", {{0, 7}, {0, 9}}, {u"ctx"});
    const std::string bytes = BytesOf(written);
    // Inclusions 0..35, item count 36..39, item: fixed part 40..75, context count 76..79, the
    // context word 80..89 (count and 3 characters), jump count 90..93, pairs 94..109, word 110..121.
    ASSERT_EQ(bytes.size(), 122u);
    // length is how many bytes are kept from the front; where names the case in a failure message.
    struct Cut {
        const char* where;
        size_t length;
    };
    // The cuts walk through the parts in file order. At 102 the first pair (94..101) is whole and
    // the second has not begun, so the jump count alone shows that something is lacking.
    const std::vector<Cut> cuts = {
        {"empty file", 0},
        {"inside the inclusions", 20},
        {"inside the item count", 38},
        {"inside the item's 36 bytes", 60},
        {"inside the context-word count", 78},
        {"inside the context word's count", 82},
        {"inside the context word", 87},
        {"inside the jump count", 92},
        {"inside a jump pair", 98},
        {"between two pairs", 102},
        {"inside the word", 118},
        {"one byte short", 121},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.where);
        auto list = Before();
        UnicodeString error;
        // The view ends at the cut although the whole string lies behind it, so the reader has to
        // go by the view's length.
        EXPECT_FALSE(ReadTellPhraselRequest(std::string_view(bytes).substr(0, cut.length), *list, &error));
        EXPECT_FALSE(error.empty());
        ExpectUnchanged(*list);
    }
    // And at every other length too.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // Runs through lengths 0 to 121; the full 122 is left out because that request is sound.
        // No error text is asked for here, so refusing must work without one.
        auto list = Before();
        EXPECT_FALSE(ReadTellPhraselRequest(std::string_view(bytes).substr(0, length), *list)) << length;
        ExpectUnchanged(*list);
    }
}

TEST_F(RequestFileTest, CorruptCountsAreRefusedBeforeAllocating) {
    TTellPhraselList written(kAsker, kThisTool);
    written.inclusions.Setinclude_context_words(true);
    written.inclusions.Setinclude_jumps(true);
    // With one jump instead of two, the word's length sits at 102, after the pair at 94..101; the
    // offsets before that are those of the cut-short test.
    AddItem(written, u"word", {{0, 7}}, {u"ctx"});
    const std::string good = BytesOf(written);
    // Changes a copy of the sound request. The four bytes are written in the machine's own order,
    // which must be low byte first to match the file.
    auto with_int = [&](size_t offset, int32_t value) {
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Some counts also break 32-bit arithmetic: 0x40000000 characters of two bytes are 2^31 bytes,
    // one more than a signed number holds, and 0x20000000 pairs of eight bytes are 2^32, which
    // wraps to 0.
    const std::vector<Case> cases = {
        {"huge item count", with_int(36, 0x7FFFFFFF)}, {"negative item count", with_int(36, -1)},
        {"two items where one is", with_int(36, 2)},   {"huge context count", with_int(76, 0x10000000)},
        {"negative context count", with_int(76, -5)},  {"huge string length", with_int(80, 0x40000000)},
        {"negative string length", with_int(80, -2)},  {"huge jump count", with_int(90, 0x20000000)},
        {"negative jump count", with_int(90, -1)},     {"huge word length", with_int(102, 0x7FFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = Before();
        UnicodeString error;
        EXPECT_FALSE(ReadTellPhraselRequest(c.bytes, *list, &error));
        EXPECT_FALSE(error.empty());
        ExpectUnchanged(*list);
    }
    // A statistics list that is announced but not there.
    std::string no_stats = good;
    // Byte 34 is the statistics flag: 28 zero bytes, 4 of the version, then free_stats and context
    // words come before it. The reader now meets the item count where the list should start.
    no_stats[34] = 1;
    auto list = Before();
    EXPECT_FALSE(ReadTellPhraselRequest(no_stats, *list));
    ExpectUnchanged(*list);
}

// Until the request reader has its fuzz target: damaged copies of a sound request are read or
// refused, and a refused one leaves the request as it was.
TEST_F(RequestFileTest, DamagedRequestsAreReadOrRefusedCleanly) {
    auto written = FullRequest();
    const std::string good = BytesOf(*written);
    // The constant seed gives the same damage in every run, so a failing round can be repeated.
    std::mt19937 random(20261219);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        const int changes = 1 + static_cast<int>(random() % 4);
        // The value is drawn before the position, since an assignment evaluates its right side
        // first from C++17 on; the sequence of changes is therefore the same with any compiler.
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
        // One round in three is cut as well, to a length from 0 to one less than the whole.
        if (round % 3 == 0)
            bytes.resize(random() % bytes.size());
        auto list = Before();
        // A damaged request may still be readable, for instance when a reserved byte was hit, so a
        // successful read is no error here.
        if (!ReadTellPhraselRequest(bytes, *list))
            ExpectUnchanged(*list);
    }
}

TEST_F(RequestFileTest, UntrustedOrMissingFilesAreRefused) {
    auto written = FullRequest();
    const fs::path file = PathFromUnicode(written->TempFilename());
    const fs::path elsewhere = PathFromUnicode(TempFolder()) / "elsewhere.dat";
    UnicodeString error;

    // One request serves for all the refused reads below, which works because each must leave it
    // as it was.
    auto list = Before();
    EXPECT_FALSE(list->ReadFromTempfile(&error));
    EXPECT_NE(N(error).find("index_phrasel.dat"), std::string::npos) << N(error);
    ExpectUnchanged(*list);

    // A symbolic link to a sound request.
    ASSERT_TRUE(written->SavedToTempfile());
    // The contents behind the link are sound, so the refusal has to come from the link itself.
    fs::rename(file, elsewhere);
    fs::create_symlink(elsewhere, file);
    EXPECT_FALSE(list->ReadFromTempfile(&error));
    EXPECT_NE(N(error).find("symbolic link"), std::string::npos) << N(error);
    ExpectUnchanged(*list);
    // Removes the link and not its target, which the next step moves back.
    fs::remove(file);

    // A request of another user (only root can make one here).
    fs::rename(elsewhere, file);
    // Without root rights this step is skipped and the file stays an ordinary sound request until
    // it is removed below.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(list->ReadFromTempfile(&error));
        EXPECT_NE(N(error).find("another user"), std::string::npos) << N(error);
        ExpectUnchanged(*list);
    }

    // A folder in its place.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_FALSE(list->ReadFromTempfile(&error));
    ExpectUnchanged(*list);
    fs::remove(file);
}

TEST_F(RequestFileTest, AFileLargerThanAnyRequestIsRefusedBeforeItIsRead) {
    auto written = FullRequest();
    ASSERT_TRUE(written->SavedToTempfile());
    // The bound is 2^30 = 1073741824 bytes and the file is made one byte longer. Its front is
    // still a sound request, so the size has to be what refuses it.
    const fs::path file = PathFromUnicode(written->TempFilename());
    // A sound request followed by a hole up to one byte past the bound (sparse: no disc used).
    fs::resize_file(file, (std::uintmax_t{1} << 30) + 1);
    auto list = Before();
    UnicodeString error;
    EXPECT_FALSE(list->ReadFromTempfile(&error));
    EXPECT_NE(N(error).find("index_phrasel.dat"), std::string::npos) << N(error);
    EXPECT_NE(N(error).find("larger than a request can be"), std::string::npos) << N(error);
    ExpectUnchanged(*list);
    // At the bound's side of it the request is read as usual.
    ASSERT_TRUE(written->SavedToTempfile());
    // The list that refused the file now takes the request: saving again put back a file of the
    // normal length.
    EXPECT_TRUE(list->ReadFromTempfile(&error)) << N(error);
}

TEST_F(RequestFileTest, TextsOfARequestWithJumps) {
    TTellPhraselList request(kAsker, kThisTool);
    request.inclusions.Setinclude_stats(true);
    request.inclusions.Setinclude_jumps(true);
    // The file numbers in the jumps are indexes into this list: 0 is a.txt, 1 b.txt, 2 gone.txt
    // and 3 c.txt; 9 has no entry.
    request.TellPhraselStats = Stats(
        {u"/corpus/a.txt", u"/corpus/b.txt", u"/corpus/gone.txt", u"/corpus/c.txt"}, {u"/corpus/gone.txt"});
    // Two jumps into a.txt out of order; b.txt with no place; a text whose file is not present; a
    // file number outside the statistics; a place beyond what the chosen texts hold.
    AddItem(request, u"time", {{0, 500}, {1, kNoJumpPlace}, {2, 10}, {9, 10}, {0, 20}});
    AddItem(request, u"tide", {{3, 0x90000000u}, {0, 300}});

    // Gathers the places of both items: 500 and 20 from the first and 300 from the second make 20,
    // 300, 500 for a.txt. The numbers 2 and 9 give no text.
    auto texts = request.OtherToolRequestFiles();
    ASSERT_EQ(texts->FileCount(), 3);
    EXPECT_EQ(N(texts->FullFilename(0)), "/corpus/a.txt");
    EXPECT_EQ(Jumps(texts->GetFileRec(0)), (std::vector<int32_t>{20, 300, 500}));
    EXPECT_EQ(N(texts->FullFilename(1)), "/corpus/b.txt");
    EXPECT_TRUE(Jumps(texts->GetFileRec(1)).empty());
    // c.txt is listed although its place is dropped: 0x90000000 does not fit a signed 32-bit
    // number.
    EXPECT_EQ(N(texts->FullFilename(2)), "/corpus/c.txt");
    EXPECT_TRUE(Jumps(texts->GetFileRec(2)).empty());

    // One item's own texts keep its places in the order given.
    auto subset = request.SubSetOfOtherToolRequestFiles(request.Item(0).data.jumplist);
    // Two texts: c.txt is named by the other item alone, and the numbers 2 and 9 again give none.
    ASSERT_EQ(subset->FileCount(), 2);
    EXPECT_EQ(Jumps(subset->GetFileRec(0)), (std::vector<int32_t>{500, 20}));
}

TEST_F(RequestFileTest, TextsOfARequestWithoutJumpsOrStatistics) {
    TTellPhraselList request(kAsker, kThisTool);
    AddItem(request, u"time", {{0, 5}});
    // Without statistics a file number cannot be turned into a name, so there are no texts, and
    // the check for missing files answers -1.
    EXPECT_EQ(request.OtherToolRequestFiles()->FileCount(), 0);
    EXPECT_EQ(request.CheckWhetherAllFilesExist(), -1);

    // Jumps stay switched off, so the texts come straight from the statistics, even b.txt, which
    // no jump names.
    request.inclusions.Setinclude_stats(true);
    request.TellPhraselStats =
        Stats({u"/corpus/a.txt", u"/corpus/gone.txt", u"/other/b.txt"}, {u"/corpus/gone.txt"});
    auto texts = request.OtherToolRequestFiles();
    ASSERT_EQ(texts->FileCount(), 2);
    EXPECT_EQ(N(texts->FullFilename(0)), "/corpus/a.txt");
    EXPECT_EQ(N(texts->FullFilename(1)), "/other/b.txt");
    // The item does hold a jump to place 5 in this text, but it is passed over while jumps are
    // off.
    EXPECT_TRUE(Jumps(texts->GetFileRec(0)).empty());
}

TEST_F(RequestFileTest, CheckWhetherAllFilesExistAsksWhenSomeAreMissing) {
    testing_support::TTempFolder corpus("phrasel_request_corpus");
    SpitFile(corpus.Path() / "a.txt", "a");
    SpitFile(corpus.Path() / "b.txt", "b");
    const UnicodeString a = UnicodeFromPath(corpus.Path() / "a.txt");
    const UnicodeString b = UnicodeFromPath(corpus.Path() / "b.txt");
    const UnicodeString gone = UnicodeFromPath(corpus.Path() / "gone.txt");
    struct Case {
        const char* what;
        std::vector<UnicodeString> texts;
        std::vector<TModalResult> answers;
        int32_t result;
        size_t boxes;
    };
    // The code is 2 when nothing is missing and also after No; it is 0 after Yes and when no text
    // is found. In the last case one box appears although no answer is scripted for it.
    const std::vector<Case> cases = {
        {"all found", {a, b}, {}, 2, 0},
        {"some found, go on", {a, gone, b}, {TModalResult::Yes}, 0, 1},
        {"some found, stop", {a, gone, b}, {TModalResult::No}, 2, 1},
        {"none found", {gone}, {}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto service = std::make_unique<TScriptedDialogService>();
        // Kept because the service itself is moved away on installation; the checks read the boxes
        // through this pointer before the reset at the end of the round.
        TScriptedDialogService* dialogs = service.get();
        dialogs->Answers.assign(c.answers.begin(), c.answers.end());
        SetDialogService(std::move(service));
        TTellPhraselList request(kAsker, kThisTool);
        // The statistics mark all of these texts as present, so a missing one can be noticed only
        // by looking at the disc.
        request.TellPhraselStats = Stats(c.texts);
        EXPECT_EQ(request.CheckWhetherAllFilesExist(), c.result);
        EXPECT_EQ(dialogs->Asked.size(), c.boxes);
        ResetDialogsForTests();
    }
}

} // namespace
} // namespace phrasel

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "platform/charkinds.h"
#include "platform/files.h"
#include "platform/zipfile.h"
#include "reading_test_support.h"
#include "text/text_reader.h"

namespace phrasel::testing {
namespace {

// The index of the first difference of two texts (their common length when one is a prefix).
size_t FirstDifference(UnicodeStringView a, UnicodeStringView b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return i;
}

std::vector<uint16_t> ReferenceKinds(UnicodeStringView text) {
    std::vector<uint16_t> kinds(text.size());
    GetStringTypeExNT2000(0x0409, text.data(), text.size(), kinds.data());
    return kinds;
}

// Checks that the chunks give exactly the text (and the space after it), with kinds and byte
// offsets, each chunk starting where the previous one ended.
void ExpectWholeText(const TRecordingProcessor& p, UnicodeStringView text,
                     const std::vector<int64_t>& offsets, int64_t file_size) {
    const UnicodeString expected = UnicodeString(text) + u" ";
    const UnicodeString all = p.AllText();
    ASSERT_EQ(all.size(), expected.size());
    ASSERT_EQ(FirstDifference(all, expected), expected.size()) << "characters differ";
    EXPECT_TRUE(p.AllKinds() == ReferenceKinds(expected)) << "kinds differ";
    std::vector<int64_t> expected_offsets = offsets; // one per character and the end
    expected_offsets.push_back(file_size);           // the space after the text
    const std::vector<int64_t> got = p.AllOffsets();
    ASSERT_EQ(got.size(), expected_offsets.size());
    const auto mismatch = std::mismatch(got.begin(), got.end(), expected_offsets.begin());
    ASSERT_TRUE(mismatch.first == got.end()) << "byte offset of character " << (mismatch.first - got.begin())
                                             << ": " << *mismatch.first << " for " << *mismatch.second;
    for (size_t k = 0; k + 1 < p.chunks.size(); ++k) {
        EXPECT_EQ(p.chunks[k + 1].start, p.chunks[k].end)
            << "chunk " << k + 1 << " starts where " << k << " ended";
        EXPECT_LT(p.chunks[k].text.back(), u' ') << "chunk " << k << " ends at a line break";
    }
    EXPECT_EQ(p.chunks.back().end, file_size);
}

class EncodingsAndSizes : public TReadingTest,
                          public ::testing::WithParamInterface<std::tuple<TTestEncoding, size_t>> {};

TEST_P(EncodingsAndSizes, GiveTheSameCharactersKindsAndOffsetsWithNothingLostAtChunkBoundaries) {
    const auto [encoding, size] = GetParam();
    const UnicodeString text = MakeLatinText(size, encoding);
    const std::string bytes = Encoded(text, encoding);
    ASSERT_EQ(bytes.size(), size);
    MakeFile("t.txt", bytes);
    TRecordingProcessor p(&fSettings, Chosen("t.txt"));
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());

    const size_t chunks = (size >> 21) + 1;
    ASSERT_EQ(p.chunks.size(), chunks);
    ASSERT_EQ(p.stats_calls.size(), chunks);
    EXPECT_EQ(p.stats_calls.back(),
              std::make_pair(static_cast<int32_t>(chunks), static_cast<int32_t>(chunks)));
    ExpectWholeText(p, text, ReferenceOffsets(text, encoding), static_cast<int64_t>(size));
    // The earlier chunks were cut back to their line breaks, and the last one took the rest.
    EXPECT_LT(p.chunks[chunks - 2].end, static_cast<int64_t>((chunks - 1) * kChunkSize) - 10);
    EXPECT_EQ(p.FileHandledInfo().is_unicode(),
              encoding == TTestEncoding::kUTF16LE || encoding == TTestEncoding::kUTF16BE);
    EXPECT_EQ(p.FileHandledInfo().utf8_signature(), encoding == TTestEncoding::kUTF8Signed);
    EXPECT_EQ(p.TextEncoding() == TTextEncoding::teUTF16BE, encoding == TTestEncoding::kUTF16BE);
}

INSTANTIATE_TEST_SUITE_P(
    Reading, EncodingsAndSizes,
    ::testing::Combine(::testing::Values(TTestEncoding::k8Bit, TTestEncoding::kUTF8,
                                         TTestEncoding::kUTF8Signed, TTestEncoding::kUTF16LE,
                                         TTestEncoding::kUTF16BE),
                       ::testing::Values(size_t{2097152}, size_t{5242880}, size_t{6291446})),
    [](const auto& info) {
        return std::string(EncodingName(std::get<0>(info.param))) + "_" +
               std::to_string(std::get<1>(info.param));
    });

using ReadingTest = TReadingTest;

// A zip archive holding the entries given (name, bytes).
UnicodeString MakeZip(const fs::path& path,
                      std::initializer_list<std::pair<UnicodeStringView, std::string>> entries) {
    const UnicodeString archive = U(path.string());
    TZipFile zip;
    EXPECT_TRUE(zip.Open(archive, TZipFile::TOpenMode::zomCreate));
    for (const auto& [name, bytes] : entries)
        EXPECT_GE(zip.AddFromMemory(name, bytes), 0);
    EXPECT_TRUE(zip.Close());
    return archive;
}

TChosenFileDetailsFullRec ZipEntryChosen(const UnicodeString& archive, UnicodeStringView folder,
                                         UnicodeStringView name, uint32_t entry) {
    TChosenFileDetailsFullRec d;
    d.folder_name = archive + UnicodeString(folder);
    d.short_name = UnicodeString(name);
    d.Setzip_entry(entry);
    return d;
}

TEST_F(ReadingTest, ATextInsideAZipArchiveIsReadInTheChunksOfThePlainFile) {
    const UnicodeString text = MakeLatinText(3 * 1024 * 1024, TTestEncoding::kUTF8);
    const std::string bytes = Encoded(text, TTestEncoding::kUTF8);
    const UnicodeString archive =
        MakeZip(fWork / "corpus.zip", {{u"other.txt", "another text\n"}, {u"sub/news.txt", bytes}});
    // The archive is much smaller than the entry: what is read is the entry's own size.
    ASSERT_LT(FileSize(archive), static_cast<int64_t>(bytes.size()) / 2);
    TRecordingProcessor p(&fSettings, ZipEntryChosen(archive, u"/sub", u"news.txt", 2));
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
    EXPECT_TRUE(p.FileHandledInfo().in_zip());
    EXPECT_EQ(p.TextSize(), static_cast<int64_t>(bytes.size()));
    ExpectWholeText(p, text, ReferenceOffsets(text, TTestEncoding::kUTF8),
                    static_cast<int64_t>(bytes.size()));

    // Chunk for chunk what the same bytes give as a plain file.
    MakeFile("news.txt", bytes);
    TRecordingProcessor plain(&fSettings, Chosen("news.txt"));
    ASSERT_TRUE(Read(plain));
    ASSERT_EQ(p.chunks.size(), 2u);
    ASSERT_EQ(p.chunks.size(), plain.chunks.size());
    for (size_t k = 0; k < p.chunks.size(); ++k) {
        EXPECT_EQ(p.chunks[k].start, plain.chunks[k].start) << k;
        EXPECT_EQ(p.chunks[k].end, plain.chunks[k].end) << k;
        EXPECT_TRUE(p.chunks[k].text == plain.chunks[k].text) << k;
    }
}

TEST_F(ReadingTest, AZipEntryIsReadInSmallChunksAndWindowsAnywhereInIt) {
    const UnicodeString text = MakeLatinText(20000, TTestEncoding::kUTF8);
    const std::string bytes = Encoded(text, TTestEncoding::kUTF8);
    const UnicodeString archive = MakeZip(fWork / "small.zip", {{u"t.txt", bytes}});
    struct TChunkSizeScope {
        TChunkSizeScope() { SetChunkSizeForTests(1000); }
        ~TChunkSizeScope() { SetChunkSizeForTests(0); }
    } small_chunks;
    TRecordingProcessor p(&fSettings, ZipEntryChosen(archive, u"", u"t.txt", 1));
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
    EXPECT_GE(p.chunks.size(), 15u);
    ExpectWholeText(p, text, ReferenceOffsets(text, TTestEncoding::kUTF8),
                    static_cast<int64_t>(bytes.size()));

    // Windows of the entry, one after the other and back again.
    const std::vector<int64_t> offsets = ReferenceOffsets(text, TTestEncoding::kUTF8);
    for (uint32_t at : {12000u, 3000u, 19000u}) {
        TRecordingProcessor w(&fSettings, ZipEntryChosen(archive, u"", u"t.txt", 1));
        w.SetReadTheWholeFile(false);
        w.SpareBufferSize = 502;
        w.StartReadingFrom = at;
        ASSERT_TRUE(Read(w)) << N(w.ErrorMessage());
        ASSERT_EQ(w.chunks.size(), 1u);
        const TSeenChunk& c = w.chunks[0];
        const size_t first =
            static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), c.start) - offsets.begin());
        ASSERT_LT(first, text.size());
        EXPECT_EQ(c.text.substr(0, c.text.size() - 1), text.substr(first, c.text.size() - 1)) << at;
    }
}

TEST_F(ReadingTest, AZipEntryPackedFarTighterThanTextIsRefusedNamingIt) {
    // Some 2 MB of one letter: a thousand times smaller packed.
    const std::string bomb(2 * 1024 * 1024 + 10, 'a');
    const UnicodeString archive =
        MakeZip(fWork / "bomb.zip", {{u"big.txt", bomb}, {u"fine.txt", "a fine text\n"}});
    TRecordingProcessor p(&fSettings, ZipEntryChosen(archive, u"", u"big.txt", 1));
    EXPECT_FALSE(Read(p));
    EXPECT_TRUE(p.TextUnreadable());
    EXPECT_NE(p.ErrorMessage().find(u"big.txt"), UnicodeString::npos) << N(p.ErrorMessage());
    EXPECT_NE(p.ErrorMessage().find(u"times"), UnicodeString::npos) << N(p.ErrorMessage());
    EXPECT_TRUE(p.chunks.empty());

    TRecordingProcessor fine(&fSettings, ZipEntryChosen(archive, u"", u"fine.txt", 2));
    EXPECT_TRUE(Read(fine)) << N(fine.ErrorMessage());
}

TEST_F(ReadingTest, AZipEntryIsFoundByNameWhenTheArchiveWasRenumbered) {
    const UnicodeString archive = U((fWork / "c.zip").string());
    {
        TZipFile zip;
        ASSERT_TRUE(zip.Open(archive, TZipFile::TOpenMode::zomCreate));
        ASSERT_GE(zip.AddFromMemory(u"b.txt", "bee\n"), 0);
        ASSERT_GE(zip.AddFromMemory(u"a.txt", "ay\n"), 0);
        ASSERT_TRUE(zip.Close());
    }
    TChosenFileDetailsFullRec d;
    d.folder_name = archive;
    d.short_name = u"a.txt";
    d.Setzip_entry(1); // the entry that was a.txt once
    TRecordingProcessor p(&fSettings, d);
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
    EXPECT_EQ(N(p.AllText()), "ay\n ");
    d.short_name = u"missing.txt";
    TRecordingProcessor missing(&fSettings, d);
    EXPECT_FALSE(Read(missing));
    EXPECT_NE(missing.ErrorMessage().find(u"missing.txt"), UnicodeString::npos);
}

// A text with no character below U+0020 at all: chunks are kept whole, cut back only so that no
// character is split, and the reading goes on to the end.
class NoLineBreaks : public TReadingTest, public ::testing::WithParamInterface<TTestEncoding> {};

TEST_P(NoLineBreaks, KeepsChunksWholeWithoutSplittingACharacter) {
    const TTestEncoding encoding = GetParam();
    // Four-byte (surrogate pair) and three-byte characters, placed so that the 2 MB boundary
    // falls inside one.
    UnicodeString text = u"z"; // puts the 2 MB boundary between the halves of a UTF-16 pair
    const UnicodeString unit = u"a\U0001F600b\u4E2D\u00E9 ";
    const size_t unit_size = EncodedSize(unit, encoding);
    for (size_t size = 0; size < 5 * 1024 * 1024; size += unit_size)
        text += unit;
    const std::string bytes = Encoded(text, encoding);
    MakeFile("long.txt", bytes);
    TRecordingProcessor p(&fSettings, Chosen("long.txt"));
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
    ASSERT_EQ(p.chunks.size(), 3u);
    const UnicodeString expected = text + u" ";
    const UnicodeString all = p.AllText();
    ASSERT_EQ(all.size(), expected.size());
    EXPECT_EQ(FirstDifference(all, expected), expected.size());
    EXPECT_EQ(all.find(u'\uFFFD'), UnicodeString::npos);
    for (size_t k = 0; k + 1 < p.chunks.size(); ++k) {
        EXPECT_EQ(p.chunks[k + 1].start, p.chunks[k].end);
        const char16_t last = p.chunks[k].text.back();
        EXPECT_FALSE(last >= 0xD800 && last <= 0xDBFF) << "chunk " << k << " ends inside a surrogate pair";
    }
    EXPECT_EQ(p.chunks.back().end, static_cast<int64_t>(bytes.size()));
    // UTF-16 keeps a low surrogate's own position; both halves of a UTF-8 sequence map to its start.
    const std::vector<int64_t> offsets = ReferenceOffsets(text, encoding);
    std::vector<int64_t> got = p.AllOffsets();
    got.resize(offsets.size());
    EXPECT_TRUE(got == offsets);
}

INSTANTIATE_TEST_SUITE_P(Reading, NoLineBreaks,
                         ::testing::Values(TTestEncoding::kUTF8, TTestEncoding::kUTF16LE,
                                           TTestEncoding::kUTF16BE),
                         [](const auto& info) { return std::string(EncodingName(info.param)); });

TEST_F(ReadingTest, NulBecomesASpaceAndTheTextIsFollowedByOneSpace) {
    MakeFile("nul.txt", std::string("ab\0cd\0\0e\n", 9));
    TRecordingProcessor p(&fSettings, Chosen("nul.txt"));
    ASSERT_TRUE(Read(p));
    ASSERT_EQ(p.chunks.size(), 1u);
    EXPECT_EQ(N(p.chunks[0].text), "ab cd  e\n ");
    EXPECT_EQ(p.chunks[0].offsets.back(), 9);
}

TEST_F(ReadingTest, AnEmptyTextAnswersTrueAndCallsNoVirtualOperation) {
    MakeFile("empty.txt", "");
    TRecordingProcessor p(&fSettings, Chosen("empty.txt"));
    EXPECT_FALSE(p.SetupTheBuffer());
    EXPECT_TRUE(p.ErrorMessage().empty());
    EXPECT_TRUE(p.ReadAndProcess(1));
    EXPECT_TRUE(p.chunks.empty());
    EXPECT_TRUE(p.stats_calls.empty());
    EXPECT_EQ(p.extra_calls, 0);
}

TEST_F(ReadingTest, AMissingTextIsAFailureNamingTheFile) {
    TRecordingProcessor p(&fSettings, Chosen("nowhere/gone.txt"));
    EXPECT_FALSE(p.SetupTheBuffer());
    EXPECT_FALSE(p.ReadAndProcess(1));
    EXPECT_NE(p.ErrorMessage().find(u"gone.txt"), UnicodeString::npos) << N(p.ErrorMessage());
    EXPECT_TRUE(p.chunks.empty());
    EXPECT_TRUE(p.stats_calls.empty());
}

TEST_F(ReadingTest, ATextCutShortWhileItIsReadIsAFailureThatSaysSo) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + " of the text\n";
    const UnicodeString name = MakeFile("shrinking.txt", text);
    TRecordingProcessor p(&fSettings, Chosen("shrinking.txt"));
    ASSERT_TRUE(p.SetupTheBuffer());
    // Another program cuts the text between its measuring and its reading.
    fs::resize_file(fWork / "shrinking.txt", 100);
    EXPECT_FALSE(p.ReadAndProcess(1));
    EXPECT_TRUE(p.TextUnreadable());
    EXPECT_NE(N(p.ErrorMessage()).find("shrinking.txt changed while it was read"), std::string::npos)
        << N(p.ErrorMessage());
    EXPECT_TRUE(p.chunks.empty());
}

TEST_F(ReadingTest, AFileWhoseSizeIsZeroButThatGivesBytesIsUnreadable) {
    if (!fs::exists("/proc/cpuinfo") || fs::file_size("/proc/cpuinfo") != 0)
        GTEST_SKIP() << "needs /proc/cpuinfo, whose size says 0";
    TRecordingProcessor p(&fSettings, Chosen("/proc/cpuinfo"));
    EXPECT_FALSE(p.SetupTheBuffer());
    EXPECT_FALSE(p.ReadAndProcess(1));
    EXPECT_TRUE(p.TextUnreadable());
    EXPECT_NE(N(p.ErrorMessage()).find("/proc/cpuinfo gives bytes although its size is 0"), std::string::npos)
        << N(p.ErrorMessage());
}

TEST_F(ReadingTest, TheFileHandledEventHearsWhatReadingFoundWhenTheProcessorGoes) {
    MakeFile("u.txt", Encoded(u"hello\n", TTestEncoding::kUTF16LE));
    std::optional<TFileHandledRec> told;
    {
        TBufferProcessor p(&fSettings, true, false, false, 10, Chosen("u.txt"), nullptr, {},
                           [&](const TFileHandledRec& info, bool first) {
                               told = info;
                               EXPECT_TRUE(first);
                           });
        p.SetupTheBuffer();
        // The base's ProcessAChunkOfFile answers False: the text is not processed.
        EXPECT_FALSE(p.ReadAndProcess(1));
    }
    ASSERT_TRUE(told.has_value());
    EXPECT_TRUE(told->is_unicode());
    EXPECT_EQ(told->file_size(), 14);
}

TEST_F(ReadingTest, UTF16WithoutAMarkIsRecognised) {
    const UnicodeString text = u"Phrasel reads texts without a byte-order mark too.\nSecond line.\n";
    std::string bytes = Encoded(text, TTestEncoding::kUTF16LE).substr(2);
    MakeFile("nomark.txt", bytes);
    TRecordingProcessor p(&fSettings, Chosen("nomark.txt"));
    ASSERT_TRUE(Read(p));
    EXPECT_TRUE(p.FileHandledInfo().is_unicode());
    EXPECT_EQ(p.FileSignatureBytes, 0u);
    EXPECT_EQ(p.AllText(), text + u" ");
    EXPECT_EQ(p.chunks[0].offsets[5], 10);
}

TEST_F(ReadingTest, TheMustUseUnicodeFlagStaysSetForTheRun) {
    MakeFile("a.txt", Encoded(u"wide text\n", TTestEncoding::kUTF16LE));
    MakeFile("b.txt", "caf\xE9 au lait\n");        // 8-bit, not UTF-8
    MakeFile("c.txt", "na\xC3\xAFve and plain\n"); // UTF-8 without a mark
    ASSERT_FALSE(fSettings.must_use_unicode());
    {
        TRecordingProcessor p(&fSettings, Chosen("a.txt"));
        ASSERT_TRUE(Read(p));
    }
    EXPECT_TRUE(fSettings.must_use_unicode());
    {
        TRecordingProcessor p(&fSettings, Chosen("b.txt"));
        ASSERT_TRUE(Read(p));
        EXPECT_EQ(p.AllText(), u"café au lait\n ");
        EXPECT_TRUE(p.UseUnicode());
        EXPECT_TRUE(p.FileHandledInfo().from_utf8());
        EXPECT_EQ(p.unicode_events, std::vector<bool>{true});
    }
    EXPECT_TRUE(fSettings.must_use_unicode());
    {
        TRecordingProcessor p(&fSettings, Chosen("c.txt"));
        ASSERT_TRUE(Read(p));
        EXPECT_EQ(p.AllText(), u"naïve and plain\n ");
        EXPECT_EQ(p.chunks[0].offsets[3], 4) << "the character after the two-byte one";
    }
    EXPECT_TRUE(fSettings.must_use_unicode());
}

TEST_F(ReadingTest, AnEightBitTextOutsideAUnicodeRunStaysEightBit) {
    MakeFile("b.txt", "caf\xE9\n");
    TRecordingProcessor p(&fSettings, Chosen("b.txt"));
    ASSERT_TRUE(Read(p));
    EXPECT_EQ(p.AllText(), u"café\n ");
    EXPECT_FALSE(p.UseUnicode());
    EXPECT_FALSE(p.FileHandledInfo().from_utf8());
    EXPECT_FALSE(fSettings.must_use_unicode());
}

TEST_F(ReadingTest, UTF8DamagedAnywhereInTheChunkIsReadWholeAsEightBit) {
    // Well-formed UTF-8 over several decoding blocks but for one lone Latin-1 byte, in the first
    // block, in a later one, or in the last bytes: the whole chunk is read as 8-bit text, one
    // character a byte, as though it had been checked before decoding began.
    // Letters whose UTF-8 bytes are letters in code page 1252 too ("ß" is "\xC3\x9F", read
    // "ÃŸ"), so that no later step changes the 8-bit reading.
    std::string good;
    while (good.size() < 100000)
        good += UnicodeToUTF8(u"Straße ÊÌ corpus ßÊ\n");
    for (const size_t at : {size_t{0}, size_t{5}, size_t{40000}, size_t{70001}, good.size() - 1}) {
        std::string bytes = good;
        size_t where = at;
        while (where > 0 && (static_cast<uint8_t>(bytes[where]) & 0xC0) == 0x80)
            --where; // on a character's first byte, so that the damage is a lone byte
        bytes.insert(where, 1, '\xE9');
        MakeFile("d.txt", bytes);
        TRecordingProcessor p(&fSettings, Chosen("d.txt"));
        ASSERT_TRUE(Read(p)) << "damage at " << where;
        ASSERT_EQ(p.chunks.size(), 1u);
        EXPECT_EQ(p.AllText(), ConvertedToWideString(bytes, 1252) + u" ") << "damage at " << where;
        const std::vector<int64_t> offsets = p.AllOffsets();
        // One byte a character, the end, and the end again for the space after the text.
        ASSERT_EQ(offsets.size(), bytes.size() + 2);
        for (size_t i = 0; i < offsets.size(); ++i)
            ASSERT_EQ(offsets[i], static_cast<int64_t>(std::min(i, bytes.size()))) << "damage at " << where;
        EXPECT_FALSE(p.UseUnicode());
        EXPECT_FALSE(p.FileHandledInfo().from_utf8());
    }
}

// A line of 63 ASCII letters and its line break, varied by where it starts.
std::string LetterLinesPiece(size_t at) {
    std::string line;
    for (size_t i = 0; i < 63; ++i)
        line.push_back(static_cast<char>('a' + (at / 64 + i) % 26));
    return line + "\n";
}

TEST_F(ReadingTest, EightBitLettersFarIntoEveryChunkAreReadByTheCodePageAfterItsUTF8Blocks) {
    // A chunk's bytes lie where its kinds go, and the blocks that decode as UTF-8 before the first
    // byte that does not are classified as they come, so their kinds may reach the chunk's first
    // bytes: the 8-bit reading of the whole chunk must still start from the file's bytes. Chunks
    // of 200,000 bytes, each with its first Latin-1 letter at a place of its own (in the first
    // decoding block, past the chunk's half, in its last bytes), in texts that end inside such a
    // chunk or after it.
    struct TChunkSizeScope {
        TChunkSizeScope() { SetChunkSizeForTests(200'000); }
        ~TChunkSizeScope() { SetChunkSizeForTests(0); }
    } chunks;
    const std::vector<size_t> firsts = {10, 150'000, 70'001, 199'000, 120'000};
    for (const size_t whole : {size_t{650'000}, size_t{1'000'000}}) {
        SCOPED_TRACE(std::to_string(whole) + " bytes");
        std::string bytes;
        size_t chunk = 0;
        while (bytes.size() < whole) {
            // Lines of ASCII letters up to the chunk's Latin-1 letter, then lines with one a line.
            const size_t start = bytes.size();
            const size_t first = firsts[chunk++ % firsts.size()];
            while (bytes.size() < start + 190'000 && bytes.size() < whole) {
                const size_t at = bytes.size() - start;
                bytes += at + 64 < first ? LetterLinesPiece(at) : std::string("caf\xE9 d\xE9j\xE0 lines\n");
            }
            bytes += "\n";
        }
        MakeFile("l.txt", bytes);
        fSettings.Setmust_use_unicode(false);
        TRecordingProcessor p(&fSettings, Chosen("l.txt"));
        ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
        ASSERT_GE(p.chunks.size(), 3u);
        std::vector<int64_t> offsets;
        for (size_t i = 0; i <= bytes.size(); ++i)
            offsets.push_back(static_cast<int64_t>(i));
        ASSERT_NO_FATAL_FAILURE(
            ExpectWholeText(p, ConvertedToWideString(bytes, 1252), offsets, static_cast<int64_t>(bytes.size())));
        EXPECT_FALSE(p.UseUnicode());
    }
}

// Lines of letters, `bytes` bytes long.
std::string LetterLines(size_t bytes) {
    std::string text;
    for (size_t i = 0; i < bytes; ++i)
        text.push_back(i % 64 == 63 ? '\n' : static_cast<char>('a' + i % 26));
    return text;
}

TEST_F(ReadingTest, SequencesAtTheEdgesOfTheDecodingBlocksAreReadWholeOrTheChunkAsEightBit) {
    // A chunk is decoded 32 KB at a time, each block cut before a character's first byte, and
    // 16 or 32 bytes a step inside a block. Each sequence starts up to four bytes before a block's
    // edge (so that it starts there, lies across it or ends at it), in texts with and without a
    // mark: a well-formed text is read as UTF-8 with each character at its sequence's byte; one
    // with an ill-formed sequence, or ending inside one, is read wholly as 8-bit text, one
    // character a byte; the mark is never part of the text.
    struct TCase {
        std::string sequence;
        bool well_formed;
        bool at_the_end;
        const char* what;
    };
    const TCase cases[] = {
        {"\xC3\xA9", true, false, "two bytes"},
        {"\xE2\x82\xAC", true, false, "three bytes"},
        {"\xF0\x9F\x98\x80", true, false, "four bytes (a surrogate pair)"},
        {"\xE9", false, false, "a lone Latin-1 byte"},
        {"\xC3(", false, false, "a lead byte without its trail"},
        {"\xE2\x82", false, true, "a text ending inside a sequence"},
    };
    constexpr size_t kBlock = 32 * 1024;
    for (const bool mark : {false, true}) {
        for (const TCase& c : cases) {
            for (size_t before = 0; before <= 4; ++before) {
                for (const size_t edge : {kBlock, 2 * kBlock}) {
                    const std::string where = std::string(c.what) + (mark ? ", with a mark, " : ", ") +
                                              std::to_string(before) + " bytes before byte " +
                                              std::to_string(edge);
                    SCOPED_TRACE(where);
                    std::string body = LetterLines(edge - before) + c.sequence;
                    if (!c.at_the_end)
                        body += LetterLines(3 * kBlock - body.size());
                    const std::string bytes = (mark ? "\xEF\xBB\xBF" : "") + body;
                    MakeFile("b.txt", bytes);
                    // Each text as the run's first: a UTF-8 text read before would keep the run in
                    // Unicode.
                    fSettings.Setmust_use_unicode(false);
                    TRecordingProcessor p(&fSettings, Chosen("b.txt"));
                    p.punctuation = false;
                    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
                    const auto skipped = static_cast<int64_t>(mark ? 3 : 0);
                    UnicodeString text;
                    std::vector<int64_t> offsets;
                    if (c.well_formed) {
                        std::vector<uint32_t> raw;
                        text = UTF8ToUnicodeWithOffsets(body, raw);
                        for (const uint32_t o : raw)
                            offsets.push_back(skipped + o);
                    } else {
                        text = ConvertedToWideString(body, 1252);
                        for (size_t i = 0; i <= body.size(); ++i)
                            offsets.push_back(skipped + static_cast<int64_t>(i));
                    }
                    ASSERT_NO_FATAL_FAILURE(ExpectWholeText(p, text, offsets, static_cast<int64_t>(bytes.size())));
                    // A mark puts the run in Unicode whatever the bytes after it.
                    EXPECT_EQ(p.FileHandledInfo().from_utf8(), c.well_formed || mark);
                }
            }
        }
    }
}

TEST_F(ReadingTest, AnEightBitLetterAtEveryPlaceAmongASCIIRunsIsReadByTheCodePage) {
    // 8-bit text is widened 32 or 16 ASCII bytes a step and byte by byte around other bytes: one
    // or two letters of code page 1252 put at every place of the first 100 bytes (against every
    // step's edges) are read as the page has them, each character at its own byte.
    for (const std::string& letters : {std::string("\xE9"), std::string("\xC4\xF6")}) {
        for (size_t at = 0; at <= 100; ++at) {
            SCOPED_TRACE("at byte " + std::to_string(at) + ", " + std::to_string(letters.size()) + " letters");
            std::string bytes = LetterLines(120);
            bytes.insert(at, letters);
            MakeFile("e.txt", bytes);
            TRecordingProcessor p(&fSettings, Chosen("e.txt"));
            p.punctuation = false;
            ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
            std::vector<int64_t> offsets;
            for (size_t i = 0; i <= bytes.size(); ++i)
                offsets.push_back(static_cast<int64_t>(i));
            ASSERT_NO_FATAL_FAILURE(ExpectWholeText(p, ConvertedToWideString(bytes, 1252), offsets,
                                                    static_cast<int64_t>(bytes.size())));
        }
    }
}

TEST_F(ReadingTest, TextsOfEverySizeInTurnReuseTheBuffersWithNothingOfEachOther) {
    // Texts read one after another take the buffers the ones before them gave back: every text
    // is read exactly, whatever came before it (larger or smaller, in another encoding).
    struct TText {
        size_t bytes;
        TTestEncoding encoding;
    };
    const TText texts[] = {{3'000'000, TTestEncoding::kUTF8},    {5'000, TTestEncoding::k8Bit},
                           {2'500'000, TTestEncoding::kUTF16LE}, {400, TTestEncoding::kUTF8Signed},
                           {70'000, TTestEncoding::kUTF16BE},    {4'500'000, TTestEncoding::k8Bit},
                           {1'000, TTestEncoding::kUTF8}};
    uint32_t seed = 1;
    for (const TText& t : texts) {
        SCOPED_TRACE(std::string(EncodingName(t.encoding)) + ", " + std::to_string(t.bytes) + " bytes");
        const UnicodeString text = MakeLatinText(t.bytes, t.encoding, ++seed);
        MakeFile("r.txt", Encoded(text, t.encoding));
        TRecordingProcessor p(&fSettings, Chosen("r.txt"));
        ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
        ASSERT_NO_FATAL_FAILURE(
            ExpectWholeText(p, text, ReferenceOffsets(text, t.encoding), static_cast<int64_t>(t.bytes)));
    }
}

TEST_F(ReadingTest, ChunksStartingAtEveryPlaceOfACacheLineAreReadExactly) {
    // A chunk's bytes are read to a place in memory chosen by where the chunk starts in the file:
    // lines of nine bytes in chunks of 1,000 bytes cut at their line breaks (999 bytes each, 990
    // in UTF-16) start chunks at every offset of a 64-byte line (every even one in UTF-16). Each
    // encoding's text is read exactly, also after texts of the others left their memory.
    struct TChunkSizeScope {
        TChunkSizeScope() { SetChunkSizeForTests(1000); }
        ~TChunkSizeScope() { SetChunkSizeForTests(0); }
    } small_chunks;
    const TTestEncoding encodings[] = {TTestEncoding::k8Bit, TTestEncoding::kUTF8, TTestEncoding::kUTF8Signed,
                                       TTestEncoding::kUTF16LE, TTestEncoding::kUTF16BE};
    for (const TTestEncoding e : encodings) {
        SCOPED_TRACE(EncodingName(e));
        const bool wide = e == TTestEncoding::kUTF16LE || e == TTestEncoding::kUTF16BE;
        UnicodeString text;
        for (size_t line = 0; text.size() < 80'000u; ++line) {
            const size_t length = 8;
            for (size_t k = 0; k < length; ++k)
                text += k % 7 == 6 ? u' ' : static_cast<char16_t>(u'a' + (line + k) % 26);
            text += u'\n';
        }
        const std::string bytes = Encoded(text, e);
        MakeFile("c.txt", bytes);
        TRecordingProcessor p(&fSettings, Chosen("c.txt"));
        ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
        ASSERT_NO_FATAL_FAILURE(
            ExpectWholeText(p, text, ReferenceOffsets(text, e), static_cast<int64_t>(bytes.size())));
        std::vector<bool> seen(64, false);
        for (const TSeenChunk& c : p.chunks)
            seen[static_cast<size_t>(c.start % 64)] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), wide ? 32 : 64);
    }
}

TEST_F(ReadingTest, ShortTextsAfterALongOneGiveItsPagesBackAndLongTextsAfterThemAreReadWhole) {
    // With one set of spares, filled by a long text: the short texts after it take that set, and
    // the eighth in a row gives back the pages of the text and kind arrays beyond what it needs; a
    // long text then writes them again. Every text is read exactly.
    ReleaseSpareReadingBuffers();
    struct TText {
        size_t bytes;
        TTestEncoding encoding;
        // The spares hold at least / at most this many bytes once the text is read (a page written
        // in a large page may bring in the whole large page).
        size_t resident_least;
        size_t resident_most;
    };
    constexpr size_t kMB = size_t{1} << 20;
    // A long text's set: its text and kind arrays of 4 MB each (the chunk's bytes lie in the kinds).
    constexpr TText kLong = {0, TTestEncoding::k8Bit, 15 * kMB / 2, 14 * kMB};
    constexpr TText kCut = {0, TTestEncoding::k8Bit, 0, 7 * kMB};
    const TTestEncoding encodings[] = {TTestEncoding::kUTF8, TTestEncoding::kUTF16LE, TTestEncoding::k8Bit,
                                       TTestEncoding::kUTF8Signed, TTestEncoding::kUTF16BE};
    std::vector<TText> texts = {{4'500'000, TTestEncoding::k8Bit, kLong.resident_least, kLong.resident_most}};
    for (size_t k = 0; k < 9; ++k) {
        const TText& held = k < 7 ? kLong : kCut;
        texts.push_back({300 + 7'000 * k, encodings[k % 5], held.resident_least, held.resident_most});
    }
    texts.push_back({3'000'000, TTestEncoding::kUTF8, kLong.resident_least, kLong.resident_most});
    texts.push_back({1'000, TTestEncoding::kUTF16BE, kLong.resident_least, kLong.resident_most});
    uint32_t seed = 11;
    for (const TText& t : texts) {
        SCOPED_TRACE(std::string(EncodingName(t.encoding)) + ", " + std::to_string(t.bytes) + " bytes");
        const UnicodeString text = MakeLatinText(t.bytes, t.encoding, ++seed);
        MakeFile("s.txt", Encoded(text, t.encoding));
        {
            TRecordingProcessor p(&fSettings, Chosen("s.txt"));
            ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
            ASSERT_NO_FATAL_FAILURE(
                ExpectWholeText(p, text, ReferenceOffsets(text, t.encoding), static_cast<int64_t>(t.bytes)));
        }
        EXPECT_GE(SpareReadingBytesResident(), t.resident_least);
        EXPECT_LE(SpareReadingBytesResident(), t.resident_most);
    }
    ReleaseSpareReadingBuffers();
}

TEST_F(ReadingTest, SparesBeyondTheLargestTextStillToReadGiveTheirPagesBackAsTheyAreTaken) {
    // Two sets of spares filled by two long texts read at once (as by two threads of a run). Once
    // the largest text still to read is short, each short text takes the fullest spare and cuts it
    // back to what that largest text needs, so the spares left unused do not keep a long text's
    // pages; a long text read after the run (the largest no longer known) is read whole, over
    // pages that come back zero.
    ReleaseSpareReadingBuffers();
    struct TLargestScope {
        ~TLargestScope() { SetLargestTextStillToRead(-1); }
    } largest_reset;
    constexpr size_t kMB = size_t{1} << 20;
    uint32_t seed = 40;
    const auto read_exactly = [&](size_t bytes, TTestEncoding e, const char* name) {
        SCOPED_TRACE(std::string(EncodingName(e)) + ", " + std::to_string(bytes) + " bytes");
        const UnicodeString text = MakeLatinText(bytes, e, ++seed);
        MakeFile(name, Encoded(text, e));
        auto p = std::make_unique<TRecordingProcessor>(&fSettings, Chosen(name));
        EXPECT_TRUE(Read(*p)) << N(p->ErrorMessage());
        EXPECT_NO_FATAL_FAILURE(
            ExpectWholeText(*p, text, ReferenceOffsets(text, e), static_cast<int64_t>(bytes)));
        return p;
    };
    {
        const auto first = read_exactly(4'000'000, TTestEncoding::k8Bit, "a.txt");
        const auto second = read_exactly(3'500'000, TTestEncoding::kUTF8, "b.txt");
    }
    ASSERT_GE(SpareReadingBytesResident(), 14 * kMB);
    SetLargestTextStillToRead(60'000);
    // (text, what the spares may hold after it: the other set is cut by the second text)
    const struct {
        size_t bytes;
        TTestEncoding encoding;
        size_t resident_least;
        size_t resident_most;
    } shorts[] = {{50'000, TTestEncoding::kUTF8, 7 * kMB, 9 * kMB},
                  {60'000, TTestEncoding::k8Bit, 0, 1 * kMB},
                  {20'000, TTestEncoding::kUTF16LE, 0, 1 * kMB}};
    for (const auto& t : shorts) {
        read_exactly(t.bytes, t.encoding, "s.txt");
        EXPECT_GE(SpareReadingBytesResident(), t.resident_least);
        EXPECT_LE(SpareReadingBytesResident(), t.resident_most);
    }
    SetLargestTextStillToRead(-1);
    read_exactly(3'000'000, TTestEncoding::kUTF8Signed, "c.txt");
    read_exactly(2'500'000, TTestEncoding::k8Bit, "d.txt");
    ReleaseSpareReadingBuffers();
}

TEST_F(ReadingTest, AnHtmlTextIsReadAsUnicodeWithItsEntitiesDecodedAndOffsetsKept) {
    const std::string bytes = "<HTML>caf&#233; &lt;b&gt; &amp;amp; &#x1F600;x &bogus; end\n";
    MakeFile("page.htm", bytes);
    TRecordingProcessor p(&fSettings, Chosen("page.htm"));
    p.punctuation = false;
    ASSERT_TRUE(Read(p));
    EXPECT_TRUE(p.FileHandledInfo().is_html());
    EXPECT_TRUE(p.UseUnicode());
    const UnicodeString text = p.AllText();
    // "&amp;" is not in the built-in table: it stays as written.
    EXPECT_EQ(text, u"<HTML>café <b> &amp;amp; \U0001F600x &bogus; end\n ");
    const std::vector<int64_t>& offsets = p.chunks[0].offsets;
    auto byte_of = [&](UnicodeStringView what) { return offsets[text.find(what)]; };
    EXPECT_EQ(byte_of(u"é"), static_cast<int64_t>(bytes.find("&#233;")));
    EXPECT_EQ(byte_of(u" <b>"), static_cast<int64_t>(bytes.find(" &lt;")));
    EXPECT_EQ(byte_of(u"b>"), static_cast<int64_t>(bytes.find("b&gt;")));
    EXPECT_EQ(byte_of(u"&amp;amp;"), static_cast<int64_t>(bytes.find("&amp;amp;")));
    EXPECT_EQ(byte_of(u"\U0001F600"), static_cast<int64_t>(bytes.find("&#x1F600;")));
    EXPECT_EQ(byte_of(u"x &bogus"), static_cast<int64_t>(bytes.find("x &bogus")));
    EXPECT_EQ(byte_of(u"end"), static_cast<int64_t>(bytes.find("end")));
    EXPECT_EQ(offsets.back(), static_cast<int64_t>(bytes.size()));
}

TEST_F(ReadingTest, PrecomposedCharactersKeepTheOffsetsOfWhatFollows) {
    const std::string bytes = "cafe\xCC\x81 noir\n"; // e + combining acute
    MakeFile("d.txt", bytes);
    TRecordingProcessor p(&fSettings, Chosen("d.txt"), false, nullptr, true);
    ASSERT_TRUE(Read(p));
    EXPECT_EQ(p.AllText(), u"café noir\n ");
    EXPECT_EQ(p.chunks[0].offsets[3], 3);
    EXPECT_EQ(p.chunks[0].offsets[4], 6) << "the space after the composed character";
}

TEST_F(ReadingTest, WindowReadingStartsAtAMultipleOf256AndNeverTouchesThePreparsedFile) {
    const UnicodeString text = MakeLatinText(50000, TTestEncoding::kUTF8);
    const std::string bytes = Encoded(text, TTestEncoding::kUTF8);
    const UnicodeString name = MakeFile("w.txt", bytes);
    const std::string cache = "not a pre-parsed file";
    MakeFile("w.txt.QBpreparsed", cache);
    TRecordingProcessor p(&fSettings, Chosen("w.txt"), true);
    p.SetReadTheWholeFile(false);
    p.StartReadingFrom = 1000;
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
    EXPECT_EQ(p.StartReadingFrom, 768u);
    ASSERT_EQ(p.chunks.size(), 1u);
    const TSeenChunk& w = p.chunks[0];
    EXPECT_GE(w.start, 768);
    EXPECT_LE(w.end, 768 + static_cast<int64_t>(kDefaultSpareBufferSize) - 2);
    EXPECT_GT(w.end, 768 + static_cast<int64_t>(kDefaultSpareBufferSize) - 2 - 4);
    // The window's characters are the text's characters at those bytes.
    const std::vector<int64_t> offsets = ReferenceOffsets(text, TTestEncoding::kUTF8);
    const size_t first =
        static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), w.start) - offsets.begin());
    ASSERT_EQ(offsets[first], w.start);
    EXPECT_EQ(w.text.substr(0, w.text.size() - 1), text.substr(first, w.text.size() - 1));
    for (size_t i = 0; i + 1 < w.text.size(); ++i)
        ASSERT_EQ(w.offsets[i], offsets[first + i]);
    EXPECT_EQ(Slurp(fWork / "w.txt.QBpreparsed"), cache);
    EXPECT_TRUE(p.stats_calls.empty());
    // The known byte's character.
    EXPECT_EQ(p.chunks[0].offsets[0], w.start);
    (void)name;
}

TEST_F(ReadingTest, AUTF16WindowIsDecodedAsUTF16ByTheTextsMark) {
    const UnicodeString text = MakeLatinText(20000, TTestEncoding::kUTF16BE);
    MakeFile("wb.txt", Encoded(text, TTestEncoding::kUTF16BE));
    TRecordingProcessor p(&fSettings, Chosen("wb.txt"));
    p.SetReadTheWholeFile(false);
    p.SpareBufferSize = 1002;
    p.StartReadingFrom = 5000;
    ASSERT_TRUE(Read(p));
    EXPECT_EQ(p.StartReadingFrom, 4864u);
    ASSERT_EQ(p.chunks.size(), 1u);
    EXPECT_EQ(p.chunks[0].start, 4864);
    EXPECT_EQ(p.chunks[0].end, 4864 + 1000);
    EXPECT_EQ(p.chunks[0].text.substr(0, 500), text.substr((4864 - 2) / 2, 500));
}

TEST_F(ReadingTest, AnEncipheredTextFailsCleanlyNamingTheFile) {
    std::string bytes = "\xFF\xFE" + std::string(kEncryptionMarkSize, '\x01') +
                        Encoded(u"secret\n", TTestEncoding::kUTF16LE).substr(2);
    MakeFile("s.QBencrypted", bytes);
    TRecordingProcessor p(&fSettings, Chosen("s.QBencrypted"));
    EXPECT_FALSE(Read(p));
    EXPECT_NE(p.ErrorMessage().find(u"s.QBencrypted"), UnicodeString::npos) << N(p.ErrorMessage());
    EXPECT_TRUE(p.chunks.empty());
}

TEST_F(ReadingTest, TheEncryptionMarkIsSkippedOnlyInTheFirstChunk) {
    // A deciphering hook that finds the text as it is.
    std::vector<int64_t> deciphered_at;
    SetDecipherHook([&](UnicodeStringView, char*, size_t, int64_t at) {
        deciphered_at.push_back(at);
        return true;
    });
    const UnicodeString text = MakeLatinText(3 * 1024 * 1024, TTestEncoding::kUTF16LE);
    const std::string bytes = "\xFF\xFE" + std::string(kEncryptionMarkSize, '\x01') +
                              Encoded(text, TTestEncoding::kUTF16LE).substr(2);
    MakeFile("big.QBencrypted", bytes);
    TRecordingProcessor p(&fSettings, Chosen("big.QBencrypted"), true);
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
    ASSERT_EQ(p.chunks.size(), 2u);
    EXPECT_EQ(p.AllText(), text + u" ");
    EXPECT_EQ(p.chunks[0].start, 2 + static_cast<int64_t>(kEncryptionMarkSize));
    EXPECT_EQ(p.chunks[1].start, p.chunks[0].end);
    EXPECT_EQ(deciphered_at, (std::vector<int64_t>{104, p.chunks[0].end}));
    // Deciphered text is never kept in a pre-parsed file.
    EXPECT_FALSE(fs::exists(fWork / "big.QBencrypted.QBpreparsed"));
}

TEST_F(ReadingTest, AUTF8SignedTextWhoseConversionIsAskedForIsConvertedWithABackup) {
    SetSetting("text reading", "convert_text_file_options", u"20"); // offered, always
    const std::string original = "\xEF\xBB\xBF"
                                 "na\xC3\xAFve text\n";
    const UnicodeString name = MakeFile("sig.txt", original);
    TRecordingProcessor p(&fSettings, Chosen("sig.txt"));
    EXPECT_FALSE(Read(p));
    EXPECT_TRUE(p.PleaseConvertTheFileToUnicode);
    EXPECT_TRUE(p.chunks.empty());

    UnicodeString error;
    ASSERT_TRUE(ConvertATextFileAnsiToUTF16(name, 1252, &error)) << N(error);
    EXPECT_EQ(Slurp(fWork / "sig.original"), original);
    EXPECT_EQ(Slurp(fWork / "sig.txt"), Encoded(u"naïve text\n", TTestEncoding::kUTF16LE));
    // A second conversion would lose the first backup: it is refused and the text stays.
    EXPECT_FALSE(ConvertATextFileAnsiToUTF16(name, 1252, &error));
    EXPECT_NE(error.find(u"sig.original"), UnicodeString::npos) << N(error);
    EXPECT_EQ(Slurp(fWork / "sig.txt"), Encoded(u"naïve text\n", TTestEncoding::kUTF16LE));

    p.PleaseConvertTheFileToUnicode = false;
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
    EXPECT_EQ(p.AllText(), u"naïve text\n ");
    EXPECT_TRUE(p.FileHandledInfo().is_unicode());
}

TEST_F(ReadingTest, AUTF8SignedTextIsReadAsUTF8WhenTheUserDeclinesConversion) {
    SetSetting("text reading", "convert_text_file_options", u"24"); // offered, after asking
    fDialogs->Answers.push_back(TModalResult::No);
    MakeFile("sig.txt", "\xEF\xBB\xBF"
                        "d\xC3\xA9j\xC3\xA0\n");
    TRecordingProcessor p(&fSettings, Chosen("sig.txt"));
    ASSERT_TRUE(Read(p));
    EXPECT_FALSE(p.PleaseConvertTheFileToUnicode);
    EXPECT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_EQ(p.AllText(), u"déjà\n ");
    EXPECT_EQ(p.chunks[0].offsets[0], 3);
    EXPECT_EQ(p.chunks[0].offsets[2], 6);
    EXPECT_TRUE(fSettings.must_use_unicode());
}

TEST_F(ReadingTest, OnlyChunksThatReachTheJumpToPositionAreSearchedFromThere) {
    const UnicodeString text = MakeLatinText(3 * 1024 * 1024, TTestEncoding::kUTF8);
    const std::string bytes = Encoded(text, TTestEncoding::kUTF8);
    MakeFile("j.txt", bytes);
    TChosenFileDetailsFullRec d = Chosen("j.txt");
    const int32_t jump = static_cast<int32_t>(bytes.find(' ', 2500000)) + 1;
    d.jumps.Add(jump);
    TRecordingProcessor p(&fSettings, d);
    ASSERT_TRUE(Read(p));
    ASSERT_EQ(p.chunks.size(), 1u) << "the first chunk ends before the position";
    EXPECT_EQ(p.chunks[0].chunknum, 1);
    EXPECT_EQ(p.chunks[0].offsets[static_cast<size_t>(p.chunks[0].search_start)], jump);
    EXPECT_EQ(p.stats_calls.size(), 2u);
}

TEST_F(ReadingTest, AStopLeavesTheRestUnreadButStillEndsEveryChunk) {
    MakeFile("s.txt", Encoded(MakeLatinText(5 * 1024 * 1024, TTestEncoding::k8Bit), TTestEncoding::k8Bit));
    TRecordingProcessor p(&fSettings, Chosen("s.txt"));
    p.on_chunk = [](TRecordingProcessor&) { SetPanicMode(1); };
    EXPECT_TRUE(Read(p));
    EXPECT_EQ(p.chunks.size(), 1u);
    EXPECT_EQ(p.stats_calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {2, 3}, {3, 3}}));
}

} // namespace
} // namespace phrasel::testing

/*
 * Checks how the reader keeps the prepared form of a text's first chunk in a file beside the text,
 * when it uses that file again, and when it refuses it. The fixture tests write a text, read it
 * once to create the cache, then change the text, a setting, the cache or its permissions and read
 * again. Each read builds a new processor, so the file on disk carries the state from one read to
 * the next, and from_cache tells which path was taken. The last test writes and reads one chunk
 * record in a memory stream, without the reader.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/stream_pieces.h"
#include "platform/streams.h"
#include "reading_test_support.h"
#include "tests/support/plain_user.h"
#include "text/preparsed_cache.h"

namespace phrasel::testing {
namespace {

class PreparsedCacheTest : public TReadingTest {
protected:
    // Reads a text with the pre-parsed file allowed; keeps what each chunk was.
    std::vector<TSeenChunk> ReadChunks(const std::string& name, bool may_save = true) {
        // The prepared chunk is kept as well, because ExpectSameChunk compares its offset map and
        // section starts. A failed read is reported with EXPECT, since ASSERT cannot be used in a
        // function that returns a value.
        TRecordingProcessor p(&fSettings, Chosen(name), may_save);
        p.keep_prepared = true;
        EXPECT_TRUE(Read(p)) << N(p.ErrorMessage());
        return p.chunks;
    }
    // The suffix is added to the whole name, so t.txt gives t.txt.QBpreparsed in the same folder.
    fs::path Cache(const std::string& name) const { return fWork / (name + ".QBpreparsed"); }
    void Overwrite(const fs::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Gives a file another modification time.
    void Touch(const fs::path& p, int seconds) {
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(seconds));
    }
};

// Leaves out from_cache, which differs by design between a cached and a fresh read. The containers
// are compared inside EXPECT_TRUE, so a mismatch in a chunk of megabytes does not print its whole
// content.
void ExpectSameChunk(const TSeenChunk& a, const TSeenChunk& b) {
    EXPECT_TRUE(a.text == b.text);
    EXPECT_TRUE(a.kinds == b.kinds);
    EXPECT_TRUE(a.offsets == b.offsets);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.end, b.end);
    EXPECT_TRUE(a.details == b.details);
    EXPECT_TRUE(a.prepared.offsets == b.prepared.offsets);
    EXPECT_TRUE(a.prepared.section_starts == b.prepared.section_starts);
}

TEST_F(PreparsedCacheTest, ACachedReadEqualsAFreshOneAndTheNextChunkStartsWhereTheCachedOneEnded) {
    for (TTestEncoding encoding : {TTestEncoding::kUTF8, TTestEncoding::kUTF16BE}) {
        SCOPED_TRACE(EncodingName(encoding));
        const std::string name = std::string(EncodingName(encoding)) + ".txt";
        // Three megabytes are enough to make the reader split the text into two chunks, which the
        // test needs: the first can come from the cache, while the second is read from the text.
        const UnicodeString text = MakeLatinText(3 * 1024 * 1024, encoding);
        MakeFile(name, Encoded(text, encoding));
        const std::vector<TSeenChunk> fresh = ReadChunks(name);
        ASSERT_EQ(fresh.size(), 2u);
        EXPECT_FALSE(fresh[0].from_cache);
        ASSERT_TRUE(fs::exists(Cache(name)));

        const std::vector<TSeenChunk> cached = ReadChunks(name);
        ASSERT_EQ(cached.size(), 2u);
        EXPECT_TRUE(cached[0].from_cache);
        EXPECT_FALSE(cached[1].from_cache);
        ExpectSameChunk(cached[0], fresh[0]);
        ExpectSameChunk(cached[1], fresh[1]);
        // If the end restored from the cache were off by even one byte, the second chunk would
        // repeat or lose part of the text.
        EXPECT_EQ(cached[1].start, cached[0].end) << "nothing is read twice after a cached chunk";
    }
}

TEST_F(PreparsedCacheTest, AStaleCacheIsDiscarded) {
    MakeFile("t.txt", "first version of the text\n");
    ReadChunks("t.txt");
    ASSERT_TRUE(fs::exists(Cache("t.txt")));

    // The same size, other words, a later modification time.
    MakeFile("t.txt", "other version of the text\n");
    // The rewrite may fall within the same clock tick as the first version. Moving the time by
    // five seconds makes sure that the stamp differs, as the size does not.
    Touch(fWork / "t.txt", 5);
    std::vector<TSeenChunk> chunks = ReadChunks("t.txt");
    EXPECT_FALSE(chunks[0].from_cache);
    EXPECT_EQ(N(chunks[0].text), "other version of the text\n ");

    // Read from the cache the stale read rewrote; then a setting that shapes the chunk changes.
    chunks = ReadChunks("t.txt");
    EXPECT_TRUE(chunks[0].from_cache);
    SetSetting("text reading", "end_of_text_header", u"other");
    chunks = ReadChunks("t.txt");
    EXPECT_FALSE(chunks[0].from_cache);
    // The header up to and including "other" is blanked, not cut out: five spaces for the word and
    // the one that followed it. A chunk taken from the old cache would still show the word.
    EXPECT_EQ(N(chunks[0].text), "      version of the text\n ");
}

TEST_F(PreparsedCacheTest, ACorruptOrOldFormCacheIsNotUsedAndTheTextIsReadFresh) {
    const std::string text = "a short text for the cache\nwith two lines\n";
    MakeFile("c.txt", text);
    const std::vector<TSeenChunk> fresh = ReadChunks("c.txt");
    const std::string good = Slurp(Cache("c.txt"));
    ASSERT_GT(good.size(), 900u);
    // Where the text part begins: after the 840-byte header, the file record, two single bytes and
    // a four-byte number. These positions follow the written form, so a change of the format has
    // to be made here too.
    const size_t text_block = 840 + kFileHandledRecSize + 1 + 1 + 4;
    const size_t characters = fresh[0].text.size();
    // One byte and a four-byte count come before the characters, which take two bytes each. The 42
    // characters of this text and the space the reader adds make 43, so the kind count lies 5 + 86
    // = 91 bytes after text_block and holds 45.
    const size_t kind_count_at = text_block + 1 + 4 + 2 * characters;
    int32_t kind_count = 0;
    // Copied rather than read through a cast pointer, as the position need not be aligned for an
    // int32_t.
    std::memcpy(&kind_count, good.data() + kind_count_at, 4);
    ASSERT_EQ(kind_count, static_cast<int32_t>(characters) + 2) << "the test knows the layout";

    auto with = [&](size_t at, const std::string& bytes) {
        std::string damaged = good;
        // As many bytes are replaced as are put in, so the damaged file keeps its length and every
        // other field its place.
        damaged.replace(at, bytes.size(), bytes);
        return damaged;
    };
    auto int32_bytes = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    // The first form of the file: version 1, no stamp, the same signature.
    std::string old_form(840, '\0');
    old_form.replace(0, 4, int32_bytes(1));
    // The length is passed explicitly because the signature contains zero bytes, at which a plain
    // literal would end.
    old_form.replace(832, 8, std::string("\x08\x00\x63\x00\xFF\xFE\x99\xAE", 8));
    {
        TQBMemoryStream record;
        TFileHandledRec info;
        // The old record states the true size of the text, so a mismatch in size cannot be what
        // gets it refused.
        info.Setfile_size(static_cast<int64_t>(text.size()));
        record.WriteBuffer(info.Bytes(), kFileHandledRecSize);
        WriteKnownLengthPointer(record, std::string_view("stale prepared text"));
        old_form += record.Bytes();
    }
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 20)},
        {"header only", good.substr(0, 840)},
        {"wrong signature", with(833, "X")},
        {"kind count", with(kind_count_at, int32_bytes(kind_count + 1))},
        {"huge text count", with(text_block + 1, int32_bytes(0x7FFFFFF0))},
        {"old form", old_form},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Overwrite(Cache("c.txt"), c.bytes);
        const std::vector<TSeenChunk> chunks = ReadChunks("c.txt");
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_FALSE(chunks[0].from_cache);
        // Equal content shows that nothing from the damaged file reached the chunk before it was
        // refused.
        ExpectSameChunk(chunks[0], fresh[0]);
        // The fresh read wrote a good cache again.
        EXPECT_EQ(Slurp(Cache("c.txt")), good);
    }
}

TEST_F(PreparsedCacheTest, ASymbolicLinkInPlaceOfTheCacheIsNeitherReadNorWrittenThrough) {
    MakeFile("l.txt", "linked text\n");
    const fs::path target = fRoot / "elsewhere";
    {
        std::ofstream out(target);
        out << "keep me";
    }
    fs::create_symlink(target, Cache("l.txt"));
    const std::vector<TSeenChunk> chunks = ReadChunks("l.txt");
    EXPECT_FALSE(chunks[0].from_cache);
    // Had the cache been written through the link, the file it points to would now hold prepared
    // text.
    EXPECT_EQ(Slurp(target), "keep me");
}

TEST_F(PreparsedCacheTest, ACacheOthersMayWriteOrOfAnotherUserIsNotTrusted) {
    MakeFile("s.txt", "shared text\n");
    ReadChunks("s.txt");
    ASSERT_TRUE(fs::exists(Cache("s.txt")));
    // Shows that the cache is used while its permissions are untouched, so the refusal below comes
    // from the added write bits alone.
    ASSERT_TRUE(ReadChunks("s.txt")[0].from_cache);

    // Writable by the group: not used, and the cache written in its place is this user's alone.
    fs::permissions(Cache("s.txt"), fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
    EXPECT_FALSE(ReadChunks("s.txt")[0].from_cache);
    EXPECT_EQ(fs::status(Cache("s.txt")).permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    EXPECT_TRUE(ReadChunks("s.txt")[0].from_cache);

    if (::geteuid() != 0)
        return; // giving the file away needs the superuser
    // The reader runs as user 0 here, so any other owner makes the file a foreign one.
    ASSERT_EQ(::chown(Cache("s.txt").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(ReadChunks("s.txt")[0].from_cache);
}

TEST_F(PreparsedCacheTest, NoCacheIsWrittenWithoutPermissionOrInAReadOnlyFolder) {
    MakeFile("t.txt", "text\n");
    ReadChunks("t.txt", false);
    EXPECT_FALSE(fs::exists(Cache("t.txt")));
    // A read-only folder does not stop the superuser: as root the read runs as a plain user.
    std::string why;
    const bool ran = testing_support::RunAsPlainUser(
        fRoot,
        [&] {
            // Without the write bit no file can be created in the folder, while the text in it can
            // still be found and read.
            fs::permissions(fWork, fs::perms::owner_read | fs::perms::owner_exec);
            const std::vector<TSeenChunk> chunks = ReadChunks("t.txt");
            // Restored before the assertions, because a failing ASSERT leaves the lambda at once
            // and would keep the folder read-only.
            fs::permissions(fWork, fs::perms::owner_all);
            ASSERT_EQ(chunks.size(), 1u);
            EXPECT_EQ(N(chunks[0].text), "text\n ");
            EXPECT_FALSE(fs::exists(Cache("t.txt")));
        },
        &why);
    if (!ran)
        GTEST_SKIP() << why;
}

TEST(PreparsedRecords, AChunkRecordRoundTripsAndChecksItsParts) {
    TPreparedChunk chunk;
    chunk.text = u"ab\u00E9\n ";
    // Five characters need seven kinds: the list is always two longer than the text.
    chunk.kinds = {1, 2, 3, 4, 5, 0, 0};
    chunk.offsets.Reset(3);
    chunk.offsets.Add(1, 2);
    chunk.offsets.Add(2, 1);
    chunk.offsets.Add(1, 1);
    // The final space has no byte in the file. From byte 3 the characters begin at 3, 4, 5, 7 and
    // 8, and the chunk also ends at 8, the file size set below.
    chunk.offsets.Add(0, 1);
    chunk.section_starts.Add(TSectionTagRec{u"<section 1>", 3});
    chunk.markers_found[2] = 7;
    chunk.has_section_tags = true;
    TPreparsedTextInfo info;
    info.file_handled.Setfile_size(8);
    info.file_handled.Setfrom_utf8(true);
    info.encoding = TTextEncoding::teEightBit;
    info.header_length = 1;
    TQBMemoryStream stream;
    WritePreparsedChunk(stream, chunk, &info);

    stream.Seek(0);
    TPreparedChunk back;
    TPreparsedTextInfo back_info;
    ReadPreparsedChunk(stream, 8, back, &back_info);
    EXPECT_EQ(back.text, chunk.text);
    EXPECT_EQ(back.kinds, chunk.kinds);
    EXPECT_TRUE(back.offsets == chunk.offsets);
    EXPECT_TRUE(back.section_starts == chunk.section_starts);
    EXPECT_EQ(back.markers_found, chunk.markers_found);
    EXPECT_TRUE(back.has_section_tags);
    EXPECT_TRUE(back_info.file_handled == info.file_handled);
    EXPECT_EQ(back_info.header_length, 1);

    // A text of another size, or one whose chunk would lie beyond it, is refused.
    for (int64_t size : {int64_t{9}, int64_t{7}}) {
        // A refused read may stop anywhere in the stream, so each attempt starts again from the
        // beginning.
        stream.Seek(0);
        TPreparedChunk untouched;
        // A marker text: if the function filled its result before all checks had passed, this
        // would be gone after the exception.
        untouched.text = u"keep";
        EXPECT_THROW(ReadPreparsedChunk(stream, size, untouched, &back_info), EStreamError);
        EXPECT_EQ(untouched.text, u"keep");
    }
}

} // namespace
} // namespace phrasel::testing

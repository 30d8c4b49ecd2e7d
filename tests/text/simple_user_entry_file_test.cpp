/*
 * Feeds small lists to the reader through a subclass that collects what AddIfFormatOK receives,
 * and compares the collected items with the expected ones. Input comes as a byte string, a named
 * file or an open stream, and the tests pin down decoding, splitting, trimming and the handling of
 * comment items. Failure is checked as a false result, with a message in the optional error
 * argument. Nothing in the collector empties its list, so tests that compare items give each input
 * a fresh reader.
 */
#include "text/simple_user_entry_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/streams.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

// The closing slash is needed, since file names are appended by plain string concatenation.
const std::string kFixtures = std::string(PHRASEL_FIXTURES_DIR) + "/simple_user_list/";

// Keeps every item it is given; an item "throw" raises an error.
class TCollectingReader : public TSimpleUserTextFileReader {
public:
    using TSimpleUserTextFileReader::TSimpleUserTextFileReader;
    std::vector<UnicodeString> items;

protected:
    void AddIfFormatOK(const UnicodeString& s) override {
        // The check comes before the push, so the refused item itself is never stored.
        if (s == u"throw")
            throw std::runtime_error("item refused");
        items.push_back(s);
    }
};

UnicodeString FromUTF8(const std::string& s) {
    return UTF8ToUnicode(s);
}

const std::vector<UnicodeString> kFixtureItems = {u"café", u"naïve", u"x;y",
                                                  u"second item ; a semicolon inside", u"last"};

TEST(SimpleUserTextFileReaderTest, EveryEncodingOfTheFixtureGivesTheSameItems) {
    // One expected list serves all four files, so each must decode to the same characters, accents
    // included.
    for (const char* name :
         {"list_utf8_signature.txt", "list_utf16le.txt", "list_utf16be.txt", "list_cp1252.txt"}) {
        TCollectingReader reader;
        UnicodeString error;
        ASSERT_TRUE(reader.LoadedFromFile(FromUTF8(kFixtures + name), &error)) << name;
        EXPECT_EQ(reader.items, kFixtureItems) << name;
    }
}

TEST(SimpleUserTextFileReaderTest, TheUTF8SignatureIsNotPartOfTheFirstItem) {
    TCollectingReader reader;
    ASSERT_TRUE(reader.LoadedFromBytes("\xEF\xBB\xBFword,other"));
    EXPECT_EQ(reader.items, (std::vector<UnicodeString>{u"word", u"other"}));
    // A comment on the first line stays a comment.
    TCollectingReader commented;
    // The signature has to go before the comment check: otherwise the line would not begin with
    // the semicolon and "more" would come out as an item.
    ASSERT_TRUE(commented.LoadedFromBytes("\xEF\xBB\xBF;note, more\nitem"));
    EXPECT_EQ(commented.items, (std::vector<UnicodeString>{u"item"}));
}

TEST(SimpleUserTextFileReaderTest, SplittingRules) {
    struct TCase {
        const char* what;
        std::string bytes;
        std::vector<UnicodeString> items;
    };
    auto utf16le = [](UnicodeStringView text) { return EncodeUTF16LEWithBOM(text); };
    // Some literals are split after a hex escape because a following "b" would be read as another
    // hex digit. The NUL case passes the length 7, since a plain C string would end at the NUL and
    // hide "c,d" from the reader.
    const std::vector<TCase> cases = {
        {"commas and line ends", "a,b\nc\r\nd\re\ff", {u"a", u"b", u"c", u"d", u"e", u"f"}},
        {"blanks and controls trimmed",
         "  a \t,\x01"
         "b\x02 ",
         {u"a", u"b"}},
        {"empty items passed over", ",,\n\n , ,a,,", {u"a"}},
        {"comment line gives nothing", ";x,y,z\nb", {u"b"}},
        {"items before a comment item kept", "a, b, ;c, d\ne", {u"a", u"b", u"e"}},
        {"semicolon inside an item", "a;b, c", {u"a;b", u"c"}},
        {"NUL ends the text", std::string("a,b\0c,d", 7), {u"a", u"b"}},
        {"VT inside an 8-bit line",
         "a\x0B"
         "b,c",
         {u"a\x0B"
          u"b",
          u"c"}},
        {"VT separates in UTF-16",
         utf16le(u"a\x0B"
                 u"b,c"),
         {u"a", u"b", u"c"}},
        {"line separators in UTF-16", utf16le(u"a\u2028b\u2029;c,d\ne"), {u"a", u"b", u"e"}},
        {"only a byte-order mark", "\xFF\xFE", {}},
    };
    for (const auto& c : cases) {
        TCollectingReader reader;
        ASSERT_TRUE(reader.LoadedFromBytes(c.bytes)) << c.what;
        EXPECT_EQ(reader.items, c.items) << c.what;
    }
}

TEST(SimpleUserTextFileReaderTest, AnOddLastByteOfUTF16IsDropped) {
    std::string bytes = EncodeUTF16LEWithBOM(u"ab,cd");
    // The mark and five characters take 12 bytes, so this makes 13; the half unit must not spoil
    // "cd".
    bytes.push_back('x');
    TCollectingReader reader;
    ASSERT_TRUE(reader.LoadedFromBytes(bytes));
    EXPECT_EQ(reader.items, (std::vector<UnicodeString>{u"ab", u"cd"}));
}

TEST(SimpleUserTextFileReaderTest, EightBitTextUsesTheReadersCodePage) {
    // The inherited constructor takes the code page; under 1251 the bytes E4 E0 are "да".
    TCollectingReader cyrillic(1251);
    ASSERT_TRUE(cyrillic.LoadedFromBytes("\xE4\xE0,\xED\xE5\xF2"));
    EXPECT_EQ(cyrillic.items, (std::vector<UnicodeString>{u"да", u"нет"}));
}

TEST(SimpleUserTextFileReaderTest, TooShortInputGivesFalseAndNoItems) {
    // Zero and one byte both fail, while the two bytes of a lone byte-order mark load with no
    // items.
    for (std::string bytes : {std::string(), std::string("a")}) {
        TCollectingReader reader;
        UnicodeString error;
        EXPECT_FALSE(reader.LoadedFromBytes(bytes, &error));
        EXPECT_TRUE(reader.items.empty());
        EXPECT_FALSE(error.empty());
    }
}

TEST(SimpleUserTextFileReaderTest, AnErrorWhileHandingOnItemsGivesFalse) {
    TCollectingReader reader;
    UnicodeString error;
    EXPECT_FALSE(reader.LoadedFromBytes("a,throw,b", &error));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind(u"TSimpleUserTextFileReader.LoadedFromStream", 0), 0u);
}

class SimpleUserTextFileOnDiskTest : public ::testing::Test {
protected:
    // Must stay declared before fFolder, which is initialised from it.
    testing_support::TTempFolder fTemp{"phrasel-listtest"};
    const std::filesystem::path fFolder = fTemp.Path();
};

TEST_F(SimpleUserTextFileOnDiskTest, MissingAndEmptyFiles) {
    TCollectingReader reader;
    UnicodeString error;
    const UnicodeString missing = UnicodeFromPath(fFolder / "missing.txt");
    EXPECT_FALSE(reader.LoadedFromFile(missing, &error));
    EXPECT_NE(error.find(missing), UnicodeString::npos);

    const auto empty = fFolder / "empty.txt";
    testing_support::SpitFile(empty, "");
    // Cleared so that the next check sees only the message of the second call.
    error.clear();
    EXPECT_FALSE(reader.LoadedFromFile(UnicodeFromPath(empty), &error));
    EXPECT_NE(error.find(UnicodeFromPath(empty)), UnicodeString::npos);
    EXPECT_TRUE(reader.items.empty());
}

TEST_F(SimpleUserTextFileOnDiskTest, StreamAndFileReadAlike) {
    const auto name = fFolder / "list.txt";
    testing_support::SpitFile(name, EncodeUTF16LEWithBOM(u"één, twee\n;drie\nvier"));
    TCollectingReader from_file;
    ASSERT_TRUE(from_file.LoadedFromFile(UnicodeFromPath(name)));
    TQBFileStream stream(UnicodeFromPath(name), TQBFileMode::fmOpenRead);
    // Position 4 lies past the mark and the first "é", yet the item "één" is expected whole:
    // LoadedFromStream has to read from the start, wherever the stream stands.
    stream.Seek(4);
    TCollectingReader from_stream;
    ASSERT_TRUE(from_stream.LoadedFromStream(stream));
    EXPECT_EQ(from_file.items, (std::vector<UnicodeString>{u"één", u"twee", u"vier"}));
    EXPECT_EQ(from_stream.items, from_file.items);
}

} // namespace
} // namespace phrasel

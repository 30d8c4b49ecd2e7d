#include "text/html_entities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = std::string(PHRASEL_FIXTURES_DIR) + "/tags/";

std::string Narrow(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// Decodes text in a buffer that is a copy of it with its NUL; answers the decoded text and checks
// that the answer is its length and that a NUL ends it.
UnicodeString Decoded(UnicodeStringView text, const TEntityRecList& table, int32_t* length = nullptr) {
    std::vector<char16_t> buffer(text.begin(), text.end());
    buffer.push_back(0);
    const int32_t n = DecodeEntitiesInPlace(buffer.data(), table);
    EXPECT_GE(n, 0);
    EXPECT_LE(static_cast<size_t>(n), text.size());
    EXPECT_EQ(buffer[static_cast<size_t>(n)], 0) << Narrow(text);
    if (length)
        *length = n;
    return UnicodeString(buffer.data(), static_cast<size_t>(n));
}

TEST(HtmlEntitiesTest, TheBuiltInTable) {
    const TEntityRecList& table = HtmlEntityTable();
    ASSERT_EQ(table.Count(), 3);
    const std::vector<std::pair<UnicodeString, int32_t>> expected = {
        {u"&gt;", 62}, {u"&lt;", 60}, {u"&ast;", 42}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(table.Items(i).data.human, expected[static_cast<size_t>(i)].first);
        EXPECT_EQ(table.Items(i).data.char_num, expected[static_cast<size_t>(i)].second);
        EXPECT_EQ(table.Items(i).data.len,
                  static_cast<int32_t>(expected[static_cast<size_t>(i)].first.size()));
    }
}

TEST(HtmlEntitiesTest, DecodingWithTheBuiltInTable) {
    struct TCase {
        UnicodeString text;
        UnicodeString decoded;
    };
    const std::vector<TCase> cases = {
        {u"a &lt;b&gt; c", u"a <b> c"},
        {u"&LT;&Gt;&AST;", u"<>*"},
        {u"&#65;", u"A"},
        {u"&#65 b", u"A b"},
        {u"&#x41;", u"A"},
        {u"&#x4a;", u"J"},
        {u"&#x4A;&#0065;x", u"JAx"},
        // References that give no character stay as written.
        {u"&#X41;", u"&#X41;"},
        {u"&#;", u"&#;"},
        {u"&#0;", u"&#0;"},
        {u"&#x;", u"&#x;"},
        {u"&#", u"&#"},
        {u"&#99999999999;", u"&#99999999999;"},
        {u"&#x100000000;", u"&#x100000000;"},
        // Beyond the 16-bit range: a surrogate pair, never a NUL; U+FFFD for no code point.
        {u"a&#65536;b", u"a\U00010000b"},
        {u"&#x1F600;", u"\U0001F600"},
        {u"&#x10FFFF;", u"\U0010FFFF"},
        {u"&#x110000;", u"\uFFFD"},
        {u"&#xD800;x", u"\uFFFDx"},
        {u"&#xFFFFFFFF;", u"\uFFFD"},
        {u"&#2147483647;", u"\uFFFD"},
        // Unknown names, and names not ended by ";", stay.
        {u"&amp;", u"&amp;"},
        {u"a&b", u"a&b"},
        {u"&gt b", u"&gt b"},
        {u"&gt", u"&gt"},
        {u"&&lt;", u"&<"},
        {u"no entities here", u"no entities here"},
        // A final "&" is kept.
        {u"a&", u"a&"},
        {u"&", u"&"},
        {u"", u""},
    };
    for (const TCase& c : cases) {
        int32_t n = -1;
        EXPECT_EQ(Narrow(Decoded(c.text, HtmlEntityTable(), &n)), Narrow(c.decoded)) << Narrow(c.text);
        EXPECT_EQ(n, static_cast<int32_t>(c.decoded.size())) << Narrow(c.text);
    }
}

TEST(HtmlEntitiesTest, TheGlobalDecoderAnswersTheNewLength) {
    char16_t text[] = u"a &lt;b&gt; c";
    EXPECT_EQ(DecodeEntitiesInPlace(text), 7);
    EXPECT_EQ(UnicodeString(text), u"a <b> c");
    EXPECT_EQ(DecodeEntitiesInPlace(nullptr), 0);
}

TEST(HtmlEntitiesTest, MovedCharactersAreNotSeenTwice) {
    // After decoding, the old tail stays beyond the NUL; nothing of it is decoded or counted.
    char16_t text[] = u"&lt;&lt;&#x26;lt;";
    EXPECT_EQ(DecodeEntitiesInPlace(text, HtmlEntityTable()), 6);
    EXPECT_EQ(UnicodeString(text), u"<<&lt;");
    // The decoded "&" does not begin a new entity: the output is not read again.
    EXPECT_EQ(text[6], 0);
}

TEST(HtmlEntitiesTest, EntityLineFormat) {
    struct TCase {
        UnicodeString line;
        std::optional<std::pair<UnicodeString, int32_t>> entry;
    };
    const std::vector<TCase> cases = {
        {u"&gt; 62", {{u"&gt;", 62}}},
        {u"&gt;\t>", {{u"&gt;", 62}}},
        {u"&amp;\t&", {{u"&amp;", 38}}},
        {u"&nbsp;\t  $A0  ", {{u"&nbsp;", 0xA0}}},
        {u"&x; 0x41", {{u"&x;", 65}}},
        {u"&neg; -5", {{u"&neg;", -5}}},
        {u"&n; 62abc", {{u"&n;", u'6'}}},
        {u"&e; \U0001F600", {{u"&e;", 0x1F600}}},
        {u"&zero;\t", {{u"&zero;", 0}}},
        // The first TAB wins over an earlier space.
        {u"&a b\t5", {{u"&a b", 5}}},
        {u"&noseparator;", std::nullopt},
        {u"gt; 62", std::nullopt},
        {u"", std::nullopt},
    };
    for (const TCase& c : cases) {
        TEntityRecList table;
        table.AddIfFormatOK(c.line);
        if (!c.entry) {
            EXPECT_EQ(table.Count(), 0) << Narrow(c.line);
            continue;
        }
        ASSERT_EQ(table.Count(), 1) << Narrow(c.line);
        EXPECT_EQ(table.Items(0).data.human, c.entry->first) << Narrow(c.line);
        EXPECT_EQ(table.Items(0).data.char_num, c.entry->second) << Narrow(c.line);
    }
}

TEST(HtmlEntitiesTest, TableValuesAreWrittenAsCodePoints) {
    TEntityRecList table;
    for (const char16_t* line : {u"&smile; 128512", u"&neg; -5", u"&zero; 0", u"&surr; $DC00", u"&sp; 32"})
        table.AddIfFormatOK(line);
    EXPECT_EQ(Decoded(u"&smile;", table), u"\U0001F600");
    EXPECT_EQ(Decoded(u"&neg;&surr;", table), u"\uFFFD\uFFFD");
    // A value of 0 gives no character.
    EXPECT_EQ(Decoded(u"&zero;", table), u"&zero;");
    EXPECT_EQ(Decoded(u"a&sp;b", table), u"a b");
    // Numeric references do not need the table.
    EXPECT_EQ(Decoded(u"&#66;", TEntityRecList()), u"B");
    EXPECT_EQ(Decoded(u"&lt;", TEntityRecList()), u"&lt;");
}

TEST(HtmlEntitiesTest, TheFirstEntryOfANameWins) {
    TEntityRecList table;
    table.AddIfFormatOK(u"&x; 65");
    table.AddIfFormatOK(u"&X; 66");
    table.AddIfFormatOK(u"&y; 67");
    EXPECT_EQ(Decoded(u"&x;&X;&Y;", table), u"AAC");
}

TEST(HtmlEntitiesTest, ALargeTableFindsEveryEntry) {
    TEntityRecList table;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "&e" + std::to_string(i) + "; " + std::to_string(0x4E00 + i);
        table.AddIfFormatOK(UTF8ToUnicode(line));
    }
    // Later duplicates in other case do not replace the first.
    table.AddIfFormatOK(u"&E17; 65");
    for (int i : {0, 1, 17, 1499, 2999}) {
        const UnicodeString text = UTF8ToUnicode("[&E" + std::to_string(i) + ";]");
        EXPECT_EQ(Decoded(text, table), UnicodeString(u"[") + static_cast<char16_t>(0x4E00 + i) + u"]") << i;
    }
    EXPECT_EQ(Decoded(u"&e3000;", table), u"&e3000;");
    EXPECT_EQ(table.MaxHumanLength(), 7u);
    // A long run after "&" with no ";" or space matches nothing and is copied as it is.
    const UnicodeString run = u"&" + UnicodeString(20000, u'a') + u";&e5;";
    EXPECT_EQ(Decoded(run, table), u"&" + UnicodeString(20000, u'a') + u";\u4E05");
}

TEST(HtmlEntitiesTest, ClearEmptiesTheTableAndItsIndex) {
    TEntityRecList table;
    table.LoadUpDefaults();
    table.Clear();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(Decoded(u"&gt;", table), u"&gt;");
    table.LoadUpDefaults();
    EXPECT_EQ(Decoded(u"&gt;", table), u">");
}

TEST(HtmlEntitiesTest, LoadedFromFileReplacesTheTable) {
    TEntityRecList table;
    table.LoadUpDefaults();
    UnicodeString error;
    ASSERT_TRUE(table.LoadedFromFile(UTF8ToUnicode(kFixtures + "html_entities.txt"), &error))
        << Narrow(error);
    ASSERT_EQ(table.Count(), 4);
    EXPECT_EQ(Decoded(u"&amp;&quot;&nbsp;&gt;&lt;", table), u"&\"\u00A0?&lt;");

    // A missing file, and one too short to hold an entry, leave the table empty.
    EXPECT_FALSE(table.LoadedFromFile(UTF8ToUnicode(kFixtures + "no_such_file.txt"), &error));
    EXPECT_EQ(table.Count(), 0);
    table.LoadUpDefaults();
    const testing_support::TTempFolder folder("phrasel_entities");
    const fs::path one_byte = folder.Path() / "one_byte.txt";
    testing_support::SpitFile(one_byte, "&");
    EXPECT_FALSE(table.LoadedFromFile(UTF8ToUnicode(one_byte.string()), &error));
    EXPECT_EQ(table.Count(), 0);
}

} // namespace
} // namespace phrasel

// Tests of the plain cut's character classes made for a whole buffer: the 256-bit and 128-bit
// scans against the rule for one character, with every kind of character at every place of a
// record, and a window read at any position.

#include "wordlists/wordlist_plain_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/charkinds.h"
#include "text/matcher.h"
#include "text/tag_handler.h"

namespace phrasel {
namespace {

struct TCharacter {
    char16_t unit;
    uint16_t kind;
};

// A character of each kind the classes tell apart.
const TCharacter kCharacters[] = {
    {u'a', C1_ALPHA | C1_DEFINED | C1_LOWER},       // a letter
    {u'\u00e9', C1_ALPHA | C1_DEFINED | C1_LOWER},  // a letter beyond ASCII
    {u'\0', C1_ALPHA | C1_DEFINED},                 // U+0000 with a letter's kind
    {u'\0', C1_DEFINED},                            // U+0000 allowed inside words
    {u'7', C1_DIGIT | C1_DEFINED},                  // a digit
    {u'7', C1_DIGIT},                               // a digit's bit without defined
    {u'-', kKindInsideWord},                        // allowed inside words
    {u'.', kKindInsideNumber},                      // allowed inside numbers
    {u',', C1_PUNCT | C1_DEFINED},                  // punctuation
    {u' ', C1_SPACE | C1_BLANK | C1_DEFINED},       // a space
    {u' ', kKindNotText},                           // a blanked character
    {u'<', kKindFirstKeptTag},                      // a kept tag's character
    {u'<', static_cast<uint16_t>(kKindMarkerFirst + 15)}, // a marker's first character
    {u'p', kKindMarkerRest},                        // a marker's later character
    {u'\u4e00', C1_ALPHA},                          // alphabetic, not defined
    {u'\xd800', 0},                                 // no kind
};

void ExpectTheRule(const std::vector<char16_t>& text, const std::vector<uint16_t>& kinds,
                   const std::vector<TPlainMasks>& masks, const std::string& scan) {
    const auto n = static_cast<int32_t>(text.size());
    ASSERT_EQ(masks.size(), static_cast<size_t>((n + 63) / 64)) << scan;
    for (int32_t i = 0; i < static_cast<int32_t>(masks.size()) * 64; ++i) {
        const TPlainMasks& m = masks[static_cast<size_t>(i / 64)];
        const TPlainMasks c = i < n ? PlainMasksOfCharacter(text[static_cast<size_t>(i)], kinds[static_cast<size_t>(i)])
                                    : TPlainMasks{};
        const int bit = i % 64;
        ASSERT_EQ((m.unusual >> bit) & 1, c.unusual) << scan << " unusual at " << i << " of " << n;
        ASSERT_EQ((m.inside >> bit) & 1, c.inside) << scan << " inside at " << i << " of " << n;
        ASSERT_EQ((m.letters >> bit) & 1, c.letters) << scan << " letters at " << i << " of " << n;
    }
}

TEST(WordlistPlainMasksTest, TheScansGiveEachCharactersClassesAsTheRuleDoes) {
    // The rule itself, for the characters whose classes are plain to see.
    EXPECT_EQ(PlainMasksOfCharacter(u'a', C1_ALPHA | C1_DEFINED).letters, 1u);
    EXPECT_EQ(PlainMasksOfCharacter(u'a', C1_ALPHA | C1_DEFINED).inside, 1u);
    EXPECT_EQ(PlainMasksOfCharacter(u'\0', C1_ALPHA | C1_DEFINED).letters, 0u);
    EXPECT_EQ(PlainMasksOfCharacter(u'-', kKindInsideWord).inside, 1u);
    EXPECT_EQ(PlainMasksOfCharacter(u'-', kKindInsideWord).letters, 0u);
    EXPECT_EQ(PlainMasksOfCharacter(u'7', C1_DIGIT | C1_DEFINED).unusual, 1u);
    EXPECT_EQ(PlainMasksOfCharacter(u'<', kKindFirstKeptTag).unusual, 1u);
    EXPECT_EQ(PlainMasksOfCharacter(u',', C1_PUNCT | C1_DEFINED).unusual, 0u);

    std::mt19937 random(79);
    std::uniform_int_distribution<size_t> pick(0, std::size(kCharacters) - 1);
    std::vector<bool> scans = {false};
    if (ProcessorHasAVX2())
        scans.push_back(true);
    for (int32_t n = 0; n <= 300; ++n) {
        // Each kind in turn at every place (the runs of one kind cross the records' edges), then
        // characters drawn at random.
        for (int32_t fill = 0; fill < static_cast<int32_t>(std::size(kCharacters)) + 2; ++fill) {
            std::vector<char16_t> text(static_cast<size_t>(n));
            std::vector<uint16_t> kinds(static_cast<size_t>(n));
            for (size_t i = 0; i < text.size(); ++i) {
                const size_t k = fill < static_cast<int32_t>(std::size(kCharacters))
                                     ? (i % 7 == 0 ? static_cast<size_t>(fill) : (i * 5 + static_cast<size_t>(fill)) % std::size(kCharacters))
                                     : pick(random);
                text[i] = kCharacters[k].unit;
                kinds[i] = kCharacters[k].kind;
            }
            for (const bool avx2 : scans) {
                const std::string scan = avx2 ? "256-bit" : "128-bit";
                std::vector<TPlainMasks> masks(3, TPlainMasks{~0ull, ~0ull, ~0ull});
                MakePlainMasks(text.data(), kinds.data(), n, avx2, masks);
                ExpectTheRule(text, kinds, masks, scan);
                // Made a few records at a time, as the cut makes them, the records are the same.
                std::vector<TPlainMasks> stretches(masks.size(), TPlainMasks{~0ull, ~0ull, ~0ull});
                for (int32_t r = 0; r < static_cast<int32_t>(stretches.size());) {
                    const int32_t to = std::min<int32_t>(r + 1 + n % 3, static_cast<int32_t>(stretches.size()));
                    MakePlainMaskRecords(text.data(), kinds.data(), n, r, to, avx2, stretches.data());
                    r = to;
                }
                ExpectTheRule(text, kinds, stretches, scan + " in stretches");
                // A window at any position reads the 64 characters from it.
                const bool windows = n == 64 || n == 100 || n == 191 || n == 300;
                for (int32_t i = 0; windows && i + 64 <= n; ++i) {
                    const TPlainMasks w = PlainMasksFrom(masks, i);
                    for (int32_t j = 0; j < 64; ++j) {
                        const TPlainMasks c = PlainMasksOfCharacter(text[static_cast<size_t>(i + j)],
                                                                    kinds[static_cast<size_t>(i + j)]);
                        ASSERT_EQ((w.unusual >> j) & 1, c.unusual) << scan << " window " << i << " + " << j;
                        ASSERT_EQ((w.inside >> j) & 1, c.inside) << scan << " window " << i << " + " << j;
                        ASSERT_EQ((w.letters >> j) & 1, c.letters) << scan << " window " << i << " + " << j;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace phrasel

/*
 * Checks how tags to keep, tags to exclude, entity tags and text markers are prepared and applied
 * to text, first on hand-made chunks and then through the chunked reader. Tag lists are filled by
 * hand or from swap files and prepared; the handler then gets a chunk with BeginChunk before a
 * scan works on it. Scans write into the chunk itself: characters are blanked or replaced in place
 * and the kinds carry the index of a kept tag, so text length and byte offsets stay valid.
 * Settings, dialogs and logging are shared by the whole process, so the tests reset or restore
 * them.
 */
#include "text/tag_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/settings_library.h"
#include "platform/settings_store.h"
#include "platform/text_settings_rec.h"
#include "tests/support/temp_home.h"
#include "tests/text/reading_test_support.h"
#include "text/chunk_offsets.h"
#include "text/matcher.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(PHRASEL_FIXTURES_DIR) / "taghandler";
constexpr uint32_t kEnglish = 0x0409;

// Turns text into UTF-8 so that a failed comparison prints readable strings.
std::string N(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}
UnicodeString U(const std::string& s) {
    return UTF8ToUnicode(s);
}

// A chunk as the pipeline hands it over: text, kinds of the text under US English (two closing
// zeros), and the byte of every character in its file.
struct TTestChunk {
    UnicodeString text;
    std::vector<uint16_t> kinds;
    TChunkOffsets offsets;
    TSectionStartsList sections;
    TTagsFoundArray found{};

    // A chunk of a UTF-8 file whose bytes start at chunk_start.
    static TTestChunk FromUTF8(const std::string& utf8, int64_t chunk_start = 0) {
        TTestChunk c;
        c.text = UTF8ToUnicode(utf8);
        // The start must be set before any character is added, because the offsets count on from
        // it.
        c.offsets.Reset(chunk_start);
        c.offsets.AddUTF8(utf8.data(), utf8.size());
        c.ComputeKinds();
        return c;
    }
    // A chunk of a UTF-16 file.
    static TTestChunk FromUTF16(UnicodeStringView text, int64_t chunk_start = 2) {
        TTestChunk c;
        c.text = UnicodeString(text);
        c.offsets.Reset(chunk_start);
        c.offsets.Add(2, static_cast<uint32_t>(text.size()));
        c.ComputeKinds();
        return c;
    }
    void ComputeKinds() {
        // The two extra entries stay zero because the call below fills only as many kinds as there
        // are characters. Scans must leave them alone, which the keep and exclude test checks.
        kinds.assign(text.size() + 2, 0);
        GetStringTypeExNT2000(kEnglish, text.data(), text.size(), kinds.data());
    }
    int32_t Characters() const { return static_cast<int32_t>(text.size()); }
    // The result holds bare pointers into this chunk. The chunk must outlive the handler's use of
    // it, must not be moved, and its text and kinds must not be resized in the meantime.
    TMarkupChunk Markup(bool use_unicode = true) {
        TMarkupChunk m;
        m.text = text.data();
        m.kinds = kinds.data();
        m.characters = Characters();
        m.use_unicode = use_unicode;
        // Taken from the offsets, so the position of the chunk and those of its characters cannot
        // disagree.
        m.file_byte_pos = offsets.ChunkStart();
        m.offsets = &offsets;
        m.section_starts = &sections;
        m.markers_found = &found;
        return m;
    }
};

// A partner of -1 means none. The description "section" makes a tag a section tag, and the media
// flag makes it a media tag; both sorts have their positions recorded.
TStoredTagRec Tag(UnicodeStringView tag, UnicodeStringView description = u"", bool media = false) {
    TStoredTagRec rec;
    rec.Setpartner(-1);
    rec.tag = UnicodeString(tag);
    rec.description = UnicodeString(description);
    rec.SetisMediaTag(media);
    return rec;
}

// One character per text character: '.' untouched, ' ' blanked (a space of kind not-text), a
// digit d a kept tag of index d, '#' any other markup kind.
std::string KindMap(const TTestChunk& c, const UnicodeString& original) {
    std::string map;
    // A '?' in the map means that a character changed without being marked as markup, which no
    // expected map contains.
    for (size_t i = 0; i < c.text.size(); ++i) {
        const uint16_t k = c.kinds[i];
        // Kept tags are tested first because their kinds also carry the kKindNotText bit and would
        // otherwise come out as '#'. Only indexes 0 to 9 have a digit, so a test using this map
        // should keep at most ten tags.
        if (k >= kKindFirstKeptTag && k < kKindFirstKeptTag + 10)
            map.push_back(static_cast<char>('0' + (k - kKindFirstKeptTag)));
        else if (k == kKindNotText && c.text[i] == u' ')
            map.push_back(' ');
        else if ((k & kKindNotText) != 0)
            map.push_back('#');
        else
            map.push_back(c.text[i] == original[i] ? '.' : '?');
    }
    return map;
}

class TagHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Dropping the library before and after each test keeps one test's settings out of the
        // next. The temporary home is a member, so it is already in place when SetUp runs and
        // still there during TearDown.
        InstallSettingsLibrary(nullptr);
        ResetDialogsForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        // The bare pointer is taken before the move, after which the local unique_ptr is empty.
        // The dialog service owns the object, so fDialogs must not be used once the dialogs have
        // been reset.
        fDialogs = service.get();
        SetDialogService(std::move(service));
    }
    void TearDown() override {
        ResetDialogsForTests();
        InstallSettingsLibrary(nullptr);
    }

    static void SetSetting(std::string_view key, UnicodeStringView value) {
        // A failed ASSERT leaves only this helper; the calling test goes on with its failure
        // recorded.
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("text reading", key, value));
    }
    // The ignore-tag pairs of the text settings: starts and ends, one character each.
    static void SetIgnorePairs(UnicodeStringView starts, UnicodeStringView ends) {
        textsett_rec32 settings;
        // The current settings are read first so that only the ignore-tag pairs change.
        GetTextSettings(settings);
        for (int32_t k = 0; k < kIgnoreTagPairs; ++k) {
            // Pairs beyond the given strings are set to NUL, so none is left over from before.
            // With "<[" and ">]", pair 0 is "<" and ">", pair 1 is "[" and "]", and the others are
            // empty.
            settings.Setignore_tag_start(k, k < static_cast<int32_t>(starts.size()) ? starts[k] : u'\0');
            settings.Setignore_tag_end(k, k < static_cast<int32_t>(ends.size()) ? ends[k] : u'\0');
        }
        SetTextSettings(settings);
    }

    testing_support::TTempHome fTemp{testing_support::TXdgFolders::kInside, "phrasel_taghandler"};
    TScriptedDialogService* fDialogs = nullptr;
};

// ---- Preparing tags --------------------------------------------------------------------------

struct TPrepareCase {
    TTagHandleOperation op;
    UnicodeString tag;
    bool prepared;
    // What the prepared record should hold. "<fn n=#>*</fn>" splits into the compare string "<fn
    // n=" of length 6, the wildcard section made of the number symbol, and the rest "</fn>";
    // everything between start and end is to be deleted.
    UnicodeString compare;
    int32_t comparison_length;
    bool wildcards;
    UnicodeString wildcard_section;
    UnicodeString rest;
    bool delete_all_middle;
};

// The index's starters: every first unit of a compare string and no other, at the ends of the
// bit table's words too; none once cleared or rebuilt without it, also for an index built empty.
TEST(TagStartIndexTest, StartersAreTheFirstUnitsOfTheLastBuild) {
    struct TCase {
        std::vector<UnicodeString> compares;
        std::vector<char16_t> starters;
    };
    // Empty compare strings have no first unit, so a list of nothing else leaves the index empty.
    // Units 63 and 64 lie on either side of a word boundary, and 0xFFFF is the highest unit there
    // is.
    const std::vector<TCase> cases = {
        {{}, {}},
        {{u"", u""}, {}},
        {{u"<p", u"<", u"?"}, {u'<', u'?'}},
        {{UnicodeString(1, char16_t{63}), UnicodeString(1, char16_t{64}) + u"x"}, {char16_t{63}, char16_t{64}}},
        {{UnicodeString(1, char16_t{1}), UnicodeString(1, char16_t{0xFFFF})}, {char16_t{1}, char16_t{0xFFFF}}},
    };
    // Besides the starters, the probes hold their neighbours and unit 0, which would show a bit
    // set in the wrong place. The "p" of "<p" must not count, being a second unit.
    const std::vector<char16_t> probes = {0, 1, 62, 63, 64, 65, u'<', u'?', u'p', 0xFFFE, 0xFFFF};
    TTagStartIndex index;
    for (size_t k = 0; k < cases.size(); ++k) {
        // Each build follows the one before in the same index: nothing of it may stay.
        for (const bool cleared_first : {false, true}) {
            // The first pass builds straight over the previous contents and the second after a
            // Clear; both must give the same answers.
            if (cleared_first)
                index.Clear();
            index.Build(cases[k].compares);
            const auto& want = cases[k].starters;
            EXPECT_EQ(index.Empty(), want.empty()) << k;
            for (const char16_t c : probes)
                EXPECT_EQ(index.IsStarter(c), std::find(want.begin(), want.end(), c) != want.end())
                    << k << " unit " << int{c};
        }
    }
    index.Clear();
    EXPECT_TRUE(index.Empty());
    for (const char16_t c : probes)
        EXPECT_FALSE(index.IsStarter(c)) << int{c};
    // An empty index must answer with a null pair, so callers have to test the pointer before
    // reading candidates.
    EXPECT_EQ(index.Candidates(u'<', u'p').pair, nullptr);
}

TEST_F(TagHandlerTest, PreparesEachFormOfTag) {
    // A "#" in a tag is stored as this one symbol, not as the character typed.
    const UnicodeString number(1, kSymNumber);
    // "<head*>" loses both its star and its ">" and so compares only "<head". For exclude tags a
    // closing part counts with or without the star, so "<note></note>" prepares just like
    // "<note>*</note>". An empty tag stays in the array but is not prepared.
    const std::vector<TPrepareCase> cases = {
        {ttho_keep, u"<p>", true, u"<p>", 3, false, u"", u"", false},
        // A star before the last character makes a plain prefix.
        {ttho_keep, u"<head*>", true, u"<head", 5, false, u"", u"", false},
        {ttho_keep, u"<s n=#>", true, u"<s n=", 5, true, number, u"", false},
        {ttho_keep, u"", false, u"", 0, false, u"", u"", false},
        {ttho_exclude, u"<note>*</note>", true, u"<note>", 6, false, u"", u"</note>", true},
        {ttho_exclude, u"<note></note>", true, u"<note>", 6, false, u"", u"</note>", true},
        {ttho_exclude, u"<fn n=#>*</fn>", true, u"<fn n=", 6, true, number, u"</fn>", true},
        {ttho_exclude, u"<pb/>", true, u"<pb/>", 5, false, u"", u"", false},
    };
    for (const TPrepareCase& c : cases) {
        SCOPED_TRACE(N(c.tag));
        TTextTagHandler h(kToolConcordance, kEnglish, 1252);
        if (c.op == ttho_keep) {
            h.AddTag(Tag(c.tag));
            h.PrepareTagsToKeep();
        } else {
            h.ExcludeTagList().AddTag(Tag(c.tag));
            h.PrepareTagsToExclude();
        }
        const std::vector<TextTagRec>& tags =
            c.op == ttho_keep ? h.ArrayOfTagfileTags() : h.ArrayOfTagFileExcludeTags();
        ASSERT_EQ(tags.size(), 1u);
        const TextTagRec& r = tags[0];
        EXPECT_EQ(r.prepared, c.prepared);
        EXPECT_EQ(N(r.compare_stringW), N(c.compare));
        EXPECT_EQ(r.tag_comparison_length, c.comparison_length);
        EXPECT_EQ(r.has_tag_wildcards, c.wildcards);
        EXPECT_EQ(r.wildcard_widestring_section, c.wildcard_section);
        EXPECT_EQ(N(r.compare_string_restW), N(c.rest));
        EXPECT_EQ(r.delete_all_middle, c.delete_all_middle);
        // A prepared tag belongs to exactly one of the two lists, with or without wildcards; an
        // unprepared one is in neither and so is never looked for.
        const size_t listed = h.ArrayOfNoWildcards(c.op).size() + h.ArrayOfHasWildcards(c.op).size();
        EXPECT_EQ(listed, c.prepared ? 1u : 0u);
        EXPECT_EQ(h.ArrayOfHasWildcards(c.op).size(), c.wildcards ? 1u : 0u);
    }
}

// ---- Keeping and excluding -------------------------------------------------------------------

struct TScanCase {
    const char* name;
    TTagHandleOperation op;
    std::vector<UnicodeString> tags;
    UnicodeString text;
    int32_t span_limit;
    std::string expected; // KindMap
};

TEST_F(TagHandlerTest, KeepsAndExcludesTagsInTheText) {
    // The span limit counts the whole tag: "<p a=12>" has 8 characters and passes a limit of 8,
    // while "<p a=123>" has 9 and stays text. It does not bind a start and end pair: "<note>x <b>
    // y</note>" loses all its 20 characters under a limit of 5. An opening without its ">" or
    // without its end tag is left untouched.
    const std::vector<TScanCase> cases = {
        {"a prefix tag matches its name and longer names, each up to its first '>'",
         ttho_keep,
         {u"<name*>"},
         u"<name> a <names x=1> b <nam> <name",
         1000,
         "000000...00000000000.............."},
        {"a kept tag is marked only within the span limit",
         ttho_keep,
         {u"<p*>"},
         u"<p a=12> <p a=123>",
         8,
         "00000000.........."},
        {"a wildcard tag needs its wildcard to fit",
         ttho_keep,
         {u"<s n=#>"},
         u"<s n=12> <s n=x>",
         1000,
         "00000000........"},
        {"the first tag of the list claims an occurrence",
         ttho_keep,
         {u"<p>", u"<p*>"},
         u"<p> <pre>",
         1000,
         "000.11111"},
        {"start*end is removed with its content, whatever the span limit",
         ttho_exclude,
         {u"<note>*</note>"},
         u"a <note>x <b> y</note> c",
         5,
         "..                    .."},
        {"a start without its end stays",
         ttho_exclude,
         {u"<note>*</note>"},
         u"a <note> b </not>",
         1000,
         "................."},
        {"an exclude tag without a closing part goes alone",
         ttho_exclude,
         {u"<pb/>"},
         u"a<pb/>b<pb>",
         1000,
         ".     ....."},
    };
    for (const TScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        TTextTagHandler h(kToolConcordance, kEnglish, 1252);
        for (const UnicodeString& t : c.tags) {
            if (c.op == ttho_keep)
                h.AddTag(Tag(t));
            else
                h.ExcludeTagList().AddTag(Tag(t));
        }
        // Both lists are prepared in every case; the one the case does not use is simply empty.
        h.PrepareTagsToKeep();
        h.PrepareTagsToExclude();
        TTestChunk chunk = TTestChunk::FromUTF16(c.text);
        // A copy, because the scan writes into the chunk and KindMap needs the text as it was.
        const UnicodeString original = chunk.text;
        h.BeginChunk(chunk.Markup());
        EXPECT_EQ(h.CheckBufferForTagFileMarkup(c.op, false, chunk.text.data(), chunk.kinds.data(),
                                                c.span_limit, chunk.Characters()),
                  0);
        EXPECT_EQ(KindMap(chunk, original), c.expected);
        // Removed markup is overwritten with spaces and never cut out, so each character keeps its
        // index and its byte offset.
        EXPECT_EQ(chunk.text.size(), original.size());
        EXPECT_EQ(chunk.kinds[chunk.text.size()], 0);
        EXPECT_EQ(chunk.kinds[chunk.text.size() + 1], 0);
    }
}

TEST_F(TagHandlerTest, SectionTagsAreRecordedInTextOrderAtTheirFileBytes) {
    TTextTagHandler h(kToolConcordance, kEnglish, 1252);
    // List order matters twice: it gives each tag its index, here 0 to 3, and it decides which tag
    // claims a text that several match.
    h.AddTag(Tag(u"<p>"));
    h.AddTag(Tag(u"<head>", u"section"));
    h.AddTag(Tag(u"<head*>", u"section"));
    h.AddTag(Tag(u"<audio*>", u"", true));
    h.PrepareTagsToKeep();
    EXPECT_TRUE(h.HasSectionTags());
    EXPECT_TRUE(h.HasMediaTags());

    // A UTF-8 text after its signature: characters and bytes part at every accented letter.
    const std::string before = "\xC3\xA9t\xC3\xA9 <p> ";
    // These are 9 bytes but 5 UTF-16 units, as the euro sign takes 3 bytes and the next character
    // 4 bytes and two units. The text before the first section tag is 10 bytes, so that tag lies
    // at 3 + 10 = 13 and the second at 13 + 6 + 9 = 28; counting characters would give smaller
    // numbers.
    const std::string middle = " \xE2\x82\xAC\xF0\x9F\x98\x80 ";
    const std::string utf8 = before + "<head>" + middle + "<head n=2>" + " <audio x.mp3 1 2>.\n";
    TTestChunk chunk = TTestChunk::FromUTF8(utf8, 3);
    h.BeginChunk(chunk.Markup());
    h.CheckBufferForTagFileMarkup(ttho_keep, true, chunk.text.data(), chunk.kinds.data(), 1000,
                                  chunk.Characters());

    // The two head tags and the media tag; "<p>" is neither sort and must not be recorded.
    ASSERT_EQ(chunk.sections.Count(), 3);
    EXPECT_EQ(N(chunk.sections.Items(0).tag), "<head>");
    EXPECT_EQ(chunk.sections.Items(0).byte_position, 3 + static_cast<int64_t>(before.size()));
    EXPECT_EQ(N(chunk.sections.Items(1).tag), "<head n=2>");
    EXPECT_EQ(chunk.sections.Items(1).byte_position,
              3 + static_cast<int64_t>(before.size() + std::string("<head>").size() + middle.size()));
    // The recorded text ends with the tag's own ">", leaving out the full stop and line end after
    // it.
    EXPECT_EQ(N(chunk.sections.Items(2).tag), "<audio x.mp3 1 2>");
    // Only section and media tags are looked for when positions are stored; the plain "<head>"
    // takes its own occurrence before the prefix can.
    const int32_t p = static_cast<int32_t>(chunk.text.find(u"<p>"));
    EXPECT_EQ(chunk.kinds[static_cast<size_t>(p)] & kKindNotText, 0);
    const size_t head = chunk.text.find(u"<head>");
    // The kind is the first kept kind plus the tag's index, so "<head>" gives 1 and the prefix tag
    // below gives 2.
    EXPECT_EQ(chunk.kinds[head], kKindFirstKeptTag + 1);
    EXPECT_EQ(chunk.kinds[chunk.text.find(u"<head n")], kKindFirstKeptTag + 2);
}

TEST_F(TagHandlerTest, ConcordanceHandlerFindsSectionTagsInMarkedIgnoreTags) {
    // Must come before LoadCurrentTextMarkers, which is where the handler picks up these pairs.
    SetIgnorePairs(u"<[", u">]");
    TPhraselTextTagHandler h(kToolConcordance, kEnglish, 1252);
    h.LoadCurrentTextMarkers();
    h.AddTag(Tag(u"<head*>", u"section"));
    h.AddTag(Tag(u"[sp]", u"section"));
    h.PrepareTagsToKeep();
    // Runs after the preparing, since it rewrites the prepared tags: from here on they begin with
    // the tag start symbol instead of "<" or "[", as the next check shows.
    h.ConvertToTag_on_in_sw_symbols();
    EXPECT_EQ(h.TagStarterChars(ttho_keep), UnicodeString(1, kSymTagStart));

    TTestChunk chunk = TTestChunk::FromUTF16(u"a <head id=1> b [sp] c <x> d");
    h.BeginChunk(chunk.Markup());
    // One string holds all the starting characters and then all the ending ones, so the end of
    // pair k is found kIgnoreTagPairs places after its start.
    const UnicodeString pairs = h.UnwantedTags();
    for (int32_t k = 0; k < 2; ++k)
        h.MarkUnwantedTags(pairs[static_cast<size_t>(k)], pairs[static_cast<size_t>(k + kIgnoreTagPairs)],
                           chunk.text.data(), chunk.kinds.data(), chunk.Characters(), 1000);
    // Needs the marking above to have run, because the converted tags match the symbols it writes
    // and no longer the characters of the file.
    h.CheckBufferForTagFileMarkup(ttho_keep, true, chunk.text.data(), chunk.kinds.data(), 1000,
                                  chunk.Characters());
    ASSERT_EQ(chunk.sections.Count(), 2);
    EXPECT_EQ(N(chunk.sections.Items(0).tag), "<head id=1>");
    // The mark takes two bytes and "a " two characters of two bytes each, so the tag starts at
    // byte 6.
    EXPECT_EQ(chunk.sections.Items(0).byte_position, 2 + 2 * 2);
    // A marked tag shows its delimiters as the tag symbols stand for them.
    EXPECT_EQ(N(chunk.sections.Items(1).tag), "<sp>");
    // Found through "sp", since the bracket before it has been replaced by a symbol.
    EXPECT_EQ(chunk.kinds[chunk.text.find(u"sp") - 1], kKindFirstKeptTag + 1);
    // A marked tag that is not kept stays marked.
    EXPECT_EQ(chunk.kinds[chunk.text.find(u"x")], kKindNotText);
}

// ---- Entity tags -----------------------------------------------------------------------------

TEST_F(TagHandlerTest, EntityTagsBecomeOneCharacterAlsoAtTheChunkEnd) {
    TTextTagHandler h(kToolConcordance, kEnglish, 1252);
    TTagsToTranslateList entities(kToolConcordance, kEnglish, 1252);
    entities.AddFromTextLine(u"&eacute; #233");
    entities.AddFromTextLine(u"&amp; &");
    h.PrepareTranslationTags(entities);

    TTestChunk chunk = TTestChunk::FromUTF16(u"caf&eacute; &amp; th&eacute;");
    h.BeginChunk(chunk.Markup());
    // The result is the number of entities replaced, here two of "&eacute;" and one of "&amp;".
    EXPECT_EQ(h.CheckBufferForTranslationTags(chunk.text.data(), chunk.kinds.data(), chunk.Characters()), 3);
    // "&eacute;" is 8 characters long, so it becomes one letter and 7 blanks; with the space that
    // followed it, 8. "&amp;" likewise leaves 4 blanks and the space, 5 in all.
    EXPECT_EQ(N(chunk.text), "caf\xC3\xA9" + std::string(8, ' ') + "&" + std::string(5, ' ') + "th\xC3\xA9" +
                                 std::string(7, ' '));
    // Index of the first blank after the final letter; the letter itself is one place before it.
    const size_t last = chunk.text.size() - 7;
    EXPECT_EQ(chunk.text[last - 1], u'\u00E9');
    // The new letter must get the kinds of a lower-case letter, or it would still be classed as
    // the "&" it replaced and split the word.
    EXPECT_EQ(chunk.kinds[last - 1] & (C1_ALPHA | C1_LOWER), C1_ALPHA | C1_LOWER);
    for (size_t i = last; i < chunk.text.size(); ++i)
        EXPECT_EQ(chunk.kinds[i], kKindNotText);
    EXPECT_EQ(chunk.kinds[chunk.text.size()], 0);

    // Markup already marked stays as written.
    TTestChunk marked = TTestChunk::FromUTF16(u"&eacute;");
    // Everything but the two closing zeros is marked as markup.
    std::fill(marked.kinds.begin(), marked.kinds.end() - 2, kKindNotText);
    h.BeginChunk(marked.Markup());
    EXPECT_EQ(h.CheckBufferForTranslationTags(marked.text.data(), marked.kinds.data(), marked.Characters()),
              0);
    EXPECT_EQ(N(marked.text), "&eacute;");
}

// ---- Reloading the lists -----------------------------------------------------------------------

struct TPreparedSnapshot {
    std::vector<TextTagRec> keep, exclude;
    std::vector<int32_t> keep_plain, keep_wild, exclude_plain, exclude_wild;
    UnicodeString keep_starters, keep_enders, exclude_starters, exclude_enders;
    std::vector<TTranslateTagRec> entities;
    int32_t keep_count = 0, exclude_count = 0, entity_count = 0;
    uint64_t fingerprint = 0;
    // Compares every member, so a field added here takes part in the comparison by itself, but
    // means nothing until Snapshot fills it.
    bool operator==(const TPreparedSnapshot&) const = default;
};

TPreparedSnapshot Snapshot(const TTextTagHandler& h, const TTagsToTranslateList& entities) {
    TPreparedSnapshot s;
    s.keep = h.ArrayOfTagfileTags();
    s.exclude = h.ArrayOfTagFileExcludeTags();
    s.keep_plain = h.ArrayOfNoWildcards(ttho_keep);
    s.keep_wild = h.ArrayOfHasWildcards(ttho_keep);
    s.exclude_plain = h.ArrayOfNoWildcards(ttho_exclude);
    s.exclude_wild = h.ArrayOfHasWildcards(ttho_exclude);
    s.keep_starters = h.TagStarterChars(ttho_keep);
    s.keep_enders = h.TagEnderChars(ttho_keep);
    s.exclude_starters = h.TagStarterChars(ttho_exclude);
    s.exclude_enders = h.TagEnderChars(ttho_exclude);
    s.entities = h.ArrayOfTranslationTagfileTags();
    s.keep_count = h.Count();
    s.exclude_count = h.ExcludeTagList().Count();
    s.entity_count = entities.Count();
    s.fingerprint = h.MarkupFingerprint();
    return s;
}

TEST_F(TagHandlerTest, ReloadingTheListsTwiceEqualsLoadingThemOnce) {
    // The user's tag files, handed over in their swap files as the tools do.
    {
        // The lists live only in this block; the handler further down can get the tags from the
        // swap files alone.
        TTagsToKeepList keep(kToolConcordance, kEnglish, 1252);
        ASSERT_TRUE(keep.ReadFromUserSpecifiedFile(U((kFixtures / "keep_sections.txt").string())));
        ASSERT_TRUE(keep.SavedToTempfile());
        TTagsToDeleteList exclude(kToolConcordance, kEnglish, 1252);
        exclude.AddFromTextLine(u"<note>*</note>");
        exclude.AddFromTextLine(u"<fn n=#>*</fn>");
        ASSERT_TRUE(exclude.SavedToTempfile());
        TTagsToTranslateList entities(kToolConcordance, kEnglish, 1252);
        entities.AddFromTextLine(u"&eacute; #233");
        ASSERT_TRUE(entities.SavedToTempfile());
    }
    SetSetting("tags_wanted", u"true");
    SetSetting("tags_exclude_wanted", u"true");
    SetSetting("tags_translate_wanted", u"true");
    // Flags the swap files as changed, one flag for each of the three lists, before the first
    // reload.
    SetTagModified(true);
    SetTagsExcludeModified(true);
    SetTagTranslateModified(true);

    TPhraselTextTagHandler h(kToolConcordance, kEnglish, 1252);
    TTagsToTranslateList entities(kToolConcordance, kEnglish, 1252);
    h.ReloadTagLists(entities);
    const TPreparedSnapshot once = Snapshot(h, entities);
    EXPECT_EQ(once.keep_count, 4);
    EXPECT_EQ(once.exclude_count, 2);
    EXPECT_EQ(once.entity_count, 1);
    // All four kept tags were prepared, each listed once.
    EXPECT_EQ(once.keep_plain.size() + once.keep_wild.size(), 4u);
    EXPECT_TRUE(h.HasSectionTags());

    h.ReloadTagLists(entities);
    // The flags are not set again here. Tags appended instead of replaced would double the counts,
    // and a changed fingerprint would make the same markup look different.
    EXPECT_TRUE(Snapshot(h, entities) == once);

    // Tags no longer wanted: the lists and what was prepared from them go.
    SetSetting("tags_wanted", u"false");
    SetSetting("tags_exclude_wanted", u"false");
    // Switching the settings off is enough, without setting a modified flag. The entity list is
    // still wanted, so only the keep and exclude lists are checked for being empty.
    h.ReloadTagLists(entities);
    EXPECT_EQ(h.Count(), 0);
    EXPECT_TRUE(h.ArrayOfTagfileTags().empty());
    EXPECT_TRUE(h.ArrayOfNoWildcards(ttho_keep).empty());
    EXPECT_FALSE(h.HasSectionTags());
    EXPECT_TRUE(h.ArrayOfTagFileExcludeTags().empty());
    EXPECT_NE(h.MarkupFingerprint(), once.fingerprint);
}

// Logging switched on outside the settings (the command line's /log with its own file) holds over
// runs; a change of the settings' logging switch or file is taken up by the next run.
TEST_F(TagHandlerTest, ReloadingKeepsLoggingTheUserSwitchedOnUntilTheSettingsChange) {
    const bool was_on = LoggingIsOn();
    const UnicodeString was_log = LogFilename();
    const UnicodeString own_log = UnicodeFromPath(fTemp.Root() / "own.log");
    const UnicodeString settings_log = UnicodeFromPath(fTemp.Root() / "settings.log");
    const auto set_logging = [](UnicodeStringView on, UnicodeStringView file) {
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", "logging", on));
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", "log_file", file));
    };
    // Set before the handler is made, so that the handler starts from these values and the first
    // run finds them unchanged.
    set_logging(u"false", u"");
    TPhraselTextTagHandler h(kToolConcordance, kEnglish, 1252);
    TTagsToTranslateList entities(kToolConcordance, kEnglish, 1252);
    // Done after the handler is made and not through the settings, which is what the /log switch
    // amounts to here.
    SetLogFilename(own_log);
    SetLoggingOn(true);
    struct TStep {
        const char* what;
        UnicodeString logging;
        UnicodeString file;
        bool on;
        UnicodeString log;
    };
    // Each step compares with the one before: an unchanged setting leaves the log alone, a changed
    // one is applied. Switching logging off leaves the file name as it was.
    const TStep steps[] = {
        {"a first run", u"false", u"", true, own_log},
        {"a second run", u"false", u"", true, own_log},
        {"the settings switch logging on with their file", u"true", settings_log, true, settings_log},
        {"a run with those settings unchanged", u"true", settings_log, true, settings_log},
        {"the settings switch logging off", u"false", settings_log, false, settings_log},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        set_logging(step.logging, step.file);
        h.ReloadTagLists(entities);
        EXPECT_EQ(LoggingIsOn(), step.on);
        EXPECT_EQ(N(LogFilename()), N(step.log));
    }
    // Logging is shared by the whole process, so the state found at the start is put back for
    // later tests.
    SetLoggingOn(was_on);
    SetLogFilename(was_log);
}

// Each handler starts from the log file the settings name as it is made, also when handlers are
// made one after another (one for every text of a run) and the setting, or the folder its
// default lies in, changed in between: a reload then leaves the file the user set alone.
TEST_F(TagHandlerTest, AHandlerMadeAfterTheLogFileChangedStartsFromTheNewFile) {
    const bool was_on = LoggingIsOn();
    const UnicodeString was_log = LogFilename();
    const char* was_data_home = std::getenv("XDG_DATA_HOME");
    // Copied at once, because a later setenv may invalidate the pointer from getenv. The optional
    // also tells an unset variable from an empty one, which are restored differently below.
    const std::optional<std::string> data_home =
        was_data_home ? std::optional<std::string>(was_data_home) : std::nullopt;
    const UnicodeString own_log = UnicodeFromPath(fTemp.Root() / "own.log");
    TTagsToTranslateList entities(kToolConcordance, kEnglish, 1252);
    struct TStep {
        const char* what;
        UnicodeString file;
        std::string data_home; // empty: as before
    };
    // Two steps leave the log file setting empty and change only the data folder, so the default
    // path moves although the setting itself stays the same.
    const TStep steps[] = {
        {"a file", UnicodeFromPath(fTemp.Root() / "a.log"), ""},
        {"another file", UnicodeFromPath(fTemp.Root() / "b.log"), ""},
        {"the default", u"", (fTemp.Root() / "data1").string()},
        {"the default in another folder", u"", (fTemp.Root() / "data2").string()},
        {"a file again", UnicodeFromPath(fTemp.Root() / "a.log"), ""},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", "logging", u"false"));
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("general", "log_file", step.file));
        if (!step.data_home.empty())
            ::setenv("XDG_DATA_HOME", step.data_home.c_str(), 1);
        // The order is the point of the test: the settings change first, then the handler is made,
        // and only then is the user's own file set. The reload must find no change since the
        // handler was made, even if an earlier handler saw other values.
        TPhraselTextTagHandler h(kToolConcordance, kEnglish, 1252);
        SetLogFilename(own_log);
        SetLoggingOn(true);
        h.ReloadTagLists(entities);
        EXPECT_TRUE(LoggingIsOn());
        EXPECT_EQ(N(LogFilename()), N(own_log));
    }
    if (data_home)
        ::setenv("XDG_DATA_HOME", data_home->c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    SetLoggingOn(was_on);
    SetLogFilename(was_log);
}

TEST_F(TagHandlerTest, AKeepListOfMoreTagsThanTheKindsHoldIsCappedAndTheUserTold) {
    {
        TTagsToKeepList keep(kToolConcordance, kEnglish, 1252);
        // The list takes more tags than the cap and saves them all; the cutting happens when the
        // handler loads the swap file.
        for (int32_t i = 0; i < kMaxTagsToKeep + 3; ++i)
            keep.AddTag(Tag(U("<t" + std::to_string(i) + ">")));
        // The first tag's partner lies beyond the cap.
        keep.SetPartner(0, static_cast<int16_t>(kMaxTagsToKeep + 1));
        ASSERT_TRUE(keep.SavedToTempfile());
    }
    TTextTagHandler h(kToolConcordance, kEnglish, 1252);
    ASSERT_TRUE(h.LoadFromSwapFile());
    EXPECT_EQ(h.Count(), kMaxTagsToKeep);
    EXPECT_EQ(h.ArrayOfTagfileTags().size(), static_cast<size_t>(kMaxTagsToKeep));
    // A partner index past the cap would point at a tag that no longer exists, so it is reset to
    // none.
    EXPECT_EQ(h.GetPartner(0), -1);
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    // The literals in this test fit a cap of 2047: 2047 + 3 makes the 2050 tags named in the
    // message, and "<t2047>" is the first one dropped. A change to the cap has to change them too.
    EXPECT_NE(N(fDialogs->Asked[0].Request.Text).find("2050"), std::string::npos);

    // The last tag kept still reads as markup.
    const UnicodeString last = U("<t" + std::to_string(kMaxTagsToKeep - 1) + ">");
    TTestChunk chunk = TTestChunk::FromUTF16(u"a " + last + u" <t2047> b");
    h.BeginChunk(chunk.Markup());
    h.CheckBufferForTagFileMarkup(ttho_keep, false, chunk.text.data(), chunk.kinds.data(), 1000,
                                  chunk.Characters());
    // Position 2 is the "<" after "a ". The last kept index fills all twelve low bits; one more
    // would give 0x1000.
    EXPECT_EQ(chunk.kinds[2], 0x0FFF);
    EXPECT_NE(chunk.kinds[2] & kKindNotText, 0);
    EXPECT_EQ(chunk.kinds[chunk.text.find(u"<t2047>")] & kKindNotText, 0);
}

TEST_F(TagHandlerTest, MarkupStepsHandOnToTheMarkerAndPartsUnits) {
    textsett_rec32 settings;
    GetTextSettings(settings);
    // Marker texts come from the settings, so this must be stored before LoadCurrentTextMarkers.
    settings.Setmarker_text(3, u"<pend>");
    SetTextSettings(settings);
    TTextTagHandler h(kToolConcordance, kEnglish, 1252);
    h.LoadCurrentTextMarkers();

    TTestChunk chunk = TTestChunk::FromUTF16(u"one<pend>two<pend>");
    h.BeginChunk(chunk.Markup());
    h.CheckBufferForTextMarkerTags(chunk.text.data(), chunk.kinds.data(), chunk.Characters());
    EXPECT_EQ(chunk.found[3], 2);
    // The two threes are unrelated: the first is the position of "<" after "one", the second the
    // number of the marker.
    EXPECT_EQ(chunk.kinds[3], TextMarkerKind(3));
    // The handler clears the chunk's own array, which it reached through the pointer given in
    // BeginChunk.
    h.ClearArrayOfTagsPresent();
    EXPECT_EQ(chunk.found[3], 0);
}

} // namespace
} // namespace phrasel

// ---- Through the reader ------------------------------------------------------------------------

namespace phrasel::testing {
namespace {

class TagHandlerReadingTest : public TReadingTest {
protected:
    // The "<" ">" ignore-tag pair, in the document's settings and in the library's.
    void UseAngleIgnoreTags() {
        // Both copies are needed: the processor is given fSettings by address, while the handler's
        // LoadCurrentTextMarkers takes no settings and relies on the shared ones.
        fSettings.Setignore_tag_start(0, u'<');
        fSettings.Setignore_tag_end(0, u'>');
        SetTextSettings(fSettings);
    }
};

TEST_F(TagHandlerReadingTest, SectionTagsOfEveryChunkLandOnTheirFileBytes) {
    UseAngleIgnoreTags();
    // A UTF-8 text of two chunks with accented letters before each section tag.
    UnicodeString text = MakeLatinText(600000, TTestEncoding::kUTF8, 3) + u"\n<head n=1> déjà vu\n";
    text += MakeLatinText(1800000, TTestEncoding::kUTF8, 5) + u"\nŒuvre <head n=2> naïve\n";
    // The signature is part of these bytes, so positions searched in them below count from the
    // true start of the file.
    const std::string bytes = Encoded(text, TTestEncoding::kUTF8Signed);
    MakeFile("sections.txt", bytes);

    TPhraselTextTagHandler handler(kToolConcordance, 0x0409, 1252);
    handler.LoadCurrentTextMarkers();
    TStoredTagRec head;
    head.Setpartner(-1);
    head.tag = u"<head*>";
    head.description = u"section";
    handler.AddTag(head);
    handler.PrepareTagsToKeep();
    // The same order as on a hand-made chunk: load the markers, add, prepare, convert. The reader
    // then does the marking.
    handler.ConvertToTag_on_in_sw_symbols();

    // The processor gets pointers to the settings and the handler, so both must outlive it.
    TRecordingProcessor p(&fSettings, Chosen("sections.txt"), false, &handler);
    p.keep_prepared = true;
    ASSERT_TRUE(p.SetupTheBuffer());
    // As the concordance tool's processor sets them.
    p.Retaining_Section_Starts = handler.HasSectionTags();
    p.Removing_IgnoreTags = false;
    p.Marking_IgnoreTags = true;
    ASSERT_TRUE(p.ReadAndProcess(1)) << N(p.ErrorMessage());
    ASSERT_EQ(p.chunks.size(), 2u);

    std::vector<TSectionTagRec> found;
    for (const TSeenChunk& c : p.chunks)
        for (int32_t i = 0; i < c.prepared.section_starts.Count(); ++i)
            found.push_back(c.prepared.section_starts.Items(i));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(N(found[0].tag), "<head n=1>");
    // Positions count from the start of the file and not of the chunk; the second tag proves it,
    // lying in the second chunk.
    EXPECT_EQ(found[0].byte_position, static_cast<int64_t>(bytes.find("<head n=1>")));
    EXPECT_EQ(N(found[1].tag), "<head n=2>");
    EXPECT_EQ(found[1].byte_position, static_cast<int64_t>(bytes.find("<head n=2>")));
    EXPECT_EQ(p.chunks[1].prepared.section_starts.Count(), 1);
}

TEST_F(TagHandlerReadingTest, AStretchToKeepIsCarriedIntoTheNextChunk) {
    SetSetting("text reading", "text_selecting_within", u"true");
    TTextSelectRec start, end;
    // Each length must agree with its string: "[keep]" has 6 characters and "[/keep]" has 7.
    start.Setfirst(u"[keep]");
    start.Setfirst_length(6);
    end.Setfirst(u"[/keep]");
    end.Setfirst_length(7);
    // Context 1 is the start of the stretch and context 2 its end; both must be set before the
    // handler loads its markers.
    SetTextSelectWithinContext(1, start);
    SetTextSelectWithinContext(2, end);

    // The stretch opens near the end of the first chunk and closes early in the second.
    UnicodeString text = MakeLatinText(200000, TTestEncoding::kUTF16LE, 3) + u"\n[keep] first\n";
    text += MakeLatinText(4000000, TTestEncoding::kUTF16LE, 5) + u"\nsecond [/keep] gone\n";
    text += MakeLatinText(40000, TTestEncoding::kUTF16LE, 9);
    MakeFile("parts.txt", Encoded(text, TTestEncoding::kUTF16LE));

    TTextTagHandler handler(kToolConcordance, 0x0409, 1252);
    handler.LoadCurrentTextMarkers();
    // Without this the whole text would be kept and the checks below would test nothing about
    // stretches.
    ASSERT_TRUE(handler.HandlingOnlyPartsOfText());
    TRecordingProcessor p(&fSettings, Chosen("parts.txt"), false, &handler);
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
    ASSERT_GE(p.chunks.size(), 3u);

    const UnicodeString all = p.AllText();
    const size_t first = all.find(u"[keep] first");
    const size_t second = all.find(u"second ");
    ASSERT_NE(first, UnicodeString::npos);
    ASSERT_NE(second, UnicodeString::npos);
    // Kept from the start string through the end string's start, across both chunk boundaries.
    EXPECT_EQ(all.substr(0, first).find_first_not_of(u" "), UnicodeString::npos);
    EXPECT_EQ(all.find(u"[/keep]"), UnicodeString::npos);
    EXPECT_EQ(all.find(u"gone"), UnicodeString::npos);
    // The same range is taken from both texts, which works because dropped text is blanked and not
    // cut. The 6 is the length of "second", so the comparison stops just before the space and the
    // end string.
    EXPECT_EQ(all.substr(first, second + 6 - first), text.substr(first, second + 6 - first));
}

} // namespace
} // namespace phrasel::testing

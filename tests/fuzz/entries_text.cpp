// Fuzz entries of the text layer's readers: search words (typed, stream and file forms) and the
// matcher over a text, the user's tag files and the tag swap files, the HTML entity file, chosen
// texts in both forms, the pre-parsed text cache and the source-text modification log.

#include <filesystem>
#include <memory>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/streams.h"
#include "platform/settings_records.h"
#include "platform/settings_library.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"
#include "tests/text/search_test_buffer.h"
#include "text/chosen_texts.h"
#include "text/html_entities.h"
#include "text/matcher.h"
#include "text/modify_source_texts.h"
#include "text/media_tags.h"
#include "text/tag_lists.h"
#include "text/preparsed_cache.h"
#include "text/search_words.h"

namespace phrasel::fuzz {

namespace {


// Text from the bytes: UTF-16 LE when the selector's low bit is set, else UTF-8.
UnicodeString TextOf(std::string_view bytes, bool utf16) {
    if (!utf16)
        return UTF8ToUnicode(bytes);
    UnicodeString text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return text;
}

template <class TSave> std::string Saved(TSave save) {
    TQBMemoryStream stream;
    if (!save(stream))
        throw EFuzzMismatch("what was read could not be written again");
    return stream.TakeBytes();
}

} // namespace

// ---- Search words: the stream inside a concordance file ----

void Fuzz_search_words_stream(TFuzzInput data) {
    ResetFuzzState();
    TBaseSearchItems first(testing::AngleTags(), 0x0409, true);
    TQBMemoryStream in(Bytes(data));
    if (!first.ReadFromStream(in))
        return;
    const std::string once = Saved([&](TQBStream& s) { return first.SaveToStream(s); });
    TBaseSearchItems second(testing::AngleTags(), 0x0409, true);
    TQBMemoryStream again(once);
    ExpectSame("search words read back", second.ReadFromStream(again));
    ExpectSame("search word count", first.Count() == second.Count());
    ExpectSameBytes("search words", once, Saved([&](TQBStream& s) { return second.SaveToStream(s); }));
}

std::vector<std::string> Seeds_search_words_stream() {
    std::vector<std::string> seeds;
    for (std::initializer_list<UnicodeStringView> words :
         {std::initializer_list<UnicodeStringView>{u"bank"}, {u"cat/dog", u"==Word==", u"*ing"},
          {u"in spite of", u"colo?r*", u"<p>the", u"bank context:=river", u"#"}}) {
        TBaseSearchItems items(testing::AngleTags(), 0x0409, true);
        for (UnicodeStringView w : words)
            items.AddASearchWord(w);
        seeds.push_back(Saved([&](TQBStream& s) { return items.SaveToStream(s); }));
    }
    return seeds;
}

// ---- Search words: the search-word file ----

void Fuzz_search_words_file(TFuzzInput data) {
    ResetFuzzState();
    TBaseSearchItems first(testing::AngleTags(), 0x0409, true);
    if (!first.LoadFromFile(ScratchFile("words.txt", data)))
        return;
    const UnicodeString saved = ScratchFile("words-saved.txt", std::string_view{});
    ExpectSame("search words written", first.SaveToFile(saved));
    TBaseSearchItems second(testing::AngleTags(), 0x0409, true);
    ExpectSame("search words read back", second.LoadFromFile(saved) || first.Count() == 0);
    ExpectSame("search word count", first.Count() == second.Count());
    for (int32_t i = 0; i < first.Count(); ++i)
        ExpectSame("typed search word",
                   first.SearchWordPointer(i)->typed_in_widestr == second.SearchWordPointer(i)->typed_in_widestr);
}

std::vector<std::string> Seeds_search_words_file() {
    return {EncodeUTF16LEWithBOM(u"bank\r\ncat\r\ndog\r\n==Word==\r\nbank context:=river\r\n"), "one\nin spite of\n\n*ing/un*\n",
            "\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\nna\xC3\xAFve", "caf\xE9\rna\xEFve"};
}

// ---- The typed search syntax and the matcher over a text ----

// Input: a selector byte (bit 0 the text is UTF-16, bit 1 skip punctuation, bit 2 skip tags, bit
// 3 sentence ends marked), the typed search word (UTF-8) up to the first newline, then the text.
void Fuzz_matcher(TFuzzInput data) {
    ResetFuzzState();
    if (data.empty())
        return;
    const uint8_t selector = data[0];
    const auto [typed_bytes, text_bytes] = SplitInput(data.subspan(1), '\n');
    const UnicodeString typed = UTF8ToUnicode(typed_bytes);
    const new_search_word_format_rec item = ParseTypedSearchWord(typed, testing::AngleTags(), 0x0409, false);
    if (item.search_text.empty())
        return;
    testing::TTestBuffer buffer(TextOf(text_bytes, selector & 1));
    const TSearchPattern pattern = testing::PatternOf(item);
    const TScanBuffer scan = buffer.Scan();
    TScanOptions options;
    options.skip_punctuation = (selector & 2) != 0;
    options.skip_tags = (selector & 4) != 0;
    options.unit_ends_marked[0] = (selector & 8) != 0;
    TSearchStatsRec stats;
    bool in_heading = false;
    TScanHit hit;
    int32_t from = 0;
    while (FindNextHit(pattern, scan, options, from, stats, in_heading, hit)) {
        if (hit.start < from || hit.start >= buffer.Characters() || hit.hit_characters < 0 ||
            hit.start + hit.hit_characters > buffer.Characters())
            throw EFuzzMismatch("matcher: a hit outside the text or before the search start");
        from = hit.start + 1;
    }
}

std::vector<std::string> Seeds_matcher() {
    return {"\x00"
            "bank\nThe bank of the river. A bank, banks and banking.",
            "\x02in spite of\nIn spite, of it all; in spite of everything.",
            "\x04<p>the\n<p>the start <b>the</b> end",
            "\x08==Word==*\nWord word WORD Words. Wordy!",
            "\x00"
            "col?r*\nThe colour and the color were colourful.",
            std::string("\x01") + "\xC3\xA9t\xC3\xA9\n" + EncodeUTF16LEWithBOM(u"L'été, l'ÉTÉ, étés.").substr(2)};
}

// ---- The user's tag files ----

namespace {

// Reads a user tag file into a fresh list; when that works, the list's swap form is written,
// read into another list and written again: both must be equal.
template <class TList> void TagFile(TFuzzInput data) {
    ResetFuzzState();
    TList first(kToolConcordance, 0x0409, 1252);
    if (!first.ReadFromUserSpecifiedFile(ScratchFile("tags.txt", data)))
        return;
    const std::string once = Saved([&](TQBStream& s) { return first.SavedToStream(s); });
    TList second(kToolConcordance, 0x0409, 1252);
    TQBMemoryStream again(once);
    ExpectSame("tag list read back", second.LoadFromStream(again));
    ExpectSameBytes("tag list", once, Saved([&](TQBStream& s) { return second.SavedToStream(s); }));
}

const char kKeepTags[] = "; paragraphs and headings\n<p> /colour=\"red ON yellow\" /description \"paragraph\"\n"
                         "</p>\n<head*> /colour=\"navy\" /description \"section\", </head>\n<audio*> /play media\n"
                         "<w> /color=\"#1080FF\" /tagstring_only\n";
const char kExcludeTags[] = "<note>*</note> /description \"notes\"\n<!--*-->\nno slash\n";
const char kEntityTags[] = "&eacute; \xC3\xA9\n&eacute; #233\n&hellip; #x2026, &A; {65}\n&bad;\n&big; #99999\n";

} // namespace

void Fuzz_tags_to_keep(TFuzzInput data) {
    TagFile<TTagsToKeepList>(data);
}
std::vector<std::string> Seeds_tags_to_keep() {
    return {kKeepTags, EncodeUTF16LEWithBOM(u"<s>\r\n</s>\r\n<u who=*> /description \"speaker\"\r\n")};
}

void Fuzz_tags_to_exclude(TFuzzInput data) {
    TagFile<TTagsToDeleteList>(data);
}
std::vector<std::string> Seeds_tags_to_exclude() {
    return {kExcludeTags};
}

void Fuzz_entity_tags(TFuzzInput data) {
    TagFile<TTagsToTranslateList>(data);
}
std::vector<std::string> Seeds_entity_tags() {
    return {kEntityTags};
}

// ---- Tag swap files ----

// Input: a selector byte (0 tags to keep, 1 tags to exclude, 2 entity tags), then the swap file.
void Fuzz_tag_swap(TFuzzInput data) {
    ResetFuzzState();
    if (data.empty())
        return;
    auto make = [kind = data[0] % 3]() -> std::unique_ptr<TBaseSwapList> {
        if (kind == 0)
            return std::make_unique<TTagsToKeepList>(kToolConcordance, 0x0409, 1252);
        if (kind == 1)
            return std::make_unique<TTagsToDeleteList>(kToolConcordance, 0x0409, 1252);
        return std::make_unique<TTagsToTranslateList>(kToolConcordance, 0x0409, 1252);
    };
    std::unique_ptr<TBaseSwapList> first = make();
    TQBMemoryStream in(Bytes(data.subspan(1)));
    if (!first->LoadFromStream(in))
        return;
    const std::string once = Saved([&](TQBStream& s) { return first->SavedToStream(s); });
    std::unique_ptr<TBaseSwapList> second = make();
    TQBMemoryStream again(once);
    ExpectSame("swap file read back", second->LoadFromStream(again));
    ExpectSameBytes("swap file", once, Saved([&](TQBStream& s) { return second->SavedToStream(s); }));
}

std::vector<std::string> Seeds_tag_swap() {
    std::vector<std::string> seeds;
    auto add = [&](char kind, TBaseSwapList& list, const char* file) {
        list.ReadFromUserSpecifiedFile(ScratchFile("seed-tags.txt", std::string_view(file)));
        seeds.push_back(std::string(1, kind) + Saved([&](TQBStream& s) { return list.SavedToStream(s); }));
    };
    TTagsToKeepList keep(kToolConcordance, 0x0409, 1252);
    add(0, keep, kKeepTags);
    TTagsToDeleteList exclude(kToolConcordance, 0x0409, 1252);
    add(1, exclude, kExcludeTags);
    TTagsToTranslateList entities(kToolConcordance, 0x0409, 1252);
    add(2, entities, kEntityTags);
    TTagsToKeepList empty(kToolConcordance, 0x0409, 1252);
    seeds.push_back(std::string(1, '\0') + Saved([&](TQBStream& s) { return empty.SavedToStream(s); }));
    return seeds;
}

// ---- The HTML entity file ----

// Input: the entity file up to the first NUL, then a text (UTF-8) that is decoded with it.
void Fuzz_html_entities(TFuzzInput data) {
    ResetFuzzState();
    const auto [file, text_bytes] = SplitInput(data, '\0');
    WritePlainFile(UserHtmlEntitiesFilename(), file);
    HtmlEntityTable().Clear();
    (void)LoadUserHtmlEntities();
    UnicodeString text = UTF8ToUnicode(text_bytes);
    const size_t before = text.size();
    text.push_back(u'\0');
    const int32_t decoded = DecodeEntitiesInPlace(text.data());
    if (decoded < 0 || static_cast<size_t>(decoded) > before)
        throw EFuzzMismatch("entity decoding made the text longer");
}

std::vector<std::string> Seeds_html_entities() {
    return {std::string("; entities beyond the built-in ones\n&amp;\t&\n&quot; 34\n&nbsp; $A0\n&big; 0x1F600\n") +
                '\0' + "Tom &amp; Jerry &quot;&nbsp;&big;&#233;&#xE9;&lt;&GT;&unknown; &#99999999;",
            std::string("&zero; 0\n&neg; -5\nno ampersand 1\n") + '\0' + "&zero;&neg;&#0;"};
}

// ---- Chosen texts: the chosen-texts file ----

void Fuzz_chosen_texts(TFuzzInput data) {
    ResetFuzzState();
    TQBFileDetails first(false, kToolConcordance);
    TQBMemoryStream in(Bytes(data));
    if (!first.ReadFromStream(in))
        return;
    for (int32_t i = 0; i < first.FileCount(); ++i) {
        (void)first.FullFilename(i);
        (void)first.PrintRow(i);
    }
    (void)first.SuggestedFilename();
    TQBMemoryStream once_stream;
    if (!first.SaveToStream(once_stream))
        return; // a folder name or note with a line break can't be stored: the save is refused
    const std::string once = once_stream.TakeBytes();
    TQBFileDetails second(false, kToolConcordance);
    TQBMemoryStream again(once);
    ExpectSame("chosen texts read back", second.ReadFromStream(again));
    ExpectSameBytes("chosen texts", once, Saved([&](TQBStream& s) { return second.SaveToStream(s); }));
}

namespace {

// A few texts in the scratch folder, chosen.
void ChooseSomeTexts(TQBFileDetails& chosen) {
    for (const char* name : {"first.txt", "second text.txt", "third.html"})
        chosen.ToolAddAFile(ScratchFile(name, std::string_view("Some words of a text.\n")));
    chosen.Notes().Add(u"3 text files chosen");
}

} // namespace

std::vector<std::string> Seeds_chosen_texts() {
    TQBFileDetails chosen(false, kToolConcordance);
    ChooseSomeTexts(chosen);
    TQBFileDetails empty(false, kToolConcordance);
    return {Saved([&](TQBStream& s) { return chosen.SaveToStream(s); }),
            Saved([&](TQBStream& s) { return empty.SaveToStream(s); })};
}

// ---- Chosen texts: the plain list ----

void Fuzz_chosen_texts_plain(TFuzzInput data) {
    ResetFuzzState();
    // The seeds name texts of the scratch folder; they are made once.
    static const bool texts_made = [] {
        TQBFileDetails chosen(false, kToolConcordance);
        ChooseSomeTexts(chosen);
        return true;
    }();
    (void)texts_made;
    // Relative names in the list are taken from the scratch folder while it is read.
    struct TInScratch {
        std::filesystem::path before = std::filesystem::current_path();
        TInScratch() { std::filesystem::current_path(FuzzHome() + "scratch"); }
        ~TInScratch() { std::filesystem::current_path(before); }
    } in_scratch;
    TQBFileDetails first(false, kToolConcordance);
    if (first.ReadChosenFromPlainTextFile(ScratchFile("list.txt", data)) != TVLFileReadMode::tvl_txt)
        return;
    const UnicodeString saved = ScratchFile("list-saved.txt", std::string_view{});
    ExpectSame("plain list written", first.WriteAllChosenToFileAsPlainText(saved));
    TQBFileDetails second(false, kToolConcordance);
    ExpectSame("plain list read back", second.ReadChosenFromPlainTextFile(saved) == TVLFileReadMode::tvl_txt);
    ExpectSame("plain list count", first.FileCount() == second.FileCount());
    for (int32_t i = 0; i < first.FileCount(); ++i) {
        ExpectSame("plain list name", first.FullFilename(i) == second.FullFilename(i));
        ExpectSame("plain list date", first.FileTextualDate(i) == second.FileTextualDate(i));
    }
}

std::vector<std::string> Seeds_chosen_texts_plain() {
    // Names relative to the current folder, which is the scratch folder of the fuzz home.
    return {EncodeUTF16LEWithBOM(u"first.txt\r\nsecond text.txt\t2020-03-04 10:30\r\nthird.html\r\n"),
            "first.txt\t2020-03-04 10:30\nthird.html\t1999/12\r\nnot a file\nsecond text.txt\tnot a date\n"
            "  third.html  \t 2001.02.03 04:05:06\n"};
}

// ---- The pre-parsed text cache ----

namespace {

// The cache's header and every chunk record, as far as they read.
struct TCacheRead {
    TBufferSignature header;
    TPreparsedTextInfo info;
    std::vector<TPreparedChunk> chunks;
};

constexpr int kMostChunks = 8;

bool ReadCache(const std::string& bytes, TCacheRead& read) {
    TQBMemoryStream stream(bytes);
    if (stream.Read(read.header.Bytes(), kBufferSignatureSize) != kBufferSignatureSize)
        return false;
    TPreparsedStamp stamp;
    stamp.text_size = read.header.text_size();
    stamp.text_mtime = read.header.text_mtime();
    stamp.settings_hash = read.header.settings_hash();
    if (!BufferSignatureFits(read.header, stamp))
        return false;
    while (stream.Position() < stream.Size() && static_cast<int>(read.chunks.size()) < kMostChunks) {
        TPreparedChunk chunk;
        try {
            ReadPreparsedChunk(stream, stamp.text_size, chunk, read.chunks.empty() ? &read.info : nullptr);
        } catch (const EStreamError&) {
            break; // the reader then prepares the chunk afresh
        }
        for (int32_t i = 0; i <= chunk.Characters(); ++i)
            (void)chunk.offsets.ByteOffset(i);
        read.chunks.push_back(std::move(chunk));
    }
    return !read.chunks.empty();
}

std::string WriteCache(const TCacheRead& read) {
    TQBMemoryStream stream;
    stream.WriteBuffer(read.header.Bytes(), kBufferSignatureSize);
    for (size_t i = 0; i < read.chunks.size(); ++i)
        WritePreparsedChunk(stream, read.chunks[i], i == 0 ? &read.info : nullptr);
    return stream.TakeBytes();
}

} // namespace

void Fuzz_preparsed_cache(TFuzzInput data) {
    ResetFuzzState();
    TCacheRead first;
    if (!ReadCache(Bytes(data), first))
        return;
    const std::string once = WriteCache(first);
    TCacheRead second;
    ExpectSame("cache read back", ReadCache(once, second) && second.chunks.size() == first.chunks.size());
    ExpectSameBytes("pre-parsed cache", once, WriteCache(second));
}

std::vector<std::string> Seeds_preparsed_cache() {
    // Made by reading texts with the cache switched on is the reader tests' work; here a cache is
    // written from chunks the way the reader writes them.
    std::vector<std::string> seeds;
    for (const UnicodeString& text : {UnicodeString(u"Some words.\r\nA second line, and more."),
                                      UnicodeString(u"L'été \U0001F600 ends.")}) {
        TCacheRead cache;
        TPreparsedStamp stamp;
        stamp.text_size = 4096;
        stamp.text_mtime = 1700000000000000000;
        stamp.settings_hash = 0x1234567890ABCDEFull;
        cache.header = MakeBufferSignature(stamp);
        TPreparedChunk chunk;
        chunk.text = text;
        chunk.kinds.resize(text.size() + 2);
        for (size_t i = 0; i < text.size(); ++i)
            GetStringTypeExNT2000(0x0409, &text[i], 1, &chunk.kinds[i]);
        chunk.offsets.Reset(2);
        chunk.offsets.AddDecodedUTF8(text.data(), text.size());
        cache.info.file_handled.Setfile_size(stamp.text_size);
        cache.info.encoding = TTextEncoding::teEightBit;
        cache.chunks.push_back(std::move(chunk));
        seeds.push_back(WriteCache(cache));
    }
    return seeds;
}

} // namespace phrasel::fuzz

namespace phrasel::fuzz {

// ---- The media lookup table ----

// Input: the table; the tag resolved is the first line's part before its "=".
void Fuzz_media_lookup_table(TFuzzInput data) {
    ResetFuzzState();
    static const bool media_made = [] {
        ScratchFile("intro.mp3", std::string_view("ID3"));
        ScratchFile("clip.wav", std::string_view("RIFF"));
        return true;
    }();
    (void)media_made;
    const std::string_view all = AsChars(data);
    const std::string_view first_line = all.substr(0, all.find_first_of("\r\n"));
    const UnicodeString tag = UTF8ToUnicode(first_line.substr(0, first_line.find('=')));
    TMediaMarkersRec markers = DefaultMediaMarkers();
    markers.Sethow_found(kMediaLookupTable);
    markers.Setlookup_table(ScratchFile("media.tab", data));
    const TMediaTagAnswer answer =
        ResolveMediaTag(tag, ScratchFile("text-with-media.txt", std::string_view("<t1> words")), 2, markers, 0x0409, 1252);
    if (answer.result.b && (answer.start_ms < 0 || answer.duration_ms < 0))
        throw EFuzzMismatch("media lookup: a span below 0");
}

std::vector<std::string> Seeds_media_lookup_table() {
    return {"<t1>=intro.mp3 1.5 2\n<t4>=clip.wav 0 1\n", "<T1> = clip.wav 2,25\r\n<t1>=intro.mp3 1 1\r\nno equals\r\n",
            "<t9>=missing.mp3 1 2\n"};
}

// ---- The source-text modification log ----

namespace {

std::string SavedLog(const TModificationLog& log) {
    UnicodeString error;
    if (!log.Save(&error))
        throw EFuzzMismatch("a modification log that was read could not be written again: " + UnicodeToUTF8(error));
    std::string bytes;
    if (!ReadWholeFile(log.Name(), bytes))
        throw EFuzzMismatch("a written modification log could not be read");
    return bytes;
}

} // namespace

void Fuzz_modification_log(TFuzzInput data) {
    ResetFuzzState();
    TModificationLog first;
    if (!first.Load(ScratchFile("log.txt", data)))
        return;
    // Every entry as the undo reads it, and the next tag as a run would make it.
    for (int32_t line : first.EntryLines()) {
        TModificationLogEntry entry;
        ExpectSame("a log entry line parses", TModificationLogEntry::Parse(first.Lines().at(line), entry));
        (void)entry.Line();
    }
    (void)first.NewLogTag(u"ab");
    first.SetName(ScratchFile("log-saved.txt", std::string_view{}));
    const std::string once = SavedLog(first);
    TModificationLog second;
    ExpectSame("modification log read back", second.Load(first.Name()));
    ExpectSame("modification log lines", second.Lines() == first.Lines());
    ExpectSameBytes("modification log", once, SavedLog(second));
}

std::vector<std::string> Seeds_modification_log() {
    TModificationLog log;
    log.SetName(ScratchFile("seed-log.txt", std::string_view{}));
    TModificationLogEntry set;
    set.initials = u"ab";
    set.stamp = u"2026-12-19 06:00";
    set.file_name = u"/texts/caf\u00e9 one.txt";
    set.log_tag = log.NewLogTag(set.initials);
    set.kind = TModifySourceTexts::mst_set;
    set.position = 120;
    set.set_tag = u"<set A>";
    log.Append(set);
    TModificationLogEntry word = set;
    word.log_tag = log.NewLogTag(set.initials);
    word.kind = TModifySourceTexts::mst_search_word;
    word.position = 4096;
    word.original_span = u"in spite of";
    word.replacement = u"_";
    word.set_tag.clear();
    log.Append(word);
    std::vector<std::string> seeds = {SavedLog(log)};
    // The same lines in UTF-8 with LF endings and a comment, as a hand-edited log may be.
    std::string utf8 = "; a comment\n";
    for (const UnicodeString& line : log.Lines())
        utf8 += UnicodeToUTF8(line) + "\n";
    seeds.push_back(utf8);
    return seeds;
}

} // namespace phrasel::fuzz

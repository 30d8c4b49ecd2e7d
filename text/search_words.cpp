/*
 * Turns typed search text into parsed items and keeps them in an ordered list that can be saved,
 * loaded and given hit counts. An insertion splits the text at slashes, parses each part, drops or
 * merges parts, inserts the rest and then calls ItemsAdded, where a subclass can react. Loading a
 * file takes the same path without merging, while reading a stream parses each saved text whole.
 * The typed text is what gets saved, and the rest is worked out from it again, so tag delimiters,
 * locale and splitting must be set before words are added or loaded.
 */
#include "text/search_words.h"

#include <algorithm>

#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"
#include "text/matcher.h"
#include "text/search_engines.h"

namespace phrasel {

namespace {

// The leading space belongs to the clause, so "context:=x" at the very start of a text is not
// taken as one.
constexpr UnicodeStringView kContextClause = u" context:=";
// The characters of a typed word that a message shows.
constexpr size_t kShownTypedCharacters = 100;
// A search-word file is a short list typed by a user; anything larger is not one.
constexpr int64_t kMaxSearchWordFileSize = 64 * 1024 * 1024;

// Runs of spaces become one space.
UnicodeString StrippedDoubleSpaces(UnicodeStringView s) {
    UnicodeString out;
    out.reserve(s.size());
    // Each space is compared with the last character kept, so a run at either end leaves one
    // space: "  a   b " becomes " a b ".
    for (char16_t c : s)
        if (c != u' ' || out.empty() || out.back() != u' ')
            out.push_back(c);
    return out;
}

// Takes off U+0020 alone, so a tab stays; a text of nothing but spaces comes back empty.
UnicodeString TrimmedSpaces(UnicodeStringView s) {
    const size_t first = s.find_first_not_of(u' ');
    if (first == UnicodeStringView::npos)
        return {};
    const size_t last = s.find_last_not_of(u' ');
    return UnicodeString(s.substr(first, last - first + 1));
}

// Where the typed tag that starts at i ends: the next end delimiter of the pair whose start
// delimiter stands at i, npos when i starts no tag.
size_t TypedTagEnd(UnicodeStringView text, size_t i, const ignore_tag_type& tags) {
    // A start delimiter with no end delimiter after it opens no tag; the loop then tries the next
    // pair, which may share that start character.
    for (size_t p = 0; p < tags.starts.size(); ++p)
        if (tags.starts[p] != 0 && text[i] == tags.starts[p] && tags.ends[p] != 0)
            if (const size_t close = text.find(tags.ends[p], i + 1); close != UnicodeStringView::npos)
                return close;
    return UnicodeStringView::npos;
}

// The alternatives of a typed text: double spaces reduced, then split at every slash that is
// neither the first nor the last character of what remains, has no double quote beside it and
// does not stand inside a typed tag ("</b>" is one tag).
std::vector<UnicodeString> SplitAtSlashes(UnicodeStringView text, bool splitting, const ignore_tag_type& tags) {
    const UnicodeString all = StrippedDoubleSpaces(text);
    std::vector<UnicodeString> parts;
    size_t start = 0; // of what remains
    // "and/or/" gives "and" and "or/"; "a//b" gives "a" and "/b", because after the first split
    // the second slash is the first character of what remains. Without splitting, the whole text
    // is one part.
    if (splitting) {
        size_t tag_end = UnicodeString::npos; // the end of the typed tag the scan is inside
        for (size_t i = start; i < all.size(); ++i) {
            // Everything up to and including the end delimiter is passed over. In "<b>x</b>/y",
            // with "<" and ">" as a pair, the slash at index 5 is skipped and the one at index 8
            // splits.
            if (tag_end != UnicodeString::npos) {
                if (i >= tag_end)
                    tag_end = UnicodeString::npos;
                continue;
            }
            if (const size_t close = TypedTagEnd(all, i, tags); close != UnicodeString::npos) {
                tag_end = close;
                continue;
            }
            // A slash splits from the second character of what remains to its last but one.
            if (all[i] == u'/' && i > start && i + 1 < all.size() && all[i - 1] != u'"' && all[i + 1] != u'"') {
                parts.push_back(all.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    // A split needs a character after its slash, so this test fails for an empty text alone, which
    // gives no parts.
    if (start < all.size())
        parts.push_back(all.substr(start));
    return parts;
}

// Call this once search_text is final, since nothing here follows later changes to it. The title
// copy is built from the upper and lower copies and so has to come last.
void MakeCaseCopies(new_search_word_format_rec& rec, uint32_t lcid) {
    rec.copies[unchanged_copy] = rec.search_text;
    rec.copies[upper_copy] = Uppercase(rec.search_text, lcid);
    rec.copies[lower_copy] = Lowercase(rec.search_text, lcid);
    rec.copies[title_copy] = TitleCaseCopy(rec.copies[upper_copy], rec.copies[lower_copy]);
}

void ConvertSearchWordToWorkString(UnicodeString& s, const ignore_tag_type& ignore_tags,
                                   new_search_word_format_rec& rec) {
    // The end markers must come off before the translations, or the "*" of "cat*" would become a
    // wildcard symbol instead of clearing the word-end flag. A second star, as in "cat**", stays
    // and is translated.
    rec.flags = ParseSearchWordFlags(s);
    // The translations and the tag conversion all stand between this call and Parse_Restore, which
    // needs the value returned here.
    const TParseRetained retained = Parse_Retain(s);
    Parse_Translate(s, AnyWordSymbol(), kSymAnyWord);
    Parse_Translate(s, u'^', kSymLetter);
    Parse_Translate(s, u'#', kSymNumber);
    Parse_Translate(s, u'*', kSymAnyChars);
    Parse_Translate(s, u'?', kSymOneChar);
    Parse_Translate(s, AnyStringSymbol(), kSymAnyString);
    rec.contains_a_tag = ConvertIgnoreTagDelimitersToSymbols(ignore_tags, s);
    Parse_Restore(s, retained);
}

// Whether a work string holds something to search for: a character that no wildcard stands for
// (a letter, digit, punctuation or tag symbol), or "#", which finds only numbers (a small share
// of the words, so it cannot run away as "*" or "@" would).
bool HoldsLiteral(UnicodeStringView s) {
    return std::any_of(s.begin(), s.end(), [](char16_t c) {
        // An empty text holds no literal either. "* *" ends up like that: its two stars are taken
        // as markers and the space left over is trimmed.
        return c != u' ' && c != kSymAnyString && (c < kSymAnyWord || c > kSymLetter || c == kSymNumber);
    });
}

// Alternatives that search for the same thing in the same way.
// Alternatives that search for the same thing in the same way ("cat" and "Cat" when case does
// not matter).
bool SameSearch(const new_search_word_format_rec& a, const new_search_word_format_rec& b) {
    // The flags count because "cat" and "cat*" have the same search text but differ in the
    // word-end flag, so both are kept. The context clause is compared as typed, case included.
    if (a.flags != b.flags || a.has_context_word != b.has_context_word || a.sw_context_needed != b.sw_context_needed)
        return false;
    if (a.flags & kSFCaseSensitive)
        return a.search_text == b.search_text;
    // Both forms must agree, since different texts can share one of them: the two small sigmas
    // have the same capital but stay different in lower case.
    return a.copies[lower_copy] == b.copies[lower_copy] && a.copies[upper_copy] == b.copies[upper_copy];
}

bool HoldsWildcardSymbol(UnicodeStringView s) {
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return c >= kSymAnyWord && c <= 31; });
}

int32_t SpacesIn(UnicodeStringView s) {
    return static_cast<int32_t>(std::count(s.begin(), s.end(), u' '));
}

void LogParse(const new_search_word_format_rec& rec) {
    // Tested first so that the line is not put together when logging is off.
    if (LoggingIsOn())
        AddToLogFile(u"\"" + rec.typed_in_widestr + u"\" = \"" + rec.search_text + u"\"");
}

} // namespace

UnicodeString TitleCaseCopy(UnicodeStringView upper, UnicodeStringView lower) {
    if (upper.empty())
        return {};
    // A surrogate pair counts as one character.
    const auto first_len = [](UnicodeStringView s) -> size_t {
        return s.size() > 1 && s[0] >= 0xD800 && s[0] <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF ? 2 : 1;
    };
    // Only the first character of the whole text is raised: "NEW YORK" and "new york" give "New
    // york". Its length is measured in each form separately.
    UnicodeString title(upper.substr(0, first_len(upper)));
    if (!lower.empty())
        title += lower.substr(std::min(first_len(lower), lower.size()));
    return title;
}

ignore_tag_type IgnoreTagsOfTextSettings(const textsett_rec32& settings) {
    ignore_tag_type tags;
    // kIgnoreTagPairs must not exceed the six slots of each array; a slot that is not filled stays
    // 0, which means no delimiter.
    for (int32_t i = 0; i < kIgnoreTagPairs; ++i) {
        tags.starts[static_cast<size_t>(i)] = settings.ignore_tag_start(i);
        tags.ends[static_cast<size_t>(i)] = settings.ignore_tag_end(i);
    }
    return tags;
}

TMySearchFlags ParseSearchWordFlags(UnicodeString& s) {
    TMySearchFlags flags = 0;
    // "==" is looked for outside the star. "==*cat==" becomes "cat" with 0x04 and 0x20 set,
    // whereas in "*==cat" the star comes off and "==" stays as text.
    if (s.starts_with(u"==")) {
        s.erase(0, 2);
        flags |= kSFCaseSensitive;
    }
    if (s.ends_with(u"==")) {
        s.resize(s.size() - 2);
        flags |= kSFCaseSensitive;
    }
    // A lone "*" is used up here, so the test of the last character finds an empty text and sets
    // the word-end flag.
    if (!s.empty() && s.front() == u'*')
        s.erase(0, 1);
    else
        flags |= kSFWordStart;
    if (!s.empty() && s.back() == u'*')
        s.pop_back();
    else
        flags |= kSFWordEnd;
    return flags;
}

bool ConvertIgnoreTagDelimitersToSymbols(const ignore_tag_type& ignore_tags, UnicodeString& s) {
    bool tag = false;
    for (size_t i = 0; i < ignore_tags.starts.size(); ++i) {
        if (ignore_tags.starts[i] != 0 && Parse_Translate(s, ignore_tags.starts[i], kSymTagStart))
            tag = true;
        if (tag && ignore_tags.ends[i] != 0 && !Parse_Translate(s, ignore_tags.ends[i], kSymTagEnd))
            tag = false;
    }
    return tag;
}

void ConvertAngleTagsToSymbols(UnicodeStringView s, UnicodeString& result) {
    result.assign(s);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != u'<')
            continue;
        // The search runs on s, not on result, so a ">" already converted can still close a later
        // "<": "<a <b>" gets two start symbols and one end symbol.
        const size_t close = s.find(u'>', i + 1);
        if (close == UnicodeStringView::npos)
            continue;
        result[i] = kSymTagStart;
        result[close] = kSymTagEnd;
    }
}

new_search_word_format_rec ParseTypedSearchWord(UnicodeStringView alternative,
                                                const ignore_tag_type& ignore_tags, uint32_t lcid,
                                                bool pre_checked) {
    new_search_word_format_rec rec;
    rec.typed_in_widestr = UnicodeString(alternative);
    UnicodeString s(alternative);
    // This branch looks for no context clause, translates no wildcard and trims nothing, so the
    // item is ambiguous just when a marker came off.
    if (pre_checked) {
        rec.flags = ParseSearchWordFlags(s);
        rec.search_text = std::move(s);
        rec.ambiguous = rec.search_text != rec.typed_in_widestr;
    } else {
        const size_t clause = s.find(kContextClause);
        // The clause is cut off before the markers are read, so in "==cat== context:=dog" the
        // second "==" still counts as an end marker. The context words are kept unparsed.
        if (clause != UnicodeString::npos) {
            rec.has_context_word = true;
            rec.sw_context_needed = s.substr(clause + kContextClause.size());
            s.resize(clause);
        }
        ConvertSearchWordToWorkString(s, ignore_tags, rec);
        // Trimming waits until the markers are off, as that can bare a space: "cat *" becomes "cat
        // " and then "cat".
        rec.search_text = TrimmedSpaces(s);
        rec.ambiguous = rec.search_text != rec.typed_in_widestr || HoldsWildcardSymbol(rec.search_text);
    }
    // Done in both branches, because SameSearch compares these copies when case does not matter.
    MakeCaseCopies(rec, lcid);
    return rec;
}

// ---- TSWList -----------------------------------------------------------------------------------

void TSWList::Insert(int32_t index, std::unique_ptr<TSWHolder> holder) {
    // A negative index inserts at the front, one past the end appends. Each holder is a separate
    // heap object, so pointers to records stay valid while the vector shifts or grows.
    index = std::clamp(index, 0, Count());
    fItems.insert(fItems.begin() + index, std::move(holder));
}

void TSWList::Move(int32_t from, int32_t to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    // The target is the holder's index after the move: moving 0 to 2 in a, b, c, d gives b, c, a,
    // d. An index out of range was turned away above and changes nothing.
    std::unique_ptr<TSWHolder> holder = std::move(fItems[static_cast<size_t>(from)]);
    fItems.erase(fItems.begin() + from);
    fItems.insert(fItems.begin() + to, std::move(holder));
}

// ---- TBaseSearchItems --------------------------------------------------------------------------

TBaseSearchItems::TBaseSearchItems(const ignore_tag_type& tags, uint32_t lcid, bool split_at_slashes)
    : fLCID(lcid), fSplitting_at_slashes(split_at_slashes), ignore_tags(tags) {}

TBaseSearchItems::~TBaseSearchItems() = default;

void TBaseSearchItems::Clear() {
    fPlainSWS.Clear();
    fSearchWordList.Clear();
    // Typed-word numbers start again at 0, which is possible because no item that carries an old
    // number is left.
    fTypedWords = 0;
    fFrom_a_file = false;
}

bool TBaseSearchItems::InsertParsedSearchWords(int32_t index, UnicodeStringView text) {
    return InsertParsedSearchWordsPlain(index, text, true);
}

bool TBaseSearchItems::InsertParsedSearchWordsPlain(int32_t index, UnicodeStringView text, bool merging) {
    fLastMerged = 0;
    fLastDropped = 0;
    fLastProblem.clear();
    const std::vector<UnicodeString> parts = SplitAtSlashes(text, fSplitting_at_slashes, ignore_tags);
    // Accepted alternatives are gathered here first, so a refusal further down leaves the list as
    // it was.
    std::vector<new_search_word_format_rec> taken;
    taken.reserve(parts.size());
    for (const UnicodeString& part : parts) {
        new_search_word_format_rec rec = ParseTypedSearchWord(part, ignore_tags, fLCID, fFormatPreChecked);
        LogParse(rec);
        // A word made only of wildcards would find nearly everything, or nothing.
        if (!HoldsLiteral(rec.search_text)) {
            ++fLastDropped;
            continue;
        }
        // With "cat/Cat/dog" and an empty list, "Cat" matches the "cat" already taken, so two
        // items remain and fLastMerged is 1. Both the new alternatives and the items already
        // listed are compared.
        if (merging) {
            const auto same = [&](const new_search_word_format_rec& other) { return SameSearch(rec, other); };
            bool known = std::any_of(taken.begin(), taken.end(), same);
            for (int32_t i = 0; i < Count() && !known; ++i)
                known = same(*SearchWordPointer(i));
            if (known) {
                ++fLastMerged;
                continue;
            }
        }
        rec.spaces_in_sw = SpacesIn(rec.search_text);
        taken.push_back(std::move(rec));
    }
    // Merged and dropped alternatives do not count towards the limit, and exactly 1000 is still
    // accepted.
    if (merging && taken.size() > kMaxAlternatives) {
        fLastProblem = Format(_QBTooManyAlternatives, {UnicodeString(text.substr(0, kShownTypedCharacters)),
                                                       static_cast<int32_t>(taken.size()), kMaxAlternatives});
        return false;
    }
    // The number is used up even when each alternative was merged or dropped, so numbers may have
    // gaps, but two typed words do not share one.
    const int32_t typed_word = fTypedWords++;
    for (new_search_word_format_rec& rec : taken)
        rec.typed_word_number = typed_word;
    // Insert clamps as well, but ItemsAdded needs the position where the items really end up.
    index = std::clamp(index, 0, Count());
    const auto inserted = static_cast<int32_t>(taken.size());
    // Last to first, each at index, so that they stand in typed order.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        fSearchWordList.Insert(index, std::make_unique<TSWHolder>(std::move(*it)));
    // Called after the last insertion, so the hook can reach the new items by their final indexes.
    if (inserted > 0)
        ItemsAdded(index, inserted);
    return true;
}

bool TBaseSearchItems::AddASearchWord(UnicodeStringView s) {
    // Goes through the virtual method, so a subclass's refusal applies to this and to the other
    // adding methods.
    return InsertParsedSearchWords(Count(), s);
}

bool TBaseSearchItems::AddASearchWord(UnicodeStringView s, int32_t max_to_get) {
    const int32_t before = Count();
    const bool taken = InsertParsedSearchWords(Count(), s);
    // A text that gives several alternatives, or is merged away, sets no limit, though the answer
    // is still True. The type of the second argument picks the overload: an integer is a limit, a
    // bool the lemma mark.
    if (taken && Count() == before + 1)
        SearchWordPointer(before)->n_to_find = max_to_get;
    return taken;
}

bool TBaseSearchItems::AddASearchWord(UnicodeStringView s, bool auto_lemma) {
    const int32_t before = Count();
    const bool taken = InsertParsedSearchWords(Count(), s);
    // Only an item this call added is marked, never an older one.
    if (taken && Count() > before)
        SearchWordPointer(Count() - 1)->auto_lemma_added = auto_lemma;
    return taken;
}

bool TBaseSearchItems::InsertASearchWordAtTop(UnicodeStringView s, bool /*use_any_lemmas*/) {
    return InsertParsedSearchWords(0, s);
}

void TBaseSearchItems::MoveToTop(int32_t old_index) {
    if (old_index > 0 && old_index < Count())
        fSearchWordList.Move(old_index, 0);
}

// The list keeps ownership. The pointer survives insertions and moves but not Clear, a load or a
// stream read, which destroy the holders.
new_search_word_format_rec* TBaseSearchItems::SearchWordPointer(int32_t i) {
    TSWHolder* holder = fSearchWordList.Items(i);
    return holder ? &holder->data : nullptr;
}

const new_search_word_format_rec* TBaseSearchItems::SearchWordPointer(int32_t i) const {
    const TSWHolder* holder = fSearchWordList.Items(i);
    return holder ? &holder->data : nullptr;
}

void TBaseSearchItems::GetSearchWordRec(int32_t i, new_search_word_format_rec& rec) const {
    const new_search_word_format_rec* item = SearchWordPointer(i);
    // A bad index overwrites rec with a default record, so nothing from an earlier call stays in
    // it.
    rec = item ? *item : new_search_word_format_rec{};
}

void TBaseSearchItems::PutSearchWordRec(int32_t i, const new_search_word_format_rec& rec) {
    // Replaces the whole record, hit count and typed-word number included, and parses nothing. The
    // caller must keep search_text, flags and case copies in step.
    if (new_search_word_format_rec* item = SearchWordPointer(i))
        *item = rec;
}

int32_t TBaseSearchItems::HitsFound(int32_t i) const {
    const new_search_word_format_rec* item = SearchWordPointer(i);
    return item ? item->hits_found : 0;
}

int32_t TBaseSearchItems::SpacesInSearchWord(int32_t i) const {
    const new_search_word_format_rec* item = SearchWordPointer(i);
    return item ? item->spaces_in_sw : 0;
}

UnicodeString TBaseSearchItems::PlainSearchWord(int32_t i) const {
    const new_search_word_format_rec* item = SearchWordPointer(i);
    if (!item)
        return {};
    UnicodeString s = item->typed_in_widestr;
    // Only the markers at the ends go, and the flags are discarded. Inner wildcards and a context
    // clause stay: "==cat* context:=dog" gives "cat* context:=dog".
    ParseSearchWordFlags(s);
    return s;
}

const TQBStringList<>& TBaseSearchItems::PlainSearchWords() {
    fPlainSWS.Clear();
    fPlainSWS.Reserve(Count());
    for (int32_t i = 0; i < Count(); ++i)
        fPlainSWS.Add(PlainSearchWord(i));
    return fPlainSWS;
}

UnicodeString TBaseSearchItems::AllTypedSearchWordsAsOne() const {
    UnicodeString all;
    for (int32_t i = 0; i < Count(); ++i) {
        if (i > 0)
            all += u'/';
        // The markers are gone here, so "*cat" and "==dog" give "cat/dog", which does not parse
        // back to the same two items.
        all += PlainSearchWord(i);
    }
    return all;
}

int32_t TBaseSearchItems::TypeInIndexOf(UnicodeStringView s) const {
    for (int32_t i = 0; i < Count(); ++i) {
        MyYieldProcess();
        // Compares the typed form, case and markers included, so "cat" does not find an item typed
        // "cat*".
        if (SearchWordPointer(i)->typed_in_widestr == s)
            return i;
    }
    return -1;
}

TQBStringList<> TBaseSearchItems::TypeInParts(UnicodeStringView s) const {
    TQBStringList<> parts;
    // Nothing is merged or dropped here, so there can be more parts than items that an insertion
    // of s would add.
    for (UnicodeString& part : SplitAtSlashes(s, fSplitting_at_slashes, ignore_tags))
        parts.Add(std::move(part));
    return parts;
}

void TBaseSearchItems::ClearHits() {
    for (int32_t i = 0; i < Count(); ++i)
        SearchWordPointer(i)->hits_found = 0;
}

void TBaseSearchItems::SetHits(const std::vector<int32_t>& hits) {
    // The shorter of the two sets the range: surplus counts are ignored, and items beyond the
    // counts keep theirs.
    const int32_t n = std::min(Count(), static_cast<int32_t>(hits.size()));
    for (int32_t i = 0; i < n; ++i)
        SearchWordPointer(i)->hits_found = hits[static_cast<size_t>(i)];
}

bool TBaseSearchItems::SaveToFile(UnicodeStringView filename, UnicodeString* error) const {
    UnicodeString text;
    for (int32_t i = 0; i < Count(); ++i) {
        // The typed form carries markers and context clause, so a load can parse them again. Hit
        // counts, hit limits and the lemma mark are not saved.
        text += SearchWordPointer(i)->typed_in_widestr;
        text += u"\r\n";
    }
    return WriteFileAtomically(filename, EncodeUTF16LEWithBOM(text), error);
}

bool TBaseSearchItems::LoadFromFile(UnicodeStringView filename, UnicodeString* error) {
    std::string bytes;
    if (!ReadWholeFile(filename, bytes, error, kMaxSearchWordFileSize))
        return false;
    const UnicodeString text = DecodeTextFileBytes(bytes, LCIDToCodePage(fLCID));
    // Emptied only after the file was read and decoded, so a failed read keeps the old items.
    fSearchWordList.Clear();
    fTypedWords = 0;
    bool taken = false;
    size_t start = 0;
    // A text that ends in a line break gives one last empty line, which is skipped; start then
    // passes the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == UnicodeString::npos)
            end = text.size();
        const UnicodeStringView line = UnicodeStringView(text).substr(start, end - start);
        // Each line is added as saved: a word that stands twice in the file (typed twice with a
        // slash) comes back twice, so item indexes survive a save and a load.
        if (!line.empty() && InsertParsedSearchWordsPlain(Count(), line, false))
            taken = true;
        // CRLF counts as one break: in "a\r\nb" end moves from 1 to 2 and the next line starts at
        // 3. A lone CR or LF ends a line too.
        if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    // Without merging an insertion is not refused, so one non-empty line is enough for True, even
    // if its words were all dropped.
    fFrom_a_file = taken;
    return taken;
}

bool TBaseSearchItems::SaveToStream(TQBStream& stream) const {
    try {
        stream.WriteInt32(Count());
        for (int32_t i = 0; i < Count(); ++i)
            WriteAString(stream, SearchWordPointer(i)->typed_in_widestr);
        return true;
    } catch (...) {
        // Any exception becomes False; the stream may by then hold the count and some of the
        // texts.
        return false;
    }
}

bool TBaseSearchItems::ReadFromStream(TQBStream& stream) {
    try {
        const int32_t count = stream.ReadInt32();
        // The count comes from the stream and sets the size of the reserve below, so it is checked
        // first.
        stream.CheckCountFits(count, 4, "search words"); // each counted string has at least its Int32
        std::vector<UnicodeString> typed;
        typed.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            typed.push_back(ReadAString(stream));
        // Everything came: the items become exactly those saved, one per typed text, so that
        // indexes into the list stay right even when a word stands twice.
        fSearchWordList.Clear();
        fTypedWords = 0;
        for (const UnicodeString& t : typed) {
            // Each text is parsed whole: it is not split at slashes, merged or dropped, which
            // keeps one item per saved text. Each also gets a typed-word number of its own.
            new_search_word_format_rec rec = ParseTypedSearchWord(t, ignore_tags, fLCID, fFormatPreChecked);
            LogParse(rec);
            rec.spaces_in_sw = SpacesIn(rec.search_text);
            rec.typed_word_number = fTypedWords++;
            fSearchWordList.Insert(Count(), std::make_unique<TSWHolder>(std::move(rec)));
        }
        if (count > 0)
            ItemsAdded(0, count);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- TSearchWordItems --------------------------------------------------------------------------

TSearchWordItems::TSearchWordItems() = default;

TSearchWordItems::TSearchWordItems(const ignore_tag_type& tags, uint32_t lcid, bool split_at_slashes)
    : TBaseSearchItems(tags, lcid, split_at_slashes) {}

TSearchWordItems::~TSearchWordItems() = default;

bool TSearchWordItems::InsertParsedSearchWords(int32_t index, UnicodeStringView text) {
    // Reset before the early return, so a refusal does not show the counts of an earlier
    // insertion. An empty LastProblem with False means a repeated text, not too many alternatives.
    fLastMerged = 0;
    fLastDropped = 0;
    fLastProblem.clear();
    // The whole text is compared, not its parts. With splitting on, "cat/dog" typed twice is not
    // refused the second time: both parts are merged and the answer is True.
    if (TypeInIndexOf(text) >= 0)
        return false;
    return TBaseSearchItems::InsertParsedSearchWords(index, text);
}

bool TSearchWordItems::HasContextWord(int32_t i) {
    const new_search_word_format_rec* item = SearchWordPointer(i);
    if (!item || !item->has_context_word)
        return false;
    // Asking about an item can switch this on, which is why the method is not const.
    HasAnyContextWords = true;
    return true;
}

void TSearchWordItems::ItemsAdded(int32_t first, int32_t count) {
    bool context = false;
    // Only the new range is looked at; earlier items were checked when they arrived.
    for (int32_t i = first; i < first + count; ++i)
        if (const new_search_word_format_rec* item = SearchWordPointer(i); item && item->has_context_word)
            context = true;
    if (!context)
        return;
    // Both objects are made together, once, and kept for later items, so a run without context
    // clauses does not pay for them. They take the tag delimiters and locale in force at that
    // moment.
    if (!ftempCWItems && !ftempEngine) {
        ftempCWItems = std::make_unique<TContextWordItems>(ignore_tags, fLCID, true);
        ftempEngine = std::make_unique<TSearchAndDoEngine>(false, true, fLCID, nullptr);
    }
    HasAnyContextWords = true;
}

} // namespace phrasel

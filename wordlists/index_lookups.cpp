// The look-ups of a loaded corpus index: sorted types, places of words and phrases, type
// sequences as words, the export and the mutual-information summary.

#include "wordlists/index_lookups.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/compare.h"
#include "platform/dates.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"
#include "wordlists/index_handler.h"

namespace phrasel {

namespace {

constexpr UnicodeStringView kLineEnd = u"\r\n";
// A line of numbers in the export is ended once it is longer than this.
constexpr size_t kExportLineChars = 200;
// The six Int32 fields of a type in the type list's stream, and the least bytes its word takes.
constexpr int64_t kTypeListItemMinBytes = 24 + 4;

// Whether a and b are equal with the letters a-z compared without regard to case.
bool SameWordIgnoringAsciiCase(UnicodeStringView a, UnicodeStringView b) {
    // Lengths are compared first, so the loop can index both views by the same i.
    if (a.size() != b.size())
        return false;
    // Only A-Z is shifted, by 32, so 'Q' (81) becomes 'q' (113). Letters beyond ASCII, such as É
    // and é, still count as different.
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// Appends a number to the last line of lines: a new line when there is none or the last is longer
// than kExportLineChars; a comma before it when the line ends in a digit.
void AppendNumber(std::vector<UnicodeString>& lines, int64_t n) {
    // The length is tested before the number goes in, so a line can end up longer than the limit
    // by one number: a line of 200 characters still takes a comma and a number, one of 201 starts
    // a new line.
    if (lines.empty() || lines.back().size() > kExportLineChars)
        lines.emplace_back();
    UnicodeString& line = lines.back();
    // A heading that ends in ": " gets its first number without a comma, so 12 and then 34 give ":
    // 12,34".
    if (!line.empty() && line.back() >= u'0' && line.back() <= u'9')
        line += u',';
    line += UTF8ToUnicode(std::to_string(n));
}

// Only the space character separates words. Runs of spaces, and spaces at either end, give no
// empty words; an empty or all-blank string gives an empty list, which AllContextsOf takes as
// nothing to look for.
std::vector<UnicodeString> SplitAtBlanks(UnicodeStringView w) {
    std::vector<UnicodeString> words;
    size_t i = 0;
    while (i < w.size()) {
        while (i < w.size() && w[i] == u' ')
            ++i;
        const size_t start = i;
        while (i < w.size() && w[i] != u' ')
            ++i;
        // After trailing blanks i and start both stand at the end, and without this test an empty
        // word would be added.
        if (i > start)
            words.emplace_back(w.substr(start, i - start));
    }
    return words;
}

// Levels 0 to 5 index the table directly; a higher level falls back to the text of level 0 instead
// of reading past the table.
UnicodeStringView StopAtText(uint8_t boundary_level) {
    static constexpr UnicodeStringView kNames[] = {_QBStopAtNoBarrier,   _QBStopAtPunctuation,
                                                   _QBStopAtSentenceBre, _QBStopAtParagraphBr,
                                                   _QBStopAtHeadingBrea, _QBStopAtSectionBrea};
    return boundary_level < std::size(kNames) ? kNames[boundary_level] : _QBStopAtNoBarrier;
}

// The order and widths here are the stream format: six 32-bit fields and then the word.
// ReadTypeRec must be changed in step with it.
void WriteTypeRec(TQBStream& s, const TIndexTypeRec& r) {
    s.WriteInt32(r.first_token_place);
    s.WriteInt32(r.last_token_place);
    s.WriteUInt32(r.word_type_num);
    s.WriteInt32(r.last_running_word_count);
    s.WriteInt32(r.n_texts);
    s.WriteInt32(r.freq);
    WriteAString(s, r.w);
}

TIndexTypeRec ReadTypeRec(TQBStream& s) {
    TIndexTypeRec r;
    r.first_token_place = s.ReadInt32();
    r.last_token_place = s.ReadInt32();
    r.word_type_num = s.ReadUInt32();
    r.last_running_word_count = s.ReadInt32();
    r.n_texts = s.ReadInt32();
    r.freq = s.ReadInt32();
    r.w = ReadAString(s);
    return r;
}

} // namespace

// ---- TIndexTypeList ----------------------------------------------------------------------------

TIndexTypeList::TIndexTypeList(TIndexHandler* anIndexHandler) : pertenceA(anIndexHandler) {
    // The list must compare words as the index does, so locale and case rule come from the
    // handler's settings. They have to be set before anything is sorted or searched.
    if (pertenceA) {
        TheLCID = pertenceA->IndexSettings.TextSettings().LCID();
        fCaseSensitive = pertenceA->IndexSettings.tail_case_sensitive();
    }
    SetSortKeys(0);
}

// The stream byte is reset along with the items, which is why ReadFromStream sets it only after
// calling Clear.
void TIndexTypeList::Clear() {
    T3SortYieldingList<TIndexTypeHolder>::Clear();
    fStreamByte = 0;
}

// Compare and Find both go through this one comparison. An order made elsewhere, such as the key
// sort in SetupSortedWords, must agree with it, or Find will miss words that are in the list.
int32_t TIndexTypeList::CompareWords(UnicodeStringView a, UnicodeStringView b) const {
    return CompareByLocale(a, b, TheLCID, fCaseSensitive);
}

// Keeps the record that later Compare calls measure items against, so it has to run before them.
void TIndexTypeList::SetBase(const TIndexTypeHolder& P, int32_t /*SortVar*/) {
    base_IndexTypeRec = P.data;
}

int32_t TIndexTypeList::Compare(const TIndexTypeHolder& item, int32_t /*SortVar*/) {
    return CompareWords(item.data.w, base_IndexTypeRec.w);
}

// Expects the items in CompareWords order. A negative result means the word is not there.
int32_t TIndexTypeList::Find(UnicodeStringView S) const {
    return FindSorted([&](const TIndexTypeHolder& item) { return CompareWords(item.data.w, S); });
}

// Writes the count, the stream byte and then the records in their present order. An exception from
// the stream becomes false with a text in error, and what was written before it stays in the
// stream.
bool TIndexTypeList::SaveToStream(TQBStream& Stream, UnicodeString* error) const {
    try {
        Stream.WriteInt32(Count());
        Stream.WriteUInt8(fStreamByte);
        for (int32_t i = 0; i < Count(); ++i)
            WriteTypeRec(Stream, Items(i).data);
        return true;
    } catch (const std::exception& e) {
        SetError(error, StreamProblemText(e, Stream.Name()));
        return false;
    }
}

// Everything is read into a temporary vector first, so a stream that fails halfway leaves the
// present items and stream byte as they were.
bool TIndexTypeList::ReadFromStream(TQBStream& Stream, UnicodeString* error) {
    try {
        const int32_t n = Stream.ReadInt32();
        // The count is checked before it sizes the reserve below, where a negative n would turn
        // into a huge size_t.
        Stream.CheckCountFits(n, kTypeListItemMinBytes + 1, "types of the type list");
        const uint8_t byte = Stream.ReadUInt8();
        std::vector<std::unique_ptr<TIndexTypeHolder>> read;
        read.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            auto holder = std::make_unique<TIndexTypeHolder>();
            holder->data = ReadTypeRec(Stream);
            read.push_back(std::move(holder));
        }
        // From here on the reading is done and the old contents can go.
        Clear();
        for (auto& holder : read)
            Add(std::move(holder));
        fStreamByte = byte;
        return true;
    } catch (const std::exception& e) {
        SetError(error, StreamProblemText(e, Stream.Name()));
        return false;
    }
}

// ---- TIndexLookups ----------------------------------------------------------------------------

TIndexLookups::TIndexLookups(TIndexHandler& AHandler, const TQBStatsList* AStats)
    : fHandler(AHandler), fStats(AStats) {}

// Fills the list with copies of the index's type records in word order. The load count is noted
// with it, so that WordNumberFromWord can tell when the index has been loaded again and the copies
// are out of date.
void TIndexLookups::SetupSortedWords() {
    if (!SortedWords)
        SortedWords = std::make_unique<TIndexTypeList>(&fHandler);
    else
        SortedWords->Clear();
    const auto& records = fHandler.TypeIndexTree.Records();
    fSortedLoads = fHandler.TypeIndexTree.Loads();
    SortedWords->Reserve(static_cast<int32_t>(records.size()));
    // Sorted by the words' collation keys, which order them exactly as the list's comparison
    // does: one key per word instead of a locale comparison per step of the sort.
    UCollator* collator =
        CollatorByFlags(SortedWords->TheLCID, SortedWords->fCaseSensitive ? 0u : kNormIgnoreCase);
    struct TKeyed {
        std::string key;
        size_t type;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(records.size());
    for (size_t t = 0; t < records.size(); ++t) {
        // The table of records can have empty slots, so a word's position in the sorted list is
        // not its slot number.
        if (!records[t])
            continue;
        if ((t & 1023) == 1023)
            MyYieldProcess();
        // The entry is added with an empty key first and the key is then built in place, which
        // saves copying it.
        keyed.push_back({{}, t});
        AppendCollationKey(collator, records[t]->w, keyed.back().key);
    }
    // Words with equal keys, such as two that differ only in case when case is ignored, are
    // ordered by type number. The order is then the same on each build, which std::sort alone does
    // not promise for equal elements.
    std::sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) {
        return a.key != b.key ? a.key < b.key : a.type < b.type;
    });
    for (const TKeyed& k : keyed) {
        auto holder = std::make_unique<TIndexTypeHolder>();
        holder->data = *records[k.type];
        SortedWords->Add(std::move(holder));
    }
    // The items went in already ordered, so the list is told so instead of being sorted again.
    SortedWords->MarkSorted();
}

// Gives the type number of a word, or -1 when neither the table nor the sorted list has it. The
// first call that needs the sorted list pays for building it.
int64_t TIndexLookups::WordNumberFromWord(UnicodeStringView w) {
    // The word as it stands, or upper-cased as an index made without regard to case holds its
    // words, found in the handler's table of words at once; the sorted list, which takes a while
    // to build, answers only for the rest.
    const uint32_t lcid = fHandler.IndexSettings.TextSettings().LCID();
    const bool case_sensitive = fHandler.IndexSettings.tail_case_sensitive();
    for (int pass = 0; pass < (case_sensitive ? 1 : 2); ++pass) {
        // word is a view into upper on the second pass, so upper has to live as long as word does.
        const UnicodeString upper = pass == 0 ? UnicodeString() : Uppercase(w, lcid);
        const UnicodeStringView word = pass == 0 ? w : UnicodeStringView(upper);
        const int64_t t = fHandler.TypeOfWord(word);
        // A number alone is not enough: a type without a record is passed over and the search goes
        // on.
        if (t >= 0 && fHandler.PointerFromWordType(static_cast<uint32_t>(t)))
            return t;
    }
    // Builds the list on first use, and again when the index has been loaded since the last build.
    if (!SortedWords || fSortedLoads != fHandler.TypeIndexTree.Loads())
        SetupSortedWords();
    const int32_t at = SortedWords->Find(w);
    if (at < 0)
        return -1;
    // The stored number can carry text marker bits, which are taken off so that callers can
    // compare it with other bare type numbers.
    return TypeRecWithoutTextMarker(SortedWords->Items(at).data.word_type_num);
}

// Reads one token record and answers false when there is no token file, the index is outside it,
// or the read throws. Callers can therefore stop a walk without handling exceptions.
bool TIndexLookups::ReadToken(int32_t index, TTokensFileRec& rec) {
    TTokenFileStream* tokens = fHandler.TokenFile();
    if (!tokens || index < 0 || index >= tokens->TokenEntries())
        return false;
    // Invariant 4: the mapping while the file holds it, else the file as it is.
    if (tokens->ReadMappedTokenRec(index, rec))
        return true;
    try {
        tokens->ReadTokenRecFromFile(index, rec);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TIndexLookups::IndexTokenRecFromN(int32_t where_in_index, TTokensFileRec& rec) {
    return ReadToken(where_in_index, rec);
}

// Hands the places of type t to the visitor as parallel spans of indices and records. An index
// open for analysis has the places grouped and gives large pieces; otherwise the chain of tokens
// is followed and each piece holds one token. The spans are valid only during the call, since
// their storage is reused. A failed read ends the visit quietly, after the pieces already
// delivered.
template <class TVisitPiece> void TIndexLookups::VisitPiecesOf(uint32_t t, TVisitPiece&& visit_piece) {
    const TIndexTypeRec* r = fHandler.PointerFromWordType(t);
    if (!r)
        return;
    if (fHandler.IndexMode() == ifo_read_for_analysis) {
        // The type's places, grouped at the load, read in pieces with a yield between.
        const std::span<const int32_t> places = fHandler.PlacesOfType(t);
        TTokenFileStream* tokens = fHandler.TokenFile();
        // A piece is 16384 places, so a type with 40000 is read as 16384, 16384 and 7232.
        constexpr size_t kPiece = 1 << 14;
        std::vector<TTokensFileRec> recs;
        for (size_t from = 0; tokens && from < places.size(); from += kPiece) {
            MyYieldProcess();
            const std::span<const int32_t> piece = places.subspan(from, std::min(kPiece, places.size() - from));
            if (!tokens->ReadTokenRecsAt(piece, recs))
                return;
            visit_piece(piece, std::span<const TTokensFileRec>(recs));
        }
        return;
    }
    int32_t at = r->first_token_place;
    int32_t walked = 0;
    TTokensFileRec rec;
    // The chain ends at a negative place. The count against freq also ends it, so links that run
    // in a circle cannot loop forever.
    while (at >= 0 && walked < r->freq) {
        MyYieldProcess();
        // A token of another type means the chain has left this word, so the walk stops there.
        if (!ReadToken(at, rec) || TypeRecWithoutTextMarker(rec.word_type_number) != t)
            break;
        const int32_t index = at;
        visit_piece(std::span<const int32_t>(&index, 1), std::span<const TTokensFileRec>(&rec, 1));
        ++walked;
        at = rec.next_known_token;
    }
}

template <class TVisit> void TIndexLookups::VisitTokensOf(uint32_t t, TVisit&& visit) {
    VisitPiecesOf(t, [&](std::span<const int32_t> indices, std::span<const TTokensFileRec> recs) {
        for (size_t i = 0; i < indices.size(); ++i)
            visit(indices[i], recs[i]);
    });
}

TTokenRecAndPlaceList TIndexLookups::ListOfAllContextsToAWord(UnicodeStringView w) {
    TTokenRecAndPlaceList list;
    const int64_t t = WordNumberFromWord(w);
    if (t < 0)
        return list;
    // freq is a signed field; without the max a negative value would become an enormous reserve.
    if (const TIndexTypeRec* r = fHandler.PointerFromWordType(static_cast<uint32_t>(t)))
        list.reserve(static_cast<size_t>(std::max(r->freq, 0)));
    VisitTokensOf(static_cast<uint32_t>(t),
                  [&](int32_t index, const TTokensFileRec& rec) { list.push_back({{index, rec}}); });
    return list;
}

// Adds to AList and leaves what it already holds. The places grouped by text are used when the
// handler has them; otherwise each token is read and turned into a jump entry.
void TIndexLookups::AddListOfAllContextsTo(UnicodeStringView w, TIndexJumpToList& AList) {
    if (const int64_t t = WordNumberFromWord(w); t >= 0) {
        std::span<const TIndexJumpTo> grouped;
        if (fHandler.TextPlacesOfType(static_cast<uint32_t>(t), grouped)) {
            AList.insert(AList.end(), grouped.begin(), grouped.end());
            return;
        }
    }
    // Token records number texts from 1 and jump entries from 0, so text 1 becomes 0.
    for (const TTokenAndPlaceRecHolder& h : ListOfAllContextsToAWord(w))
        AList.push_back({h.data.data.file_number - 1, static_cast<uint32_t>(h.data.data.file_byte_position)});
}

// Finds a word, or a phrase of words separated by blanks, and returns a text and byte position for
// each hit. If one word of the phrase is not in the index the result is empty, as the phrase
// cannot occur.
TIndexJumpToList TIndexLookups::AllContextsOf(UnicodeStringView w) {
    TIndexJumpToList places;
    const std::vector<UnicodeString> words = SplitAtBlanks(w);
    if (words.empty())
        return places;
    std::vector<int64_t> numbers;
    for (const UnicodeString& word : words) {
        const int64_t t = WordNumberFromWord(word);
        if (t < 0)
            return places;
        numbers.push_back(t);
    }
    // The phrase is looked for at the places of its rarest word (the first of those as rare), and
    // each place found is that of its first word: the same places in the same order as a walk
    // over the first word's places would find.
    size_t anchor = 0;
    int32_t fewest = INT32_MAX;
    // The strict comparison keeps the earliest of equally rare words: frequencies 900, 12 and 12
    // make the second word the anchor.
    for (size_t k = 0; k < numbers.size(); ++k)
        if (const TIndexTypeRec* r = fHandler.PointerFromWordType(static_cast<uint32_t>(numbers[k]));
            r && r->freq < fewest) {
            fewest = r->freq;
            anchor = k;
        }
    const bool logging = LoggingIsOn();
    if (logging)
        AddToLogFile(Format(u"%s has %d contexts: ", {words[anchor], static_cast<int64_t>(std::max(fewest, 0))}));
    if (numbers.size() == 1) {
        // A frequent word's places stand ready by text (the log lists each place: it reads them).
        std::span<const TIndexJumpTo> grouped;
        if (!logging && fHandler.TextPlacesOfType(static_cast<uint32_t>(numbers[0]), grouped))
            return {grouped.begin(), grouped.end()};
        places.reserve(static_cast<size_t>(std::max(fewest, 0)));
    }
    UnicodeString log_line;
    // The records of each place's phrase are read together for a piece of the anchor's places
    // (invariant 4); a word outside the records stands at the anchor's place and is never taken.
    const size_t n = numbers.size();
    const int32_t records = fHandler.TokenFile() ? fHandler.TokenFile()->TokenEntries() : 0;
    std::vector<int32_t> around;
    std::vector<TTokensFileRec> around_recs;
    // The visitor cannot break off the walk in VisitPiecesOf, so after a failed read this flag
    // makes the remaining pieces do nothing. Places found before that are still returned.
    bool readable = true;
    VisitPiecesOf(static_cast<uint32_t>(numbers[anchor]), [&](std::span<const int32_t> piece,
                                                              std::span<const TTokensFileRec> at_recs) {
        if (!readable)
            return;
        // around holds n indices per place, so word k of place j is at j * n + k. With three
        // words, the second as anchor, place 50 gives 49, 50, 51.
        around.clear();
        if (n > 1)
            for (const int32_t index_place : piece)
                for (size_t k = 0; k < n; ++k) {
                    const int64_t i = static_cast<int64_t>(index_place) - static_cast<int64_t>(anchor) +
                                      static_cast<int64_t>(k);
                    around.push_back(i >= 0 && i < records ? static_cast<int32_t>(i) : index_place);
                }
        if (n > 1 && !fHandler.TokenFile()->ReadTokenRecsAt(around, around_recs)) {
            readable = false;
            return;
        }
        for (size_t j = 0; j < piece.size(); ++j) {
            // The phrase would start before the first record, so there is no first word to test.
            const int32_t first = piece[j] - static_cast<int32_t>(anchor);
            if (first < 0)
                continue;
            // The anchor's own record was already read with the piece. For a single word
            // around_recs stays empty, and only this branch can be taken.
            const auto word_at = [&](size_t k) -> const TTokensFileRec& {
                return k == anchor ? at_recs[j] : around_recs[j * n + k];
            };
            const TTokensFileRec& start = word_at(0);
            // When the first word is the anchor its type is already known, so the test is needed
            // only for another anchor.
            if (anchor != 0 && TypeRecWithoutTextMarker(start.word_type_number) != numbers[0])
                continue;
            if (logging)
                log_line += Format(u"%.6x,", {static_cast<uint32_t>(start.file_byte_position)});
            // Invariant 1: each later word must be the next token of the same text, and the word
            // before it must not end its text.
            bool match = true;
            const TTokensFileRec* previous = &start;
            for (size_t k = 1; k < n && match; ++k) {
                const TTokensFileRec& rec = word_at(k);
                match = !TypeRecIsTextEnd(previous->word_type_number) &&
                        static_cast<int64_t>(first) + static_cast<int64_t>(k) < records &&
                        rec.file_number == start.file_number &&
                        TypeRecWithoutTextMarker(rec.word_type_number) == numbers[k];
                previous = &rec;
            }
            if (match)
                places.push_back({start.file_number - 1, static_cast<uint32_t>(start.file_byte_position)});
        }
    });
    if (logging && !log_line.empty())
        AddToLogFile(log_line);
    return places;
}

// Avoids a copy where it can. The span returned points either at the handler's grouped places,
// with own left empty, or into own, so the caller must keep own alive and unchanged while using
// it.
std::span<const TIndexJumpTo> TIndexLookups::PlacesOf(UnicodeStringView w, TIndexJumpToList& own) {
    own.clear();
    // As AllContextsOf: a single word, unless the log is to list each of its places.
    if (const std::vector<UnicodeString> words = SplitAtBlanks(w); words.size() == 1 && !LoggingIsOn())
        if (const int64_t t = WordNumberFromWord(words[0]); t >= 0) {
            std::span<const TIndexJumpTo> ready;
            if (fHandler.TextPlacesOfType(static_cast<uint32_t>(t), ready))
                return ready;
        }
    own = AllContextsOf(w);
    return own;
}

// Turns type numbers back into words joined by single blanks, with "*" for a wildcard. A number
// without a record gives false, and result then holds only the words before it.
bool TIndexLookups::TypeRecArrayToString(const std::vector<uint32_t>& nr, UnicodeString& result) {
    result.clear();
    MyYieldProcess();
    for (size_t i = 0; i < nr.size(); ++i) {
        UnicodeStringView word = u"*";
        if (nr[i] != kTypeSequenceWildcard) {
            const TIndexTypeRec* r = fHandler.PointerFromWordType(nr[i]);
            if (!r)
                return false;
            word = r->w;
        }
        if (i > 0)
            result += u' ';
        result += word;
    }
    return true;
}

// File numbers start at 1 and entries at 0. Without a statistics list, or with no suitable entry
// in it, file 7 is called "text 7".
UnicodeString TIndexLookups::TextName(int32_t file_number) const {
    const int32_t entry = file_number - 1;
    if (fStats && entry >= 0 && entry < fStats->Count())
        if (const auto* e = dynamic_cast<const TStatsEntry*>(fStats->GetEntry(entry)))
            return e->FullFileName();
    return Format(u"text %d", {file_number});
}

// Collects all lines in memory and writes the file in one step at the end, so a stop or a failed
// read on the way leaves the target untouched. On false the reason is in fLastError. Sentence
// lengths are included only when stats is 1.
bool TIndexLookups::ExportData(UnicodeStringView aFilename, int32_t stats, UnicodeStringView aWord) {
    fLastError.clear();
    const UnicodeString failed = Format(_QBFailedToSaveX, {aFilename});
    TTokenFileStream* tokens = fHandler.TokenFile();
    if (!tokens) {
        fLastError = failed + u": " + Format(_QBFailedToReadX, {fHandler.TokenOrderFilename()});
        return false;
    }
    const bool with_sentences = stats == 1;

    // 1. The positions of aWord, a line of them per text.
    std::vector<UnicodeString> position_lines;
    int64_t positions = 0;
    if (!aWord.empty()) {
        for (const auto& r : fHandler.TypeIndexTree.Records()) {
            if (!r || !SameWordIgnoringAsciiCase(r->w, aWord))
                continue;
            // The word's places in pieces (invariants 2 and 4).
            int32_t previous_text = -1;
            VisitTokensOf(r->word_type_num, [&](int32_t, const TTokensFileRec& rec) {
                if (rec.file_number != previous_text) {
                    // Heading and label form one element ending in ": ", so AppendNumber puts the
                    // first position right after it, unless the element is already over the line
                    // limit.
                    position_lines.push_back(TextName(rec.file_number) + UnicodeString(kLineEnd) +
                                             UnicodeString(_QBBytePositions) + u": ");
                    previous_text = rec.file_number;
                }
                AppendNumber(position_lines, rec.file_byte_position);
                ++positions;
            });
            // Only the first record that matches is exported.
            break;
        }
    }

    // 2. Text and sentence lengths from the token records in order.
    std::vector<UnicodeString> text_lines, sentence_lines;
    int64_t texts = 0, sentences = 0, text_words = 0, sentence_words = 0;
    // The count is reset even when sentences are not exported. The test for zero matters at the
    // call after the loop, when the last token has already closed its sentence.
    const auto end_sentence = [&] {
        if (with_sentences && sentence_words > 0) {
            AppendNumber(sentence_lines, sentence_words);
            ++sentences;
        }
        sentence_words = 0;
    };
    TTokensFileRecArray block;
    const int32_t n = tokens->TokenEntries();
    for (int32_t i = 0; i < n; i += kTokenRecBlock) {
        // Asked once per block, so a stop takes effect between reads and before any file is
        // written.
        if (panic_mode() >= 2) {
            fLastError = Format(_QBExportStoppedX, {aFilename});
            return false;
        }
        const int32_t count = std::min(kTokenRecBlock, n - i);
        if (!tokens->ReadSeveralTextOrderRecs(i, count, block)) {
            fLastError = failed + u": " + Format(_QBFailedToReadX, {fHandler.TokenOrderFilename()});
            return false;
        }
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t t = block[static_cast<size_t>(k)].word_type_number;
            // The end marks sit on the last word itself, so the word is counted before they are
            // tested. Five tokens with a sentence end on the third and the text end on the fifth
            // give sentences of 3 and 2 and a text of 5.
            ++text_words;
            ++sentence_words;
            if (TypeRecIsTextEnd(t)) {
                // The last sentence of a text ends with it (its marker gave way to the text end).
                end_sentence();
                AppendNumber(text_lines, text_words);
                ++texts;
                text_words = 0;
            } else if (TypeRecIsSentEnd(t)) {
                end_sentence();
            }
        }
    }
    // Tokens after the last text end still count, as one more sentence and one more text.
    end_sentence();
    if (text_words > 0) {
        AppendNumber(text_lines, text_words);
        ++texts;
    }

    // 3. The lines in order.
    std::vector<UnicodeString> out;
    out.push_back(Format(_QBNmanyTexts, {static_cast<double>(texts)}) + UnicodeString(kLineEnd) +
                  UnicodeString(_QBWordLengths) + u":");
    out.insert(out.end(), text_lines.begin(), text_lines.end());
    // A word with no positions gets no section at all, not even a heading.
    if (positions > 0) {
        out.push_back(WinUpperCased(fHandler.IndexSettings.TextSettings().LCID(), aWord) + u": " +
                      Format(_QBNmanyEntriesFound, {static_cast<double>(positions)}));
        out.insert(out.end(), position_lines.begin(), position_lines.end());
    }
    if (with_sentences) {
        out.push_back(Format(_QBNmanySentences, {static_cast<double>(sentences)}) + UnicodeString(kLineEnd) +
                      UnicodeString(_QBWordLengths) + u":");
        out.insert(out.end(), sentence_lines.begin(), sentence_lines.end());
    }
    UnicodeString text;
    for (const UnicodeString& line : out) {
        text += line;
        text += kLineEnd;
    }
    UnicodeString why;
    if (!WriteFileAtomically(aFilename, EncodeUTF16LEWithBOM(text), &why)) {
        fLastError = failed + (why.empty() ? UnicodeString() : u": " + why);
        return false;
    }
    return true;
}

// Builds the summary from the present index settings, dated today. Optional lines appear only when
// their setting is on; the direction, numbers, stop and frequency lines are there in each summary.
void TIndexLookups::MISettingsAsString(UnicodeString& result) const {
    const wordlist_index_settings_rec& s = fHandler.IndexSettings;
    std::vector<UnicodeString> lines;
    lines.push_back(DateToStr(Today()) + u": " + UnicodeString(_QBComputed) + u": " +
                    UnicodeString(_QBMutualInformation));
    lines.push_back(u"\t" + UnicodeString(s.mi_left_and_right() ? _QBToLeftAndRight : _QBOnlyToTheRight));
    if (s.mi_omit_self_pairs())
        lines.push_back(u"\t" + UnicodeString(_QBOmitIfWord1Word2));
    // "Numbers included": true when numbers are kept, the opposite of the omit flag.
    lines.push_back(u"\t" + Format(_QBXIncludedTF, {_QBNumbers, s.mi_omit_numbers() ? u"False" : u"True"}));
    if (s.mi_both_ways())
        lines.push_back(u"\t" + UnicodeString(_QBShowPairsBothWays));
    // The number of tokens removed is shown only for stop list modes 1 to 3.
    if (s.mi_stop_list_mode() >= 1 && s.mi_stop_list_mode() <= 3)
        lines.push_back(u"\t" +
                        Format(_QBNStoplistTokensRemo, {static_cast<double>(stoplist_MI_words_found)}));
    // One element holds two lines, so it carries its own line end and a second tab.
    lines.push_back(u"\t" + Format(_QBStopAt, {StopAtText(s.mi_boundary_level())}) + UnicodeString(kLineEnd) +
                    u"\t" + Format(_QBExcludingFreqHigher, {s.mi_max_working_percent()}));
    result.clear();
    // Line ends go between the elements only, so the result does not end in one, unlike the text
    // built by ExportData.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += kLineEnd;
        result += lines[i];
    }
}

void TIndexLookups::AddToItemsToProcess(UnicodeStringView word) {
    ItemsToProcess.Add(WinUpperCased(fHandler.IndexSettings.TextSettings().LCID(), word));
}

int64_t TIndexLookups::AddHeadWordToExtras(UnicodeStringView head_word, int32_t /*a_total*/) {
    return WordNumberFromWord(head_word);
}

int64_t TIndexLookups::AddVariantToExtras(UnicodeStringView lemma_variant, int32_t /*afreq*/,
                                          int64_t /*head_word_number*/) {
    return WordNumberFromWord(lemma_variant);
}

} // namespace phrasel

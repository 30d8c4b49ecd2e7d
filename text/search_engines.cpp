/*
 * Turns a buffer and one search-word item into a stream of hit events. A Prepare call stores the
 * text, its kind array and the events; SearchAndDo then compiles the item into a pattern, freezes
 * views of the buffer and options, and asks the matcher for one hit after another, passing each to
 * the found event. The running statistics and the heading state live in the engine and carry over
 * from one search to the next until ClearChunkTextStats. The quick one-word test bypasses this
 * loop and calls the matcher directly, and the list class orders collected hits by position.
 */
#include "text/search_engines.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/casing.h"
#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/logging.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

constexpr int32_t kLoggedCharacters = 50;

// Fills six places from the right, so 0x1A2B gives 001A2B, while 0x1234567 gives 1234567 in full.
// The unsigned copy makes the shifts bring in zeros, so both loops also end for a negative value,
// which comes out as 16 digits.
UnicodeString Hex6(int64_t v) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    UnicodeString s(6, u'0');
    auto u = static_cast<uint64_t>(v);
    for (int i = 5; i >= 0; --i) {
        s[static_cast<size_t>(i)] = kDigits[u & 0xF];
        u >>= 4;
    }
    for (; u != 0; u >>= 4) // wider values keep all their digits
        s.insert(s.begin(), kDigits[u & 0xF]);
    return s;
}

// The digits and sign are plain ASCII, so widening them char by char gives correct UTF-16.
UnicodeString Decimal(int64_t v) {
    const std::string s = std::to_string(v);
    return UnicodeString(s.begin(), s.end());
}

// Up to 50 characters of the buffer from index, as a log line shows them.
UnicodeString Sample(const char16_t* text, int32_t index, int32_t characters, bool show_tags) {
    UnicodeString s;
    for (int32_t i = index; i < characters && i < index + kLoggedCharacters; ++i) {
        char16_t c = text[i];
        // The two tag symbols are tested before the control-character case, so they show as
        // brackets whatever their codes are. Without show_tags the characters go out unchanged.
        if (show_tags) {
            if (c == kSymTagEnd)
                c = u'>';
            else if (c == kSymTagStart)
                c = u'<';
            else if (c < 32)
                c = u' ';
        }
        s.push_back(c);
    }
    return s;
}

} // namespace

// ---- TSearchAndDoEngine ------------------------------------------------------------------------

TSearchAndDoEngine::TSearchAndDoEngine(bool ABufferInUnicode, bool ASearchWordsInUnicode, uint32_t AnLCID,
                                       uint16_t* ABufferDetails)
    : fBufferDetails(ABufferDetails), fPreAssigned(ABufferDetails != nullptr),
      fSearchWordsInUnicode(ASearchWordsInUnicode), fBufferInUnicode(ABufferInUnicode), fLCID(AnLCID) {
    // fReady is still false here, so SearchAndDo refuses to run until a Prepare call has supplied
    // a found event; SetABuffer alone does not change that.
    ClearChunkTextStats();
}

TSearchAndDoEngine::~TSearchAndDoEngine() = default;

// Only an array the engine made itself is given up. Both pointers are cleared with it because they
// point into the vector; a caller's array and the pointers to it stay as they are.
void TSearchAndDoEngine::ReleaseOwnKinds() {
    if (!fPreAssigned) {
        fOwnKinds.clear();
        fOwnKinds.shrink_to_fit();
        fBufferDetails = nullptr;
        fBufferDetailsEnd = nullptr;
    }
}

// Keeps the pointer, not a copy, so the text must outlive its use here. A null buffer leaves a
// length of 0.
void TSearchAndDoEngine::SetABuffer(const char16_t* b) {
    ReleaseOwnKinds();
    fBuffer = b;
    fSearchStart = 0;
    fStartsInsideWord = false;
    fBuffer_Characters = 0;
    if (!b)
        return;
    fBuffer_Characters = static_cast<int32_t>(std::char_traits<char16_t>::length(b));
    const auto entries = static_cast<size_t>(fBuffer_Characters) + 2;
    if (fPreAssigned) {
        // The end pointer addresses the last entry, not one past it. A caller's array therefore
        // needs two entries more than the text has characters.
        fBufferDetailsEnd = fBufferDetails ? fBufferDetails + fBuffer_Characters + 1 : nullptr;
        return;
    }
    // For "abc" this makes 5 entries: three are classified, the two after the text stay 0, and the
    // end pointer addresses entry 4.
    fOwnKinds.assign(entries, 0);
    if (fBuffer_Characters > 0)
        GetStringTypeExNT2000(fLCID, b, static_cast<size_t>(fBuffer_Characters), fOwnKinds.data());
    fBufferDetails = fOwnKinds.data();
    fBufferDetailsEnd = fOwnKinds.data() + fBuffer_Characters + 1;
}

void TSearchAndDoEngine::PrepareForConcordancing(UnicodeStringView AFilename, const char16_t* AStartOfText,
                                                 uint16_t* ABufferDetails, uint16_t* ABufferDetailsEnd,
                                                 int32_t AComplete_file_Size, int32_t ABuffer_Characters,
                                                 uint32_t ABufferStartPosInFile, bool ASkipPunctuation,
                                                 TSearchFoundEvent ASearchFoundEvent,
                                                 TWordCountEvent AWordCountEvent) {
    fFilename = UnicodeString(AFilename);
    fComplete_file_size = AComplete_file_Size;
    fSkipAnyTags = true;
    fSkipPunctuation = ASkipPunctuation;
    FileBytePos = ABufferStartPosInFile;
    fSearchFoundEvent = std::move(ASearchFoundEvent);
    fWordCountEvent = std::move(AWordCountEvent);
    // The flag must be off before the release, or an array left over from an earlier SetABuffer
    // would be kept. The release also clears both pointers, so the caller's are stored only after
    // it.
    fPreAssigned = false;
    ReleaseOwnKinds();
    fBuffer = AStartOfText;
    fBufferDetails = ABufferDetails;
    fBufferDetailsEnd = ABufferDetailsEnd;
    fBuffer_Characters = std::max(ABuffer_Characters, 0);
    // Without a kind array the flag stays off, ScanBuffer reports no characters and a search finds
    // nothing.
    fPreAssigned = ABufferDetails != nullptr;
    fReady = static_cast<bool>(fSearchFoundEvent);
    fSearchStart = 0;
    fStartsInsideWord = false;
}

void TSearchAndDoEngine::PrepareFirst(const char16_t* ABuffer, int32_t AComplete_file_Size,
                                      uint32_t ABufferStartPosInFile, TSearchFoundEvent ASearchFoundEvent,
                                      TWordCountEvent AWordCountEvent) {
    // The file name and the tag and punctuation settings are not touched, so they keep whatever an
    // earlier call gave them. The running statistics are not reset either.
    FileBytePos = ABufferStartPosInFile;
    fSearchFoundEvent = std::move(ASearchFoundEvent);
    fWordCountEvent = std::move(AWordCountEvent);
    SetABuffer(ABuffer);
    fComplete_file_size = AComplete_file_Size;
    fReady = static_cast<bool>(fSearchFoundEvent);
}

// No Prepare method calls this, so an owner that wants counts to start at zero must do so itself.
// The number of reported hits is not affected.
void TSearchAndDoEngine::ClearChunkTextStats() {
    ThisFileChunk_Stats = TSearchStatsRec{};
    fInHeading = false;
}

void TSearchAndDoEngine::HandleAllowables(UnicodeStringView wide_allowables, bool allow_middles_at_right,
                                          bool allow_middles_at_left) {
    MyYieldProcess();
    if (!fBuffer || !fBufferDetails)
        return;
    // The kinds are changed in place, in the caller's array if there is one. Call this after the
    // buffer is set and before searching: when the engine classifies for itself, the next
    // SetABuffer rebuilds the array and the marks are lost.
    const TScanBuffer b = ScanBuffer();
    HandleMiddleChars(fBuffer, fBufferDetails, wide_allowables.data(),
                      static_cast<int32_t>(wide_allowables.size()), b.characters, true,
                      allow_middles_at_right, allow_middles_at_left);
}

void TSearchAndDoEngine::Cancel() {
    // Set before yielding, so that whatever runs during the yield already sees the cancelled
    // state.
    fCancelled = true;
    MyYieldProcess();
}

TScanBuffer TSearchAndDoEngine::ScanBuffer() const {
    TScanBuffer b;
    b.text = fBuffer;
    b.kinds = fBufferDetails;
    // One is added because the end pointer is inclusive: for 10 characters it lies 11 entries on,
    // which makes 12 entries. A missing or reversed range counts as 0.
    b.kinds_count = fBufferDetails && fBufferDetailsEnd && fBufferDetailsEnd >= fBufferDetails
                        ? static_cast<int32_t>(fBufferDetailsEnd - fBufferDetails) + 1
                        : 0;
    // Never read a character whose kind the array does not hold.
    b.characters = std::min(fBuffer_Characters, b.kinds_count);
    b.starts_inside_word = fStartsInsideWord;
    return b;
}

TScanOptions TSearchAndDoEngine::ScanOptions(bool skip_tags) const {
    TScanOptions o;
    o.skip_punctuation = fSkipPunctuation;
    o.skip_tags = skip_tags;
    // Marker counts in the chunk: sentence end [1], paragraph end [3], heading end [5], section end [7].
    for (int32_t k = 0; k < kTextUnitKinds; ++k)
        o.unit_ends_marked[static_cast<size_t>(k)] = ArrayOfTagsFound[static_cast<size_t>(2 * k + 1)] > 0;
    // The options point to the engine's own hook instead of copying it, so they must not outlive
    // the engine.
    o.unit_end_hook = fUnitEndHook ? &fUnitEndHook : nullptr;
    o.unit_end_wanted = fUnitEndWanted;
    return o;
}

int32_t TSearchAndDoEngine::PercentOfFile(int32_t hit_index) const {
    if (fComplete_file_size <= 0)
        return 0;
    // The sum is made in 64 bits so that doubling a large index cannot overflow. Hit 500 in a
    // two-byte text whose chunk starts at byte 1000 is at byte 2000, which is 25 percent of an
    // 8000-byte file.
    const int64_t bytes = static_cast<int64_t>(hit_index) * (fBufferInUnicode ? 2 : 1) + FileBytePos;
    const float percent = static_cast<float>(bytes) * 100.0f / static_cast<float>(fComplete_file_size);
    return std::clamp(static_cast<int32_t>(std::nearbyint(percent)), 0, 100);
}

TSearchPattern PatternOfItem(const new_search_word_format_rec& item, uint32_t lcid) {
    // A case-sensitive word is matched in its unchanged form only; the item itself is never
    // changed by a search.
    const bool case_sensitive = (item.flags & kSFCaseSensitive) != 0;
    const UnicodeString* copies[3] = {&item.copies[upper_copy], &item.copies[lower_copy],
                                      &item.copies[title_copy]};
    // With the flag set, "March" fills all three forms, so neither "MARCH" nor "march" is offered
    // to the matcher.
    if (case_sensitive)
        copies[0] = copies[1] = copies[2] = &item.copies[unchanged_copy];
    return TSearchPattern(*copies[0], *copies[1], *copies[2], static_cast<int32_t>(item.search_text.size()),
                          case_sensitive, (item.flags & kSFWordStart) != 0, (item.flags & kSFWordEnd) != 0, lcid);
}

bool TSearchAndDoEngine::SearchAndDo(const new_search_word_format_rec* item, int32_t item_num) {
    // The number stays set, so later calls of the overload without a number report their hits
    // under it too.
    current_search_number = item_num;
    return SearchAndDo(item);
}

bool TSearchAndDoEngine::SearchAndDo(const new_search_word_format_rec* item) {
    const bool item_missing = item == nullptr || item->search_text.empty();
    if (!fReady || !fBuffer || item_missing) {
        if (LoggingIsOn())
            AddToLogFile(UnicodeString(u"item = nil ") + (item_missing ? u"True" : u"False") +
                         u"buffer = nil " + (fBuffer ? u"False" : u"True"));
        return false;
    }
    // Both stop flags are reset here, so only a FoundEnough or Cancel made during this search can
    // end it.
    fCancelled = false;
    fChega = false;
    fLowestJumpToChanged = false;
    // Zero or a negative number means no limit.
    const int32_t hits_wanted = item->n_to_find > 0 ? item->n_to_find : INT32_MAX;
    const TSearchPattern pattern = PatternOfItem(*item, fLCID);

    // Buffer view, options and start are taken once, before the loop. A handler that calls
    // SetSearchStart affects the next search, not this one, and fSearchStart itself is not
    // advanced by searching.
    const TScanBuffer buffer = ScanBuffer();
    const TScanOptions options = ScanOptions(fSkipAnyTags);
    int32_t pos = std::min(fSearchStart, buffer.characters);
    if (LoggingIsOn() && !IsAdditionalEngine) {
        const bool case_sensitive = (item->flags & kSFCaseSensitive) != 0;
        const UnicodeString shown[3] = {item->copies[case_sensitive ? unchanged_copy : upper_copy],
                                        item->copies[case_sensitive ? unchanged_copy : lower_copy],
                                        item->copies[case_sensitive ? unchanged_copy : title_copy]};
        LogStart(*item, shown, pos);
    }

    try {
        int32_t hits_counted = 0;
        for (;;) {
            MyYieldProcess();
            // Remembers where this round began, for the log line. Once no characters are left, the
            // matcher is not called and the loop ends.
            const int32_t done = pos;
            const int32_t left = buffer.characters - done;
            TScanHit hit;
            const bool found =
                left > 0 && FindNextHit(pattern, buffer, options, pos, ThisFileChunk_Stats, fInHeading, hit);
            if (!found)
                break;
            TSearchFound_Rec rec;
            rec.start_of_text = fBuffer;
            rec.start_of_memory = fBuffer;
            rec.where_hit_started = fBuffer + hit.start;
            rec.percent_of_file = PercentOfFile(hit.start);
            rec.hit_pos_in_wchar_kinds = hit.start;
            rec.FileBytePos = FileBytePos;
            rec.exact_hit_len = hit.exact_hit_len;
            rec.hit_characters = hit.hit_characters;
            rec.search_number = current_search_number;
            rec.hit_pos_in_characters = hit.start;
            // The record gets its own copy, so the -1 marks set below never reach the running
            // statistics.
            rec.count_stats = ThisFileChunk_Stats;
            if (!fInHeading) {
                rec.count_stats.UnitNumber(tuHeading) = -1;
                rec.count_stats.PositionInUnit(tuHeading) = -1;
            }
            // Counted before the event, so HitsReported includes the current hit and also those
            // the owner rejects. Only accepted hits use up the limit: with 2 wanted and answers
            // true, false, true, the loop ends after the third hit with 3 reported.
            ++fHits_found;
            ++hits_counted;
            if (LoggingIsOn() && !IsAdditionalEngine)
                LogHit(rec, done, left);
            if (!fSearchFoundEvent(*this, rec))
                --hits_counted;
            // One character on from the hit's start, so that an overlapping hit is found too.
            pos = hit.start + 1;
            if (hits_counted >= hits_wanted || fChega || fCancelled)
                break;
        }
        // Sent also when the limit, FoundEnough or Cancel ended the loop early. It stands inside
        // the try block, so a failure in this handler is reported like one in the search.
        if (fWordCountEvent)
            fWordCountEvent(*this, ThisFileChunk_Stats);
    } catch (...) {
        // Any exception, whatever its type, is replaced by this one; its own message is not
        // carried over.
        throw ESearchProblem("problem searching " + UnicodeToUTF8(fFilename) + " for \"" +
                             UnicodeToUTF8(item->typed_in_widestr) + "\"");
    }
    return true;
}

void TSearchAndDoEngine::LogStart(const new_search_word_format_rec& /*item*/, const UnicodeString* copies,
                                  int32_t pos) const {
    UnicodeString line = u"seeking \r\n";
    for (int i = 0; i < 3; ++i)
        line += u"\"" + copies[i] + u"\"\r\n";
    line += u"and file begins \"" + Sample(fBuffer, pos, ScanBuffer().characters, false) + u"...\"";
    AddToLogFile(line);
}

// done and left describe the start of the round that found this hit, not the position after it.
void TSearchAndDoEngine::LogHit(const TSearchFound_Rec& found, int32_t done, int32_t left) const {
    const int32_t index = found.hit_pos_in_characters;
    // Built piece by piece: one long chain of temporaries trips a false -Wrestrict in GCC 12.
    UnicodeString line = u"(";
    line += Decimal(fHits_found);
    line += u") \"";
    line += Sample(fBuffer, index, ScanBuffer().characters, true);
    line += u"\" at chunk ";
    line += Hex6(FileBytePos);
    line += u"+";
    line += Hex6(index);
    line += u"= byte ";
    line += Hex6(static_cast<int64_t>(index) * 2 + FileBytePos);
    line += u"\tdone: ";
    line += Hex6(done);
    line += u"\tto go: ";
    line += Hex6(left);
    line += u"\t";
    line += Decimal(found.percent_of_file);
    line += u"% words = ";
    line += Decimal(found.count_stats.words);
    AddToLogFile(line);
}

// ---- TAdditionalSearchAndDoEngine --------------------------------------------------------------

TAdditionalSearchAndDoEngine::TAdditionalSearchAndDoEngine(bool ABufferInUnicode, bool ASearchWordsInUnicode,
                                                           uint32_t AnLCID, uint16_t* ABufferDetails)
    : TSearchAndDoEngine(ABufferInUnicode, ASearchWordsInUnicode, AnLCID, ABufferDetails) {
    IsAdditionalEngine = true;
}

// ---- TWLSearchAndDo ----------------------------------------------------------------------------

void TWLSearchAndDo::SetSearchWord(UnicodeStringView aSearchWord, TMySearchFlags AFlags) {
    // The copies are made under the locale in force now. After SetTheLCID or a change of flags the
    // word has to be set again.
    flags = AFlags;
    if (AFlags & kSFCaseSensitive) {
        search_text = lo_copy = title_copy = UnicodeString(aSearchWord);
        return;
    }
    search_text = Uppercase(aSearchWord, fLCID);
    lo_copy = Lowercase(aSearchWord, fLCID);
    // Built from the two forms just made, so it must come last.
    title_copy = TitleCaseCopy(search_text, lo_copy);
}

bool TWLSearchAndDo::QuickSearchFoundIgnoringTags() {
    auto length = static_cast<int32_t>(search_text.size());
    // A closing kSymAnyChars needs no character of its own in the text. "cat" followed by it has
    // size 4 but may still match a text of 3 characters, so only the minimum length is reduced;
    // the matcher gets the full size.
    if (!search_text.empty() && search_text.back() == kSymAnyChars)
        --length;
    if (!fBuffer || fBuffer_Characters < length || search_text.empty())
        return false;
    // The text is classified afresh into a separate array, so marks made by HandleAllowables in
    // the engine's kind array play no part here.
    fBufferPWChar.assign(static_cast<size_t>(fBuffer_Characters) + 2, 0);
    GetStringTypeExNT2000(fLCID, fBuffer, static_cast<size_t>(fBuffer_Characters), fBufferPWChar.data());
    // Local statistics and a local heading flag keep this test from disturbing the engine's
    // running state.
    TSearchStatsRec stats;
    bool in_heading = fInHeading;
    int32_t hit_characters = 0;
    int32_t exact = 0;
    const uint16_t* kinds = fBufferPWChar.data();
    const bool found =
        NewFindWantedInBuffer(
            fBuffer, fBuffer_Characters, kinds, kinds, kinds + fBuffer_Characters + 1, search_text, lo_copy,
            title_copy, static_cast<int32_t>(search_text.size()), (flags & kSFCaseSensitive) != 0,
            (flags & kSFWordStart) != 0, (flags & kSFWordEnd) != 0, fBufferInUnicode, fSkipPunctuation, false,
            hit_characters, exact, stats, in_heading, ArrayOfTagsFound[1] > 0, ArrayOfTagsFound[3] > 0,
            ArrayOfTagsFound[5] > 0, ArrayOfTagsFound[7] > 0, nullptr, fLCID) != nullptr;
    // Empties the array but keeps its memory for the next short text.
    fBufferPWChar.clear();
    return found;
}

// ---- TSearchFoundList --------------------------------------------------------------------------

void TSearchFoundList::SetBase(const TSearchFoundHolder& p, int32_t /*SortVar*/) {
    // Distances are compared instead of raw pointers, so hits from windows in different buffers
    // can be ordered together.
    fBase = p.fData.where_hit_started - p.fData.start_of_memory;
}

int32_t TSearchFoundList::Compare(const TSearchFoundHolder& item, int32_t /*SortVar*/) {
    const std::ptrdiff_t d = item.fData.where_hit_started - item.fData.start_of_memory;
    // Compares instead of returning the difference, which might not fit the 32-bit result. With a
    // base of 40, items at 12, 40 and 90 give -1, 0 and 1.
    return d == fBase ? 0 : (d < fBase ? -1 : 1);
}

} // namespace phrasel

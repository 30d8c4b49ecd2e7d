/*
 * Finds the tags of three lists in a text buffer with a parallel array of kinds, and changes both
 * in place: a kept tag gets kinds that carry its list number, an excluded tag is blanked, and a
 * translation tag becomes its one-character short form. Each list is first turned into prepared
 * records plus an index keyed by opening characters; both number the tags alike, so a changed list
 * needs both rebuilt. Text arrives in chunks, and BeginChunk supplies the positions and result
 * arrays that later steps use. These replacements keep the buffer's length, so byte positions can
 * still be worked out afterwards.
 */
#include "text/tag_handler.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "platform/charkinds.h"
#include "platform/dialogs.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "text/matcher.h"
#include "text/preparsed_cache.h"

namespace phrasel {

namespace {

void Log(UnicodeStringView text) {
    if (LoggingIsOn())
        AddToLogFile(text);
}

// Calls f with each candidate of c in ascending order until f answers true; answers whether one
// did.
template <class F> bool ForEachCandidate(const TTagStartIndex::TCandidates& c, F&& f) {
    // Stands in for a null candidate list, so that the merge below needs no special case.
    static const std::vector<int32_t> kNone;
    const std::vector<int32_t>& a = c.single ? *c.single : kNone;
    const std::vector<int32_t>& b = c.pair ? *c.pair : kNone;
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        // Merges two ascending lists by taking the smaller head: singles {2, 7} and pairs {3, 5}
        // are tried as 2, 3, 5, 7. The earlier tag of the list is therefore tried first, whichever
        // of the two holds it.
        const int32_t t = (j >= b.size() || (i < a.size() && a[i] < b[j])) ? a[i++] : b[j++];
        if (f(t))
            return true;
    }
    return false;
}

// An empty string never matches. The length is checked against n - i before comparing, so a tag
// cut off by the buffer's end is no match and nothing past n is read.
bool MatchesAt(const char16_t* text, int32_t i, int32_t n, UnicodeStringView what) {
    const auto m = static_cast<int32_t>(what.size());
    return m > 0 && m <= n - i && std::equal(what.begin(), what.end(), text + i);
}

void AddOnce(UnicodeString& chars, char16_t c) {
    if (chars.find(c) == UnicodeString::npos)
        chars.push_back(c);
}

UnicodeString UnwantedTagsOf(const textsett_rec32& settings) {
    // Start characters fill the first half and end characters the second, so the end for the start
    // at k stands at k + kIgnoreTagPairs. ConvertToTag_on_in_sw_symbols looks closers up by this
    // layout.
    UnicodeString chars(2 * kIgnoreTagPairs, u'\0');
    for (int32_t k = 0; k < kIgnoreTagPairs; ++k) {
        chars[static_cast<size_t>(k)] = settings.ignore_tag_start(k);
        chars[static_cast<size_t>(k + kIgnoreTagPairs)] = settings.ignore_tag_end(k);
    }
    return chars;
}

} // namespace

// Gives tag text a readable form for the log and the section records. Characters below 32 are
// dropped, apart from the two tag symbols, which are tested first and become brackets; the result
// can thus be shorter than length. A null pointer or a length of 0 or less gives an empty string.
UnicodeString Above32PointerToWide(const char16_t* p, int32_t length) {
    UnicodeString s;
    if (!p || length <= 0)
        return s;
    s.reserve(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = p[i];
        if (c == kSymTagEnd)
            s.push_back(u'>');
        else if (c == kSymTagStart)
            s.push_back(u'<');
        else if (c >= 32)
            s.push_back(c);
    }
    return s;
}

// ---- TTagStartIndex ------------------------------------------------------------------------------

void TTagStartIndex::Clear() {
    fStarters.clear();
    fStarters.shrink_to_fit();
    fSingles.clear();
    fPairs.clear();
    fEmpty = true;
}

// Empty strings are skipped but still counted, so a stored number is directly an index into the
// caller's records. Going through compares in order also leaves each candidate list ascending,
// which ForEachCandidate needs for its merge.
void TTagStartIndex::Build(const std::vector<UnicodeString>& compares) {
    Clear();
    for (size_t i = 0; i < compares.size(); ++i) {
        const UnicodeString& s = compares[i];
        if (s.empty())
            continue;
        const char16_t c0 = s[0];
        if (fStarters.empty())
            fStarters.assign(1024, 0);
        // One bit for each of the 65536 UTF-16 units, in 1024 words of 64 bits. "<", code 60, is
        // bit 60 of word 0; U+2028, code 8232, is bit 40 of word 128.
        fStarters[c0 >> 6] |= uint64_t{1} << (c0 & 63);
        if (s.size() == 1)
            fSingles[c0].push_back(static_cast<int32_t>(i));
        else
            fPairs[(uint32_t{c0} << 16) | s[1]].push_back(static_cast<int32_t>(i));
        fEmpty = false;
    }
}

// One-character strings are looked up by c0 alone, longer ones by c0 and c1 together. The pointers
// lead into the index itself, so they must not be used after the next Build or Clear.
TTagStartIndex::TCandidates TTagStartIndex::Candidates(char16_t c0, char16_t c1) const {
    TCandidates c;
    if (!fSingles.empty()) {
        const auto s = fSingles.find(c0);
        if (s != fSingles.end())
            c.single = &s->second;
    }
    const auto p = fPairs.find((uint32_t{c0} << 16) | c1);
    if (p != fPairs.end())
        c.pair = &p->second;
    return c;
}

// ---- TTextTagHandler -----------------------------------------------------------------------------

namespace {

// The log file the settings name (GetLogFilename). Its default lies in the user's folder, which
// is checked, and made when missing, with several system calls; a handler is made for every text
// a many-thread run reads, so the answer is kept while the stored setting and the environment
// that names the default folder stay as they were.
UnicodeString LogFilenameOfSettings() {
    // Everything the kept answer depends on. The optionals tell a variable that is not set from
    // one set to empty text, so a change between the two also leads to a new lookup.
    struct TKey {
        std::optional<UnicodeString> stored;
        std::optional<std::string> home;
        std::optional<std::string> data_home;
        bool operator==(const TKey&) const = default;
    };
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    TSettingsLibrary& library = SettingsLibrary();
    // As the getter looks at the file (not while a run holds the settings as they were).
    library.RefreshSettingsFile();
    TKey key{library.Settings().Value("general", "log_file"), variable("HOME"), variable("XDG_DATA_HOME")};
    // One answer is kept per thread, so handlers made on several threads share nothing here and
    // need no lock for it.
    thread_local std::optional<std::pair<TKey, UnicodeString>> known;
    if (known && known->first == key)
        return known->second;
    // A name not found (its folder could not be made) is looked for again next time.
    UnicodeString name = GetLogFilename();
    if (name.empty())
        known.reset();
    else
        known.emplace(std::move(key), name);
    return name;
}

} // namespace

// Notes the logging settings without applying them: ReloadTagLists compares against these notes to
// see whether a setting has changed since. The prepared records start out empty until a list is
// loaded or prepared.
TTextTagHandler::TTextTagHandler(TToolType ATool, uint32_t anLCID, uint16_t aCodepage)
    : TTagsToKeepList(ATool, anLCID, aCodepage),
      FExcludeTagList(std::make_unique<TTagsToDeleteList>(ATool, anLCID, aCodepage)) {
    textsett_rec32 settings;
    GetTextSettings(settings);
    fUnwantedTags = UnwantedTagsOf(settings);
    fLoggingSetting = GetLogging();
    fLogFileSetting = LogFilenameOfSettings();
    ResetPrepared(ttho_keep);
    ResetPrepared(ttho_exclude);
}

TTextTagHandler::~TTextTagHandler() = default;

// Expects the start characters in the first half and the end characters in the second. Shorter
// input is filled up with zeros and longer input is cut, so the size the pair lookup counts on
// stays fixed.
void TTextTagHandler::SetUnwantedTags(UnicodeStringView chars) {
    fUnwantedTags.assign(2 * kIgnoreTagPairs, u'\0');
    std::copy_n(chars.begin(), std::min(chars.size(), fUnwantedTags.size()), fUnwantedTags.begin());
}

// Empties the kept tags together with their prepared records and index; the exclude and
// translation tags stay.
void TTextTagHandler::Clear() {
    TTagsToKeepList::Clear();
    ResetPrepared(ttho_keep);
}

// Has to come before a list is prepared again, because PrepareTagRecord appends to what is there.
// The media and section flags describe kept tags, so resetting the exclude side leaves them alone.
void TTextTagHandler::ResetPrepared(TTagHandleOperation op) {
    fTags[op].clear();
    fNoWildcards[op].clear();
    fHasWildcards[op].clear();
    ftag_starter_chars[op] = op == ttho_exclude ? UnicodeString(u"<") : UnicodeString();
    ftag_ender_chars[op] = op == ttho_exclude ? UnicodeString(u">") : UnicodeString();
    fIndex[op].Clear();
    if (op == ttho_keep) {
        fHasMediaTags = false;
        fHasSectionTags = false;
    }
}

// An unprepared record goes in as an empty string. Leaving it out would shift the numbers of the
// tags after it, and a hit would lead to the wrong record.
void TTextTagHandler::IndexTags(TTagHandleOperation op) {
    std::vector<UnicodeString> compares;
    compares.reserve(fTags[op].size());
    for (const TextTagRec& rec : fTags[op])
        compares.push_back(rec.prepared ? rec.compare_stringW : UnicodeString());
    fIndex[op].Build(compares);
}

// Turns a stored tag into the parts that HandleOneTag compares. Each path appends exactly one
// record, even for an empty or unusable tag, so that a position in fTags equals the position in
// the list.
void TTextTagHandler::PrepareTagRecord(TTagHandleOperation op, const TStoredTagRec& stored, int32_t index) {
    TextTagRec rec;
    rec.FromSwapFile = stored;
    UnicodeString tag = stored.tag;
    if (tag.empty()) {
        fTags[op].push_back(std::move(rec));
        return;
    }
    rec.switch_off_wchar = tag.back();
    size_t a = tag.size(); // the opening part
    // Splits an exclude tag into its opening part and its closing text. In "<script>*</script>"
    // the ">" is at 7; the "*" after it is erased, "</" is then found at 8, so the closing text is
    // "</script>" and a is 8.
    if (op == ttho_exclude) {
        const size_t star = tag.find(u">*</", 1);
        if (star != UnicodeString::npos) {
            rec.delete_all_middle = true;
            tag.erase(star + 1, 1);
        } else if (tag.find(u"></") != UnicodeString::npos) {
            rec.delete_all_middle = true;
        }
        // Searching from 1 keeps a tag that itself begins with "</", such as "</b>", from being
        // taken for its own closing text.
        const size_t closing = tag.find(u"</", 1);
        if (closing != UnicodeString::npos) {
            rec.compare_string_restW = tag.substr(closing);
            a = closing;
        }
    }
    // In "<font color=red>" a is 16 and the space is at 5, so the 9 characters from 6 on,
    // "color=red", are the parameters. A space beyond the opening part does not count.
    const size_t space = tag.find(u' ');
    if (space != UnicodeString::npos && space + 1 < a)
        rec.parameters_stringW = tag.substr(space + 1, a - 1 - (space + 1));
    AddOnce(ftag_ender_chars[op], tag.back());
    AddOnce(ftag_starter_chars[op], tag.front());
    if (op == ttho_keep) {
        rec.is_section_tag = stored.description == u"section";
        if (stored.isMediaTag())
            fHasMediaTags = true;
        if (rec.is_section_tag)
            fHasSectionTags = true;
    }
    // From here on a wildcard is a character below 32. The position a was measured before the
    // conversion and is used after it, so this relies on the conversion keeping the length.
    rec.copy_of_tag = TagWildcardConverted(tag);
    const UnicodeString& c = rec.copy_of_tag;
    if (c[0] < 32) {
        // A tag that begins with a wildcard has nothing to be looked for by.
        Log(u"tag not used, it begins with a wildcard: " + stored.tag);
        fTags[op].push_back(std::move(rec));
        return;
    }
    size_t wildcard = UnicodeString::npos;
    for (size_t k = 1; k + 1 < a; ++k)
        if (c[k] < 32) {
            wildcard = k;
            break;
        }
    if (wildcard != UnicodeString::npos && c[wildcard] == kSymAnyChars && wildcard + 2 == a) {
        // "<name*>": a plain prefix, ended by the tag's last character.
        rec.copy_of_tag = c.substr(0, wildcard);
        // In "<name*>" a is 7 and the wildcard is at 5, so "<name" with length 5 remains. It then
        // counts as a tag without wildcards, and HandleOneTag finds its end by switch_off_wchar.
        a = wildcard;
        wildcard = UnicodeString::npos;
    }
    if (wildcard != UnicodeString::npos) {
        // For "<a*b>" the compare string is "<a" and the wildcard section is the symbol followed
        // by "b". The final ">" is in neither, as HandleOneTag searches for it separately.
        rec.compare_stringW = c.substr(0, wildcard);
        rec.tag_comparison_length = static_cast<int32_t>(wildcard);
        rec.has_tag_wildcards = true;
        rec.wildcard_widestring_section = c.substr(wildcard, a - 1 - wildcard);
        fHasWildcards[op].push_back(index);
    } else {
        rec.compare_stringW = rec.copy_of_tag.substr(0, a);
        rec.tag_comparison_length = static_cast<int32_t>(a);
        fNoWildcards[op].push_back(index);
    }
    rec.prepared = true;
    fTags[op].push_back(std::move(rec));
}

// Shortens the list itself, not just the prepared records. The limit bounds the tag number that
// CheckBufferForTagFileMarkup adds to kKindFirstKeptTag and stores in 16 bits.
void TTextTagHandler::CapTagsToKeep() {
    const int32_t count = Count();
    if (count <= kMaxTagsToKeep)
        return;
    fItems.resize(static_cast<size_t>(kMaxTagsToKeep));
    // A partner among the removed tags would be an index past the end of the list, so such links
    // are cut.
    for (int32_t i = 0; i < kMaxTagsToKeep; ++i)
        if (GetPartner(i) >= kMaxTagsToKeep)
            SetPartner(i, -1);
    const UnicodeString text = Format(_QBTooManyTagsToKeep, {count, kMaxTagsToKeep});
    Log(text);
    TDialogRequest request;
    request.Caption = UnicodeString(_QBWarning);
    request.Text = text;
    request.Type = TMsgDlgType::Warning;
    request.Buttons = mbOK;
    FormCentredMessageDlg(request);
}

// The cap comes first so that Count() already gives the shortened list; the index comes last
// because it is built from the finished records.
void TTextTagHandler::PrepareTagsToKeep() {
    CapTagsToKeep();
    ResetPrepared(ttho_keep);
    fTags[ttho_keep].reserve(static_cast<size_t>(Count()));
    for (int32_t i = 0; i < Count(); ++i)
        PrepareTagRecord(ttho_keep, GetTagData(i), i);
    IndexTags(ttho_keep);
}

void TTextTagHandler::PrepareTagsToExclude() {
    ResetPrepared(ttho_exclude);
    const TTagsToDeleteList& list = *FExcludeTagList;
    fTags[ttho_exclude].reserve(static_cast<size_t>(list.Count()));
    for (int32_t i = 0; i < list.Count(); ++i)
        PrepareTagRecord(ttho_exclude, list.GetTagData(i), i);
    IndexTags(ttho_exclude);
}

// Skipped entries shift the numbering against AList, so the strings and the records are filled
// side by side: a candidate number is an index into fArrayOfTranslationTagfileTags, not into
// AList. A kind worked out here goes into the copy, and AList keeps its own.
void TTextTagHandler::PrepareTranslationTags(const TTagsToTranslateList& AList) {
    fArrayOfTranslationTagfileTags.clear();
    fArrayOfTranslationTagfileTags.reserve(static_cast<size_t>(AList.Count()));
    std::vector<UnicodeString> compares;
    for (int32_t i = 0; i < AList.Count(); ++i) {
        TTranslateTagRec rec = AList.GetTranslateData(i);
        if (rec.long_form.empty())
            continue;
        // Kind 0 marks the end of a kind array: a short form must never get it.
        if (rec.short_C1 == 0)
            rec.short_C1 = CharKindsOf(rec.short_form, LCID());
        compares.push_back(rec.long_form);
        fArrayOfTranslationTagfileTags.push_back(std::move(rec));
    }
    fTranslationIndex.Build(compares);
}

// The records are prepared even after a failed load, so that they match whatever the list then
// holds. The two loaders below do the same.
bool TTextTagHandler::LoadFromSwapFile(UnicodeString* error) {
    fHasSectionTags = false;
    fHasMediaTags = false;
    const bool ok = LoadFromTempFile(error);
    PrepareTagsToKeep();
    return ok;
}

bool TTextTagHandler::LoadExcludeTagListFromSwapFile(UnicodeString* error) {
    const bool ok = FExcludeTagList->LoadFromTempFile(error);
    PrepareTagsToExclude();
    return ok;
}

bool TTextTagHandler::LoadTranslationTagsFromSwapFile(TTagsToTranslateList& AList, UnicodeString* error) {
    const bool ok = AList.LoadFromTempFile(error);
    PrepareTranslationTags(AList);
    return ok;
}

// Replaces characters given through SetUnwantedTags with those of the settings.
void TTextTagHandler::LoadCurrentTextMarkers() {
    textsett_rec32 settings;
    GetTextSettings(settings);
    fOnlyParts.LoadFromSettings();
    fUnwantedTags = UnwantedTagsOf(settings);
    LoadTextMarkers(settings, fArrayOfTextMarkers);
}

// The log is brought up to date first, so that load errors further down go to the file now chosen.
// A list is touched only when its modified flag is set; one no longer wanted is emptied and its
// records reset, or its old tags would go on matching. A failed load is logged and the remaining
// lists are still handled.
void TTextTagHandler::ReloadTagLists(TTagsToTranslateList& AList) {
    // The runtime's switch follows the settings only when they changed: the switch may have been
    // set otherwise since (the command line's /log names its own file).
    const bool logging = GetLogging();
    UnicodeString log_name = GetLogFilename();
    if (logging != fLoggingSetting || log_name != fLogFileSetting) {
        SetLogFilename(log_name);
        SetLoggingOn(logging && !log_name.empty());
        fLoggingSetting = logging;
        fLogFileSetting = std::move(log_name);
    }

    LoadCurrentTextMarkers();
    UnicodeString error;
    if (GetTagsExcludeModified()) {
        if (GetTagsExcludeWanted()) {
            if (!LoadExcludeTagListFromSwapFile(&error))
                Log(error);
        } else {
            FExcludeTagList->Clear();
            PrepareTagsToExclude();
        }
    }
    if (GetTagModified()) {
        if (GetTagsWanted()) {
            if (!LoadFromSwapFile(&error))
                Log(error);
        } else {
            Clear();
        }
        KeepTagsReloaded();
    }
    if (GetTagTranslateModified()) {
        if (GetTagsTranslateWanted()) {
            if (!LoadTranslationTagsFromSwapFile(AList, &error))
                Log(error);
        } else {
            AList.Clear();
            PrepareTranslationTags(AList);
        }
    }
}

// Condenses the prepared tags, the unwanted characters, the markers and the select-within settings
// into one number. Counts go in ahead of the records, so moving a tag from one list to another
// changes the input. A new field that affects marking must be added here too, or setups differing
// only in it get the same value.
uint64_t TTextTagHandler::MarkupFingerprint() const {
    TFingerprint f;
    for (const TTagHandleOperation op : {ttho_keep, ttho_exclude}) {
        f.AddValue(static_cast<uint64_t>(fTags[op].size()));
        for (const TextTagRec& rec : fTags[op]) {
            f.AddValue(rec.prepared);
            f.Add(rec.compare_stringW);
            f.Add(rec.compare_string_restW);
            f.Add(rec.wildcard_widestring_section);
            f.AddValue(rec.switch_off_wchar);
            f.AddValue(rec.tag_comparison_length);
            f.AddValue(rec.has_tag_wildcards);
            f.AddValue(rec.is_section_tag);
            f.AddValue(rec.FromSwapFile.isMediaTag());
        }
    }
    f.AddValue(static_cast<uint64_t>(fArrayOfTranslationTagfileTags.size()));
    for (const TTranslateTagRec& rec : fArrayOfTranslationTagfileTags) {
        f.AddValue(rec.short_form);
        f.AddValue(rec.short_C1);
        f.Add(rec.long_form);
    }
    f.Add(fUnwantedTags);
    for (const TextMarkerTagrec& m : fArrayOfTextMarkers) {
        f.Add(m.tag);
        f.Add(m.tag_wildcards);
        f.Add(m.tag_end);
        f.AddValue(m.tag_wildcard_pos);
        f.AddValue(m.tag_comparison_length);
        f.AddValue(m.auto_process);
    }
    f.AddValue(fOnlyParts.HandlingOnlyPartsOfText());
    f.AddValue(fOnlyParts.CutStartOfTextLine());
    for (int32_t i = 1; i <= kTextSelectRecords; ++i) {
        const TTextSelectRec& r = fOnlyParts.SelectWithin(i);
        f.Add(r.Bytes(), r.Size());
    }
    return f.Value();
}

// ---- The steps ---------------------------------------------------------------------------------

void TTextTagHandler::BeginChunk(const TMarkupChunk& chunk) {
    // The chunk record is copied, but not what its pointers lead to, so the text, offsets and
    // result arrays must outlive the steps that follow.
    fChunk = chunk;
    fFileBytePos = chunk.file_byte_pos;
    fUse_Unicode = chunk.use_unicode;
    // A stretch of the select-within settings that is open at a chunk's end goes on in the next.
    fOnlyPartsState.BeginChunk(chunk.chunk_number == 0, chunk.last_chunk);
}

bool TTextTagHandler::HandleOnlyPartsOfText(char16_t* text, uint16_t* kinds, int32_t characters) {
    if (!text || !kinds || characters <= 0)
        return false;
    return fOnlyParts.HandleOnlyPartsOfText(text, kinds, characters, fOnlyPartsState);
}

void TTextTagHandler::CheckBufferForTextMarkerTags(char16_t* text, uint16_t* kinds, int32_t characters) {
    // Without an array in the chunk the results go to a spare one, so there is a target in either
    // case. An empty buffer still clears it, or results of an earlier chunk would remain.
    TTagsFoundArray& found = fChunk.markers_found ? *fChunk.markers_found : fSpareMarkersFound;
    if (!text || !kinds || characters <= 0) {
        found.fill(0);
        return;
    }
    // The qualified name is needed to reach the free function, which the member of the same name
    // hides.
    phrasel::CheckBufferForTextMarkerTags(fArrayOfTextMarkers, text, kinds, characters, found, fUse_Unicode,
                                          fChunk.sentence_ends_wanted);
}

void TTextTagHandler::BlankUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text,
                                        uint16_t* kinds, int32_t characters, int32_t span_limit) {
    if (text && kinds && characters > 0)
        phrasel::BlankUnwantedTags(switch_on, switch_off, text, kinds, characters, span_limit);
}

void TTextTagHandler::MarkUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text,
                                       uint16_t* kinds, int32_t characters, int32_t span_limit) {
    if (text && kinds && characters > 0)
        phrasel::MarkUnwantedTags(switch_on, switch_off, text, kinds, characters, span_limit);
}

void TTextTagHandler::ClearArrayOfTagsPresent() {
    if (fChunk.markers_found)
        fChunk.markers_found->fill(0);
    fSpareMarkersFound.fill(0);
}

// index counts from text, which may point into the middle of the chunk; base makes it count from
// the chunk's start. A pointer outside the chunk is treated as that start. Without an offset table
// the width is fixed: a chunk at byte 100 in Unicode, with text 10 characters in and index 5,
// gives 100 + 15 * 2 = 130.
int64_t TTextTagHandler::BytePositionOf(const char16_t* text, int32_t index) const {
    int64_t base = 0;
    if (fChunk.text && text >= fChunk.text && text < fChunk.text + fChunk.characters)
        base = text - fChunk.text;
    const int64_t i = base + index;
    if (fChunk.offsets)
        return fChunk.offsets->ByteOffset(static_cast<int32_t>(i));
    return fFileBytePos + i * (fUse_Unicode ? 2 : 1);
}

int32_t TTextTagHandler::HandleOneTag(TTagHandleOperation op, int32_t t, char16_t* text, uint16_t* kinds,
                                      int32_t i, int32_t n, int32_t limit) {
    // The answer is the number of characters the tag covers from i on, or 0 when it does not fit,
    // and then the caller tries the next candidate.
    const TextTagRec& tag = fTags[op][static_cast<size_t>(t)];
    const int32_t m = tag.tag_comparison_length;
    if (!tag.prepared || !MatchesAt(text, i, n, tag.compare_stringW))
        return 0;
    if (tag.has_tag_wildcards && !TagWildcardsFit(text, i + m, n, tag.wildcard_widestring_section))
        return 0;
    int32_t length = 0;
    if (op == ttho_exclude && !tag.compare_string_restW.empty()) {
        const int32_t from = i + m;
        // An earlier search from this place or before it found no closing text, so another is
        // pointless. Without this, each unclosed opening tag would cost a scan to the end of the
        // buffer.
        if (from >= fClosingMissingFrom[static_cast<size_t>(t)])
            return 0;
        const int32_t closing = FastStrPosW(text, n, tag.compare_string_restW, from);
        if (closing < 0) {
            // No later occurrence can find it either.
            fClosingMissingFrom[static_cast<size_t>(t)] = from;
            return 0;
        }
        // For "<b>x</b>" at 0 the closing text is at 4 and is 4 long, which gives 8. The span
        // limit does not apply to this branch.
        length = closing + static_cast<int32_t>(tag.compare_string_restW.size()) - i;
    } else {
        // The tag runs through its closing character, which must lie within the span limit (an
        // exclude tag without a closing part is removed alone, like a kept tag is marked).
        const int32_t window = std::min(n - i, limit);
        // Starts at the last compared character, because a string such as "<b>" already holds its
        // closer: m is 3, k begins at i + 2 and the length is 3. For a one-character tag the lower
        // bound of 1 keeps the opening character from serving as its own closer.
        for (int32_t k = i + std::max(1, m - 1); k < i + window; ++k)
            if (text[k] == tag.switch_off_wchar) {
                length = k - i + 1;
                break;
            }
    }
    if (length <= 0)
        return 0;
    // The callback can change the length or refuse the match with 0 or less. A longer answer is
    // cut at n, so that the caller's fills stay inside the buffer.
    if (fTagFoundHandler) {
        length = fTagFoundHandler(kinds, text, text + i, length, fUse_Unicode, tag);
        if (length <= 0)
            return 0;
        length = std::min(length, n - i);
    }
    return length;
}

int32_t TTextTagHandler::CheckBufferForTagFileMarkup(TTagHandleOperation operation,
                                                     bool Storing_Section_Positions, char16_t* fStartOfText,
                                                     uint16_t* wchars, int32_t aTag_clearingLimit,
                                                     int32_t n_characters) {
    const TTagHandleOperation op = operation == ttho_exclude ? ttho_exclude : ttho_keep;
    if (LoggingIsOn())
        AddToLogFile(u"tag starter : \"" +
                     Above32PointerToWide(ftag_starter_chars[op].data(),
                                          static_cast<int32_t>(ftag_starter_chars[op].size())) +
                     u"\"");
    if (ftag_starter_chars[op].empty() || fIndex[op].Empty() || !fStartOfText || !wchars || n_characters <= 0)
        return 0;
    const bool keep = op == ttho_keep;
    // Storing is a pass for media and section tags alone; other kept tags are passed over and get
    // no kinds in it.
    const bool storing = keep && Storing_Section_Positions;
    if (storing && !fHasMediaTags && !fHasSectionTags)
        return 0;
    // The noted places belong to one buffer, so they are reset for each call; INT32_MAX means that
    // no search has failed yet.
    if (!keep)
        fClosingMissingFrom.assign(fTags[op].size(), INT32_MAX);

    char16_t* text = fStartOfText;
    uint16_t* kinds = wchars;
    const int32_t n = n_characters;
    const TTagStartIndex& index = fIndex[op];
    const std::vector<TextTagRec>& tags = fTags[op];
    int32_t blanked = 0;
    int32_t i = 0;
    while (i < n) {
        const char16_t c0 = text[i];
        if (!index.IsStarter(c0)) {
            ++i;
            continue;
        }
        const char16_t c1 = i + 1 < n ? text[i + 1] : u'\0';
        int32_t length = 0;
        // The first tag that fits wins, by list order and not by length: with "<b*>" ahead of
        // "<br>", the text "<br>" gets the number of "<b*>".
        ForEachCandidate(index.Candidates(c0, c1), [&](int32_t t) {
            const TextTagRec& tag = tags[static_cast<size_t>(t)];
            const bool media_or_section = tag.is_section_tag || tag.FromSwapFile.isMediaTag();
            if (storing && !media_or_section)
                return false;
            length = HandleOneTag(op, t, text, kinds, i, n, aTag_clearingLimit);
            if (length <= 0)
                return false;
            if (keep) {
                // The text of a kept tag stays as it is; subtracting kKindFirstKeptTag from the
                // kind gives the tag's number back.
                std::fill_n(kinds + i, length, static_cast<uint16_t>(kKindFirstKeptTag + t));
            } else {
                // Blanks instead of a removal keep the following characters in place, which
                // BytePositionOf depends on.
                std::fill_n(text + i, length, u' ');
                std::fill_n(kinds + i, length, kKindNotText);
                ++blanked;
            }
            if (storing && media_or_section && fChunk.section_starts) {
                TSectionTagRec rec;
                rec.tag = Above32PointerToWide(text + i, length);
                rec.byte_position = BytePositionOf(text, i);
                if (LoggingIsOn())
                    AddToLogFile(Format(u"%s at %d", {rec.tag, rec.byte_position}));
                fChunk.section_starts->Add(std::move(rec));
            }
            return true;
        });
        // Steps over the whole tag, so a tag start inside it is not looked at.
        i += length > 0 ? length : 1;
    }
    if (LoggingIsOn())
        AddToLogFile(Format(u"%d blanked", {blanked}));
    if (storing && fChunk.section_starts)
        fChunk.section_starts->SortSectionTags();
    return 0;
}

int32_t TTextTagHandler::CheckBufferForTranslationTags(char16_t* fStartOfText, uint16_t* p,
                                                       int32_t n_characters) {
    if (!fStartOfText || !p || n_characters <= 0 || fTranslationIndex.Empty())
        return 0;
    char16_t* text = fStartOfText;
    const int32_t n = n_characters;
    int32_t replaced = 0;
    int32_t i = 0;
    while (i < n) {
        const char16_t c0 = text[i];
        // Markup (a kept or marked tag) is left as it is.
        if (!fTranslationIndex.IsStarter(c0) || (p[i] & kKindNotText) != 0) {
            ++i;
            continue;
        }
        const char16_t c1 = i + 1 < n ? text[i + 1] : u'\0';
        int32_t length = 0;
        ForEachCandidate(fTranslationIndex.Candidates(c0, c1), [&](int32_t t) {
            const TTranslateTagRec& rec = fArrayOfTranslationTagfileTags[static_cast<size_t>(t)];
            if (!MatchesAt(text, i, n, rec.long_form))
                return false;
            length = static_cast<int32_t>(rec.long_form.size());
            // A long form of 8 characters, such as "&eacute;", becomes its short form and 7 blanks
            // marked as not text, so nothing after it moves.
            text[i] = rec.short_form;
            p[i] = rec.short_C1;
            std::fill_n(text + i + 1, length - 1, u' ');
            std::fill_n(p + i + 1, length - 1, kKindNotText);
            ++replaced;
            return true;
        });
        i += length > 0 ? length : 1;
    }
    return replaced;
}

TStringIntAndBoolean TTextTagHandler::ProcessedMediaTags(UnicodeStringView aTag,
                                                         UnicodeStringView source_text_filename,
                                                         int32_t lines_per_row) {
    return phrasel::ProcessedMediaTags(aTag, source_text_filename, lines_per_row, LCID(), Codepage());
}

// ---- TPhraselTextTagHandler ----------------------------------------------------------------------

void TPhraselTextTagHandler::ConvertToTag_on_in_sw_symbols() {
    // Fits the kept tags to text whose tag delimiters are the two symbols: "<b>" is then looked
    // for as start symbol, "b", end symbol. PrepareTagsToKeep rebuilds the records with plain
    // characters, so this has to be repeated after it. The exclude tags keep their plain
    // delimiters.
    ftag_starter_chars[ttho_keep] = UnicodeString(1, kSymTagStart);
    ftag_ender_chars[ttho_keep] = UnicodeString(1, kSymTagEnd);
    const UnicodeString delimiters = UnwantedTags();
    for (TextTagRec& rec : fTags[ttho_keep]) {
        if (!rec.prepared || rec.compare_stringW.empty())
            continue;
        // The end delimiter of the ignore-tag pair that this tag starts with.
        const char16_t first = rec.FromSwapFile.tag.empty() ? u'\0' : rec.FromSwapFile.tag[0];
        // With a pair of "[" and "]", the tag "[b]" gets "]" as its closer; a tag that starts with
        // no pair's start character keeps ">".
        char16_t closer = u'>';
        for (int32_t k = 0;
             k < kIgnoreTagPairs && k + kIgnoreTagPairs < static_cast<int32_t>(delimiters.size()); ++k)
            if (first != 0 && delimiters[static_cast<size_t>(k)] == first) {
                closer = delimiters[static_cast<size_t>(k + kIgnoreTagPairs)];
                break;
            }
        rec.compare_stringW[0] = kSymTagStart;
        char16_t& last = rec.compare_stringW.back();
        // A prefix such as "<name" ends in a letter that must stay, so only a real closer is
        // replaced. The size test protects a one-character string, whose sole character has just
        // become the start symbol.
        if (rec.compare_stringW.size() > 1 && (last == u'>' || (closer != 0 && last == closer)))
            last = kSymTagEnd;
        rec.switch_off_wchar = kSymTagEnd;
    }
    // The first characters have changed, so the old index would still look for the plain ones.
    IndexTags(ttho_keep);
}

} // namespace phrasel

// The collocates of the concordance lines (see collocates.h). Columns of the list:
//   0 row number + 1, 1 the word (prefix and suffix around it), 2 the search word ("With"),
//   3 association, 4 the set column, 5 texts, 6 total, 7 total left, 8 total right,
//   9 on one column per position from the left span code to the right one, then computed columns.

#include "engine/collocates.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <exception>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "engine/block_counting_thread.h"
#include "engine/conc_entry.h"
#include "engine/conc_lines.h"
#include "engine/derived_lists.h"
#include "engine/run_workers.h"
#include "engine/stretch_threads.h"
#include "platform/casing.h"
#include "platform/charkinds.h"
#include "platform/compare.h"
#include "platform/custom_sort.h"
#include "platform/lemmatiser.h"
#include "platform/markup_strings.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "text/search_words.h"

namespace phrasel {

namespace {

// The position code of the node and "no position".
constexpr int32_t kNodeCode = 50;
constexpr int32_t kNoPosition = 102;
// The word cloud's association values are scaled by this.
constexpr float kCloudAssociationScale = 40;

// Whether the collocates' stop list (the lemmatiser's list 2 of the tool) has been loaded.
bool& StopListLoaded() {
    // The flag is one for the whole process and not one per list, so a list loaded for the first
    // computation serves the later ones.
    static bool loaded = false;
    return loaded;
}

TCollocateDocumentFace& CheckedDocument(TCollocateDocumentFace* patrao) {
    if (!patrao)
        throw std::invalid_argument("a collocate list needs its document");
    return *patrao;
}

// One letter or digit anywhere is enough, and an empty text gives false.
// SearchWordMayBeSpeltInTheLine relies on this to leave out search texts made of wildcards or
// punctuation alone.
bool ContainsAlphanumCharacter(UnicodeStringView text, uint32_t lcid) {
    return std::any_of(text.begin(), text.end(), [lcid](char16_t c) {
        return (CharKindsOf(c, lcid) & (C1_ALPHA | C1_DIGIT)) != 0;
    });
}

void ReadInt32s(TQBStream& Stream, std::vector<int32_t>& into, const char* what) {
    // The count comes from the file, so it is passed to CheckCountFits before the vector is sized
    // by it and before the cast to size_t, which would turn a negative count into a huge one.
    const int32_t n = Stream.ReadInt32();
    Stream.CheckCountFits(n, sizeof(int32_t), what);
    into.resize(static_cast<size_t>(n));
    for (int32_t& v : into)
        v = Stream.ReadInt32();
}

void WriteInt32s(TQBStream& Stream, std::span<const int32_t> values) {
    Stream.WriteInt32(static_cast<int32_t>(values.size()));
    for (int32_t v : values)
        Stream.WriteInt32(v);
}

// The result is null for a null parent and for a parent of another class, so callers test it
// before they ask the list for its document's search words.
TCollocateList* CollocateListOf(TQBBaseDataClass* parent) {
    return dynamic_cast<TCollocateList*>(parent);
}

} // namespace

void ResetCollocateStopListForTests() {
    StopListLoaded() = false;
}

// ---- The record ------------------------------------------------------------------------------------

TCollocateRecordBytes EncodeCollocateRecord(const TCollocateEntryRec32& rec) {
    // The offsets are the stored layout and must agree one for one with DecodeCollocateRecord.
    // Offsets 28 to 47 and 68 to 71 belong to no field here. The texts and the position counts are
    // not part of the record; SaveToStream writes them after it.
    TCollocateRecordBytes b;
    b.Set<float>(0, rec.association);
    b.Set<int32_t>(4, rec.max_position_freq);
    b.Set<int32_t>(8, rec.total);
    b.Set<int32_t>(12, rec.total_left);
    b.Set<int32_t>(16, rec.total_right);
    b.Set<int32_t>(20, rec.texts);
    b.Set<int32_t>(24, rec.sw_number);
    b.Set<int32_t>(48, rec.lemma_total);
    b.Set<int32_t>(52, rec.lemma_total_left);
    b.Set<int32_t>(56, rec.lemma_total_right);
    b.Set<int32_t>(60, rec.lemma_texts);
    b.Set<int32_t>(64, rec.lemma_max_position_freq);
    b.SetBool(72, rec.is_lemmatised);
    // The reserved bytes are carried through as they were read, so loading a list and saving it
    // again does not change them.
    for (size_t i = 0; i < rec.reserved73.size(); ++i)
        b.Set<uint8_t>(73 + i, rec.reserved73[i]);
    const TCollocateEntryRec32::TReservedBytes& reserved = rec.reserved80.get();
    for (size_t i = 0; i < reserved.size(); ++i)
        b.Set<uint8_t>(80 + i, reserved[i]);
    return b;
}

// This undoes EncodeCollocateRecord, field by field. It sets only what the fixed record holds; the
// words, the search word and the frequencies in rec are left for the caller, which reads them from
// the stream afterwards.
void DecodeCollocateRecord(const TCollocateRecordBytes& b, TCollocateEntryRec32& rec) {
    rec.association = b.Get<float>(0);
    rec.max_position_freq = b.Get<int32_t>(4);
    rec.total = b.Get<int32_t>(8);
    rec.total_left = b.Get<int32_t>(12);
    rec.total_right = b.Get<int32_t>(16);
    rec.texts = b.Get<int32_t>(20);
    rec.sw_number = b.Get<int32_t>(24);
    rec.lemma_total = b.Get<int32_t>(48);
    rec.lemma_total_left = b.Get<int32_t>(52);
    rec.lemma_total_right = b.Get<int32_t>(56);
    rec.lemma_texts = b.Get<int32_t>(60);
    rec.lemma_max_position_freq = b.Get<int32_t>(64);
    rec.is_lemmatised = b.GetBool(72);
    for (size_t i = 0; i < rec.reserved73.size(); ++i)
        rec.reserved73[i] = b.Get<uint8_t>(73 + i);
    // The bytes are gathered in a local array and assigned in one go, as reserved80 is a wrapped
    // value that is read through get() and not an array to be filled in place.
    TCollocateEntryRec32::TReservedBytes reserved{};
    for (size_t i = 0; i < reserved.size(); ++i)
        reserved[i] = b.Get<uint8_t>(80 + i);
    rec.reserved80 = reserved;
}

// ---- The entry -----------------------------------------------------------------------------------

TCollocateEntry::TCollocateEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TCollocateEntry::TCollocateEntry(TQBBaseDataClass* AParent, TCollocateEntryRec32 d, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(d)) {}

float TCollocateEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    // The figure belongs to the list, which knows the columns, so the entry passes the question
    // on. An entry without a parent answers 0.
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0;
}

UnicodeString TCollocateEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) {
    if (ColNum == 1)
        return data.w;
    return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
}

void TCollocateEntry::SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value,
                                       bool use_Unicode) {
    if (ColNum == 1)
        data.w = UnicodeString(Value);
    else
        TQBBaseListObject::SetAWordAsString(RowNum, ColNum, Value, use_Unicode);
}

UnicodeString TCollocateEntry::GetAPrefixAsString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? data.prefix.get() : UnicodeString();
}

void TCollocateEntry::SetAPrefixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                         bool /*use_Unicode*/) {
    if (ColNum == 1)
        data.prefix = UnicodeString(Value);
}

UnicodeString TCollocateEntry::GetASuffixAsWideString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? data.suffix.get() : UnicodeString();
}

void TCollocateEntry::SetASuffixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                         bool /*use_Unicode*/) {
    if (ColNum == 1)
        data.suffix = UnicodeString(Value);
}

int32_t TCollocateEntry::MyWordLength(bool /*use_Unicode*/) {
    return WordCharacters(data.w);
}

// A lemma_total of 0 is what LemmaFiguresOf takes as "no lemma", so clearing sends sorts back to
// the row's own figures. Those own figures and is_lemmatised are not touched.
void TCollocateEntry::ClearLemmaData() {
    data.lemma_freqs.reset();
    data.lemma_total = 0;
    data.lemma_total_left = 0;
    data.lemma_total_right = 0;
    data.lemma_texts = 0;
    data.lemma_max_position_freq = 0;
}

// Three things depend on the version. Up to 10 the old head is read and converted. From 11 the
// fixed record is read, then the texts and frequencies. From 12 the search word is stored too, and
// above 12 also the lemma figures. A file of version 12 thus has its own search words but no lemma
// frequencies.
bool TCollocateEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    TCollocateList* list = CollocateListOf(Parent);
    const int32_t V = Parent ? Parent->VersionBeingRead() : kCollocateListVersion;
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        // All is read into a local record that is moved into data only at the end, so a stream
        // that breaks off leaves the entry as it was and the method returns false.
        TCollocateEntryRec32 r;
        if (V <= 10) {
            TOldCollocateEntryHead old;
            if (!ReadOldCollocateEntryHead(Stream, use_Unicode, codepage, V, old))
                return false;
            r.association = old.association();
            r.max_position_freq = old.max_position_freq();
            r.total = old.total();
            r.total_left = old.total_left();
            r.total_right = old.total_right();
            r.w = std::move(old.w);
            r.freqs = old.freqs;
            r.sw_number = old.sw_number;
            r.texts = old.texts;
            r.search_word = list ? list->DocumentSearchWordText(r.sw_number) : UnicodeString();
        } else {
            TCollocateRecordBytes bytes;
            Stream.ReadBuffer(bytes.Bytes(), kCollocateHeadSize);
            // The lemma part and the tail go to their own offsets in the record, not directly
            // after the head, because the record has bytes between the parts that are not stored.
            if (V > 12) {
                Stream.ReadBuffer(bytes.Bytes() + kCollocateLemmaOffset, kCollocateLemmaSize);
                Stream.ReadBuffer(bytes.Bytes() + kCollocateTailOffset, kCollocateTailSize);
            }
            DecodeCollocateRecord(bytes, r);
            r.w = ReadEntryText(Stream, use_Unicode, codepage);
            r.prefix = ReadEntryText(Stream, use_Unicode, codepage);
            r.suffix = ReadEntryText(Stream, use_Unicode, codepage);
            // Before version 12 only the number of the search word was stored, so the text is
            // taken from the document's search words; it is empty when the entry has no collocate
            // list as its parent.
            if (V >= 12)
                r.search_word = ReadAString(Stream);
            else
                r.search_word = list ? list->DocumentSearchWordText(r.sw_number) : UnicodeString();
            std::vector<int32_t> freqs;
            ReadInt32s(Stream, freqs, "collocate frequencies");
            r.freqs = freqs;
            if (V > 12) {
                std::vector<int32_t> lemma_freqs;
                ReadInt32s(Stream, lemma_freqs, "collocate lemma frequencies");
                r.lemma_freqs = std::move(lemma_freqs);
            }
        }
        data = std::move(r);
    } catch (const std::exception&) {
        return false;
    }
    // The parent's highest frequency is raised as each entry comes in; it is never lowered here.
    if (Parent && data.total > Parent->highest_frequency)
        Parent->highest_frequency = data.total;
    return true;
}

// The newest layout is written whatever version the list was read from, so the order here must
// mirror the branch of ReadFromStream for versions above 12: three parts of the record, three
// texts, the search word, then the two counted runs of frequencies.
bool TCollocateEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        const TCollocateRecordBytes bytes = EncodeCollocateRecord(data);
        Stream.WriteBuffer(bytes.Bytes(), kCollocateHeadSize);
        Stream.WriteBuffer(bytes.Bytes() + kCollocateLemmaOffset, kCollocateLemmaSize);
        Stream.WriteBuffer(bytes.Bytes() + kCollocateTailOffset, kCollocateTailSize);
        WriteEntryText(Stream, data.w, use_Unicode, codepage);
        WriteEntryText(Stream, data.prefix.get(), use_Unicode, codepage);
        WriteEntryText(Stream, data.suffix.get(), use_Unicode, codepage);
        WriteAString(Stream, data.search_word);
        WriteInt32s(Stream, {data.freqs.begin(), data.freqs.end()});
        WriteInt32s(Stream, data.lemma_freqs.get());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// ---- The list ------------------------------------------------------------------------------------

TCollocateList::TCollocateList(TQBBaseListObjectClass TheEntriesClass, TCollocateDocumentFace* patrao,
                               int32_t signature, TListType ListType)
    : TQBBaseList(std::move(TheEntriesClass), signature, false, CheckedDocument(patrao).TextCodepage(),
                  patrao->TextLCID(), ListType, 4),
      fpatrao(patrao) {
    // The functions set here capture this, so they hold only as long as the list stays at its
    // address.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    SetCodepageAndUnicode(false, fpatrao->TextCodepage());
    CompareWordsFunct = [this](TQBBaseListObject* e) {
        return comparefunct(fLCID, static_cast<TCollocateEntry*>(e)->data.w, base_compare_pointer);
    };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(static_cast<TCollocateEntry*>(e)->data.w, at_start, at_end, is_number);
    };
    SetSortStage(0, col_word);
    AfterConstruction();
}

// The cast is not checked: the list must hold nothing but TCollocateEntry objects, and callers
// keep row between 0 and Count() - 1.
TCollocateEntry* TCollocateList::Collocate(int32_t row) const {
    return static_cast<TCollocateEntry*>(GetEntry(row));
}

// The span is set in two places: in the list's own settings, which ColToSpan reads, and in the
// global span, from which the headings take their position columns. PrepareList therefore calls
// this before it makes the headings; the other way round the headings would follow an earlier
// span.
bool TCollocateList::ComputeLeftAndRightSpan() {
    const TConcSettingsRec32& settings = fpatrao->Settings();
    const int32_t left = settings.CollocateHorizons(kHorizonLeft);
    const int32_t right = settings.CollocateHorizons(kHorizonRight);
    CollocateSettings.spans = CollocSpan(left, right, true);
    // New headings get one position column per position of the span.
    SetGlobalCollocSpan(left, right);
    return true;
}

TCollocateEntryRec32 TCollocateList::CollocateData(int32_t ARow) const {
    return Collocate(ARow)->data;
}

// Turns a grid column into a position code. With spans.lowest at 45, column 9 gives 45 and column
// 14 gives 45 + 5 = 50, the node. A column before 9, a row outside the list or a column past the
// row's counts gives kNoPosition.
int32_t TCollocateList::ColToSpan(int32_t ACol, int32_t ARow, bool use_main) const {
    const int32_t k = ACol - kCollocateStandardColumns;
    if (k < 0 || !use_main || ARow < 0 || ARow >= Count())
        return kNoPosition;
    if (k >= static_cast<int32_t>(Collocate(ARow)->data.freqs.size()))
        return kNoPosition;
    return CollocateSettings.spans.lowest + k;
}

// With own the row's own figures are read, otherwise those of its lemma.
// ComputeCollocateRelationships takes the joint frequency from here with own true. Columns that
// hold no number, such as the word or the set, give 1 and not 0. A side effect is
// CollocateSettings.most_frequent, which tells about the cell asked for last.
float TCollocateList::ColumnValue(int32_t col, int32_t row, bool own) {
    // The flag is cleared first, since only a position column sets it below; the columns that
    // return early would otherwise keep the flag of the cell before.
    CollocateSettings.most_frequent = false;
    if (col < 0)
        return 1;
    const TCollocateEntryRec32& r = Collocate(row)->data;
    const int32_t positions = static_cast<int32_t>(r.freqs.size());
    // The computed columns start after the row's own positions. With 11 positions, column 20 is
    // the first of them: 20 - 9 - 11 = 0.
    if (col >= kCollocateStandardColumns + positions)
        return static_cast<float>(GetParsedValue(col - kCollocateStandardColumns - positions, row, col));
    switch (col) {
    case 0:
        return static_cast<float>(row + 1);
    case 3:
        return r.association;
    case 5:
        return static_cast<float>(own ? r.texts : r.lemma_texts);
    case 6:
        return static_cast<float>(own ? r.total : r.lemma_total);
    case 7:
        return static_cast<float>(own ? r.total_left : r.lemma_total_left);
    case 8:
        return static_cast<float>(own ? r.total_right : r.lemma_total_right);
    default:
        break;
    }
    const int32_t k = col - kCollocateStandardColumns;
    if (k < 0)
        return 1;
    const std::span<const int32_t> values = own ? std::span<const int32_t>(r.freqs.begin(), r.freqs.end())
                                                : std::span<const int32_t>(r.lemma_freqs.get());
    if (k >= static_cast<int32_t>(values.size()))
        return 1;
    const int32_t value = values[static_cast<size_t>(k)];
    // Positions that share the highest count are all flagged, since the value is compared with the
    // maximum and not with the place where it was found.
    CollocateSettings.most_frequent = value == (own ? r.max_position_freq : r.lemma_max_position_freq);
    return static_cast<float>(value);
}

UnicodeString TCollocateList::DocumentSearchWordText(int32_t sw_number) const {
    // An unknown number gives an empty text and no error, so old files whose search words are gone
    // can still be read.
    const new_search_word_format_rec* item = fpatrao->DocumentSearchWords().SearchWordPointer(sw_number);
    return item ? item->typed_in_widestr : UnicodeString();
}

namespace {

// Whether a row's figures are its lemma's: when they are shown, for a row that has a lemma.
bool LemmaFiguresOf(const TCollocateEntryRec32& r, bool lemma_figures_shown) {
    // Both conditions are needed: the setting is one for the whole document, while rows that
    // nothing was joined to keep a lemma total of 0 and must go on showing their own figures.
    return lemma_figures_shown && r.lemma_total > 0;
}

} // namespace

bool TCollocateList::UsesLemmaFigures(const TCollocateEntry& e) const {
    return LemmaFiguresOf(e.data, fpatrao->Settings().lemma_figures_shown());
}

// ---- Sorts ---------------------------------------------------------------------------------------

void TCollocateList::SetSortStage(TSortLevel stage, TCollocateSort kind) {
    // A stage is an index into the compare functions, so one beyond the last is refused before
    // anything is changed.
    if (stage >= TSortSettings::kLevels)
        throw EListError("collocate sort stage outside 0..2");
    if (stage == 0) {
        // Stage 0 starts a new sort: the compares of all stages are dropped, so a second or third
        // key of an earlier sort cannot take part. Stages must therefore be set in rising order,
        // and the later ones set again after each change of stage 0.
        SortSettings.main_sort_is_alphabetical = false;
        for (auto& compare : SortSettings.mainsorts)
            compare = nullptr;
        SortSettings.main_sort_is_alphabetical = kind == col_word || kind == col_customsort;
        SortSettings.SortLevelsAvailable = 0;
    } else {
        // The value is the highest stage set, counted from 0: after stages 0 and 1 it is 1. The
        // maximum keeps it from falling when stage 1 is set again after stage 2.
        SortSettings.SortLevelsAvailable = std::max(SortSettings.SortLevelsAvailable, stage);
    }
    fcurrentsort[stage] = kind;
    SortSettings.SortIsPrivate[stage] = false;
    // The compare looks the kind up when it runs and not when it is made. That lets PrepareToSort
    // change col_word into col_customsort without putting in a new function.
    SortSettings.mainsorts[stage] = [this, stage](TQBBaseListObject* e) {
        return CompareOfKind(fcurrentsort[stage], *static_cast<TCollocateEntry*>(e));
    };
}

void TCollocateList::EnsureAlphabeticalAscendingSort() {
    SetSortStage(0, col_word);
    SetMainSortAlphabetical(true);
    // The direction can only be toggled, so it is read and turned until it is the one wanted.
    while (!GetSortAscends(0))
        ToggleASortAscends(0);
}

void TCollocateList::SortByDescendingTotal(int32_t threads) {
    SetSortStage(0, col_total);
    while (GetSortAscends(0))
        ToggleASortAscends(0);
    // The guard takes the special compare and the threads away on every way out, an exception
    // included. The compare knows totals only, so a later sort by another column would go wrong if
    // it stayed in place.
    struct TOneThreadAfter {
        TCollocateList& list;
        ~TOneThreadAfter() { list.SortLevel0OnThreads(1, {}); }
    } one_thread_after{*this};
    // The compare of col_total with its base passed (on one thread too: it reads no sort state a
    // compare): the rows, equal ones too, end as the sort through the stage's compare leaves them.
    // The figure is FigureOf's, with the document's setting read once for the sort (no yield runs
    // in it).
    const bool lemma_figures = fpatrao->Settings().lemma_figures_shown();
    SortLevel0OnThreads(threads, [lemma_figures](TQBBaseListObject* a, TQBBaseListObject* b) {
        const auto total = [lemma_figures](TQBBaseListObject* e) {
            const TCollocateEntryRec32& r = static_cast<TCollocateEntry*>(e)->data;
            return LemmaFiguresOf(r, lemma_figures) ? r.lemma_total : r.total;
        };
        const int32_t x = total(a);
        const int32_t y = total(b);
        // The sign is that of a rising order; the direction set above turns it. The totals are
        // compared and not subtracted, so large ones cannot overflow.
        return x == y ? 0 : (x > y ? 1 : -1);
    });
    // The sort covers rows 0 to Count() - 1, so for an empty list the last row is -1.
    CompleteResort(LCID(), -1, 0, Count() - 1, false);
}

void TCollocateList::CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish,
                                    bool with_undo) {
    // The language is set before the sort because the word compares read fLCID while they run.
    SetLCID(newLCID);
    DoASort(ACol, start, finish, with_undo);
    ProgressObject().ClearBarsOnly();
}

void TCollocateList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    if (CustomSortStringList.Count() == 0)
        return;
    // With a custom order defined, each stage that sorts by word goes over to the custom compare.
    // A stage without a compare function is passed over, because its kind may be left from an
    // earlier sort. Nothing here changes a stage back; that takes a new SetSortStage.
    for (TSortLevel stage = 0; stage < TSortSettings::kLevels; ++stage)
        if (fcurrentsort[stage] == col_word && SortSettings.mainsorts[stage])
            fcurrentsort[stage] = col_customsort;
}

// SetBase and CompareOfKind both take their number from here, so the base row and the row compared
// with it follow the same rule for choosing lemma or own figures. If one of them read the record
// directly, joined rows would be sorted by a figure that is not the one shown.
int32_t TCollocateList::FigureOf(const TCollocateEntry& e, TCollocateSort kind) const {
    const TCollocateEntryRec32& r = e.data;
    const bool lemma = UsesLemmaFigures(e);
    switch (kind) {
    case col_texts:
        return lemma ? r.lemma_texts : r.texts;
    case col_total:
        return lemma ? r.lemma_total : r.total;
    case col_total_left:
        return lemma ? r.lemma_total_left : r.total_left;
    case col_total_right:
        return lemma ? r.lemma_total_right : r.total_right;
    case col_freq: {
        const std::span<const int32_t> values =
            lemma ? std::span<const int32_t>(r.lemma_freqs.get())
                  : std::span<const int32_t>(r.freqs.begin(), r.freqs.end());
        const int32_t k = CollocateSettings.CurrentCollocFreqnum;
        // Both lengths are tested: the lemma's counts can be longer than the row's own, when a
        // joined row had more positions, and empty when there is no lemma. A position outside
        // either counts as 0.
        if (k < 0 || k >= static_cast<int32_t>(r.freqs.size()) || k >= static_cast<int32_t>(values.size()))
            return 0;
        return values[static_cast<size_t>(k)];
    }
    default:
        return 0;
    }
}

// Compares e with the row last given to SetBase, whose key stands in the base_compare fields; it
// is never told the other row. A new kind needs a case here and one in SetBase, or it is compared
// with a key left by another kind.
int32_t TCollocateList::CompareOfKind(TCollocateSort kind, TCollocateEntry& e) {
    const TCollocateEntryRec32& r = e.data;
    switch (kind) {
    case col_word: {
        const int32_t result = comparefunct(fLCID, r.w, base_compare_pointer);
        // During a typed search in a list that descends, the sign is turned here, so the result
        // fits the falling order of the rows.
        return typed_search && !GetSortAscends(0) ? -result : result;
    }
    case col_word_sensitive:
        // The word is reduced to 1 for a capital at its start and 0 for none, as SetBase does with
        // the base, so words of the same kind come out equal and the next stage decides between
        // them.
        return IntegerComparison(WordStartsUpperCase(r.w) ? 1 : 0);
    case col_search_word:
        return WideStringComparison(r.search_word);
    case col_association:
        return FloatComparison(r.association);
    case col_category:
        return CategoryComparison(&e);
    case col_texts:
    case col_total:
    case col_total_left:
    case col_total_right:
        return IntegerComparison(FigureOf(e, kind));
    case col_freq: {
        const int32_t k = CollocateSettings.CurrentCollocFreqnum;
        // A position this row has no count for makes it equal to the base, whatever the base
        // holds.
        if (k < 0 || k >= static_cast<int32_t>(r.freqs.size()))
            return 0;
        return IntegerComparison(FigureOf(e, kind));
    }
    case col_customsort: {
        // The word has to go through the same normalising as the base word in SetBase; comparing a
        // raw word with a normalised one would break the order.
        fCustomScratch = NormalisedLineForCustomSort(r.w, CustomSortStringList);
        return CustomCompareFunct ? CustomCompareFunct(fCustomScratch, base_compare_widestring)
                                  : CrudeStringComparison(fCustomScratch, base_compare_widestring);
    }
    case col_reverse_alphabetical:
        return ReversedWordComparison(r.w);
    case col_word_length:
        return WordLengthComparison(&e);
    }
    return 0;
}

// Stores the key of the row that others will be compared with. Which base_compare field is filled
// depends on the kind of the stage, and CompareOfKind reads that same field. A null entry or a
// stage out of range changes nothing.
void TCollocateList::SetBase(TQBBaseListObject* P, TSortLevel SortStage) {
    auto* e = static_cast<TCollocateEntry*>(P);
    if (!e || SortStage >= TSortSettings::kLevels)
        return;
    const TCollocateEntryRec32& r = e->data;
    // The base word is set for every kind, not just the sorts by word, so col_word needs nothing
    // more below.
    base_compare_pointer = r.w;
    switch (fcurrentsort[SortStage]) {
    case col_word:
        break;
    case col_word_sensitive:
        // The compare asks whether a word starts with a capital: the base is that of the base word.
        base_compare_int = WordStartsUpperCase(r.w) ? 1 : 0;
        break;
    case col_search_word:
        base_compare_widestring = r.search_word;
        break;
    case col_association:
        base_compare_float = r.association;
        break;
    case col_category:
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    case col_texts:
    case col_total:
    case col_total_left:
    case col_total_right:
    case col_freq:
        base_compare_int = FigureOf(*e, fcurrentsort[SortStage]);
        break;
    case col_customsort:
        base_compare_widestring = NormalisedLineForCustomSort(r.w, CustomSortStringList);
        break;
    case col_reverse_alphabetical:
        SetReversedBaseWord(r.w);
        break;
    case col_word_length:
        base_compare_int = e->MyWordLength(fOperatingInUnicode);
        break;
    }
}

// ---- Lemmas --------------------------------------------------------------------------------------

void TCollocateList::CheckLemmas(bool /*adjusting_frequencies_and_zapping*/) {
    // The setting starts at false and DoPostJoinOrUnjoiningOperation turns it on at the first row
    // that has something joined, so a list in which no lemma matched goes on showing its own
    // figures.
    fpatrao->Settings().Setlemma_figures_shown(false);
    // The rows of each word, without regard to case.
    std::unordered_map<UnicodeString, std::vector<int32_t>> rows_of;
    // A word can have several rows: one for each search word when they are counted apart. The map
    // therefore holds a list of rows under each upper-case word.
    for (int32_t row = 0; row < Count(); ++row)
        rows_of[Uppercase(Collocate(row)->data.w, fLCID)].push_back(row);
    // The lemma list is walked once and each pair looked up in the map, so pairs with a form or
    // head not among the collocates cost little. The upper-casing must be the same as in the map's
    // keys, with the same language.
    TraverseLemmasDoing(kToolConcordance, [&](UnicodeStringView form, bool /*unicode*/, UnicodeStringView head,
                                              int32_t total, int32_t index) {
        ShowProgressPercent(PercentOf(index, total));
        const auto forms = rows_of.find(Uppercase(form, fLCID));
        if (forms == rows_of.end())
            return;
        const auto heads = rows_of.find(Uppercase(head, fLCID));
        if (heads == rows_of.end())
            return;
        // The rows of the form go into the head's row; a row joined already stays where it went.
        for (int32_t source : forms->second)
            for (int32_t destination : heads->second)
                if (source != destination && !GetJoinedElsewhere(source) && !GetJoinedElsewhere(destination))
                    Join(destination, source, false);
    });
    // The lemma figures are built once, after all the joins, and not after each of them.
    DoPostJoinOrUnjoiningOperation();
}

// Rebuilds all lemma figures from the join lists instead of adjusting them, so it serves joining
// and unjoining alike. All rows are cleared first; a row whose joined entries have gone would
// otherwise keep its old sums.
void TCollocateList::DoPostJoinOrUnjoiningOperation() {
    for (int32_t row = 0; row < Count(); ++row) {
        MyYieldProcess();
        // The yield may run other work of the program that shortens the list, so the count is
        // asked again before the row is touched.
        if (row < Count())
            Collocate(row)->ClearLemmaData();
    }
    for (int32_t row = 0; row < Count(); ++row) {
        const TJoinlist* joined = GetJoinList(row);
        if (!joined || joined->empty())
            continue;
        fpatrao->Settings().Setlemma_figures_shown(true);
        TCollocateEntryRec32& r = Collocate(row)->data;
        // The sums start from the row's own figures and are kept in the lemma fields. The own
        // fields stay as counted, so a later call can start from them again.
        std::vector<int32_t> lemma_freqs = r.freqs.ToVector();
        r.lemma_total = r.total;
        r.lemma_total_left = r.total_left;
        r.lemma_total_right = r.total_right;
        r.lemma_texts = r.texts;
        for (const TQBEntryRef& ref : *joined) {
            const auto* j = dynamic_cast<const TCollocateEntry*>(ref.get());
            if (!j)
                continue;
            // A joined row may have more positions than the head, so the sums are lengthened with
            // zeros before its counts are added.
            if (j->data.freqs.size() > lemma_freqs.size())
                lemma_freqs.resize(j->data.freqs.size(), 0);
            for (size_t k = 0; k < j->data.freqs.size(); ++k)
                lemma_freqs[k] += j->data.freqs[k];
            r.lemma_total += j->data.total;
            r.lemma_total_left += j->data.total_left;
            r.lemma_total_right += j->data.total_right;
            // Texts are not added up, since a text that has both forms would count twice. With 10
            // texts for the head and 7 for the form the lemma gets 10, which is the least it can
            // be.
            r.lemma_texts = std::max(r.lemma_texts, j->data.texts);
        }
        // The highest position has to be found anew from the sums: {3, 1} and {0, 4} give {3, 5},
        // whose maximum of 5 is neither row's own.
        r.lemma_max_position_freq =
            lemma_freqs.empty() ? 0 : *std::max_element(lemma_freqs.begin(), lemma_freqs.end());
        r.lemma_freqs = std::move(lemma_freqs);
    }
}

// Adds to the base class's lines one line per row that has joined entries, in the form "go ->
// goes,went". Rows without any add no line.
std::unique_ptr<TQBStringList<>> TCollocateList::LemmaListFromThisList() {
    std::unique_ptr<TQBStringList<>> lines = TQBBaseList::LemmaListFromThisList();
    for (int32_t row = 0; row < Count(); ++row) {
        const TJoinlist* joined = GetJoinList(row);
        if (!joined || joined->empty())
            continue;
        UnicodeString line = Collocate(row)->data.w + u" -> ";
        bool first = true;
        for (const TQBEntryRef& ref : *joined) {
            const auto* j = dynamic_cast<const TCollocateEntry*>(ref.get());
            if (!j)
                continue;
            if (!first)
                line += u',';
            line += j->data.w;
            first = false;
        }
        lines->Add(std::move(line));
    }
    return lines;
}

// ---- Cells ---------------------------------------------------------------------------------------

TWordFreqAndSourceNum TCollocateList::GetNextCloudDatum() {
    TWordFreqAndSourceNum datum;
    // The counter moves on with each call, also past the end, where the caller gets a datum with
    // nothing filled in. Whoever starts a new cloud has to set nextWordCloudNum back first.
    const int32_t row = nextWordCloudNum++;
    if (row < 0 || row >= Count())
        return datum;
    const TCollocateEntryRec32& r = Collocate(row)->data;
    datum.word = r.w;
    // Association scores are small and datum.freq is a whole number, so they are scaled before
    // rounding: 3.21 becomes 128.4 and then 128, while unscaled it would be 3, the same as 2.9.
    // Other columns are taken as they are, with the row's own figures.
    const float value = cloudDataCol == 3 ? r.association * kCloudAssociationScale
                                          : ColumnValue(cloudDataCol, row, true);
    datum.freq = static_cast<int32_t>(std::nearbyint(value));
    datum.source_num = row + 1;
    return datum;
}

// The base class fills the record first and this method corrects it. The order of the tests
// matters: the association cell without a usable value is dealt with before the numeric branch,
// which would otherwise print the marker value as if it were a score.
drawgrid_data_rec TCollocateList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                  bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // The Relation column: its heading names the measure once one was computed, and before that
    // its cells are empty (a 0 would read as a score).
    const std::optional<TMutualInfoProc> measure = fpatrao ? fpatrao->AssociationMeasure() : std::nullopt;
    // Only the heading cell is renamed, and a caption that was changed is left alone.
    if (d.data_column == 3 && d.data_row == 0 && measure && !d.heading.caption_changed())
        d.text = MutualInfoChoices(*measure);
    if (!d.has_entry || d.fixed_cell || ARow < 0 || ARow >= Count())
        return d;
    // The row is converted for the kind of grid shown, so it is checked against the list a second
    // time; from here on row is used to reach the entry and not ARow.
    const int32_t row = ConvertedForFrequency(ARow, aGridKind);
    if (row < 0 || row >= Count())
        return d;
    if (d.data_column == 3 && !measure) {
        d.kind = kCellText;
        d.text.clear();
        return d;
    }
    if (d.data_column == 3 && Collocate(row)->data.association == kCollocateNoAssociation) {
        // An association that could not be computed is no number to show or total.
        d.kind = kCellText;
        d.text = UnicodeString(_QBNotComputable);
        return d;
    }
    if (d.heading.numeric()) {
        // A row with joined entries shows its lemma's figures, any other row its own.
        PutColouredCellNumber(d, d.has_joined ? LemmaFrequencies(d.data_column, row) : NumericalData(d.data_column, row));
        return d;
    }
    if (d.data_column < 0 || d.data_column >= kCollocateStandardColumns)
        return d;
    const TCollocateEntryRec32& r = Collocate(row)->data;
    d.kind = kCellText;
    switch (d.data_column) {
    case 1:
        d.prefix = r.prefix.get();
        d.suffix = r.suffix.get();
        d.text = r.w;
        // A lemmatised word is marked like a row with joined entries. This is done in the word's
        // cell alone, so the choice of figures in the numeric branch above is not affected.
        if (r.is_lemmatised)
            d.has_joined = true;
        break;
    case 2:
        // There are three cases. A row counted for one search word shows that word. A row that is
        // the node as a lemma form gets no text here. Other rows belong to all the search words
        // together and show them in one pair of brackets: "Go" and "Home" give "(go/home)".
        if (r.sw_number >= 0 && !r.is_lemmatised) {
            d.text = Lowercase(r.search_word, fLCID);
        } else if (r.sw_number != kCollocateSwLemmaNode) {
            const TSearchWordItems& words = fpatrao->DocumentSearchWords();
            UnicodeString all = u"(";
            for (int32_t i = 0; i < words.Count(); ++i) {
                if (i > 0)
                    all += u'/';
                all += Lowercase(words.SearchWordPointer(i)->typed_in_widestr, fLCID);
            }
            d.text = all + u")";
        }
        break;
    case 4:
        d.text = GetACategoryString(row, 4);
        break;
    default:
        break;
    }
    return d;
}

bool TCollocateList::SaveToStream(TQBStream& Stream) {
    // The entries are written in the newest layout whatever was read, so the version is raised
    // before the base class saves the list; with an old number the file would be read back by the
    // wrong branch.
    SetVersionNumber(std::max(VersionNumber(), kCollocateListVersion));
    return TQBBaseList::SaveToStream(Stream);
}

bool TCollocateList::ReadFromStream(TQBStream& Stream) {
    if (!TQBBaseList::ReadFromStream(Stream))
        return false;
    for (int32_t row = 0; row < Count(); ++row)
        highest_frequency = std::max(highest_frequency, Collocate(row)->data.total);
    return true;
}

void TCollocateList::DetectSetColumn() {
    // The flag is cleared first, so headings without a set column leave it false. The column is
    // known by its help context and not by its place or caption.
    CollocateSettings.has_set_column = false;
    for (int32_t i = 0; i < GridHeadings().Count(); ++i)
        if (GridHeadings().GetHeading(i).help_context() == kSetColumnHelpContext)
            CollocateSettings.has_set_column = true;
}

// ---- The counts -------------------------------------------------------------------------------

namespace {

// Ints in a line of the cache.
constexpr size_t kIntsPerCacheLine = 16;
// The first records held and the first size of the tables (powers of two).
constexpr size_t kFirstRecords = 1024;
constexpr size_t kFirstSlots = 1024;
// All bits set cannot be a real pair: the record number is in the upper half and is never
// negative, so that half is never all ones.
constexpr uint64_t kNoPair = ~uint64_t{0};

// The tables take their slot from the low bits of the key, while the record or word number is in
// the upper half. Without the mixing, keys that differ only in that half would all start at the
// same slot. The product wraps around at 64 bits, which is well defined for unsigned numbers.
uint64_t MixedKey(uint64_t key) noexcept {
    key ^= key >> 31;
    key *= 0x9E3779B97F4A7C15ull;
    key ^= key >> 29;
    return key;
}

} // namespace

// The span gives at least one position even if its ends are reversed. The stride rounds a row up
// to whole lines of 16 ints: if the fields before the counts and the positions come to 17, the row
// takes (17 + 15) / 16 * 16 = 32.
TCollocateCounts::TCollocateCounts(TCollocSpanCodes spans, bool merge_sws, int32_t minimum_texts,
                                   int32_t minimum_frequency, int32_t minimum_length, bool texts_in_order,
                                   const TDerivedWordIds& words)
    : fSpans(spans), fMerge(merge_sws), fminimum_texts(minimum_texts), fminimum_frequency(minimum_frequency),
      fMinimum_length(minimum_length), fTextsInOrder(texts_in_order), fWords(words),
      fPositions(static_cast<size_t>(std::max(spans.highest - spans.lowest + 1, 1))) {
    // A row of up to 16 ints fills one line of the cache; a longer one whole lines.
    fStride = (kFreqs + fPositions + kIntsPerCacheLine - 1) / kIntsPerCacheLine * kIntsPerCacheLine;
}

// The capacity at least doubles, so adding records one at a time stays cheap: from 1024, a call
// for 3000 goes to 2048 and then to 4096. The rows move to a new store, so a pointer from Row()
// taken before a record was made must not be used after it.
void TCollocateCounts::GrowRows(size_t records) {
    if (records <= fCapacity)
        return;
    size_t capacity = std::max(fCapacity * 2, kFirstRecords);
    while (capacity < records)
        capacity *= 2;
    // The 16 extra ints leave room to move the start up to a boundary of 64 bytes. All is zero, so
    // a new row has no kSeen flag and no counts until Count reaches it.
    std::vector<int32_t> store(capacity * fStride + kIntsPerCacheLine, 0);
    int32_t* rows = store.data();
    while (reinterpret_cast<uintptr_t>(rows) % (kIntsPerCacheLine * sizeof(int32_t)) != 0)
        ++rows;
    // The old rows are copied while fStore still holds them, as fRows points into it. Moving the
    // new vector into fStore keeps its buffer, so rows remains valid as the new start.
    if (fRecords > 0)
        std::copy(fRows, fRows + fRecords * fStride, rows);
    fStore = std::move(store);
    fRows = rows;
    fCapacity = capacity;
}

// Gives each distinct pair of number and text an index of its own and makes it the current search
// word for the records found next. The texts are told apart exactly, while the class puts together
// those that collate equal, and it is the class that separates records.
void TCollocateCounts::SetSearchWord(int32_t s_w_number, UnicodeStringView search_w) {
    // The number and the text as one run of units: the number's two halves, then the text.
    fKeyScratch.clear();
    // The number 70000, which is 0x11170, becomes the units 0x1170 and 0x0001. It always takes two
    // units, so the text starts at the third, and Merge, RowOf and RecordsInKeyOrder skip two
    // units to get it back.
    fKeyScratch.push_back(static_cast<char16_t>(static_cast<uint32_t>(s_w_number) & 0xFFFF));
    fKeyScratch.push_back(static_cast<char16_t>(static_cast<uint32_t>(s_w_number) >> 16));
    fKeyScratch.append(search_w);
    const int32_t search =
        fSearchWords.Count(TRunCounter<char16_t>::TRun(fKeyScratch.data(), fKeyScratch.size()));
    // An index equal to the number of known search words means that the run is new. fSearchNumbers
    // and fSearchClass each get one element for it, so both can be read by that index.
    if (static_cast<size_t>(search) == fSearchClass.size()) {
        // A new search word: in the class of an earlier one of its number that the collation
        // finds equal, else a class of its own. Apart only; together every word has one record.
        int32_t cls = -1;
        if (!fMerge) {
            // Its class found by its number and the collation key of its text, so that many
            // distinct forms (a wildcard's) cost one look-up each.
            fClassKeyScratch.assign(reinterpret_cast<const char*>(fKeyScratch.data()), 2 * sizeof(char16_t));
            AppendCollationKey(Compare2StringsCollator(), search_w, fClassKeyScratch);
            // try_emplace either finds the class or enters the next free number in one look-up.
            // For a new class the current search becomes its first one, whose text later decides
            // the class's place in the order.
            const auto [at, added] =
                fClassOfKey.try_emplace(fClassKeyScratch, static_cast<int32_t>(fClassFirst.size()));
            cls = at->second;
            if (added)
                fClassFirst.push_back(search);
        }
        // When search words are counted together the class plays no part in finding a record, so
        // each new one simply gets the next number.
        if (cls < 0) {
            cls = static_cast<int32_t>(fClassFirst.size());
            fClassFirst.push_back(search);
        }
        fSearchNumbers.push_back(s_w_number);
        fSearchClass.push_back(cls);
    }
    fSearch = search;
    fClass = fSearchClass[static_cast<size_t>(search)];
}

// There are three ways to the record of a word. When search words are together the word's id is
// the record. Apart, the first kDirectClasses classes each have a table indexed by word id, and
// the classes beyond them share one hash table. In all three an answer stays the same for the life
// of the counts.
int32_t TCollocateCounts::FindOrMakeRecord(int32_t word_id, size_t ids_given) {
    if (fMerge) {
        if (static_cast<size_t>(word_id) >= fRecords) {
            GrowRows(static_cast<size_t>(word_id) + 1);
            // Ids may arrive with gaps, so the rows in between come into being without a word
            // counted in them. They have no kSeen flag, and the walks over the records leave them
            // out.
            fRecords = static_cast<size_t>(word_id) + 1;
        }
        return word_id;
    }
    if (static_cast<size_t>(fClass) < kDirectClasses) {
        std::vector<int32_t>& direct = fDirect[static_cast<size_t>(fClass)];
        // The table is sized at once for all the ids given out so far, so it does not grow word by
        // word. -1 marks a word that has no record yet in this class.
        if (static_cast<size_t>(word_id) >= direct.size())
            direct.resize(std::max(static_cast<size_t>(word_id) + 1, ids_given), -1);
        int32_t& record = direct[static_cast<size_t>(word_id)];
        if (record < 0)
            record = NewRecord(word_id);
        return record;
    }
    if (fKeySlots.empty())
        fKeySlots.assign(kFirstSlots, {0, 0});
    // One is added because 0 marks an empty slot. Word 2 and class c give 2 * 2^32 + c + 1.
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(word_id)) << 32 | static_cast<uint32_t>(fClass)) + 1;
    // The mask stands for a remainder, which works only because the size is a power of two. From
    // its first slot the search goes on to the next one and round the end; it stops at the key or
    // at an empty slot, and the growth below keeps empty slots there.
    const size_t mask = fKeySlots.size() - 1;
    for (size_t at = static_cast<size_t>(MixedKey(key)) & mask;; at = (at + 1) & mask) {
        if (fKeySlots[at].first == key)
            return fKeySlots[at].second;
        if (fKeySlots[at].first != 0)
            continue;
        const int32_t record = NewRecord(word_id);
        fKeySlots[at] = {key, record};
        // fRecords counts the records of the direct tables too, so the table never has fewer slots
        // than twice its keys need. The record is returned by value, as the growth moves the
        // slots.
        if (fRecords * 2 > fKeySlots.size()) {
            GrowOpenTable(fKeySlots, std::pair<uint64_t, int32_t>{0, 0},
                          [](const std::pair<uint64_t, int32_t>& slot) { return slot.first != 0; },
                          [](const std::pair<uint64_t, int32_t>& slot) { return MixedKey(slot.first); });
        }
        return record;
    }
}

// Used only when search words are counted apart. fRecordWord grows together with the records, so
// it gives the word of each one; the records are numbered in the order in which they were first
// met.
int32_t TCollocateCounts::NewRecord(int32_t word_id) {
    const auto record = static_cast<int32_t>(fRecords);
    GrowRows(fRecords + 1);
    ++fRecords;
    fRecordWord.push_back(word_id);
    return record;
}

void TCollocateCounts::UseSearchWord(int32_t search) {
    // The search word and its class are always changed together, since the next record is found by
    // the class and counted under the search word. An index that is not known throws.
    fSearch = search;
    fClass = fSearchClass.at(static_cast<size_t>(search));
}

// Returns true when the record meets this text for the first time. It is needed only when the
// lines are not in text order, where comparing with the last text is not enough.
bool TCollocateCounts::AddPair(int32_t record, int32_t textnum) {
    if (fPairs.empty())
        fPairs.assign(kFirstSlots, kNoPair);
    const uint64_t key =
        static_cast<uint64_t>(static_cast<uint32_t>(record)) << 32 | static_cast<uint32_t>(textnum);
    const size_t mask = fPairs.size() - 1;
    for (size_t at = static_cast<size_t>(MixedKey(key)) & mask;; at = (at + 1) & mask) {
        if (fPairs[at] == key)
            return false;
        if (fPairs[at] != kNoPair)
            continue;
        fPairs[at] = key;
        // The table grows once more than half of it is used, so the search above always finds an
        // empty slot to stop at.
        if (++fPairsHeld * 2 > fPairs.size())
            GrowPairs();
        return true;
    }
}

void TCollocateCounts::GrowPairs() {
    GrowOpenTable(fPairs, kNoPair, [](uint64_t key) { return key != kNoPair; },
                  [](uint64_t key) { return MixedKey(key); });
}

void TCollocateCounts::Count(int32_t record, int32_t p, int32_t textnum, bool is_lemmatised,
                             bool ignore_freq) {
    // Counting makes no records, so this pointer stays good to the end of the method.
    int32_t* row = Row(record);
    // The first occurrence sets all the fields. The search word shown for the row is therefore the
    // first one met, also when several search words share the row.
    if (!(row[kFlags] & kSeen)) {
        row[kFlags] = kSeen;
        row[kLastText] = textnum;
        row[kTexts] = 1;
        row[kSearch] = fSearch;
        row[kNumber] = ignore_freq ? kCollocateSwLemmaNode : fSearchNumbers[static_cast<size_t>(fSearch)];
        // With lines out of order, texts 3, 3, 5, 3 count as follows: 3 is entered as a pair, the
        // second 3 equals the last text, 5 is a new pair and makes 2, and the last 3 is already
        // held, so the row stays at 2. In text order no pairs are kept at all.
        if (!fTextsInOrder)
            AddPair(record, textnum);
    } else if (row[kLastText] != textnum) {
        // In text order a text other than the last is new to the record.
        if (fTextsInOrder || AddPair(record, textnum))
            ++row[kTexts];
        row[kLastText] = textnum;
    }
    // The counts start at the lowest code: with 45 as the lowest, code 47 goes to index 2. A word
    // outside the span adds to no position, though its text and flags are still noted.
    const int32_t k = p - fSpans.lowest;
    if (k >= 0 && static_cast<size_t>(k) < fPositions)
        ++row[kFreqs + static_cast<size_t>(k)];
    if (is_lemmatised)
        row[kFlags] |= kLemmatised;
    // A node word that is a lemma form stays a row whatever the minimums say, whichever of its
    // occurrences came first.
    if (ignore_freq)
        row[kFlags] |= kIgnoreFreq;
}

// Adds the counts of another stretch of lines. The part numbered its words, search words and
// records for itself, so each is translated first: words through ids, search words by giving them
// to SetSearchWord again. Parts have to come in the order of their lines, as first occurrences and
// last texts are taken in that order.
void TCollocateCounts::Merge(const TCollocateCounts& part, std::span<const int32_t> ids) {
    // The part's search words in the order it met them: the classes and their first search words
    // are those of counting its lines here.
    std::vector<int32_t> search_of(part.fSearchNumbers.size());
    for (size_t s = 0; s < search_of.size(); ++s) {
        const TRunCounter<char16_t>::TRun run = part.fSearchWords.Run(static_cast<int32_t>(s));
        SetSearchWord(part.fSearchNumbers[s], UnicodeStringView(run.data() + 2, run.size() - 2));
        search_of[s] = fSearch;
    }
    // The records in the order the part made them, so that new ones come in the order first met.
    for (size_t r = 0; r < part.fRecords; ++r) {
        const int32_t* from = part.Row(static_cast<int32_t>(r));
        if (!(from[kFlags] & kSeen))
            continue;
        // With search words together the part's record is its word id; apart, the id is looked up.
        const int32_t part_word = part.fMerge ? static_cast<int32_t>(r) : part.fRecordWord[r];
        UseSearchWord(search_of[static_cast<size_t>(from[kSearch])]);
        const int32_t record = RecordOf(ids[static_cast<size_t>(part_word)], fWords.Size());
        // The row is taken only after RecordOf, which may move this object's rows. The row of the
        // part lies in another store and is not affected.
        int32_t* row = Row(record);
        if (!(row[kFlags] & kSeen)) {
            // A record new here takes over the part's row as a whole, and then only the index of
            // its search word is wrong, since the part numbered its search words by itself. The
            // next line replaces it.
            std::copy(from, from + kFreqs + fPositions, row);
            row[kSearch] = fSearch;
            if (!fTextsInOrder)
                AddPair(record, from[kLastText]);
            continue;
        }
        // The part's texts are not among those counted here.
        row[kTexts] += from[kTexts];
        // The part's last text becomes the last one here, because the lines counted next follow
        // those of the part.
        row[kLastText] = from[kLastText];
        // A flag set on either side stays set, so a node that is a lemma form keeps its exemption
        // from the minimums even if only the part met it as such.
        row[kFlags] |= from[kFlags];
        if (!fTextsInOrder)
            AddPair(record, from[kLastText]);
        for (size_t k = 0; k < fPositions; ++k)
            row[kFreqs + k] += from[kFreqs + k];
    }
}

namespace {
// MakeRows yields once per this many records and stops at this stop level.
constexpr size_t kRowsPerYield = 4096;
constexpr int32_t kStopRowsLevel = 2;
// With several run threads, the fewest records a thread sorts or makes rows of.
constexpr int64_t kRecordsPerStretch = 8192;
constexpr int32_t kMaxRecordStretches = 16;
} // namespace

// Returns the records that were counted, sorted by word and then by search word, so rows come out
// in the same order whatever the order of the lines and the number of stretches.
std::vector<int32_t> TCollocateCounts::RecordsInKeyOrder(int32_t stretches) const {
    const auto word_of = [this](int32_t record) {
        return fMerge ? record : fRecordWord[static_cast<size_t>(record)];
    };
    // The rank of each class of search words (apart): by number, then by the collation of the
    // class's first search word.
    std::vector<int32_t> rank;
    if (!fMerge) {
        const auto text_of_search = [this](int32_t search) {
            const TRunCounter<char16_t>::TRun run = fSearchWords.Run(search);
            return UnicodeStringView(run.data() + 2, run.size() - 2);
        };
        // The classes are sorted once, with the costly collation, and each record then carries a
        // plain number. Far fewer collations are needed than if records were compared by search
        // text.
        std::vector<int32_t> classes(fClassFirst.size());
        for (size_t c = 0; c < classes.size(); ++c)
            classes[c] = static_cast<int32_t>(c);
        std::sort(classes.begin(), classes.end(), [&](int32_t a, int32_t b) {
            const int32_t first_a = fClassFirst[static_cast<size_t>(a)];
            const int32_t first_b = fClassFirst[static_cast<size_t>(b)];
            const int32_t number_a = fSearchNumbers[static_cast<size_t>(first_a)];
            const int32_t number_b = fSearchNumbers[static_cast<size_t>(first_b)];
            if (number_a != number_b)
                return number_a < number_b;
            return Compare2Strings(text_of_search(first_a), text_of_search(first_b)) < 0;
        });
        // This turns the sorted list round: if the classes come out as 2, 0, 1, then class 2 gets
        // rank 0, class 0 rank 1 and class 1 rank 2.
        rank.resize(classes.size());
        for (size_t i = 0; i < classes.size(); ++i)
            rank[static_cast<size_t>(classes[i])] = static_cast<int32_t>(i);
    }
    // The key order: the word (ordinal), then the rank of the search word's class. A key is a
    // word and a class, so no two records are equivalent (the record itself decides last all the
    // same), and sorting stretches and merging them gives the order of one sort. The sort runs on
    // the first four characters and the rank, and reads the words only when those are equal.
    struct TOrderKey {
        uint64_t head;
        int32_t rank;
        int32_t record;
    };
    std::vector<TOrderKey> keys;
    keys.reserve(fRecords);
    for (size_t r = 0; r < fRecords; ++r) {
        const int32_t* row = Row(static_cast<int32_t>(r));
        // Ids that were given a row but never counted have nothing to show and are left out here,
        // so order can be shorter than the number of records.
        if (!(row[kFlags] & kSeen))
            continue;
        const auto record = static_cast<int32_t>(r);
        keys.push_back({HeadOfText(fWords.Text(word_of(record)), 0),
                        fMerge ? 0 : rank[static_cast<size_t>(fSearchClass[static_cast<size_t>(row[kSearch])])],
                        record});
    }
    const auto less = [&](const TOrderKey& a, const TOrderKey& b) {
        if (a.head != b.head)
            return a.head < b.head;
        // Equal heads do not mean equal words: "collocate" and "colligate" share their first four
        // characters, so the full texts decide. Most comparisons end before this, at the head.
        if (const int words = fWords.Text(word_of(a.record)).compare(fWords.Text(word_of(b.record))); words != 0)
            return words < 0;
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return a.record < b.record;
    };
    SortInStretches(keys, less, static_cast<size_t>(std::max(stretches, 1)));
    std::vector<int32_t> order(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].record;
    return order;
}

// The totals are not kept during the counting but added up here. With the lowest code 48 and
// counts {2, 1, 4, 3, 0}, the left is 2 + 1 = 3, the node 4 and the right 3 + 0 = 3. The node is
// in the total, 10, but on neither side, so left and right need not add up to the total.
bool TCollocateCounts::RowOf(int32_t record, TCollocateEntryRec32& rec) const {
    const int32_t* row = Row(record);
    int32_t total = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t highest = 0;
    for (size_t k = 0; k < fPositions; ++k) {
        const int32_t f = row[kFreqs + k];
        total += f;
        const int32_t code = fSpans.lowest + static_cast<int32_t>(k);
        if (code < kNodeCode)
            left += f;
        else if (code > kNodeCode)
            right += f;
        highest = std::max(highest, f);
    }
    const UnicodeStringView w = WordOfRecord(record);
    const int32_t texts = row[kTexts];
    const bool ignore_freq = (row[kFlags] & kIgnoreFreq) != 0;
    // A word has at least half as many characters as units (a surrogate pair counts once), and
    // never more: they are counted only in between.
    const auto long_enough = [&] {
        // With a minimum of 4, a word of 3 units fails and one of 8 passes at once; only 4 to 7
        // units need counting. The 64 bits keep twice the minimum from overflowing.
        const auto minimum = static_cast<int64_t>(fMinimum_length);
        const auto units = static_cast<int64_t>(w.size());
        return units >= minimum && (units >= 2 * minimum || WordCharacters(w) >= fMinimum_length);
    };
    // The length is tested last, as it may have to go through the word. A row that is refused
    // leaves rec unchanged.
    if (!ignore_freq && !(texts >= fminimum_texts && total >= fminimum_frequency && long_enough()))
        return false;
    const TRunCounter<char16_t>::TRun search = fSearchWords.Run(row[kSearch]);
    rec.is_lemmatised = (row[kFlags] & kLemmatised) != 0;
    rec.w = UnicodeString(w);
    rec.search_word = UnicodeString(search.data() + 2, search.size() - 2);
    // The flag decides and not the stored number, because the number was set by the first
    // occurrence, which may not have been the node as a lemma form.
    rec.sw_number = ignore_freq ? kCollocateSwLemmaNode : row[kNumber];
    rec.texts = texts;
    rec.total = total;
    rec.total_left = left;
    rec.total_right = right;
    rec.max_position_freq = highest;
    rec.freqs.assign(row + kFreqs, row + kFreqs + fPositions);
    return true;
}

UnicodeStringView TCollocateCounts::WordOfRecord(int32_t record) const {
    return fWords.Text(fMerge ? record : fRecordWord[static_cast<size_t>(record)]);
}

// A stop that ended the walk over the lines still has what was counted made into rows; a stop
// asked for while the rows are made (hundreds of thousands of records take a while) ends the walk
// over the records too, and the list is not marked computed. keep runs on the calling thread.
template <class TTake>
int32_t TCollocateCounts::WalkRecords(const std::vector<int32_t>& order,
                                      const std::function<bool(UnicodeStringView w)>& keep, const TTake& take) {
    int32_t made = 0;
    // The level is noted before the walk, so that only a stop raised during it ends it. A stop
    // from before would otherwise end the walk at its first yield and lose all that was counted.
    const bool stopped_before = panic_mode() >= kStopRowsLevel;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i % kRowsPerYield == 0) {
            MyYieldProcess();
            if (!stopped_before && panic_mode() >= kStopRowsLevel)
                break;
        }
        // The word is tested before its row is taken. Records refused here, by the minimums or
        // through the stop, are not in the number returned.
        if (keep && !keep(WordOfRecord(order[i])))
            continue;
        if (take(i))
            ++made;
    }
    return made;
}

// Makes the rows one by one on this thread, each handed over before the next is built. MakeEntries
// gives the same rows in the same order, but holds all its entries at once.
int32_t TCollocateCounts::MakeRows(const std::function<bool(UnicodeStringView w)>& keep,
                                   const std::function<void(TCollocateEntryRec32&& rec)>& make_row) {
    const std::vector<int32_t> order = RecordsInKeyOrder(1);
    return WalkRecords(order, keep, [&](size_t i) {
        TCollocateEntryRec32 rec;
        if (!RowOf(order[i], rec))
            return false;
        make_row(std::move(rec));
        return true;
    });
}

int32_t TCollocateCounts::MakeEntries(const std::function<bool(UnicodeStringView w)>& keep,
                                      const std::function<TQBEntryRef(TCollocateEntryRec32&& rec)>& make_entry,
                                      const std::function<void(TQBEntryRef&& entry)>& add) {
    const int32_t stretches =
        StretchesFor(static_cast<int64_t>(fRecords), kRecordsPerStretch, kMaxRecordStretches);
    const std::vector<int32_t> order = RecordsInKeyOrder(stretches);
    // The entries of the records in stretches on threads of their own (none for a record the
    // minimums leave out), then given to add in key order on this thread.
    std::vector<TQBEntryRef> entries(order.size());
    // Each stretch ends where the next begins: 10 records in 4 stretches give 0 to 1, 2 to 4, 5 to
    // 6 and 7 to 9. The vector has its full size beforehand, so each thread writes only to
    // elements of its own. make_entry runs on these threads and must not change anything they
    // share.
    RunStretchesOnThreads(stretches, [&](int32_t k) {
        const size_t last = order.size() * static_cast<size_t>(k + 1) / static_cast<size_t>(stretches);
        for (size_t i = order.size() * static_cast<size_t>(k) / static_cast<size_t>(stretches); i < last; ++i) {
            TCollocateEntryRec32 rec;
            if (RowOf(order[i], rec))
                entries[i] = make_entry(std::move(rec));
        }
    });
    return WalkRecords(order, keep, [&](size_t i) {
        // An empty element is a record that the minimums left out; it is neither added nor
        // counted.
        if (!entries[i])
            return false;
        add(std::move(entries[i]));
        return true;
    });
}

// Tells whether the texts of the lines never go back. Lines of the same text in a row are in
// order, and so is an empty list. Deleted lines are passed over. TCollocateCounts needs this to
// hold for its short way of counting texts.
bool LinesInTextOrder(TConcordanceList& lines) {
    int32_t last = INT32_MIN;
    for (int32_t row = 0; row < lines.Count(); ++row) {
        if (lines.GetDeleted(row))
            continue;
        const int32_t textnum = lines.Line(row)->data().filename_num;
        if (textnum < last)
            return false;
        last = textnum;
    }
    return true;
}

// ---- The computation -----------------------------------------------------------------------------

bool SearchWordMayBeSpeltInTheLine(const TPhraselEntryRec& line, const TSearchWordItems& search_words,
                                   bool using_lemma_list) {
    // The answer depends on the search word and the settings but not on the text of the line,
    // which lets KnownSearchOf ask once for each number.
    const new_search_word_format_rec* item = search_words.SearchWordPointer(line.sw_number);
    return item && !using_lemma_list && item->typed_in_widestr != item->search_text &&
           ContainsAlphanumCharacter(item->search_text, search_words.TheLCID());
}

UnicodeString SearchWordTextOfLine(const TPhraselEntryRec& line, const TSearchWordItems& search_words,
                                   bool using_lemma_list) {
    const new_search_word_format_rec* item = search_words.SearchWordPointer(line.sw_number);
    if (!item)
        return {};
    UnicodeString text;
    // The words actually found in the line are used when a search word can match several forms, so
    // each form becomes a search word of its own. A line whose node has no start, sw_starts of 0,
    // falls back on the search text.
    if (line.sw_starts > 0 && SearchWordMayBeSpeltInTheLine(line, search_words, using_lemma_list)) {
        const int32_t from = line.sw_starts;
        // An end before the start is raised to the start, which gives an empty text and not a
        // negative length.
        const int32_t to = std::max<int32_t>(line.sw_finishes, from);
        text = line.conc_line.Substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    } else {
        text = item->search_text;
    }
    return WithoutMarkup(text);
}

bool ComputeCollocateList(TCollocateList& list, TConcordanceList& lines, bool& work_done) {
    // Without lines nothing is set up and the list stays as it was. Otherwise the result is true
    // only when the computation ran to its end and left at least one row.
    if (lines.Count() == 0)
        return false;
    TCollocateCounting counting(list, lines, work_done);
    const bool finished = ComputeDerivedList(counting, lines);
    return finished && list.Count() > 0;
}

// The number of search words kept by number (the commonest case: few search words).
constexpr int32_t kNumbersKept = 1024;

// ---- Counting on a thread of its own ---------------------------------------------------------------

namespace {

// Below this many lines the collocates are counted on the walk's thread.
constexpr int32_t kLinesForCountingThread = 4096;
// Lines a block hands over, and the full blocks the walk may be ahead of the counting.
constexpr size_t kLinesPerTakenBlock = 2048;
// Full blocks that wait hold at most 4 * 2048 = 8192 lines, which bounds the copies in memory when
// the walk is faster than the counting.
constexpr size_t kTakenBlocksAhead = 4;

// What counting a line reads, copied on the walk's thread (its yields may let the user change
// the lines meanwhile): the text and search word of the line, and its words as ids.
struct TTakenLine {
    int32_t filename_num = 0;
    // The search-word number counted (the line's, or kCollocateSwTogether).
    int32_t number = 0;
    // The line's own search-word number, by which a search word given once is known again.
    int32_t sw_number = -1;
    // The search word's text in the block's texts; -1: the one given before for sw_number.
    int32_t text = -1;
    // The search word set from text is the one of sw_number from now on.
    bool remember = false;
    // The line's words are a stretch of the block's words, given by index and length. A pointer
    // would not do, since that vector may move while later lines are added.
    uint32_t first_word = 0;
    uint32_t words = 0;
    // How many word ids had been given out when the line was taken. It travels with the line, as
    // the walk goes on giving out ids while the counting thread sizes its tables.
    size_t ids_given = 0;
};

struct TTakenWord {
    int32_t id;
    int32_t p;
    bool is_lemma;
};

struct TTakenBlock {
    std::vector<TTakenLine> lines;
    std::vector<TTakenWord> words;
    std::vector<UnicodeString> texts;

    // Clearing the vectors keeps their memory, so a block that is used again seldom needs to
    // allocate.
    void Clear() {
        lines.clear();
        words.clear();
        texts.clear();
    }
};

} // namespace

// The thread that counts the lines taken by the walk (engine/block_counting_thread.h).
class TCollocateCounting::TCountingThread {
public:
    explicit TCountingThread(TCollocateCounts& counts)
        : fCounts(counts), fThread([this](const TTakenBlock& block) { Count(block); }, kTakenBlocksAhead) {}

    TTakenBlock& Block() { return fThread.Block(); }
    // Hands the block over once it holds a block's lines.
    void HandOverWhenFull() {
        // The test comes after whole lines only, so the words and the text of a line are always in
        // the same block as the line.
        if (fThread.Block().lines.size() >= kLinesPerTakenBlock)
            fThread.HandOver();
    }
    // The last line taken is counted once the thread ended, also after its failure (as the lines
    // before the one that failed were counted).
    void Finish() {
        // The failure is kept and not thrown at once, so that the line held back is still counted;
        // it is thrown again afterwards. By then the thread has ended, so the counts can be used
        // from the calling thread.
        std::exception_ptr failure;
        try {
            fThread.Finish();
        } catch (...) {
            failure = std::current_exception();
        }
        fLineWords.CountHeld(fCounts);
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    // Runs on the counting thread and reads only the block, never the concordance lines or the
    // word ids, which the walk may be changing. For each line it sets the search word, finds the
    // records of its words and counts the line before.
    void Count(const TTakenBlock& block) {
        for (const TTakenLine& line : block.lines) {
            if (line.text < 0) {
                // The blocks are counted in the order they were filled, so the line that brought
                // the text for this number has been through here already.
                fCounts.UseSearchWord(fSearchOfNumber.at(static_cast<size_t>(line.sw_number)));
            } else {
                fCounts.SetSearchWord(line.number, block.texts[static_cast<size_t>(line.text)]);
                if (line.remember) {
                    if (fSearchOfNumber.size() <= static_cast<size_t>(line.sw_number))
                        fSearchOfNumber.resize(static_cast<size_t>(line.sw_number) + 1, -1);
                    fSearchOfNumber[static_cast<size_t>(line.sw_number)] = fCounts.SearchWord();
                }
            }
            const std::span<const TTakenWord> words(block.words.data() + line.first_word, line.words);
            std::vector<TLineWord>& next = fLineWords.Next();
            // The table belongs to the class of the current search word, so it is fetched again
            // for each line, after the search word has been set.
            std::span<const int32_t> direct = fCounts.RecordsByWordId();
            for (const TTakenWord& w : words) {
                const int32_t record = fCounts.RecordThrough(direct, w.id, line.ids_given);
                fCounts.Prefetch(record);
                next.push_back({record, w.p, w.is_lemma});
            }
            fLineWords.CountHeldAndHoldNext(fCounts, fCounts.SearchWord(), line.filename_num);
        }
    }

    // Counted on the thread alone.
    TCollocateCounts& fCounts;
    // The search word given for each search-word number (-1 none yet).
    std::vector<int32_t> fSearchOfNumber;
    TLineCountedLater fLineWords;
    // Last, so that it ends before what its counting reads goes.
    TBlockCountingThread<TTakenBlock> fThread;
};

TCollocateCounting::TCollocateCounting(TCollocateList& list, TConcordanceList& lines, bool& work_done)
    : TDerivedListCounting(list, _QBCollocates, work_done), fList(list), fLines(lines), fDoc(list.Document()),
      fSettings(fDoc.Settings()), fSearchWords(fDoc.DocumentSearchWords()),
      fUsingLemmas(fDoc.UsingLemmaList()),
      fMerge(fSettings.merge_search_words_for_collocates() || fUsingLemmas), fLastTextnum(INT32_MIN) {
    // The stop list of collocates, loaded once when the settings ask for it.
    const bool stop_wanted = GetLemmaMatchStopWanted(kToolConcordance, lmsStopList);
    // The wish is stored in the settings because Finish reads it there when it decides whether to
    // test the words.
    fSettings.Setcollocate_stop_list_wanted(stop_wanted);
    if (stop_wanted && !StopListLoaded())
        StopListLoaded() =
            LoadedOne(kToolConcordance, GetLemmaMatchStopFilename(kToolConcordance, lmsStopList), lmsStopList,
                      {}, {}, fDoc.TextLCID());
    // The barrier of the settings in force.
    {
        TConcSettingsRec32 current;
        GetConcSaveRec(current);
        fSettings.Setcollocate_stop_at(current.collocate_stop_at());
    }
    fBarrier = fSettings.collocate_stop_at();
}

// Defined here and not in the header, because the pointers to the counts and to the thread can be
// destroyed only where those classes are complete.
TCollocateCounting::~TCollocateCounting() = default;

TDerivedWordsSettings TCollocateCounting::WordsSettings() const {
    return {fSettings.case_sensitive(), fDoc.TextLCID(), fUsingLemmas};
}

void TCollocateCounting::PrepareList() {
    fList.CollocateSettings.has_set_column = true;
    // The headings get their position columns from the global span, which this call sets, so it
    // has to come before them.
    fList.ComputeLeftAndRightSpan();
    fList.SetGridHeadings(
        MakeGridHeaderList(kCollocateListType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
}

void TCollocateCounting::Prepare(const TDerivedWordIds& words) {
    // The span the list's own is made (TCollocateList::ComputeLeftAndRightSpan).
    fSpans = CollocSpan(fSettings.CollocateHorizons(kHorizonLeft), fSettings.CollocateHorizons(kHorizonRight), true);
    fTextsInOrder = LinesInTextOrder(fLines);
    // The counts are made before the thread, which keeps a reference to them. They are told
    // whether the lines are in text order, so that was found out first.
    fCounts = std::make_unique<TCollocateCounts>(fSpans, fMerge,
                                                 fSettings.minimum_texts(), fSettings.minimum_frequency(),
                                                 fSettings.minimum_word_length(), fTextsInOrder, words);
    if (RunThreads() > 1 && fLines.Count() >= kLinesForCountingThread)
        fThread = std::make_unique<TCountingThread>(*fCounts);
}

// The lowest and highest code to count for this line. Each side is worked out by itself from the
// span and the barrier, so a barrier met on the left does not shorten the right.
TDerivedCodes TCollocateCounting::CodesOf(const TPhraselEntryRec& line) const {
    return {CollocateSpanEnd(true, fSpans.lowest, fBarrier, line),
            CollocateSpanEnd(false, fSpans.highest, fBarrier, line)};
}

// The two limits always include the node, even for a span that lies wholly on one side of it.
TDerivedCodes TCollocateCounting::CodesAtMost() const {
    // CollocateSpanEnd goes from the node towards each horizon, no further than the line's codes.
    return {std::min(kSpanNode, std::max<int32_t>(fSpans.lowest, kSpanLowest)),
            std::max(kSpanNode, std::min<int32_t>(fSpans.highest, kSpanHighest))};
}

// Changes nothing and affects speed alone: a wrong guess, when the next line has another search
// word, costs only a needless prefetch.
void TCollocateCounting::HintLine(const TDerivedWordIds& words) const {
    // The records of the words of the span at its widest (those the line's words hold), found with
    // the search word of the line before; the counting thread finds its own.
    if (fThread || !fCounts)
        return;
    const std::span<const int32_t> records = fCounts->RecordsByWordId();
    if (records.empty())
        return;
    const int32_t lowest = std::max<int32_t>(fSpans.lowest, words.Lowest());
    const int32_t highest = std::min<int32_t>(fSpans.highest, words.Highest());
    for (int32_t p = lowest; p <= highest; ++p)
        // A missing word's id, -1, is past every record.
        if (const auto id = static_cast<uint32_t>(words.WordId(p)); id < records.size())
            __builtin_prefetch(records.data() + id);
}

void TCollocateCounting::CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) {
    // The order was checked before the walk, and the document lets no one change the lines
    // meanwhile.
    assert(!fTextsInOrder || line.filename_num >= fLastTextnum);
    fLastTextnum = line.filename_num;
    const TDerivedCodes codes = CodesOf(line);
    // Under merging all lines get one number, so the number of the line's own search word does not
    // reach the row.
    const int32_t number = fMerge ? kCollocateSwTogether : line.sw_number;
    TSearchOfNumber* known = KnownSearchOf(fSearchOfNumber, line);
    if (fThread) {
        TakeLine(line, codes, number, known, words);
        return;
    }
    CountLineInto(*fCounts, fLineWords, known, codes, number, line, words);
}

// Returns the note kept for the line's search-word number, or null when the text has to be worked
// out for this line: the number is outside 0 to 1023, or the form found in the line is what
// counts. The pointer goes into of_number and is good only until the next call, which may lengthen
// that vector.
TCollocateCounting::TSearchOfNumber* TCollocateCounting::KnownSearchOf(std::vector<TSearchOfNumber>& of_number,
                                                                       const TPhraselEntryRec& line) const {
    if (line.sw_number < 0 || line.sw_number >= kNumbersKept)
        return nullptr;
    if (of_number.size() <= static_cast<size_t>(line.sw_number))
        of_number.resize(static_cast<size_t>(line.sw_number) + 1);
    TSearchOfNumber* known = &of_number[static_cast<size_t>(line.sw_number)];
    if (!known->known) {
        known->known = true;
        known->spelt_in_line = SearchWordMayBeSpeltInTheLine(line, fSearchWords, fUsingLemmas);
    }
    // One number can give both answers: a line with a known start takes its spelling from the
    // line, while one without falls back on the search text, which is the same for all such lines
    // and can be remembered.
    return known->spelt_in_line && line.sw_starts > 0 ? nullptr : known;
}

// All that changes is passed in, so the same code counts for the list itself and for a part with
// counts of its own. A remembered search word is an index into the counts it was made in, so
// known, later and counts must always belong together.
void TCollocateCounting::CountLineInto(TCollocateCounts& counts, TLineCountedLater& later, TSearchOfNumber* known,
                                       TDerivedCodes codes, int32_t number, const TPhraselEntryRec& line,
                                       const TDerivedWordIds& words) const {
    if (known && known->search >= 0) {
        counts.UseSearchWord(known->search);
    } else {
        counts.SetSearchWord(number, SearchWordTextOfLine(line, fSearchWords, fUsingLemmas));
        if (known)
            known->search = counts.SearchWord();
    }
    // The records of the line's words first, with their memory asked for; counted after the
    // records of the next line were found.
    std::vector<TLineWord>& next = later.Next();
    const size_t ids_given = words.Size();
    // Taken after the search word is set, since the table depends on its class.
    std::span<const int32_t> direct = counts.RecordsByWordId();
    for (int32_t p = codes.lowest; p <= codes.highest; ++p) {
        bool is_lemma = false;
        const int32_t id = words.WordId(p, &is_lemma);
        // A position without a word, such as one before the start of the text, has a negative id
        // and adds nothing.
        if (id < 0)
            continue;
        const int32_t record = counts.RecordThrough(direct, id, ids_given);
        counts.Prefetch(record);
        next.push_back({record, p, is_lemma});
    }
    // The search word is passed as an argument because counting the held line puts the counts back
    // to that line's search word.
    later.CountHeldAndHoldNext(counts, counts.SearchWord(), line.filename_num);
}

// A stretch's lines counted as the list counts them, into counts of the part's own.
class TCollocateCounting::TPart : public TDerivedListPart {
public:
    // The minimums are handed on to fill the constructor; they are applied only where rows are
    // made, and the part makes none. A word too rare in one stretch is thus still merged and can
    // reach the minimum with the others.
    TPart(const TCollocateCounting& owner, const TDerivedWordIds& words)
        : fOwner(owner), fCounts(owner.fSpans, owner.fMerge, owner.fSettings.minimum_texts(),
                                 owner.fSettings.minimum_frequency(), owner.fSettings.minimum_word_length(),
                                 owner.fTextsInOrder, words) {}
    void CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) override {
        fOwner.CountLineInto(fCounts, fLineWords, fOwner.KnownSearchOf(fSearchOfNumber, line), fOwner.CodesOf(line),
                             fOwner.fMerge ? kCollocateSwTogether : line.sw_number, line, words);
    }
    // The counts, the last line counted too.
    const TCollocateCounts& Counted() {
        // The last line is still held back at the end of a stretch, so it is counted before the
        // counts are given out. Lines must not be added after that.
        fLineWords.CountHeld(fCounts);
        return fCounts;
    }

private:
    const TCollocateCounting& fOwner;
    TCollocateCounts fCounts;
    TLineCountedLater fLineWords;
    std::vector<TSearchOfNumber> fSearchOfNumber;
};

// There is nothing to divide before Prepare has made the counts or after Finish has given them up;
// null tells the caller so.
std::unique_ptr<TDerivedListPart> TCollocateCounting::MakePart(const TDerivedWordIds& words) const {
    if (!fCounts)
        return nullptr;
    return std::make_unique<TPart>(*this, words);
}

void TCollocateCounting::MergePart(TDerivedListPart& part, const TDerivedWordIds& /*words*/,
                                   std::span<const int32_t> ids) {
    // What was counted here is complete first: the counting thread's lines and the line held. The
    // thread's failure goes on from the finish.
    if (std::exception_ptr failure = EndCountingThread(fThread); failure && !fThreadFailure)
        fThreadFailure = failure;
    if (!fCounts)
        return;
    // The held line comes before all lines of the part. Counted after the merge it would put the
    // last texts in the wrong order, and a text could be counted twice.
    fLineWords.CountHeld(*fCounts);
    fCounts->Merge(static_cast<TPart&>(part).Counted(), ids);
}

void TCollocateCounting::TLineCountedLater::CountHeldAndHoldNext(TCollocateCounts& counts, int32_t search,
                                                                 int32_t textnum) {
    CountHeld(counts);
    std::swap(fHeld, fNext);
    fSearch = search;
    fTextnum = textnum;
    fHolding = true;
}

void TCollocateCounting::TLineCountedLater::CountHeld(TCollocateCounts& counts) {
    if (!fHolding)
        return;
    // Held first: a failure while counting leaves nothing to count twice.
    fHolding = false;
    // The current search word is by now that of a later line, so it is set back before counting.
    // Whoever finds records next sets its own search word first.
    counts.UseSearchWord(fSearch);
    for (const TLineWord& w : fHeld)
        counts.Count(w.record, w.p, fTextnum, w.is_lemma, w.is_lemma && w.p == kNodeCode);
}

// Copies into the block all that counting will need, as line and words may both have changed by
// the time the thread gets to it.
void TCollocateCounting::TakeLine(const TPhraselEntryRec& line, TDerivedCodes codes, int32_t number,
                                  TSearchOfNumber* known, const TDerivedWordIds& words) {
    TTakenBlock& block = fThread->Block();
    TTakenLine taken;
    taken.filename_num = line.filename_num;
    taken.number = number;
    taken.sw_number = line.sw_number;
    // The search word's text goes with the line unless the thread was given it for the number.
    if (!known || !known->given) {
        // The index is the size before the text is added. It holds within this block only, so
        // later lines of the same number carry -1 and rely on what the thread remembers.
        taken.text = static_cast<int32_t>(block.texts.size());
        block.texts.push_back(SearchWordTextOfLine(line, fSearchWords, fUsingLemmas));
        // A search word without a note is not to be remembered by its number, since the next line
        // with that number may spell it differently.
        taken.remember = known != nullptr;
        if (known)
            known->given = true;
    }
    taken.first_word = static_cast<uint32_t>(block.words.size());
    for (int32_t p = codes.lowest; p <= codes.highest; ++p) {
        bool is_lemma = false;
        const int32_t id = words.WordId(p, &is_lemma);
        if (id >= 0)
            block.words.push_back({id, p, is_lemma});
    }
    // If the block held 10 words and this line added 7, first_word is 10 and words is 17 - 10 = 7.
    // A line without words in its span gives 0 and is still handed over.
    taken.words = static_cast<uint32_t>(block.words.size()) - taken.first_word;
    taken.ids_given = words.Size();
    block.lines.push_back(taken);
    // This comes last, since handing over changes the block in use and the reference block must
    // not be used after it.
    fThread->HandOverWhenFull();
}

// Turns the counts into rows, then joins lemmas, applies the stop list and sorts, in that order,
// as the totals to sort by depend on the joins. A failure met earlier is thrown at the very end,
// so the list is complete for what was counted.
void TCollocateCounting::Finish(const std::function<void()>& words_done) {
    // What the thread failed on goes on once what it counted became rows, as a failure of the walk.
    std::exception_ptr failure = EndCountingThread(fThread);
    // The first failure is the one that is reported: that of the thread just ended, else the one
    // MergePart kept, else one from counting the held line.
    if (!failure)
        failure = std::exchange(fThreadFailure, nullptr);
    if (fCounts) {
        try {
            fLineWords.CountHeld(*fCounts);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        const bool test_stops = fSettings.collocate_stop_list_wanted() && StopListLoaded();
        const bool unicode = fList.OperatingInUnicode();
        fCounts->MakeEntries(
            [&](UnicodeStringView w) {
                return !test_stops || !FoundInTheList(kToolConcordance, w, unicode, lmsStopList);
            },
            [&](TCollocateEntryRec32&& rec) {
                return TQBEntryRef(std::make_unique<TCollocateEntry>(&fList, std::move(rec), unicode));
            },
            [&](TQBEntryRef&& entry) { fList.Add(std::move(entry)); });
        // The counts are freed as soon as the rows exist, before words_done: their records refer
        // to words by id, and the texts behind the ids must last until the rows are made.
        fCounts.reset();
    }
    words_done();
    if (fUsingLemmas)
        fList.CheckLemmas(false);
    if (fDoc.UsingStopList())
        fList.CheckStops();
    fList.SortByDescendingTotal(RunThreads());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace phrasel

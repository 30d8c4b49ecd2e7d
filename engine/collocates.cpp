// The collocates of the concordance lines (see collocates.h). Columns of the list:
//   0 row number + 1, 1 the word (prefix and suffix around it), 2 the search word ("With"),
//   3 association, 4 the set column, 5 texts, 6 total, 7 total left, 8 total right,
//   9 on one column per position from the left span code to the right one, then computed columns.

#include "engine/collocates.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "engine/derived_lists.h"
#include "engine/phrasel_base.h"
#include "engine/phrasel_entry.h"
#include "platform/casing.h"
#include "platform/charkinds.h"
#include "platform/compare.h"
#include "platform/custom_sort.h"
#include "platform/lemmatiser.h"
#include "platform/markup_strings.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"
#include "platform/tokbuf.h"
#include "text/search_words.h"

namespace phrasel {

namespace {

// The first size of the collocate tree's table of keys (a power of two).
constexpr size_t kFirstKeySlots = 1024;

// The position code of the node and "no position".
constexpr int32_t kNodeCode = 50;
constexpr int32_t kNoPosition = 102;
// The word cloud's association values are scaled by this.
constexpr float kCloudAssociationScale = 40;

// Whether the collocates' stop list (the lemmatiser's list 2 of the tool) has been loaded.
bool& StopListLoaded() {
    static bool loaded = false;
    return loaded;
}

TCollocateDocumentFace& CheckedDocument(TCollocateDocumentFace* patrao) {
    if (!patrao)
        throw std::invalid_argument("a collocate list needs its document");
    return *patrao;
}

bool ContainsAlphanumCharacter(UnicodeStringView text, uint32_t lcid) {
    return std::any_of(text.begin(), text.end(), [lcid](char16_t c) {
        return (CharKindsOf(c, lcid) & (C1_ALPHA | C1_DIGIT)) != 0;
    });
}

void ReadInt32s(TQBStream& Stream, std::vector<int32_t>& into, const char* what) {
    const int32_t n = Stream.ReadInt32();
    Stream.CheckCountFits(n, sizeof(int32_t), what);
    into.resize(static_cast<size_t>(n));
    for (int32_t& v : into)
        v = Stream.ReadInt32();
}

void WriteInt32s(TQBStream& Stream, const std::vector<int32_t>& values) {
    Stream.WriteInt32(static_cast<int32_t>(values.size()));
    for (int32_t v : values)
        Stream.WriteInt32(v);
}

TCollocateList* CollocateListOf(TQBBaseDataClass* parent) {
    return dynamic_cast<TCollocateList*>(parent);
}

} // namespace

void ResetCollocateStopListForTests() {
    StopListLoaded() = false;
}

// ---- The record ------------------------------------------------------------------------------------

TCollocateRecordBytes EncodeCollocateRecord(const TCollocateEntryRec32& rec) {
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
    for (size_t i = 0; i < rec.reserved73.size(); ++i)
        b.Set<uint8_t>(73 + i, rec.reserved73[i]);
    for (size_t i = 0; i < rec.reserved80.size(); ++i)
        b.Set<uint8_t>(80 + i, rec.reserved80[i]);
    return b;
}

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
    for (size_t i = 0; i < rec.reserved80.size(); ++i)
        rec.reserved80[i] = b.Get<uint8_t>(80 + i);
}

// ---- The entry -----------------------------------------------------------------------------------

TCollocateEntry::TCollocateEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TCollocateEntry::TCollocateEntry(TQBBaseDataClass* AParent, TCollocateEntryRec32 d, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(d)) {}

float TCollocateEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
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
    return ColNum == 1 ? data.prefix : UnicodeString();
}

void TCollocateEntry::SetAPrefixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                         bool /*use_Unicode*/) {
    if (ColNum == 1)
        data.prefix = UnicodeString(Value);
}

UnicodeString TCollocateEntry::GetASuffixAsWideString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? data.suffix : UnicodeString();
}

void TCollocateEntry::SetASuffixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                         bool /*use_Unicode*/) {
    if (ColNum == 1)
        data.suffix = UnicodeString(Value);
}

int32_t TCollocateEntry::MyWordLength(bool /*use_Unicode*/) {
    return WordCharacters(data.w);
}

void TCollocateEntry::ClearLemmaData() {
    data.lemma_freqs.clear();
    data.lemma_total = 0;
    data.lemma_total_left = 0;
    data.lemma_total_right = 0;
    data.lemma_texts = 0;
    data.lemma_max_position_freq = 0;
}

bool TCollocateEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    TCollocateList* list = CollocateListOf(Parent);
    const int32_t V = Parent ? Parent->VersionBeingRead() : kCollocateListVersion;
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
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
            r.freqs = std::move(old.freqs);
            r.sw_number = old.sw_number;
            r.texts = old.texts;
            r.search_word = list ? list->DocumentSearchWordText(r.sw_number) : UnicodeString();
        } else {
            TCollocateRecordBytes bytes;
            Stream.ReadBuffer(bytes.Bytes(), kCollocateHeadSize);
            if (V > 12) {
                Stream.ReadBuffer(bytes.Bytes() + kCollocateLemmaOffset, kCollocateLemmaSize);
                Stream.ReadBuffer(bytes.Bytes() + kCollocateTailOffset, kCollocateTailSize);
            }
            DecodeCollocateRecord(bytes, r);
            r.w = ReadEntryText(Stream, use_Unicode, codepage);
            r.prefix = ReadEntryText(Stream, use_Unicode, codepage);
            r.suffix = ReadEntryText(Stream, use_Unicode, codepage);
            if (V >= 12)
                r.search_word = ReadAString(Stream);
            else
                r.search_word = list ? list->DocumentSearchWordText(r.sw_number) : UnicodeString();
            ReadInt32s(Stream, r.freqs, "collocate frequencies");
            if (V > 12)
                ReadInt32s(Stream, r.lemma_freqs, "collocate lemma frequencies");
        }
        data = std::move(r);
    } catch (const std::exception&) {
        return false;
    }
    if (Parent && data.total > Parent->highest_frequency)
        Parent->highest_frequency = data.total;
    return true;
}

bool TCollocateEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        const TCollocateRecordBytes bytes = EncodeCollocateRecord(data);
        Stream.WriteBuffer(bytes.Bytes(), kCollocateHeadSize);
        Stream.WriteBuffer(bytes.Bytes() + kCollocateLemmaOffset, kCollocateLemmaSize);
        Stream.WriteBuffer(bytes.Bytes() + kCollocateTailOffset, kCollocateTailSize);
        WriteEntryText(Stream, data.w, use_Unicode, codepage);
        WriteEntryText(Stream, data.prefix, use_Unicode, codepage);
        WriteEntryText(Stream, data.suffix, use_Unicode, codepage);
        WriteAString(Stream, data.search_word);
        WriteInt32s(Stream, data.freqs);
        WriteInt32s(Stream, data.lemma_freqs);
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

TCollocateEntry* TCollocateList::Collocate(int32_t row) const {
    return static_cast<TCollocateEntry*>(GetEntry(row));
}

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

int32_t TCollocateList::ColToSpan(int32_t ACol, int32_t ARow, bool use_main) const {
    const int32_t k = ACol - kCollocateStandardColumns;
    if (k < 0 || !use_main || ARow < 0 || ARow >= Count())
        return kNoPosition;
    if (k >= static_cast<int32_t>(Collocate(ARow)->data.freqs.size()))
        return kNoPosition;
    return CollocateSettings.spans.lowest + k;
}

float TCollocateList::ColumnValue(int32_t col, int32_t row, bool own) {
    CollocateSettings.most_frequent = false;
    if (col < 0)
        return 1;
    const TCollocateEntryRec32& r = Collocate(row)->data;
    const int32_t positions = static_cast<int32_t>(r.freqs.size());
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
    const std::vector<int32_t>& values = own ? r.freqs : r.lemma_freqs;
    if (k >= static_cast<int32_t>(values.size()))
        return 1;
    const int32_t value = values[static_cast<size_t>(k)];
    CollocateSettings.most_frequent = value == (own ? r.max_position_freq : r.lemma_max_position_freq);
    return static_cast<float>(value);
}

UnicodeString TCollocateList::DocumentSearchWordText(int32_t sw_number) const {
    const new_search_word_format_rec* item = fpatrao->DocumentSearchWords().SearchWordPointer(sw_number);
    return item ? item->typed_in_widestr : UnicodeString();
}

bool TCollocateList::UsesLemmaFigures(const TCollocateEntry& e) const {
    return fpatrao->Settings().lemma_figures_shown() && e.data.lemma_total > 0;
}

// ---- Sorts ---------------------------------------------------------------------------------------

void TCollocateList::SetSortStage(TSortLevel stage, TCollocateSort kind) {
    if (stage >= TSortSettings::kLevels)
        throw EListError("collocate sort stage outside 0..2");
    if (stage == 0) {
        SortSettings.main_sort_is_alphabetical = false;
        for (auto& compare : SortSettings.mainsorts)
            compare = nullptr;
        SortSettings.main_sort_is_alphabetical = kind == col_word || kind == col_customsort;
        SortSettings.SortLevelsAvailable = 0;
    } else {
        SortSettings.SortLevelsAvailable = std::max(SortSettings.SortLevelsAvailable, stage);
    }
    fcurrentsort[stage] = kind;
    SortSettings.SortIsPrivate[stage] = false;
    SortSettings.mainsorts[stage] = [this, stage](TQBBaseListObject* e) {
        return CompareOfKind(fcurrentsort[stage], *static_cast<TCollocateEntry*>(e));
    };
}

void TCollocateList::EnsureAlphabeticalAscendingSort() {
    SetSortStage(0, col_word);
    SetMainSortAlphabetical(true);
    while (!GetSortAscends(0))
        ToggleASortAscends(0);
}

void TCollocateList::CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish,
                                    bool with_undo) {
    SetLCID(newLCID);
    DoASort(ACol, start, finish, with_undo);
    ProgressObject().ClearBarsOnly();
}

void TCollocateList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    if (CustomSortStringList.Count() == 0)
        return;
    for (TSortLevel stage = 0; stage < TSortSettings::kLevels; ++stage)
        if (fcurrentsort[stage] == col_word && SortSettings.mainsorts[stage])
            fcurrentsort[stage] = col_customsort;
}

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
        const std::vector<int32_t>& values = lemma ? r.lemma_freqs : r.freqs;
        const int32_t k = CollocateSettings.CurrentCollocFreqnum;
        if (k < 0 || k >= static_cast<int32_t>(r.freqs.size()) || k >= static_cast<int32_t>(values.size()))
            return 0;
        return values[static_cast<size_t>(k)];
    }
    default:
        return 0;
    }
}

int32_t TCollocateList::CompareOfKind(TCollocateSort kind, TCollocateEntry& e) {
    const TCollocateEntryRec32& r = e.data;
    switch (kind) {
    case col_word: {
        const int32_t result = comparefunct(fLCID, r.w, base_compare_pointer);
        return typed_search && !GetSortAscends(0) ? -result : result;
    }
    case col_word_sensitive:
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
        if (k < 0 || k >= static_cast<int32_t>(r.freqs.size()))
            return 0;
        return IntegerComparison(FigureOf(e, kind));
    }
    case col_customsort: {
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

void TCollocateList::SetBase(TQBBaseListObject* P, TSortLevel SortStage) {
    auto* e = static_cast<TCollocateEntry*>(P);
    if (!e || SortStage >= TSortSettings::kLevels)
        return;
    const TCollocateEntryRec32& r = e->data;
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
    fpatrao->Settings().Setlemma_figures_shown(false);
    // The rows of each word, without regard to case.
    std::unordered_map<UnicodeString, std::vector<int32_t>> rows_of;
    for (int32_t row = 0; row < Count(); ++row)
        rows_of[Uppercase(Collocate(row)->data.w, fLCID)].push_back(row);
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
    DoPostJoinOrUnjoiningOperation();
}

void TCollocateList::DoPostJoinOrUnjoiningOperation() {
    for (int32_t row = 0; row < Count(); ++row) {
        MyYieldProcess();
        if (row < Count())
            Collocate(row)->ClearLemmaData();
    }
    for (int32_t row = 0; row < Count(); ++row) {
        const TJoinlist* joined = GetJoinList(row);
        if (!joined || joined->empty())
            continue;
        fpatrao->Settings().Setlemma_figures_shown(true);
        TCollocateEntryRec32& r = Collocate(row)->data;
        r.lemma_freqs = r.freqs;
        r.lemma_total = r.total;
        r.lemma_total_left = r.total_left;
        r.lemma_total_right = r.total_right;
        r.lemma_texts = r.texts;
        for (const TQBEntryRef& ref : *joined) {
            const auto* j = dynamic_cast<const TCollocateEntry*>(ref.get());
            if (!j)
                continue;
            if (j->data.freqs.size() > r.lemma_freqs.size())
                r.lemma_freqs.resize(j->data.freqs.size(), 0);
            for (size_t k = 0; k < j->data.freqs.size(); ++k)
                r.lemma_freqs[k] += j->data.freqs[k];
            r.lemma_total += j->data.total;
            r.lemma_total_left += j->data.total_left;
            r.lemma_total_right += j->data.total_right;
            r.lemma_texts = std::max(r.lemma_texts, j->data.texts);
        }
        r.lemma_max_position_freq =
            r.lemma_freqs.empty() ? 0 : *std::max_element(r.lemma_freqs.begin(), r.lemma_freqs.end());
    }
}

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
    const int32_t row = nextWordCloudNum++;
    if (row < 0 || row >= Count())
        return datum;
    const TCollocateEntryRec32& r = Collocate(row)->data;
    datum.word = r.w;
    const float value = cloudDataCol == 3 ? r.association * kCloudAssociationScale
                                          : ColumnValue(cloudDataCol, row, true);
    datum.freq = static_cast<int32_t>(std::nearbyint(value));
    datum.source_num = row + 1;
    return datum;
}

drawgrid_data_rec TCollocateList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                  bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (!d.has_entry || d.fixed_cell || ARow < 0 || ARow >= Count())
        return d;
    const int32_t row = ConvertedForFrequency(ARow, aGridKind);
    if (row < 0 || row >= Count())
        return d;
    if (d.data_column == 3 && Collocate(row)->data.association == kCollocateNoAssociation) {
        // An association that could not be computed is no number to show or total.
        d.kind = kCellText;
        d.text = UnicodeString(_QBNotComputable);
        return d;
    }
    if (d.heading.numeric()) {
        PutDerivedCellNumber(d, d.has_joined ? LemmaFrequencies(d.data_column, row) : NumericalData(d.data_column, row));
        return d;
    }
    if (d.data_column < 0 || d.data_column >= kCollocateStandardColumns)
        return d;
    const TCollocateEntryRec32& r = Collocate(row)->data;
    d.kind = kCellText;
    switch (d.data_column) {
    case 1:
        d.prefix = r.prefix;
        d.suffix = r.suffix;
        d.text = r.w;
        if (r.is_lemmatised)
            d.has_joined = true;
        break;
    case 2:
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
    CollocateSettings.has_set_column = false;
    for (int32_t i = 0; i < GridHeadings().Count(); ++i)
        if (GridHeadings().GetHeading(i).help_context() == kSetColumnHelpContext)
            CollocateSettings.has_set_column = true;
}

// ---- The counting tree ---------------------------------------------------------------------------

TCollocateTree::TCollocateTree(TCollocSpanCodes spans, bool merge_sws, int32_t minimum_texts,
                               int32_t minimum_frequency, int32_t minimum_length, bool unicode)
    : colloc_spans(spans), merge_sws_for_collocs(merge_sws), fminimum_texts(minimum_texts),
      fminimum_frequency(minimum_frequency), fMinimum_length(minimum_length), using_Unicode(unicode) {
    SetCompareFunction([this](const void* a, const void* b) {
        return Comparison(*static_cast<const TCollocTreeRec*>(a), *static_cast<const TCollocTreeRec*>(b));
    });
}

TCollocateTree::~TCollocateTree() {
    // The base destructor no longer reaches Do_Deleting.
    Clear();
}

int32_t TCollocateTree::Comparison(const TCollocTreeRec& a, const TCollocTreeRec& b) const {
    const int32_t words = a.w.compare(b.w);
    if (words != 0)
        return words < 0 ? -1 : 1;
    if (merge_sws_for_collocs)
        return 0;
    if (a.s_w_number != b.s_w_number)
        return a.s_w_number < b.s_w_number ? -1 : 1;
    return Compare2Strings(a.search_w, b.search_w);
}

void TCollocateTree::NoteText(TCollocTreeRec& rec, int32_t textnum) {
    // Lines come mostly in text order: the last text noted is the usual answer.
    if (!rec.textnumbers.empty() && rec.textnumbers.back() == textnum)
        return;
    const auto at = std::lower_bound(rec.textnumbers.begin(), rec.textnumbers.end(), textnum);
    if (at == rec.textnumbers.end() || *at != textnum)
        rec.textnumbers.insert(at, textnum);
}

void TCollocateTree::CountWord(UnicodeStringView word, int32_t p, int32_t textnum, UnicodeStringView search_w,
                               int32_t s_w_number, bool is_lemmatised) {
    CountWord(word, p, textnum, search_w, s_w_number, is_lemmatised, KeyHash(word, s_w_number, search_w));
}

void TCollocateTree::CountWord(UnicodeStringView word, int32_t p, int32_t textnum, UnicodeStringView search_w,
                               int32_t s_w_number, bool is_lemmatised, uint64_t hash) {
    fProbe.w.assign(word);
    fProbe.search_w.assign(search_w);
    fProbe.s_w_number = s_w_number;
    fProbe.is_lemmatised = is_lemmatised;
    fProbe.ignore_freq = s_w_number == kCollocateSwLemmaNode;
    temp_textnum = textnum;
    temp_counter = p - colloc_spans.lowest;
    if (fKeySlots.empty())
        fKeySlots.assign(kFirstKeySlots, TKeySlot{});
    const size_t mask = fKeySlots.size() - 1;
    size_t at = static_cast<size_t>(hash) & mask;
    for (; fKeySlots[at].rec != nullptr; at = (at + 1) & mask)
        if (fKeySlots[at].hash == hash && SameKey(*fKeySlots[at].rec)) {
            // As the tree does for a key it holds (the tree's own handler of a match is never
            // replaced for this tree).
            MyYieldProcess();
            CountAgain(*fKeySlots[at].rec);
            return;
        }
    fLastNode = nullptr;
    anything probe;
    probe.this_ = &fProbe;
    Add_One(probe);
    // The slot found empty is still free: the tree does not touch the table.
    if (fLastNode != nullptr && SameKey(*static_cast<const TCollocTreeRec*>(fLastNode->this_))) {
        fKeySlots[at] = TKeySlot{hash, static_cast<TCollocTreeRec*>(fLastNode->this_)};
        if (++fKeysHeld * 2 > fKeySlots.size())
            GrowKeySlots();
    }
}

void TCollocateTree::PrefetchSlot(uint64_t hash) const {
    if (!fKeySlots.empty())
        __builtin_prefetch(&fKeySlots[static_cast<size_t>(hash) & (fKeySlots.size() - 1)]);
}

void TCollocateTree::PrefetchRecord(uint64_t hash) const {
    if (fKeySlots.empty())
        return;
    const TKeySlot& slot = fKeySlots[static_cast<size_t>(hash) & (fKeySlots.size() - 1)];
    if (slot.rec != nullptr && slot.hash == hash)
        __builtin_prefetch(slot.rec);
}

bool TCollocateTree::SameKey(const TCollocTreeRec& rec) const {
    return rec.w == fProbe.w &&
           (merge_sws_for_collocs || (rec.s_w_number == fProbe.s_w_number && rec.search_w == fProbe.search_w));
}

uint64_t TCollocateTree::KeyHash(UnicodeStringView word, int32_t s_w_number, UnicodeStringView search_w) const {
    uint64_t h = HashOfBytes(word.data(), word.size() * sizeof(char16_t));
    if (!merge_sws_for_collocs) {
        constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull;
        h = (h ^ static_cast<uint32_t>(s_w_number)) * kMix;
        h ^= HashOfBytes(search_w.data(), search_w.size() * sizeof(char16_t)) * kMix;
        h ^= h >> 29;
    }
    return h;
}

void TCollocateTree::GrowKeySlots() {
    std::vector<TKeySlot> grown(fKeySlots.size() * 2);
    const size_t mask = grown.size() - 1;
    for (const TKeySlot& slot : fKeySlots) {
        if (slot.rec == nullptr)
            continue;
        size_t at = static_cast<size_t>(slot.hash) & mask;
        while (grown[at].rec != nullptr)
            at = (at + 1) & mask;
        grown[at] = slot;
    }
    fKeySlots = std::move(grown);
}

void TCollocateTree::Do_Added_One(anything_ptr item) {
    // The node gets a record of its own; the probe is reused for the next word.
    auto rec = std::make_unique<TCollocTreeRec>();
    rec->w = fProbe.w;
    rec->search_w = fProbe.search_w;
    rec->s_w_number = fProbe.s_w_number;
    rec->is_lemmatised = fProbe.is_lemmatised;
    rec->ignore_freq = fProbe.ignore_freq;
    rec->freqs.assign(static_cast<size_t>(colloc_spans.highest - colloc_spans.lowest + 1), 0);
    rec->textnumbers.push_back(temp_textnum);
    if (temp_counter >= 0 && temp_counter < static_cast<int32_t>(rec->freqs.size()))
        rec->freqs[static_cast<size_t>(temp_counter)] = 1;
    item->this_ = rec.release();
    fLastNode = item;
}

void TCollocateTree::Do_Found_Match(anything_ptr item) {
    fLastNode = item;
    CountAgain(*static_cast<TCollocTreeRec*>(item->this_));
}

void TCollocateTree::CountAgain(TCollocTreeRec& rec) {
    if (temp_counter >= 0 && temp_counter < static_cast<int32_t>(rec.freqs.size()))
        ++rec.freqs[static_cast<size_t>(temp_counter)];
    NoteText(rec, temp_textnum);
    // A node word that is a lemma form stays a row whatever the minimums say, whichever of its
    // occurrences came first.
    if (fProbe.ignore_freq) {
        rec.ignore_freq = true;
        rec.s_w_number = kCollocateSwLemmaNode;
    }
    rec.is_lemmatised = rec.is_lemmatised || fProbe.is_lemmatised;
}

void TCollocateTree::Do_Deleting(anything_ptr item) {
    // The nodes are going: so are the keys that lead to them.
    if (fKeysHeld > 0) {
        fKeySlots.clear();
        fKeysHeld = 0;
    }
    delete static_cast<TCollocTreeRec*>(item->this_);
    item->this_ = nullptr;
}

int32_t TCollocateTree::MakeRows(const std::function<bool(UnicodeStringView w)>& keep,
                                 const std::function<void(TCollocateEntryRec32&& rec)>& make_row) {
    int32_t made = 0;
    Traverse([&](anything_ptr node) {
        auto* rec = static_cast<TCollocTreeRec*>(node->this_);
        if (!rec)
            return;
        int32_t total = 0;
        int32_t left = 0;
        int32_t right = 0;
        int32_t highest = 0;
        for (size_t k = 0; k < rec->freqs.size(); ++k) {
            const int32_t f = rec->freqs[k];
            total += f;
            const int32_t code = colloc_spans.lowest + static_cast<int32_t>(k);
            if (code < kNodeCode)
                left += f;
            else if (code > kNodeCode)
                right += f;
            highest = std::max(highest, f);
        }
        if (keep && !keep(rec->w))
            return;
        const int32_t texts = static_cast<int32_t>(rec->textnumbers.size());
        if (!rec->ignore_freq &&
            !(texts >= fminimum_texts && total >= fminimum_frequency && WordCharacters(rec->w) >= fMinimum_length))
            return;
        TCollocateEntryRec32 row;
        row.is_lemmatised = rec->is_lemmatised;
        row.w = std::move(rec->w);
        row.search_word = std::move(rec->search_w);
        row.sw_number = rec->s_w_number;
        row.texts = texts;
        row.total = total;
        row.total_left = left;
        row.total_right = right;
        row.max_position_freq = highest;
        row.freqs = std::move(rec->freqs);
        make_row(std::move(row));
        ++made;
    });
    return made;
}

// ---- The computation -----------------------------------------------------------------------------

UnicodeString SearchWordTextOfLine(const TPhraselEntryRec& line, const TSearchWordItems& search_words,
                                   bool using_lemma_list) {
    const new_search_word_format_rec* item = search_words.SearchWordPointer(line.sw_number);
    if (!item)
        return {};
    UnicodeString text;
    if (line.sw_starts > 0 && !using_lemma_list && item->typed_in_widestr != item->search_text &&
        ContainsAlphanumCharacter(item->search_text, search_words.TheLCID())) {
        const int32_t from = line.sw_starts;
        const int32_t to = std::max<int32_t>(line.sw_finishes, from);
        text = line.conc_line.Substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    } else {
        text = item->search_text;
    }
    return WithoutMarkup(text);
}

bool ComputeCollocateList(TCollocateList& list, TConcordanceList& lines, bool& work_done) {
    if (lines.Count() == 0)
        return false;
    TCollocateDocumentFace& doc = list.Document();
    TConcSettingsRec32& settings = doc.Settings();
    const bool using_lemmas = doc.UsingLemmaList();
    const bool merge = settings.merge_search_words_for_collocates() || using_lemmas;

    // The stop list of collocates, loaded once when the settings ask for it.
    const bool stop_wanted = GetLemmaMatchStopWanted(kToolConcordance, lmsStopList);
    settings.Setcollocate_stop_list_wanted(stop_wanted);
    if (stop_wanted && !StopListLoaded())
        StopListLoaded() = LoadedOne(kToolConcordance, GetLemmaMatchStopFilename(kToolConcordance, lmsStopList),
                                     lmsStopList, {}, {}, doc.TextLCID());
    // The barrier of the settings in force.
    {
        TConcSettingsRec32 current;
        GetConcSaveRec(current);
        settings.Setcollocate_stop_at(current.collocate_stop_at());
    }
    const uint8_t barrier = settings.collocate_stop_at();
    const bool case_sensitive = settings.case_sensitive();
    const uint32_t lcid = doc.TextLCID();
    const TSearchWordItems& search_words = doc.DocumentSearchWords();

    std::unique_ptr<TCollocateTree> tree;
    TDerivedLineWords words(lines, case_sensitive, lcid, using_lemmas);
    // The words of the line being counted: their characters one after another, and each word's.
    struct TLineWord {
        uint64_t hash;
        size_t from;
        size_t size;
        int32_t p;
        int32_t sw;
        bool is_lemma;
    };
    UnicodeString line_chars;
    std::vector<TLineWord> line_words;

    TDerivedListSteps steps;
    steps.prepare = [&] {
        list.CollocateSettings.has_set_column = true;
        list.ComputeLeftAndRightSpan();
        list.SetGridHeadings(
            MakeGridHeaderList(kCollocateListType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
        tree = std::make_unique<TCollocateTree>(list.CollocateSettings.spans, merge, settings.minimum_texts(),
                                                settings.minimum_frequency(), settings.minimum_word_length(),
                                                lines.OperatingInUnicode());
    };
    steps.count_line = [&](const TPhraselEntryRec& line, int32_t /*row*/) {
        if (line.conc_line.empty())
            return;
        const TCollocSpanCodes spans = list.CollocateSettings.spans;
        const int32_t left = CollocateSpanEnd(true, spans.lowest, barrier, line);
        const int32_t right = CollocateSpanEnd(false, spans.highest, barrier, line);
        words.SetLine(line, left, right);
        const UnicodeString search_w = SearchWordTextOfLine(line, search_words, using_lemmas);
        // The line's words first, with their keys' hashes and the memory asked for them; then
        // counted in their order, as one by one.
        line_chars.clear();
        line_words.clear();
        for (int32_t p = left; p <= right; ++p) {
            bool is_lemma = false;
            const UnicodeStringView word = words.Word(p, &is_lemma);
            if (word.empty())
                continue;
            const bool ignore_freq = is_lemma && p == kNodeCode;
            const int32_t sw = ignore_freq ? kCollocateSwLemmaNode : (merge ? kCollocateSwTogether : line.sw_number);
            const uint64_t hash = tree->KeyHash(word, sw, search_w);
            tree->PrefetchSlot(hash);
            line_words.push_back({hash, line_chars.size(), word.size(), p, sw, is_lemma});
            line_chars.append(word);
        }
        for (const TLineWord& w : line_words)
            tree->PrefetchRecord(w.hash);
        for (const TLineWord& w : line_words)
            tree->CountWord(UnicodeStringView(line_chars).substr(w.from, w.size), w.p, line.filename_num, search_w,
                            w.sw, w.is_lemma, w.hash);
    };
    steps.finish = [&] {
        if (tree) {
            const bool test_stops = settings.collocate_stop_list_wanted() && StopListLoaded();
            tree->MakeRows(
                [&](UnicodeStringView w) {
                    return !test_stops || !FoundInTheList(kToolConcordance, w, list.OperatingInUnicode(), lmsStopList);
                },
                [&](TCollocateEntryRec32&& rec) {
                    list.Add(TQBEntryRef(std::make_unique<TCollocateEntry>(&list, std::move(rec), list.OperatingInUnicode())));
                });
            tree.reset();
        }
        if (using_lemmas)
            list.CheckLemmas(false);
        if (doc.UsingStopList())
            list.CheckStops();
        list.SetSortStage(0, col_total);
        while (list.GetSortAscends(0))
            list.ToggleASortAscends(0);
        list.CompleteResort(list.LCID(), -1, 0, list.Count() - 1, false);
    };
    const bool finished = ComputeDerivedList(list, lines, _QBCollocates, work_done, steps);
    return finished && list.Count() > 0;
}

} // namespace phrasel

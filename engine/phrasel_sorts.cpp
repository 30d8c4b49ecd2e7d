// The sorts of the concordance-line list: the thirty sort codes, the compare and the base value of
// each, and the operations that set up one, two or three stages. The three-level machinery of the
// result lists (framework/sorting.cpp) does the sorting.
//
// Each stage's compare is bound with its code, its position code (word sorts) and its stage, so a
// compare never depends on state that another stage's base has changed. SetBase reads the code of
// a stage from the sort settings' item index, which BindSortStage keeps equal to the document's
// sort code and which travels with the settings through the undo of a sort.

#include <algorithm>

#include "engine/phrasel_base.h"
#include "engine/phrasel_line_helpers.h"
#include "framework/sorting.h"
#include "framework/undo.h"
#include "platform/compare.h"
#include "platform/dates.h"
#include "platform/progress.h"

namespace phrasel {

namespace {

const TPhraselEntryRec& RecordOf(TQBBaseListObject* e) {
    return static_cast<TConcordanceEntry*>(e)->data();
}

// The characters of a word of a line: empty for no word, clipped to the line, so that a missing
// word or a record that does not fit its line compares as the empty word.
UnicodeStringView WordIn(const TPhraselEntryRec& r, const TSortInfoRec& s) {
    if (s.word_length <= 0)
        return {};
    const int64_t start = static_cast<int64_t>(r.midpoint) + s.start_position;
    if (start < 0 || start >= static_cast<int64_t>(r.conc_line.size()))
        return {};
    return UnicodeStringView(r.conc_line)
        .substr(static_cast<size_t>(start), static_cast<size_t>(s.word_length));
}

// The word at a position code; the fixed places are read in place.
UnicodeStringView WordAtSpan(const TPhraselEntryRec& r, int32_t span) {
    if (span >= kSpanL5 && span <= kSpanR5)
        return WordIn(r, r.fixed_sort_positions[static_cast<size_t>(span - kSpanL5)]);
    return WordIn(r, SortInfoOfCode(r, span));
}

// The first context word of a line.
UnicodeStringView FirstContextWord(const TPhraselEntryRec& r) {
    if (r.other_context_words.Empty())
        return {};
    return WordIn(r, r.other_context_words.Items().front());
}

UnicodeStringView TagContextForSort(const TPhraselEntryRec& r) {
    return TextPointerAt(&r.tag_context, r.tag_context_sort_Ptrpos);
}

// The number of the unit (1 sentence .. 4 section) a unit sort code names.
int32_t UnitOfNumberCode(int32_t code) {
    return (code - kConcSortSentence) / 2 + 1;
}

int32_t UnitOfPositionCode(int32_t code) {
    return (code - kConcSortInSentence) / 2 + 1;
}

// The codes that compare a number of the record: the tag distance, the percentage, the word number
// and the unit numbers.
bool IsIntegerCode(int32_t code) {
    return code == kConcSortTagDistance || code == kConcSortPercentOfFile || code == kConcSortWordNumber ||
           code == kConcSortSentence || code == kConcSortParagraph || code == kConcSortHeading ||
           code == kConcSortSection;
}

int32_t IntegerOfCode(const TPhraselEntryRec& r, int32_t code) {
    switch (code) {
    case kConcSortTagDistance:
        return r.tag_context_distance_from_SW;
    case kConcSortPercentOfFile:
        return r.percent_of_file;
    case kConcSortWordNumber:
        return r.word_num;
    default:
        return r.extras.UnitNumber(UnitOfNumberCode(code));
    }
}

} // namespace

int32_t SortSpanFromSort(int32_t code) {
    if (code < kConcSortWordL5 || code > kConcSortWordR5)
        return -1;
    return kSpanL5 + code;
}

// ---- Binding ------------------------------------------------------------------------------------

void TConcordanceList::SetStageCompareFlags(TSortLevel stage) {
    uint32_t flags = static_cast<uint32_t>(my_default_sort());
    if (!fpatrao->Settings().sort_case_sensitive(stage))
        flags |= kNormIgnoreCase;
    fSpecialCmpFlags[stage] = flags;
}

TQBBaseListSortCompare TConcordanceList::CompareOfCode(int32_t code, TSortLevel stage) {
    if (code >= kConcSortWordL5 && code <= kConcSortWordR5) {
        const int32_t span = SortSpanFromSort(code);
        return [this, span, stage](TQBBaseListObject* e) {
            const UnicodeStringView word = WordAtSpan(RecordOf(e), span);
            const UnicodeStringView base =
                base_compare_pointer.substr(0, static_cast<size_t>(std::max(0, base_compare_int)));
            return CompareStringByFlags(fLCID, fSpecialCmpFlags[stage], word, base);
        };
    }
    if (IsIntegerCode(code))
        return [this, code](TQBBaseListObject* e) {
            return IntegerComparison(IntegerOfCode(RecordOf(e), code));
        };
    switch (code) {
    case kConcSortContextWord:
        return [this, stage](TQBBaseListObject* e) {
            return CompareStringByFlags(fLCID, fSpecialCmpFlags[stage], FirstContextWord(RecordOf(e)),
                                        base_compare_widestring);
        };
    case kConcSortSet:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    case kConcSortFile:
        return [this](TQBBaseListObject* e) {
            const int32_t num = RecordOf(e).filename_num;
            // Lines of one file have one name.
            if (num == fBaseFilenameNum)
                return 0;
            return WideStringComparison(FileNameOfLine(num));
        };
    case kConcSortDate:
        return [this](TQBBaseListObject* e) {
            return CompareJulianDates(RecordOf(e).textfile_date, base_compare_textDate);
        };
    case kConcSortTagContext:
        return [this](TQBBaseListObject* e) {
            return comparefunct(fLCID, TagContextForSort(RecordOf(e)), base_compare_pointer);
        };
    case kConcSortInSentence:
    case kConcSortInParagraph:
    case kConcSortInHeading:
    case kConcSortInSection: {
        const auto unit = static_cast<uint8_t>(UnitOfPositionCode(code));
        return [this, unit](TQBBaseListObject* e) {
            return FloatComparison(
                UnitPositionValue(RecordOf(e).extras, fpatrao->Settings().ShowRawNumbers(), unit));
        };
    }
    case kConcSortMeanWordRank:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(MeanWordRank(RecordOf(e), fpatrao->ReferenceWordList()));
        };
    case kConcSortHighlight:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(HighlightCount(*static_cast<TConcordanceEntry*>(e)));
        };
    case kConcSortLine:
        return [this](TQBBaseListObject* e) {
            return comparefunct(fLCID, RecordOf(e).conc_line, base_compare_pointer);
        };
    default:
        return {};
    }
}

void TConcordanceList::BindSortStage(int32_t code, TSortLevel stage, TSortSettings& settings) {
    if (stage >= TSortSettings::kLevels)
        throw EListError("a concordance sort has three stages");
    if (stage == 0)
        settings.main_sort_is_alphabetical = false;
    TConcSettingsRec32& document = fpatrao->Settings();
    document.Setsort_codes(stage, static_cast<uint8_t>(std::clamp(code, 0, 255)));
    if (code < 0 || code >= kConcSortCodes)
        return;
    settings.mainsorts[stage] = CompareOfCode(code, stage);
    settings.ThreeWaysortItemIndexes[stage] = code;
    if (code <= kConcSortWordR5) {
        SetStageCompareFlags(stage);
        if (stage == 0)
            settings.main_sort_is_alphabetical = true;
    } else if (code == kConcSortContextWord || code == kConcSortHighlight) {
        SetStageCompareFlags(stage);
    } else if (code == kConcSortFile && stage + 1 < TSortSettings::kLevels) {
        // Lines of one file follow each other by word number, in the same direction.
        settings.ascending_orders[stage + 1] = settings.ascending_orders[stage];
        document.Setsort_codes(stage + 1, kConcSortWordNumber);
    }
}

int32_t TConcordanceList::CurrentMainSort() const {
    return fpatrao->Settings().sort_codes(0);
}

void TConcordanceList::SetCurrentMainSort(int32_t code) {
    TConcSettingsRec32& document = fpatrao->Settings();
    document.Setsort_codes(0, static_cast<uint8_t>(std::clamp(code, 0, 255)));
    TSortSettings settings = SortSettings;
    settings.mainsorts[0] = nullptr;
    for (int32_t stage = 0; stage < kConcSortStages; ++stage)
        document.Setsort_stage_used(stage, false);
    document.Setsort_stage_used(0, true);
    for (int32_t stage = 0; stage < kConcSortStages; ++stage)
        if (document.sort_stage_used(stage)) {
            settings.SortLevelsAvailable = static_cast<TSortLevel>(stage);
            BindSortStage(stage == 0 ? code : document.sort_codes(stage), static_cast<TSortLevel>(stage),
                          settings);
        }
    SortSettings = settings;
}

void TConcordanceList::Set2Sorts(int32_t one, int32_t two) {
    TSortSettings settings = SortSettings;
    settings.SortLevelsAvailable = 1;
    settings.ascending_orders[1] = true;
    BindSortStage(one, 0, settings);
    BindSortStage(two, 1, settings);
    SortSettings = settings;
}

void TConcordanceList::Set3Sorts(int32_t one, int32_t two, int32_t three) {
    TSortSettings settings = SortSettings;
    settings.SortLevelsAvailable = 2;
    BindSortStage(one, 0, settings);
    BindSortStage(two, 1, settings);
    BindSortStage(three, 2, settings);
    SortSettings = settings;
}

void TConcordanceList::SetInitialSortDirections() {
    const TConcSettingsRec32& document = fpatrao->Settings();
    for (int32_t stage = 0; stage < kConcSortStages; ++stage) {
        const int32_t code = document.sort_codes(stage);
        SetSortAscends(static_cast<TSortLevel>(stage),
                       code < kConcSortSet || code == kConcSortHighlight || code == kConcSortLine);
    }
}

// ---- Sorting ------------------------------------------------------------------------------------

void TConcordanceList::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) {
    // A sort refused while the list is busy changes nothing, its stages neither.
    if (ListBusy())
        return;
    ClearHighlightCollocFreqs();
    if (UndoList && UndoList->Applying()) {
        // An undo or redo puts back an order with the stages it holds.
        TQBBaseList::DoASort(ACol, start, finish, with_undo);
        RecountSearchWordLines();
        ProgressObject().ClearBarsOnly();
        return;
    }
    CompleteResort(LCID(), CurrentMainSort(), ACol, start, finish, with_undo);
}

void TConcordanceList::CompleteResort(uint32_t newLCID, int32_t how, int32_t ACol, int32_t start,
                                      int32_t finish, bool with_undo) {
    if (ListBusy())
        return;
    SetCurrentMainSort(how);
    SetLCID(newLCID);
    ClearHighlightCollocFreqs();
    if (ACol >= 0)
        current_sort_column = Original_Column(ACol);
    TQBBaseList::DoASort(ACol, start, finish, with_undo);
    // Zaps, their undo and redo and random reductions take rows out without Remove and end here.
    RecountSearchWordLines();
    ProgressObject().ClearBarsOnly();
}

void TConcordanceList::CompleteResort(int32_t ACol, bool with_undo) {
    if (ListBusy())
        return;
    ClearHighlightCollocFreqs();
    if (ACol >= 0)
        current_sort_column = Original_Column(ACol);
    TQBBaseList::DoASort(ACol, 0, Count() - 1, with_undo);
    RecountSearchWordLines();
    ProgressObject().ClearBarsOnly();
}

void TConcordanceList::PrepareToSort() {
    // The names of the source files are gathered once per sort, so that a file-name compare reads
    // them in place.
    fSortFileNamesValid = false;
    fBaseFilenameNum = -2;
    bool by_file = false;
    for (int32_t stage = 0; stage <= std::min<int32_t>(SortSettings.SortLevelsAvailable, 2); ++stage)
        by_file = by_file || SortSettings.ThreeWaysortItemIndexes[stage] == kConcSortFile;
    if (!by_file)
        return;
    const int32_t n = std::max(0, fpatrao->SourceFileCount());
    fSortFileNames.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        fSortFileNames[static_cast<size_t>(i)] = fpatrao->SourceFileName(i + 1);
    fSortFileNamesValid = true;
}

void TConcordanceList::AfterSorting() {
    fSortFileNamesValid = false;
    fSortFileNames.clear();
    fBaseFilenameNum = -2;
}

UnicodeStringView TConcordanceList::FileNameOfLine(int32_t filename_num) {
    if (fSortFileNamesValid && filename_num >= 1 &&
        static_cast<size_t>(filename_num) <= fSortFileNames.size())
        return fSortFileNames[static_cast<size_t>(filename_num - 1)];
    fFileNameScratch = fpatrao->SourceFileName(filename_num);
    return fFileNameScratch;
}

void TConcordanceList::SetBase(TQBBaseListObject* P, TSortLevel SortStage) {
    if (!P || SortStage >= TSortSettings::kLevels)
        return;
    auto* line = static_cast<TConcordanceEntry*>(P);
    const TPhraselEntryRec& r = line->data();
    base_compare_pointer = r.conc_line;
    const int32_t code = SortSettings.ThreeWaysortItemIndexes[SortStage];
    if (code >= kConcSortWordL5 && code <= kConcSortWordR5) {
        fcurrentsort_span = static_cast<TConcordance_span_type>(SortSpanFromSort(code));
        const UnicodeStringView word = WordAtSpan(r, fcurrentsort_span);
        base_compare_int = static_cast<int32_t>(word.size());
        base_compare_pointer = word;
        return;
    }
    if (IsIntegerCode(code)) {
        base_compare_int = IntegerOfCode(r, code);
        return;
    }
    switch (code) {
    case kConcSortContextWord:
        base_compare_widestring = UnicodeString(FirstContextWord(r));
        base_compare_int = 0;
        break;
    case kConcSortSet:
        base_compare_widestring = CategorySortKeyOf(P->GetCategory(current_sort_column));
        break;
    case kConcSortFile:
        base_compare_widestring = UnicodeString(FileNameOfLine(r.filename_num));
        fBaseFilenameNum = r.filename_num;
        break;
    case kConcSortDate:
        base_compare_textDate = r.textfile_date;
        break;
    case kConcSortTagContext:
        base_compare_pointer = TagContextForSort(r);
        base_compare_int = 0;
        break;
    case kConcSortInSentence:
    case kConcSortInParagraph:
    case kConcSortInHeading:
    case kConcSortInSection:
        base_compare_float = UnitPositionValue(r.extras, fpatrao->Settings().ShowRawNumbers(),
                                               static_cast<uint8_t>(UnitOfPositionCode(code)));
        break;
    case kConcSortMeanWordRank:
        base_compare_int = MeanWordRank(r, fpatrao->ReferenceWordList());
        break;
    case kConcSortHighlight:
        fcurrentsort_span = HighlightRec.span_pos >= kSpanL5 && HighlightRec.span_pos <= kSpanR5
                                ? HighlightRec.span_pos
                                : static_cast<TConcordance_span_type>(kSpanNode);
        base_compare_int = HighlightCount(*line);
        break;
    default:
        break;
    }
}

} // namespace phrasel

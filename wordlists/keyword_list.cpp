/*
 * Holds a key-words list and its entries: it sorts them, fills grid cells and numeric columns, and
 * reads and writes them as a stream. An entry keeps only its own record, so values that need token
 * totals, computed columns or lemma forms are asked of the parent list by row. Sorting works in
 * two steps that share the base_compare fields: SetBase stores one entry's key for a level, and
 * the compare that CompareOfCode made for that level's code tests other entries against it.
 * Reading and saving go through the sort byte, the list body and the statistics in that fixed
 * order, with each entry choosing its form by the list version.
 */
#include "wordlists/keyword_list.h"

#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "platform/codepage.h"
#include "platform/custom_sort.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_store.h"
#include "platform/statistics.h"
#include "platform/stream_pieces.h"
#include "wordlists/word_entries.h"

namespace phrasel {

namespace {

// Indexed directly by sort code, so the order must follow keyword_sort_system: code 6 gives
// _QBKeyness and code 10 gives _QBTexts. A name left out would shift the later ones and leave an
// empty view at the end.
constexpr UnicodeStringView kSortNames[kKeyWordSortCodes] = {_QBAlphabetical,
                                                             _QBCaseSensitive,
                                                             _QBReverseAlphabetical,
                                                             _QBWordLength,
                                                             _QBFrequencyInCurrentText,
                                                             _QBFrequencyInReferenceCorpus,
                                                             _QBKeyness,
                                                             _QBPositiveKeyness,
                                                             _QBPrefix,
                                                             _QBSuffix,
                                                             _QBTexts,
                                                             _QBCategory,
                                                             _QBLemmas,
                                                             _QBCustomSort};

// The cast is unchecked, so the list must hold nothing but TKeyWordEntry objects.
TKeyWordEntry* AsKeyWordEntry(TQBBaseListObject* e) {
    return static_cast<TKeyWordEntry*>(e);
}

// The sum is done in double because value * 100 would overflow 32 bits once value passes
// 21,474,836. For example, 50 of 20000 gives 0.25. The -1 marks a percentage that can't be worked
// out, which keeps it apart from a real 0.
float Percentage(int32_t value, int32_t total) {
    if (total <= 0)
        return -1.0f;
    return static_cast<float>(static_cast<double>(value) * 100.0 / static_cast<double>(total));
}

} // namespace

UnicodeStringView KeyWordSortName(int32_t code) {
    // The range is tested before indexing, as the array itself does no bounds check.
    if (code < 0 || code >= kKeyWordSortCodes)
        return {};
    return kSortNames[code];
}

// ---- Entries -----------------------------------------------------------------------------------

TKeyWordEntry::TKeyWordEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TKeyWordEntry::TKeyWordEntry(TQBBaseDataClass* AParent, bool using_Unicode, TKeyword_entry_rec record)
    : TQBBaseListObject(AParent, using_Unicode), fData(std::move(record)) {}

void TKeyWordEntry::InitData() {
    fData = TKeyword_entry_rec{};
}

void TKeyWordEntry::ConvertToUnicode(int32_t /*cp*/) {}

// Gives nullptr both for an entry without a parent and for one whose parent is another kind of
// list, so callers test the result before using it.
TKeyWordList* TKeyWordEntry::KeyWordList() const {
    return dynamic_cast<TKeyWordList*>(Parent);
}

// The value comes from the list because percentages and computed columns need data the entry
// lacks. The list looks the record up again by RowNum, so RowNum must be this entry's own row.
float TKeyWordEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    TKeyWordList* list = KeyWordList();
    return list ? list->NumericalData(ColNum, RowNum) : 0.0f;
}

uint32_t TKeyWordEntry::WordFrequency() {
    // Without the clamp, a stored -1 would turn into 4294967295 in the unsigned result.
    const int32_t f = fData.numbers.freq();
    return f < 0 ? 0u : static_cast<uint32_t>(f);
}

// The counts in columns 2, 4 and 5 are printed from the stored integers instead of through
// NumericalData, whose float can't hold every integer above 16,777,216. Other columns go through
// the list and give an empty text when the entry has none.
UnicodeString TKeyWordEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool /*use_Unicode*/) {
    switch (ColNum) {
    case 1:
        return fData.w;
    case 2:
        return IntText(fData.numbers.freq());
    case 4:
        return IntText(fData.numbers.n_texts());
    case 5:
        return IntText(fData.numbers.ref_freq());
    case 10:
        return GetCategory(10).text;
    default: {
        TKeyWordList* list = KeyWordList();
        return list ? CellNumberText(*list, list->NumericalData(ColNum, RowNum)) : UnicodeString();
    }
    }
}

void TKeyWordEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                     bool /*use_Unicode*/) {
    TKeyWordList* list = KeyWordList();
    switch (ColNum) {
    case 1:
        // The list hands the text over in its own form (InListsForm).
        fData.w = UnicodeString(Value);
        break;
    case 2:
        if (const std::optional<int32_t> v = ParsedCount(Value))
            fData.numbers.Setfreq(*v);
        break;
    case 10:
        SetCategoryString(Value, 10);
        break;
    default:
        // Returning here, and not breaking, skips the SetModified call below, so an attempt to set
        // a column that can't be set doesn't mark the list as changed.
        return;
    }
    if (list)
        list->SetModified(true);
}

UnicodeString TKeyWordEntry::GetAPrefixAsString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? fData.prefix : UnicodeString();
}

void TKeyWordEntry::SetAPrefixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                       bool /*use_Unicode*/) {
    if (ColNum == 1)
        fData.prefix = UnicodeString(Value);
}

UnicodeString TKeyWordEntry::GetASuffixAsWideString(int32_t /*RowNum*/, int32_t ColNum,
                                                    bool /*use_Unicode*/) {
    return ColNum == 1 ? fData.suffix : UnicodeString();
}

void TKeyWordEntry::SetASuffixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                       bool /*use_Unicode*/) {
    if (ColNum == 1)
        fData.suffix = UnicodeString(Value);
}

void TKeyWordEntry::ReadVersion(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t version) {
    // Everything is read into a local record and moved into fData at the end, so an exception part
    // way leaves the entry as it was.
    TKeyword_entry_rec read;
    if (version >= kKeyWordEntryLongFormVersion) {
        Stream.ReadBuffer(read.numbers.Bytes(), kKeywordNumericSize);
        read.prefix = ReadEntryText(Stream, use_Unicode, codepage);
        read.suffix = ReadEntryText(Stream, use_Unicode, codepage);
    } else {
        // The 12 bytes of the short form cover the frequency, the reference frequency and the
        // keyness. The number of texts starts at offset 12 and so isn't read; the list's
        // ReadFromStream may fill it in afterwards. This form has no affixes, and the word follows
        // directly.
        Stream.ReadBuffer(read.numbers.Bytes(), kKeywordShortNumericSize);
    }
    read.w = ReadEntryText(Stream, use_Unicode, codepage);
    fData = std::move(read);
}

// The order of numbers, prefix, suffix and word must match the long branch of ReadVersion, since
// nothing in the stream names the fields.
void TKeyWordEntry::Write(TQBStream& Stream, bool use_Unicode, uint16_t codepage) const {
    Stream.WriteBuffer(fData.numbers.Bytes(), kKeywordNumericSize);
    WriteEntryText(Stream, fData.prefix, use_Unicode, codepage);
    WriteEntryText(Stream, fData.suffix, use_Unicode, codepage);
    WriteEntryText(Stream, fData.w, use_Unicode, codepage);
}

bool TKeyWordEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    // ReadVersion reports a bad form by throwing; the wrapper turns that into a false result. An
    // entry without a parent is read with code page 0 and in the long form.
    return StreamedWithoutThrowing([&] {
        ReadVersion(Stream, use_Unicode, Parent ? Parent->Codepage : 0,
                    Parent ? Parent->VersionBeingRead() : kKeyWordEntryLongFormVersion);
    });
}

bool TKeyWordEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    return StreamedWithoutThrowing([&] { Write(Stream, use_Unicode, Parent ? Parent->Codepage : 0); });
}

int32_t TKeyWordEntry::MyWordLength(bool /*use_Unicode*/) {
    return CodePointCount(fData.w);
}

int32_t TKeyWordEntry::WordLength(bool /*use_Unicode*/) {
    return CodePointCount(fData.w);
}

// ---- The list: construction --------------------------------------------------------------------

TKeyWordList::TKeyWordList(TQBBaseListObjectClass TheEntriesClass, int32_t signature, uint16_t codepage,
                           uint32_t lcid)
    : TQBBaseList(std::move(TheEntriesClass), signature, false, codepage, lcid, kKeyWordListType,
                  kKeyWordGridKind),
      fStats(std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), signature)) {
    // These callbacks capture this, so they hold only while the list stays at the same address.
    // CompareWordsFunct compares with the base word and affixes stored by SetBase, whereas
    // FindWordPosFunct looks at the word alone.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    CompareWordsFunct = [this](TQBBaseListObject* e) { return CompareWords(e); };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(AsKeyWordEntry(e)->Data().w, at_start, at_end, is_number);
    };
    SetSortLevelsAvailable(TSortSettings::kLevels - 1);
    // The chunk size a reader gives an overall record without one, so that a list saved before
    // any computation reads back as it was saved.
    fStats->Overall_stats.Setsttr_basis(static_cast<int16_t>(GetTokenLimit()));
    // Comes last, when the callbacks and the statistics list are already in place.
    AfterConstruction();
}

TKeyWordList::~TKeyWordList() = default;

TKeyWordEntry* TKeyWordList::KeyWordEntry(int32_t row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return AsKeyWordEntry(GetEntry(row));
}

// ---- Comparisons -------------------------------------------------------------------------------

int32_t TKeyWordList::CompareWords(TQBBaseListObject* Item) const {
    // The result is relative to the base set earlier, so SetBase must have run for a level with
    // code 0 before this is called.
    const TKeyword_entry_rec& e = AsKeyWordEntry(Item)->Data();
    return CompareWordAndAffixes(*this, e.w, e.prefix, e.suffix);
}

// Each returned compare takes one entry and tests it against the base value that SetBase stored
// for the same code. The two switches must therefore change together: a code that compares
// integers here needs base_compare_int filled there. An unknown code gives an empty function,
// which can't be called.
TQBBaseListSortCompare TKeyWordList::CompareOfCode(uint8_t code) {
    switch (code) {
    case keyword_alphabetical:
        return [this](TQBBaseListObject* e) { return CompareWords(e); };
    case keyword_case_sensitive:
        return [this](TQBBaseListObject* e) {
            // Reduces the word to 1 for an upper-case start and 0 otherwise, so all words of one
            // kind tie and only a further sort level can order them.
            return IntegerComparison(WordStartsUpperCase(AsKeyWordEntry(e)->Data().w) ? 1 : 0);
        };
    case keyword_reverse_alphabetical:
        return [this](TQBBaseListObject* e) { return ReversedWordComparison(AsKeyWordEntry(e)->Data().w); };
    case keyword_word_length:
        return [this](TQBBaseListObject* e) { return WordLengthComparison(e); };
    case keyword_frequency:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(AsKeyWordEntry(e)->Data().numbers.freq());
        };
    case keyword_reference_frequency:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(AsKeyWordEntry(e)->Data().numbers.ref_freq());
        };
    case keyword_keyness:
        return [this](TQBBaseListObject* e) {
            return FloatComparison(AsKeyWordEntry(e)->Data().numbers.keyness());
        };
    case keyword_positive_keyness:
        return [this](TQBBaseListObject* e) {
            // The sign is dropped on both sides, here and in SetBase, so keyness of -30 ranks
            // level with 30 and above 12.
            return FloatComparison(std::fabs(AsKeyWordEntry(e)->Data().numbers.keyness()));
        };
    case keyword_prefix:
        return [this](TQBBaseListObject* e) {
            return comparefunct(LCID(), AsKeyWordEntry(e)->Data().prefix, base_compare_prefix_Pointer);
        };
    case keyword_suffix:
        return [this](TQBBaseListObject* e) {
            return comparefunct(LCID(), AsKeyWordEntry(e)->Data().suffix, base_compare_suffix_Pointer);
        };
    case keyword_texts:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(AsKeyWordEntry(e)->Data().numbers.n_texts());
        };
    case keyword_category:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    case keyword_lemmas:
        return [this](TQBBaseListObject* e) { return JoinedCountComparison(e); };
    case keyword_customstringsort:
        // Both sides in the custom order's form, so that the compare orders by its letters.
        return [this](TQBBaseListObject* e) {
            return CustomCompareFunct(NormalisedLineForCustomSort(AsKeyWordEntry(e)->Data().w, CustomSortStringList),
                                      base_compare_widestring);
        };
    default:
        return {};
    }
}

void TKeyWordList::SetSortLevel(TSortLevel level, uint8_t code) {
    // The compare is built from the same code that is stored in fcurrentsort, which is also what
    // SetBase reads. Changing fcurrentsort by another way would leave a level comparing against a
    // base of the wrong kind.
    const bool installed = InstallSortLevel(SortSettings, fcurrentsort, level, code, kKeyWordSortCodes,
                                            [this](uint8_t c) { return CompareOfCode(c); });
    // Only the main level decides the order a halving search relies on.
    if (installed && level == 0 && code == keyword_alphabetical)
        SetMainSortAlphabetical(true);
}

// Stores the sort key of p for one level. Several codes share base_compare_int, so the base has to
// be set for the level about to be compared: with frequency on level 0 and word length on level 1,
// a base left from level 0 would be compared with lengths.
void TKeyWordList::SetBase(TQBBaseListObject* p, TSortLevel SortStage) {
    const TKeyword_entry_rec& b = AsKeyWordEntry(p)->Data();
    switch (fcurrentsort[SortStage]) {
    case keyword_alphabetical:
        // All three fields are set because CompareWords compares the word together with its
        // affixes; an old prefix or suffix left here would give a wrong order among equal words.
        base_compare_pointer = b.w;
        base_compare_prefix_Pointer = b.prefix;
        base_compare_suffix_Pointer = b.suffix;
        break;
    case keyword_case_sensitive:
        base_compare_int = WordStartsUpperCase(b.w) ? 1 : 0;
        break;
    case keyword_reverse_alphabetical:
        SetReversedBaseWord(b.w);
        break;
    case keyword_word_length:
        base_compare_int = p->MyWordLength(OperatingInUnicode());
        break;
    case keyword_frequency:
        base_compare_int = b.numbers.freq();
        break;
    case keyword_reference_frequency:
        base_compare_int = b.numbers.ref_freq();
        break;
    case keyword_keyness:
        base_compare_float = b.numbers.keyness();
        break;
    case keyword_positive_keyness:
        base_compare_float = std::fabs(b.numbers.keyness());
        break;
    case keyword_prefix:
        base_compare_prefix_Pointer = b.prefix;
        break;
    case keyword_suffix:
        base_compare_suffix_Pointer = b.suffix;
        break;
    case keyword_texts:
        base_compare_int = b.numbers.n_texts();
        break;
    case keyword_category:
        // The key is taken from compare_ID_base and the current sort column and not from p, so
        // both must already describe the base entry.
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    case keyword_lemmas:
        // An entry without a privateobj has no joined forms and counts as 0.
        base_compare_int = p->privateobj ? static_cast<int32_t>(p->privateobj->joinlist.size()) : 0;
        break;
    case keyword_customstringsort:
        base_compare_widestring = NormalisedLineForCustomSort(b.w, CustomSortStringList);
        break;
    default:
        break;
    }
}

void TKeyWordList::EnsureAlphabeticalAscendingSort() {
    SetSortLevel(0, keyword_alphabetical);
    SetSortAscends(0, true);
}

void TKeyWordList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    // Levels are switched through SetSortLevel so that the stored code and its compare change
    // together. When level 0 goes from code 0 to 13 it isn't marked alphabetical again, which
    // keeps a halving search off rows in the custom order.
    if (CustomSortStringList.Count() > 0)
        UseCustomSortForAlphabeticalLevels(
            SortSettings, fcurrentsort, keyword_alphabetical, keyword_customstringsort,
            [this](TSortLevel level, uint8_t code) { SetSortLevel(level, code); });
}

// ---- Data and cells ----------------------------------------------------------------------------

bool TKeyWordList::KeywordData(int32_t ARow, TKeyword_entry_rec& rec) {
    const TKeyWordEntry* e = KeyWordEntry(ARow);
    if (!e) {
        rec = TKeyword_entry_rec{};
        return false;
    }
    rec = e->Data();
    // Written as a negated test because a comparison with NaN is false; keyness < 0 would let NaN
    // pass as not negative.
    is_negative = !(rec.numbers.keyness() >= 0.0f);
    return true;
}

bool TKeyWordList::LimitReached() const {
    // A maximum of 0 is already reached by an empty list.
    return Count() >= Settings.max_wanted();
}

std::unique_ptr<TQBStringList<>> TKeyWordList::KWSAsStringList() const {
    auto words = std::make_unique<TQBStringList<>>();
    for (int32_t row = 0; row < Count(); ++row)
        words->Add(KeyWordEntry(row)->Data().w);
    return words;
}

// Column 0 and the computed columns are answered before the record is looked up, so they leave
// is_negative alone. Other columns go through KeywordData, which sets it for the row, and give 0
// for a row outside the list.
float TKeyWordList::NumericalData(int32_t ACol, int32_t ARow) {
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    // Computed columns are numbered from 0 after the 11 standard ones, so column 13 asks for
    // parsed value 2.
    if (ACol >= kKeyWordStandardColumns)
        return static_cast<float>(GetParsedValue(ACol - kKeyWordStandardColumns, ARow, ACol));
    TKeyword_entry_rec rec;
    if (!KeywordData(ARow, rec))
        return 0;
    const TKeywordNumericPart& n = rec.numbers;
    switch (ACol) {
    case 2:
        return static_cast<float>(n.freq());
    case 3:
        return Percentage(n.freq(), Settings.study_tokens());
    case 4:
        return static_cast<float>(n.n_texts());
    case 5:
        return static_cast<float>(n.ref_freq());
    case 6:
        return Percentage(n.ref_freq(), Settings.reference_tokens());
    case 7:
        return n.keyness();
    case 8:
        return static_cast<float>(KeynessPValue(n.keyness()));
    case kKeyWordLemmaColumn: {
        // The addition is done in 64 bits, so large totals don't overflow before the conversion to
        // float. With joined forms totalling 30 and a frequency of 12, the cell shows 42, or 30
        // when GetLemmaHeadWordFreqOnly is true.
        const int64_t joined = JoinedFrequency(ARow);
        return static_cast<float>(GetLemmaHeadWordFreqOnly() ? joined : joined + n.freq());
    }
    default:
        return 1.0f;
    }
}

drawgrid_data_rec TKeyWordList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // The base call takes ARow by reference and may change it, so the range is tested after that
    // call. Heading cells, empty cells and a busy list keep what the base supplied.
    if (d.fixed_cell || !d.has_entry || ListBusy() || ARow < 0 || ARow >= Count())
        return d;
    TKeyword_entry_rec rec;
    // This call also sets is_negative for the row. The numeric branch below depends on it, because
    // NumericalData doesn't set the flag for column 0 or the computed columns.
    if (!KeywordData(ARow, rec))
        return d;
    // From here the column of the data counts, which can differ from the grid column ACol.
    const int32_t col = d.data_column;
    if (d.heading.numeric()) {
        PutCellNumber(d, NumericalData(col, ARow));
        d.negative = is_negative;
        return d;
    }
    switch (col) {
    case 1:
        d.text = rec.w;
        d.prefix = rec.prefix;
        d.suffix = rec.suffix;
        d.has_prefix = !rec.prefix.empty();
        d.has_suffix = !rec.suffix.empty();
        break;
    case kKeyWordLemmaColumn: {
        const TJoinlist* forms = d.has_joined ? GetJoinList(ARow) : nullptr;
        // Without joined forms the cell keeps the text the base gave it.
        if (!forms)
            break;
        UnicodeString text = LemmaCellText(rec.w, static_cast<int32_t>(std::lround(NumericalData(2, ARow))),
                                           *forms, GetLemmaOmitHeadWordInWordlist());
        d.text = std::move(text);
        break;
    }
    default:
        if (col >= 10)
            d.text = GetACategoryString(ARow, col);
        break;
    }
    return d;
}

TWordFreqAndSourceNum TKeyWordList::GetNextCloudDatum() {
    TWordFreqAndSourceNum item;
    // The cursor moves before the row is tested, so a call past the end still advances it.
    const int32_t cursor = nextWordCloudNum++;
    TKeyword_entry_rec rec;
    if (!KeywordData(cursor, rec))
        return item;
    const float keyness = rec.numbers.keyness();
    item.word = rec.w;
    // lround has no usable result for infinity or NaN, so those become 0. Keyness of 24.6 becomes
    // 25, and a negative keyness stays negative: -24.6 gives -25.
    item.freq = std::isfinite(keyness) ? static_cast<int32_t>(std::lround(keyness)) : 0;
    item.source_num = cursor + 1;
    return item;
}

std::unique_ptr<TQBStringList<>> TKeyWordList::LemmaListFromThisList() {
    // The lines of the base list come first and those of this list's joined entries are added
    // after them.
    std::unique_ptr<TQBStringList<>> lines = TQBBaseList::LemmaListFromThisList();
    for (int32_t row = 0; row < Count(); ++row) {
        const TJoinlist* joined = GetJoinList(row);
        if (!joined || joined->empty())
            continue;
        const UnicodeString line = LemmaLine(KeyWordEntry(row)->Data().w, *joined);
        lines->Add(line);
    }
    return lines;
}

// ---- The stream --------------------------------------------------------------------------------

bool TKeyWordList::ReadFromStream(TQBStream& Stream) {
    fLastReadError.clear();
    uint8_t code = 0;
    int64_t body_start = 0;
    try {
        code = Stream.ReadUInt8();
        // Marks the start of the body, just past the sort byte, for the second read to return to.
        body_start = Stream.Position();
    } catch (const std::exception& e) {
        fLastReadError = UnicodeString(u"key words: ") + UTF8ToUnicode(e.what());
        return false;
    }
    // The body goes into a fresh list first, so that statistics that can't be read leave this
    // list as it was; once both parts are known sound, the body is read again into this list.
    int64_t body_end = 0;
    {
        TKeyWordList fresh(EntriesClass(), Signature(), Codepage, LCID());
        // The qualified call reads only the body. A plain fresh.ReadFromStream would run this
        // override again and take the first byte of the body for a sort code.
        if (!fresh.TQBBaseList::ReadFromStream(Stream)) {
            fLastReadError = u"key words: the list body could not be read";
            return false;
        }
        body_end = Stream.Position();
    }
    // Read into a separate object, so the present statistics stay in use until fStats is replaced
    // further down.
    auto stats = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), fStats->Signature());
    if (!stats->ReadFromStream(Stream)) {
        fLastReadError = u"key words: the statistics of the key words could not be read";
        return false;
    }
    try {
        const int64_t end = Stream.Position();
        Stream.Seek(body_start);
        // The second read must stop exactly where the first did; any other position means the two
        // didn't consume the same bytes and is reported as a failure.
        if (!TQBBaseList::ReadFromStream(Stream) || Stream.Position() != body_end) {
            fLastReadError = u"key words: the list body could not be read";
            return false;
        }
        // Moves past the statistics again, so that a caller can go on reading whatever follows the
        // list in the same stream.
        Stream.Seek(end);
    } catch (const std::exception& e) {
        fLastReadError = UnicodeString(u"key words: ") + UTF8ToUnicode(e.what());
        return false;
    }
    fStats = std::move(stats);
    // The flag is taken before SetSortLevel, which resets the alphabetical state, and is put back
    // only if level 0 came out alphabetical. A stored code of 6 thus always leaves it false, and a
    // code of 14 or more is treated as 0.
    const bool sort_flags = SortSettings.sort_is_alph_ascending;
    SetSortLevel(0, code < kKeyWordSortCodes ? code : uint8_t{keyword_alphabetical});
    SortSettings.sort_is_alph_ascending = sort_flags && SortSettings.main_sort_is_alphabetical;

    // One pass finds the largest frequency and whether any entry has an affix. Both results only
    // add to what the list already holds: highest_frequency is never lowered and has_affixes is
    // never cleared.
    int32_t highest = 0;
    bool affixes = false;
    for (int32_t row = 0; row < Count(); ++row) {
        const TKeyword_entry_rec& e = KeyWordEntry(row)->Data();
        highest = std::max(highest, e.numbers.freq());
        affixes = affixes || !e.prefix.empty() || !e.suffix.empty();
    }
    highest_frequency = std::max(highest_frequency, highest);
    if (affixes)
        StoredListInfo.data.has_affixes = true;

    if (VersionNumber() < kKeyWordTextsVersion) {
        // An old list was made from one text, which its statistics then name.
        n_texts_identified = fStats->Count() == 1;
        if (n_texts_identified)
            for (int32_t row = 0; row < Count(); ++row)
                KeyWordEntry(row)->Data().numbers.Setn_texts(1);
    } else {
        n_texts_identified = fStats->Count() >= 1;
    }
    // Comes last, so that nothing done while reading leaves a freshly read list marked as changed.
    SetModified(false);
    return true;
}

bool TKeyWordList::SaveToStream(TQBStream& Stream) {
    // The version is raised before the body is written. Entries always write the long form, and a
    // reader picks that form only from version 11 on; below version 12 it would also overwrite the
    // stored text counts when there is one text of statistics. A higher version is kept.
    SetVersionNumber(std::max(VersionNumber(), kKeyWordTextsVersion));
    // The flag says what a reader finds, so a list saved again after reading is the same.
    for (int32_t row = 0; row < Count() && !StoredListInfo.data.has_affixes; ++row) {
        const TKeyword_entry_rec& e = KeyWordEntry(row)->Data();
        if (!e.prefix.empty() || !e.suffix.empty())
            StoredListInfo.data.has_affixes = true;
    }
    try {
        // Only the code of level 0 is written here, and it must come before the body, since
        // ReadFromStream takes the first byte as the sort code.
        Stream.WriteUInt8(fcurrentsort[0]);
    } catch (const std::exception&) {
        return false;
    }
    // If the body fails, the statistics aren't attempted and the result is false.
    return TQBBaseList::SaveToStream(Stream) && fStats->SaveToStream(Stream);
}

} // namespace phrasel

// The key-words database: building it from key-words lists, its associates and related clusters,
// merging, sorting, its grids and its stream.

#include "wordlists/keywords_database.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_map>
#include <utility>

#include "framework/headings.h"
#include "platform/association.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "wordlists/keyword_list.h"
#include "wordlists/word_entries.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

namespace {

// The settings tag after which the whole settings record is read again.
constexpr int32_t kAllSettingsTag = 233;

// An unchecked cast: it holds only for entries of a database list, which is why the callers take
// them from one or get them from its own sort and search calls.
TKWDBEntry* AsKWDBEntry(TQBBaseListObject* e) {
    return static_cast<TKWDBEntry*>(e);
}

TKWDBAssociateEntry* AsAssociateEntry(TQBBaseListObject* e) {
    return static_cast<TKWDBAssociateEntry*>(e);
}

// Int32 values read after their count was checked against the bytes left.
std::vector<int32_t> ReadInt32s(TQBStream& Stream, int32_t count, const char* what) {
    if (count < 0)
        throw EStreamError(std::string("negative count of ") + what);
    // Each value takes 4 bytes. The check stands before the vector is made, so a damaged count is
    // refused instead of asking for a huge block of memory.
    Stream.CheckCountFits(count, 4, what);
    std::vector<int32_t> values(static_cast<size_t>(count));
    for (int32_t& v : values)
        v = Stream.ReadInt32();
    return values;
}

// Writes exactly count values whatever the vector holds: {3, 5} with a count of 3 goes out as 3,
// 5, 0, and surplus values are left out. The reader relies on this, as it reads as many values as
// the count says.
void WriteInt32s(TQBStream& Stream, const std::vector<int32_t>& values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        Stream.WriteInt32(i < values.size() ? values[i] : 0);
}

// Only the plain space separates words here, so a hyphen does not: "bank-loan" is not a related
// cluster of "bank".
bool IsSpace(char16_t c) {
    return c == u' ';
}

// The items of a cell, each put in front of the ones before it.
UnicodeString JoinedLastFirst(const std::vector<UnicodeStringView>& items) {
    // The items a, b, c come out in the order c, b, a, with kKWDBItemSeparator between them; no
    // items give an empty cell.
    UnicodeString text;
    for (UnicodeStringView item : items) {
        if (text.empty())
            text = UnicodeString(item);
        else
            text = UnicodeString(item) + kKWDBItemSeparator + text;
    }
    return text;
}

// The base words of the stream: Byte Unicode switch, Int32 locale, then the saved string list.
void WriteBaseWords(TQBStream& Stream, const TQBStringList<>& words, uint32_t lcid) {
    // ReadFromStream passes over the byte and the locale and has TQuillBenchStringlist read the
    // rest, beginning with the negated count, so the order and the sign must stay as they are.
    Stream.WriteUInt8(1);
    Stream.WriteUInt32(lcid);
    Stream.WriteInt32(-words.Count());
    for (int32_t i = 0; i < words.Count(); ++i)
        WriteAString(Stream, words[i]);
}

} // namespace

// The statistic's number is used directly as a TAssociationScore, so the two sets of codes must
// stay in step; a number above kKWDBStatisticT gives 0. Two words in 10 and 20 of 100 texts are
// expected to share 10 × 20 / 100 = 2 texts, and n is measured against that.
float KWDBAssociationStrength(uint8_t statistic, int32_t fA, int32_t fB, int32_t n, int32_t N) {
    if (statistic > kKWDBStatisticT)
        return 0.0f;
    const TMutualInfoProc measure = MeasureOfScore(static_cast<TAssociationScore>(statistic));
    // A span of one: the expected number of shared texts is fA × fB / N.
    return RelationshipComputation(measure, n, fA, fB, N, {0, 1});
}

// True when a stands in the cluster as whole words. "bank" is found in "a bank loan" between two
// spaces, but not in "banking". A cluster no longer than a is refused at once, so a word is not
// its own cluster.
bool IsRelatedCluster(UnicodeStringView a, UnicodeStringView cluster) {
    if (a.empty() || cluster.size() <= a.size())
        return false;
    // The search goes on one character after a failed hit, because a later one may still be a
    // whole word, as with "bank" in "banker bank".
    for (size_t at = cluster.find(a); at != UnicodeStringView::npos; at = cluster.find(a, at + 1)) {
        const size_t end = at + a.size();
        const bool starts = at == 0 || IsSpace(cluster[at - 1]);
        const bool ends = end == cluster.size() || IsSpace(cluster[end]);
        if (starts && ends)
            return true;
    }
    return false;
}

// ---- Associate entries -------------------------------------------------------------------------

TKWDBAssociateEntry::TKWDBAssociateEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TKWDBAssociateEntry::TKWDBAssociateEntry(TQBBaseDataClass* AParent, bool using_Unicode,
                                         TKWDBAssociate_rec record)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(record)) {}

void TKWDBAssociateEntry::InitData() {
    data = TKWDBAssociate_rec{};
}

TKWDBAssociateList* TKWDBAssociateEntry::AssociateList() const {
    return dynamic_cast<TKWDBAssociateList*>(Parent);
}

float TKWDBAssociateEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    TKWDBAssociateList* list = AssociateList();
    return list ? list->NumericalData(ColNum, RowNum) : 0.0f;
}

// Column 1 is the associate's word and column 5 its category; other columns are left to the base
// class.
UnicodeString TKWDBAssociateEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) {
    switch (ColNum) {
    case 1:
        return UnicodeString(ThisListsMainWord());
    case 5:
        return GetCategory(5).text;
    default:
        return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
    }
}

void TKWDBAssociateEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                           bool /*use_Unicode*/) {
    TKWDBAssociateList* list = AssociateList();
    if (ColNum == 1) {
        // The entry holds only the number of its word. The new text goes into the database's base
        // words and so shows up wherever that number is used: the key word itself and its place in
        // other lists of associates.
        if (list && list->fpatrao) {
            const int32_t index = data.parent_base_word_entry_number;
            if (index >= 0 && index < list->fpatrao->BaseWords.Count())
                list->fpatrao->BaseWords.SetString(index, UnicodeString(Value));
        }
    } else if (ColNum == 5) {
        SetCategoryString(Value, 5);
    } else {
        return;
    }
    if (list)
        list->SetModified(true);
}

bool TKWDBAssociateEntry::ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) {
    return StreamedWithoutThrowing([&] {
        // Read into a local record and moved over at the end, so an entry whose stream breaks off
        // keeps the data it had.
        TKWDBAssociate_rec read;
        read.parent_base_word_entry_number = Stream.ReadInt32();
        read.n_text_files = Stream.ReadInt32();
        read.association_strength = Stream.ReadSingle();
        read.linked_numbers = ReadInt32s(Stream, Stream.ReadInt32(), "shared texts");
        data = std::move(read);
    });
}

bool TKWDBAssociateEntry::SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) {
    return StreamedWithoutThrowing([&] {
        // The order and widths here must match ReadFromStream above, which has no tags to find its
        // place again.
        Stream.WriteInt32(data.parent_base_word_entry_number);
        Stream.WriteInt32(data.n_text_files);
        Stream.WriteSingle(data.association_strength);
        Stream.WriteInt32(static_cast<int32_t>(data.linked_numbers.size()));
        WriteInt32s(Stream, data.linked_numbers, data.linked_numbers.size());
    });
}

UnicodeStringView TKWDBAssociateEntry::ThisListsMainWord() {
    TKWDBAssociateList* list = AssociateList();
    return list ? list->WordOf(data) : UnicodeStringView();
}

int32_t TKWDBAssociateEntry::WordLength(bool /*use_Unicode*/) {
    return CodePointCount(ThisListsMainWord());
}

// The two limits differ: the number of shared texts may equal its minimum, but the strength must
// exceed its own. With minimums of 5 and 3.0, an associate with 5 texts and strength 3.0 is left
// out. An entry without a database to ask is not shown.
bool TKWDBAssociateEntry::WorthyOfDisplay() const {
    const TKWDBAssociateList* list = AssociateList();
    if (!list || !list->fpatrao)
        return false;
    const TKeywordsDatabaseSettingsRec& s = list->fpatrao->fSettings;
    return data.n_text_files >= s.min_shared_texts() && data.association_strength > s.min_strength();
}

// ---- The associates list -----------------------------------------------------------------------

TKWDBAssociateList::TKWDBAssociateList(TKWDBList* patrao)
    : TQBBaseList(EntriesClassOf<TKWDBAssociateEntry>(), kKeyWordsTool, false,
                  patrao ? patrao->Codepage : 1252, patrao ? patrao->LCID() : 0x0409, kKWDBAssociateListType,
                  kKWDBAssociateGridKind),
      fpatrao(patrao) {
    // The callbacks capture this, so the list has to stay at the address where it was made; it is
    // held through pointers and not copied.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    CompareWordsFunct = [this](TQBBaseListObject* e) { return CompareWords(e); };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(WordOf(AsAssociateEntry(e)->data), at_start, at_end, is_number);
    };
    SetSortLevelsAvailable(TSortSettings::kLevels - 1);
    AfterConstruction();
}

TKWDBAssociateList::~TKWDBAssociateList() = default;

// The view points into the base words of the database, so it must not be kept over a change to
// them. An unknown number, or a list without a database, gives an empty word.
UnicodeStringView TKWDBAssociateList::WordOf(const TKWDBAssociate_rec& rec) const {
    return fpatrao ? fpatrao->BaseWord(rec.parent_base_word_entry_number) : UnicodeStringView();
}

TKWDBAssociateEntry* TKWDBAssociateList::AssociateEntry(int32_t row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return AsAssociateEntry(GetEntry(row));
}

const TKWDBAssociate_rec* TKWDBAssociateList::AssociateData(int32_t row) const {
    const TKWDBAssociateEntry* e = AssociateEntry(row);
    return e ? &e->data : nullptr;
}

std::vector<int32_t> TKWDBAssociateList::RelevantFilenumbers(int32_t row) const {
    const TKWDBAssociate_rec* rec = AssociateData(row);
    return rec ? rec->linked_numbers : std::vector<int32_t>{};
}

int32_t TKWDBAssociateList::CompareWords(TQBBaseListObject* Item) const {
    return CompareWordAndAffixes(*this, WordOf(AsAssociateEntry(Item)->data), u"", u"");
}

// Each comparison takes one entry and sets it against the base value that SetBase stored for the
// same sort code. A new code therefore needs a case in both; an unknown one gets an empty
// function.
TQBBaseListSortCompare TKWDBAssociateList::CompareOfCode(uint8_t code) {
    switch (code) {
    case KWDB_ass_by_word:
        return [this](TQBBaseListObject* e) { return CompareWords(e); };
    case kwdb_ass_reverse_alphabetical:
        return [this](TQBBaseListObject* e) {
            return ReversedWordComparison(WordOf(AsAssociateEntry(e)->data));
        };
    case KWDB_ass_by_texts:
        return [this](TQBBaseListObject* e) {
            return IntegerComparison(AsAssociateEntry(e)->data.n_text_files);
        };
    case KWDB_ass_by_strength:
        return [this](TQBBaseListObject* e) {
            return FloatComparison(AsAssociateEntry(e)->data.association_strength);
        };
    case KWDB_ass_by_category:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    default:
        return {};
    }
}

void TKWDBAssociateList::SetSort(uint8_t to) {
    const bool installed = InstallSortLevel(SortSettings, fcurrentsort, 0, to, kKWDBAssociateSortCodes,
                                            [this](uint8_t c) { return CompareOfCode(c); });
    if (installed && to == KWDB_ass_by_word)
        SetMainSortAlphabetical(true);
    // Codes from KWDB_ass_by_texts upwards leave many ties, so the second level sorts equal
    // entries by word, ascending.
    if (to >= KWDB_ass_by_texts && to < kKWDBAssociateSortCodes) {
        InstallSortLevel(SortSettings, fcurrentsort, 1, KWDB_ass_by_word, kKWDBAssociateSortCodes,
                         [this](uint8_t c) { return CompareOfCode(c); });
        SetSortAscends(1, true);
    }
}

void TKWDBAssociateList::SetBase(TQBBaseListObject* p, TSortLevel SortStage) {
    // Stores the value of p that the comparison for the current code reads. Associates have no
    // affixes, so the base ones are emptied for the sort by word.
    const TKWDBAssociate_rec& b = AsAssociateEntry(p)->data;
    switch (fcurrentsort[SortStage]) {
    case KWDB_ass_by_word:
        base_compare_pointer = WordOf(b);
        base_compare_prefix_Pointer = {};
        base_compare_suffix_Pointer = {};
        break;
    case kwdb_ass_reverse_alphabetical:
        SetReversedBaseWord(WordOf(b));
        break;
    case KWDB_ass_by_texts:
        base_compare_int = b.n_text_files;
        break;
    case KWDB_ass_by_strength:
        base_compare_float = b.association_strength;
        break;
    case KWDB_ass_by_category:
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    default:
        break;
    }
}

void TKWDBAssociateList::EnsureAlphabeticalAscendingSort() {
    SetSort(KWDB_ass_by_word);
    SetSortAscends(0, true);
}

float TKWDBAssociateList::NumericalData(int32_t ACol, int32_t ARow) {
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    // Columns past the standard ones are parsed ones, numbered from 0 after them.
    if (ACol >= kKWDBAssociateStandardColumns)
        return static_cast<float>(GetParsedValue(ACol - kKWDBAssociateStandardColumns, ARow, ACol));
    const TKWDBAssociate_rec* rec = AssociateData(ARow);
    if (!rec)
        return 0;
    switch (ACol) {
    case 2:
        return rec->association_strength;
    case 3:
        return static_cast<float>(rec->n_text_files);
    case 4: {
        // The percentage is of the texts of the key word whose associates are shown, which
        // CopyAssociates puts in Base_KWDB_entry_rec. The division is done in whole numbers, so 3
        // of 7 texts gives 42; a base record without texts gives 0.
        const int32_t texts = Base_KWDB_entry_rec.n_files;
        if (texts <= 0)
            return 0;
        return static_cast<float>(static_cast<int64_t>(rec->n_text_files) * 100 / texts);
    }
    default:
        return 1.0f;
    }
}

drawgrid_data_rec TKWDBAssociateList::DrawgridDataRec(int32_t ACol, int32_t& ARow,
                                                      grid_alternatives aGridKind, bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (d.fixed_cell || !d.has_entry || ListBusy() || ARow < 0 || ARow >= Count())
        return d;
    const TKWDBAssociate_rec* rec = AssociateData(ARow);
    if (!rec)
        return d;
    // From here on the data column of the base class's record decides what is shown, not the ACol
    // the grid asked for.
    const int32_t col = d.data_column;
    if (d.heading.numeric()) {
        const float value = NumericalData(col, ARow);
        PutCellNumber(d, value);
        if (col == 4 && GetShouldColourPercentages())
            d.heading.Settext_colour(GetAPercentageColour(static_cast<int32_t>(std::lround(value))));
        return d;
    }
    if (col == 1)
        d.text = UnicodeString(WordOf(*rec));
    else if (col >= 5)
        d.text = GetACategoryString(ARow, col);
    return d;
}

TWordFreqAndSourceNum TKWDBAssociateList::GetNextCloudDatum() {
    TWordFreqAndSourceNum item;
    // The cursor moves on with every call, also past the end, where the caller gets an empty item.
    // source_num counts from 1.
    const int32_t cursor = nextWordCloudNum++;
    const TKWDBAssociate_rec* rec = AssociateData(cursor);
    if (!rec)
        return item;
    item.word = UnicodeString(WordOf(*rec));
    item.freq = rec->n_text_files;
    item.source_num = cursor + 1;
    return item;
}

// ---- Clumps ------------------------------------------------------------------------------------

TKWDBClumpsList::TKWDBClumpsList(TKWDBList* patrao)
    : TQBBaseList(EntriesClassOf<TKWDBClumpEntry>(), kKeyWordsTool, true, patrao ? patrao->Codepage : 1252,
                  patrao ? patrao->LCID() : 0x0409, kKWDBClumpsListType, kKWDBClumpsGridKind),
      fpatrao(patrao) {
    AfterConstruction();
}

// ---- The building tree -------------------------------------------------------------------------

TKWDBTree::TKWDBTree(TKWDBList* AKWDBase) : KWDBlist(AKWDBase) {
    SetCompare(true);
}

TKWDBTree::~TKWDBTree() {
    // Has to happen in this destructor: once the base class's destructor runs, a virtual call no
    // longer reaches this class's Do_Deleting, which frees the records.
    Clear();
}

void TKWDBTree::SetCompare(bool is_Unicode) {
    using_Unicode = is_Unicode;
    // The comparison is exact and the same for either value of is_Unicode, so "Bank" and "bank"
    // are two key words. The result is brought down to -1, 0 or 1.
    SetCompareFunction([](const void* a, const void* b) {
        const int32_t c =
            static_cast<const TKWDB_tree_rec*>(a)->w.compare(static_cast<const TKWDB_tree_rec*>(b)->w);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    });
}

// Offers a new record to the tree. The caller must have set current_KWDB_filenum and
// current_KW_freq before. False means that the tree did not take the record; it is then freed
// here, and for a word already known Do_Found_Match has added the figures to the record in the
// tree.
bool TKWDBTree::AddKeyWord(UnicodeStringView word) {
    auto rec = std::make_unique<TKWDB_tree_rec>();
    rec->n_text_files = 1;
    rec->overall_freq = current_KW_freq;
    rec->zipfile_nums.reserve(4);
    rec->zipfile_nums.push_back(current_KWDB_filenum);
    rec->frequency_nums.push_back(current_KW_freq);
    rec->w = UnicodeString(word);
    // Must be set before Add_One, because Do_Found_Match reads it during that call.
    new_one_freq = current_KW_freq;
    anything item;
    item.this_ = rec.get();
    if (!Add_One(item))
        return false;
    // The tree owns the record from here on and deletes it in Do_Deleting.
    rec.release();
    return true;
}

// A word with frequency 3 in text 1 and 2 in text 4 ends with texts {1, 4}, frequencies {3, 2},
// overall_freq 5 and n_text_files 2. Looking at the last text number is enough, since the lists
// are added one after another under rising numbers.
void TKWDBTree::Do_Found_Match(anything_ptr item) {
    auto* rec = static_cast<TKWDB_tree_rec*>(item->this_);
    rec->overall_freq += new_one_freq;
    // A word twice in one key-words list is one text: only its frequency grows.
    if (!rec->zipfile_nums.empty() && rec->zipfile_nums.back() == current_KWDB_filenum) {
        if (!rec->frequency_nums.empty())
            rec->frequency_nums.back() += new_one_freq;
        return;
    }
    // Makes room according to the number of texts seen so far, so a common word does not force a
    // new allocation every few texts: at text 30 the room grows to at least 94.
    if (rec->zipfile_nums.size() == rec->zipfile_nums.capacity())
        rec->zipfile_nums.reserve(static_cast<size_t>(std::max(current_KWDB_filenum, 0)) + 64);
    rec->zipfile_nums.push_back(current_KWDB_filenum);
    rec->frequency_nums.push_back(new_one_freq);
    ++rec->n_text_files;
}

void TKWDBTree::Do_Deleting(anything_ptr item) {
    delete static_cast<TKWDB_tree_rec*>(item->this_);
    item->this_ = nullptr;
}

// The records still belong to the tree, so the pointers end with it. They come in the order of the
// tree's comparison.
std::vector<TKWDB_tree_rec*> TKWDBTree::RecordsInOrder() {
    std::vector<TKWDB_tree_rec*> records;
    records.reserve(static_cast<size_t>(std::max(Counter(), 0)));
    Traverse([&](anything_ptr node) { records.push_back(static_cast<TKWDB_tree_rec*>(node->this_)); });
    return records;
}

// ---- Database entries --------------------------------------------------------------------------

TKWDBEntry::TKWDBEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

void TKWDBEntry::InitData() {
    data = TKWDB_entry_rec{};
}

TKWDBList* TKWDBEntry::Database() const {
    return dynamic_cast<TKWDBList*>(Parent);
}

float TKWDBEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    TKWDBList* list = Database();
    return list ? list->NumericalData(ColNum, RowNum) : 0.0f;
}

UnicodeString TKWDBEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) {
    switch (ColNum) {
    case 1:
        return UnicodeString(ThisListsMainWord());
    case 7:
        return GetCategory(7).text;
    default:
        return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
    }
}

void TKWDBEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                  bool /*use_Unicode*/) {
    TKWDBList* list = Database();
    if (ColNum == 1) {
        // Changing the base word also changes it where this key word is listed as an associate of
        // others, since they refer to the same number.
        if (list && data.base_word_entry_number >= 0 && data.base_word_entry_number < list->BaseWords.Count())
            list->BaseWords.SetString(data.base_word_entry_number, UnicodeString(Value));
    } else if (ColNum == 7) {
        SetCategoryString(Value, 7);
    } else {
        return;
    }
    if (list)
        list->SetModified(true);
}

UnicodeStringView TKWDBEntry::ThisListsMainWord() {
    TKWDBList* list = Database();
    return list ? list->WordOf(data) : UnicodeStringView();
}

int32_t TKWDBEntry::WordLength(bool /*use_Unicode*/) {
    return CodePointCount(ThisListsMainWord());
}

bool TKWDBEntry::ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) {
    TKWDBList* list = Database();
    // Decides which parts the stream holds. An entry outside a database is read in the current
    // form.
    const int32_t version = list ? list->VersionBeingRead() : kKWDBSavedVersion;
    return StreamedWithoutThrowing([&] {
        TKWDB_entry_rec read;
        read.base_word_entry_number = Stream.ReadInt32();
        read.n_files = Stream.ReadInt32();
        read.overall_freq = Stream.ReadInt32();
        if (read.n_files < 0)
            throw EStreamError("negative number of texts");
        read.KWDB_file_numbers = ReadInt32s(Stream, read.n_files, "text numbers");
        if (version > kKWDBClustersAboveVersion && !read.related_clusters.ReadFromStream(Stream))
            throw EStreamError("related clusters");
        // Older streams have no frequencies. Zeros stand in for them, so that there is still one
        // frequency for each text number.
        if (version > kKWDBFrequenciesAboveVersion)
            read.frequency_nums = ReadInt32s(Stream, read.n_files, "frequencies");
        else
            read.frequency_nums.assign(read.KWDB_file_numbers.size(), 0);
        // Made with the database as its owner, through which its entries find their words; those
        // base words come later in the stream.
        auto associates = std::make_shared<TKWDBAssociateList>(list);
        if (!associates->ReadFromStream(Stream))
            throw EStreamError("associates");
        read.associates = std::move(associates);
        data = std::move(read);
    });
}

bool TKWDBEntry::SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) {
    return StreamedWithoutThrowing([&] {
        // A negative number of texts is written as 0, since the reader refuses a negative count.
        const int32_t n = std::max(data.n_files, 0);
        Stream.WriteInt32(data.base_word_entry_number);
        Stream.WriteInt32(n);
        Stream.WriteInt32(data.overall_freq);
        // The stream holds one text number and one frequency per text.
        WriteInt32s(Stream, data.KWDB_file_numbers, static_cast<size_t>(n));
        if (!data.related_clusters.SaveToStream(Stream))
            throw EStreamError("related clusters");
        WriteInt32s(Stream, data.frequency_nums, static_cast<size_t>(n));
        if (data.associates) {
            if (!data.associates->SaveToStream(Stream))
                throw EStreamError("associates");
        } else {
            // The reader expects a list of associates after every key word, so a missing one is
            // written as an empty list to keep the stream in step.
            TKWDBAssociateList empty(Database());
            if (!empty.SaveToStream(Stream))
                throw EStreamError("associates");
        }
    });
}

// ---- The database: construction and settings ------------------------------------------------

TKWDBList::TKWDBList(TQuillBenchholder* patrao, uint16_t codepage, uint32_t lcid)
    : TQBBaseList(EntriesClassOf<TKWDBEntry>(), kKeyWordsTool, true, codepage, lcid, kKWDBListType,
                  kKWDBGridKind),
      fpatrao(patrao),
      fStatsFileList(std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), kKeyWordsTool)) {
    SetGridHeadings(MakeDefaultGridHeaderList(kKWDBListType));
    fStatsFileList->SetGridHeadings(MakeDefaultGridHeaderList(kStatsListType));
    // The chunk size a reader gives an overall record without one, so that a database saved
    // before any texts were added reads back as it was saved.
    fStatsFileList->Overall_stats.Setsttr_basis(static_cast<int16_t>(GetTokenLimit()));
    fClumpsList = std::make_unique<TKWDBClumpsList>(this);
    // This is the list on show, which CopyAssociates fills from one key word. The full lists of
    // associates belong to the entries.
    fAssociatesList = std::make_unique<TKWDBAssociateList>(this);
    fAssociatesList->SetGridHeadings(MakeDefaultGridHeaderList(kKWDBAssociateListType));
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    CompareWordsFunct = [this](TQBBaseListObject* e) { return CompareWords(e); };
    FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
        return PosWordComparison(WordOf(AsKWDBEntry(e)->data), at_start, at_end, is_number);
    };
    SetSortLevelsAvailable(TSortSettings::kLevels - 1);
    ReadSettings();
    TreeList = std::make_unique<TKWDBTree>(this);
    AfterConstruction();
    SetSort(kwdb_KW);
}

TKWDBList::~TKWDBList() {
    // The entries' associates lists look up their words here.
    Clear();
}

void TKWDBList::ReadSettings() {
    GetKeywordsDatabaseSettings(fSettings);
    ReadAssociateThresholds();
}

void TKWDBList::ReadAssociateThresholds() {
    fSettings.Setmin_shared_texts(static_cast<int32_t>(GetMinimumAssociateTexts()));
    // Read into a separate record so that only the minimum strength is taken over; the rest of
    // fSettings, which may have come from a saved database, is left alone.
    TKeywordsDatabaseSettingsRec library;
    GetKeywordsDatabaseSettings(library);
    fSettings.Setmin_strength(library.min_strength());
}

void TKWDBList::UpdateSettingsFromTextbuf(int32_t Atag) {
    if (Atag == kAllSettingsTag) {
        // The count of texts and the cluster figures belong to this database, not to the settings.
        const int32_t texts = fSettings.texts_added();
        const bool present = fSettings.clusters_present();
        const int32_t found = fSettings.clusters_found();
        GetKeywordsDatabaseSettings(fSettings);
        fSettings.Settexts_added(texts);
        fSettings.Setclusters_present(present);
        fSettings.Setclusters_found(found);
    }
    // The display limits are refreshed for any tag, not only when the whole record is read again.
    ReadAssociateThresholds();
}

UnicodeStringView TKWDBList::BaseWord(int32_t index) const {
    // An index of -1, which a merge gives to a word it cannot map, ends here as an empty word.
    if (index < 0 || index >= BaseWords.Count())
        return {};
    return BaseWords[index];
}

TKWDBEntry* TKWDBList::KWDBEntry(int32_t row) const {
    if (row < 0 || row >= Count())
        return nullptr;
    return AsKWDBEntry(GetEntry(row));
}

TKWDB_entry_rec TKWDBList::KWDBData(int32_t row) const {
    const TKWDBEntry* e = KWDBEntry(row);
    // The copy shares its list of associates with the entry, because the record holds it by a
    // shared pointer; a change to that list shows in both.
    return e ? e->data : TKWDB_entry_rec{};
}

TKWDBAssociateList& TKWDBList::AssociatesOf(TKWDBEntry& e) {
    if (!e.data.associates)
        e.data.associates = std::make_shared<TKWDBAssociateList>(this);
    // Set on each call, because an entry taken over in a merge may bring a list that still points
    // at the other database.
    e.data.associates->fpatrao = this;
    return *e.data.associates;
}

// ---- Building ----------------------------------------------------------------------------------

bool TKWDBList::BeganTheDatabase() {
    ClearButNotGridHeadings();
    BaseWords.Clear();
    fStatsFileList->ClearButNotGridHeadings();
    TreeList = std::make_unique<TKWDBTree>(this);
    // The tree starts with a Unicode setting of its own, so the database's is passed on here,
    // before any word is added.
    TreeList->SetCompare(OperatingInUnicode());
    ReadSettings();
    // The settings just read may bring counts of their own, so the text count and the cluster
    // figures start again from nothing.
    fSettings.Settexts_added(0);
    fSettings.Setclusters_present(false);
    fSettings.Setclusters_found(0);
    return true;
}

// Adds one key-words list as one text, between BeganTheDatabase and FinishedTheDatabase; without a
// tree it answers false.
bool TKWDBList::AddToDatabase(TKeyWordList& AList) {
    if (!TreeList)
        return false;
    one_text_stats_rec text;
    // Just the first entry of the statistics is taken. A list without any gets an empty record, so
    // that its text number still has a row.
    if (AList.KWStats().Count() > 0)
        text = static_cast<TStatsEntry*>(AList.KWStats().GetEntry(0))->DataFormatted();
    fStatsFileList->Add(std::make_unique<TStatsEntry>(text, *fStatsFileList, false));
    // Every list added is one text, so text numbers and the rows of the statistics agree.
    const int32_t text_number = fSettings.texts_added() + 1;
    TreeList->current_KWDB_filenum = text_number;
    for (int32_t row = 0; row < AList.Count(); ++row) {
        MyYieldProcess();
        if (AList.GetDeleted(row))
            continue;
        const TKeyword_entry_rec& rec = AList.KeyWordEntry(row)->Data();
        // Written as a negation so that a keyness that is not a number is dropped along with the
        // negative ones.
        if (!(rec.numbers.keyness() >= 0.0f))
            continue;
        TreeList->current_KW_freq = rec.numbers.freq();
        TreeList->AddKeyWord(rec.w);
    }
    // Raised at the end, also for a list that gave no words, so the next list gets a new number.
    fSettings.Settexts_added(text_number);
    return true;
}

// Turns the tree into the rows of the database and then computes the associates. False when no
// word reached the minimum number of texts or total_texts is not positive. The tree is gone
// afterwards, so nothing can be added until the database is begun again.
bool TKWDBList::FinishedTheDatabase(int32_t total_texts) {
    if (!TreeList)
        return false;
    const int32_t minimum = fSettings.min_texts_key_in();
    for (TKWDB_tree_rec* rec : TreeList->RecordsInOrder()) {
        MyYieldProcess();
        // A word in too few texts gets neither a row nor a base word. With a minimum of 3, a word
        // that is key in 2 texts is dropped, however high its frequency.
        if (!rec || rec->n_text_files < minimum)
            continue;
        auto entry = std::make_unique<TKWDBEntry>(this, true);
        // Add answers the index of the word, and the entry keeps that number in place of the text.
        entry->data.base_word_entry_number = BaseWords.Add(rec->w);
        entry->data.n_files = rec->n_text_files;
        entry->data.overall_freq = rec->overall_freq;
        // Exactly one text number and one frequency per text: no spare slots.
        rec->zipfile_nums.resize(static_cast<size_t>(rec->n_text_files));
        rec->frequency_nums.resize(static_cast<size_t>(rec->n_text_files));
        entry->data.KWDB_file_numbers = std::move(rec->zipfile_nums);
        entry->data.frequency_nums = std::move(rec->frequency_nums);
        entry->data.associates = std::make_shared<TKWDBAssociateList>(this);
        Add(std::move(entry));
    }
    TreeList.reset();
    const bool result = Count() > 0 && total_texts > 0;
    ShowProgressMessage(Format(_QBXKWsInDatabase, {static_cast<double>(Count())}));
    if (result)
        ComputeAssociates(total_texts);
    SetModified(true);
    return result;
}

// Enters a and b as associates of each other if they share a text. The same count, strength and
// text numbers go to both sides, so one call per pair is enough.
void TKWDBList::AddMatches(TKWDBEntry& a, TKWDBEntry& b, int32_t N) {
    const std::vector<int32_t>& an = a.data.KWDB_file_numbers;
    const std::vector<int32_t>& bn = b.data.KWDB_file_numbers;
    // Text numbers ascend: ranges that do not overlap share no text.
    if (an.empty() || bn.empty() || an.back() < bn.front() || bn.back() < an.front())
        return;
    // The shared texts, ascending: each number of the shorter list looked for in the longer one,
    // from where the last search ended.
    const std::vector<int32_t>& fewer = an.size() <= bn.size() ? an : bn;
    const std::vector<int32_t>& more = an.size() <= bn.size() ? bn : an;
    // A scratch list kept between calls, so that the many pairs do not each allocate one; both
    // records below take their own copy of it.
    std::vector<int32_t>& shared = fSharedScratch;
    shared.clear();
    auto from = more.begin();
    // For {1, 4, 9} against {2, 4, 7, 9, 12} the search stops at 2, 4 and 9 in turn, so the shared
    // texts are 4 and 9. Both lists must ascend, or matches would be passed over.
    for (int32_t t : fewer) {
        from = std::lower_bound(from, more.end(), t);
        if (from == more.end())
            break;
        if (*from == t)
            shared.push_back(t);
    }
    if (shared.empty())
        return;
    const int32_t n = static_cast<int32_t>(shared.size());
    const float strength =
        KWDBAssociationStrength(fSettings.association_statistic(), a.data.n_files, b.data.n_files, n, N);
    TKWDBAssociateList& al = AssociatesOf(a);
    TKWDBAssociateList& bl = AssociatesOf(b);
    // Each record names the other word: a's new associate carries b's base word number, and the
    // other way round.
    TKWDBAssociate_rec for_a{b.data.base_word_entry_number, n, strength, shared};
    TKWDBAssociate_rec for_b{a.data.base_word_entry_number, n, strength, shared};
    al.Add(std::make_unique<TKWDBAssociateEntry>(&al, al.OperatingInUnicode(), std::move(for_a)));
    bl.Add(std::make_unique<TKWDBAssociateEntry>(&bl, bl.OperatingInUnicode(), std::move(for_b)));
}

// Clears all lists of associates, then compares every pair of rows once. The rows must not move
// during that loop, so the sort by word comes before it and the final sort after it.
void TKWDBList::ComputeAssociates(int32_t total_texts) {
    // The related clusters stay, and with them their flag: a merge computes them just before the
    // associates, and a database read back sets the flag from them again.
    ReadAssociateThresholds();
    ShowProgressPercent(0);
    const int32_t count = Count();
    for (int32_t i = 0; i < count; ++i) {
        TKWDBAssociateList& list = AssociatesOf(*KWDBEntry(i));
        list.Clear();
        list.SetCapacity(128);
    }
    DoAlphabeticalAscendingSort();
    // The larger of the two counts, so that texts already in the database are included when
    // total_texts is lower.
    const int32_t N = std::max(fSettings.texts_added(), total_texts);
    // Limits the progress messages to words in more than this many texts: 1000 texts give 5, while
    // 100 give 1, raised to 2.
    const int32_t t = std::max(static_cast<int32_t>(std::lround(total_texts / 200.0)), 2);
    for (int32_t i = 0; i < count && panic_mode() < 2; ++i) {
        MyYieldProcess();
        ShowProgressPercent(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / std::max(count, 1)));
        TKWDBEntry& a = *KWDBEntry(i);
        if (a.data.n_files > t)
            ShowProgressMessage(WordOf(a.data));
        // Starting after i visits each pair once: 4 rows make 6 pairs.
        for (int32_t j = i + 1; j < count; ++j)
            AddMatches(a, *KWDBEntry(j), N);
        TKWDBAssociateList& list = AssociatesOf(a);
        // Row i is complete at this point: its pairs with earlier rows were added in their turns
        // and those with later rows just now. It can be packed and sorted because no later turn
        // adds to it.
        list.Pack();
        list.SetCapacity(list.Count());
        if (list.Count() >= 2) {
            list.SetSort(KWDB_ass_by_strength);
            list.SetSortAscends(0, false);
            list.DoASort(-1, 0, list.Count() - 1, false);
        }
    }
    // Leaves the database with the words of the most texts first; SetSort adds the word as second
    // level for equal counts.
    SetSort(kwdb_N_Texts);
    SetSortAscends(0, false);
    DoASort(-1, 0, Count() - 1, false);
    ShowProgressPercent(0);
}

// Counts pairs and not distinct clusters: with "bank", "bank loan" and "a bank loan", the first
// gets two clusters and the second one, so found is 3. Comparing all rows with all others makes
// the time grow with the square of their number.
void TKWDBList::ComputeRelatedClusters() {
    int32_t found = 0;
    const int32_t count = Count();
    for (int32_t i = 0; i < count; ++i) {
        MyYieldProcess();
        ShowProgressPercent(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / std::max(count, 1)));
        TKWDBEntry& a = *KWDBEntry(i);
        a.data.related_clusters.Clear();
        const UnicodeStringView word = WordOf(a.data);
        // Every other entry, earlier ones too: a cluster may sort before its word ("a bank loan").
        for (int32_t j = 0; j < count; ++j) {
            if (j == i)
                continue;
            const UnicodeStringView cluster = WordOf(KWDBEntry(j)->data);
            if (IsRelatedCluster(word, cluster)) {
                a.data.related_clusters.Add(UnicodeString(cluster));
                ++found;
            }
        }
    }
    fSettings.Setclusters_found(found);
    fSettings.Setclusters_present(found > 0);
    ShowProgressPercent(0);
}

// Fills the list on show with copies of the associates of row n that pass the display limits.
// Answers how many there are, or -1 when there is no such row; 0 means that the row exists but has
// nothing to show.
int32_t TKWDBList::CopyAssociates(int32_t n) {
    fAssociatesList->ClearButNotGridHeadings();
    fAssociatesList->SetUnicode(OperatingInUnicode());
    const TKWDBEntry* e = KWDBEntry(n);
    if (!e) {
        fAssociatesList->Base_KWDB_entry_rec = TKWDB_entry_rec{};
        return -1;
    }
    // Kept for the percentage column, which needs the number of texts of this key word.
    fAssociatesList->Base_KWDB_entry_rec = e->data;
    if (e->data.associates) {
        const TKWDBAssociateList& from = *e->data.associates;
        for (int32_t row = 0; row < from.Count(); ++row) {
            const TKWDBAssociateEntry* a = from.AssociateEntry(row);
            if (a->WorthyOfDisplay())
                fAssociatesList->Add(std::make_unique<TKWDBAssociateEntry>(
                    fAssociatesList.get(), fAssociatesList->OperatingInUnicode(), a->data));
        }
    }
    return fAssociatesList->Count();
}

// Takes the texts and words of Another into this database and leaves Another without its
// statistics and base words. Words in both are added up in the rows here, the others move over as
// rows of their own. Associates and related clusters of the joined rows are not recomputed here.
bool TKWDBList::MergeWith(TKWDBList& Another) {
    if (&Another == this)
        return false;
    // The shift for Another's text numbers: with 10 texts here, its text 3 becomes 13, the row its
    // statistics get below.
    const int32_t offset = fStatsFileList->Count();
    fSettings.Settexts_added(offset);
    // Another's texts follow this database's, in their order, so its text numbers stay aligned.
    for (int32_t row = 0; row < Another.fStatsFileList->Count(); ++row) {
        const auto* text = static_cast<TStatsEntry*>(Another.fStatsFileList->GetEntry(row));
        fStatsFileList->Add(std::make_unique<TStatsEntry>(text->DataFormatted(), *fStatsFileList, false));
    }
    // Holds a list of rows per word, since the same word may stand in more than one row; the
    // figures are then added to each of them.
    std::unordered_map<UnicodeString, std::vector<int32_t>> rows_of_word;
    for (int32_t row = 0; row < Count(); ++row)
        rows_of_word[UnicodeString(WordOf(KWDBEntry(row)->data))].push_back(row);
    const int32_t theirs = Another.Count();
    // Every entry of Another is renumbered, also when a stop leaves some of them unmerged: they
    // are then added as rows of their own, with the right texts.
    for (int32_t i = 0; i < theirs; ++i) {
        TKWDB_entry_rec& other = Another.KWDBEntry(i)->data;
        if (other.associates)
            other.associates->fpatrao = this;
        for (int32_t& t : other.KWDB_file_numbers)
            t += offset;
        // A frequency per text, 0 where Another's record had none.
        other.frequency_nums.resize(other.KWDB_file_numbers.size(), 0);
    }
    for (int32_t i = 0; i < theirs && panic_mode() == 0; ++i) {
        MyYieldProcess();
        ShowProgressPercent(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / std::max(theirs, 1)));
        TKWDB_entry_rec& other = Another.KWDBEntry(i)->data;
        const auto found = rows_of_word.find(UnicodeString(Another.WordOf(other)));
        if (found == rows_of_word.end())
            continue;
        for (int32_t row : found->second) {
            TKWDB_entry_rec& mine = KWDBEntry(row)->data;
            mine.frequency_nums.resize(mine.KWDB_file_numbers.size(), 0);
            // All numbers from Another now lie above the ones here, so appending them keeps the
            // list ascending, as AddMatches needs it.
            mine.KWDB_file_numbers.insert(mine.KWDB_file_numbers.end(), other.KWDB_file_numbers.begin(),
                                          other.KWDB_file_numbers.end());
            mine.frequency_nums.insert(mine.frequency_nums.end(), other.frequency_nums.begin(),
                                       other.frequency_nums.end());
            mine.n_files += other.n_files;
            mine.overall_freq += other.overall_freq;
        }
        // Marks the entry as merged. The removal waits for the loop below, so the row numbers do
        // not shift while this one runs.
        other.n_files = -1;
    }
    for (int32_t i = Another.Count() - 1; i >= 0; --i)
        if (Another.KWDBEntry(i)->data.n_files == -1)
            Another.Remove(i);
    Another.Pack();
    // Another's base words in this database's numbering (a word not yet here is appended).
    std::vector<int32_t> mapped(static_cast<size_t>(Another.BaseWords.Count()), -1);
    std::unordered_map<UnicodeString, int32_t> index_of;
    for (int32_t k = 0; k < BaseWords.Count(); ++k)
        index_of.emplace(BaseWords[k], k);
    for (int32_t k = 0; k < Another.BaseWords.Count(); ++k) {
        const auto found = index_of.find(Another.BaseWords[k]);
        // With "loan" at 7 here and at 2 in Another, mapped[2] becomes 7; a word unknown here gets
        // the index at which it is appended.
        mapped[k] = found != index_of.end() ? found->second : BaseWords.Add(Another.BaseWords[k]);
        if (found == index_of.end())
            index_of.emplace(Another.BaseWords[k], mapped[k]);
    }
    const auto remap = [&](int32_t index) {
        return index >= 0 && index < static_cast<int32_t>(mapped.size()) ? mapped[index] : -1;
    };
    // Both the key words and their associates refer to words by number, so both must be renumbered
    // before Another's base words are cleared.
    for (int32_t i = 0; i < Another.Count(); ++i) {
        TKWDB_entry_rec& other = Another.KWDBEntry(i)->data;
        other.base_word_entry_number = remap(other.base_word_entry_number);
        if (other.associates)
            for (int32_t r = 0; r < other.associates->Count(); ++r) {
                TKWDBAssociate_rec& a = other.associates->AssociateEntry(r)->data;
                a.parent_base_word_entry_number = remap(a.parent_base_word_entry_number);
            }
    }
    fSettings.Settexts_added(fStatsFileList->Count());
    Another.BaseWords.Clear();
    Another.fStatsFileList->ClearButNotGridHeadings();
    return TQBBaseList::MergeWith(Another);
}

// ---- Sorting -----------------------------------------------------------------------------------

int32_t TKWDBList::CompareWords(TQBBaseListObject* Item) const {
    return CompareWordAndAffixes(*this, WordOf(AsKWDBEntry(Item)->data), u"", u"");
}

TQBBaseListSortCompare TKWDBList::CompareOfCode(uint8_t code) {
    switch (code) {
    case kwdb_KW:
        return [this](TQBBaseListObject* e) { return CompareWords(e); };
    case kwdb_reverse_alphabetical:
        return [this](TQBBaseListObject* e) { return ReversedWordComparison(WordOf(AsKWDBEntry(e)->data)); };
    case kwdb_N_Texts:
        return [this](TQBBaseListObject* e) { return IntegerComparison(AsKWDBEntry(e)->data.n_files); };
    case kwdb_n_associates:
        return [this](TQBBaseListObject* e) {
            const auto& a = AsKWDBEntry(e)->data.associates;
            return IntegerComparison(a ? a->Count() : 0);
        };
    case kwdb_associates:
        return [this](TQBBaseListObject* e) {
            const TKWDB_entry_rec& d = AsKWDBEntry(e)->data;
            // This column shows either clusters or associates, so the sort follows the same flag.
            // SetBase must make the same choice, or a count of clusters would be compared with one
            // of associates.
            if (fSettings.clusters_present())
                return IntegerComparison(d.related_clusters.Count());
            return IntegerComparison(d.associates ? d.associates->Count() : 0);
        };
    case kwdb_overall_freq:
        return [this](TQBBaseListObject* e) { return IntegerComparison(AsKWDBEntry(e)->data.overall_freq); };
    case kwdb_category:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    default:
        return {};
    }
}

void TKWDBList::SetSort(uint8_t to) {
    const bool installed = InstallSortLevel(SortSettings, fcurrentsort, 0, to, kKWDBSortCodes,
                                            [this](uint8_t c) { return CompareOfCode(c); });
    if (installed && to == kwdb_KW)
        SetMainSortAlphabetical(true);
    // From kwdb_N_Texts upwards equal values are common, and the word decides between them,
    // ascending.
    if (to >= kwdb_N_Texts && to < kKWDBSortCodes) {
        InstallSortLevel(SortSettings, fcurrentsort, 1, kwdb_KW, kKWDBSortCodes,
                         [this](uint8_t c) { return CompareOfCode(c); });
        SetSortAscends(1, true);
    }
}

void TKWDBList::SetBase(TQBBaseListObject* p, TSortLevel SortStage) {
    const TKWDB_entry_rec& b = AsKWDBEntry(p)->data;
    switch (fcurrentsort[SortStage]) {
    case kwdb_KW:
        base_compare_pointer = WordOf(b);
        base_compare_prefix_Pointer = {};
        base_compare_suffix_Pointer = {};
        break;
    case kwdb_reverse_alphabetical:
        SetReversedBaseWord(WordOf(b));
        break;
    case kwdb_N_Texts:
        base_compare_int = b.n_files;
        break;
    case kwdb_n_associates:
        base_compare_int = b.associates ? b.associates->Count() : 0;
        break;
    case kwdb_associates:
        // The same choice as in the comparison for this code: clusters if the database has any,
        // else associates.
        base_compare_int = fSettings.clusters_present() ? b.related_clusters.Count()
                                                        : (b.associates ? b.associates->Count() : 0);
        break;
    case kwdb_overall_freq:
        base_compare_int = b.overall_freq;
        break;
    case kwdb_category:
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    default:
        break;
    }
}

void TKWDBList::EnsureAlphabeticalAscendingSort() {
    SetSort(kwdb_KW);
    SetSortAscends(0, true);
}

// ---- The grid ----------------------------------------------------------------------------------

float TKWDBList::NumericalData(int32_t ACol, int32_t ARow) {
    if (ACol == 0)
        return static_cast<float>(ARow + 1);
    if (ACol >= kKWDBStandardColumns)
        return static_cast<float>(GetParsedValue(ACol - kKWDBStandardColumns, ARow, ACol));
    const TKWDBEntry* e = KWDBEntry(ARow);
    if (!e)
        return 0;
    const TKWDB_entry_rec& d = e->data;
    switch (ACol) {
    case 2:
        return static_cast<float>(d.n_files);
    case 3:
        // Worked out with decimals, unlike the percentage of the associates: 7 of 200 texts gives
        // 3.5. An empty database divides by 1.
        return static_cast<float>(static_cast<double>(d.n_files) * 100.0 /
                                  static_cast<double>(std::max(1, TextsInDatabase())));
    case 4:
        return static_cast<float>(d.overall_freq);
    case 5:
        return static_cast<float>(d.associates ? d.associates->Count() : 0);
    default:
        return 1.0f;
    }
}

// Shows the related clusters if the database has any, otherwise the associates, which
// ComputeAssociates has sorted strongest first. Only the first kKWDBAssociatesShown rows are
// looked at, and one below the display limits is not replaced by a later one. In the cell the
// order is reversed.
UnicodeString TKWDBList::AssociatesCellText(const TKWDB_entry_rec& rec) const {
    std::vector<UnicodeStringView> items;
    if (fSettings.clusters_present()) {
        for (int32_t i = 0; i < rec.related_clusters.Count(); ++i)
            items.push_back(rec.related_clusters[i]);
    } else if (rec.associates) {
        const TKWDBAssociateList& list = *rec.associates;
        for (int32_t row = 0; row < list.Count() && row < kKWDBAssociatesShown; ++row) {
            const TKWDBAssociateEntry* a = list.AssociateEntry(row);
            if (a->WorthyOfDisplay())
                items.push_back(BaseWord(a->data.parent_base_word_entry_number));
        }
    }
    return JoinedLastFirst(items);
}

drawgrid_data_rec TKWDBList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                             bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    if (d.fixed_cell || !d.has_entry || ListBusy() || ARow < 0 || ARow >= Count())
        return d;
    const TKWDBEntry* e = KWDBEntry(ARow);
    if (!e)
        return d;
    const int32_t col = d.data_column;
    if (d.heading.numeric()) {
        const float value = NumericalData(col, ARow);
        PutCellNumber(d, value);
        if (col == 3 && GetShouldColourPercentages())
            d.heading.Settext_colour(GetAPercentageColour(static_cast<int32_t>(std::lround(value))));
        return d;
    }
    if (col == 1)
        d.text = UnicodeString(WordOf(e->data));
    else if (col == 6)
        d.text = AssociatesCellText(e->data);
    else if (col >= 7)
        d.text = GetACategoryString(ARow, col);
    return d;
}

TWordFreqAndSourceNum TKWDBList::GetNextCloudDatum() {
    TWordFreqAndSourceNum item;
    const int32_t cursor = nextWordCloudNum++;
    const TKWDBEntry* e = KWDBEntry(cursor);
    if (!e)
        return item;
    item.word = UnicodeString(WordOf(e->data));
    item.freq = e->data.overall_freq;
    item.source_num = cursor + 1;
    return item;
}

// ---- The stream --------------------------------------------------------------------------------

bool TKWDBList::SaveToStream(TQBStream& Stream) {
    // The version is raised if need be but not lowered, because the entries are written in the
    // current form, with clusters and frequencies, and a reader takes their layout from this
    // number.
    SetVersionNumber(std::max(VersionNumber(), kKWDBSavedVersion));
    try {
        // The sort code and the settings come first, then the rows with the base class's data, the
        // text statistics and last the base words. ReadFromStream follows the same order.
        Stream.WriteUInt8(fcurrentsort[0]);
        Stream.WriteBuffer(fSettings.Bytes(), TKeywordsDatabaseSettingsRec::kSize);
        if (!TQBBaseList::SaveToStream(Stream) || !fStatsFileList->SaveToStream(Stream))
            return false;
        WriteBaseWords(Stream, BaseWords, LCID());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Reads the parts in the order they were saved and keeps settings, statistics and words in local
// variables until all checks have passed. The reason for a failure is left in fLastReadError.
bool TKWDBList::ReadFromStream(TQBStream& Stream) {
    fLastReadError.clear();
    uint8_t code = 0;
    TKeywordsDatabaseSettingsRec settings;
    try {
        code = Stream.ReadUInt8();
        Stream.ReadBuffer(settings.Bytes(), TKeywordsDatabaseSettingsRec::kSize);
    } catch (const std::exception& e) {
        fLastReadError = UnicodeString(u"key-words database: ") + UTF8ToUnicode(e.what());
        return false;
    }
    if (!TQBBaseList::ReadFromStream(Stream)) {
        fLastReadError = u"key-words database: the list body could not be read";
        return false;
    }
    // Used once the rows have been read: it empties them, since rows without their base words
    // would be of no use.
    const auto fail = [this](UnicodeStringView why) {
        ClearButNotGridHeadings();
        BaseWords.Clear();
        fLastReadError = UnicodeString(u"key-words database: ") + UnicodeString(why);
        return false;
    };
    // Read into a new list, so the present statistics stay in place if the stream breaks off.
    auto stats = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), fStatsFileList->Signature());
    if (!stats->ReadFromStream(Stream))
        return fail(u"the statistics of the texts could not be read");
    TQBStringList<> words;
    try {
        Stream.ReadUInt8(); // the Unicode switch: the words are read in the saved list's form below
        Stream.ReadUInt32();
        TQuillBenchStringlist read;
        if (!read.ReadFromStream(Stream))
            throw EStreamError("base words");
        for (int32_t i = 0; i < read.Count(); ++i)
            words.Add(read[i]);
    } catch (const std::exception&) {
        return fail(u"the key words could not be read");
    }
    // Every key word and associate must name one of the base words.
    int32_t clusters = 0;
    // Can only be done now, as the base words stand at the end of the stream. With 50 words the
    // valid numbers are 0 to 49.
    for (int32_t row = 0; row < Count(); ++row) {
        const TKWDB_entry_rec& d = KWDBEntry(row)->data;
        if (d.base_word_entry_number < 0 || d.base_word_entry_number >= words.Count())
            return fail(u"a key word names no word of the list");
        if (d.associates)
            for (int32_t r = 0; r < d.associates->Count(); ++r) {
                const int32_t w = d.associates->AssociateEntry(r)->data.parent_base_word_entry_number;
                if (w < 0 || w >= words.Count())
                    return fail(u"an associate names no word of the list");
            }
        clusters += d.related_clusters.Count();
    }
    fStatsFileList = std::move(stats);
    BaseWords = std::move(words);
    fSettings = settings;
    // Counted from the rows just read and not taken from the saved settings, so the flag agrees
    // with the clusters that are really there.
    fSettings.Setclusters_found(clusters);
    fSettings.Setclusters_present(clusters > 0);
    // Kept aside before SetSort runs, as that may change the flag. It is restored only when the
    // main sort is the alphabetical one.
    const bool sort_flags = SortSettings.sort_is_alph_ascending;
    // An unknown sort code in the stream falls back to the sort by word.
    SetSort(code < kKWDBSortCodes ? code : uint8_t{kwdb_KW});
    SortSettings.sort_is_alph_ascending = sort_flags && SortSettings.main_sort_is_alphabetical;
    SetModified(false);
    return true;
}

} // namespace phrasel

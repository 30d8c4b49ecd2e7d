#pragma once
// The base of every result list (TQBBaseDataClass; TQBBaseList in result_list.h derives from it) and of
// every list entry (TQBBaseListObject), with the entry's private details (TPrivateObj), the display
// chunks of a line (TWordsAndTagsDisplayer) and the formula value node that reads list cells
// (TGeneralValue).
//
// Ownership of entries (ARCHITECTURE.md, "Result lists: ownership of entries"): entries are counted
// references (TQBEntryRef). A list's rows, the join list of an entry and an undo action each hold a
// reference; an entry is freed when the last reference goes, so zapping, joining and undo can never
// free an entry that another still points to. Join lists never form a cycle (JoinFrom).
//
// Stored words are UTF-16 whatever the list's Unicode flag; the flag, Codepage and LCID say how the
// words are written to streams (UTF-16 or 8-bit in Codepage) and compared (by the LCID).
//
// Virtual calls made inside a constructor reach the base versions only: a list type ends its
// constructor with AfterConstruction(), which binds its alphabetical sort and its Unicode functions.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/cell_data.h"
#include "framework/colour_categories.h"
#include "framework/extra_fonts.h"
#include "framework/headings.h"
#include "framework/parser.h"
#include "framework/result_list_parts.h"
#include "framework/sort_settings.h"
#include "framework/sorting.h"
#include "framework/stored_list_info.h"
#include "platform/containers.h"
#include "platform/fixed_record.h"
#include "platform/progress.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TUndoList;
class TUndoActionHolder;
struct TFlagUndoData;
struct TJoinUndoData;
struct TJoinedSource;

// A failed index check of a list's per-row readers. The message is the formatted text followed by
// the name of the unit, for instance "trying to get data index 5 (Count = 3) (work_QB_base)".
// Callers are expected never to pass such an index; nothing inside the list catches it.
class EAssertionFailed : public std::logic_error {
public:
    EAssertionFailed(UnicodeStringView message, UnicodeStringView unit);
    const UnicodeString& Message() const { return fMessage; }

private:
    UnicodeString fMessage;
};

// ---- Counted references to entries -------------------------------------------------------------

// A reference to an entry. Copies share the entry; it is freed when the last reference goes.
// Counting is not atomic: the program is single-threaded.
class TQBEntryRef {
public:
    TQBEntryRef() noexcept = default;
    TQBEntryRef(std::nullptr_t) noexcept {}
    // Takes over a newly made entry.
    template <class T, class = std::enable_if_t<std::is_convertible_v<T*, TQBBaseListObject*>>>
    TQBEntryRef(std::unique_ptr<T>&& entry);
    // Another reference to an entry already held by one (a row of a list, a join list). Taking a
    // reference to an entry that nothing holds raises std::logic_error: give it over as unique_ptr.
    explicit TQBEntryRef(TQBBaseListObject* entry);

    TQBEntryRef(const TQBEntryRef& other) noexcept;
    TQBEntryRef(TQBEntryRef&& other) noexcept : fEntry(other.fEntry) { other.fEntry = nullptr; }
    TQBEntryRef& operator=(const TQBEntryRef& other) noexcept;
    TQBEntryRef& operator=(TQBEntryRef&& other) noexcept;
    ~TQBEntryRef() { reset(); }

    TQBBaseListObject* get() const noexcept { return fEntry; }
    TQBBaseListObject* operator->() const noexcept { return fEntry; }
    TQBBaseListObject& operator*() const noexcept { return *fEntry; }
    explicit operator bool() const noexcept { return fEntry != nullptr; }
    bool operator==(const TQBEntryRef& other) const noexcept { return fEntry == other.fEntry; }
    bool operator==(std::nullptr_t) const noexcept { return fEntry == nullptr; }
    // Drops this reference (freeing the entry when it was the last).
    void reset() noexcept;
    // Exchanges two references without touching the counts (the sort moves rows this way).
    friend void swap(TQBEntryRef& a, TQBEntryRef& b) noexcept { std::swap(a.fEntry, b.fEntry); }

private:
    TQBBaseListObject* fEntry = nullptr;
};

// ---- Private details of an entry ---------------------------------------------------------------

// The flags of an entry's private details: 28 bytes, written unchanged into saved lists.
class TPrivateDetailsRec3 : public TFixedRecord<28> {
public:
    int32_t version() const { return Get<int32_t>(0); }
    void Setversion(int32_t v) { Set<int32_t>(0, v); }
    bool joined_elsewhere() const { return GetBool(4); }
    void Setjoined_elsewhere(bool v) { SetBool(4, v); }
    bool matched() const { return GetBool(5); }
    void Setmatched(bool v) { SetBool(5, v); }
    bool deleted() const { return GetBool(6); }
    void Setdeleted(bool v) { SetBool(6, v); }
    // 0 not marked, 1 marked first, any other value marked.
    uint8_t marcacao() const { return Get<uint8_t>(7); }
    void Setmarcacao(uint8_t v) { Set<uint8_t>(7, v); }
    int32_t to_v3_category_colour() const { return Get<int32_t>(8); }
    void Setto_v3_category_colour(int32_t v) { Set<int32_t>(8, v); }
    int32_t spare_n_annotations() const { return Get<int32_t>(12); }
    void Setspare_n_annotations(int32_t v) { Set<int32_t>(12, v); }
};
static_assert(TPrivateDetailsRec3::kSize == 28);

// The categories of an entry, one per column.
using TPrivateSetCols = TStringColumnAndColourList;
// The entries joined into an entry, in the order they were joined. It holds references: a joined
// entry lives while a join list holds it, also after it has left the rows of its list.
using TJoinlist = std::vector<TQBEntryRef>;

// What the user did to an entry: deleted, joined into another, matched, marked, categories and
// colours per column, extra fonts, and the entries joined into it.
class TPrivateObj {
public:
    TPrivateObj() = default;
    TPrivateObj(const TPrivateObj&) = delete;
    TPrivateObj& operator=(const TPrivateObj&) = delete;

    TPrivateDetailsRec3& Details() { return fdetails; }
    const TPrivateDetailsRec3& Details() const { return fdetails; }
    bool Deleted() const { return fdetails.deleted(); }
    void SetDeleted(bool v) { fdetails.Setdeleted(v); }
    bool JoinedElsewhere() const { return fdetails.joined_elsewhere(); }
    void SetJoinedElsewhere(bool v) { fdetails.Setjoined_elsewhere(v); }
    uint8_t Marcacao() const { return fdetails.marcacao(); }
    void SetMarcacao(uint8_t v) { fdetails.Setmarcacao(v); }
    bool Matched() const { return fdetails.matched(); }
    void SetMatched(bool v) { fdetails.Setmatched(v); }

    // The index of the first annotation of column n, -1 when none.
    int32_t FindAnnotationNumOfColumnN(int32_t n) const { return annotations.IndexOfColumn(n); }

    // The private-details block of a saved list (saved_list_stream.cpp). Reading counts a marked
    // entry in Papai's MarcacoesExistentes and puts old-form categories in its last heading column.
    // Both answer False, catching every exception, when the block can't be read or written.
    bool ReadFromStream(TQBBaseDataClass& Papai, TQBStream& Stream, TStoredListInfo& aStoredListInfo);
    bool SaveToStream(TQBBaseDataClass& Papai, TQBStream& Stream, const TStoredListInfo& aStoredListInfo);

    TPrivateSetCols annotations;
    TExtraFontList ExtraFontList;
    TJoinlist joinlist;

private:
    TPrivateDetailsRec3 fdetails;
};

// ---- The entry base ------------------------------------------------------------------------------

// Every entry of a result list derives from this. The entry classes hold their own data (words as
// UnicodeString, numbers, a record); the base gives the link to the list, the uniform reading and
// writing of columns, and the private details, made on first need.
class TQBBaseListObject {
public:
    // Sets Parent and the entry's Unicode flag (the base ChangeUnicode: a constructor reaches no
    // override).
    TQBBaseListObject(TQBBaseDataClass* AParent, bool using_Unicode);
    // Frees the private details; the entries in the join list are released (freed when nothing
    // else holds them).
    virtual ~TQBBaseListObject();
    TQBBaseListObject(const TQBBaseListObject&) = delete;
    TQBBaseListObject& operator=(const TQBBaseListObject&) = delete;

    // ---- Virtual operations, in the order of their slots ----
    // Prepares the entry's data (called on entries made by AddWordEntry, not on those being read).
    virtual void InitData() {}
    // Records whether the entry's words are written as UTF-16.
    virtual void ChangeUnicode(bool Value) { fUsingUnicode = Value; }
    // Entry classes that hold 8-bit text convert it here with BaseConvertedToUnicode(cp, ...).
    virtual void ConvertToUnicode(int32_t /*cp*/) {}
    virtual bool Duplicates(TQBBaseListObject& /*Another*/, bool /*using_Unicode*/) { return false; }
    virtual int32_t FrequencyNum() { return 0; }
    virtual float GetAValueAsSingle(int32_t /*RowNum*/, int32_t /*ColNum*/) { return 0; }
    virtual int32_t GetFreq() { return 0; }
    // The number of texts the entry occurs in.
    virtual int32_t GetNTexts() { return 0; }
    // The list's number for the cell (Parent->NumericalData(ColNum, RowNum)) written with the list's
    // decimal_places_string as its decimals ("3.14" for "00"); empty for an entry without a list.
    virtual UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode);
    virtual void SetAWordAsString(int32_t /*RowNum*/, int32_t /*ColNum*/, UnicodeStringView /*Value*/,
                                  bool /*use_Unicode*/) {}
    virtual UnicodeString GetAPrefixAsString(int32_t /*RowNum*/, int32_t /*ColNum*/, bool /*use_Unicode*/) {
        return {};
    }
    virtual void SetAPrefixAsString(int32_t /*RowNum*/, int32_t /*ColNum*/, UnicodeStringView /*Value*/,
                                    bool /*use_Unicode*/) {}
    virtual UnicodeString GetASuffixAsWideString(int32_t /*RowNum*/, int32_t /*ColNum*/,
                                                 bool /*use_Unicode*/) {
        return {};
    }
    virtual void SetASuffixAsString(int32_t /*RowNum*/, int32_t /*ColNum*/, UnicodeStringView /*Value*/,
                                    bool /*use_Unicode*/) {}
    // The entry's own record in a saved list; the base has none and reads and writes nothing.
    virtual bool ReadFromStream(TQBStream& /*Stream*/, bool /*use_Unicode*/) { return true; }
    virtual bool SaveToStream(TQBStream& /*Stream*/, bool /*use_Unicode*/) { return true; }
    // Character position of the search word in a line.
    virtual int32_t ThisListsConcordanceMidpoint() { return 0; }
    virtual UnicodeStringView ThisListsMainWord() { return u""; }
    virtual int32_t ThisListsMainWordColumn() { return 1; }
    virtual uint32_t WordFrequency() { return 0; }
    // Length of the main word (used by the word-length sort).
    virtual int32_t MyWordLength(bool /*use_Unicode*/) { return 0; }
    virtual int32_t WordLength(bool /*use_Unicode*/) { return 0; }

    // ---- Private details ----
    void EnsurePrivateObjExists();
    bool PrivateObjExists() const { return privateobj != nullptr; }
    // Appends an entry to the join list (the private object must exist; an entry is never put into
    // its own join list).
    void AddPrivateJoinInstance(TQBEntryRef AJoinInstance);
    // Joins Another into this entry: Another, then the entries joined into it (and into those), are
    // appended to this entry's join list, their own join lists are emptied, and Another is flagged
    // joined elsewhere. This entry itself is never put into its own join list, so join lists
    // never form a cycle. Another must be held by a reference (a row of a list).
    void JoinFrom(TQBBaseListObject* Another);

    // The category of a column: the annotation record, or an all-zero record when there is none
    // (nothing is created).
    TStringColumnAndColourRec GetCategory(int32_t col) const;
    // Replaces the record of Value's column, or appends Value.
    void SetCategory(const TStringColumnAndColourRec& Value);
    // Sets the text of the column's record, appending (col, 0, Value) when there is none; an empty
    // Value does nothing.
    void SetCategoryString(UnicodeStringView Value, int32_t col);
    // Gives the column's record the colour (its text stays), appending (col, background_colour, "")
    // when the column has none.
    void SetCategoryColour(int32_t background_colour, int32_t col);
    // Takes the colour off the column's record; a record left without colour and text goes.
    // Re-categorising clears the set column this way before it colours the row again.
    void ClearCategoryColour(int32_t col);

    // A UTF-16 copy of an 8-bit word decoded from code page cp.
    static UnicodeString BaseConvertedToUnicode(int32_t cp, std::string_view w);
    // A stored word as a string.
    static UnicodeString DataPointerToString(UnicodeStringView p) { return UnicodeString(p); }

    // The private-details block of a saved list, with the list and its header record.
    bool ReadPrivateFromStream(TQBBaseDataClass& Papai, TQBStream& Stream, TStoredListInfo& aData);
    bool SavePrivateToStream(TQBBaseDataClass& Papai, TQBStream& Stream, const TStoredListInfo& aData);

    void SetParentAs(TQBBaseDataClass* Value) { Parent = Value; }
    // The Unicode flag last given to ChangeUnicode.
    bool UsingUnicode() const { return fUsingUnicode; }

    // The list the entry belongs to; cleared when the list goes while something else still holds
    // the entry.
    TQBBaseDataClass* Parent = nullptr;
    // Private details, made on first need.
    std::unique_ptr<TPrivateObj> privateobj;

private:
    friend class TQBEntryRef;
    friend class TQBBaseDataClass;
    uint32_t fRefCount = 0;
    bool fUsingUnicode = false;
};

template <class T, class> TQBEntryRef::TQBEntryRef(std::unique_ptr<T>&& entry) : fEntry(entry.release()) {
    if (fEntry)
        ++fEntry->fRefCount;
}

inline TQBEntryRef::TQBEntryRef(const TQBEntryRef& other) noexcept : fEntry(other.fEntry) {
    if (fEntry)
        ++fEntry->fRefCount;
}

inline TQBEntryRef& TQBEntryRef::operator=(const TQBEntryRef& other) noexcept {
    if (other.fEntry)
        ++other.fEntry->fRefCount;
    reset();
    fEntry = other.fEntry;
    return *this;
}

inline TQBEntryRef& TQBEntryRef::operator=(TQBEntryRef&& other) noexcept {
    if (this != &other) {
        reset();
        fEntry = other.fEntry;
        other.fEntry = nullptr;
    }
    return *this;
}

inline void TQBEntryRef::reset() noexcept {
    TQBBaseListObject* entry = fEntry;
    fEntry = nullptr;
    if (entry && --entry->fRefCount == 0)
        delete entry;
}

// The figures and texts of one entry joined into another, as the joined-word display shows them.
struct TWord_Entry_Rec {
    int32_t n_files = 0;
    int32_t freq = 0;
    UnicodeString wd;
    UnicodeString prefix;
    UnicodeString suffix;
};
using TWord_Entry_Rec_Array = std::vector<TWord_Entry_Rec>;

// The entries class of an entry type: a factory making TEntry(AParent, using_Unicode).
template <class TEntry> TQBBaseListObjectClass EntriesClassOf() {
    return [](TQBBaseDataClass* AParent, bool using_Unicode) -> std::unique_ptr<TQBBaseListObject> {
        return std::make_unique<TEntry>(AParent, using_Unicode);
    };
}

// ---- Words and tags prepared for display -----------------------------------------------------

struct TWordOrTagFormat {
    bool IsATag = false;   // the piece is markup
    int32_t ExtraFont = 0; // number of an extra font, 0 none
};

class TWordOrTagFormatHolder {
public:
    explicit TWordOrTagFormatHolder(const TWordOrTagFormat& d) : data(d) {}
    TWordOrTagFormat data;
};

using TWordsAndTagsDisplayFormatList = std::vector<TWordOrTagFormatHolder>;

struct TWordsAndTagsRec {
    TQBStringList<> wordchunks;
    TWordsAndTagsDisplayFormatList extras;
    std::array<uint8_t, 84> reserved{};
};

// The chunks of words and markup of a line, with the format of each, as the concordance list
// prepares them for display.
class TWordsAndTagsDisplayer {
public:
    TWordsAndTagsDisplayer() = default;
    explicit TWordsAndTagsDisplayer(const TWordsAndTagsRec& e) : data(e) {}

    // Appends the text and a format saying whether it is markup (no extra font).
    void AddAChunk(UnicodeStringView chunk, bool IsMarkup);
    void Clear();

    TWordsAndTagsRec data;
};

// ---- The formula value node that reads list cells ---------------------------------------------

// A cell of the list (column col, row row) in a formula, or the running total of the column down
// to that row.
class TGeneralValue : public TValuNode {
public:
    using TValuNode::TValuNode;
    // Not cumulative: from's OnNumericalData(col, row). Cumulative: the sum of OnNumericalData(col, j)
    // for j = 0..row, through from's cache of running block sums. 0 when from has no
    // OnNumericalData; rows past the end count as the last row, rows before 0 give 0.
    long double GetValueElsewhere(TQBBaseDataClass* from, bool cumulative) override;
};

// ---- The list base -------------------------------------------------------------------------------

// The number of a cell, for formulas.
using TOnNumericalDataEvent = std::function<float(int32_t ACol, int32_t ARow)>;
// The centre of the main window, asked for before a progress display is shown.
using TOnGetCentreOfMainForm = std::function<TProgressPoint()>;

class TQBBaseDataClass {
public:
    static constexpr int32_t kMaxCapacity = 134217727;

    TQBBaseDataClass(TQBBaseListObjectClass TheEntriesClass, grid_alternatives AbaseGridKind,
                     TListType AlistType, bool in_unicode, uint16_t codepg, uint32_t anLCID,
                     int32_t ASignature);
    virtual ~TQBBaseDataClass();
    TQBBaseDataClass(const TQBBaseDataClass&) = delete;
    TQBBaseDataClass& operator=(const TQBBaseDataClass&) = delete;

    // Binds what a constructor cannot reach in a subclass: SetUnicode with the list's flag, the
    // list type's alphabetical ascending sort (EnsureAlphabeticalAscendingSort), and copies the sort
    // settings to LastSortSettings. The base constructor runs it; every list type runs it again as
    // the last step of its constructor.
    void AfterConstruction();

    // ---- Virtual operations, in the order of their slots ----
    // Raises Capacity to GrownCapacity(Capacity).
    virtual void GrowCapacity();
    // A new entry of EntriesClass (InitData called) appended with Add, NoteEntryAdded, the word put
    // into its main word column with an empty prefix and suffix; answers its index.
    virtual int32_t AddWordEntry(UnicodeStringView word);
    virtual void NoteEntryAdded() { ++lemma_entries_added; }
    virtual void AdjustStopListWordLengths(TQBBaseListObject* /*entry*/) {}
    // Whether RandomReduceTo may take the entry out.
    virtual bool EntryMayBeRemoved(int32_t /*index*/) { return true; }
    // Called first by DoASort (list types with a custom order fill levels that have no compare).
    virtual void PrepareToSort() {}
    // Asked by the sort of rows start..finish, with the list busy, before its own compares run:
    // a list type that holds cheap keys for every one of the levels 0..levels-1 it would sort by
    // may order the rows itself (lexicographically by those levels in their directions, ties in any
    // order) and answer true; false leaves the rows untouched for the compares.
    virtual bool SortRangeByRanks(int32_t /*start*/, int32_t /*finish*/, TSortLevel /*levels*/) {
        return false;
    }
    // A reversed copy of word (by code points, so surrogate pairs stay whole) compared by
    // comparefunct with the list's LCID against freverse_word.
    virtual int32_t ReversedWordComparison(UnicodeStringView word);
    // IntegerComparison of the entry's MyWordLength.
    virtual int32_t WordLengthComparison(TQBBaseListObject* entry);
    // Called last by DoASort.
    virtual void AfterSorting() {}
    virtual TQBFilestatus GetFileStatus(int32_t /*index*/) { return TQBFilestatus::fs_unknown; }
    virtual void SetFileStatus(int32_t /*index*/, TQBFilestatus /*status*/) {}
    virtual void ShowProgressPercent(int32_t /*percent*/) {}
    virtual void ShowProgressMessage(UnicodeStringView /*text*/) {}
    // Appends (growing the slots first when they are full); answers the index used. The list no
    // longer counts as alphabetically sorted (sort_is_alph_ascending). EListError "NewCapacity %d"
    // when the list holds kMaxCapacity entries already.
    virtual int32_t Add(TQBEntryRef AObject);
    // The heading's editable flag (false past the headings); ColumnBeingEdited becomes ACol when
    // editable, else -1.
    virtual bool CanEdit(int32_t ACol);
    virtual void ChangeListType(TListType to_) { fList_type = to_; }
    // Colours every row by the categories (colour_categories.cpp): each category's found counts
    // start again at 0, each row's set-column colour is cleared, its cells are read into the
    // conditions and the mixed colour of the categories it meets goes into the set column (the
    // list type's predefined one, else its first set column). Answers the rows that met a
    // category, summed over the categories; 0 when the stop level ends it early.
    virtual int32_t ColourCategorise(TColourCategoryRecArrayArray& condits);
    // divisions 1 to 12 (more count as 12): the statistics of every numeric column into its heading
    // (cell_data.cpp): total, maximum, minimum, mean, sample standard deviation and the share of
    // each of the divisions blocks of rows. Values are read through the heading's original_column;
    // error markers (no number) are left out. 0 or less only clears ColumnTotalsComputed.
    virtual void ComputeColumnTotals(int32_t divisions);
    // Makes the list write its words as UTF-16: marks the list busy, converts every entry (rows and
    // the entries joined into them) not yet in UTF-16 with the list's Codepage, yielding, and only
    // then sets the Unicode flag.
    virtual void ConvertToUnicode();
    virtual int32_t Cumulative_distinguisher() { return 1; }
    virtual int32_t DoAFilenameSearchAndReplace(UnicodeStringView /*search*/, UnicodeStringView /*replace*/,
                                                bool /*within_path_only*/) {
        return 0;
    }
    // The three-level sort of rows start..finish (sorting.cpp). A sort asked for while the list is
    // busy (for instance from a yield of another sort) is refused and changes nothing. With
    // with_undo the sort is recorded as one action; ACol >= 0 marks that column's heading as the
    // main sort column.
    virtual void DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo);
    // To be completed with merging.
    virtual bool DonePreMergeChecks(TQBBaseDataClass& /*Another*/) { return true; }
    // An all-zero record (word-cloud lists give their words).
    virtual TWordFreqAndSourceNum GetNextCloudDatum() { return {}; }
    // The entry shown in data row i (grid row i + 1) of a display of that kind. The base: the
    // OverallCount() overall rows stand above the entries, so row i >= OverallCount() is entry
    // i - OverallCount(); an overall row answers its own number.
    virtual int32_t ConvertedForFrequency(int32_t i, grid_alternatives /*window_type*/) {
        const int32_t overall_rows = OverallCount();
        return i >= overall_rows ? i - overall_rows : i;
    }
    // The list type's work after joins or unjoins (lemma figures, frequency orders). The user's
    // operations run it once at their end: Join and JoinARange with undo, UnJoinRows, UnJoinAll,
    // and the undo and redo of joins and lemma passes. The plain joins (Join without undo, the
    // entry form of Join, JoinRows, UnJoin) leave it to their caller, which runs it once after
    // all its joins.
    virtual void DoPostJoinOrUnjoiningOperation() {}
    // The base fill of a cell (cell_data.cpp), which every list type's override calls first. ACol
    // indexes the headings; ARow is the grid row (0 the heading row) and comes back one less (the
    // data row: the overall rows first, then the entries). Fixed cells (heading row, row numbers),
    // main_word_column, has_entry and the flags of the row's entry (ConvertedForFrequency; overall
    // rows have none) are filled; in a formula column (extra computed, kind 0) of a data row,
    // NumericalData of that row, or FormulaErrorMarker() as text for a cell without a number.
    // While the list is busy the record stays all zero.
    virtual drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                              bool textOnly);
    virtual bool DataHasAssociatedIndexData() { return false; }
    virtual void EnsureAlphabeticalAscendingSort() {}
    // The first entry from max(0, from_row) on whose FindWordPosFunct answers 0 for w; -1 when none.
    virtual int32_t Find_PosWord(UnicodeStringView w, bool case_sensitive, bool at_start, bool at_end,
                                 bool is_number, int32_t from_row);
    virtual int32_t Find_Word(UnicodeStringView w);
    virtual int32_t Find_Word(UnicodeStringView w, UnicodeStringView suffix, UnicodeStringView prefix);
    // Halving over entries 0..upto-1 when the list knows it is sorted alphabetically ascending
    // (setting NearestWordNumber), else a scan of every entry; -1 when absent or upto <= 0.
    virtual int32_t Find_Word(UnicodeStringView w, UnicodeStringView suffix, UnicodeStringView prefix,
                              int32_t upto);
    virtual int32_t ImportDataFromStringList(TQBStringList<>& /*list*/, int32_t /*aTotal*/) { return 0; }
    virtual float NumericalData(int32_t /*ACol*/, int32_t /*ARow*/) { return 0; }
    virtual void RecomputeTokens() {}
    // The character width offered when the list is saved as text.
    virtual int32_t SaveAsCharacters() { return 60; }
    virtual int32_t LemmaWordColumn() { return -1; }
    virtual int32_t MainWordColumn() { return 1; }
    // Reads the whole saved-list stream (saved_list_stream.cpp). The list is replaced only when
    // everything was read: on a short, corrupt or refused stream it answers False and stays as it
    // was. A read list has a fresh undo list and Modified false.
    virtual bool ReadFromStream(TQBStream& Stream);
    // Takes the entry out of the rows (EListError "Removing entry %d (Count=%d)" outside
    // 0..Count-1); the row's reference goes, so the entry is freed unless something else holds it.
    virtual void Remove(int32_t index);
    // Writes the whole saved-list stream (saved_list_stream.cpp). False when any part failed; the
    // header then counts only the entry blocks written whole.
    virtual bool SaveToStream(TQBStream& Stream);
    // The list type copies from entry p into the base values what the compare of level SortStage
    // compares with.
    virtual void SetBase(TQBBaseListObject* /*p*/, TSortLevel /*SortStage*/) {}
    // Stores the Unicode flag and installs the word functions (the same for both forms, since words
    // are stored as UTF-16).
    virtual void SetUnicode(bool Value);
    // Summary rows shown above the entries.
    virtual int32_t OverallCount() { return 0; }
    virtual void TellLemmasNoLongerJoined(int32_t /*index*/) {}

    // ---- Storage ----
    int32_t Count() const { return fCount; }
    int32_t Capacity() const { return FCapacity; }
    // EListError "NewCapacity %d" below Count or above kMaxCapacity.
    void SetCapacity(int32_t NewCapacity);
    // The capacity that GrowCapacity moves to: +4 while at most 8, +16 while at most 64, else +1/4,
    // never past kMaxCapacity.
    static int32_t GrownCapacity(int32_t capacity);
    // Inserts at index (EListError "Inserting entry %d (Count=%d)" outside 0..Count) and answers
    // that index.
    int32_t Insert(int32_t index, TQBEntryRef AObject);
    // Moves every row of source, in its order, to the end of this list in one step: the slots grow
    // once (to the capacity Add would have reached), each reference passes over as it is (no
    // count changes, nothing freed), the moved entries and the entries joined into them that
    // belonged to source now belong to this list, and so do their marks (MarcacoesExistentes).
    // source is left with no rows and no slots. Answers the row of the first entry moved (Count
    // when source was empty). EListError "NewCapacity %d", with nothing moved, when the rows would
    // pass kMaxCapacity. List types that count their rows count the moved rows themselves.
    int32_t AppendRowsOf(TQBBaseDataClass& source);
    // Removes every empty slot, keeping the order of the rest, yielding at each.
    void Pack();
    // The teardown of a list: every row goes at once, without Remove and without yielding, and
    // the slots are freed. Entries held elsewhere stay and lose their link to this list. The
    // references are released in the order of the entries in memory: the rows of a sorted list
    // stand far apart, and freeing them in row order waits on memory at every row.
    void ReleaseAllRows() noexcept;
    // ClearButNotGridHeadings, then empties the headings.
    void Clear();
    // Removes every entry (through Remove, from the end, yielding) and frees the slots.
    void ClearButNotGridHeadings();
    void ClearGridHeadings();
    // EAssertionFailed "trying to get data index %d (Count = %d)" outside 0..Count-1.
    TQBBaseListObject* GetEntry(int32_t index) const {
        CheckRow(index, u"trying to get data index %d (Count = %d)");
        return CurrentList[static_cast<size_t>(index)].get();
    }
    // Stores a reference (nullptr empties the slot, releasing the entry); EAssertionFailed
    // "Putting entry %d (Count = %d)" outside 0..Count-1.
    void PutEntry(int32_t index, TQBEntryRef entry);
    int32_t IndexOf(const TQBBaseListObject* Item) const;
    // p when it is one of the rows, else nullptr.
    TQBBaseListObject* Find_an_Entry(const TQBBaseListObject* p) const;
    // Takes entries out at random until n remain, only entries EntryMayBeRemoved allows, and stops
    // when no more may be removed; then sorts. Nothing for n <= 0 or n >= Count.
    void RandomReduceTo(int32_t n);

    // ---- Word search ----
    // Sets my_default_sort for the search (0 case-sensitive, 1 not) and restores it; -1 for an
    // empty word; otherwise Find_Word of w in the list's form (for an 8-bit list: as its Codepage
    // holds it).
    int32_t Find_WordStr(UnicodeStringView w, bool case_sensitive);
    // The same for 8-bit text in the list's Codepage.
    int32_t Find_WordStr(std::string_view w, bool case_sensitive);
    // Position search: w upper-cased first when not case-sensitive; -1 for an empty word.
    int32_t Find_PosWordStr(UnicodeStringView w, bool case_sensitive, bool at_start, bool at_end,
                            bool is_number, int32_t from_row);
    int32_t Find_PosWordStr(std::string_view w, bool case_sensitive, bool at_start, bool at_end,
                            bool is_number, int32_t from_row);
    // The position test list types use in their FindWordPosFunct: word against base_compare_pointer,
    // the word upper-cased first unless comparing_case_sensitively.
    int32_t PosWordComparison(UnicodeStringView word, bool at_start, bool at_end, bool is_number) const;
    static int32_t DefaultCompareWords(TQBBaseListObject* /*entry*/) { return -1; }
    static int32_t DefaultFindWordPos(TQBBaseListObject* /*entry*/, bool, bool, bool) { return -1; }

    // ---- Unicode, code page and locale ----
    bool OperatingInUnicode() const { return fOperatingInUnicode; }
    void SetCodepageAndUnicode(bool is_Unicode, uint16_t codepg);
    uint32_t LCID() const { return fLCID; }
    // Stores a different LCID and sets Modified; Codepage stays.
    void SetLCID(uint32_t Value);
    // A word as the list's Codepage holds it: unchanged for a Unicode list; for an 8-bit list,
    // written in Codepage and read back (characters the page lacks take their best fit).
    UnicodeString InListsForm(UnicodeStringView w) const;
    static UnicodeString PointerToWideString(UnicodeStringView p) { return UnicodeString(p); }
    // The word's first character is an upper-case letter (false for an empty word).
    static bool WordStartsUpperCase(UnicodeStringView p);

    // ---- Sorting (sorting.cpp) ----
    // EnsureAlphabeticalAscendingSort, then a sort of the whole list (which runs AfterSorting once).
    void DoAlphabeticalAscendingSort();
    // The sorts after this put level 0's rows in order on threads threads (1: on the calling one)
    // with compare, which must answer as level 0's compare does with its base passed, and without
    // yields; an empty compare puts back the sort with yields. The rows, equal ones too, end in the
    // same order.
    void SortLevel0OnThreads(int32_t threads, TEntryPairCompare compare);
    // The base of a private level: p's private details (nullptr when it has none).
    void SetPrivateSortBase(TQBBaseListObject* p, TSortLevel level);
    // All sort settings back to zero.
    void ClearSorts() { SortSettings.Clear(); }
    // The list type declares whether level 0 sorts by the main word alphabetically.
    void SetMainSortAlphabetical(bool Value);
    // Levels outside 0..2 raise EListError.
    bool GetSortAscends(TSortLevel level) const;
    void SetSortAscends(TSortLevel level, bool value);
    void ToggleASortAscends(TSortLevel level);
    void ToggleMainSortAscends() { ToggleASortAscends(0); }
    int32_t GetSortItemIndex(TSortLevel level) const;
    void SetSortItemIndex(TSortLevel level, int32_t value);
    TSortLevel SortLevelsAvailable() const { return SortSettings.SortLevelsAvailable; }
    void SetSortLevelsAvailable(TSortLevel value) { SortSettings.SortLevelsAvailable = value; }
    // The last of the leading rows whose level's main compare equals row 0 (the base is set from
    // row 0); -1 when the level has no main compare or the list is empty.
    int32_t TopIdenticallySorted(TSortLevel level);
    // The range of the last sort request, as asked.
    int32_t SortStart() const { return fSort_start; }
    int32_t SortFinish() const { return fSort_Finish; }

    // Compare helpers that list types bind into the levels or call from their own compares. Each
    // answers the entry side against the base side: -1 before, 0 equal, 1 after.
    int32_t IntegerComparison(int32_t x) const {
        return x == base_compare_int ? 0 : (x > base_compare_int ? 1 : -1);
    }
    static int32_t IntegerComparisonSwapped(int32_t r) { return -r; }
    // A value that is no number (a formula's error marker) sorts before every number and equals
    // another such value, so the order stays consistent.
    int32_t FloatComparison(float x) const {
        const bool x_none = std::isnan(x);
        const bool base_none = std::isnan(base_compare_float);
        if (x_none || base_none)
            return x_none == base_none ? 0 : (x_none ? -1 : 1);
        return x == base_compare_float ? 0 : (x > base_compare_float ? 1 : -1);
    }
    // Ordinal, case-sensitive, byte by byte (the bytes widened to UTF-16 units keep their order).
    int32_t AnsiStringComparison(std::string_view x) const;
    // Compare2Strings of text against base_compare_widestring.
    int32_t WideStringComparison(UnicodeStringView text) const;
    // Like WideStringComparison, but on an ascending level an empty text (entry or base) counts as
    // U+FFFF, which sorts after every text: empty texts come last in either direction.
    int32_t EmptyLastStringComparison(UnicodeStringView text) const;
    // The category text of (row, col) followed by its colour number in decimal; empty when the
    // row has no category in that column, so that such rows sort last. EAssertionFailed "trying to
    // get data index %d (Count = %d)" outside 0..Count-1.
    UnicodeString CategorySortKey(int32_t row, int32_t col) const;
    // EmptyLastStringComparison of the entry's category key in current_sort_column.
    int32_t CategoryComparison(TQBBaseListObject* entry);
    // IntegerComparison of the number of entries joined into the entry.
    int32_t JoinedCountComparison(TQBBaseListObject* entry);
    // freverse_word := a reversed copy of word.
    void SetReversedBaseWord(UnicodeStringView word);

    // ---- Flags of rows: deleting, joining, matching, marking (undo.cpp) ----
    // The flags of a row, false (0) without private details. EAssertionFailed "trying to get data
    // index %d (Count = %d)" outside 0..Count-1; GetMarcacao "trying to get marcacao index ...".
    bool GetDeleted(int32_t row) const;
    bool GetJoinedElsewhere(int32_t row) const;
    bool GetMatched(int32_t row) const;
    uint8_t GetMarcacao(int32_t row) const;
    bool HasJoinedEntries(int32_t row) const { return JoinedCount(row) > 0; }
    int32_t JoinedCount(int32_t row) const;
    // The row's join list, nullptr without private details.
    const TJoinlist* GetJoinList(int32_t row) const;
    // The sum of WordFrequency over the entries joined into the row.
    int64_t JoinedFrequency(int32_t row) const;
    // The entry's extra font list when it holds any runs, else nullptr.
    TExtraFontList* ExtraFontListOf(int32_t row) const;
    // One record per entry joined into the row, in join order (their main word column; the
    // position in the join list stands as the row number).
    TWord_Entry_Rec_Array JoinedWordData(int32_t row, int32_t entry_type) const;

    // Sets Modified, yields, and sets the row's deleted flag; true.
    bool SetEntryDeleted(int32_t row, bool value);
    // SetEntryDeleted, recorded as one deleting action.
    bool MarkDeletedWithUndo(int32_t row, bool value);
    // SetEntryDeleted on each row in turn; false for an empty list. Every row is checked before
    // any flag changes.
    bool SetRowsDeleted(const TQBLongintList& rows, bool value);
    // SetRowsDeleted, recorded as one action when with_undo.
    bool DeleteARange(const TQBLongintList& temp, bool with_undo, bool deleting);
    // Removes every deleted row and every row joined into another; with_undo records them as one
    // action (else the rows' references just go: an entry still in a join list lives on there).
    // Then the list is sorted again. True when anything was removed; false, changing nothing,
    // while the list is busy.
    bool Zap(bool with_undo);

    // Joins the source row's entry into the destination row's. False for rows outside the list,
    // the same row, a source already joined elsewhere, or a destination that is itself joined
    // elsewhere (which would make a join cycle). With undo the join is one action, followed by
    // the after-join hook.
    bool Join(int32_t destination, int32_t source, bool with_undo);
    // Joins an entry (held by a row or a join list) into the destination row: the source, then
    // what was joined into it, go into the destination's join list; the source is flagged joined
    // elsewhere. False for a destination outside the list, a null source, the destination's own
    // entry, a source already joined elsewhere or a destination joined elsewhere.
    bool Join(int32_t destination, TQBBaseListObject* source);
    // Joins every later row of rows into the first, in order; false for fewer than two rows, true
    // when every join succeeded.
    bool JoinRows(const TQBLongintList& rows);
    // JoinRows; with_undo records the joins that were made as one action and then runs the
    // after-join hook when any was made.
    bool JoinARange(const TQBLongintList& temp, bool with_undo, bool yes);
    // Releases every entry joined into the row (their joined-elsewhere flags are cleared when they
    // are still rows; zapped ones are only dropped). Answers whether the row had joined entries.
    // EAssertionFailed "trying to get data index %d (Count = %d)" outside 0..Count-1.
    bool UnJoin(int32_t index);
    // The user's unjoin of rows: each row inside the list that has joined entries is told
    // (TellLemmasNoLongerJoined) and released (UnJoin); then the after-join hook runs once.
    // Answers whether any row had joined entries.
    bool UnJoinRows(const TQBLongintList& rows);
    // Clears every row's joined-elsewhere flag and empties every join list; then the after-join
    // hook.
    void UnJoinAll();

    // Sets Modified and the row's matched flag; true.
    bool SetMatched(int32_t row, bool value);
    // SetMatched on each row; false for a missing or empty list.
    bool SetRowsMatched(const TQBLongintList* rows, bool value);
    // SetRowsMatched, recorded as one action when with_undo.
    bool MatchARange(const TQBLongintList& temp, bool with_undo, bool yes);
    // Clears the matched flag of every row.
    void UnmarkAll();
    // Nothing for a row outside the list. MarcacoesExistentes follows the real changes: it rises
    // when an unmarked entry is marked and falls when a marked one is cleared.
    void SetMarcacao(int32_t row, uint8_t value);
    // Every mark cleared; MarcacoesExistentes := 0.
    void ClearMarcacao();
    // The marked rows: walking the rows in order, a row marked 2 is appended and a row marked 1 is
    // put before all rows found so far; other marks are not listed.
    TQBLongintList QBLongintListOfMarkedRows() const;

    // ---- Undo and redo (undo.cpp) ----
    // Applies the opposite of the newest action and moves it to the redo stack; false when there
    // is none, while the list is busy or while another undo or redo runs.
    bool Undo();
    // Applies the newest redo action again and moves it back to the undo stack.
    bool Redo();
    bool CanUnDo() const;
    bool CanReDo() const;
    // _QBUndo / _QBRedo filled with the name of the newest action; empty when there is none.
    UnicodeString LastUndoAction() const;
    UnicodeString LastRedoAction() const;

    // ---- Headings and cells ----
    TGridHeaderList& GridHeadings() { return *fGridHeadings; }
    // Installs new headings; the list owns them and frees the ones they replace.
    void SetGridHeadings(std::unique_ptr<TGridHeaderList> Value);
    int32_t ColumnBeingEdited() const { return fColumnBeingEdited; }
    bool ColumnBeingEditedIsNumerical() const;
    // A copy of the heading with its text and background colours forced to differ.
    grid_head_type32 OneGridHeading(int32_t index) const;
    int32_t Original_Column(int32_t ACol) const;
    std::vector<UnicodeString> AllCurrentHeadings() const;
    // EAssertionFailed "trying to get row index %d (Count = %d)" outside 0..Count-1.
    UnicodeString GetCellAsString(int32_t row, int32_t col) const;
    // Ignored for a row outside the list.
    void SetCellAsString(int32_t row, int32_t col, UnicodeStringView value);
    // The text of the entry's main word column (empty when it has none); EAssertionFailed "trying
    // to get data index %d (Count = %d)".
    UnicodeString GetMainWordString(int32_t index) const;
    UnicodeString GetCellPrefixString(int32_t /*row*/, int32_t /*col*/) const { return {}; }
    UnicodeString GetCellSuffixString(int32_t /*row*/, int32_t /*col*/) const { return {}; }
    // -1 for an empty list, else the first entry's main word column.
    int32_t FirstEntryMainWordColumn() const;

    // ---- Cell data, categories and column statistics (cell_data.cpp) ----
    // The heading-row cell: fixed, kind 0, the caption.
    void TopRowDataRec(int32_t ACol, drawgrid_data_rec& d);
    // The row-number cell: fixed, kind 1, right-aligned, value ARow.
    void LeftmostColumnDataRec(int32_t ARow, drawgrid_data_rec& d);
    // For a numeric heading: kind 2 when it has decimals, else 1; other cells unchanged.
    static void SetDDT_Type(drawgrid_data_rec& d);
    // Bits: 0 has joined entries, 1 joined elsewhere, 2 deleted, 3 matched, 4 extra fonts,
    // 5 marked other than 1, 6 marked 1, 7 a category with a background colour. 0 without
    // private details. EAssertionFailed "trying to get Special Features index ..." outside
    // 0..Count-1.
    uint8_t SpecialFeatures(int32_t index) const;
    // The entry's flags into d; a category colour only when d's column is a set column.
    void PutSpecialFeatures(int32_t index, drawgrid_data_rec& d) const;
    // The heading's sort marker; 0 while busy or outside the headings.
    uint8_t ColumnSortMarker(int32_t col) const;
    // The visible cells (width 3 or more) of grid row index, columns 1 on, as "caption: text"
    // pieces joined by tabs.
    UnicodeString EntryDetailsAsString(int32_t index);
    // The entry's category of a column. EAssertionFailed "trying to get data index ..." outside
    // 0..Count-1 (also the readers and writers below).
    TStringColumnAndColourRec GetACategoryAndColour(int32_t index, int32_t col) const;
    int32_t GetACategoryColour(int32_t index, int32_t col) const;
    UnicodeString GetACategoryString(int32_t index, int32_t col) const;
    // Set Modified, then the entry's SetCategory / SetCategoryColour / SetCategoryString.
    void SetACategoryAndColour(int32_t index, const TStringColumnAndColourRec& Value);
    void SetACategoryColour(int32_t index, int32_t col, int32_t background_colour);
    void SetACategoryString(int32_t index, int32_t col, UnicodeStringView Value);
    // A record with a colour above 0 or a text is stored again empty (setting Modified); else
    // nothing happens.
    void ClearACategory(int32_t index, int32_t col);
    // ClearACategory for every row, yielding after each.
    void ClearCategories(int32_t col);
    // The entry indexes of the rows a command acts on: the grid rows of AList (marked rows) when it
    // holds any, else the rows of the selection, each through ConvertedForFrequency(row - 1).
    TQBLongintList CopyOfTheSelectedRows(const TQBLongintList& AList, const TGridRect& Selection,
                                         grid_alternatives grid_type);
    // The value of formula n for row R with TGeneralValue nodes; the error marker (a NaN) passes
    // through. 1 when n is no formula number.
    long double GetParsedValue(int32_t n, int32_t R, int32_t c);
    // Translates and adds a formula over the list's headings (EParseError when it can't).
    bool NewParseStringAdded(UnicodeStringView input_string);
    // The number the next set column will bear: 1, plus 1 when the list type has a predefined set
    // column, plus 1 for each set column added. ListBusy is as before on return, also when it
    // fails (EListError "Failed to add Set column"); the caller holds a TListBusyScope while it adds
    // the heading.
    int32_t NewSetColumnAddedNum();

    // Forgets the running column sums of cumulative formula cells (they hold for the rows as they
    // are: call it when rows change order or value).
    void ClearIntermediateValues() { intermediate_values.clear(); }

    // ---- Properties ----
    bool Modified() const { return fModified; }
    void SetModified(bool v) { fModified = v; }
    bool ListBusy() const { return fListBusy; }
    void SetListBusy(bool v) { fListBusy = v; }
    bool ColumnTotalsComputed() const { return fColumnTotalsComputed; }
    void SetColumnTotalsComputed(bool v) { fColumnTotalsComputed = v; }
    TListType ListType() const { return fList_type; }
    TSortLevel SortStage() const { return FSortStage; }
    int32_t NearestWordNumber() const { return fnearest_word_num; }
    int32_t Signature() const { return fSignature; }
    const TQBBaseListObjectClass& EntriesClass() const { return fEntriesClass; }
    TIntegerList& ColumnSetnums() { return fColumnSetnums; }
    TWordsAndTagsDisplayer& WordsAndTagsDisplayer() { return fWordsAndTagsDisplayer; }
    TExtraFontList& MainExtraFontList() { return *fMainExtraFontList; }
    TParseFormulaHandler& ParseFormulaHandler() { return *fParseFormulaHandler; }
    int32_t VersionNumber() const { return StoredListInfo.VersionNumber(); }
    void SetVersionNumber(int32_t v) { StoredListInfo.SetVersionNumber(v); }
    // While ReadFromStream reads the entries of a saved list, the version in that stream's header
    // (entries whose form depends on it ask here); VersionNumber() otherwise.
    int32_t VersionBeingRead() const { return fVersionBeingRead.value_or(VersionNumber()); }
    // ReadFromStream is reading the entries of a saved list.
    bool ReadingSavedListEntries() const { return fVersionBeingRead.has_value(); }
    TOnNumericalDataEvent OnNumericalData;
    TOnGetCentreOfMainForm OnGetCentreOfMainForm;

    // ---- Fields the list types and their neighbours use directly ----
    TQBStringList<> CustomSortStringList;
    TSortSettings SortSettings;
    TSortSettings LastSortSettings;
    int32_t current_sort_column = 0;
    int32_t compare_ID_with = 0;
    int32_t compare_ID_base = 0;
    int32_t base_compare_int = 0;
    int32_t lemma_entries_added = 0;
    int32_t MarcacoesExistentes = 0; // number of marked entries
    // Code page of the words when they are written as 8-bit text.
    uint16_t Codepage = 0;
    int32_t nextWordCloudNum = 0;
    int32_t cloudDataCol = 1;
    int32_t highest_frequency = 0;
    grid_alternatives BaseGridKind = 0;
    bool comparing_case_sensitively = false;
    bool DoingClipboardOperation = false;
    TStringCompare CustomCompareFunct;
    TQBoutput OutputMode = TQBoutput::Screen;
    std::vector<int32_t> Alignments;
    // The decimals of the base cell text, one "0" per decimal place.
    UnicodeString decimal_places_string = u"00";
    // Base values the compares compare an entry with. The views are valid only during the search
    // or sort that set them; the word searches clear them again when they end.
    float base_compare_float = 0;
    AnsiString base_compare_ansistring;
    UnicodeStringView base_compare_prefix_Pointer;
    UnicodeStringView base_compare_suffix_Pointer;
    UnicodeStringView base_compare_pointer;
    UnicodeString base_compare_prefix_string;
    UnicodeString base_compare_suffix_string;
    UnicodeString base_compare_widestring;
    // Reversed base word of an ending sort.
    UnicodeString freverse_word;
    TStoredListInfoHolder StoredListInfo;
    // Locale-aware compare of two words with the list's LCID, and the position test.
    int32_t (*comparefunct)(uint32_t lcid, UnicodeStringView a, UnicodeStringView b) = &CompareStoredWords;
    int32_t (*ComparePosFunct)(uint32_t lcid, UnicodeStringView word, UnicodeStringView base, bool at_start,
                               bool at_end, bool is_number) = &ComparePosWide;
    TQBBaseListFindWordPos FindWordPosFunct;
    TQBBaseListSortCompare CompareWordsFunct;
    std::unique_ptr<TUndoList> UndoList;
    // Running sums of one column for cumulative formula cells: sums[i] is the sum of rows 0 to
    // block * i, valid where filled[i] is set, for a list of count rows. in_use guards the cache
    // while its column is being summed, so a formula reached from inside never refills it.
    struct TRunningSums {
        std::vector<long double> sums;
        std::vector<uint8_t> filled;
        int32_t count = -1;
        bool in_use = false;
    };
    // One cache per column (keyed by the list's Cumulative_distinguisher and the column), made on
    // first use (TGeneralValue).
    std::map<std::pair<int32_t, int32_t>, TRunningSums> intermediate_values;
    // The private details of each private sort level's base entry.
    std::array<TPrivateObj*, TSortSettings::kLevels> fPrivateSortData{};

protected:
    // The saved-list stream (saved_list_stream.cpp); current_entry, when given, follows the entry
    // being read or written.
    bool ReadSavedList(TQBStream& Stream, int32_t* current_entry);
    bool WriteSavedList(TQBStream& Stream, int32_t* current_entry);
    // One entry block: the entry's record, its private details and its joined entries.
    bool WriteEntryBlock(TQBStream& Stream, TQBBaseListObject& entry, bool use_Unicode);
    // A new entry read from its block, nullptr when its record or details failed (a short stream
    // throws EStreamError).
    std::unique_ptr<TQBBaseListObject> ReadEntryBlock(TQBStream& Stream, const TStoredListInfo& info,
                                                      bool use_Unicode, int32_t last_column,
                                                      int32_t& marks_found);

    // Entries that something besides the rows holds (a join list, an outside reference) lose their
    // link to this list, which is going. Entry destructors must not rely on Parent.
    void DetachEntriesHeldElsewhere();

    int32_t FCapacity = 0;
    int32_t fCodepage = 0; // written by SetLCID only
    TSortLevel FSortStage = 0;
    int32_t fSignature = 0;
    int32_t fColumnBeingEdited = -1;
    int32_t fSort_start = 0;
    int32_t fSort_Finish = 0;
    int32_t fnearest_word_num = 0;
    uint32_t fLCID = 0;
    // The entry slots; the first Count are in use.
    std::unique_ptr<TQBEntryRef[]> CurrentList;
    bool fModified = false;
    bool fOperatingInUnicode = false;
    bool fListBusy = false;
    TIntegerList fColumnSetnums;
    std::unique_ptr<TGridHeaderList> fGridHeadings;
    TWordsAndTagsDisplayer fWordsAndTagsDisplayer;
    std::unique_ptr<TExtraFontList> fMainExtraFontList;
    TQBBaseListObjectClass fEntriesClass;
    std::unique_ptr<TParseFormulaHandler> fParseFormulaHandler;
    TListType fList_type = 0;
    bool fColumnTotalsComputed = false;
    int32_t fCount = 0;

    // The sort driver (sorting.cpp). fSortStop ends the levels still to come: a level without a
    // compare, or rows taken out of the list from a yield inside the sort (fSortBroken).
    bool SortRange(int32_t start, int32_t finish);
    // The number of levels a sort runs: up to the levels available, ending before a level without
    // a compare (or one below a level without a main compare); 0 when level 0 has none.
    TSortLevel LevelsToSort() const;
    void SortOneLevel(int32_t low, int32_t high, TSortLevel level);
    // Sorts, at level, every run of rows low..high that is equal at all the levels above it.
    void SortRunsOfLevel(TSortLevel level, int32_t low, int32_t high, TSortLevel by_level);
    // The last row, up to last_row, of the run equal at level that starts at compare_ID_base.
    int32_t FindEqualRun(TSortLevel level, int32_t last_row);
    // Quicksort with the middle row as pivot (once the first, middle and last rows are in order);
    // a range still unsorted after depth_left partitions (input shapes such as organ pipes) is
    // finished by HeapSortRange, one of fewer than 16 rows by InsertionSortRange.
    void QuickSortRange(int32_t low, int32_t high, const TQBBaseListSortCompare& compare, bool is_private,
                        int32_t depth_left);
    void HeapSortRange(int32_t low, int32_t high, const TQBBaseListSortCompare& compare, bool is_private);
    void InsertionSortRange(int32_t low, int32_t high, const TQBBaseListSortCompare& compare,
                            bool is_private);
    // The base of the level (private or not) from a row.
    void SetSortBaseRow(int32_t row, TSortLevel level, bool is_private);
    // Row a sorts after row b in the level's direction (sign -1 descending): b is the base.
    bool RowSortsAfter(int32_t a, int32_t b, const TQBBaseListSortCompare& compare, bool is_private,
                       int32_t sign);
    // Whether the rows still reach row high; when an event took rows out, the sort is broken off.
    bool SortRowsStillThere(int32_t high);
    bool fSortStop = false;
    bool fSortBroken = false;
    // Set by SortLevel0OnThreads: level 0's compare with its base passed, and the threads for it.
    TEntryPairCompare fLevel0PairCompare;
    int32_t fLevel0SortThreads = 1;
    // Scratch word for ReversedWordComparison, so that a compare allocates only on growth.
    UnicodeString fReverseScratch;

private:
    // The header's version while ReadSavedList reads the entries (VersionBeingRead).
    std::optional<int32_t> fVersionBeingRead;

    // Throws EAssertionFailed with message (its %d the row and the count) outside 0..Count-1. The
    // check is inline and the message measured only when it fails: the accessors are called for
    // every row of every walk.
    void CheckRow(int32_t index, const char16_t* message) const {
        if (!CurrentList || index < 0 || index >= fCount) [[unlikely]]
            FailRowCheck(index, message);
    }
    [[noreturn]] void FailRowCheck(int32_t index, const char16_t* message) const;
    // Undo and redo (undo.cpp): takes the newest action of one stack, applies it and puts it on
    // the other (back on its own when applying raised).
    bool ApplyNewestAction(bool redo);
    bool ApplyAction(TUndoActionHolder& holder, bool undoing);
    // The entries of a zap action (TZapHolderList).
    bool UndoZap(std::vector<TQBEntryRef>& held);
    bool RedoZap(std::vector<TQBEntryRef>& held);
    bool ApplySort(const TWorkBaseSortInfoRec& info, bool undoing);
    bool ApplyFlagChange(TFlagUndoData& data, bool undoing, bool deleting);
    bool UndoJoin(TJoinUndoData& data);
    bool RedoJoin(TJoinUndoData& data);
    // Joins source into the destination row, recording what moved when record is given.
    bool JoinEntry(int32_t destination, TQBBaseListObject* source, TJoinedSource* record);
    // Join of row source into row destination with the checks of Join(int, int).
    bool JoinRow(int32_t destination, int32_t source, TJoinedSource* record);
    // Sets the deleted (or matched) flag of every row to value, recording each entry's former flag
    // when record is given. Every row is checked before anything changes; false for no rows.
    bool ChangeRowFlags(const TQBLongintList& rows, bool deleting, bool value, TFlagUndoData* record);
    // The rows of the given entries (-1 for one that is no row).
    std::vector<int32_t> RowsOfEntries(const std::vector<TQBBaseListObject*>& entries) const;
};

// Sets a list's ListBusy for its lifetime and then puts back what was there before.
class TListBusyScope {
public:
    explicit TListBusyScope(TQBBaseDataClass& list) : fList(list), fWasBusy(list.ListBusy()) {
        fList.SetListBusy(true);
    }
    ~TListBusyScope() { fList.SetListBusy(fWasBusy); }
    TListBusyScope(const TListBusyScope&) = delete;
    TListBusyScope& operator=(const TListBusyScope&) = delete;

private:
    TQBBaseDataClass& fList;
    bool fWasBusy;
};

} // namespace phrasel

#pragma once
// The key-words list (TKeyWordList, list type 1, grid kind 11): words whose frequency in the
// studied text or texts differs markedly from their frequency in a reference corpus, each with
// both frequencies, its keyness and the number of texts it is key in. Its entries are
// TKeyWordEntry, each holding one TKeyword_entry_rec: a 48-byte numeric part stored raw, then the
// word, prefix and suffix. A word-list document owns one and stores it behind its word list; the
// list also owns the per-text statistics of the texts behind its key words (KWStats).
//
// Sort levels: every level compares by its own code (codes 4 and 5 included); only code 0 on
// level 0 marks the main sort alphabetical, so a halving search runs only on rows that really are
// in code-0 order.
//
// The stream forms of the list and its entries are in docs/formats.md ("Key-words stream").

#include <array>
#include <cstdint>
#include <memory>

#include "documents/text_statistics.h"
#include "framework/result_list.h"
#include "platform/fixed_record.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

inline constexpr TListType kKeyWordListType = 1;
inline constexpr grid_alternatives kKeyWordGridKind = 11;
// The columns of the standard heading set; computed columns follow them.
inline constexpr int32_t kKeyWordStandardColumns = 11;
// The column of the lemma forms.
inline constexpr int32_t kKeyWordLemmaColumn = 9;
// From this list version on the number of texts behind a key word is stored in its entry; before
// it a list with one text of statistics marks every entry as occurring in one text.
inline constexpr int32_t kKeyWordTextsVersion = 12;
// From this list version on an entry's stream form holds the whole numeric part and the affixes.
inline constexpr int32_t kKeyWordEntryLongFormVersion = 11;

// The sort codes of a key-words list, one per sort level.
enum keyword_sort_system : uint8_t {
    keyword_alphabetical = 0,
    keyword_case_sensitive = 1,
    keyword_reverse_alphabetical = 2,
    keyword_word_length = 3,
    keyword_frequency = 4,
    keyword_reference_frequency = 5,
    keyword_keyness = 6,
    keyword_positive_keyness = 7,
    keyword_prefix = 8,
    keyword_suffix = 9,
    keyword_texts = 10,
    keyword_category = 11,
    keyword_lemmas = 12,
    keyword_customstringsort = 13,
};
inline constexpr int32_t kKeyWordSortCodes = 14;

// The display name of a sort code; empty for a code outside 0..13.
UnicodeStringView KeyWordSortName(int32_t code);

// The numeric part of a key-words entry, stored raw in files. Bytes 16 to 47 belong to the
// key-words computation and are carried as they are.
inline constexpr std::size_t kKeywordNumericSize = 48;
// The part of the numeric part that an entry of the short (version 10) form holds.
inline constexpr std::size_t kKeywordShortNumericSize = 12;

class TKeywordNumericPart : public TFixedRecord<kKeywordNumericSize> {
public:
    // Frequency in the studied text or texts.
    int32_t freq() const { return Get<int32_t>(0); }
    void Setfreq(int32_t v) { Set<int32_t>(0, v); }
    // Frequency in the reference corpus.
    int32_t ref_freq() const { return Get<int32_t>(4); }
    void Setref_freq(int32_t v) { Set<int32_t>(4, v); }
    // Keyness; negative for a word less frequent than the reference corpus leads one to expect.
    float keyness() const { return Get<float>(8); }
    void Setkeyness(float v) { Set<float>(8, v); }
    // The number of texts the word is key in.
    int32_t n_texts() const { return Get<int32_t>(12); }
    void Setn_texts(int32_t v) { Set<int32_t>(12, v); }

    bool operator==(const TKeywordNumericPart&) const = default;
};
static_assert(sizeof(TKeywordNumericPart) == kKeywordNumericSize);

struct TKeyword_entry_rec {
    TKeywordNumericPart numbers;
    UnicodeString w;
    UnicodeString prefix;
    UnicodeString suffix;
};

class TKeyWordList;

class TKeyWordEntry : public TQBBaseListObject {
public:
    TKeyWordEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TKeyWordEntry(TQBBaseDataClass* AParent, bool using_Unicode, TKeyword_entry_rec record);

    // ---- Virtual operations, in slot order ----
    void InitData() override;
    // Texts are held as UTF-16 already; nothing to convert.
    void ConvertToUnicode(int32_t cp) override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    int32_t GetFreq() override { return fData.numbers.freq(); }
    int32_t GetNTexts() override { return fData.numbers.n_texts(); }
    // Column 1 the word, 2 the frequency, 4 the number of texts, 5 the reference-corpus frequency,
    // 10 the category; other columns the list's number for the cell.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // Column 1 replaces the word, 2 parses an integer frequency (a text that is not one leaves
    // it), 10 sets the category; other columns are not set.
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // Prefix and suffix, for column 1 only.
    UnicodeString GetAPrefixAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAPrefixAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value,
                            bool use_Unicode) override;
    UnicodeString GetASuffixAsWideString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetASuffixAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value,
                            bool use_Unicode) override;
    // The form of the list version being read (see docs/formats.md). False, the entry unchanged,
    // on a short or corrupt form.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    // Always the long form.
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return fData.w; }
    uint32_t WordFrequency() override;
    // The word's length in code points.
    int32_t MyWordLength(bool use_Unicode) override;
    int32_t WordLength(bool use_Unicode) override;

    // The stream forms, for a known version; EStreamError on a short or corrupt form.
    void ReadVersion(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t version);
    void Write(TQBStream& Stream, bool use_Unicode, uint16_t codepage) const;

    TKeyword_entry_rec& Data() { return fData; }
    const TKeyword_entry_rec& Data() const { return fData; }

private:
    TKeyWordList* KeyWordList() const;

    TKeyword_entry_rec fData;
};

class TKeyWordList : public TQBBaseList {
public:
    // An empty list of type 1, grid kind 11, not Unicode, with the code page and locale of the
    // owning document's text settings, and its empty statistics list.
    TKeyWordList(TQBBaseListObjectClass TheEntriesClass, int32_t signature, uint16_t codepage = 1252,
                 uint32_t lcid = 0x0409);
    ~TKeyWordList() override;

    // ---- Virtual operations, in slot order ----
    // With a custom sort list, levels of code 0 take code 13.
    void PrepareToSort() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // Level 0 code 0, ascending.
    void EnsureAlphabeticalAscendingSort() override;
    // The next word of a word cloud, its keyness rounded as its frequency; a zero item past the
    // end. The cursor always moves on by one.
    TWordFreqAndSourceNum GetNextCloudDatum() override;
    // Column 0 the row number, 2 the frequency, 3 its percentage of the studied tokens, 4 the
    // number of texts, 5 the reference frequency, 6 its percentage of the reference tokens (3 and
    // 6 are -1 when their total is 0 or less), 7 the keyness, 8 its p value, 9 the lemma total,
    // 11 on the computed columns, any other 1.
    float NumericalData(int32_t ACol, int32_t ARow) override;
    int32_t LemmaWordColumn() override { return kKeyWordLemmaColumn; }
    // The sort byte, the list body, then the list's own statistics; the list takes the body, the
    // statistics and the sort code only when all three were read (the body is read into a fresh
    // list first, then again into this one), and is otherwise unchanged.
    bool ReadFromStream(TQBStream& Stream) override;
    bool SaveToStream(TQBStream& Stream) override;
    void SetBase(TQBBaseListObject* p, TSortLevel SortStage) override;
    // One line per entry with joined entries: "word -> form1,form2,...".
    std::unique_ptr<TQBStringList<>> LemmaListFromThisList() override;

    // ---- Key-words operations ----
    // Level 0..2 sorts by code: level 0 first clears the alphabetical flag and every level's
    // compare; code 0 on level 0 sets main_sort_is_alphabetical; a code above 13 is stored and
    // installs no compare.
    void SetSortLevel(TSortLevel level, uint8_t code);
    uint8_t SortLevelCode(TSortLevel level) const { return fcurrentsort.at(level); }
    // Copies the record of row ARow into rec and sets is_negative when the keyness is not 0 or
    // more (a NaN included). False (rec zeroed, is_negative unchanged) for a row outside the list.
    bool KeywordData(int32_t ARow, TKeyword_entry_rec& rec);
    // The entry of a row; nullptr outside the list.
    TKeyWordEntry* KeyWordEntry(int32_t row) const;
    // The code-0 comparison of an entry against the base word, prefix and suffix.
    int32_t CompareWords(TQBBaseListObject* Item) const;
    // Count reaches the settings' maximum number of key words.
    bool LimitReached() const;
    // The key words of every row, in order.
    std::unique_ptr<TQBStringList<>> KWSAsStringList() const;
    TQBStatsList& KWStats() { return *fStats; }
    const TQBStatsList& KWStats() const { return *fStats; }
    // The text of the last failed ReadFromStream.
    const UnicodeString& LastReadError() const { return fLastReadError; }

    // The last row read by KeywordData had a negative keyness (or one that is not a number).
    bool is_negative = false;
    bool n_texts_identified = false;
    int32_t n_actually_obtained = 0;
    std::array<int32_t, 2> wds_considered_for_Dice{};
    float DiceCoefficient = 0;
    // The key-words settings the list was made with (its token totals among them).
    QB_keywords_settings_type32 Settings;

private:
    TQBBaseListSortCompare CompareOfCode(uint8_t code);

    std::array<uint8_t, TSortSettings::kLevels> fcurrentsort{};
    std::unique_ptr<TQBStatsList> fStats;
    UnicodeString fLastReadError;
};

} // namespace phrasel

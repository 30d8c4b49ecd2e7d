#pragma once
// The mutual-information list (TMutualInfoList, list type 28, grid kind 21): word pairs of a corpus
// index with their counts and six association scores, one entry (TMutualInfoEntry) per pair, with
// the column-to-sort map, the default three-level sort and the list stream (a marker, the source
// index name, then the saved-list stream). The relationships that fill it are computed in
// wordlists/index_relationships.h; the byte form is in docs/formats.md ("Mutual-information list").

#include <array>
#include <cstdint>

#include "framework/result_list.h"
#include "platform/association.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/tool_names.h"
#include "platform/types.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

class TIndexHandler;

inline constexpr TListType kMutualInfoListType = kMutualInformationListType;
inline constexpr grid_alternatives kMutualInfoGridKind = 21;
// The Int32 that opens the list stream of the current form.
inline constexpr uint32_t kMutualInfoListMarker = 0xABCDFEDC;
// The list's version is at least this when it is written.
inline constexpr int32_t kMutualInfoListVersion = 15;
// Entries of lists below this version have the 32-byte record of the oldest form.
inline constexpr int32_t kMutualInfoFullRecordVersion = 3;
// Entries of lists above this version carry the two type numbers.
inline constexpr int32_t kMutualInfoTypeNumbersAfterVersion = 13;
// The stored part of an entry's record, and the record of the oldest form.
inline constexpr int32_t kMutualInfoRecStoredSize = 56;
inline constexpr int32_t kMutualInfoOldRecSize = 32;
// Columns 0 to 14 are the list's own; computed columns follow.
inline constexpr int32_t kMutualInfoStandardColumns = 15;
// A resort of more entries than this shows a message.
inline constexpr int32_t kMutualInfoResortMessageAbove = 2048;

// The mutual-information settings: 180 bytes, as they lie at 3032 of the index settings.
class TMutual_info_settings32 : public TFixedRecord<180> {
public:
    uint8_t version() const { return Get<uint8_t>(0); }
    void Setversion(uint8_t v) { Set<uint8_t>(0, v); }
    // 1 punctuation, 2 sentence, 3-5 paragraph or heading, other values none.
    uint8_t boundary_level() const { return Get<uint8_t>(1); }
    void Setboundary_level(uint8_t v) { Set<uint8_t>(1, v); }
    bool omit_self_pairs() const { return GetBool(2); }
    void Setomit_self_pairs(bool v) { SetBool(2, v); }
    // Words containing "#" are neither nodes nor collocates.
    bool omit_numbers() const { return GetBool(3); }
    void Setomit_numbers(bool v) { SetBool(3, v); }
    bool both_ways() const { return GetBool(4); }
    void Setboth_ways(bool v) { SetBool(4, v); }
    bool left_and_right() const { return GetBool(6); }
    void Setleft_and_right(bool v) { SetBool(6, v); }
    // 1 the node in the stop list, 2 the collocate, 3 either; other values no test.
    uint8_t stop_list_mode() const { return Get<uint8_t>(7); }
    void Setstop_list_mode(uint8_t v) { Set<uint8_t>(7, v); }
    // Set: one score reaching its threshold is enough; clear: every score must.
    bool threshold_any() const { return GetBool(8); }
    void Setthreshold_any(bool v) { SetBool(8, v); }
    int32_t span() const { return Get<int32_t>(16); }
    void Setspan(int32_t v) { Set<int32_t>(16, v); }
    int32_t minimum_frequency() const { return Get<int32_t>(20); }
    void Setminimum_frequency(int32_t v) { Set<int32_t>(20, v); }
    float max_working_percent() const { return Get<float>(24); }
    void Setmax_working_percent(float v) { Set<float>(24, v); }
    // In score order (TAssociationScore): 0 Dice, 1 MI, 2 MI3, 3 Z, 4 log likelihood, 5 T.
    float threshold(TAssociationScore s) const { return Get<float>(28 + 4 * static_cast<size_t>(s)); }
    void Setthreshold(TAssociationScore s, float v) { Set<float>(28 + 4 * static_cast<size_t>(s), v); }
    int32_t minimum_texts() const { return Get<int32_t>(96); }
    void Setminimum_texts(int32_t v) { Set<int32_t>(96, v); }
};
static_assert(sizeof(TMutual_info_settings32) == 180);

// The mutual-information settings held in the index settings, and back.
class wordlist_index_settings_rec;
TMutual_info_settings32 MutualInfoSettingsOf(const wordlist_index_settings_rec& index_settings);
void SetMutualInfoSettings(wordlist_index_settings_rec& index_settings, const TMutual_info_settings32& s);

enum TMISort_system : uint8_t {
    MI_by_word1 = 0,
    MI_by_freq1,
    MI_by_word2,
    MI_by_freq2,
    MI_by_n_files,
    MI_by_gap,
    MI_by_joint,
    MI_by_MI_score,
    MI_by_Z_score,
    MI_by_MI3_score,
    MI_by_LogL_score,
    MI_by_T_score,
    MI_by_Dice,
    MI_by_category,
};

// One pair: the counts, the six scores (indexed by TAssociationScore), the two type numbers and
// the two words. The first 56 bytes (n_files to the scores) are what the stream keeps as a block.
struct TMutualInfo_rec {
    int32_t n_files = 0;
    int32_t f1 = 0;
    int32_t f2 = 0;
    int32_t joint = 0;
    int32_t commonest_gap_size = 0;
    // The scores of lists of the oldest form; not set by a computation.
    float spareMI = 0;
    float spareZ = 0;
    float spareLL = 0;
    std::array<float, kAssociationMeasures> scores{};
    uint32_t w1 = 0;
    uint32_t w2 = 0;
    UnicodeString p1;
    UnicodeString p2;
    bool operator==(const TMutualInfo_rec&) const = default;

    float score(TAssociationScore s) const { return scores[static_cast<size_t>(s)]; }
};

class TMutualInfoEntry : public TQBBaseListObject {
public:
    TMutualInfoEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TMutualInfoEntry(TQBBaseDataClass* AParent, bool using_Unicode, TMutualInfo_rec rec);

    void InitData() override { data = TMutualInfo_rec{}; }
    float GetAValueAsSingle(int32_t rownum, int32_t ColNum) override;
    UnicodeString GetAWordAsString(int32_t ARowNum, int32_t AColNum, bool use_unicode) override;
    void SetAWordAsString(int32_t ARowNum, int32_t AColNum, UnicodeStringView Value,
                          bool use_unicode) override;
    // By the version of the list being read (docs/formats.md); the entry changes only when the
    // whole entry was read.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return data.p1; }

    TMutualInfo_rec data;
};

class TMutualInfoList : public TQBBaseList {
public:
    // An empty list of pairs from the index aSourceIndexFilename, sorted by first word, then joint
    // frequency, then the second word's frequency. anIndexHandler is not owned and may be null.
    TMutualInfoList(TIndexHandler* anIndexHandler, UnicodeStringView aSourceIndexFilename,
                    const TMutual_info_settings32& aSettings, uint16_t aCodepage, uint32_t anLCID,
                    int32_t signature = kToolWordList);

    // The sort system of a grid column (columns outside the table sort by first word).
    static TMISort_system IntegerToSort(int32_t column);
    // Each level's column (GetSortItemIndex) gives the level's sort system and its comparison; the
    // search comparison follows level 0.
    void SetThreeSorts();
    // The search comparison: second words for MI_by_word2, else first words.
    void SetCompareFunct(TMISort_system aSort);
    const std::array<TMISort_system, 3>& SortSystem() const { return fsort_system; }

    // Sets the locale and sorts, with a message for a list of more than 2048 entries.
    void CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish, bool with_undo);
    // A copy of the record of entry index; EAssertionFailed outside the rows.
    TMutualInfo_rec MIData(int32_t index) const;
    TMutualInfoEntry* MIEntry(int32_t index) const;

    const UnicodeString& SourceIndexFilename() const { return fSourceIndexFilename; }
    void SetSourceIndexFilename(UnicodeStringView name) { fSourceIndexFilename = UnicodeString(name); }
    const TMutual_info_settings32& Settings() const { return fSettings; }
    void SetSettings(const TMutual_info_settings32& s) { fSettings = s; }
    TIndexHandler* TheIndexHandler() const { return fTheIndexHandler; }

    void PrepareToSort() override;
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    float NumericalData(int32_t ACol, int32_t ARow) override;
    void SetBase(TQBBaseListObject* P, TSortLevel SortStage) override;
    // Levels by words, counts and scores: each word ranked once by the list's locale compare,
    // then the rows ordered by their keys (ties by their rows before the sort). Categories, a
    // private sort or the typed-search order leave the sort to the compares.
    bool SortRangeByRanks(int32_t start, int32_t finish, TSortLevel levels) override;
    // The marker, the source index name, then the saved-list stream; the version at least 15.
    bool SaveToStream(TQBStream& Stream) override;
    // The current form or either older form (docs/formats.md). The list changes only when the
    // whole stream was read; a stream of another form fails.
    bool ReadFromStream(TQBStream& Stream) override;

    // Not set by this code: kept for lists compared against a reference index.
    bool incompatible_with_reference_index = false;

private:
    TQBBaseListSortCompare CompareOfSystem(TMISort_system s);
    float ValueOf(const TMutualInfo_rec& r, int32_t ACol, int32_t ARow);

    TIndexHandler* fTheIndexHandler = nullptr;
    UnicodeString fSourceIndexFilename;
    TMutual_info_settings32 fSettings;
    std::array<TMISort_system, 3> fsort_system{MI_by_word1, MI_by_joint, MI_by_freq2};
};

} // namespace phrasel

#pragma once
// The relations list of a detailed-consistency list (TDetailedConsistencyRelationsList, list type 3,
// grid kind 22, Unicode): one entry (TDetailedConsistencyRelationsEntry, one TInterFileRelation)
// per unordered pair of texts, with the number of word types the two texts share. The entry of
// texts i and j stands at SingleArrayPosForXYValue(i, j, square_n). The detailed-consistency list
// (wordlists/detailed_consistency.h) owns it and writes it behind its own rows.
//
// Grid columns: 0 row number, 1 first text, 2 its total, 3 second text, 4 its total, 5 shared
// types, 6 relation, 7 set; computed columns follow.
//
// The stream form of its entries is in docs/formats.md ("Detailed-consistency stream").

#include <array>
#include <cstdint>
#include <vector>

#include "framework/result_list.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TQuillBenchholder;

inline constexpr TListType kDetailedConsistencyRelationsType = 3;
inline constexpr grid_alternatives kDetailedConsistencyRelationsGridKind = 22;
// The columns of the standard heading set; computed columns follow them.
inline constexpr int32_t kDetailedConsistencyRelationsStandardColumns = 8;

// The sort codes of the relations list.
enum detailed_consistency_relations_sort_system : uint8_t {
    dcrss_relation = 0,
    dcrss_word_matches = 1,
    dcrss_file1_Total = 2,
    dcrss_file2_total = 3,
    dcrss_file1_name = 4,
    dcrss_file2_name = 5,
    dcrss_category = 6,
};
inline constexpr int32_t kDetailedConsistencyRelationsSortCodes = 7;
using TDetailedWordlistRelationsSortArray = std::array<uint8_t, TSortSettings::kLevels>;

// The position of the pair of texts x and y (0-based, either order) among the square_n * (square_n
// - 1) / 2 pairs: the pairs of text 0 first (0,1), (0,2), ..., then those of text 1, and so on; -1
// for x = y or a text outside 0..square_n-1.
int32_t SingleArrayPosForXYValue(int32_t x, int32_t y, int32_t square_n);

struct TInterFileRelation {
    // The relation measure of the two texts (computed by the maker).
    float relation = 0;
    // The number of word types found in both texts.
    int32_t word_type_matches = 0;
    int32_t file1_Total = 0;
    int32_t file2_total = 0;
    UnicodeString file1_name;
    UnicodeString file2_name;
};
// The fixed part of an entry's stream form: relation, word_type_matches and the two totals.
inline constexpr std::size_t kInterFileRelationFixedSize = 16;

class TDetailedConsistencyRelationsList;

class TDetailedConsistencyRelationsEntry : public TQBBaseListObject {
public:
    TDetailedConsistencyRelationsEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    TDetailedConsistencyRelationsEntry(TQBBaseDataClass* AParent, bool using_Unicode,
                                       TInterFileRelation record);

    // ---- Virtual operations, in slot order ----
    void InitData() override;
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    // Column 1 the first text's name, 3 the second's; other columns the inherited text.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // 16 bytes, then the two names as counted strings. False, the entry unchanged, on a short form.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;

    TInterFileRelation& dcr_data() { return fData; }
    const TInterFileRelation& dcr_data() const { return fData; }

private:
    TInterFileRelation fData;
};

class TDetailedConsistencyRelationsList : public TQBBaseList {
public:
    TDetailedConsistencyRelationsList(TQBBaseListObjectClass TheEntriesClass, int32_t signature,
                                      bool in_UNicode, uint16_t codepg, uint32_t anLCID, TListType AlistType,
                                      int32_t Asquare_n, TQuillBenchholder* Apatrao);
    ~TDetailedConsistencyRelationsList() override;

    // ---- Virtual operations, in slot order ----
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                      bool textOnly) override;
    // Column 0 the row number, 2 the first total, 4 the second, 5 the shared types, 6 the relation;
    // 1, 3 and 7 1.0; 8 and up the computed columns; 0 for a row outside the list.
    float NumericalData(int32_t ACol, int32_t ARow) override;
    // The list body (its version raised to at least 10 when written).
    bool SaveToStream(TQBStream& Stream) override;
    void SetBase(TQBBaseListObject* p, TSortLevel SortStage) override;

    // ---- Relations operations ----
    // Stores the code of level index (clearing the three compares first when index is 0) and
    // installs the compare of codes 0..6 (none above); main_sort_is_alphabetical stays as it was.
    void Set1Sort(TSortLevel index, uint8_t Value);
    uint8_t SortLevelCode(TSortLevel level) const { return fcurrentsort.at(level); }
    // One entry per pair of the texts, at its pair position, with the texts' names and totals (both
    // of the same length); square_n := the number of texts. The rows there were go.
    void SetTexts(const std::vector<UnicodeString>& names, const std::vector<int32_t>& totals);
    // The entry of the pair of texts x and y; nullptr when there is none.
    TDetailedConsistencyRelationsEntry* PairEntry(int32_t x, int32_t y) const;
    // The entry of a row; nullptr outside the list.
    TDetailedConsistencyRelationsEntry* RelationEntry(int32_t row) const;

    // The document the list belongs to (not owned; none for a list of its own).
    TQuillBenchholder* Document() const { return fpatrao; }

    // The number of texts; 0 until the maker sets it.
    int32_t square_n = 0;

private:
    TQBBaseListSortCompare CompareOfCode(uint8_t code);

    TDetailedWordlistRelationsSortArray fcurrentsort{};
    TQuillBenchholder* fpatrao = nullptr;
};

} // namespace phrasel

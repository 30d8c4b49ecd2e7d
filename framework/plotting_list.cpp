/*
 * Turns hit positions into plot cells and moves between pixels, word numbers and hits.
 * WordNumFromPlotPixelPosition makes a word number from a pixel, and NearestContextWord looks for
 * a hit close to a given word number. A hit it finds is kept in
 * LastGoodContextHitnumAndWordNumRec, from which NextGeneralPlotList steps on; a search or step
 * that fails leaves that record alone. The stepping gets its rows from PlotListOfRow, which a
 * derived class has to supply.
 */
#include "framework/plotting_list.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace phrasel {

int32_t RoundedPlotPosition(double value) {
    const double rounded = std::nearbyint(value);
    // The test is negated so that a NaN, which compares false with any number, also ends here and
    // does not reach the cast, where its result would be undefined.
    if (!(rounded > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (rounded >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}

int32_t ScaledPlotPosition(int32_t position, int32_t to_words, int32_t from_words) {
    // Position 150 moved from 1000 words to 500 gives the ratio 0.5 and the result 75.
    const float ratio = static_cast<float>(to_words) / static_cast<float>(from_words);
    return RoundedPlotPosition(static_cast<double>(position) * static_cast<double>(ratio));
}

TQBPlottingList::TQBPlottingList(TQBBaseListObjectClass TheEntriesClass, TPlottingListOwner* APatrao,
                                 int32_t ASignature, bool in_unicode, uint16_t codepg, uint32_t anLCID,
                                 TListType AlistType, grid_alternatives AbaseGridKind)
    : TQBBaseList(std::move(TheEntriesClass), ASignature, in_unicode, codepg, anLCID, AlistType,
                  AbaseGridKind),
      fpatrao(APatrao) {}

void TQBPlottingList::PlotDataIntoCell(drawgrid_data_rec& cell, const TGeneralPlotDataList* list) {
    cell.kind = kCellPlot;
    // Without a list the cell still gets an empty vector, not a null pointer.
    auto items = std::make_shared<std::vector<TV2GeneralPlotDataRec>>();
    if (list) {
        items->reserve(static_cast<size_t>(list->Count()));
        for (int32_t i = 0; i < list->Count(); ++i)
            items->push_back(list->GetPlotData(i));
    }
    cell.plot_data = std::move(items);
}

TContextHitnumAndWordnum_rec TQBPlottingList::NearestContextWord(const TGeneralPlotDataList* aList,
                                                                 int32_t words_in_file, int32_t wordnum,
                                                                 int32_t /*plot_width*/, int32_t GridRownum) {
    TContextHitnumAndWordnum_rec result;
    if (!aList)
        return result;
    // A text of 5000 words allows 50 words either way; under 100 words the division gives 0 and
    // only an exact hit counts.
    const int64_t tolerance = words_in_file / 100;
    bool found = false;
    Tbest best;
    int64_t best_distance = 0;
    const std::vector<int32_t>& positions = aList->Positions();
    for (int32_t i = 0; i < aList->Count(); ++i) {
        const int32_t position = positions[static_cast<size_t>(i)];
        // Taken in 64 bits, since the difference of two Int32 values can overflow an Int32.
        const int64_t offset = static_cast<int64_t>(position) - wordnum;
        // The items are sorted: none further on comes nearer.
        if (offset > tolerance)
            break;
        // With tolerance 50, wordnum 200 and hits at 160, 230 and 260, the distances 40 and 30
        // make 230 the best, and the offset 60 ends the loop.
        const int64_t distance = std::llabs(offset);
        if (distance > tolerance)
            continue;
        // The earlier of two equally near hits wins.
        if (!found || distance < best_distance) {
            found = true;
            best = {i, position};
            best_distance = distance;
        }
    }
    if (!found)
        return result;
    result.wrdnum = best.wdnum;
    result.grid_row_number = GridRownum;
    result.hitnum = best.n;
    result.ctx = UnicodeString(aList->Context(best.n));
    LastGoodContextHitnumAndWordNumRec = result;
    return result;
}

TGeneralPlotDataList* TQBPlottingList::NextGeneralPlotList(int32_t next, int32_t& gridrow) {
    // The steps are made on a copy, stored only on success. Its ctx and wrdnum stay those of the
    // hit stepped from.
    TContextHitnumAndWordnum_rec moved = LastGoodContextHitnumAndWordNumRec;
    if (moved.grid_row_number == 0)
        moved.grid_row_number = 1;
    gridrow = moved.grid_row_number - 1;
    moved.hitnum += next;
    TGeneralPlotDataList* list = nullptr;
    do {
        list = PlotListOfRow(gridrow);
        if (!list)
            return nullptr;
        // The marker can be resolved only when the row's list is known. In an empty row it becomes
        // -1, which sends the search to the row before.
        if (moved.hitnum == kLastHitOfRow)
            moved.hitnum = list->Count() - 1;
        // From hit 2 of a row with 3 hits, a step of +1 gives 3, so the search goes on at hit 0 of
        // the next row. An empty row is passed in the same way, as 0 >= 0.
        if (moved.hitnum >= list->Count()) {
            moved.hitnum = 0;
            ++gridrow;
            list = nullptr;
        } else if (moved.hitnum < 0) {
            moved.hitnum = kLastHitOfRow;
            --gridrow;
            list = nullptr;
        }
    } while (!list && gridrow >= 0 && gridrow <= Count());
    // gridrow has been changed by now, even when the answer is nullptr.
    if (!list)
        return nullptr;
    moved.grid_row_number = gridrow + 1;
    LastGoodContextHitnumAndWordNumRec = moved;
    return list;
}

bool TQBPlottingList::ReadPlotSettings(TQBStream& Stream) {
    if (!fpatrao)
        return false;
    try {
        TPlotSettingsRec settings;
        if (Stream.Read(settings.Bytes(), TPlotSettingsRec::kSize) != TPlotSettingsRec::kSize)
            return false;
        fpatrao->PlotSettings() = settings;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQBPlottingList::SavePlotSettings(TQBStream& Stream) {
    if (!fpatrao)
        return false;
    try {
        const TPlotSettingsRec& settings = fpatrao->PlotSettings();
        return Stream.Write(settings.Bytes(), TPlotSettingsRec::kSize) == TPlotSettingsRec::kSize;
    } catch (const std::exception&) {
        return false;
    }
}

int32_t TQBPlottingList::WordNumFromPlotPixelPosition(const TGeneralPlotDataList& aList, bool IsOverallEntry,
                                                      int32_t words_in_file, int32_t pixel_position,
                                                      int32_t rect_width) {
    if (rect_width == 0)
        return kNoPlotPosition;
    const int32_t words = IsOverallEntry ? aList.range_of_words : words_in_file;
    // Widened before abs because the lowest Int32 has no positive counterpart. 10000 words over
    // 400 pixels give a scale of 25, so pixel 10 is word 250.
    const float scale =
        static_cast<float>(words) / static_cast<float>(std::abs(static_cast<int64_t>(rect_width)));
    return RoundedPlotPosition(static_cast<double>(pixel_position) * static_cast<double>(scale));
}

} // namespace phrasel

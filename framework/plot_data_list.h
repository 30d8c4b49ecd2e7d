#pragma once
// The hit positions of one dispersion-plot row: a list of items, each the hit's position in running
// words and an optional short context (held in flat arrays, not as one object per hit), with the
// range of words the row covers and the number of equal divisions of that range from which the
// row's dispersion value is computed.
//
// The list's stream form is in docs/formats.md ("Plot data list stream"). A read that fails adds
// nothing to the list and leaves its version as it was.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/containers.h"
#include "platform/settings_records.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

// One hit of a plot row.
struct TV2GeneralPlotDataRec {
    // Position in running words from the start of the row's text (or of its rescaled range);
    // compared and counted as an unsigned number.
    int32_t position = 0;
    // The words around the hit, or empty.
    UnicodeString context;

    bool operator==(const TV2GeneralPlotDataRec&) const = default;
};

// One item on its own, as a stream holds it (the list keeps its items flat).
class TGeneralPlotDataHolder {
public:
    TGeneralPlotDataHolder() = default;
    explicit TGeneralPlotDataHolder(TV2GeneralPlotDataRec e) : data(std::move(e)) {}

    // Int32 position, then the context as a counted string. False when a write failed.
    bool SaveToStream(TQBStream& Stream) const;
    // Int32 position, then (aVersion_Number >= 2) the context. False on a short or corrupt stream,
    // leaving data as it was.
    bool ReadFromStream(TQBStream& Stream, int32_t aVersion_Number);

    TV2GeneralPlotDataRec data;
};

class TGeneralPlotDataList {
public:
    // The smallest number of divisions a list is made with.
    static constexpr int32_t kMinPlotDivisions = 2;
    // The largest number of divisions a stored row may give: the dispersion allocates per
    // division, and no plot is drawn with more divisions than pixels. The ruler setting that
    // plots are made with stays within it, so every plot made reads back.
    static constexpr int32_t kMaxPlotDivisions = kMaxRulerDivisions;
    // The stream version written; streams of this version and later carry the contexts.
    static constexpr int32_t kContextVersion = 2;

    // An empty list over Awords_in_file running words cut into the larger of 2 and
    // Aplot_divisions divisions.
    TGeneralPlotDataList(int32_t Awords_in_file, int32_t Aplot_divisions);
    TGeneralPlotDataList(const TGeneralPlotDataList&) = delete;
    TGeneralPlotDataList& operator=(const TGeneralPlotDataList&) = delete;

    int32_t Count() const { return static_cast<int32_t>(fPositions.size()); }
    // Appends an item; answers its index.
    int32_t Add(std::unique_ptr<TGeneralPlotDataHolder> item);
    int32_t Add(TV2GeneralPlotDataRec e) { return Add(e.position, std::move(e.context)); }
    int32_t Add(int32_t position, UnicodeString context = {});
    // Room for this many items in all.
    void Reserve(int32_t items);
    // Gives back the room beyond the items (once a row is complete).
    void ShrinkToFit();
    // The position and the context of the item at index; EListError outside the list.
    int32_t Position(int32_t index) const;
    void SetPosition(int32_t index, int32_t position);
    UnicodeStringView Context(int32_t index) const;
    // Every item's position, in list order.
    const std::vector<int32_t>& Positions() const { return fPositions; }
    // Frees every item.
    void Clear();

    // A copy of the item's record; all zero when index is outside the list.
    TV2GeneralPlotDataRec GetPlotData(int32_t index) const;
    // The position of the first and of the last item; 0 for an empty list.
    int32_t FirstPlot() const { return fPositions.empty() ? 0 : fPositions.front(); }
    int32_t LastPlot() const { return fPositions.empty() ? 0 : fPositions.back(); }

    // Ascending position, compared as unsigned numbers; items of equal position may change order.
    // Yields as it goes.
    void SortByPosition();

    // The number of items in each of the plot_divisions equal divisions of range_of_words: an item
    // counts in the first division whose upper bound (range_of_words / plot_divisions x b, a
    // Single) lies above its position, so a position at or past range_of_words counts in none.
    // Throws std::logic_error when plot_divisions <= 0. Yields at each item.
    std::vector<double> DivisionCounts() const;
    // DispersionValue (platform/statistics.h) of DivisionCounts.
    float ComputedDispersion() const;

    // Writes the list (version_number becomes at least 2 first). False when a write failed.
    bool SaveToStream(TQBStream& Stream);
    // Appends the items of a stream written by SaveToStream, or of the old form without version
    // and contexts, and takes the stream's version. False on a short or corrupt stream, which adds
    // no item and keeps version_number.
    bool ReadFromStream(TQBStream& Stream);

    // Form of the list's stream: 0 for an old stream without version, at least 2 once written.
    int32_t version_number = 0;
    // Number of equal divisions of the range used by ComputedDispersion.
    int32_t plot_divisions = kMinPlotDivisions;
    // Running words the positions are measured against.
    int32_t range_of_words = 0;

private:
    void CheckIndex(int32_t index) const;

    // The items as two flat arrays: a row of a large run holds a million hits, and one heap item
    // per hit cost more than ten times the positions themselves. The contexts are held only once
    // some item has one (one per position then); while empty, every item's context is empty.
    std::vector<int32_t> fPositions;
    std::vector<UnicodeString> fContexts;
};

} // namespace phrasel

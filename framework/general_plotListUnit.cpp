/*
 * Holds plot items in memory, counts them per division of the text and moves them to and from a
 * stream. Single items and whole lists share one record reader and writer, and a version number
 * decides whether a context string follows the position. A list is stored as its negated count,
 * then the version, then the items. Stream failures come back as false, while a bad index or a
 * missing item raises an exception.
 */
#include "framework/general_plotListUnit.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/containers.h"
#include "platform/runtime.h"
#include "platform/statistics.h"
#include "platform/stream_pieces.h"

namespace phrasel {

namespace {

// Bytes an item takes at least in a stream of the version: the position, and the length of the
// context when there is one.
int64_t MinItemBytes(int32_t version) {
    return version >= TGeneralPlotDataList::kContextVersion ? 8 : 4;
}

TV2GeneralPlotDataRec ReadPlotRecord(TQBStream& Stream, int32_t version) {
    TV2GeneralPlotDataRec e;
    e.position = Stream.ReadInt32();
    if (version >= TGeneralPlotDataList::kContextVersion)
        e.context = ReadAString(Stream);
    return e;
}

void WritePlotRecord(TQBStream& Stream, const TV2GeneralPlotDataRec& e) {
    Stream.WriteInt32(e.position);
    WriteAString(Stream, e.context);
}

} // namespace

// No version is written with the item, so the caller must know it and pass at least
// kContextVersion when reading the item back.
bool TGeneralPlotDataHolder::SaveToStream(TQBStream& Stream) const {
    try {
        WritePlotRecord(Stream, data);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TGeneralPlotDataHolder::ReadFromStream(TQBStream& Stream, int32_t aVersion_Number) {
    try {
        // Assigned only once the whole record has been read, so a failed read leaves the earlier
        // data in place.
        data = ReadPlotRecord(Stream, aVersion_Number);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TGeneralPlotDataList::TGeneralPlotDataList(int32_t Awords_in_file, int32_t Aplot_divisions)
    : plot_divisions(std::max(kMinPlotDivisions, Aplot_divisions)), range_of_words(Awords_in_file) {}

int32_t TGeneralPlotDataList::Add(std::unique_ptr<TGeneralPlotDataHolder> item) {
    if (!item)
        throw EListError("TGeneralPlotDataList.Add: no item");
    fItems.push_back(std::move(item));
    return Count() - 1;
}

TGeneralPlotDataHolder& TGeneralPlotDataList::Items(int32_t index) const {
    if (index < 0 || index >= Count())
        throw EListError("TGeneralPlotDataList: index " + std::to_string(index) + " out of bounds (" +
                         std::to_string(Count()) + " items)");
    return *fItems[static_cast<size_t>(index)];
}

TV2GeneralPlotDataRec TGeneralPlotDataList::GetPlotData(int32_t index) const {
    // Unlike Items, which throws, a wrong index here gives an empty record.
    if (index < 0 || index >= Count())
        return {};
    return fItems[static_cast<size_t>(index)]->data;
}

void TGeneralPlotDataList::SortByPosition() {
    uint32_t compares = 0;
    std::sort(fItems.begin(), fItems.end(), [&compares](const auto& a, const auto& b) {
        // Captured by reference because std::sort may copy the comparator; all copies then advance
        // the same counter.
        detail::YieldDuringSort(compares);
        // Positions compare as unsigned, so -1 counts as 4294967295 and sorts last. Items at equal
        // positions may change places.
        return static_cast<uint32_t>(a->data.position) < static_cast<uint32_t>(b->data.position);
    });
}

std::vector<double> TGeneralPlotDataList::DivisionCounts() const {
    if (plot_divisions <= 0)
        throw std::logic_error("PlotDataList.ComputedDispersion: 0 divisions");
    const auto divisions = static_cast<size_t>(plot_divisions);
    // bounds[i] is the upper bound of division i, kept as a Single.
    std::vector<float> bounds(divisions);
    // For 1000 words in 8 divisions the width is 125 and the bounds are 125, 250, up to 1000.
    // Position 124 falls in division 0, position 125 in division 1, and position 1000 in none.
    const double width = static_cast<double>(range_of_words) / static_cast<double>(plot_divisions);
    for (size_t i = 0; i < divisions; ++i)
        bounds[i] = static_cast<float>(width * static_cast<double>(i + 1));

    // Each item goes to the first division whose bound lies above its position. The bounds never
    // fall as i rises when the range is positive; otherwise they are all at or below 0 and no
    // position lies below any of them, so the search finds none either way.
    std::vector<double> counts(divisions, 0.0);
    for (const auto& item : fItems) {
        MyYieldProcess();
        const double position = static_cast<double>(static_cast<uint32_t>(item->data.position));
        const auto above =
            std::upper_bound(bounds.begin(), bounds.end(), position,
                             [](double p, float bound) { return p < static_cast<double>(bound); });
        if (above != bounds.end())
            counts[static_cast<size_t>(above - bounds.begin())] += 1.0;
    }
    return counts;
}

float TGeneralPlotDataList::ComputedDispersion() const {
    const std::vector<double> counts = DivisionCounts();
    // The second argument is the index of the last division, 7 for 8 divisions.
    return static_cast<float>(DispersionValue(counts, plot_divisions - 1));
}

bool TGeneralPlotDataList::SaveToStream(TQBStream& Stream) {
    // WritePlotRecord writes a context in any case, so a lower version kept from an earlier read
    // would make the reader take the bytes wrongly.
    version_number = std::max(version_number, kContextVersion);
    try {
        // The minus sign tells the reader that a version follows. An empty list is a lone 0 with
        // no version.
        Stream.WriteInt32(-Count());
        if (fItems.empty())
            return true;
        Stream.WriteInt32(version_number);
        for (const auto& item : fItems)
            WritePlotRecord(Stream, item->data);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TGeneralPlotDataList::ReadFromStream(TQBStream& Stream) {
    try {
        const int32_t n = Stream.ReadInt32();
        int32_t version = 0;
        if (n < 0)
            version = Stream.ReadInt32();
        // Negated in 64 bits: -INT32_MIN does not fit an Int32.
        const int64_t count = n < 0 ? -static_cast<int64_t>(n) : n;
        // Checked before the reserve below, so a corrupt count cannot ask for a huge amount of
        // memory.
        Stream.CheckCountFits(count, MinItemBytes(version), "plot items");

        std::vector<std::unique_ptr<TGeneralPlotDataHolder>> read;
        read.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            read.push_back(std::make_unique<TGeneralPlotDataHolder>(ReadPlotRecord(Stream, version)));

        // Items are added to those already held. Reading into a separate vector and reserving
        // first means that a failure leaves the list as it was.
        fItems.reserve(fItems.size() + read.size());
        for (auto& item : read)
            fItems.push_back(std::move(item));
        version_number = version;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace phrasel

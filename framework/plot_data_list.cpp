#include "framework/plot_data_list.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// Below this many positions a plain sort is the quicker.
constexpr size_t kFewPositions = 4096;
constexpr int32_t kDigitBits = 11;
// A pass yields once per this many positions.
constexpr size_t kPositionsPerYield = size_t{1} << 16;

// Sorts positions as unsigned numbers, kDigitBits a pass from the lowest up (each pass keeps
// the order of equal digits), passing over a digit that every position has alike; yields as it
// goes.
void SortPositionsByDigits(std::vector<int32_t>& positions) {
    const size_t n = positions.size();
    if (n < kFewPositions) {
        std::sort(positions.begin(), positions.end(),
                  [](int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); });
        return;
    }
    constexpr size_t kBuckets = size_t{1} << kDigitBits;
    constexpr uint32_t kDigit = kBuckets - 1;
    constexpr int32_t kPasses = (32 + kDigitBits - 1) / kDigitBits;
    std::vector<size_t> counts(kPasses * kBuckets, 0);
    for (const int32_t p : positions) {
        const auto v = static_cast<uint32_t>(p);
        for (int32_t pass = 0; pass < kPasses; ++pass)
            ++counts[static_cast<size_t>(pass) * kBuckets + ((v >> (pass * kDigitBits)) & kDigit)];
    }
    MyYieldProcess();
    std::vector<int32_t> other(n);
    int32_t* from = positions.data();
    int32_t* to = other.data();
    for (int32_t pass = 0; pass < kPasses; ++pass) {
        size_t* at = &counts[static_cast<size_t>(pass) * kBuckets];
        const int32_t shift = pass * kDigitBits;
        if (at[(static_cast<uint32_t>(from[0]) >> shift) & kDigit] == n)
            continue;
        size_t sum = 0;
        for (size_t b = 0; b < kBuckets; ++b)
            sum += std::exchange(at[b], sum);
        for (size_t i = 0; i < n; ++i) {
            if (i % kPositionsPerYield == 0)
                MyYieldProcess();
            to[at[(static_cast<uint32_t>(from[i]) >> shift) & kDigit]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != positions.data())
        positions.swap(other);
}

} // namespace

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
    return Add(item->data.position, std::move(item->data.context));
}

int32_t TGeneralPlotDataList::Add(int32_t position, UnicodeString context) {
    // The first context met gives every item before it an empty one.
    if (!fContexts.empty() || !context.empty()) {
        fContexts.resize(fPositions.size());
        fContexts.push_back(std::move(context));
    }
    fPositions.push_back(position);
    return Count() - 1;
}

void TGeneralPlotDataList::Reserve(int32_t items) {
    fPositions.reserve(static_cast<size_t>(std::max(items, 0)));
}

void TGeneralPlotDataList::ShrinkToFit() {
    fPositions.shrink_to_fit();
    fContexts.shrink_to_fit();
}

void TGeneralPlotDataList::Clear() {
    fPositions.clear();
    fContexts.clear();
}

void TGeneralPlotDataList::CheckIndex(int32_t index) const {
    if (index < 0 || index >= Count())
        throw EListError("TGeneralPlotDataList: index " + std::to_string(index) + " out of bounds (" +
                         std::to_string(Count()) + " items)");
}

int32_t TGeneralPlotDataList::Position(int32_t index) const {
    CheckIndex(index);
    return fPositions[static_cast<size_t>(index)];
}

void TGeneralPlotDataList::SetPosition(int32_t index, int32_t position) {
    CheckIndex(index);
    fPositions[static_cast<size_t>(index)] = position;
}

UnicodeStringView TGeneralPlotDataList::Context(int32_t index) const {
    CheckIndex(index);
    return fContexts.empty() ? UnicodeStringView{} : UnicodeStringView(fContexts[static_cast<size_t>(index)]);
}

TV2GeneralPlotDataRec TGeneralPlotDataList::GetPlotData(int32_t index) const {
    if (index < 0 || index >= Count())
        return {};
    return {fPositions[static_cast<size_t>(index)], UnicodeString(Context(index))};
}

void TGeneralPlotDataList::SortByPosition() {
    // Positions that already rise with no two alike (a text's hits as a run finds them) are in
    // the one order any sort gives.
    if (std::adjacent_find(fPositions.begin(), fPositions.end(), [](int32_t a, int32_t b) {
            return static_cast<uint32_t>(a) >= static_cast<uint32_t>(b);
        }) == fPositions.end())
        return;
    if (fContexts.empty()) {
        // Items of equal position are alike: their order cannot show, so any sort will do.
        SortPositionsByDigits(fPositions);
        return;
    }
    uint32_t compares = 0;
    const auto before = [&compares](int32_t a, int32_t b) {
        detail::YieldDuringSort(compares);
        return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
    };
    // The items' indexes sorted by the same compare move as the items themselves would, so equal
    // positions keep their contexts in the order a sort of whole items gives.
    std::vector<uint32_t> order(fPositions.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return before(fPositions[a], fPositions[b]); });
    std::vector<int32_t> positions(order.size());
    std::vector<UnicodeString> contexts(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        positions[i] = fPositions[order[i]];
        contexts[i] = std::move(fContexts[order[i]]);
    }
    fPositions = std::move(positions);
    fContexts = std::move(contexts);
}

std::vector<double> TGeneralPlotDataList::DivisionCounts() const {
    if (plot_divisions <= 0)
        throw std::logic_error("PlotDataList.ComputedDispersion: 0 divisions");
    const auto divisions = static_cast<size_t>(plot_divisions);
    // bounds[i] is the upper bound of division i, kept as a Single.
    std::vector<float> bounds(divisions);
    const double width = static_cast<double>(range_of_words) / static_cast<double>(plot_divisions);
    for (size_t i = 0; i < divisions; ++i)
        bounds[i] = static_cast<float>(width * static_cast<double>(i + 1));

    // Each item goes to the first division whose bound lies above its position. The bounds never
    // fall as i rises when the range is positive; otherwise they are all at or below 0 and no
    // position lies below any of them, so the search finds none either way.
    std::vector<double> counts(divisions, 0.0);
    for (const int32_t item : fPositions) {
        MyYieldProcess();
        const double position = static_cast<double>(static_cast<uint32_t>(item));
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
    return static_cast<float>(DispersionValue(counts, plot_divisions - 1));
}

bool TGeneralPlotDataList::SaveToStream(TQBStream& Stream) {
    version_number = std::max(version_number, kContextVersion);
    try {
        Stream.WriteInt32(-Count());
        if (fPositions.empty())
            return true;
        Stream.WriteInt32(version_number);
        const UnicodeString none;
        for (size_t i = 0; i < fPositions.size(); ++i) {
            Stream.WriteInt32(fPositions[i]);
            WriteAString(Stream, fContexts.empty() ? none : fContexts[i]);
        }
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
        Stream.CheckCountFits(count, MinItemBytes(version), "plot items");

        std::vector<TV2GeneralPlotDataRec> read;
        read.reserve(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i)
            read.push_back(ReadPlotRecord(Stream, version));

        fPositions.reserve(fPositions.size() + read.size());
        for (TV2GeneralPlotDataRec& item : read)
            Add(item.position, std::move(item.context));
        version_number = version;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace phrasel

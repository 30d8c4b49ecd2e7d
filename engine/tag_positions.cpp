/*
 * Holds the tags of a concordance line together with their stream form, and the merged words and
 * tags used while painting. The index accessors test the range first, so a read outside yields a
 * neutral record and a write outside does nothing. Both recolouring overloads feed one template
 * with a colour lookup. Reading parses into locals and commits at the end, so that a short or
 * oversized stream can't leave a half-read line, while saving needs no such step.
 */
#include "engine/tag_positions.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

namespace phrasel {

// ---- TTagPositionsList -----------------------------------------------------------------------

void TTagPositionsList::Clear() {
    extrainfo = TTagPositionsExtraRec();
    fRecords.clear();
}

TTagPositionRec TTagPositionsList::GetTagPositionRec(int32_t index) const {
    if (index >= 0 && index < Count())
        return fRecords[static_cast<std::size_t>(index)];
    TTagPositionRec none;
    none.Settag_number(-1);
    return none;
}

void TTagPositionsList::PutTagPositionRec(int32_t index, const TTagPositionRec& rec) {
    if (index >= 0 && index < Count())
        fRecords[static_cast<std::size_t>(index)] = rec;
}

void TTagPositionsList::SetToZeroLength(int32_t index) {
    if (index >= 0 && index < Count())
        fRecords[static_cast<std::size_t>(index)].Setused_length(0);
}

template <class TColourSource>
void TTagPositionsList::ChangeColoursFrom(std::size_t count, TColourSource colours_of) {
    // Tag numbers are 1-based and the colour source is 0-based: with count 3, numbers 1 to 3 ask
    // for indexes 0 to 2, and 4 leaves its record alone. The lower test matters for 0, which would
    // pass the upper one and then wrap to a huge index at n - 1.
    for (TTagPositionRec& rec : fRecords) {
        const int32_t n = rec.tag_number();
        if (n >= 1 && static_cast<std::size_t>(n) <= count)
            rec.Settag_colours(colours_of(static_cast<std::size_t>(n - 1)));
    }
}

void TTagPositionsList::ChangeColoursTo(const std::vector<TextTagRec>& new_Arr) {
    ChangeColoursFrom(new_Arr.size(), [&](std::size_t i) {
        const TStoredTagRec& tag = new_Arr[i].FromSwapFile;
        return TForeBackColoursArray{tag.foreground_colour(), tag.background_colour()};
    });
}

void TTagPositionsList::ChangeColoursTo(std::span<const TStoredTagRec> new_Arr) {
    ChangeColoursFrom(new_Arr.size(), [&](std::size_t i) {
        return TForeBackColoursArray{new_Arr[i].foreground_colour(), new_Arr[i].background_colour()};
    });
}

bool TTagPositionsList::SaveToStream(TQBStream& Stream) {
    try {
        // A higher version that came from a stream is kept, not lowered. A list read without a
        // header goes from 0 to 1, because it is now written with one. The new version stays in
        // extrainfo even when a write fails.
        extrainfo.Setversion(std::max(extrainfo.version(), kTagPositionsListVersion));
        Stream.WriteBuffer(extrainfo.Bytes(), extrainfo.Size());
        for (const TTagPositionRec& rec : fRecords)
            Stream.WriteBuffer(rec.Bytes(), rec.Size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TTagPositionsList::ReadFromStream(int32_t n, TQBStream& Stream) {
    try {
        const bool with_header = n < 0;
        // Taken in 64 bits: -INT32_MIN does not fit in an Int32.
        const int64_t records = std::llabs(static_cast<int64_t>(n));
        // With n = -2 the stream must still hold 2 * 16 + 64 = 96 bytes, with n = 2 only 32. The
        // test stands before the vector is sized, so a damaged count can't ask for a huge
        // allocation.
        const int64_t head = with_header ? static_cast<int64_t>(kTagPositionsExtraRecSize) : 0;
        if (!Stream.CountFits(records, kTagPositionRecSize) ||
            records * static_cast<int64_t>(kTagPositionRecSize) + head > Stream.BytesLeft())
            Stream.Fail("tag positions: count " + std::to_string(n) + " is larger than the data left");

        // Starting from extrainfo keeps the node position set by the caller when no header is
        // read.
        TTagPositionsExtraRec header = extrainfo;
        if (with_header)
            Stream.ReadBuffer(header.Bytes(), header.Size());
        std::vector<TTagPositionRec> read(static_cast<std::size_t>(records));
        for (TTagPositionRec& rec : read)
            Stream.ReadBuffer(rec.Bytes(), rec.Size());

        if (header.version() == 0) {
            // Old lines did not store whether the search word began with a tag: a tag standing at
            // the node's first character says so.
            for (const TTagPositionRec& rec : read)
                if (rec.tag_position() == header.centre_sw_position())
                    header.Setsearch_word_started_with_Tag(true);
        }
        extrainfo = header;
        // Records already present stay in front. A caller who wants only those of the stream must
        // call Clear before setting centre_sw_position, since Clear zeroes that too.
        fRecords.insert(fRecords.end(), read.begin(), read.end());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- TSortAndTagMergedList -------------------------------------------------------------------

TSortAndTagMergedRec TSortAndTagMergedList::GetMergedRec(int32_t index) const {
    return Inside(index) ? fRecords[static_cast<std::size_t>(index)] : TSortAndTagMergedRec();
}

void TSortAndTagMergedList::PutMergedRec(int32_t index, const TSortAndTagMergedRec& rec) {
    if (Inside(index))
        fRecords[static_cast<std::size_t>(index)] = rec;
}

void TSortAndTagMergedList::SetStringPosition(int32_t index, int32_t value) {
    if (Inside(index))
        fRecords[static_cast<std::size_t>(index)].string_position = value;
}

void TSortAndTagMergedList::SetWordsLength(int32_t index, int32_t value) {
    if (Inside(index))
        fRecords[static_cast<std::size_t>(index)].words_length = value;
}

int32_t TSortAndTagMergedList::IndexOfNonTagCentreSpan() const {
    for (std::size_t i = 0; i < fRecords.size(); ++i)
        if (fRecords[i].span_lugar == 50 && !fRecords[i].isATag)
            return static_cast<int32_t>(i);
    return -1;
}

void TSortAndTagMergedList::SortEm() {
    // A stable sort, so a tag and a word at the same position stay in the order in which they were
    // added.
    std::stable_sort(fRecords.begin(), fRecords.end(),
                     [](const TSortAndTagMergedRec& a, const TSortAndTagMergedRec& b) {
                         return a.string_position < b.string_position;
                     });
}

} // namespace phrasel

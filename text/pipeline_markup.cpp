/*
 * Orders a chunk's section and media tags by their place in the text file and moves the list to
 * and from a stream.
 */
#include "text/pipeline_markup.h"

#include <algorithm>

#include "platform/stream_pieces.h"

namespace phrasel {

void TSectionStartsList::SortSectionTags() {
    std::stable_sort(fItems.begin(), fItems.end(), [](const TSectionTagRec& a, const TSectionTagRec& b) {
        return a.byte_position < b.byte_position;
    });
}

void TSectionStartsList::SaveToStream(TQBStream& stream) const {
    stream.WriteInt32(Count());
    for (const TSectionTagRec& rec : fItems) {
        WriteAString(stream, rec.tag);
        stream.WriteInt64(rec.byte_position);
    }
}

void TSectionStartsList::LoadFromStream(TQBStream& stream) {
    const int32_t count = stream.ReadInt32();
    // Each tag takes at least its count and its position.
    stream.CheckCountFits(count, 12, "section tags");
    // Tags are gathered in a local list and swapped in after the last one, so a throw part-way
    // leaves fItems untouched. They keep the order in which they were saved; loading does not sort
    // them.
    std::vector<TSectionTagRec> items;
    items.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TSectionTagRec rec;
        rec.tag = ReadAString(stream);
        rec.byte_position = stream.ReadInt64();
        if (rec.byte_position < 0)
            throw EStreamError("corrupt section tag: negative byte position");
        items.push_back(std::move(rec));
    }
    fItems.swap(items);
}

} // namespace phrasel

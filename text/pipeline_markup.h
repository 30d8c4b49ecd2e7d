#pragma once
// The markup steps of the pre-processing pipeline, as the buffer processor (text/text_reader.h)
// calls them. The tool's tag handler implements TPipelineMarkupHandler; the processor calls it in
// the pipeline's fixed order of steps:
//   BeginChunk, then as the switches say: HandleOnlyPartsOfText, (header cut: the processor's
//   own), CheckBufferForTextMarkerTags, CheckBufferForTagFileMarkup (exclude),
//   CheckBufferForTagFileMarkup (keep), CheckBufferForTranslationTags,
//   BlankUnwantedTags or MarkUnwantedTags for each ignore-tag pair, CheckBufferForTagFileMarkup
//   (keep, with section positions); (allowed characters and punctuation: the processor's own).
// Every step works in place and never changes the number of characters: removed text becomes
// spaces whose kinds get kKindNotText.
//
// Also here: the section-start list in which the keep step records the section and media tags
// of a chunk with their byte positions in the text file.

#include <cstdint>
#include <vector>

#include "platform/streams.h"
#include "platform/types.h"
#include "text/chunk_offsets.h"
#include "text/search_stats.h"

namespace phrasel {

// Which of the tag file's lists a tag-file scan uses.
enum TTagHandleOperation : uint8_t {
    ttho_keep = 0,
    ttho_exclude = 1,
};

// A section or media tag found in a chunk: its text and its byte position in the text file.
struct TSectionTagRec {
    UnicodeString tag;
    int64_t byte_position = 0;
    bool operator==(const TSectionTagRec&) const = default;
};

// The section and media tags of one chunk, in text order once sorted.
class TSectionStartsList {
public:
    void Add(TSectionTagRec rec) { fItems.push_back(std::move(rec)); }
    void Clear() { fItems.clear(); }
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    const TSectionTagRec& Items(int32_t index) const { return fItems.at(static_cast<size_t>(index)); }
    // Sorts by byte position; tags at the same position keep their order.
    void SortSectionTags();

    // Stream form: Int32 count, then per tag a counted string and an Int64 byte position.
    // LoadFromStream throws EStreamError on a short or corrupt list and leaves the list as it was.
    void SaveToStream(TQBStream& stream) const;
    void LoadFromStream(TQBStream& stream);

    bool operator==(const TSectionStartsList&) const = default;

private:
    std::vector<TSectionTagRec> fItems;
};

// The chunk being prepared, as the markup steps see it.
struct TMarkupChunk {
    char16_t* text = nullptr;
    uint16_t* kinds = nullptr; // characters + 2 entries, the last two 0
    int32_t characters = 0;
    // The chunk's number in its text (0 first) and whether it is the text's last chunk (a window
    // counts as a text's only chunk).
    int32_t chunk_number = 0;
    bool last_chunk = true;
    // The text counts as UTF-16 for the lists it feeds (a UTF-16 or HTML text, or one converted
    // from UTF-8); the buffer itself is always UTF-16.
    bool use_unicode = false;
    // The byte of the text file where the chunk starts, and the byte of each character: a tag's
    // position in the file is offsets->ByteOffset(its index).
    int64_t file_byte_pos = 0;
    const TChunkOffsets* offsets = nullptr;
    // Where the keep step records section and media tags, and where the text-marker step counts
    // the markers it finds (in the marker order sentence start .. section end).
    TSectionStartsList* section_starts = nullptr;
    TTagsFoundArray* markers_found = nullptr;
    // Whether the text-marker step finds sentence ends from punctuation where a marker says so:
    // not for a chunk whose tool needs only its words (the kinds of every character but the
    // sentence-ending ones are the same either way).
    bool sentence_ends_wanted = true;
};

class TPipelineMarkupHandler {
public:
    virtual ~TPipelineMarkupHandler() = default;

    // ---- What the handler's settings say, read once per text ----
    // Only parts of each text are read (select-within settings).
    virtual bool HandlingOnlyPartsOfText() const = 0;
    // The keep list holds media tags / section tags.
    virtual bool HasMediaTags() const = 0;
    virtual bool HasSectionTags() const = 0;
    // The ignore-tag delimiters: six start characters, then their six end characters (0: none).
    virtual UnicodeString UnwantedTags() const = 0;
    // A hash of every list and setting of the handler that changes what its steps write, so that
    // a prepared chunk kept on disk is not used after they change.
    virtual uint64_t MarkupFingerprint() const = 0;

    // ---- The steps, per chunk ----
    // Called before the steps of each chunk (also when no step runs).
    virtual void BeginChunk(const TMarkupChunk& chunk) = 0;
    // Blanks every part of the chunk outside the wanted sections; True when it blanked any.
    virtual bool HandleOnlyPartsOfText(char16_t* text, uint16_t* kinds, int32_t characters) = 0;
    // Writes the text-marker kinds and counts the markers found.
    virtual void CheckBufferForTextMarkerTags(char16_t* text, uint16_t* kinds, int32_t characters) = 0;
    // Exclude: blanks each excluded tag with its content. Keep: marks each kept tag's kinds and,
    // when storing_section_positions, records section and media tags in the chunk's list.
    // span_limit is the most characters a tag may span.
    virtual int32_t CheckBufferForTagFileMarkup(TTagHandleOperation operation, bool storing_section_positions,
                                                char16_t* text, uint16_t* kinds, int32_t span_limit,
                                                int32_t characters) = 0;
    // Replaces each entity tag's long form by its short form and spaces; the number replaced.
    virtual int32_t CheckBufferForTranslationTags(char16_t* text, uint16_t* kinds, int32_t characters) = 0;
    // The ignore tags delimited by switch_on .. switch_off: blanked (text and kinds), or marked
    // (delimiters become the tag symbols, kinds get kKindNotText, the text between stays).
    virtual void BlankUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                                   int32_t characters, int32_t span_limit) = 0;
    virtual void MarkUnwantedTags(char16_t switch_on, char16_t switch_off, char16_t* text, uint16_t* kinds,
                                  int32_t characters, int32_t span_limit) = 0;
};

} // namespace phrasel

#pragma once
// Prepared buffers for the matcher and search-loop tests, made without the reading pipeline: the
// text is classified under US English, and markup is written into the kinds the way
// pre-processing writes it.

#include <cstdint>
#include <vector>

#include "platform/charkinds.h"
#include "platform/types.h"
#include "text/matcher.h"
#include "text/search_words.h"

namespace phrasel::testing {

class TTestBuffer {
public:
    TTestBuffer() = default;
    // Text in which every "<...>" is a marked ignore tag: its delimiters become the tag symbols
    // and all its characters get the not-text kind.
    explicit TTestBuffer(UnicodeStringView text) { Add(text); }

    TTestBuffer& Add(UnicodeStringView text) {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == u'<') {
                const size_t close = text.find(u'>', i);
                if (close != UnicodeStringView::npos) {
                    Append(kSymTagStart, kKindNotText);
                    for (size_t j = i + 1; j < close; ++j)
                        Append(text[j], kKindNotText);
                    Append(kSymTagEnd, kKindNotText);
                    i = close;
                    continue;
                }
            }
            uint16_t kind = 0;
            GetStringTypeExNT2000(0x0409, &text[i], 1, &kind);
            Append(text[i], kind);
        }
        return *this;
    }
    // A text-marker tag of marker n (14 sentence start ... 21 section end).
    TTestBuffer& AddMarker(UnicodeStringView tag, int32_t n) {
        for (size_t i = 0; i < tag.size(); ++i)
            Append(tag[i], i == 0 ? static_cast<uint16_t>(kKindMarkerFirst + n) : kKindMarkerRest);
        return *this;
    }
    // Characters with a kind of their own.
    TTestBuffer& AddWithKind(UnicodeStringView text, uint16_t kind) {
        for (char16_t c : text)
            Append(c, kind);
        return *this;
    }

    const UnicodeString& Text() const { return fText; }
    int32_t Characters() const { return static_cast<int32_t>(fText.size()); }
    // The kinds with their two closing zero entries.
    std::vector<uint16_t>& Kinds() {
        fKindsWithEnd = fKinds;
        fKindsWithEnd.push_back(0);
        fKindsWithEnd.push_back(0);
        return fKindsWithEnd;
    }
    TScanBuffer Scan() {
        std::vector<uint16_t>& k = Kinds();
        return TScanBuffer{fText.c_str(), k.data(), Characters(), static_cast<int32_t>(k.size())};
    }

private:
    void Append(char16_t c, uint16_t kind) {
        fText.push_back(c);
        fKinds.push_back(kind);
    }

    UnicodeString fText;
    std::vector<uint16_t> fKinds;
    std::vector<uint16_t> fKindsWithEnd;
};

inline ignore_tag_type AngleTags() {
    ignore_tag_type tags;
    tags.starts[0] = u'<';
    tags.ends[0] = u'>';
    return tags;
}

// A typed search word parsed as a run parses it (angle-bracket tags, US English).
inline new_search_word_format_rec ParsedWord(UnicodeStringView typed) {
    return ParseTypedSearchWord(typed, AngleTags(), 0x0409, false);
}

inline TSearchPattern PatternOf(const new_search_word_format_rec& item) {
    const bool cs = (item.flags & kSFCaseSensitive) != 0;
    const UnicodeString& u = cs ? item.copies[unchanged_copy] : item.copies[upper_copy];
    const UnicodeString& l = cs ? item.copies[unchanged_copy] : item.copies[lower_copy];
    const UnicodeString& t = cs ? item.copies[unchanged_copy] : item.copies[title_copy];
    return TSearchPattern(u, l, t, static_cast<int32_t>(item.search_text.size()), cs,
                          (item.flags & kSFWordStart) != 0, (item.flags & kSFWordEnd) != 0);
}

} // namespace phrasel::testing

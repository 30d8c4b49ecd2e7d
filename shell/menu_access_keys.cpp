// Menu access keys (shell/menu_access_keys.h).

#include "shell/menu_access_keys.h"

#include <optional>
#include <set>

#include "shell/menu_model.h"

namespace phrasel {

namespace {

bool MayBeKey(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

char16_t Folded(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// The position in the caption without marks of the letter its own '&' marks.
std::optional<size_t> OwnKeyPosition(UnicodeStringView caption) {
    size_t plain = 0;
    for (size_t i = 0; i < caption.size(); ++i, ++plain) {
        if (caption[i] != u'&')
            continue;
        if (i + 1 < caption.size() && caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        if (i + 1 < caption.size() && MayBeKey(caption[i + 1]))
            return plain;
        --plain; // a '&' before nothing that can be a key marks nothing
    }
    return std::nullopt;
}

// The plain text with '&' doubled and the mark before position key (when given).
UnicodeString Marked(UnicodeStringView plain, std::optional<size_t> key) {
    UnicodeString text;
    text.reserve(plain.size() + 4);
    for (size_t i = 0; i < plain.size(); ++i) {
        if (key && *key == i)
            text += u'&';
        if (plain[i] == u'&')
            text += u'&';
        text += plain[i];
    }
    return text;
}

} // namespace

std::vector<UnicodeString> CaptionsWithAccessKeys(const std::vector<UnicodeString>& captions) {
    const size_t n = captions.size();
    std::vector<UnicodeString> plain(n);
    std::vector<std::optional<size_t>> key(n);
    std::set<char16_t> used;
    // The captions' own keys first, each while it is free.
    for (size_t i = 0; i < n; ++i) {
        plain[i] = StripHotKeys(captions[i]);
        const std::optional<size_t> own = OwnKeyPosition(captions[i]);
        if (own && used.insert(Folded(plain[i][*own])).second)
            key[i] = own;
    }
    // Then, in menu order, the first free initial of a word, else any free letter or digit.
    for (size_t i = 0; i < n; ++i) {
        if (key[i])
            continue;
        const UnicodeString& text = plain[i];
        for (int pass = 0; pass < 2 && !key[i]; ++pass)
            for (size_t p = 0; p < text.size(); ++p) {
                const bool initial = p == 0 || !MayBeKey(text[p - 1]);
                if (!MayBeKey(text[p]) || (pass == 0 && !initial))
                    continue;
                if (used.insert(Folded(text[p])).second) {
                    key[i] = p;
                    break;
                }
            }
    }
    std::vector<UnicodeString> marked;
    marked.reserve(n);
    for (size_t i = 0; i < n; ++i)
        marked.push_back(Marked(plain[i], key[i]));
    return marked;
}

char16_t AccessKeyOf(UnicodeStringView caption) {
    const std::optional<size_t> own = OwnKeyPosition(caption);
    return own ? Folded(StripHotKeys(caption)[*own]) : char16_t{0};
}

} // namespace phrasel

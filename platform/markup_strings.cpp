/*
 * Strips angle-bracket spans from text and tells whether there are any.
 */
#include "platform/markup_strings.h"

namespace phrasel {

UnicodeString WithoutMarkup(UnicodeStringView text) {
    UnicodeString result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u'<') {
            const size_t close = text.find(u'>', i + 1);
            if (close != UnicodeStringView::npos) {
                // The span runs to the first '>', whatever lies between: "a<b<c>d" gives "ad".
                i = close + 1;
                continue;
            }
            // With no '>' left, no later '<' can be closed either, so the rest is copied whole.
            result.append(text.substr(i));
            break;
        }
        result.push_back(text[i]);
        ++i;
    }
    return result;
}

bool ContainsMarkup(UnicodeStringView text) {
    const size_t open = text.find(u'<');
    // Testing the first '<' is enough: a '>' after a later one also follows the first.
    return open != UnicodeStringView::npos && text.find(u'>', open + 1) != UnicodeStringView::npos;
}

}  // namespace phrasel

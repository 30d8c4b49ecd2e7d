#pragma once
// Text with its angle-bracket markup taken out, for the places that show or compare a word or a
// line without the tags it was found with (collocates, the search word of a line, cleaned lines).

#include "platform/types.h"

namespace phrasel {

// text without every span from a '<' to the next '>' (both included). A '<' that no '>' follows
// is kept with the text after it: it is not markup, only a character.
UnicodeString WithoutMarkup(UnicodeStringView text);

// True when text holds a '<' that a '>' follows, so that WithoutMarkup would change it.
bool ContainsMarkup(UnicodeStringView text);

}  // namespace phrasel

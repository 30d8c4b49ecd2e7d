#pragma once
// Menu access keys: the captions of one menu, each given a key ('&' before one of its letters or
// digits) that no other caption of that menu has, so that every command can be reached from the
// keyboard. A caption's own key is kept when it is free; the others take the first free initial
// of a word, then any other free letter or digit. Keys are told apart without regard to case;
// only ASCII letters and digits are used (a caption with none, or none free, gets no key).
// Captions are in the menu model's form: '&' marks the key, "&&" is a plain '&'.

#include <vector>

#include "platform/types.h"

namespace phrasel {

// The captions in the same order, each with its key marked.
std::vector<UnicodeString> CaptionsWithAccessKeys(const std::vector<UnicodeString>& captions);

// The key a caption marks, in lower case; 0 when it marks none.
char16_t AccessKeyOf(UnicodeStringView caption);

} // namespace phrasel

#pragma once
// The least the concordance needs of a word list used as a reference corpus: how many entries it
// has, where a word is (not case-sensitive) and the rank of each entry in frequency order. The
// word-list document implements it; the concordance holds a plain pointer to it.

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace phrasel {

class TWordlistFace {
public:
    virtual ~TWordlistFace() = default;

    // The number of entries of the word list.
    virtual int32_t Count() const = 0;
    // The index of word in the list, compared without case; -1 when it is not there.
    virtual int32_t Find_WordStr(UnicodeStringView word) = 0;
    // The rank of each entry in frequency order, indexed like the entries (empty until computed).
    virtual const std::vector<int32_t>& RankOrders() const = 0;
};

} // namespace phrasel

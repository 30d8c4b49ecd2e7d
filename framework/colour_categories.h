#pragma once
// Colour categories: conditions on a list's columns that colour the rows that meet them.
//
// To be completed with the colour categories: only the shape of the condition list is here so far,
// so that the lists can declare the categorising operation.

#include <array>
#include <vector>

namespace phrasel {

struct TColourCategoryRec {};

// The categories, each a pair of conditions.
using TColourCategoryRecArrayArray = std::vector<std::array<TColourCategoryRec, 2>>;

} // namespace phrasel

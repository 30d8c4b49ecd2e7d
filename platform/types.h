#pragma once
// Basic types shared by every layer of Phrasel.

#include <cstdint>
#include <string>
#include <string_view>

namespace phrasel {

// All text inside the program is UTF-16.
using UnicodeString = std::u16string;
using UnicodeStringView = std::u16string_view;
// 8-bit text as it stands in a file or a record, in some code page.
using AnsiString = std::string;

// Date-time: days since 1899-12-30, the fraction is the time of day.
using TDateTime = double;

// List-type numbers (small integers naming the kind of a result list).
using TListType = int32_t;
// The list type of no list (a page or header that names none).
inline constexpr TListType kNoListType = 25;
// Tool numbers (1 this tool, 4 the controller, 21 none).
using TToolType = int32_t;

} // namespace phrasel

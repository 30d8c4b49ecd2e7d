#pragma once
// Filters of the file dialogs, by tool: plain texts of "description|pattern" pairs joined by '|'
// ("Concordance files (*.conc)|*.conc|All files (*)|*"), the filter index of an extension, and
// the tool table they are made from. QtNameFilters turns such a filter into Qt's list of name
// filters; SetUpFileDialog (ui/file_dialogs.h) prepares a dialog with them.

#include <cstdint>
#include <vector>

#include "platform/tool_names.h"
#include "platform/types.h"

namespace phrasel {

// List types looked at when a tool's patterns are gathered.
inline constexpr TListType kLastFilterListType = 42;

// The extension (with its dot) of a tool's main results files.
UnicodeString ToolDefaultExtension(TToolType tool);
// The tool whose results a list type belongs to.
TToolType ToolTypeFromListType(TListType type);
// An extension as a dialog's default suffix: without leading '*' and '.'.
UnicodeString CorrectedDefaultExt(UnicodeStringView extension);

// "<tool> files (*.ext)|*.ext|All files (*)|*".
UnicodeString SaveFilterForTool(TToolType tool);
// The tool's own extension and those of every list type of the tool, then batch archives, text
// files and all files.
UnicodeString OpenFilterForTool(TToolType tool);
// The 1-based number of the first parenthesised group of the filter whose text (from the end of
// the group before it up to and including its ')') holds the extension; the number of groups + 1
// when none does.
int32_t FilterIndexForExtension(UnicodeStringView extension, UnicodeStringView filter);

// The filter's pairs as Qt name filters: "description (pattern pattern)", one per pair.
std::vector<UnicodeString> QtNameFilters(UnicodeStringView filter);

} // namespace phrasel

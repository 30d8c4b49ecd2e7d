#pragma once
// The tool shell's way to the word cloud: what the grid's word-cloud command calls.

#include "platform/types.h"

namespace phrasel {

class TQBAdvStringGrid;
class TFormWordCloud;
class TFormWordCloudOptions;

// The grid's word-cloud command: the window (and the options dialog) made on first use and kept;
// the list's read position reset; when options are wanted and the list's cloud takes a data
// column, the options are shown and anything but OK stops; then the window shows the cloud of the
// list, captioned with the list's name and file. The windows are returned for tests.
struct TWordCloudForms {
    TFormWordCloud* window = nullptr;
    TFormWordCloudOptions* options = nullptr;
};
TWordCloudForms& WordCloudForms();
bool ShowWordCloud(TQBAdvStringGrid& grid, bool options_wanted, UnicodeStringView list_name,
                   UnicodeStringView file_name);
// Closes and frees the kept windows (at shutdown, and between tests).
void FreeWordCloudForms();

} // namespace phrasel

#pragma once
// What the headless grid needs of the layers around it, as small interfaces installed by them:
// the window that shows the grid (repaints, cursor, focus, text measuring), the outputs that
// later layers bring (printing, preview, clipboard, the save-as dialog and exports, the columns
// dialog) and the application (help, closing the main window). Without a port the grid works
// headless: an output command whose port is missing does nothing.

#include <cstdint>

#include "grid/grid_input.h"
#include "platform/types.h"

namespace phrasel {

class TQBAdvStringGrid;

// A font as the grid names it: typeface, point size and style.
struct TGridFont {
    UnicodeString name = u"DejaVu Sans";
    int32_t size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const TGridFont&) const = default;
};

// The window showing the grid.
class TGridViewPort {
public:
    virtual ~TGridViewPort() = default;
    // The grid's look changed: repaint what is visible.
    virtual void Invalidate() {}
    virtual void SetCursor(TGridCursor /*cursor*/) {}
    virtual void FocusGrid() {}
    // The height in pixels of text in that font.
    virtual int32_t TextHeight(const TGridFont& font, UnicodeStringView /*text*/) {
        return font.size * 4 / 3;
    }
    // The grid's widths were just set from the list's headings: a window that measures text
    // widens what cuts a heading word.
    virtual void FitColumnsToHeadings() {}
};

// The save-as formats of the export commands.
enum class TGridExportFormat : uint8_t { Text = 0, XML = 1, Excel = 2, RTF = 3 };

// Printing, preview, clipboard, exports and the columns dialog.
class TGridOutputPort {
public:
    virtual ~TGridOutputPort() = default;
    virtual void Print(TQBAdvStringGrid& grid) = 0;
    virtual void PrintPreview(TQBAdvStringGrid& grid) = 0;
    // An open preview draws its pages again (a column width changed).
    virtual void RerenderPrintPreview(TQBAdvStringGrid& grid) = 0;
    virtual void CopyToClipboard(TQBAdvStringGrid& grid) = 0;
    // The save-as dialog opened with that format, then the export in the format the user chose
    // there to the chosen file (TGridExporter::Export, grid/grid_export.h).
    virtual void SaveAsAndExport(TQBAdvStringGrid& grid, TGridExportFormat format) = 0;
    // The columns dialog: non-modal on its layout page, or modal on its computing page.
    virtual void ShowColumnsDialog(TQBAdvStringGrid& grid, bool computing_page) = 0;
};

// The application around the grid.
class TGridApplicationPort {
public:
    virtual ~TGridApplicationPort() = default;
    // Shows help topic help_context.
    virtual void ShowHelp(TQBAdvStringGrid& grid, int32_t help_context) = 0;
    virtual void CloseMainForm() = 0;
};

} // namespace phrasel

#pragma once
// The main window's display, typing and status handlers: what a cell shows beyond what its list
// made (On_DataTweak: the looks of a concordance line's words and tags, blank zero counts of the
// collocates), what the status bar's panels say, how a text typed in the type-in box finds a row,
// the key modes, growing and shrinking rows, the space key's blanking, Escape, the printer and
// save-as settings the grids ask for and the text form of a timeline cell.
//
// Positions: a concordance line's merged records (engine/tag_positions.h) hold 1-based
// string_position; the runs made from them (framework/extra_fonts.h) are 1-based and inclusive.
//
// Every grid handler does nothing unless the grid shows a list of the open document. What the
// handlers need of the window comes through TDisplayWindow, which the main window implements and
// tests fake.

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/conc_document.h"
#include "engine/tag_positions.h"
#include "framework/extra_fonts.h"
#include "grid/result_grid.h"
#include "platform/settings_records.h"
#include "platform/timeline_data.h"
#include "platform/types.h"

namespace phrasel {

// The colours of a line's words by what they are: colours 1 to 6 are the base colours, 7 to 12
// the same words' colours on a highlighted (selected) row; pair n/n+6 with its typeface (2 bold,
// 4 italic, 8 underlined).
struct TLineLooks {
    std::array<TColor, 13> colours{};
    std::array<uint8_t, 7> typefaces{};
    // Markup that is no tag-file tag (tag number 1024).
    TColor tag_text = 0;
    TColor tag_background = 0;
};
// The looks of a new installation: the node (and a highlighted collocate) dark red and bold,
// context words teal, the word of the first sort stage green, of the other stages blue, markup
// grey.
TLineLooks DefaultLineLooks();
// The colour pair of a word's category (1 context word, 2 highlighted collocate, 3 node, 4..6 the
// word a sort stage compares): 6, 3, 3, 4, 5, 5; 0 for any other.
int32_t ColourPairOfCategory(uint8_t category);

// The looks of a concordance line's words and tags, sorted by start. base: the line's own look
// (its backgrounds are kept). collocate_highlighted: the concordance highlights a collocate, and
// only it and the node are coloured. A tag-file tag whose saved tag is not to be coloured
// (sem_colorir) adds nothing; a tag colouring the word after it colours that word instead; markup
// that is not shown (taken out of the line's text) adds nothing of its own.
std::vector<TExtraFontRec> BuildLineExtraFonts(const std::vector<TSortAndTagMergedRec>& merged,
                                               const TarrayOfSavedTags& saved_tags, bool collocate_highlighted,
                                               const TLineLooks& looks, const TExtraFontRec& base);

// The text of a timeline cell: "n words in the file. Plot positions (Hits,Words):" and then every
// period's pair "(hits,words)", comma-separated; with limit >= 0, at most limit pairs and " (etc.)"
// when more were left out.
UnicodeString TimelineDataAsString(const TTimeLineDataRec& data, int32_t limit = -1);

// The lines per row after growing or shrinking by two, kept within 2..10 (a row already at the
// bound stays).
int32_t GrownLinesPerRow(int32_t lines, bool growing);

// The entries panel's text: "1 entry" for one, else "n entries".
UnicodeString EntriesText(int32_t count);

// The panels a grid's status report sets and their texts: panel 0 the entries (EntriesText), 1
// the row number, and the text in panel 2, 3 or 8 for kind 2, 3 or 8.
std::vector<std::pair<int32_t, UnicodeString>> GridStatusPanels(int32_t row, int32_t kind, UnicodeStringView text,
                                                                int32_t count);

// The list index the typed text finds in a grid of the kind of display, searching from list row
// from_row: concordance lines and source files by their position search (the nearest entry when
// nothing matches), clusters by it too (nowhere when nothing matches), plot, patterns and
// collocates by their word (the nearest entry when absent). -1 when nothing is found.
int32_t TypeInFoundIndex(TQBBaseDataClass& list, grid_alternatives kind, UnicodeStringView text, bool case_sensitive,
                         int32_t from_row);
// Moves the grid to a found list index: its row becomes the current one, scrolled so that it stands
// eleven rows below the top when it lies beyond the twelfth row.
void SelectTypeInRow(TQBAdvStringGrid& grid, int32_t index);

// The captions of the tool bar's two tag-hiding buttons: "Show tag-file tags" while the document
// hides them (display option bit 0), else "Hide tag-file tags"; the same for the undefined tags
// (hide option bit 0).
struct TTagHidingCaptions {
    UnicodeString tagfile_tags;
    UnicodeString undefined_tags;
    bool operator==(const TTagHidingCaptions&) const = default;
};
TTagHidingCaptions TagHidingCaptions(uint8_t display_options, uint8_t hide_options);

// The log line of a colour or font change of a concordance word: "colour change to <colour> on
// <background>, x = <number>", with a word "; word = <word>; pos= <position>; starts= <start>;
// ends= <end>". Empty when the number is -1 (nothing to log).
UnicodeString ColourOrFontChangeLogLine(const TColourOrFontChange& change);

// The controller's acknowledgement (its code 701) that a routine clears and then waits for.
class TControllerAcknowledgement {
public:
    // Seconds from any fixed point; steady.
    using TClock = std::function<double()>;

    void Clear() { fDone = false; }
    void Set() { fDone = true; }
    bool Done() const { return fDone; }
    // Yields to the event loop until the acknowledgement comes or limit_seconds have passed; with
    // no controller running nothing would answer, so it does not wait. True when acknowledged.
    bool WaitTillDone(double limit_seconds, bool controller_running, const TClock& clock = {});

private:
    bool fDone = false;
};

// Escape while long work runs or not: asks whether to stop and, while nothing is being stopped,
// whether to finish the work first; the stop level becomes 2 when the user wants it to stop.
void EscapeStop();

// What the handlers need of the window.
class TDisplayWindow {
public:
    virtual ~TDisplayWindow() = default;
    virtual T_WholePhraselHolder* Document() = 0;
    virtual bool GridShowsDocumentList(TQBAdvStringGrid& grid) = 0;
    virtual void SetStatusPanelText(int32_t /*panel*/, UnicodeStringView /*text*/) {}
    // A menu item's check mark (the menus follow).
    virtual void SetMenuItemChecked(int32_t /*command*/, bool /*checked*/) {}
    virtual void ShowToolbar(bool /*show*/) {}
    virtual TLineLooks LineLooks() { return DefaultLineLooks(); }
    // After a change of what the lines show: the menus and pages again.
    virtual void RefreshToolState(bool /*after_new_data*/) {}
    // The tool bar's tag-hiding buttons take these captions.
    virtual void SetTagHidingCaptions(const TTagHidingCaptions& /*captions*/) {}
};

class TDisplayHandlers {
public:
    explicit TDisplayHandlers(TDisplayWindow& window) : fWindow(window) {}

    // Gives the grid the display, typing and status handlers (overwriting what it had).
    void WireDisplayHandlers(TQBAdvStringGrid& grid);

    // ---- The handlers, by event ----
    void ConcordanceDataTweak(TQBAdvStringGrid& grid, int32_t column, int32_t row, bool text_only,
                              drawgrid_data_rec& d);
    void CollocatesDataTweak(TQBAdvStringGrid& grid, int32_t column, drawgrid_data_rec& d);
    void ShowGridStatus(int32_t row, int32_t kind, UnicodeStringView text, int32_t count);
    // The grid's current cell reported again (its entries, row and cell text), as after a move:
    // a sort or other long work leaves its progress in the entries and row panels.
    void ShowCurrentCellStatus(TQBAdvStringGrid& grid);
    // The timeline grid's overall record: the timeline list's record of row 0.
    void TimelineDataTweak(TQBAdvStringGrid& grid);
    // The space key on the concordance grid toggles blanking (consumed); other keys are not.
    bool TypedKeyPreFiltered(TQBAdvStringGrid& grid, uint16_t key);
    void KeyPressModeChanged(TKeyPressMode mode);
    void GrowOrShrink(TQBAdvStringGrid& grid, bool growing);
    void ToggleShowRawNumbers(TQBAdvStringGrid& grid);
    int32_t GetSaveAsCharacters();
    void SetSaveAsCharacters(int32_t n);
    // The type-in box's text changed: the grid's row of the text (with a document open, a grid
    // showing its list and a text).
    void EditTypingChange(TQBAdvStringGrid& grid, UnicodeStringView text, bool case_sensitive);
    // Commands 100 (tag-file tags) and 117..121 (undefined tags, sentences, paragraphs, headings,
    // sections): the document's hiding of that markup toggled and the grid repainted. True when the
    // command was one of them and a document is open.
    bool ToggleTagHiding(int32_t command, TQBAdvStringGrid* grid);
    // The tag-hiding buttons' captions by the open document's hiding (the defaults without one).
    void ShowTagHidingCaptions();
    // The plot's step buttons (status panels 6 and 7: step -1 and +1): the plot grid moves to the
    // next plotted line in that direction and panel 8 shows its hit's context.
    void StepPlotContext(TQBAdvStringGrid& plot_grid, int32_t step);

private:
    TDisplayWindow& fWindow;
};

} // namespace phrasel

#pragma once
// The source-text display's rules, without widgets: what a double click on a result cell does
// (by list type and column), when a tall concordance row may re-read its source text (and the
// questions about a missing one), which files open in the browser, the lines of the ".??_srt"
// companion files around a line's tag text, where in a text its hits and its markup lie, how a
// large text is loaded around the hit first, and the two forms the shown text is saved in.
//
// Positions: a concordance line's byte_position is a byte offset in its file (the byte-order mark
// included); the view counts UTF-16 characters from the first character after the mark. The map
// from one to the other comes from the reader's offset map (TSourceText::DecodeFrom), never from
// arithmetic on the bytes.
//
// Loading a large text (TSourceTextLoader): the first piece is a window of characters around the
// hit, so that the hit shows at once; the rest follows in pieces, alternately after the window and
// before it, each piece beginning at a character's start, until the whole text is in.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "text/modify_source_texts.h"

namespace phrasel {

class TConcordanceList;
class TTMSStylableForm;

// ---- Double clicks -------------------------------------------------------------------------------

enum class TDoubleClickAction : uint8_t {
    None,
    EditSetColumn,      // the set-column editor
    HighlightCollocate, // the collocate (or pattern word) highlighted in the lines
    SourceTexts,        // the line's text in the source-text page
    PlayMedia,          // the line's media tag played
    OpenLineFile,       // the line's source file (its full name) in a viewer
    OpenPlotFile,       // the plot row's file in a viewer
    DispersionDetails,  // the positions of the plot row's hits in a small list
    RelatedClusters,    // the related clusters of a cluster row in a small list
    OpenListedFile,     // the source-file list's file in a viewer
};

// The list types whose cells a double click acts on.
inline constexpr int32_t kDblClickCollocates = 5;
inline constexpr int32_t kDblClickConcordance = 10;
inline constexpr int32_t kDblClickPlot = 12;
inline constexpr int32_t kDblClickClusters = 13;
inline constexpr int32_t kDblClickPatterns = 14;
inline constexpr int32_t kDblClickSourceFiles = 17;

// What a double click on a data cell does. column: the column's original number (1-based);
// collocates_have_set_column: the collocate list has a set column; overall_plot_row: the plot row
// is the overall row (which has no file of its own).
TDoubleClickAction DoubleClickActionOf(int32_t list_type, int32_t column, bool collocates_have_set_column,
                                       bool overall_plot_row);

// The lines of a related-clusters cell: the text upper-cased (under lcid), split at each comma,
// the empty pieces left out, sorted.
std::vector<UnicodeString> RelatedClusterLines(UnicodeStringView cell_text, uint32_t lcid);

// The lines of a dispersion list: each plotted hit's word position as decimal text, in ascending
// order of position.
std::vector<UnicodeString> DispersionLines(std::vector<int32_t> word_positions);

// ---- Re-reading tall rows ------------------------------------------------------------------------

// At most this many questions about a missing source file are asked per list.
inline constexpr int32_t kMissingSourceQuestions = 3;

// Whether a tall row may re-read its line from the source file: the file exists and the line
// holds fewer than 5000 characters. When the file is missing and fewer than three questions were
// asked, ask(attempt, 3) is asked with attempt = questions so far + 1, and every question counts
// (whatever the answer), so that a "no" is not asked again at every repaint.
bool SourceFileNeededAndAvailable(bool file_exists, int32_t line_chars, int32_t& questions_asked,
                                  const std::function<bool(int32_t attempt, int32_t most)>& ask);

// ---- Opening a file ------------------------------------------------------------------------------

// The file's extension, upper-cased, is exactly one of .HTML, .HTM and .XML.
bool IsBrowserFileExtension(UnicodeStringView file_name);

// Opens a file in a viewer: an HTML or XML file, after the question (Yes), with the desktop's
// program for it; any other file (and an HTML or XML file on No) with the desktop's program for
// text. The file goes to the desktop as one local file, never through a shell.
void OpenFileInViewer(TTMSStylableForm* owner, UnicodeStringView file_name);

// ---- Companion files -----------------------------------------------------------------------------

// A companion file is loaded whole only when it is no larger than this.
inline constexpr int64_t kLargestCompanionFile = 64 * 1024 * 1024;
// Characters taken from a companion file for its line, and how far before the found text they
// may begin (five steps of ten).
inline constexpr int32_t kCompanionLineChars = 200;
inline constexpr int32_t kCompanionStep = 10;
inline constexpr int32_t kCompanionSteps = 5;

// The companion files of a source text: the files in its folder named as the text (without its
// extension) with an extension of the form ".??_srt" (two characters, then "_srt" in any case),
// sorted by name. Links and what is not a regular file are left out.
std::vector<UnicodeString> CompanionFilesOf(UnicodeStringView source_file);

// The 1-based position a companion line begins at for text found at the 1-based position found:
// lowered by ten up to five times while above 1, and never below 1.
int32_t CompanionLineStart(int32_t found);

// The line of one companion file: its extension, a tab and the 200 characters from the line
// start, when tag_text occurs in text; nothing when it does not (or tag_text is empty).
std::optional<UnicodeString> CompanionLine(UnicodeStringView extension, UnicodeStringView text,
                                           UnicodeStringView tag_text);

// The lines of every companion file of source that holds tag_text (8-bit files read in codepage).
// A file that cannot be read is left out and named in *skipped.
std::vector<UnicodeString> CompanionLines(UnicodeStringView source_file, UnicodeStringView tag_text,
                                          uint16_t codepage, std::vector<UnicodeString>* skipped = nullptr);

// ---- Saving the shown text -----------------------------------------------------------------------

enum class TSourceTextSaveKind : uint8_t { PlainText, RichText };

// ".rtf" (any case) saves rich text; any other name plain text.
TSourceTextSaveKind SaveKindOfName(UnicodeStringView file_name);

// A stretch of the shown text with its own look (a hit, or markup).
struct TShownRun {
    int32_t start = 0;
    int32_t length = 0;
    TColor colour = 0;
    TColor background = 0x00FFFFFF;
    bool bold = false;
};

// The shown text as an RTF document: the text in the font, the runs (sorted, not overlapping) in
// their colours; lines end at each line feed.
std::string SourceTextAsRtf(UnicodeStringView text, const std::vector<TShownRun>& runs, UnicodeStringView font,
                            int32_t point_size);

// The shown text as a plain-text file: UTF-16 little-endian with its mark, lines ending CR LF.
std::string SourceTextAsPlainText(UnicodeStringView text);

// ---- Hits and markup in a text -------------------------------------------------------------------

// A stretch of characters of the text (0-based, from the first character after the mark).
struct TCharSpan {
    int32_t start = 0;
    int32_t length = 0;
    bool operator==(const TCharSpan&) const = default;
};

// The spans of markup in text: from an opening mark to the next closing mark, at most span_limit
// characters long (0: no limit); an opening mark without its close within the limit is no markup.
std::vector<TCharSpan> MarkupSpans(UnicodeStringView text, char16_t opening, char16_t closing, int32_t span_limit);

// The text with the spans left out, and for each character kept its position in text.
struct TTextWithoutSpans {
    UnicodeString text;
    std::vector<int32_t> kept_from;
};
TTextWithoutSpans TextWithoutSpans(UnicodeStringView text, const std::vector<TCharSpan>& spans);

// A hit of a concordance line in its source file, in bytes.
struct TByteHit {
    int64_t byte_position = 0;
    int32_t characters = 0;
    bool operator==(const TByteHit&) const = default;
};

// The hits of the lines of list whose file is filename_num, in order of position, each once.
std::vector<TByteHit> HitsOfFile(TConcordanceList& list, int32_t filename_num);

// ---- Loading a text ------------------------------------------------------------------------------

// A decoded piece of the text and where it goes.
struct TSourcePiece {
    UnicodeString text;
    // The piece goes before what is loaded (else after it).
    bool before = false;
    // The piece's first character, counted from the first piece's first character (negative for
    // a piece before it).
    int64_t first_char = 0;
};

class TSourceTextLoader {
public:
    // The whole text is read but only pieces of about piece_chars characters are decoded at once;
    // a text no longer than first_window_bytes is one piece.
    static constexpr int32_t kPieceChars = 256 * 1024;
    static constexpr int64_t kFirstWindowBytes = 1 << 20;

    // Loads the file (8-bit texts in codepage); false with *error naming the file and the problem.
    bool Load(UnicodeStringView file_name, uint16_t codepage, UnicodeString* error);
    // Takes text already read (tests, and the loader's own Load).
    void Take(TSourceText text);

    // The first piece: the whole text when small, else a window around the byte position (its
    // middle at the hit). Call it once, before Next.
    TSourcePiece First(int64_t around_byte);
    // The next piece, or nothing when the whole text is loaded.
    std::optional<TSourcePiece> Next();
    bool Done() const { return fLoadedFrom <= fText.MarkLength() && fLoadedTo >= fText.Size(); }
    // How much is loaded, 0 to 100.
    int32_t PercentLoaded() const;

    // The character (counted as first_char is) that begins at or after byte within what is
    // loaded; nullopt outside it. Found by the pieces' offset maps.
    std::optional<int64_t> CharacterOfByte(int64_t byte) const;
    // The characters loaded before the first piece's first character.
    int64_t CharsBeforeFirst() const { return fCharsBefore; }
    int64_t CharsAfterFirst() const { return fCharsAfter; }
    const TSourceText& Text() const { return fText; }
    int32_t PieceChars = kPieceChars;
    int64_t FirstWindowBytes = kFirstWindowBytes;

private:
    // The greatest character start at or before byte (never before the mark).
    int64_t CharacterStartAtOrBefore(int64_t byte) const;
    TSourcePiece Decode(int64_t from, int64_t to, bool before);

    TSourceText fText;
    // The bytes loaded: [fLoadedFrom, fLoadedTo).
    int64_t fLoadedFrom = 0;
    int64_t fLoadedTo = 0;
    // The characters loaded before the first piece and from its start on.
    int64_t fCharsBefore = 0;
    int64_t fCharsAfter = 0;
    bool fNextAfter = true;
    struct TMapped {
        int64_t first_char;
        int32_t characters;
        int64_t from;
        int64_t to;
        TChunkOffsets map;
    };
    std::vector<TMapped> fMaps;
};

} // namespace phrasel

#pragma once
// The source-text view: a read-only rich-text view of one source text, decoded in its encoding,
// with the hit of the line shown selected in the middle of the view, the other hits of the
// search word highlighted, the markup in grey (or hidden), right-to-left text right-justified and
// in the language's font. It is the source-text page of the main window and the view the
// source-text popup's commands act on (next and previous hit, grey markup, clear markup).
//
// States and the function behind each move:
//   empty    --ShowSourceText-->  loading (the window around the hit shown, the rest on a timer)
//   loading  --the last piece / StopLoading-->  shown
//   any      --Clear-->  empty
// While loading, pieces are put before and after what is shown; the text the user looks at stays
// where it is, and the hits of each piece are highlighted as it comes in.
//
// Positions: hits are kept as positions in the text with its markup (the document's own positions
// while markup shows) and mapped to the document's while markup is hidden; only then does the view
// keep a copy of the whole text.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QFont>
#include <QString>
#include <QTextEdit>

#include "platform/types.h"
#include "shell/small_window_handlers.h"
#include "shell/source_text_display.h"

class QTimer;

namespace phrasel {

// What is shown and how.
struct TSourceTextRequest {
    UnicodeString file_name;
    uint16_t codepage = 1252;
    // The line's hit, in bytes of the file, and its length in characters.
    int64_t hit_byte = 0;
    int32_t hit_characters = 1;
    // Every hit of the search words in the file (the line's among them).
    std::vector<TByteHit> hits;
    bool right_to_left = false;
    QFont font;
    // The markup marks and the longest markup (0: no limit); grey: markup shown in grey.
    char16_t opening = u'<';
    char16_t closing = u'>';
    int32_t span_limit = 0;
    bool grey_markup = true;
};

class TSourceTextView : public QTextEdit, public TSourceTextViewPort {
public:
    explicit TSourceTextView(QWidget* parent = nullptr);
    ~TSourceTextView() override;

    // Loads the file and shows it at the hit; false with *error naming the file when it can't be
    // read. A large text shows the window around the hit at once and loads the rest in pieces.
    bool ShowSourceText(const TSourceTextRequest& request, UnicodeString* error);
    void Clear();
    bool Loading() const;
    void StopLoading();
    int32_t PercentLoaded() const { return fLoader.PercentLoaded(); }
    // Loads every remaining piece at once, even after StopLoading (saving and printing take the
    // whole text).
    void FinishLoading();
    // Called with the percentage loaded after each piece.
    std::function<void(int32_t percent)> OnLoadPercent;

    // The hits highlighted, and the index of the one selected (-1 none).
    int32_t HighlightCount() const { return static_cast<int32_t>(fHits.size()); }
    int32_t CurrentHit() const { return fCurrent; }
    // Selects the current hit again, in the middle of the view (once the view is shown).
    void ShowCurrentHit();
    // The document's position and length of hit index (for tests).
    std::optional<TCharSpan> HitSpan(int32_t index) const;
    // The shown text and its coloured runs (hits and grey markup), for saving as RTF.
    QString ShownText() const { return toPlainText(); }
    std::vector<TShownRun> ShownRuns() const;
    bool MarkupGrey() const { return fGrey; }
    // The file of the text shown last (saving the view never writes over it).
    const UnicodeString& ShownFileName() const { return fRequest.file_name; }

    // ---- TSourceTextViewPort ----
    int32_t TextLength() override;
    UnicodeString SelectedText() override;
    int32_t GotoNextKW(bool backwards) override;
    void ColourMarkupGrey(const std::function<void(int64_t done, int64_t total)>& progress) override;
    bool WithMarkup() override { return !fHidden; }
    void SetWithOrWithoutMarkup(bool with_markup) override;

    // Colours of the hits.
    static constexpr TColor kHitBackground = 0x0000FFFF;     // yellow
    static constexpr TColor kCurrentHitBackground = 0x0000A5FF; // orange
    static constexpr TColor kMarkupColour = 0x00808080;

private:
    struct THit {
        TByteHit bytes;
        // The hit's first character in the text (-1 until its piece is loaded), its length.
        int64_t start = -1;
        int32_t length = 1;
    };
    // Puts a piece into fText and the document, highlighting what falls in it.
    void AddPiece(const TSourcePiece& piece);
    // Builds the document again from fText (markup shown or hidden).
    void Rebuild();
    // The document position of a position of fText.
    int32_t DocPosition(int64_t text_position) const;
    void HighlightHit(int32_t index, bool current);
    // Right-to-left text: the blocks from from to to right-justified and laid out right to left.
    void AlignBlocks(int32_t from, int32_t to);
    // Greys the markup of text, which stands in the document from position from.
    void ColourMarkupIn(int32_t from, const QString& text);
    void SelectHit(int32_t index);
    void LoadNextPiece();

    TSourceTextLoader fLoader;
    TSourceTextRequest fRequest;
    QTimer* fTimer = nullptr;
    // While markup is hidden: the whole text with it (otherwise the document holds it).
    QString fText;
    // How many characters came in before the first piece.
    int64_t fBefore = 0;
    // The hits in byte order; the last one before and the first one after what is loaded that
    // are still to be found (-1 before the first piece).
    std::vector<THit> fHits;
    int32_t fLastBefore = -1;
    int32_t fFirstAfter = -1;
    int32_t fCurrent = -1;
    int32_t fLineHit = -1;
    bool fGrey = false;
    bool fHidden = false;
    // While markup is hidden: for each document character its position in fText.
    std::vector<int32_t> fKeptFrom;
};

} // namespace phrasel

// The source-text view (ui/source_text_view.h).

#include "ui/source_text_view.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>

#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// Shows a source text piece by piece, starting at the hit asked for, with hits highlighted and
// markup greyed or hidden. ShowSourceText loads the file, adds the first piece and starts a timer
// whose ticks each add another piece before or after the text already there. Hits are kept in byte
// order and get a position once their piece has arrived. Those positions count the full text,
// markup included; DocPosition maps them to the document while markup is hidden. Hiding markup
// first finishes the loading, then Rebuild replaces the document from fText.
QColor ColourOf(TColor colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

} // namespace

TSourceTextView::TSourceTextView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    // Without this, the pieces and colours put in by code would pile up as undo steps.
    setUndoRedoEnabled(false);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fTimer = new QTimer(this);
    // An interval of 0 fires once the event loop has handled its pending events, so the user can
    // scroll and select between pieces.
    fTimer->setInterval(0);
    connect(fTimer, &QTimer::timeout, this, [this] { LoadNextPiece(); });
}

TSourceTextView::~TSourceTextView() = default;

void TSourceTextView::Clear() {
    fTimer->stop();
    fLoader = TSourceTextLoader{};
    fText.clear();
    fBefore = 0;
    fHits.clear();
    // A negative fFirstAfter tells AddPiece that the next piece is the first one, for which it
    // tries all the hits.
    fFirstAfter = fLastBefore = -1;
    fCurrent = fLineHit = -1;
    fGrey = fHidden = false;
    fKeptFrom.clear();
    clear();
}

bool TSourceTextView::Loading() const { return fTimer->isActive(); }

// The text that has arrived stays shown and fLoader keeps its place, so FinishLoading can still
// bring in the rest.
void TSourceTextView::StopLoading() { fTimer->stop(); }

void TSourceTextView::FinishLoading() {
    // The remaining pieces are added within this call, without returning to the event loop, and
    // the percentage is reported once at the end.
    fTimer->stop();
    while (const std::optional<TSourcePiece> piece = fLoader.Next())
        AddPiece(*piece);
    if (OnLoadPercent)
        OnLoadPercent(fLoader.PercentLoaded());
}

bool TSourceTextView::ShowSourceText(const TSourceTextRequest& request, UnicodeString* error) {
    // Loading into a local keeps the text now shown, with its hits and request, untouched when the
    // load fails.
    TSourceTextLoader loader;
    if (!loader.Load(request.file_name, request.codepage, error))
        return false;
    Clear();
    fRequest = request;
    fLoader = std::move(loader);
    fGrey = request.grey_markup;

    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(request.right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(request.right_to_left ? Qt::AlignRight : Qt::AlignLeft);
    document()->setDefaultTextOption(option);
    setLayoutDirection(request.right_to_left ? Qt::RightToLeft : Qt::LeftToRight);
    setFont(request.font);
    document()->setDefaultFont(request.font);

    // A start of -1 means the hit has no position yet. The length is at least 1, so a hit given
    // with 0 characters can still be marked.
    for (const TByteHit& hit : request.hits)
        fHits.push_back({hit, -1, std::max(hit.characters, 1)});
    // The line's own hit is always among them.
    const auto line = std::find_if(fHits.begin(), fHits.end(),
                                   [&](const THit& h) { return h.bytes.byte_position == request.hit_byte; });
    // The hits are sorted in this branch alone, so request.hits must already be in byte order when
    // it contains the line's own hit; AddPiece depends on that order.
    if (line == fHits.end()) {
        fHits.push_back({{request.hit_byte, request.hit_characters}, -1, std::max(request.hit_characters, 1)});
        std::sort(fHits.begin(), fHits.end(),
                  [](const THit& a, const THit& b) { return a.bytes.byte_position < b.bytes.byte_position; });
    }
    // The index is looked up after the sort, which may have moved the hit: bytes 100 and 900 with
    // a line hit at 500 become 100, 500, 900, and fLineHit is 1.
    for (size_t i = 0; i < fHits.size(); ++i)
        if (fHits[i].bytes.byte_position == request.hit_byte)
            fLineHit = static_cast<int32_t>(i);

    // The piece goes in before SelectHit, which needs the hit's position to select and centre it.
    AddPiece(fLoader.First(request.hit_byte));
    SelectHit(fLineHit);
    if (!fLoader.Done())
        fTimer->start();
    if (OnLoadPercent)
        OnLoadPercent(fLoader.PercentLoaded());
    return true;
}

void TSourceTextView::LoadNextPiece() {
    const std::optional<TSourcePiece> piece = fLoader.Next();
    if (!piece) {
        fTimer->stop();
        return;
    }
    AddPiece(*piece);
    // The timer stops before the report, so Loading() already answers false when OnLoadPercent is
    // called for the last piece.
    if (fLoader.Done())
        fTimer->stop();
    if (OnLoadPercent)
        OnLoadPercent(fLoader.PercentLoaded());
}

void TSourceTextView::AddPiece(const TSourcePiece& piece) {
    const QString text = ToQString(piece.text);
    const auto length = static_cast<int32_t>(text.size());
    QScrollBar* bar = verticalScrollBar();
    // What the user looks at stays in place when text comes in before it.
    const QTextCursor top = cursorForPosition(QPoint(0, 0));
    // Position, block top and scroll value are noted before the insertion, which changes them; the
    // end of the method uses them to find the same block again.
    const int32_t top_position = top.position();
    const qreal top_y = document()->documentLayout()->blockBoundingRect(top.block()).top();
    const int old_value = bar->value();

    QTextCursor cursor(document());
    if (piece.before) {
        // Hits already placed move along with the text, and fBefore does the same for hits placed
        // later. After 300 characters come in front, a hit at 40 is at 340, and one the loader
        // puts at 900 gets 1200.
        fBefore += length;
        cursor.movePosition(QTextCursor::Start);
        for (THit& hit : fHits)
            if (hit.start >= 0)
                hit.start += length;
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    const int32_t doc_from = cursor.position();
    // An explicit empty format keeps the new text from taking over the highlight or grey of the
    // text it is inserted next to.
    QTextCharFormat plain;
    cursor.insertText(text, plain);
    AlignBlocks(doc_from, doc_from + length);
    // Grey is laid on before the hits are resolved, so a hit inside markup ends up with its own
    // black text.
    if (fGrey)
        ColourMarkupIn(doc_from, text);
    // The hits that lie in the piece: the first piece may hold any, a piece after the next ones
    // after what was loaded, a piece before the next ones before it (the hits are in byte order).
    auto resolve = [this](int32_t index) {
        // Answers true once the hit has a position; false means the loader cannot place its byte
        // yet, which ends the loops below.
        THit& hit = fHits[static_cast<size_t>(index)];
        if (hit.start >= 0)
            return true;
        const std::optional<int64_t> at = fLoader.CharacterOfByte(hit.bytes.byte_position);
        if (!at)
            return false;
        hit.start = *at + fBefore;
        HighlightHit(index, index == fCurrent);
        return true;
    };
    if (fFirstAfter < 0) {
        for (int32_t i = 0; i < HighlightCount(); ++i)
            resolve(i);
        // Sets the two ends from which later pieces go on. With hits at bytes 100, 5000, 9000 and
        // 50000, a line hit at 9000 and a first piece that places the middle two, fLastBefore is 0
        // and fFirstAfter is 3. The first then counts down to -1, the second up to the number of
        // hits.
        fLastBefore = -1;
        fFirstAfter = HighlightCount();
        for (int32_t i = 0; i < HighlightCount(); ++i) {
            if (fHits[static_cast<size_t>(i)].start >= 0)
                continue;
            if (fHits[static_cast<size_t>(i)].bytes.byte_position < fRequest.hit_byte)
                fLastBefore = i;
            else if (fFirstAfter == HighlightCount())
                fFirstAfter = i;
        }
    } else if (piece.before) {
        while (fLastBefore >= 0 && resolve(fLastBefore))
            --fLastBefore;
    } else {
        while (fFirstAfter < HighlightCount() && resolve(fFirstAfter))
            ++fFirstAfter;
    }
    // The scroll value moves by as much as the top block did: if its top went from 200 to 1400, a
    // value of 250 becomes 1450.
    if (piece.before && doc_from == 0 && top_position > 0) {
        const QTextBlock block = document()->findBlock(top_position + length);
        const qreal new_y = document()->documentLayout()->blockBoundingRect(block).top();
        bar->setValue(old_value + static_cast<int>(new_y - top_y));
    }
}

int32_t TSourceTextView::DocPosition(int64_t text_position) const {
    if (!fHidden)
        return static_cast<int32_t>(text_position);
    // fKeptFrom holds, in rising order, the full-text position of each character still shown. With
    // 3, 4, 5 in it, position 3 maps to 0 and 6 to 3; a hidden position such as 1 maps to the next
    // shown character, 0.
    const auto it = std::lower_bound(fKeptFrom.begin(), fKeptFrom.end(), static_cast<int32_t>(text_position));
    return static_cast<int32_t>(it - fKeptFrom.begin());
}

std::optional<TCharSpan> TSourceTextView::HitSpan(int32_t index) const {
    // No span for an index out of range or a hit not yet loaded. A hit lying wholly in hidden
    // markup does get a span, of length 0, which HighlightHit passes over.
    if (index < 0 || index >= HighlightCount() || fHits[static_cast<size_t>(index)].start < 0)
        return std::nullopt;
    const THit& hit = fHits[static_cast<size_t>(index)];
    const int32_t from = DocPosition(hit.start);
    const int32_t to = DocPosition(hit.start + hit.length);
    return TCharSpan{from, std::max(to - from, 0)};
}

void TSourceTextView::HighlightHit(int32_t index, bool current) {
    const std::optional<TCharSpan> span = HitSpan(index);
    if (!span || span->length == 0)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(span->start);
    cursor.setPosition(span->start + span->length, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setBackground(ColourOf(current ? kCurrentHitBackground : kHitBackground));
    format.setForeground(QColor(Qt::black));
    // Normal weight is set explicitly because the format is merged: a hit that stops being the
    // current one would otherwise stay bold.
    format.setFontWeight(current ? QFont::Bold : QFont::Normal);
    cursor.mergeCharFormat(format);
}

void TSourceTextView::ColourMarkupIn(int32_t from, const QString& text) {
    const UnicodeString piece = FromQString(text);
    QTextCharFormat grey;
    grey.setForeground(ColourOf(kMarkupColour));
    QTextCursor cursor(document());
    // One edit block makes the document update its layout once for all spans, not after each.
    cursor.beginEditBlock();
    for (const TCharSpan& span : MarkupSpans(piece, fRequest.opening, fRequest.closing, fRequest.span_limit)) {
        // The spans count from the start of the piece, so from moves them to their place in the
        // document.
        cursor.setPosition(from + span.start);
        cursor.setPosition(from + span.start + span.length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(grey);
    }
    cursor.endEditBlock();
}

void TSourceTextView::AlignBlocks(int32_t from, int32_t to) {
    // Left-to-right text keeps the blocks' own (left) alignment.
    if (!fRequest.right_to_left)
        return;
    QTextBlockFormat format;
    // In right-to-left blocks Qt mirrors AlignRight to the left side unless AlignAbsolute is given
    // too.
    format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    format.setLayoutDirection(Qt::RightToLeft);
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.mergeBlockFormat(format);
}

void TSourceTextView::ShowCurrentHit() {
    if (fCurrent >= 0)
        SelectHit(fCurrent);
}

void TSourceTextView::SelectHit(int32_t index) {
    if (fCurrent >= 0 && fCurrent != index)
        HighlightHit(fCurrent, false);
    // Set even when the hit has no position yet; AddPiece then gives it the current hit's colours
    // as soon as its piece arrives.
    fCurrent = index;
    const std::optional<TCharSpan> span = HitSpan(index);
    if (!span)
        return;
    HighlightHit(index, true);
    QTextCursor cursor(document());
    // Selecting from the end back to the start leaves the cursor at the start of the hit, and that
    // is the place centred below.
    cursor.setPosition(span->start + span->length);
    cursor.setPosition(span->start, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    // The hit in the middle of the view.
    const QRect rect = cursorRect(cursor);
    QScrollBar* bar = verticalScrollBar();
    // The rectangle is relative to the viewport: with the bar at 500, the hit at 700 and a
    // viewport 400 high, the bar goes to 1000. The scroll bar holds the value within its range.
    bar->setValue(bar->value() + rect.center().y() - viewport()->height() / 2);
}

void TSourceTextView::Rebuild() {
    QTextCursor top = cursorForPosition(QPoint(0, 0));
    // fKeptFrom still describes the document on screen, although the caller has already switched
    // fHidden, so this must come before it is cleared. With 3, 4, 5 in it, position 1 gives 4, and
    // the end position 3 is held to the last entry, 5.
    const int64_t top_text = fKeptFrom.empty() ? top.position()
                                                          : fKeptFrom[std::min(static_cast<size_t>(top.position()),
                                                                               fKeptFrom.size() - 1)];
    const UnicodeString text = FromQString(fText);
    fKeptFrom.clear();
    QString shown = fText;
    if (fHidden) {
        TTextWithoutSpans without =
            TextWithoutSpans(text, MarkupSpans(text, fRequest.opening, fRequest.closing, fRequest.span_limit));
        shown = ToQString(without.text);
        fKeptFrom = std::move(without.kept_from);
    }
    // This replaces the whole document, so alignment, grey and highlights have to be laid on
    // again, the hits after the grey.
    setPlainText(shown);
    AlignBlocks(0, static_cast<int32_t>(shown.size()));
    if (fGrey && !fHidden)
        ColourMarkupIn(0, shown);
    for (int32_t i = 0; i < HighlightCount(); ++i)
        HighlightHit(i, i == fCurrent);
    if (fCurrent >= 0)
        SelectHit(fCurrent);
    else {
        QTextCursor cursor(document());
        cursor.setPosition(std::min(DocPosition(top_text), static_cast<int32_t>(shown.size())));
        setTextCursor(cursor);
    }
}

std::vector<TShownRun> TSourceTextView::ShownRuns() const {
    std::vector<TShownRun> runs;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool coloured = format.background().style() != Qt::NoBrush || format.foreground().style() != Qt::NoBrush;
            if (!coloured)
                continue;
            TShownRun run;
            run.start = fragment.position();
            run.length = fragment.length();
            const QColor fore = format.foreground().color();
            // Packs the colour the way ColourOf unpacks it, red in the lowest byte: red 255, green
            // 128, blue 0 gives 33023.
            run.colour = static_cast<TColor>(fore.red() | (fore.green() << 8) | (fore.blue() << 16));
            if (format.background().style() != Qt::NoBrush) {
                const QColor back = format.background().color();
                run.background = static_cast<TColor>(back.red() | (back.green() << 8) | (back.blue() << 16));
            }
            run.bold = format.fontWeight() >= QFont::Bold;
            runs.push_back(run);
        }
    return runs;
}

// ---- TSourceTextViewPort ----

int32_t TSourceTextView::TextLength() { return static_cast<int32_t>(toPlainText().size()); }

UnicodeString TSourceTextView::SelectedText() {
    QString text = textCursor().selectedText();
    // Qt separates paragraphs in a selection with U+2029 instead of a newline.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return FromQString(text);
}

int32_t TSourceTextView::GotoNextKW(bool backwards) {
    if (fHits.empty())
        return -1;
    // From the hit selected; with none, from where the cursor is.
    int32_t index = -1;
    if (fCurrent >= 0) {
        index = fCurrent + (backwards ? -1 : 1);
    } else {
        // With the cursor at 50 and loaded hits at 10, 60 and 90, going forwards takes index 1 and
        // going backwards index 0.
        const int32_t at = textCursor().position();
        for (int32_t i = 0; i < HighlightCount(); ++i) {
            const std::optional<TCharSpan> span = HitSpan(i);
            if (span && span->start >= at) {
                index = backwards ? i - 1 : i;
                break;
            }
        }
        if (index < 0 && !backwards)
            return -1;
        if (index < 0)
            index = HighlightCount() - 1;
    }
    // Hits whose piece is not yet loaded are passed over.
    while (index >= 0 && index < HighlightCount() && !HitSpan(index))
        index += backwards ? -1 : 1;
    // Past either end the present selection stays as it is.
    if (index < 0 || index >= HighlightCount())
        return -1;
    SelectHit(index);
    return index;
}

void TSourceTextView::ColourMarkupGrey(const std::function<void(int64_t done, int64_t total)>& progress) {
    // Remembered, so that pieces loaded later and a rebuild with markup shown are greyed too;
    // while markup is hidden there is nothing to colour now.
    fGrey = true;
    if (fHidden) {
        if (progress)
            progress(1, 1);
        return;
    }
    const UnicodeString text = FromQString(toPlainText());
    const std::vector<TCharSpan> spans = MarkupSpans(text, fRequest.opening, fRequest.closing, fRequest.span_limit);
    QTextCharFormat grey;
    grey.setForeground(ColourOf(kMarkupColour));
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    const auto total = static_cast<int64_t>(text.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        cursor.setPosition(spans[i].start);
        cursor.setPosition(spans[i].start + spans[i].length, QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(grey);
        // Reports at every 1024th span, with its text position as the amount done: 2000 spans
        // report at the first and the 1025th, and the end is reported after the loop.
        if (progress && i % 1024 == 0)
            progress(spans[i].start, total);
    }
    cursor.endEditBlock();
    if (progress)
        progress(total, total);
}

void TSourceTextView::SetWithOrWithoutMarkup(bool with_markup) {
    // The flags have opposite senses, so they differ exactly when the view is already in the state
    // asked for.
    if (with_markup != fHidden)
        return;
    if (!with_markup) {
        // Markup is taken out of the whole text at once; the text with it is kept to show again.
        FinishLoading();
        // The document holds the full text only now, with loading finished and before Rebuild
        // takes the markup out. No timer tick can then add a piece to the shortened text.
        fText = toPlainText();
        fHidden = true;
        Rebuild();
        return;
    }
    // fHidden changes first, because Rebuild and DocPosition go by it. fText is dropped only after
    // Rebuild has put it back into the document.
    fHidden = false;
    Rebuild();
    fText.clear();
}

} // namespace phrasel

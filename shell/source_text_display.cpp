// The source-text display's rules (shell/source_text_display.h).

#include "shell/source_text_display.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sys/stat.h>

#include "engine/conc_lines.h"
#include "grid/output_helpers.h"
#include "grid/rtf_writer.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace phrasel {

// ---- Double clicks -------------------------------------------------------------------------------

TDoubleClickAction DoubleClickActionOf(int32_t list_type, int32_t column, bool collocates_have_set_column,
                                       bool overall_plot_row) {
    // Column numbers have a meaning only within their list type: column 3 plays media in a
    // concordance but edits the set in a cluster list. Collocate and concordance lists have an
    // action for every column, while plot and cluster lists answer None for columns not named
    // here.
    switch (list_type) {
    case kDblClickCollocates:
        // Without a set column, column 4 is treated like the others and highlights the collocate.
        return column == 4 && collocates_have_set_column ? TDoubleClickAction::EditSetColumn
                                                         : TDoubleClickAction::HighlightCollocate;
    case kDblClickConcordance:
        switch (column) {
        case 2: return TDoubleClickAction::EditSetColumn;
        case 3: return TDoubleClickAction::PlayMedia;
        case 13: return TDoubleClickAction::OpenLineFile;
        default: return TDoubleClickAction::SourceTexts;
        }
    case kDblClickPlot:
        if (column == 1)
            return TDoubleClickAction::OpenPlotFile;
        // Column 6 of the overall row falls through to None.
        if (column == 6 && !overall_plot_row)
            return TDoubleClickAction::DispersionDetails;
        return TDoubleClickAction::None;
    case kDblClickClusters:
        if (column == 3)
            return TDoubleClickAction::EditSetColumn;
        if (column == 5)
            return TDoubleClickAction::RelatedClusters;
        return TDoubleClickAction::None;
    case kDblClickPatterns: return TDoubleClickAction::HighlightCollocate;
    case kDblClickSourceFiles: return TDoubleClickAction::OpenListedFile;
    default: return TDoubleClickAction::None;
    }
}

std::vector<UnicodeString> RelatedClusterLines(UnicodeStringView cell_text, uint32_t lcid) {
    // The added comma ends the last item as well, so the loop needs no separate step for the tail.
    // For example, "b,,a" becomes "B,,A," and gives "A" and "B".
    const UnicodeString text = Uppercase(cell_text, lcid) + u",";
    std::vector<UnicodeString> lines;
    size_t from = 0;
    for (size_t comma = text.find(u','); comma != UnicodeString::npos; comma = text.find(u',', from)) {
        // Skips empty items from doubled, leading or trailing commas. Spaces are not trimmed, and
        // duplicates stay.
        if (comma > from)
            lines.push_back(text.substr(from, comma - from));
        from = comma + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<UnicodeString> DispersionLines(std::vector<int32_t> word_positions) {
    // Sorts the numbers before they become text, so 9 comes before 10; sorted as text, 10 would
    // come first. The vector is taken by value, so the caller's order is unchanged.
    std::sort(word_positions.begin(), word_positions.end());
    std::vector<UnicodeString> lines;
    lines.reserve(word_positions.size());
    for (const int32_t position : word_positions)
        lines.push_back(Format(u"%d", {static_cast<int64_t>(position)}));
    return lines;
}

// ---- Re-reading tall rows ------------------------------------------------------------------------

bool SourceFileNeededAndAvailable(bool file_exists, int32_t line_chars, int32_t& questions_asked,
                                  const std::function<bool(int32_t attempt, int32_t most)>& ask) {
    // The caller owns the counter and keeps it between calls, which caps the questions over a
    // whole run of rows rather than per row. A question counts even when no ask function is given.
    if (!file_exists && questions_asked < kMissingSourceQuestions) {
        ++questions_asked;
        if (ask)
            ask(questions_asked, kMissingSourceQuestions);
    }
    // The result rests on the file's presence and the line's length alone, not on what ask
    // answers. A line already at kReReadCharsLimit or longer needs no re-reading.
    return file_exists && line_chars < kReReadCharsLimit;
}

// ---- Opening a file ------------------------------------------------------------------------------

bool IsBrowserFileExtension(UnicodeStringView file_name) {
    // Uses a fixed locale instead of the user's, so that the match does not vary with the language
    // in use.
    const UnicodeString ext = Uppercase(ExtractFileExt(file_name), 1033);
    return ext == u".HTML" || ext == u".HTM" || ext == u".XML";
}

void OpenFileInViewer(TTMSStylableForm* owner, UnicodeStringView file_name) {
    if (file_name.empty())
        return;
    // The user is asked only for browser types, and the question shows the bare file name while
    // the opening calls get the full path. Any answer but Yes goes on to the text editor.
    if (IsBrowserFileExtension(file_name) &&
        OpenFileInBrowserOrNotepad(owner, ExtractFileName(file_name)) == TModalResult::Yes) {
        OpenExistingFile(owner, file_name);
        return;
    }
    OpenInTextEditor(owner, file_name);
}

// ---- Companion files -----------------------------------------------------------------------------

namespace {

bool IsCompanionExtension(UnicodeStringView ext) {
    // The length is tested first, which keeps ext[0] and substr(3) within the text. The form is a
    // dot, two characters of any kind and "_SRT" in either case, as in ".en_srt".
    if (ext.size() != 7 || ext[0] != u'.')
        return false;
    const UnicodeString tail = Uppercase(ext.substr(3), 1033);
    return tail == u"_SRT";
}

} // namespace

std::vector<UnicodeString> CompanionFilesOf(UnicodeStringView source_file) {
    namespace fs = std::filesystem;
    std::vector<UnicodeString> found;
    const fs::path source = PathFromUnicode(source_file);
    const fs::path folder = source.parent_path();
    // The stem is the file name without its last extension: "talk.txt" gives "talk", which matches
    // "talk.en_srt" but not "talk2.en_srt". The comparison is case-sensitive, unlike the one for
    // the extension.
    const UnicodeString stem = ChangeFileExt(ExtractFileName(source_file), u"");
    std::error_code error;
    // A bare file name has no parent path, so the current folder is searched. A folder that can't
    // be opened gives an empty list instead of an exception.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error);
    if (error)
        return found;
    for (const fs::directory_entry& entry : it) {
        std::error_code status_error;
        // is_regular_file follows symbolic links, so links need their own test to be left out. An
        // entry whose status can't be read is skipped.
        if (!entry.is_regular_file(status_error) || entry.is_symlink(status_error))
            continue;
        const UnicodeString name = UnicodeFromPath(entry.path().filename());
        const UnicodeString ext = ExtractFileExt(name);
        if (!IsCompanionExtension(ext) || ChangeFileExt(name, u"") != stem)
            continue;
        found.push_back(UnicodeFromPath(entry.path()));
    }
    // Directory iteration has no defined order; sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

int32_t CompanionLineStart(int32_t found) {
    // Positions here count from 1. The start moves back in fixed steps, stops early once it
    // reaches 1 or less, and is then raised to 1, so a hit near the beginning shows the text from
    // its first character.
    int32_t p = found;
    for (int32_t step = 0; step < kCompanionSteps && p > 1; ++step)
        p -= kCompanionStep;
    return std::max(p, 1);
}

std::optional<UnicodeString> CompanionLine(UnicodeStringView extension, UnicodeStringView text,
                                           UnicodeStringView tag_text) {
    if (tag_text.empty())
        return std::nullopt;
    // Only the first occurrence counts, so a companion file gives at most one line. The upper
    // limit leaves room for the + 1 below without overflowing int32_t.
    const size_t at = text.find(tag_text);
    if (at == UnicodeStringView::npos || at >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    // Converts the 0-based find position to the 1-based one CompanionLineStart takes, and back
    // again for substr.
    const auto start = static_cast<size_t>(CompanionLineStart(static_cast<int32_t>(at) + 1) - 1);
    UnicodeString line(extension);
    line += u'\t';
    // substr stops at the end of the text, so a hit near the end gives a shorter line.
    line += text.substr(start, kCompanionLineChars);
    return line;
}

std::vector<UnicodeString> CompanionLines(UnicodeStringView source_file, UnicodeStringView tag_text, uint16_t codepage,
                                          std::vector<UnicodeString>* skipped) {
    std::vector<UnicodeString> lines;
    if (tag_text.empty())
        return lines;
    for (const UnicodeString& file : CompanionFilesOf(source_file)) {
        std::string bytes;
        // A file that can't be read within the size limit is reported through skipped and the rest
        // are still searched. A file that merely lacks the tag text gives no line and is not
        // reported.
        if (!ReadWholeFile(file, bytes, nullptr, kLargestCompanionFile)) {
            if (skipped)
                skipped->push_back(file);
            continue;
        }
        if (auto line = CompanionLine(ExtractFileExt(file), DecodeTextFileBytes(bytes, codepage), tag_text))
            lines.push_back(std::move(*line));
    }
    return lines;
}

// ---- Saving the shown text -----------------------------------------------------------------------

TSourceTextSaveKind SaveKindOfName(UnicodeStringView file_name) {
    return Uppercase(ExtractFileExt(file_name), 1033) == u".RTF" ? TSourceTextSaveKind::RichText
                                                                  : TSourceTextSaveKind::PlainText;
}

std::string SourceTextAsRtf(UnicodeStringView text, const std::vector<TShownRun>& runs, UnicodeStringView font,
                            int32_t point_size) {
    TRtfWriter writer(font, point_size);
    TRtfRun plain;
    plain.font_name = UnicodeString(font);
    plain.point_size = point_size;
    // Writes text[from, to) in run's look, a paragraph at each line feed.
    auto write = [&](size_t from, size_t to, const TRtfRun& run) {
        while (from < to) {
            size_t end = text.find(u'\n', from);
            if (end == UnicodeStringView::npos || end > to)
                end = to;
            size_t piece_end = end;
            // Drops the carriage return of a CR LF pair, since the paragraph break stands for
            // both. This also works when a run boundary falls between the two: the first piece
            // loses its CR, and the next starts with the line feed.
            if (piece_end > from && text[piece_end - 1] == u'\r')
                --piece_end;
            if (piece_end > from)
                writer.AppendText(text.substr(from, piece_end - from), run);
            if (end < to) {
                writer.AppendLineBreak();
                ++end;
            }
            from = end;
        }
    };
    size_t at = 0;
    for (const TShownRun& shown : runs) {
        // Clamps in 64 bits, so start plus length can't overflow and a run reaching past the text
        // is cut at its end.
        const auto start = static_cast<size_t>(std::clamp<int64_t>(shown.start, 0, static_cast<int64_t>(text.size())));
        const auto end = static_cast<size_t>(
            std::clamp<int64_t>(static_cast<int64_t>(shown.start) + shown.length, 0, static_cast<int64_t>(text.size())));
        // Runs are expected in order of their start. One that begins inside text already written
        // is left out whole, as is an empty one, so no character is written twice.
        if (start < at || end <= start)
            continue;
        write(at, start, plain);
        TRtfRun run = plain;
        run.colour = shown.colour;
        run.background = shown.background;
        run.bold = shown.bold;
        write(start, end, run);
        at = end;
    }
    write(at, text.size(), plain);
    return writer.Document();
}

std::string SourceTextAsPlainText(UnicodeStringView text) {
    UnicodeString lines;
    lines.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        // Adds a carriage return only where a line feed has none before it: "a\nb\r\nc" becomes
        // "a\r\nb\r\nc". Existing pairs are not doubled.
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            lines += u'\r';
        lines += text[i];
    }
    return EncodeUTF16LEWithBOM(lines);
}

// ---- Hits and markup in a text -------------------------------------------------------------------

std::vector<TCharSpan> MarkupSpans(UnicodeStringView text, char16_t opening, char16_t closing, int32_t span_limit) {
    std::vector<TCharSpan> spans;
    if (opening == 0 || closing == 0)
        return spans;
    size_t from = 0;
    while (from < text.size()) {
        const size_t open = text.find(opening, from);
        if (open == UnicodeStringView::npos)
            break;
        const size_t close = text.find(closing, open + 1);
        // With no closing mark left, no later opening mark can be closed either, so the search
        // ends.
        if (close == UnicodeStringView::npos)
            break;
        const size_t length = close - open + 1;
        // The length counts both marks, and a limit of 0 or less means no limit. The search
        // resumes just after the opening mark, so a later opening mark can still pair with the
        // same close.
        if (span_limit > 0 && length > static_cast<size_t>(span_limit)) {
            from = open + 1;
            continue;
        }
        // A second opening mark before the close begins the markup there.
        const size_t inner = text.find(opening, open + 1);
        // In "x<y<b>" the first mark at 1 is given up for the one at 3, giving the span {3, 3}.
        // When opening and closing are the same character, inner equals close and the two marks
        // pair up.
        if (inner != UnicodeStringView::npos && inner < close) {
            from = inner;
            continue;
        }
        spans.push_back({static_cast<int32_t>(open), static_cast<int32_t>(length)});
        from = close + 1;
    }
    return spans;
}

TTextWithoutSpans TextWithoutSpans(UnicodeStringView text, const std::vector<TCharSpan>& spans) {
    TTextWithoutSpans out;
    out.text.reserve(text.size());
    out.kept_from.reserve(text.size());
    size_t at = 0;
    // Copies the text from at up to a limit, and records for each kept character its index in the
    // original. Taking {1, 3} out of "a<b>c" leaves "ac" with kept_from {0, 4}, so a position in
    // the short text can be traced back.
    auto keep = [&](size_t to) {
        for (; at < to && at < text.size(); ++at) {
            out.text += text[at];
            out.kept_from.push_back(static_cast<int32_t>(at));
        }
    };
    for (const TCharSpan& span : spans) {
        // Spans must come in ascending order; one that starts inside a span already removed is
        // ignored.
        if (span.start < 0 || static_cast<size_t>(span.start) < at)
            continue;
        keep(static_cast<size_t>(span.start));
        at = std::min(text.size(), static_cast<size_t>(span.start) + static_cast<size_t>(span.length));
    }
    keep(text.size());
    return out;
}

std::vector<TByteHit> HitsOfFile(TConcordanceList& list, int32_t filename_num) {
    std::vector<TByteHit> hits;
    for (int32_t row = 0; row < list.Count(); ++row) {
        const TPhraselEntryRec& rec = list.Line(row)->data();
        // A hit stored with no length still counts as one character, so it has something to show.
        if (rec.filename_num == filename_num)
            hits.push_back({static_cast<int64_t>(rec.byte_position), std::max(rec.hit_characters, 1)});
    }
    // Orders by length within a position because unique keeps the first of equals: hits (100, 5),
    // (40, 4) and (100, 3) end as (40, 4) and (100, 3).
    std::sort(hits.begin(), hits.end(), [](const TByteHit& a, const TByteHit& b) {
        return a.byte_position != b.byte_position ? a.byte_position < b.byte_position : a.characters < b.characters;
    });
    hits.erase(std::unique(hits.begin(), hits.end(),
                           [](const TByteHit& a, const TByteHit& b) { return a.byte_position == b.byte_position; }),
               hits.end());
    return hits;
}

// ---- Loading a text ------------------------------------------------------------------------------

bool TSourceTextLoader::Load(UnicodeStringView file_name, uint16_t codepage, UnicodeString* error) {
    // Loads into a local text first, so a failed load leaves the present text and its loaded
    // pieces as they were.
    TSourceText text;
    if (!text.Load(file_name, codepage, false, error))
        return false;
    Take(std::move(text));
    return true;
}

void TSourceTextLoader::Take(TSourceText text) {
    fText = std::move(text);
    // The loaded range starts out empty, just past the mark. Counts and maps belong to the former
    // text and must be reset together with it.
    fLoadedFrom = fLoadedTo = fText.MarkLength();
    fCharsBefore = fCharsAfter = 0;
    fNextAfter = true;
    fMaps.clear();
}

int64_t TSourceTextLoader::CharacterStartAtOrBefore(int64_t byte) const {
    byte = std::clamp(byte, fText.MarkLength(), fText.Size());
    // Steps back a byte at a time so that a piece never begins in the middle of a character; the
    // mark is the lower bound.
    while (byte > fText.MarkLength() && !fText.IsCharacterStart(byte))
        --byte;
    return byte;
}

// Decodes bytes from up to to and records the piece. Characters are numbered from the start of the
// first piece: later pieces count upward and earlier ones get negative numbers, so numbers already
// given out never change. Two pieces before it, of 10 and then 5 characters, start at -10 and -15.
TSourcePiece TSourceTextLoader::Decode(int64_t from, int64_t to, bool before) {
    TSourcePiece piece;
    piece.before = before;
    TDecodedSpan span;
    // At most one character per byte: the count asked for never cuts the piece short.
    const int64_t bytes = to - from;
    fText.DecodeFrom(from, static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max())), span);
    // A piece ends at the end asked for: characters that begin beyond it are left to the next one.
    int32_t keep = std::min(span.map.Characters(), static_cast<int32_t>(span.text.size()));
    // The test is on where a character begins, so one that starts before to and runs past it is
    // kept whole.
    while (keep > 0 && span.map.ByteOffset(keep - 1) >= to)
        --keep;
    span.text.resize(static_cast<size_t>(keep));
    // Where the piece's bytes end; a piece that decoded nothing still moves the loading on.
    int64_t end = keep < span.map.Characters() ? span.map.ByteOffset(keep) : span.map.ChunkEnd();
    if (keep == 0 || end <= from)
        end = to;
    if (before) {
        fCharsBefore += keep;
        piece.first_char = -fCharsBefore;
        fLoadedFrom = from;
    } else {
        piece.first_char = fCharsAfter;
        fCharsAfter += keep;
        // Starts the next piece after any character that ran past to, and never before to, so
        // loading always advances.
        fLoadedTo = std::max(end, to);
    }
    // Moves the map out of span, so keep and end must be worked out before this.
    fMaps.push_back({piece.first_char, keep, from, end, std::move(span.map)});
    piece.text = std::move(span.text);
    return piece;
}

TSourcePiece TSourceTextLoader::First(int64_t around_byte) {
    const int64_t mark = fText.MarkLength();
    const int64_t size = fText.Size();
    // Resets the range, counts and maps, because the numbering restarts at 0 with this piece.
    fLoadedFrom = fLoadedTo = mark;
    fCharsBefore = fCharsAfter = 0;
    fMaps.clear();
    if (size - mark <= FirstWindowBytes)
        return Decode(mark, size, false);
    // Puts about half the window on each side of the byte. With a window of 1000 and around_byte
    // 5000 in a large file, the piece runs from 4500 to 5500, each end moved back to a character
    // start.
    const int64_t half = FirstWindowBytes / 2;
    const int64_t from = CharacterStartAtOrBefore(std::clamp(around_byte, mark, size) - half);
    const int64_t to = std::min(size, std::max(from, CharacterStartAtOrBefore(around_byte + half)));
    // Decode moves only fLoadedTo for a piece that is not before, so fLoadedFrom has to be placed
    // at the piece's start here.
    fLoadedFrom = fLoadedTo = from;
    // An empty range would load nothing, so it is widened to the end of the text.
    return Decode(from, to == from ? size : to, false);
}

// Grows the loaded range by one piece a call, taking turns after and before it so that the
// surroundings of the first piece fill in evenly. Once one end of the text is reached, the
// remaining pieces come from the other side.
std::optional<TSourcePiece> TSourceTextLoader::Next() {
    if (Done())
        return std::nullopt;
    const int64_t mark = fText.MarkLength();
    const int64_t size = fText.Size();
    // At least one byte, so every call makes progress even with PieceChars at 0.
    const int64_t step = std::max<int64_t>(PieceChars, 1);
    bool after = fNextAfter;
    if (fLoadedTo >= size)
        after = false;
    if (fLoadedFrom <= mark)
        after = true;
    fNextAfter = !after;
    if (after) {
        int64_t to = std::min(size, fLoadedTo + step);
        // Moving back to a character start could return to fLoadedTo when the step is smaller than
        // a character; the + 1 keeps the range from being empty.
        if (to < size)
            to = std::max(fLoadedTo + 1, CharacterStartAtOrBefore(to));
        return Decode(fLoadedTo, to, false);
    }
    const int64_t from = CharacterStartAtOrBefore(fLoadedFrom - step);
    const int64_t to = fLoadedFrom;
    return Decode(from, to, true);
}

int32_t TSourceTextLoader::PercentLoaded() const {
    const int64_t total = fText.Size() - fText.MarkLength();
    if (total <= 0)
        return 100;
    // Counts bytes, not characters, and multiplies before dividing in 64 bits. The division rounds
    // down, so 999 of 1000 bytes gives 99, and 100 appears only when everything is loaded.
    return static_cast<int32_t>((fLoadedTo - fLoadedFrom) * 100 / total);
}

std::optional<int64_t> TSourceTextLoader::CharacterOfByte(int64_t byte) const {
    // The newest pieces first: a caller asks about the piece just loaded.
    for (auto it = fMaps.rbegin(); it != fMaps.rend(); ++it) {
        const TMapped& mapped = *it;
        // A piece covers from up to but not including to, so a byte on a boundary belongs to the
        // later piece. A byte not loaded yet ends as nullopt.
        if (byte < mapped.from || byte >= mapped.to)
            continue;
        // The map may know characters beyond those the piece kept, so the index is capped at the
        // piece's count. The result is negative for text before the first piece.
        return mapped.first_char + std::min(mapped.characters, mapped.map.CharacterAt(byte));
    }
    return std::nullopt;
}

} // namespace phrasel

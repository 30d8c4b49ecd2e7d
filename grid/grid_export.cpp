/*
 * Writes the chosen rows and columns of a grid to a file as delimited text, XML, RTF or a
 * workbook. GotSaveAsChoices fills fChoices from the dialog, then SaveInChosenFormat picks one of
 * four SaveTo methods. That method puts the grid in its export output mode, builds a TExportWalk
 * from fChoices and runs it over a sink for its format. The walk fetches and formats the cells,
 * reports progress and checks for a stop, while the sink turns the records into output. A file is
 * committed only when the walk returns Saved. Outcomes pass through Finish, which relies on fError
 * having been cleared when the SaveTo method began.
 */
#include "grid/grid_export.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "framework/headings.h"
#include "grid/rtf_writer.h"
#include "grid/xlsx_writer.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/output_formatting.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

constexpr TStatusbarInfoType kStatusExportProgress = 2;
constexpr TListType kTimelineListType = 20;
constexpr uint8_t kChartAlignment = 4;
constexpr TColor kSilver = 0x00C0C0C0;
constexpr TColor kWhite = 0x00FFFFFF;
// Text is handed to the atomic writer in pieces of this many characters.
constexpr size_t kFlushChars = 1 << 15;

// Little-endian UTF-16 bytes of text appended to out.
void AppendUTF16LE(std::string& out, UnicodeStringView text) {
    const size_t at = out.size();
    out.resize(at + text.size() * 2);
    char* p = out.data() + at;
    // The low byte goes first by masking and shifting, so the result does not depend on the byte
    // order of the machine: 'A' (0x0041) becomes 41 00.
    for (const char16_t ch : text) {
        *p++ = static_cast<char>(ch & 0xFF);
        *p++ = static_cast<char>(ch >> 8);
    }
}

// Output mode 3 for the whole export and the workbook flag, both back in every case.
class TOutputModeGuard {
public:
    // The guard has to exist before the first cell is fetched, so the SaveTo methods declare it
    // ahead of the walk.
    TOutputModeGuard(TQBAdvStringGrid& grid, bool excel) : fGrid(grid) {
        fGrid.SetOutputMode(TQBoutput::TextOutput);
        fGrid.DoingExcel = excel;
    }
    // Sets fixed values rather than those found on entry, so two guards on one grid must not
    // overlap: the inner one would put the grid back to Screen while the outer export still ran.
    ~TOutputModeGuard() {
        fGrid.DoingExcel = false;
        fGrid.SetOutputMode(TQBoutput::Screen);
    }
    TOutputModeGuard(const TOutputModeGuard&) = delete;
    TOutputModeGuard& operator=(const TOutputModeGuard&) = delete;

private:
    TQBAdvStringGrid& fGrid;
};

// A UTF-16 LE text file with a byte-order mark, written through the atomic writer.
class TTextFileOut {
public:
    bool Open(UnicodeStringView name, UnicodeString& error) {
        if (!fOut.Open(name, &error))
            return false;
        // The byte-order mark waits in fBytes and leaves with the first Flush, ahead of any text.
        // Later flushes start from an empty fBytes, so it is written once.
        fBytes.assign("\xFF\xFE", 2);
        return true;
    }
    UnicodeString& Text() { return fText; }
    // Called by the sinks at the end of a row, so the limit of 32768 characters (65536 bytes) is a
    // threshold: a piece can run over it by the rest of the row that crossed it. Returns true when
    // there was nothing to do yet.
    bool FlushIfFull(UnicodeString& error) { return fText.size() < kFlushChars || Flush(error); }
    // Both buffers are emptied whether or not the write succeeded, so a failed piece is not sent
    // again; the caller has to stop on false.
    bool Flush(UnicodeString& error) {
        AppendUTF16LE(fBytes, fText);
        fText.clear();
        const bool ok = fOut.Write(fBytes, &error);
        fBytes.clear();
        return ok;
    }
    // The last, partly filled piece is still in fText when the walk ends, so it is flushed first;
    // if that fails the file is not committed.
    bool Commit(UnicodeString& error) { return Flush(error) && fOut.Commit(&error); }
    void Abort() { fOut.Abort(); }

private:
    TAtomicFileWriter fOut;
    UnicodeString fText;
    std::string fBytes;
};

UnicodeString Shown(const drawgrid_data_rec& d) {
    return d.prefix + d.text + d.suffix;
}

// Accepts one to nine decimal digits and nothing else, so a sign, a space or a decimal point makes
// it false. The length limit keeps ToInt in range: 999999999 fits in an int32_t, while some
// ten-digit numbers do not.
bool IsInteger(UnicodeStringView s) {
    if (s.empty() || s.size() > 9)
        return false;
    return std::all_of(s.begin(), s.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Call it only on text that IsInteger accepted; it checks neither the characters nor overflow.
int32_t ToInt(UnicodeStringView s) {
    int32_t n = 0;
    for (const char16_t c : s)
        n = n * 10 + (c - u'0');
    return n;
}

} // namespace

void AppendTextField(UnicodeString& out, UnicodeStringView field, UnicodeStringView separator) {
    // Tab-separated output uses no quotes. Characters that would break the column or row structure
    // turn into one space apiece, so a CR LF pair inside a field leaves two spaces.
    if (separator == u"\t") {
        for (const char16_t ch : field)
            out += (ch == u'\t' || ch == u'\r' || ch == u'\n') ? u' ' : ch;
        return;
    }
    // The test for an empty separator comes first because searching for an empty string succeeds
    // at position 0, which would put quotes round all fields. A field also needs quotes when it
    // holds a quote or a line break.
    const bool quote = (!separator.empty() && field.find(separator) != UnicodeStringView::npos) ||
                       field.find_first_of(u"\"\r\n") != UnicodeStringView::npos;
    if (!quote) {
        out += field;
        return;
    }
    // Inner quotes are doubled: with a comma as separator, a,"b" is written as "a,""b""".
    out += u'"';
    for (const char16_t ch : field) {
        if (ch == u'"')
            out += u'"';
        out += ch;
    }
    out += u'"';
}

void AppendXMLEscaped(UnicodeString& out, UnicodeStringView text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i];
        // The continue statements belong to the for loop, so an escaped character skips the
        // surrogate and control tests below.
        switch (ch) {
        case u'<': out += u"&lt;"; continue;
        case u'>': out += u"&gt;"; continue;
        case u'&': out += u"&amp;"; continue;
        case u'"': out += u"&quot;"; continue;
        case u'\'': out += u"&apos;"; continue;
        default: break;
        }
        // A high surrogate followed by a low one is copied as a pair, and ++i steps over the
        // second half so that it is not taken for a lone surrogate on the next pass. Lone halves,
        // control characters other than tab, LF and CR, and the two non-characters are not allowed
        // in XML 1.0 and become U+FFFD.
        if (ch >= 0xD800 && ch <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += ch;
            out += text[++i];
        } else if ((ch < 0x20 && ch != u'\t' && ch != u'\n' && ch != u'\r') || (ch >= 0xD800 && ch <= 0xDFFF) ||
                   ch == 0xFFFE || ch == 0xFFFF) {
            out += u'\uFFFD';
        } else {
            out += ch;
        }
    }
}

// Maps a heading to a usable element name one UTF-16 unit at a time, so the length is kept until a
// prefix is added and a surrogate pair gives two underscores. For example "2nd %" becomes "2nd__"
// and then "_2nd__". Different headings can give the same name; SaveToXML sorts that out.
UnicodeString XMLElementName(UnicodeStringView heading) {
    UnicodeString name;
    for (const char16_t ch : heading) {
        const bool ascii_name = (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                                ch == u'_' || ch == u'-' || ch == u'.';
        // Letters of the other scripts (the name-start ranges of XML 1.0 above U+00C0, surrogates
        // and the non-characters left out).
        const bool other_letter = ch >= 0xC0 && ch != 0xD7 && ch != 0xF7 && (ch < 0x300 || ch > 0x36F) &&
                                  ch != 0x37E && (ch < 0x2000 || ch > 0x2BFF || (ch >= 0x2070 && ch <= 0x218F)) &&
                                  (ch < 0x2FF0 || ch > 0x3000) && (ch < 0xD800 || ch > 0xF8FF) &&
                                  (ch < 0xFDD0 || ch > 0xFDEF) && ch < 0xFFFE;
        name += (ascii_name || other_letter) ? ch : u'_';
    }
    // This happens only for an empty heading, since any character yields one character of the
    // name.
    if (name.empty())
        return u"field";
    // Digits, hyphen and full stop are allowed inside an XML name but not at its start, so an
    // underscore goes in front.
    const char16_t first = name.front();
    if ((first >= u'0' && first <= u'9') || first == u'-' || first == u'.')
        name.insert(name.begin(), u'_');
    // Names beginning with "xml" in any case are reserved.
    if (name.size() >= 3 && (name[0] | 0x20) == u'x' && (name[1] | 0x20) == u'm' && (name[2] | 0x20) == u'l')
        name.insert(name.begin(), u'_');
    return name;
}

// ---- The walk ----

// What a format does with the walk.
class TExportSink {
public:
    // For one row the walk calls BeginRow, then Cell for the chosen columns in ascending order,
    // then EndRow. Returning false from any of them ends the walk with Failed; the sink, or the
    // object it writes to, has to keep the reason.
    virtual ~TExportSink() = default;
    virtual bool BeginRow(int32_t /*d*/) { return true; }
    virtual bool Cell(int32_t c, int32_t d, const drawgrid_data_rec& rec) = 0;
    virtual bool EndRow(int32_t d) = 0;
};

// Resolves the choices into columns and rows once, when it is built, and then drives a sink over
// them. Data rows are counted without the title lines, so data row 0 is the heading row. It holds
// a reference to the grid, which must outlive it.
class TExportWalk {
public:
    // skip_heading: the heading row (data row 0) is not walked (XML carries it in its names).
    explicit TExportWalk(TGridExporter& exporter, bool skip_heading = false)
        : fGrid(exporter.fGrid) {
        const int32_t first_row = skip_heading ? 1 : 0;
        const TSaveAsChoices& ch = exporter.fChoices;
        const int32_t data_rows = fGrid.RowCount() - fGrid.TitleLines();
        const int32_t cols = fGrid.ColCount();
        // An empty list means that the first-to-last range applies, clipped to the grid. A filled
        // list takes precedence over the range; out-of-range entries are dropped, then it is
        // sorted and made unique, so {5, 2, 5} is walked as 2, 5.
        if (ch.Columns.empty()) {
            for (int32_t c = std::max(0, ch.FirstColumn); c <= std::min(ch.LastColumn, cols - 1); ++c)
                fColumns.push_back(c);
        } else {
            for (const int32_t c : ch.Columns)
                if (c >= 0 && c < cols)
                    fColumns.push_back(c);
            std::sort(fColumns.begin(), fColumns.end());
            fColumns.erase(std::unique(fColumns.begin(), fColumns.end()), fColumns.end());
        }
        // Rows follow the same scheme. If a list is given but nothing in it is valid, fRows stays
        // empty and Run falls back to the default range 0 to -1, so no row is walked.
        if (ch.Rows.empty()) {
            fFirstRow = std::max(first_row, ch.FirstRow);
            fLastRow = std::min(ch.LastRow, data_rows - 1);
        } else {
            for (const int32_t r : ch.Rows)
                if (r >= first_row && r < data_rows)
                    fRows.push_back(r);
            std::sort(fRows.begin(), fRows.end());
            fRows.erase(std::unique(fRows.begin(), fRows.end()), fRows.end());
        }
    }

    const std::vector<int32_t>& Columns() const { return fColumns; }
    // SaveToXLS sizes its sheets from this, so it must not be less than the last row Run visits.
    // It gives 0 when there are no rows.
    int32_t LastDataRow() const {
        if (!fRows.empty())
            return fRows.back();
        return std::max(fLastRow, 0);
    }
    int32_t LastColumn() const { return fColumns.empty() ? 0 : fColumns.back(); }

    // The formatted record of a cell, as the screen shows it.
    drawgrid_data_rec CellRec(int32_t c, int32_t d) {
        // The order matters: the record is fetched first and DecimalFormatIt then works on it, so
        // sinks receive the finished form. SaveToXML also calls this outside the walk to read the
        // headings.
        drawgrid_data_rec rec = fGrid.GetADrawgridDataRec(c, d, true);
        fGrid.DecimalFormatIt(rec, c, d);
        return rec;
    }

    // Walks every chosen row; Stopped when the stop level rose above 1, Failed when the sink
    // failed.
    TExportResult Run(TExportSink& sink) {
        // Both branches go in ascending order, which the workbook sink needs because its rows are
        // written in order. The first result other than Saved ends the walk and is passed on.
        if (!fRows.empty()) {
            for (const int32_t d : fRows)
                if (const TExportResult r = Row(sink, d); r != TExportResult::Saved)
                    return r;
        } else {
            for (int32_t d = fFirstRow; d <= fLastRow; ++d)
                if (const TExportResult r = Row(sink, d); r != TExportResult::Saved)
                    return r;
        }
        return TExportResult::Saved;
    }

private:
    TExportResult Row(TExportSink& sink, int32_t d) {
        // The yield comes before the panic_mode test below, so a stop level raised while it runs
        // ends the export before this row reaches the sink.
        MyYieldProcess();
        const int32_t grid_row = d + fGrid.TitleLines();
        if (fGrid.On_StatusbarMessage) {
            // The product is formed in 64 bits, as an int32_t would overflow above about 21
            // million rows. Grid row 50 of 200 gives 25.
            const int32_t percent = static_cast<int32_t>(int64_t{grid_row} * 100 / std::max(1, fGrid.RowCount()));
            // The callback runs only when the whole percentage changes, not for each row of a
            // large grid. Starting at -1 makes the first row walked report even at 0%.
            if (percent != fLastPercent) {
                fLastPercent = percent;
                fGrid.On_StatusbarMessage(fGrid, grid_row, fGrid.RowCount() - fGrid.FixedRows(),
                                          Format(u"%d%%", {percent}), kStatusExportProgress);
            }
        }
        if (panic_mode() > 1)
            return TExportResult::Stopped;
        if (!sink.BeginRow(d))
            return TExportResult::Failed;
        for (const int32_t c : fColumns)
            if (!sink.Cell(c, d, CellRec(c, d)))
                return TExportResult::Failed;
        return sink.EndRow(d) ? TExportResult::Saved : TExportResult::Failed;
    }

    TQBAdvStringGrid& fGrid;
    std::vector<int32_t> fColumns;
    std::vector<int32_t> fRows;
    int32_t fFirstRow = 0;
    // Below fFirstRow by default, so a range that was never set is empty.
    int32_t fLastRow = -1;
    int32_t fLastPercent = -1;
};

namespace {

// ---- Plain text ----

class TTextSink : public TExportSink {
public:
    TTextSink(TTextFileOut& out, UnicodeStringView separator, UnicodeString& error)
        : fOut(out), fSeparator(separator), fError(error) {}
    bool Cell(int32_t, int32_t, const drawgrid_data_rec& rec) override {
        UnicodeString& t = fOut.Text();
        // The common case passes the text straight on and avoids building a joined string.
        // Otherwise the three parts are joined first, so that quoting is decided for the whole
        // field.
        if (rec.prefix.empty() && rec.suffix.empty())
            AppendTextField(t, rec.text, fSeparator);
        else
            AppendTextField(t, Shown(rec), fSeparator);
        // The separator follows the last cell too, so a row ends with separator, CR, LF.
        t += fSeparator;
        return true;
    }
    bool EndRow(int32_t) override {
        fOut.Text() += u"\r\n";
        return fOut.FlushIfFull(fError);
    }

private:
    TTextFileOut& fOut;
    // Only a view: the separator string must outlive the sink, which is why SaveToTXT holds it in
    // a local of its own.
    UnicodeStringView fSeparator;
    UnicodeString& fError;
};

// ---- XML ----

class TXMLSink : public TExportSink {
public:
    TXMLSink(TTextFileOut& out, std::vector<UnicodeString> names, UnicodeStringView row_name, UnicodeString& error)
        : fOut(out), fNames(std::move(names)), fRowName(row_name), fError(error) {}
    bool BeginRow(int32_t) override {
        fOut.Text() += u"<" + fRowName + u">";
        // fField counts the cells of the current row and picks their names, so it goes back to 0
        // here. fNames must have one entry per walked column, in walk order.
        fField = 0;
        return true;
    }
    bool Cell(int32_t, int32_t, const drawgrid_data_rec& rec) override {
        UnicodeString& t = fOut.Text();
        const UnicodeString& name = fNames[fField++];
        t += u'<';
        t += name;
        t += u'>';
        // The parts are escaped one by one straight into the buffer, which saves a joined copy.
        AppendXMLEscaped(t, rec.prefix);
        AppendXMLEscaped(t, rec.text);
        AppendXMLEscaped(t, rec.suffix);
        t += u"</";
        t += name;
        t += u'>';
        return true;
    }
    bool EndRow(int32_t) override {
        fOut.Text() += u"</" + fRowName + u">\r\n";
        return fOut.FlushIfFull(fError);
    }

private:
    TTextFileOut& fOut;
    std::vector<UnicodeString> fNames;
    UnicodeString fRowName;
    UnicodeString& fError;
    size_t fField = 0;
};

// ---- RTF ----

class TRTFSink : public TExportSink {
public:
    TRTFSink(TQBAdvStringGrid& grid, TRtfWriter& rtf) : fGrid(grid), fRtf(rtf) {}
    bool Cell(int32_t c, int32_t d, const drawgrid_data_rec& rec) override {
        // The heading row and column 0 take the grid's fixed font and a silver background; other
        // cells take the normal font on white.
        const bool fixed = d <= 0;
        const TGridFont& f = (fixed || c == 0) ? fGrid.FixedFont() : fGrid.Font();
        TRtfRun run;
        run.font_name = f.name;
        run.point_size = f.size;
        // A title row is in bold; every run keeps its font's style.
        run.bold = f.bold || d < 0;
        run.italic = f.italic;
        run.underline = f.underline;
        run.background = (c == 0 || fixed) ? kSilver : kWhite;
        const UnicodeString* parts[3] = {&rec.prefix, &rec.text, &rec.suffix};
        for (int i = 0; i < 3; ++i) {
            if (parts[i]->empty())
                continue;
            // The text takes the colour recorded for the cell, while prefix and suffix are set in
            // silver. Empty parts are skipped and add no run.
            run.colour = i == 1 ? rec.heading.text_colour() : kSilver;
            fRtf.AppendText(*parts[i], run);
        }
        fRtf.AppendTab();
        return true;
    }
    // Nothing is flushed here: the document builds up in fRtf and SaveToRTF writes it after the
    // walk.
    bool EndRow(int32_t) override {
        fRtf.AppendLineBreak();
        return true;
    }

private:
    TQBAdvStringGrid& fGrid;
    TRtfWriter& fRtf;
};

// ---- Workbook ----

// The workbook's cells addressed past one sheet's limits; a cell beyond the laid-out sheets is
// left out.
class TLaidOutSheets {
public:
    TLaidOutSheets(TXlsxWorkbook& book, const TSheetLayout& layout) : fBook(book), fLayout(layout) {}
    bool Number(int64_t row, int64_t col, double v, const TXlsxStyle& st) {
        // SplitCellToSheet turns a position in one large logical sheet into a sheet, row and
        // column. A position the layout does not contain counts as success, so the export goes on;
        // false means that the workbook refused the write.
        const TSheetAddress a = fLayout.SplitCellToSheet(row, col);
        return !fLayout.Contains(a) || fBook.WriteNumber(a.sheet, a.row, a.column, v, st);
    }
    bool String(int64_t row, int64_t col, UnicodeStringView text, const TXlsxStyle& st) {
        const TSheetAddress a = fLayout.SplitCellToSheet(row, col);
        return !fLayout.Contains(a) || fBook.WriteString(a.sheet, a.row, a.column, text, st);
    }
    bool Blank(int64_t row, int64_t col, const TXlsxStyle& st) {
        const TSheetAddress a = fLayout.SplitCellToSheet(row, col);
        return !fLayout.Contains(a) || fBook.WriteBlank(a.sheet, a.row, a.column, st);
    }

private:
    TXlsxWorkbook& fBook;
    // Held by reference, so the layout must live as long as this object and the TXLSSink that
    // contains one.
    const TSheetLayout& fLayout;
};

// Places data row d on sheet row d + fBottom and grid column c on sheet column c, so columns that
// were not chosen leave gaps. Timeline cells go to pairs of columns from fTimelineBase on. It
// keeps no error text; SaveToXLS asks the workbook for it.
class TXLSSink : public TExportSink {
public:
    TXLSSink(TQBAdvStringGrid& grid, TXlsxWorkbook& book, const TSheetLayout& layout, int32_t bottom,
             int32_t timeline_base, int32_t periods, std::shared_ptr<const TTimeLineDataRec> overall,
             int32_t plot_sheet, int32_t divisions, std::vector<int32_t> chart_columns)
        : fGrid(grid), fBook(book), fCells(book, layout), fBottom(bottom), fTimelineBase(timeline_base),
          fPeriods(periods), fOverall(std::move(overall)), fPlotSheet(plot_sheet), fDivisions(divisions),
          fChartColumns(std::move(chart_columns)) {}

    bool BeginRow(int32_t d) override {
        if (d != 0)
            return true;
        // The period labels of the timeline go on the row above the headings, before any cell
        // of the heading row (rows are written in order).
        if (fGrid.CurrentListType() == kTimelineListType && fOverall) {
            TXlsxStyle label;
            label.heading = true;
            for (size_t k = 0; k < fChartColumns.size(); ++k)
                for (int32_t i = 0; i < fPeriods; ++i) {
                    const UnicodeString text =
                        JulianDateStrFromTimelineData(i, fOverall->start_date, fOverall->period_unit);
                    // The label is written twice, over the hits column and over the words column
                    // of its period.
                    for (int32_t half = 0; half < 2; ++half)
                        if (!String(fBottom - 1, TimelineColumn(k, i) + half, text, label))
                            return false;
                }
        }
        return true;
    }

    bool Cell(int32_t c, int32_t d, const drawgrid_data_rec& rec) override {
        const int64_t s = int64_t{d} + fBottom;
        // Headings have their own styles and may need extra columns, so they do not go through the
        // kinds below.
        if (d == 0)
            return Heading(c, rec);
        switch (rec.kind) {
        case 1:
        case 2: {
            // A number shown as empty leaves its cell out instead of writing 0.
            if (rec.text.empty())
                return true;
            TXlsxStyle st;
            double value = rec.value;
            if (rec.as_percent) {
                // Percentages are stored as fractions, so 25 becomes 0.25, and get a number format
                // of their own.
                value /= 100;
                st.number_format = 9;
            } else {
                st.number_format = rec.kind == 1 ? 1 : 2;
            }
            return Number(s, c, value, st);
        }
        case 3:
            return true;
        case 5: {
            if (!rec.timeline)
                return true;
            TXlsxStyle st;
            st.number_format = 1;
            const size_t k = ChartIndex(c);
            const int32_t n = static_cast<int32_t>(rec.timeline->period_counts.size());
            // Hits and words go side by side. These columns stay clear of the next chart's as long
            // as period_counts has at most fPeriods entries, because TimelineColumn spaces the
            // charts by fPeriods.
            for (int32_t p = 0; p < n; ++p) {
                const THitsAndWordCounts& pc = rec.timeline->period_counts[static_cast<size_t>(p)];
                if (!Number(s, TimelineColumn(k, p), pc.hits, st) || !Number(s, TimelineColumn(k, p) + 1, pc.words, st))
                    return false;
            }
            return true;
        }
        default: {
            TXlsxStyle st;
            switch (rec.heading.alignment()) {
            case 0: st.align = 2; break;
            case 1: st.align = 1; break;
            case 2:
            case 3:
            case 7: st.align = 3; break;
            default: break;
            }
            return String(s, c, Shown(rec), st);
        }
        }
    }

    // The workbook remembers a failure, so this also catches one that an earlier write did not
    // report.
    bool EndRow(int32_t) override { return !fBook.Failed(); }

private:
    // The position of c among the chart columns, which decides its block of timeline columns. A
    // column not in the list gets 0, the first block.
    size_t ChartIndex(int32_t c) const {
        const auto it = std::find(fChartColumns.begin(), fChartColumns.end(), c);
        return it == fChartColumns.end() ? 0 : static_cast<size_t>(it - fChartColumns.begin());
    }
    // Gives the hits column; the words column is one further. With base 5, 12 periods, chart 1 and
    // period 3 this is 5 + 24 + 6 = 35, so words go to 36.
    int64_t TimelineColumn(size_t k, int32_t period) const {
        return fTimelineBase + static_cast<int64_t>(k) * 2 * fPeriods + 2 * int64_t{period};
    }

    bool Heading(int32_t c, const drawgrid_data_rec& rec) {
        const UnicodeString& caption = rec.heading.caption;
        TXlsxStyle st;
        st.heading = true;
        st.bottom_border = true;
        st.align = 2;
        bool ok = true;
        // A heading made only of digits is stored as a number, so "12" becomes 12 and "007"
        // becomes 7.
        if (IsInteger(caption)) {
            st.number_format = 1;
            ok = Number(fBottom, c, ToInt(caption), st);
        } else {
            ok = String(fBottom, c, caption, st);
        }
        // The heading row's formatting centres chart columns, so they are known from the headings.
        if (!ok || std::find(fChartColumns.begin(), fChartColumns.end(), c) == fChartColumns.end())
            return ok;
        if (fGrid.CurrentListType() == kTimelineListType) {
            const size_t k = ChartIndex(c);
            for (int32_t i = 0; i < fPeriods; ++i)
                if (!String(fBottom, TimelineColumn(k, i), _QBHits, st) ||
                    !String(fBottom, TimelineColumn(k, i) + 1, _QBWords, st))
                    return false;
        } else if (fPlotSheet >= 0 && !fDivisionsWritten) {
            // The division headings go on the plot sheet, whose row is written once.
            fDivisionsWritten = true;
            TXlsxStyle h;
            h.heading = true;
            // With 4 divisions, column 0 takes the caption, columns 1 to 4 take 1/4 to 4/4, column
            // 5 gets an empty string as a gap and column 6 takes the first-plot-position caption.
            // The writes go straight to fBook because the plot sheet is not part of the layout.
            for (int32_t i = 0; i <= fDivisions + 2; ++i) {
                UnicodeString text;
                if (i == 0)
                    text = UnicodeString(_QBDivisions);
                else if (i <= fDivisions)
                    text = Format(u"%d/%d", {i, fDivisions});
                else if (i == fDivisions + 2)
                    text = UnicodeString(_QBFirstPlotPosition);
                if (!fBook.WriteString(fPlotSheet, fBottom, i, text, h))
                    return false;
            }
        }
        return true;
    }

    bool Number(int64_t row, int64_t col, double v, const TXlsxStyle& st) { return fCells.Number(row, col, v, st); }
    bool String(int64_t row, int64_t col, UnicodeStringView text, const TXlsxStyle& st) {
        return fCells.String(row, col, text, st);
    }

    TQBAdvStringGrid& fGrid;
    TXlsxWorkbook& fBook;
    TLaidOutSheets fCells;
    int32_t fBottom;
    int32_t fTimelineBase;
    int32_t fPeriods;
    std::shared_ptr<const TTimeLineDataRec> fOverall;
    // Index of the plot sheet in the workbook, or -1 when the list has none.
    int32_t fPlotSheet;
    int32_t fDivisions;
    std::vector<int32_t> fChartColumns;
    bool fDivisionsWritten = false;
};

// Returns null for a column outside grid_headers, negative ones included, so callers test the
// result. The pointer refers into the vector and must not be kept once grid_headers is assigned
// again.
const grid_head_type32* HeadingOf(const TQBAdvStringGrid& grid, int32_t c) {
    if (c < 0 || c >= static_cast<int32_t>(grid.grid_headers.size()))
        return nullptr;
    return &grid.grid_headers[static_cast<size_t>(c)];
}

} // namespace

// ---- The exporter ----

TGridExporter::TGridExporter(TQBAdvStringGrid& grid, TSaveAsChoicesPort* dialog) : fGrid(grid), fDialog(dialog) {}

// Returns false, which Export reports as Cancelled, when there is no dialog, the user backs out or
// the folder cannot be written to. The grid's settings are changed only after these checks;
// fChoices may already hold new values by then.
bool TGridExporter::GotSaveAsChoices(TGridExportFormat defaultFormat) {
    if (fDialog == nullptr)
        return false;
    // The callback supplies the folder for the first dialog only. After that fFolder holds the
    // folder of the last accepted choice, so the dialog opens there again.
    if (!fDialogShown) {
        fFolder = fGrid.On_GetInitialSaveASFolder ? fGrid.On_GetInitialSaveASFolder(fGrid, fGrid.Filename)
                                                  : UnicodeString();
        fDialogShown = true;
    }
    fChoices.SaveFormat = defaultFormat;
    fChoices.FileName = ChangeFileExt(fGrid.Filename, u"");
    const int32_t characters = fGrid.On_GetSaveAsCharacters ? fGrid.On_GetSaveAsCharacters(fGrid) : 60;
    TSaveAsSetup setup;
    setup.SaveAsCharacters = characters;
    setup.Folder = fFolder;
    setup.Selection = fGrid.Selection();
    setup.ColCount = fGrid.ColCount();
    setup.RowCount = fGrid.RowCount();
    setup.ListType = fGrid.CurrentListType();
    setup.TitleLines = fGrid.TitleLines();
    if (!fDialog->ChooseSaveAs(setup, fChoices))
        return false;
    // A file name without a path gives an empty folder; the current directory stands in for it so
    // that the test below has something to check.
    UnicodeString folder = ExtractFilePath(fChoices.FileName);
    if (folder.empty())
        folder = u"./";
    if (!IsDirectoryWriteable(folder)) {
        CannotWriteToX(fGrid.OwnerForm, folder);
        return false;
    }
    fFolder = folder;
    fGrid.separating_thousands = fChoices.SeparateThousands;
    // Clears a stop left from earlier work; a level still above 1 would end the walk at its first
    // row.
    SetPanicMode(0);
    if (fChoices.SaveAsConcCharacters != characters && fGrid.On_SetSaveAsCharacters)
        fGrid.On_SetSaveAsCharacters(fGrid, fChoices.SaveAsConcCharacters);
    return true;
}

TExportResult TGridExporter::Export(TGridExportFormat defaultFormat) {
    if (!GotSaveAsChoices(defaultFormat))
        return TExportResult::Cancelled;
    return SaveInChosenFormat();
}

// Works from fChoices as it stands and neither shows the dialog nor resets the stop level; Export
// gets both by calling GotSaveAsChoices first.
TExportResult TGridExporter::SaveInChosenFormat() {
    switch (fChoices.SaveFormat) {
    case TGridExportFormat::XML: return SaveToXML(fChoices.FileName);
    case TGridExportFormat::Excel: return SaveToXLS(fChoices.FileName);
    case TGridExportFormat::RTF: return SaveToRTF(fChoices.FileName);
    case TGridExportFormat::Text: break;
    }
    return SaveToTXT(fChoices.FileName);
}

// Tells the user the outcome and hands the result back unchanged, so callers can return it
// directly. After Stopped or Failed, fError holds the message.
TExportResult TGridExporter::Finish(TExportResult result, UnicodeStringView Filename) {
    switch (result) {
    case TExportResult::Saved: OfferToOpenSavedFile(fGrid.OwnerForm, Filename, u""); break;
    case TExportResult::Stopped:
        fError = Format(_QBStoppedWhenProcessingX, {Filename});
        StoppedWhenProcessingX(fGrid.OwnerForm, Filename);
        break;
    case TExportResult::Failed: {
        // A message from the writer is more exact and is kept; the general one fills in only when
        // nothing was recorded. A message left from an earlier export would show here, hence the
        // clear in the SaveTo methods.
        if (fError.empty())
            fError = Format(_QBCannotWriteToX, {Filename});
        TDialogRequest request;
        request.Owner = fGrid.OwnerForm;
        request.Text = fError;
        request.Type = TMsgDlgType::Error;
        FormCentredMessageDlg(request);
        break;
    }
    case TExportResult::Cancelled: break;
    }
    return result;
}

TExportResult TGridExporter::SaveToTXT(UnicodeStringView Filename) {
    fError.clear();
    TOutputModeGuard mode(fGrid, false);
    TExportWalk walk(*this);
    TTextFileOut out;
    if (!out.Open(Filename, fError))
        return Finish(TExportResult::Failed, Filename);
    // Header lines go in as they are, without quoting or separators. They share the buffer with
    // the rows, so they reach the file with the first flush.
    for (const UnicodeString& line : fGrid.HeaderStrings())
        out.Text() += line + u"\r\n";
    const UnicodeString separator = fChoices.ColumnSeparator;
    TTextSink sink(out, separator, fError);
    TExportResult r = walk.Run(sink);
    if (r == TExportResult::Saved && !out.Commit(fError))
        r = TExportResult::Failed;
    if (r != TExportResult::Saved)
        out.Abort();
    return Finish(r, Filename);
}

TExportResult TGridExporter::SaveToXML(UnicodeStringView Filename) {
    fError.clear();
    TOutputModeGuard mode(fGrid, false);
    TExportWalk walk(*this);
    // The field names: each column's heading as shown, made a valid and unique element name.
    std::vector<UnicodeString> names;
    for (const int32_t c : walk.Columns()) {
        UnicodeString name = XMLElementName(Shown(walk.CellRec(c, 0)));
        const UnicodeString base = name;
        // Repeated names are numbered from 2, trying on until one is free: three columns headed
        // Word give Word, Word_2 and Word_3.
        for (int32_t n = 2; std::find(names.begin(), names.end(), name) != names.end(); ++n)
            name = base + u"_" + Format(u"%d", {n});
        names.push_back(name);
    }
    TTextFileOut out;
    if (!out.Open(Filename, fError))
        return Finish(TExportResult::Failed, Filename);
    // Both names come from message text, which may hold spaces or other characters not allowed in
    // a name, so they are converted like the headings.
    const UnicodeString list_name = XMLElementName(Format(_QBQuillBenchList, {_QBXMLData}));
    const UnicodeString row_name = XMLElementName(_QBXMLRow);
    UnicodeString& t = out.Text();
    t += u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<" + list_name + u">\r\n";
    for (const UnicodeString& line : fGrid.HeaderStrings()) {
        t += u"<title>";
        AppendXMLEscaped(t, line);
        t += u"</title>\r\n";
    }
    // A second walk over the same choices, so its columns match names one to one; only the heading
    // row is left out.
    TExportWalk rows(*this, true);
    TXMLSink sink(out, names, row_name, fError);
    TExportResult r = rows.Run(sink);
    // The closing root tag is added only after a full walk; a stopped or failed one is aborted, so
    // no unclosed document is committed.
    if (r == TExportResult::Saved) {
        out.Text() += u"</" + list_name + u">\r\n";
        if (!out.Commit(fError))
            r = TExportResult::Failed;
    }
    if (r != TExportResult::Saved)
        out.Abort();
    return Finish(r, Filename);
}

TExportResult TGridExporter::SaveToRTF(UnicodeStringView Filename) {
    fError.clear();
    TOutputModeGuard mode(fGrid, false);
    TExportWalk walk(*this);
    TRtfWriter rtf(fGrid.Font().name, fGrid.Font().size);
    TRtfRun title;
    title.font_name = fGrid.Font().name;
    title.point_size = fGrid.Font().size;
    title.bold = true;
    title.italic = fGrid.Font().italic;
    title.underline = fGrid.Font().underline;
    for (const UnicodeString& line : fGrid.HeaderStrings()) {
        rtf.AppendTab();
        rtf.AppendText(line, title);
        rtf.AppendLineBreak();
    }
    TRTFSink sink(fGrid, rtf);
    TExportResult r = walk.Run(sink);
    // The file is opened only after the whole walk has succeeded, so a stopped export never
    // touches it. The chain ends at the first failing step, whose message stays in fError.
    if (r == TExportResult::Saved) {
        TAtomicFileWriter out;
        if (!out.Open(Filename, &fError) || !out.Write(rtf.Document(), &fError) || !out.Commit(&fError)) {
            out.Abort();
            r = TExportResult::Failed;
        }
    }
    return Finish(r, Filename);
}

TExportResult TGridExporter::SaveToXLS(UnicodeStringView Filename) {
    fError.clear();
    TOutputModeGuard mode(fGrid, true);
    TExportWalk walk(*this);
    TQBBaseDataClass* list = fGrid.CurrentQBList();
    // HeadingOf reads grid_headers, so they are refreshed before the chart columns, widths and
    // statistics below are worked out.
    fGrid.grid_headers = fGrid.GetGridHeaders(fGrid.CurrentListType(), list);
    const int32_t n = std::max(0, fGrid.RulerAndPlotFeatures.divisions());
    const bool statistics = list != nullptr && list->ColumnTotalsComputed() && fGrid.ColumnTotalsShowing;
    // The sheet row of the headings. Without statistics, row 0 is the title and row 1 is left for
    // the period labels. With statistics and 4 divisions, the last total is on row 11, the labels
    // go on row 12 and the headings on row 13, which is n + 9.
    fBottomOfDescriptives = statistics ? n + 9 : 2;
    const TListType type = fGrid.CurrentListType();
    const bool timeline = type == kTimelineListType;
    const bool plot = type == 11 || type == 12;

    std::vector<int32_t> chart_columns;
    for (const int32_t c : walk.Columns())
        if (const grid_head_type32* h = HeadingOf(fGrid, c); h != nullptr && h->alignment() == kChartAlignment)
            chart_columns.push_back(c);
    // The exporter's own record of the whole timeline, else the one the grid's owner gave it.
    const std::shared_ptr<const TTimeLineDataRec> overall =
        OverallTimeLineData ? OverallTimeLineData : fGrid.OverallTimeLineData;
    const int32_t periods = timeline && overall ? std::max(0, overall->periods) : 0;
    // The period pairs of timeline cells follow the last written column.
    const int32_t timeline_base = walk.LastColumn() + 1;
    // With last chosen column 4, 2 chart columns and 3 periods, the base is 5 and the pairs take
    // 12 columns, so the last one is 5 + 12 - 1 = 16.
    const int64_t last_column =
        timeline_base + static_cast<int64_t>(chart_columns.size()) * 2 * periods - (periods > 0 ? 1 : 0);
    // The layout is given the last row and column that will be used, after the shift by
    // fBottomOfDescriptives, so it must be built after both are known.
    const TSheetLayout layout(int64_t{walk.LastDataRow()} + fBottomOfDescriptives,
                              std::max<int64_t>(last_column, walk.LastColumn()), SheetHeight);

    TXlsxWorkbook book;
    if (!book.Open(Filename, &fError))
        return Finish(TExportResult::Failed, Filename);
    const UnicodeString type_name = list_type_as_string(type);
    // The laid-out sheets are added first, so that sheet numbers from the layout are also the
    // workbook's sheet numbers. The plot sheet comes after them and does not shift them.
    for (int32_t i = 0; i < layout.SheetCount(); ++i) {
        const UnicodeString name = i == 0 ? Format(_QBQuillBenchList, {type_name})
                                          : Format(_QBXcontinued, {type_name + u" " + Format(u"%d", {i})});
        if (!book.AddSheet(name, &fError))
            return Finish(TExportResult::Failed, Filename);
    }
    int32_t plot_sheet = -1;
    if (plot) {
        if (!book.AddSheet(_QBPlotDivisions, &fError))
            return Finish(TExportResult::Failed, Filename);
        plot_sheet = book.SheetCount() - 1;
    }
    auto width_of = [&](int32_t c) {
        const grid_head_type32* h = HeadingOf(fGrid, c);
        return std::max<int32_t>(100, h ? h->width() : 0);
    };
    for (int32_t sheet = 0; sheet < layout.SheetCount(); ++sheet)
        for (const int32_t c : walk.Columns()) {
            const TSheetAddress a = layout.SplitCellToSheet(0, c);
            // Sheets whose numbers leave the same remainder show the same band of columns. With 2
            // bands, a column on sheet 0 also gets its width on sheets 2, 4 and so on.
            if (a.sheet % layout.ColumnBands() == sheet % layout.ColumnBands())
                book.SetColumnWidth(sheet, a.column, width_of(c));
        }
    if (plot_sheet >= 0)
        book.SetColumnWidth(plot_sheet, std::max(0, fChoices.FirstColumn), width_of(fChoices.FirstColumn));

    TLaidOutSheets cells(book, layout);

    // Row 0: the heading style over the visible columns and the title in the middle.
    TXlsxStyle heading;
    heading.heading = true;
    const int32_t title_column = (fChoices.FirstColumn + fChoices.LastColumn) / 2;
    // The title's own column is skipped, as that cell is written below with its text. Results are
    // ignored here and in the statistics block; one test after them covers all these writes.
    for (const int32_t c : walk.Columns())
        if (const grid_head_type32* h = HeadingOf(fGrid, c); h != nullptr && h->visible() && c != title_column)
            cells.Blank(0, c, heading);
    {
        UnicodeString title;
        if (fGrid.On_GetPrinterInfo)
            title = fGrid.On_GetPrinterInfo(fGrid).header_text();
        else if (!fGrid.HeaderStrings().empty())
            title = fGrid.HeaderStrings().front();
        TXlsxStyle centred = heading;
        centred.align = 2;
        cells.String(0, std::max(0, title_column), FormattedWithDateStr(title), centred);
    }
    // The statistics block: the five overall values on rows 2 to 6, the per-division values from
    // row 8 on (row 7 separates them); at most the 17 totals.
    if (statistics) {
        cells.String(1, 0, _QBBasicStatistics, heading);
        // With n divisions the totals run from 0 to n + 4. The cap keeps j inside the table of
        // totals when there are more than 12 divisions.
        const int32_t last_j = std::min(n + 4, kColumnTotalsCount - 1);
        for (int32_t j = 0; j <= last_j; ++j) {
            const int32_t row = j < 5 ? j + 2 : j + 3;
            if (j == 5)
                cells.Blank(7, 0, heading);
            // Labels go to the sheet column of their place k among the chosen columns, so that
            // chosen columns before the first data column hold them side by side from column A.
            int32_t k = -1;
            for (const int32_t c : walk.Columns()) {
                // Counted before the visibility test, so hidden columns take up a place too.
                ++k;
                const grid_head_type32* h = HeadingOf(fGrid, c);
                if (h == nullptr || !h->visible())
                    continue;
                if (c == 0 || c < fChoices.FirstColumn) {
                    cells.String(row, k, Format(TBaseDescriptivesStrings[static_cast<size_t>(j)], {j - 4, n}), heading);
                } else if (h->numeric()) {
                    const float total = h->column_totals()[static_cast<size_t>(j)];
                    TXlsxStyle st;
                    double value = total;
                    // The first three totals and the next two differ in number format. From index
                    // 5 on the values are percentages and are stored as fractions, 25 as 0.25.
                    if (j < 3) {
                        st.number_format = 1;
                    } else if (j < 5) {
                        st.number_format = 2;
                    } else {
                        st.number_format = 9;
                        value /= 100;
                    }
                    // A total that is infinite or not a number leaves its cell out, since a
                    // worksheet number can hold neither.
                    if (std::isfinite(value))
                        cells.Number(row, c, value, st);
                }
            }
        }
    }
    if (book.Failed()) {
        fError = book.Error();
        return Finish(TExportResult::Failed, Filename);
    }

    // The sink starts only when the title and statistics are done: its rows lie below them, and
    // rows are written from top to bottom.
    TXLSSink sink(fGrid, book, layout, fBottomOfDescriptives, timeline_base, periods, overall,
                  plot_sheet, n, chart_columns);
    TExportResult r = walk.Run(sink);
    if (r == TExportResult::Saved && !book.Commit(&fError))
        r = TExportResult::Failed;
    // The sink only returns false, so the reason for a failed cell is fetched from the workbook.
    // If Commit failed, its own message is already in fError and is kept.
    if (r == TExportResult::Failed && fError.empty())
        fError = book.Error();
    if (r != TExportResult::Saved)
        book.Abort();
    return Finish(r, Filename);
}

} // namespace phrasel

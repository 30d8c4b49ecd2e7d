/*
 * Holds the state and rules of a save-as dialog for exporting a grid, without drawing it. Setup
 * fills the model from the grid's shape and the last choices, the user may then edit its fields,
 * and Accept checks them and writes the result back. Rows and columns travel as text such as
 * "0,1,3-9", which the Compute methods produce and ParseNumberList reads. Row numbers in that text
 * count from 0 and include title lines and headings, while column numbers count from 1. An
 * existing target is moved to a backup before Accept succeeds.
 */
#include "grid/save_as_model.h"

#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// The result is a view into the caller's text, so it is valid only as long as that text is.
UnicodeStringView Trimmed(UnicodeStringView s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole piece as a number; false when it holds anything else or is too long to be a row.
bool ParseNumber(UnicodeStringView s, int32_t& n) {
    s = Trimmed(s);
    // Nine digits give at most 999999999, which fits in int32_t, so the sum below can't overflow.
    if (s.empty() || s.size() > 9)
        return false;
    n = 0;
    for (const char16_t c : s) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c - u'0');
    }
    return true;
}

} // namespace

UnicodeString SaveAsFilter() {
    UnicodeString filter;
    for (const UnicodeStringView entry : {_QBTextFilesFilter, _QBXMLFilter, _QBExcelFilter, _QBRTFFilter}) {
        if (!filter.empty())
            filter += u'|';
        filter += entry;
    }
    return filter;
}

UnicodeStringView SaveAsExtension(TGridExportFormat format) {
    switch (format) {
    case TGridExportFormat::XML: return u".xml";
    case TGridExportFormat::Excel: return u".xlsx";
    case TGridExportFormat::RTF: return u".rtf";
    case TGridExportFormat::Text: break;
    }
    return u".txt";
}

UnicodeStringView SaveAsCaption(TGridExportFormat format) {
    switch (format) {
    case TGridExportFormat::XML: return _QBSaveAsXML;
    case TGridExportFormat::Excel: return _QBSaveAsExcel;
    case TGridExportFormat::RTF: return _QBSaveasRTF;
    case TGridExportFormat::Text: break;
    }
    return _QBSaveAsPlainText;
}

UnicodeString NumberRange(int32_t a, int32_t b) {
    if (a == b)
        return Format(u"%d", {a});
    return Format(u"%d-%d", {a, b});
}

// Reads numbers and ranges in the order typed, keeping duplicates, and takes subtract off each
// after the range check. With low 1, high 10 and subtract 1, "1,5-3" gives 0, 4, 3, 2. On failure
// out is left empty, and success means it holds at least one number.
bool ParseNumberList(UnicodeStringView text, int32_t low, int32_t high, int32_t subtract,
                     std::vector<int32_t>& out) {
    out.clear();
    size_t start = 0;
    // The test is <= so that the empty piece after a last comma, or an empty text, still gets a
    // pass through the loop.
    while (start <= text.size()) {
        size_t comma = text.find(u',', start);
        if (comma == UnicodeStringView::npos)
            comma = text.size();
        const UnicodeStringView piece = Trimmed(text.substr(start, comma - start));
        start = comma + 1;
        if (piece.empty()) {
            // "1,2," is accepted, but "," and "1,,2" are refused, as their empty piece isn't a
            // trailing one after a number.
            if (comma == text.size() && !out.empty())
                break; // a trailing comma
            out.clear();
            return false;
        }
        int32_t a = 0;
        int32_t b = 0;
        const size_t dash = piece.find(u'-');
        // A single number is read into both ends, so it becomes a range of one. "-5" and "1-2-3"
        // fail because one side of the first dash isn't a plain number.
        const bool ok = dash == UnicodeStringView::npos
                            ? ParseNumber(piece, a) && ParseNumber(piece, b)
                            : ParseNumber(piece.substr(0, dash), a) && ParseNumber(piece.substr(dash + 1), b);
        // Both ends are checked before the range is expanded, which keeps the loop below within
        // low to high.
        if (!ok || a < low || a > high || b < low || b > high) {
            out.clear();
            return false;
        }
        const int32_t step = a <= b ? 1 : -1;
        // The end test comes after the push, so b is included whichever way the range runs.
        for (int32_t n = a;; n += step) {
            out.push_back(n - subtract);
            if (n == b)
                break;
        }
    }
    return !out.empty();
}

// Moves the existing file aside rather than copying it, so after success the name is free for the
// new export. With no file there it has nothing to do and returns true; error is set only on
// failure.
bool KeepBackupOf(UnicodeStringView file_name, UnicodeString& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = PathFromUnicode(file_name);
    if (!fs::exists(target, ec))
        return true;
    const UnicodeString backup_name = ChangeFileExt(file_name, u".BAK");
    const fs::path backup = PathFromUnicode(backup_name);
    // rename replaces an older backup in the same step, so the previous one stays until then.
    fs::rename(target, backup, ec);
    if (!ec)
        return true;
    error = Format(_QBCannotKeepBackupX, {file_name, backup_name, UTF8ToUnicode(ec.message())});
    return false;
}

// The order matters: the selection flags and grid sizes must be set before the row and column
// texts are computed, and FileName before FormatChange adjusts its extension. HeadingsToo and
// WithNumbers aren't set here, so they carry over from the previous use.
void TSaveAsDialogModel::Setup(const TSaveAsSetup& setup, const TSaveAsChoices& choices) {
    if (!setup.Folder.empty())
        Folder = setup.Folder;
    fAllRows = setup.RowCount;
    fAllColumns = setup.ColCount;
    fExtraHeaders = setup.TitleLines;
    fListType = setup.ListType;
    fSelection = setup.Selection;
    ConcCharacters = setup.SaveAsCharacters;
    SeparateThousands = choices.SeparateThousands;
    TabSeparator = choices.ColumnSeparator.empty() || choices.ColumnSeparator == u"\t";
    if (!TabSeparator)
        SeparatorText = choices.ColumnSeparator;
    // A selection within one row counts as no selection, so the whole grid is offered, even if
    // several columns are selected.
    const bool several_rows = fSelection.Top < fSelection.Bottom;
    SelectedRowsOnly = several_rows;
    SelectedColumnsOnly = several_rows;
    ComputeRowsText();
    ComputeColumnsText();
    FileName = choices.FileName;
    FormatChange(choices.SaveFormat);
    // A folder in the file name wins over the one from setup.
    const UnicodeString folder = ExtractFilePath(FileName);
    if (!folder.empty())
        Folder = folder;
}

void TSaveAsDialogModel::FormatChange(TGridExportFormat format) {
    SaveFormat = format;
    // An empty name stays empty; otherwise it would turn into a bare extension.
    if (!FileName.empty())
        FileName = ChangeFileExt(FileName, SaveAsExtension(format));
}

UnicodeStringView TSaveAsDialogModel::HeadingsCaption() const {
    return fExtraHeaders < 1 ? _QBIncludeHeadings : _QBIncludeHeadersAndHeadings;
}

// Title lines take rows 0 to fExtraHeaders - 1, the headings row fExtraHeaders, and the entries
// follow. With two title lines and ten rows in all, the text is "0,1,2,3-9" with headings and
// "3-9" without.
void TSaveAsDialogModel::ComputeRowsText() {
    UnicodeString heads;
    for (int32_t r = 0; r <= fExtraHeaders; ++r) {
        if (r > 0)
            heads += u',';
        heads += Format(u"%d", {r});
    }
    const UnicodeString rows = SelectedRowsOnly ? NumberRange(fSelection.Top, fSelection.Bottom)
                                                : NumberRange(fExtraHeaders + 1, fAllRows - 1);
    RowsText = HeadingsToo ? heads + u"," + rows : rows;
}

UnicodeString TSaveAsDialogModel::RowsHint() const {
    UnicodeString hint;
    if (fExtraHeaders > 0)
        hint = Format(_QBRowsOfTitleLinesX, {NumberRange(0, fExtraHeaders - 1)}) + u", ";
    hint += Format(_QBRowOfHeadingsN, {fExtraHeaders});
    if (fAllRows - 1 > fExtraHeaders)
        hint += u", " + Format(_QBRowsOfEntriesX, {NumberRange(fExtraHeaders + 1, fAllRows - 1)});
    return hint;
}

void TSaveAsDialogModel::ComputeColumnsText() {
    if (SelectedColumnsOnly) {
        // The selection counts columns from 0 and the text from 1, so Left 2 and Right 4 give
        // "3-5", or "1,3-5" with the number column.
        const UnicodeString cols = NumberRange(fSelection.Left + 1, fSelection.Right + 1);
        ColumnsText = WithNumbers ? u"1," + cols : cols;
    } else if (WithNumbers) {
        // Two columns are written as "1,2" to avoid the odd "1,2-2".
        ColumnsText = fAllColumns == 2 ? UnicodeString(u"1,2") : Format(u"1,2-%d", {fAllColumns});
    } else {
        ColumnsText = NumberRange(2, fAllColumns);
    }
}

// Checks everything before it touches choices, so a false return leaves them as they were passed
// in. The file is moved to its backup only after both lists have parsed, so a mistyped list never
// displaces an existing export.
bool TSaveAsDialogModel::Accept(TTMSStylableForm* owner, TSaveAsChoices& choices) {
    UnicodeString name(Trimmed(FileName));
    // Only a name without a path gets the folder put in front.
    if (!name.empty() && ExtractFilePath(name).empty() && !Folder.empty())
        name = IncludeTrailingPathDelimiter(Folder) + name;
    if (name.empty()) {
        ProvideAFilenameOrCancel(owner);
        return false;
    }
    // A text that names rows or columns the grid lacks, or is no list at all, is refused rather
    // than read as "nothing" or half of what was typed.
    std::vector<int32_t> grid_rows;
    // Nothing is subtracted here because the title lines are taken off further down; columns lose
    // 1 at once and become zero-based.
    if (!ParseNumberList(RowsText, 0, fAllRows - 1, 0, grid_rows)) {
        TDialogRequest request;
        request.Owner = owner;
        request.Type = TMsgDlgType::Warning;
        request.Text = Format(_QBBadNumberListX, {_QBRowsWord, RowsText, 0, fAllRows - 1});
        FormCentredMessageDlg(request);
        return false;
    }
    std::vector<int32_t> columns;
    if (!ParseNumberList(ColumnsText, 1, fAllColumns, 1, columns)) {
        TDialogRequest request;
        request.Owner = owner;
        request.Type = TMsgDlgType::Warning;
        request.Text = Format(_QBBadNumberListX, {_QBColumnsWord, ColumnsText, 1, fAllColumns});
        FormCentredMessageDlg(request);
        return false;
    }
    if (DriveAndFileExist(name)) {
        if (!OKToOverwriteWithBackup(owner, name))
            return false;
        UnicodeString error;
        if (!KeepBackupOf(name, error)) {
            TDialogRequest request;
            request.Owner = owner;
            request.Type = TMsgDlgType::Error;
            request.Text = error;
            FormCentredMessageDlg(request);
            return false;
        }
    }
    // Grid rows become data rows: title lines drop out, the heading row is data row 0. XML names
    // its fields from the headings, so it never takes the heading row as data, for this export
    // only: the box keeps its state for the next one.
    const bool headings = HeadingsToo && SaveFormat != TGridExportFormat::XML;
    choices.Rows.clear();
    for (const int32_t r : grid_rows) {
        // With two title lines, grid rows 0 and 1 give -2 and -1 and are dropped, row 2 gives 0
        // and needs headings, and row 3 becomes data row 1.
        const int32_t d = r - fExtraHeaders;
        if (d > 0 || (d == 0 && headings))
            choices.Rows.push_back(d);
    }
    choices.Columns = columns;
    // First and last follow the typed order, not size: "5-3" puts the larger number first. Rows
    // can end up empty, for example when only title lines were listed, and -1 marks that; columns
    // can't, since the parse succeeded.
    choices.FirstRow = choices.Rows.empty() ? -1 : choices.Rows.front();
    choices.LastRow = choices.Rows.empty() ? -1 : choices.Rows.back();
    choices.FirstColumn = columns.front();
    choices.LastColumn = columns.back();
    SeparatorText = UnicodeString(Trimmed(SeparatorText));
    // Only the first character is used, so ";;" gives ";", and a text that is blank after trimming
    // falls back to a tab.
    choices.ColumnSeparator = !TabSeparator && !SeparatorText.empty() ? SeparatorText.substr(0, 1) : UnicodeString(u"\t");
    choices.SeparateThousands = SeparateThousands;
    choices.SaveFormat = SaveFormat;
    choices.FileName = name;
    choices.SaveAsConcCharacters = ConcCharacters;
    FileName = name;
    Folder = ExtractFilePath(name);
    return true;
}

// Model outlives the call, which is how settings that Setup leaves alone persist between exports.
// Without an OnShow handler the values from Setup go straight to Accept.
bool TSaveAsModelPort::ChooseSaveAs(const TSaveAsSetup& setup, TSaveAsChoices& choices) {
    Model.Setup(setup, choices);
    if (OnShow)
        OnShow(Model);
    return Model.Accept(nullptr, choices);
}

} // namespace phrasel

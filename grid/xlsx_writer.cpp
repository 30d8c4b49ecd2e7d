/*
 * Builds a workbook in a temporary file through libxlsxwriter and copies it over the target only
 * when everything succeeded. The calls go in order: Open, then AddSheet, then the cells of that
 * sheet, then Commit or Abort. Sheets are addressed by their index in the order they were added.
 * The first error while adding or writing is kept in fError and makes Commit refuse, so a caller
 * may write many cells and test once at the end. Whichever way a workbook ends, CloseAndRemoveTemp
 * releases it and deletes the temporary file.
 */
#include "grid/xlsx_writer.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

constexpr size_t kMaxCellBytes = 32767;
// Excel's limit for a sheet name, in characters.
constexpr size_t kMaxSheetName = 31;

// Turns the library's error texts into UTF-16; null gives an empty string. The step through
// unsigned char keeps a byte such as 0xE9 from being sign-extended to 0xFFE9.
UnicodeString FromAscii(const char* s) {
    UnicodeString out;
    for (; s != nullptr && *s != '\0'; ++s)
        out += static_cast<char16_t>(static_cast<unsigned char>(*s));
    return out;
}

// Cuts UTF-8 text to at most max bytes without splitting a character.
void CutUTF8(std::string& s, size_t max) {
    if (s.size() <= max)
        return;
    // s[n] is the first byte to go. While it is a continuation byte the cut would split a
    // character, so it moves back: "abc" plus a two-byte letter, cut to 4, becomes "abc".
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
}

} // namespace

// Discards a workbook that was never committed; after a successful Commit there is nothing left to
// drop.
TXlsxWorkbook::~TXlsxWorkbook() {
    Abort();
}

bool TXlsxWorkbook::Open(UnicodeStringView target, UnicodeString* error) {
    // A workbook still open is dropped first, and its old error is cleared so that it cannot block
    // the new Commit.
    Abort();
    fError.clear();
    fTarget = UnicodeString(target);
    UnicodeString why;
    const UnicodeString folder = TempFolder(&why);
    if (folder.empty()) {
        if (error)
            *error = Format(_QBCannotWriteToXBecause, {target, why});
        return false;
    }
    fTempFolder = UnicodeToUTF8(folder);
    // Joined without a separator, so the folder's path must already end in one. mkstemp replaces
    // the X's in this buffer with the name of the file it creates.
    std::string pattern = fTempFolder + "export-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        if (error)
            *error = Format(_QBCannotWriteToX, {folder});
        return false;
    }
    ::close(fd);
    fTempPath = pattern;
    lxw_workbook_options options{};
    // Finished rows go to files in tmpdir. The pointer refers to a member, so it stays valid while
    // the book is open.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = fTempFolder.data();
    fBook = workbook_new_opt(fTempPath.c_str(), &options);
    if (fBook == nullptr) {
        CloseAndRemoveTemp();
        if (error)
            *error = Format(_QBCannotWriteToX, {target});
        return false;
    }
    return true;
}

bool TXlsxWorkbook::AddSheet(UnicodeStringView name, UnicodeString* error) {
    if (fBook == nullptr)
        return false;
    UnicodeString clean;
    for (const char16_t ch : name) {
        // Stops at 27 characters to leave four for a suffix, enough for " 2" to " 999".
        if (clean.size() >= kMaxSheetName - 4)
            break;
        // Surrogates are replaced too, so a character outside the basic plane becomes two
        // underscores and the length cut cannot leave half a pair.
        const bool bad = ch == u'[' || ch == u']' || ch == u':' || ch == u'*' || ch == u'?' || ch == u'/' ||
                         ch == u'\\' || ch < 0x20 || (ch >= 0xD800 && ch <= 0xDFFF);
        clean += bad ? u'_' : ch;
    }
    while (!clean.empty() && clean.front() == u'\'')
        clean.erase(0, 1);
    if (clean.empty())
        clean = u"Sheet";
    std::string utf8 = UnicodeToUTF8(clean);
    // A second "Data" becomes "Data 2", a third "Data 3".
    for (int n = 2; std::find(fSheetNames.begin(), fSheetNames.end(), utf8) != fSheetNames.end(); ++n)
        utf8 = UnicodeToUTF8(clean) + " " + std::to_string(n);
    lxw_worksheet* sheet = workbook_add_worksheet(fBook, utf8.c_str());
    if (sheet == nullptr) {
        if (fError.empty())
            fError = Format(_QBCannotWriteToXBecause, {fTarget, clean});
        if (error)
            *error = fError;
        return false;
    }
    // The two lists grow together; the position is the sheet number the write methods take.
    fSheets.push_back(sheet);
    fSheetNames.push_back(utf8);
    return true;
}

// Null for a number out of range, which includes every number once the workbook is closed. The
// callers then return false without recording an error.
lxw_worksheet* TXlsxWorkbook::Sheet(int32_t sheet) {
    if (sheet < 0 || sheet >= SheetCount())
        return nullptr;
    return fSheets[static_cast<size_t>(sheet)];
}

// Later errors also return false but do not replace the first one's text.
bool TXlsxWorkbook::Check(int code) {
    if (code == LXW_NO_ERROR)
        return true;
    if (fError.empty())
        fError = Format(_QBCannotWriteToXBecause, {fTarget, FromAscii(lxw_strerror(static_cast<lxw_error>(code)))});
    return false;
}

// Makes one format per distinct style and reuses it, so a thousand heading cells share one. The
// formats belong to the open book, which is why the map is emptied when it closes.
lxw_format* TXlsxWorkbook::StyleFormat(const TXlsxStyle& style) {
    const auto it = fFormats.find(style);
    if (it != fFormats.end())
        return it->second;
    lxw_format* f = workbook_add_format(fBook);
    if (f != nullptr) {
        if (style.number_format != 0)
            format_set_num_format_index(f, style.number_format);
        switch (style.align) {
        case 1: format_set_align(f, LXW_ALIGN_LEFT); break;
        case 2: format_set_align(f, LXW_ALIGN_CENTER); break;
        case 3: format_set_align(f, LXW_ALIGN_RIGHT); break;
        default: break;
        }
        if (style.heading) {
            format_set_bold(f);
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, 0xFFFFCC);
        }
        if (style.bottom_border) {
            format_set_bottom(f, LXW_BORDER_MEDIUM);
            format_set_bottom_color(f, 0x000000);
        }
    }
    fFormats.emplace(style, f);
    return f;
}

bool TXlsxWorkbook::SetColumnWidth(int32_t sheet, int32_t column, int32_t pixels) {
    lxw_worksheet* s = Sheet(sheet);
    if (s == nullptr || column < 0)
        return false;
    // Excel's column unit is the width of a digit (7 pixels in its default font) plus padding.
    const double characters = std::max(0, pixels - 5) / 7.0;
    return Check(worksheet_set_column(s, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                                      characters, nullptr));
}

bool TXlsxWorkbook::WriteNumber(int32_t sheet, int32_t row, int32_t column, double value, const TXlsxStyle& style) {
    lxw_worksheet* s = Sheet(sheet);
    // Negative positions are refused before the casts, which would turn them into large unsigned
    // numbers.
    if (s == nullptr || row < 0 || column < 0)
        return false;
    return Check(worksheet_write_number(s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), value,
                                        StyleFormat(style)));
}

bool TXlsxWorkbook::WriteString(int32_t sheet, int32_t row, int32_t column, UnicodeStringView text,
                                const TXlsxStyle& style) {
    lxw_worksheet* s = Sheet(sheet);
    if (s == nullptr || row < 0 || column < 0)
        return false;
    std::string utf8 = UnicodeToUTF8(text);
    // Shortening a text is not an error and does not stop Commit.
    CutUTF8(utf8, kMaxCellBytes);
    return Check(worksheet_write_string(s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                        utf8.c_str(), StyleFormat(style)));
}

// Gives an empty cell its look, so that a fill or border also shows where there is no value.
bool TXlsxWorkbook::WriteBlank(int32_t sheet, int32_t row, int32_t column, const TXlsxStyle& style) {
    lxw_worksheet* s = Sheet(sheet);
    if (s == nullptr || row < 0 || column < 0)
        return false;
    return Check(worksheet_write_blank(s, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), StyleFormat(style)));
}

void TXlsxWorkbook::CloseAndRemoveTemp() {
    // Closing writes the file and frees the book, so it must come before the removal or the file
    // would appear again. Its result does not matter, as the file is discarded.
    if (fBook != nullptr) {
        workbook_close(fBook);
        fBook = nullptr;
    }
    if (!fTempPath.empty())
        std::remove(fTempPath.c_str());
    fTempPath.clear();
    // These pointers belonged to the closed book. fError and fTarget are kept, so Error() can
    // still be read.
    fSheets.clear();
    fSheetNames.clear();
    fFormats.clear();
}

void TXlsxWorkbook::Abort() {
    CloseAndRemoveTemp();
}

bool TXlsxWorkbook::Commit(UnicodeString* error) {
    // Keeps an earlier error in preference to the new one, reports it and cleans up.
    auto fail = [&](UnicodeString why) {
        if (fError.empty())
            fError = std::move(why);
        if (error)
            *error = fError;
        CloseAndRemoveTemp();
        return false;
    };
    if (fBook == nullptr)
        return fail(Format(_QBCannotWriteToX, {fTarget}));
    if (Failed())
        return fail(fError);
    const lxw_error closed = workbook_close(fBook);
    // Cleared at once, even if closing failed: the book is freed either way, and
    // CloseAndRemoveTemp would otherwise close it again.
    fBook = nullptr;
    if (closed != LXW_NO_ERROR)
        return fail(Format(_QBCannotWriteToXBecause, {fTarget, FromAscii(lxw_strerror(closed))}));
    // Copy the finished workbook into place piece by piece through the atomic writer.
    std::ifstream in(fTempPath, std::ios::binary);
    if (!in)
        return fail(Format(_QBCannotWriteToX, {fTarget}));
    TAtomicFileWriter out;
    UnicodeString why;
    if (!out.Open(fTarget, &why))
        return fail(why);
    std::string buffer(1 << 16, '\0');
    // The last read comes up short and ends the loop, but its bytes are still written first:
    // 150,000 bytes go as 65,536, 65,536 and 18,928.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0 && !out.Write(std::string_view(buffer.data(), static_cast<size_t>(got)), &why)) {
            out.Abort();
            return fail(why);
        }
    }
    // Reaching the end also sets the stream's fail bit, so only bad() tells a real read error
    // apart.
    if (in.bad()) {
        out.Abort();
        return fail(Format(_QBCannotWriteToX, {fTarget}));
    }
    if (!out.Commit(&why))
        return fail(why);
    CloseAndRemoveTemp();
    return true;
}

} // namespace phrasel

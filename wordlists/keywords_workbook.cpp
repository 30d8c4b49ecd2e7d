// The batch workbook of a key-words run written as an .xlsx file: the sheets are kept in memory
// while the batch runs and written here once, at the end. libxlsxwriter writes by file name, so
// the workbook goes to a private temporary file first and then replaces the target in one step.

#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "wordlists/keywords_document.h"

namespace phrasel {

namespace {

// Removes the temporary file however the write ends.
class TTempFileRemover {
public:
    explicit TTempFileRemover(std::string path) : fPath(std::move(path)) {}
    ~TTempFileRemover() { std::remove(fPath.c_str()); }
    TTempFileRemover(const TTempFileRemover&) = delete;
    TTempFileRemover& operator=(const TTempFileRemover&) = delete;

private:
    std::string fPath;
};

} // namespace

bool WriteKeywordsWorkbook(const TKeywordsWorkbook& book, UnicodeStringView target, UnicodeString* error) {
    const auto fail = [&](UnicodeStringView why) {
        if (error)
            *error = Format(_QBWorkbookNotWrittenXY, {target, why});
        return false;
    };
    UnicodeString why;
    const UnicodeString folder = TempFolder(&why);
    if (folder.empty())
        return fail(why);
    std::string path = UnicodeToUTF8(folder) + "keywords-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return fail(Format(_QBCannotWriteToX, {folder}));
    ::close(fd);
    const TTempFileRemover remover(path);
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (workbook == nullptr)
        return fail(Format(_QBCannotWriteToX, {target}));
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    bool ok = true;
    for (int32_t i = 0; i < book.SheetCount() && ok; ++i) {
        const TKeywordsSheet& sheet = book.Sheet(i);
        lxw_worksheet* ws = workbook_add_worksheet(workbook, UnicodeToUTF8(sheet.name).c_str());
        if (ws == nullptr) {
            ok = false;
            break;
        }
        for (const TKeywordsSheetCell& cell : sheet.cells) {
            const auto row = static_cast<lxw_row_t>(cell.row);
            const auto col = static_cast<lxw_col_t>(cell.column);
            const lxw_error e = cell.is_number
                                    ? worksheet_write_number(ws, row, col, cell.number, nullptr)
                                    : worksheet_write_string(ws, row, col, UnicodeToUTF8(cell.text).c_str(),
                                                             cell.bold ? bold : nullptr);
            if (e != LXW_NO_ERROR) {
                ok = false;
                break;
            }
        }
    }
    const lxw_error closed = workbook_close(workbook);
    if (!ok || closed != LXW_NO_ERROR)
        return fail(closed != LXW_NO_ERROR ? UTF8ToUnicode(lxw_strerror(closed)) : UnicodeString(_QBCannotWriteToX));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return fail(Format(_QBCannotWriteToX, {target}));
    if (!WriteFileAtomically(target, bytes, &why))
        return fail(why);
    return true;
}

} // namespace phrasel

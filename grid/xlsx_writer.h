#pragma once
// Writing an .xlsx workbook through libxlsxwriter in constant-memory mode: each sheet's rows must
// be written in order (a cell on a row above the sheet's current row is refused), so memory does
// not grow with the rows. libxlsxwriter writes a file by name, so the workbook goes to a private
// temporary file first; Commit copies it into place through the atomic writer, so that a failed
// or abandoned workbook never replaces the target.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/types.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace phrasel {

// A cell's look, as the grid export uses it.
struct TXlsxStyle {
    // Number format: 0 General, 1 "0", 2 "0.00", 9 "0%" (the built-in indices).
    uint8_t number_format = 0;
    // 0 unchanged (General), 1 left, 2 centre, 3 right.
    uint8_t align = 0;
    // The heading style: solid light-yellow fill, bold.
    bool heading = false;
    // A medium black bottom border.
    bool bottom_border = false;
    auto operator<=>(const TXlsxStyle&) const = default;
};

class TXlsxWorkbook {
public:
    TXlsxWorkbook() = default;
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook&) = delete;
    TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

    // Starts a workbook that Commit will write to target.
    bool Open(UnicodeStringView target, UnicodeString* error = nullptr);
    // Adds a sheet; its name is made valid (at most 31 characters, none of []:*?/\) and unique.
    bool AddSheet(UnicodeStringView name, UnicodeString* error = nullptr);
    int32_t SheetCount() const { return static_cast<int32_t>(fSheets.size()); }
    // Column width in pixels, as the grid measures columns.
    bool SetColumnWidth(int32_t sheet, int32_t column, int32_t pixels);
    bool WriteNumber(int32_t sheet, int32_t row, int32_t column, double value, const TXlsxStyle& style);
    // A text longer than a cell holds (32,767 bytes) is cut at a character boundary.
    bool WriteString(int32_t sheet, int32_t row, int32_t column, UnicodeStringView text, const TXlsxStyle& style);
    bool WriteBlank(int32_t sheet, int32_t row, int32_t column, const TXlsxStyle& style);
    // The first write error, naming the problem (empty while none).
    const UnicodeString& Error() const { return fError; }
    bool Failed() const { return !fError.empty(); }
    // Finishes the workbook and moves it into place; false (target unchanged) after any earlier
    // write error or when finishing or moving fails.
    bool Commit(UnicodeString* error = nullptr);
    // Drops the workbook; the target stays as it was.
    void Abort();

private:
    lxw_format* StyleFormat(const TXlsxStyle& style);
    bool Check(int code);
    lxw_worksheet* Sheet(int32_t sheet);
    void CloseAndRemoveTemp();

    lxw_workbook* fBook = nullptr;
    std::vector<lxw_worksheet*> fSheets;
    std::vector<std::string> fSheetNames;
    std::map<TXlsxStyle, lxw_format*> fFormats;
    UnicodeString fTarget;
    std::string fTempPath;
    std::string fTempFolder;
    UnicodeString fError;
};

} // namespace phrasel

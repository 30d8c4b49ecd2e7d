#pragma once
// The user filter: an optional shared library, chosen in the settings (GetUseUserFilter,
// GetUserDLLFileName), that is asked about every concordance line before the line is kept. The
// library exports one C function, "HandleConcordanceLine" (docs/formats.md, "User filter
// library"); a non-zero answer keeps the line, 0 or a negative answer (the library's failure
// code) drops it.
//
// A library that can't be loaded, or lacks the function, is reported once per file name (its
// name and the loader's reason) and the run goes on without a filter.

#include <cstdint>
#include <memory>

#include "platform/types.h"

namespace phrasel {

// The exported function. line is the zero-terminated line: UTF-16 when unicode_flag is 65535,
// 8-bit text in the list's code page when it is 0.
extern "C" {
typedef int32_t THandleConcordanceLine(const void* line, uint16_t midpoint, uint16_t hit_length,
                                       uint32_t byte_position, uint32_t lcid, uint16_t unicode_flag,
                                       const char16_t* full_file_name);
}
inline constexpr char kUserFilterSymbol[] = "HandleConcordanceLine";
inline constexpr uint16_t kUserFilterUnicodeLine = 65535;

// One loaded filter library; the library is closed when the last holder lets it go.
class TUserFilterLibrary {
public:
    ~TUserFilterLibrary();
    TUserFilterLibrary(const TUserFilterLibrary&) = delete;
    TUserFilterLibrary& operator=(const TUserFilterLibrary&) = delete;

    // Opens the library and looks up its function. nullptr with *error (the file and the
    // loader's reason) when either fails.
    static std::unique_ptr<TUserFilterLibrary> Open(UnicodeStringView file_name, UnicodeString* error);

    // Asks the filter about one line (UTF-16 as the processor builds it). For an 8-bit line
    // (unicode false) the text is handed over in codepage. True keeps the line.
    bool KeepsLine(UnicodeStringView line, bool unicode, uint16_t codepage, uint16_t midpoint,
                   uint16_t hit_length, uint32_t byte_position, uint32_t lcid,
                   UnicodeStringView full_file_name) const;

    const UnicodeString& FileName() const { return fFileName; }

private:
    TUserFilterLibrary() = default;

    void* fHandle = nullptr;
    THandleConcordanceLine* fFunction = nullptr;
    UnicodeString fFileName;
};

// The filter named in the settings when they ask for one, shared by every processor that holds
// it (one library per file name at a time). nullptr when the settings ask for none, or the
// library can't be used: the first failure for a file name is shown to the user (a warning
// through the dialog service) and logged; later ones only logged.
std::shared_ptr<TUserFilterLibrary> AcquireUserFilterFromSettings();
std::shared_ptr<TUserFilterLibrary> AcquireUserFilter(UnicodeStringView file_name);

// Forgets which failures were reported (tests).
void ResetUserFilterReportsForTests();

} // namespace phrasel

#pragma once
// The user filter libraries: optional shared libraries of the user's, chosen in the settings
// (GetUseUserFilter, GetUserDLLFileName), that a run asks about what it found. Each caller looks
// up the one C function it calls (docs/formats.md, "User filter library"):
// - the concordance asks "HandleConcordanceLine" about every line before the line is kept; a
//   non-zero answer keeps the line, 0 or a negative answer (the library's failure code) drops it;
// - the word list asks "WordlistChangeWord" about every word type before the type becomes an
//   entry; the answer is the word to count (the same word, another one) or none, which drops it.
//
// The file name is always taken as a path, never looked for along the loader's search path. A
// library that can't be loaded, or lacks the function, is reported once per file name and
// function (its name and the loader's reason) and the run goes on without a filter.

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/types.h"

namespace phrasel {

extern "C" {
// The concordance's function. line is the zero-terminated line: UTF-16 when unicode_flag is
// 65535, 8-bit text in the list's code page when it is 0.
typedef int32_t THandleConcordanceLine(const void* line, uint16_t midpoint, uint16_t hit_length,
                                       uint32_t byte_position, uint32_t lcid, uint16_t unicode_flag,
                                       const char16_t* full_file_name);
// The word list's function. word is the zero-terminated word: UTF-16 when unicode is -1, 8-bit
// text in the list's code page when it is 0. The answer is a zero-terminated word of the same
// width, which stays the library's, or null to drop the word.
typedef const void* TWordlistChangeWord(const void* word, int32_t lcid, int32_t unicode);
}
inline constexpr char kUserFilterSymbol[] = "HandleConcordanceLine";
inline constexpr char kWordlistFilterSymbol[] = "WordlistChangeWord";
inline constexpr uint16_t kUserFilterUnicodeLine = 65535;
inline constexpr int32_t kWordlistFilterUnicode = -1;

// One loaded filter library with the function it was opened for; the library is closed when the
// last holder lets it go.
class TUserFilterLibrary {
public:
    ~TUserFilterLibrary();
    TUserFilterLibrary(const TUserFilterLibrary&) = delete;
    TUserFilterLibrary& operator=(const TUserFilterLibrary&) = delete;

    // Opens the library and looks up its function symbol (kUserFilterSymbol or
    // kWordlistFilterSymbol). nullptr with *error (the file and the loader's reason) when either
    // fails.
    static std::unique_ptr<TUserFilterLibrary> Open(UnicodeStringView file_name, UnicodeString* error,
                                                    std::string_view symbol = kUserFilterSymbol);

    // Asks the concordance filter about one line (UTF-16 as the processor builds it). For an 8-bit
    // line (unicode false) the text is handed over in codepage. True keeps the line; a library
    // opened for another function keeps every line.
    bool KeepsLine(UnicodeStringView line, bool unicode, uint16_t codepage, uint16_t midpoint,
                   uint16_t hit_length, uint32_t byte_position, uint32_t lcid,
                   UnicodeStringView full_file_name) const;

    // Asks the word-list filter about one word type. For an 8-bit list (unicode false) the word is
    // handed over in codepage and the answer read back from it. True with *answer the word to
    // count; false drops the word (no answer, or an exception that escaped the library). A library
    // opened for another function answers the word itself.
    bool ChangeWord(UnicodeStringView word, bool unicode, uint16_t codepage, uint32_t lcid,
                    UnicodeString* answer) const;

    const UnicodeString& FileName() const { return fFileName; }

private:
    TUserFilterLibrary() = default;

    void* fHandle = nullptr;
    THandleConcordanceLine* fHandleLine = nullptr;
    TWordlistChangeWord* fChangeWord = nullptr;
    UnicodeString fFileName;
};

// The filter named in the settings when they ask for one, opened for symbol and shared by every
// holder (one library per file name and function at a time). nullptr when the settings ask for
// none, or the library can't be used: the first failure for a file name and function is shown to
// the user (a warning through the dialog service) and logged; later ones only logged.
std::shared_ptr<TUserFilterLibrary> AcquireUserFilterFromSettings(std::string_view symbol = kUserFilterSymbol);
std::shared_ptr<TUserFilterLibrary> AcquireUserFilter(UnicodeStringView file_name,
                                                      std::string_view symbol = kUserFilterSymbol);

// Forgets which failures were reported (tests).
void ResetUserFilterReportsForTests();

} // namespace phrasel

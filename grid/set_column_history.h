#pragma once
// The history of the set-column editor: the values typed into a Set column before, one per line,
// in "set_history.txt" in the user's read/write folder (docs/formats.md, "The set-column history
// file"). The file is UTF-16 little-endian with a byte-order mark when written; reading accepts
// every form the program reads text in (UTF-16 either way with a mark, UTF-8, 8-bit text).
//
// Newest values come first. A value is held once: accepting one that is there already moves it
// to the top. Empty lines are no values and are dropped when read.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace phrasel {

inline constexpr UnicodeStringView kSetHistoryFileName = u"set_history.txt";
// A history file larger than this is refused (it is a short list of typed values).
inline constexpr int64_t kMaxSetHistoryBytes = 4 * 1024 * 1024;

// The values held in the bytes of a history file, in file order, empty lines left out.
std::vector<UnicodeString> SetHistoryFromBytes(std::string_view bytes);
// The file's bytes for the values: a byte-order mark, then each value followed by CR LF, in
// UTF-16 little-endian. A line break inside a value (it cannot be typed, but may come from a
// pasted text) becomes a blank, so that each value stays one line.
std::string SetHistoryBytes(const std::vector<UnicodeString>& values);

class TSetColumnHistory {
public:
    // The file of folder (a trailing '/' is optional). A missing file gives an empty history and
    // true. A file that exists but can't be read gives an empty history, false and the reason
    // naming the file; the history is then not saved over that file, so that nothing is lost.
    bool Load(UnicodeStringView folder, UnicodeString* error = nullptr);
    // Puts a value at the top, once (an earlier copy is removed); an empty value is not kept.
    // True when the values changed.
    bool Accept(UnicodeStringView value);
    // Writes the values atomically (the old file stays when the write fails). False with the
    // reason when the write failed or there is no file to write (never loaded, or loading failed).
    bool Save(UnicodeString* error = nullptr) const;

    const std::vector<UnicodeString>& Values() const { return fValues; }
    // The file's full name; empty before Load and after a failed one.
    const UnicodeString& FileName() const { return fFileName; }

private:
    std::vector<UnicodeString> fValues;
    UnicodeString fFileName;
    // The file a failed Load could not read.
    UnicodeString fRefusedFile;
};

} // namespace phrasel

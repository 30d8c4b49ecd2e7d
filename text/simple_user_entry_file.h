#pragma once
// Reader of simple user list files: plain texts of items separated by commas and line ends, with
// comment items that begin with ";" and run to the end of their line. A subclass decides what an
// item means (AddIfFormatOK) and keeps what it accepts.

#include <cstdint>
#include <string_view>

#include "platform/codepage.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TSimpleUserTextFileReader {
public:
    // codepage: the code page of files that are neither UTF-16 nor UTF-8.
    explicit TSimpleUserTextFileReader(uint16_t codepage = kCodePageDefaultAnsi) : fCodepage(codepage) {}
    virtual ~TSimpleUserTextFileReader() = default;

    // False when the file does not exist or cannot be read, else the result of LoadedFromBytes.
    // On failure *error (when given) names the file and the problem.
    bool LoadedFromFile(UnicodeStringView filename, UnicodeString* error = nullptr);
    // False for fewer than 2 bytes; otherwise the items of the text go, in text order, to
    // AddIfFormatOK, and the answer is True. The text may be UTF-16 either way round with a
    // byte-order mark, UTF-8 with or without its signature, or 8-bit text in the code page. An
    // exception while the items are handed on gives False with the error
    // "TSimpleUserTextFileReader.LoadedFromStream: ...".
    bool LoadedFromBytes(std::string_view bytes, UnicodeString* error = nullptr);
    // The whole stream, from its start, as LoadedFromBytes reads it; False when it can't be read.
    bool LoadedFromStream(TQBStream& stream, UnicodeString* error = nullptr);

protected:
    // Called once per item, trimmed and not empty, that is not a comment.
    virtual void AddIfFormatOK(const UnicodeString& s) = 0;

private:
    uint16_t fCodepage;
};

} // namespace phrasel

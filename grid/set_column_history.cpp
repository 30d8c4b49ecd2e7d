// The set-column editor's history file: reading, the written form, and the held values.

#include "grid/set_column_history.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace phrasel {

// Cuts the text at each CR and each LF separately. The two characters of a CR LF enclose an empty
// piece, which is dropped just as an empty line is. With "a\r\nb" the pieces are "a" (0 to 1),
// nothing (2 to 2) and "b" (3 to 4), so a last line without a line break still counts.
std::vector<UnicodeString> SetHistoryFromBytes(std::string_view bytes) {
    // 8-bit text is read in the code page of Western European text; the program itself writes
    // UTF-16 only.
    const UnicodeString text = DecodeTextFileBytes(bytes, 1252);
    std::vector<UnicodeString> values;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == UnicodeString::npos)
            end = text.size();
        if (end > start)
            values.emplace_back(text.substr(start, end - start));
        // After the last piece end is text.size(), so start passes the end and the loop stops.
        start = end + 1;
    }
    return values;
}

std::string SetHistoryBytes(const std::vector<UnicodeString>& values) {
    UnicodeString text;
    for (const UnicodeString& value : values) {
        UnicodeString line = value;
        std::replace_if(
            line.begin(), line.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }, u' ');
        text += line;
        text += u"\r\n";
    }
    return EncodeUTF16LEWithBOM(text);
}

bool TSetColumnHistory::Load(UnicodeStringView folder, UnicodeString* error) {
    // All three fields are reset first, so a failed load leaves nothing from an earlier folder
    // behind.
    fValues.clear();
    fFileName.clear();
    fRefusedFile.clear();
    UnicodeString name(folder);
    if (!name.empty() && name.back() != u'/')
        name += u'/';
    name += kSetHistoryFileName;
    std::error_code ec;
    // Only a definite "not there" counts as an empty history. If the check itself fails, ec is set
    // and the read below is tried, so that its reason is reported.
    if (!std::filesystem::exists(PathFromUnicode(name), ec) && !ec) {
        fFileName = name;
        return true;
    }
    std::string bytes;
    UnicodeString why;
    if (!ReadWholeFile(name, bytes, &why, kMaxSetHistoryBytes)) {
        if (error)
            *error = why;
        fRefusedFile = name;
        return false;
    }
    fValues = SetHistoryFromBytes(bytes);
    fFileName = name;
    return true;
}

bool TSetColumnHistory::Accept(UnicodeStringView value) {
    if (value.empty())
        return false;
    // A value already on top changes nothing, and the false answer lets the caller leave out a
    // needless save.
    if (!fValues.empty() && fValues.front() == value)
        return false;
    std::erase(fValues, UnicodeString(value));
    fValues.insert(fValues.begin(), UnicodeString(value));
    return true;
}

bool TSetColumnHistory::Save(UnicodeString* error) const {
    // Load leaves fFileName empty when it fails, and that alone blocks writing over a file that
    // could not be read.
    if (fFileName.empty()) {
        if (error)
            *error = Format(_QBSetHistoryNotLoadedX,
                            {fRefusedFile.empty() ? UnicodeString(kSetHistoryFileName) : fRefusedFile});
        return false;
    }
    return WriteFileAtomically(fFileName, SetHistoryBytes(fValues), error);
}

} // namespace phrasel

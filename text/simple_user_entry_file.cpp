#include "text/simple_user_entry_file.h"

#include <exception>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace phrasel {

namespace {

// A list file is a short hand-written text; anything far larger is not one.
constexpr int64_t kMaxListFileSize = 64 * 1024 * 1024;

// The routine named in the text of an error raised while reading the items.
constexpr UnicodeStringView kReadingRoutine = u"TSimpleUserTextFileReader.LoadedFromStream";

bool IsItemEnd(char16_t c, bool wide) {
    switch (c) {
    case 0:
    case 10:
    case 12:
    case 13:
    case u',':
        return true;
    case 11:
    case 0x2028:
    case 0x2029:
        return wide;
    default:
        return false;
    }
}

bool IsLineEnd(char16_t c, bool wide) {
    return c != u',' && IsItemEnd(c, wide);
}

UnicodeString Trimmed(UnicodeStringView s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && s[begin] <= u' ')
        ++begin;
    while (end > begin && s[end - 1] <= u' ')
        --end;
    return UnicodeString(s.substr(begin, end - begin));
}

} // namespace

bool TSimpleUserTextFileReader::LoadedFromFile(UnicodeStringView filename, UnicodeString* error) {
    if (!DriveAndFileExist(filename)) {
        if (error)
            *error = Format(_QBCouldnTFindFileS, {filename});
        return false;
    }
    std::string bytes;
    if (!ReadWholeFile(filename, bytes, error, kMaxListFileSize))
        return false;
    UnicodeString load_error;
    if (LoadedFromBytes(bytes, &load_error))
        return true;
    if (error)
        *error = Format(_QBPlaceAndProblem, {filename, load_error});
    return false;
}

bool TSimpleUserTextFileReader::LoadedFromStream(TQBStream& stream, UnicodeString* error) {
    std::string bytes;
    try {
        stream.Seek(0);
        bytes = stream.ReadBytes(stream.Size());
    } catch (const std::exception& e) {
        if (error)
            *error = Format(_QBPlaceAndProblem, {kReadingRoutine, UTF8ToUnicode(e.what())});
        return false;
    }
    return LoadedFromBytes(bytes, error);
}

bool TSimpleUserTextFileReader::LoadedFromBytes(std::string_view bytes, UnicodeString* error) {
    if (bytes.size() < 2) {
        if (error)
            *error = UnicodeString(_QBListFileIsEmpty);
        return false;
    }
    try {
        // Text that came with a byte-order mark or signature is Unicode text and takes the
        // Unicode item ends (VT, U+2028, U+2029); unmarked text is 8-bit text.
        const bool wide = DetectByteOrderMark(bytes) != TTextEncodingMark::temNone;
        const UnicodeString text = DecodeTextFileBytes(bytes, fCodepage);
        const size_t n = text.size();
        size_t pos = 0;
        while (pos < n && text[pos] != 0) {
            size_t end = pos;
            while (end < n && !IsItemEnd(text[end], wide))
                ++end;
            UnicodeString item = Trimmed(UnicodeStringView(text).substr(pos, end - pos));
            if (!item.empty()) {
                if (item[0] == u';') {
                    // A comment runs to the end of its line, past any commas.
                    while (end < n && !IsLineEnd(text[end], wide))
                        ++end;
                } else {
                    AddIfFormatOK(item);
                }
            }
            if (end >= n || text[end] == 0)
                break;
            if (text[end] == 13 && end + 1 < n && text[end + 1] == 10)
                ++end;
            pos = end + 1;
        }
    } catch (const std::exception& e) {
        if (error)
            *error = Format(_QBPlaceAndProblem, {kReadingRoutine, UTF8ToUnicode(e.what())});
        return false;
    } catch (...) {
        if (error)
            *error = Format(_QBPlaceAndProblem, {kReadingRoutine, _QBUnexpectedFailure});
        return false;
    }
    return true;
}

} // namespace phrasel

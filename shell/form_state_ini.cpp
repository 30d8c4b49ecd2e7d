/*
 * Holds an INI file in memory as a list of sections, each with its lines in order, and offers
 * typed reads and writes on top of it. Loading decodes the bytes and cuts them into trimmed
 * "key=value" lines; the integer, boolean and colour calls all go through ReadString and
 * WriteString, which look names up with SameIniName. Writes change the memory alone until
 * UpdateFile or UpdateFileAs puts the whole text on disk. The free functions convert numbers,
 * colours and paths to and from the text kept in such files.
 */
#include "shell/form_state_ini.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "text/html_entities.h"
#include "text/tag_lists.h"

namespace phrasel {

namespace {

// A form-state file larger than this is not read (they hold a few kilobytes).
constexpr int64_t kMaxIniFileSize = 16 * 1024 * 1024;

bool SameName(UnicodeStringView a, UnicodeStringView b) {
    return SameIniName(a, b);
}

// A line without "=" comes back whole, which is why callers look for the "=" before they treat the
// result as a key.
UnicodeStringView KeyOfLine(UnicodeStringView line) {
    const size_t eq = line.find(u'=');
    return eq == UnicodeStringView::npos ? line : line.substr(0, eq);
}

// The stored form of a line read from a file: trimmed, and trimmed on both sides of its first "=".
UnicodeString StoredLine(UnicodeStringView line) {
    // The first "=" alone divides the line, so "a = b = c" is stored as "a=b = c" and the value
    // keeps its own "=".
    const size_t eq = line.find(u'=');
    if (eq == UnicodeStringView::npos)
        return UnicodeString(line);
    return TrimIniText(line.substr(0, eq)) + u"=" + TrimIniText(line.substr(eq + 1));
}

// A line end inside a key or value would split it in two when the file is read again, and the
// second part could pass for a key or a section header.
UnicodeString SingleLine(UnicodeStringView value) {
    UnicodeString out(value);
    std::replace(out.begin(), out.end(), u'\r', u' ');
    std::replace(out.begin(), out.end(), u'\n', u' ');
    return out;
}

// A section header: "[" ... "]" whose first "]" is its last character, so that a key such as
// "[v3]=[x]" stays a key.
bool IsSectionHeader(UnicodeStringView line) {
    return line.size() >= 2 && line.front() == u'[' && line.back() == u']' &&
           line.find(u']') == line.size() - 1;
}

// Counts all control characters as blank along with the space; the no-break space, 0x00A0, is not.
bool IsBlank(char16_t c) {
    return c <= u' ';
}

struct TColourName {
    UnicodeStringView name;
    TColor colour;
};
// The names WriteColor gives; each reads back to its colour.
constexpr TColourName kColourNames[] = {
    {u"clBlack", RGBColour(0, 0, 0)},        {u"clMaroon", RGBColour(128, 0, 0)},
    {u"clGreen", RGBColour(0, 128, 0)},      {u"clOlive", RGBColour(128, 128, 0)},
    {u"clNavy", RGBColour(0, 0, 128)},       {u"clPurple", RGBColour(128, 0, 128)},
    {u"clTeal", RGBColour(0, 128, 128)},     {u"clGray", RGBColour(128, 128, 128)},
    {u"clSilver", RGBColour(192, 192, 192)}, {u"clRed", RGBColour(255, 0, 0)},
    {u"clLime", RGBColour(0, 255, 0)},       {u"clYellow", RGBColour(255, 255, 0)},
    {u"clBlue", RGBColour(0, 0, 255)},       {u"clFuchsia", RGBColour(255, 0, 255)},
    {u"clAqua", RGBColour(0, 255, 255)},     {u"clWhite", RGBColour(255, 255, 255)},
};

bool TryWholeNumber(UnicodeStringView text, int64_t& value) {
    // Eighteen digits fit an int64_t whatever they are, so the loop needs no overflow check. A
    // sign is refused as a character that is no digit.
    if (text.empty() || text.size() > 18)
        return false;
    value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

bool FolderExists(UnicodeStringView name) {
    // With the error code a folder that can't be examined counts as missing instead of throwing.
    std::error_code ec;
    return !name.empty() && std::filesystem::is_directory(PathFromUnicode(name), ec);
}

} // namespace

bool SameIniName(UnicodeStringView a, UnicodeStringView b) {
    // Equal texts are settled here without building two lowercase copies. The locale below is
    // fixed, so a name matches the same way whatever the user's language.
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()))
        return true;
    return Lowercase(a, kLCIDEnglishUS) == Lowercase(b, kLCIDEnglishUS);
}

UnicodeString TrimIniText(UnicodeStringView text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return UnicodeString(text.substr(first, last - first));
}

UnicodeString MultiStringKey(int32_t n) {
    const std::string digits = std::to_string(n);
    return u"[v" + UnicodeString(digits.begin(), digits.end()) + u"]";
}

// Takes an optional sign, then decimal digits or hexadecimal ones after "0x" or "$". The text must
// be trimmed already, since a blank is refused; on failure value is left alone.
bool TryIniInteger(UnicodeStringView text, int32_t& value) {
    UnicodeStringView t = text;
    bool negative = false;
    if (!t.empty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (t.size() >= 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
        base = 16;
        t.remove_prefix(2);
    } else if (!t.empty() && t.front() == u'$') {
        base = 16;
        t.remove_prefix(1);
    }
    // Catches a sign or prefix with nothing after it, such as "-" or "0x".
    if (t.empty() || t.size() > 20)
        return false;
    int64_t v = 0;
    for (char16_t c : t) {
        const int digit = HexDigitValue(c);
        // HexDigitValue also knows A to F, so the base decides: "1F" fails as decimal, "$1F" gives
        // 31.
        if (digit < 0 || digit >= base)
            return false;
        v = v * base + digit;
        // Tested after each digit, which keeps v within 32 bits, so the next multiplication can't
        // overflow the 64-bit number.
        if (v > 0xFFFFFFFFLL)
            return false;
    }
    // Hexadecimal text names the 32 bits ("$FFFFFFFF" is -1); decimal text must fit an Integer.
    if (base == 16 && !negative) {
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    // A signed hexadecimal number lands here too: "-$10" gives -16.
    if (negative)
        v = -v;
    // The 64-bit v lets "-2147483648" through, though its digits without the sign would not fit.
    // Decimal "4294967295" is refused, while "$FFFFFFFF" was accepted above.
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

UnicodeString ColorToIniText(TColor value) {
    for (const TColourName& n : kColourNames)
        if (n.colour == value)
            return UnicodeString(n.name);
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    UnicodeString out = u"$";
    // Eight digits from the top four bits down, so 0x00010203 gives "$00010203", which
    // TryIniInteger reads back to the same 32 bits.
    for (int shift = 28; shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
    return out;
}

// Accepts a number, a name beginning with "cl", or three decimal numbers with full stops between
// them; the first full stop tells the last form from the others. Text that fits none gives def.
TColor ColorFromIniText(UnicodeStringView text, TColor def) {
    const UnicodeString t = TrimIniText(text);
    const size_t dot = t.find(u'.');
    if (dot == UnicodeString::npos) {
        UnicodeStringView rest = t;
        // The "#" is merely skipped and does not make the number hexadecimal: "#255" is 255, and
        // "#$FF" is 255 as well.
        if (!rest.empty() && rest.front() == u'#')
            rest.remove_prefix(1);
        int32_t number = 0;
        if (TryIniInteger(rest, number))
            return static_cast<TColor>(number);
        // The "cl" is compared exactly, so "CLRED" gives def without a lookup.
        if (rest.size() > 2 && rest.substr(0, 2) == u"cl") {
            int32_t named = 0;
            if (TrySetColourFromName(rest, named))
                return static_cast<TColor>(named);
        }
        return def;
    }
    const size_t dot2 = t.find(u'.', dot + 1);
    if (dot2 == UnicodeString::npos)
        return def;
    int64_t red = 0, green = 0, blue = 0;
    if (!TryWholeNumber(UnicodeStringView(t).substr(0, dot), red) ||
        !TryWholeNumber(UnicodeStringView(t).substr(dot + 1, dot2 - dot - 1), green) ||
        !TryWholeNumber(UnicodeStringView(t).substr(dot2 + 1), blue))
        return def;
    // Each part keeps its low eight bits: 256 becomes 0 and 300 becomes 44.
    return RGBColour(static_cast<uint8_t>(red & 0xFF), static_cast<uint8_t>(green & 0xFF),
                     static_cast<uint8_t>(blue & 0xFF));
}

// ---- TMyIniFile ----

TMyIniFile::TMyIniFile(UnicodeStringView an_ini_file) : fFileName(an_ini_file) {
    // An empty name or a missing file gives an object without sections and without a load error,
    // ready to be filled. A caller who must tell a missing file from an empty one has to test for
    // it separately.
    if (fFileName.empty() || !DriveAndFileExist(fFileName))
        return;
    std::string bytes;
    // On failure the reason is left in fLoadError and there are no sections, so callers should
    // look at LoadError before they take an empty file at its word.
    if (!ReadWholeFile(fFileName, bytes, &fLoadError, kMaxIniFileSize))
        return;
    LoadFromBytes(bytes);
}

void TMyIniFile::LoadFromBytes(std::string_view bytes) {
    // Valid UTF-8 without a mark is read as UTF-8; only text that is neither UTF-16 nor UTF-8
    // falls back to the Western code page.
    LoadFromText(DecodeTextFileBytes(bytes, 1252));
}

void TMyIniFile::LoadFromText(UnicodeStringView text) {
    fSections.clear();
    TSection* current = nullptr;
    size_t pos = 0;
    // The "<=" lets the last line through when no line end follows it; pos then becomes size + 1
    // and the loop ends.
    while (pos <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == UnicodeStringView::npos)
            end = text.size();
        const UnicodeString line = TrimIniText(text.substr(pos, end - pos));
        pos = end + 1;
        if (end < text.size() && text[end] == u'\r' && pos < text.size() && text[pos] == u'\n')
            ++pos;
        // Comment lines are not kept, so a file that is loaded and saved again loses them.
        if (line.empty() || line.front() == u';')
            continue;
        if (IsSectionHeader(line)) {
            const UnicodeString name = TrimIniText(UnicodeStringView(line).substr(1, line.size() - 2));
            // A header that appears twice continues the first section of that name, its lines
            // going after those already there.
            current = FindSection(name);
            if (!current) {
                fSections.push_back({name, {}});
                // The append may move the sections in memory, so the pointer is taken afresh from
                // the vector.
                current = &fSections.back();
            }
            continue;
        }
        // Lines ahead of the first section header belong nowhere and are dropped.
        if (current)
            current->lines.push_back(StoredLine(line));
    }
}

UnicodeString TMyIniFile::FileText() const {
    UnicodeString out;
    for (UnicodeStringView header : kIniHeaderLines) {
        out += header;
        out += u"\r\n";
    }
    out += u"\r\n";
    for (const TSection& s : fSections) {
        out += u"[" + s.name + u"]\r\n";
        for (const UnicodeString& line : s.lines) {
            out += line;
            out += u"\r\n";
        }
        out += u"\r\n";
    }
    return out;
}

bool TMyIniFile::UpdateFile(UnicodeString* error) const {
    return UpdateFileAs(fFileName, error);
}

// Creates missing folders before writing. The object's own file name plays no part, so a file
// built in memory under an empty name can be saved here.
bool TMyIniFile::UpdateFileAs(UnicodeStringView name, UnicodeString* error) const {
    const UnicodeString folder = ExtractFilePath(name);
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(PathFromUnicode(folder), ec);
        // A folder that exists already is no error, so this is reached when the folder really
        // can't be made.
        if (ec) {
            const std::string why = ec.message();
            SetError(error, Format(_QBCannotWriteToXBecause, {name, UnicodeString(why.begin(), why.end())}));
            return false;
        }
    }
    // Written as UTF-16 with a byte order mark, whatever encoding the file was read in.
    return WriteFileAtomically(name, EncodeUTF16LEWithBOM(FileText()), error);
}

// The pointer is good until a section is added or erased, since either can move the others in the
// vector.
TMyIniFile::TSection* TMyIniFile::FindSection(UnicodeStringView section) {
    for (TSection& s : fSections)
        if (SameName(s.name, section))
            return &s;
    return nullptr;
}

const TMyIniFile::TSection* TMyIniFile::FindSection(UnicodeStringView section) const {
    // The cast shares one search between both forms; the other FindSection changes nothing.
    return const_cast<TMyIniFile*>(this)->FindSection(section);
}

// Adds the section at the end when it is missing. The reference must not be kept past the next
// section added or erased.
TMyIniFile::TSection& TMyIniFile::SectionForWriting(UnicodeStringView section) {
    if (TSection* s = FindSection(section))
        return *s;
    fSections.push_back({TrimIniText(section), {}});
    return fSections.back();
}

bool TMyIniFile::SectionExists(UnicodeStringView section) const {
    return FindSection(section) != nullptr;
}

bool TMyIniFile::ValueExists(UnicodeStringView section, UnicodeStringView key) const {
    const TSection* s = FindSection(section);
    if (!s)
        return false;
    return std::any_of(s->lines.begin(), s->lines.end(), [&](const UnicodeString& line) {
        // A line without "=" is no value, even if its whole text equals the key.
        return line.find(u'=') != UnicodeString::npos && SameName(KeyOfLine(line), key);
    });
}

void TMyIniFile::EraseSection(UnicodeStringView section) {
    std::erase_if(fSections, [&](const TSection& s) { return SameName(s.name, section); });
}

// Gives a copy of the lines, keys included. A missing section and an empty one both give an empty
// list; SectionExists tells them apart.
std::vector<UnicodeString> TMyIniFile::ReadSectionValues(UnicodeStringView section) const {
    const TSection* s = FindSection(section);
    return s ? s->lines : std::vector<UnicodeString>{};
}

UnicodeString TMyIniFile::ReadString(UnicodeStringView section, UnicodeStringView key,
                                     UnicodeStringView def) const {
    if (const TSection* s = FindSection(section))
        for (const UnicodeString& line : s->lines) {
            const size_t eq = line.find(u'=');
            // The first line with the key wins. The value needs no trimming, since loading and
            // WriteString both store it trimmed.
            if (eq != UnicodeString::npos && SameName(UnicodeStringView(line).substr(0, eq), key))
                return line.substr(eq + 1);
        }
    return UnicodeString(def);
}

void TMyIniFile::WriteString(UnicodeStringView section, UnicodeStringView key, UnicodeStringView value) {
    TSection& s = SectionForWriting(section);
    // Made the same way as a loaded line, so a value reads the same before and after saving.
    // Blanks at its ends are lost; a caller who needs them has to encode them first.
    const UnicodeString line = TrimIniText(SingleLine(key)) + u"=" + TrimIniText(SingleLine(value));
    for (UnicodeString& existing : s.lines)
        if (existing.find(u'=') != UnicodeString::npos && SameName(KeyOfLine(existing), key)) {
            // Replaced in place, so the key keeps its position in the section; a new key goes to
            // the end.
            existing = line;
            return;
        }
    s.lines.push_back(line);
}

int32_t TMyIniFile::ReadInteger(UnicodeStringView section, UnicodeStringView key, int32_t def) const {
    int32_t value = 0;
    // A missing key reads as empty text, which is no number, so it gives def just as unreadable
    // text does.
    return TryIniInteger(TrimIniText(ReadString(section, key, u"")), value) ? value : def;
}

void TMyIniFile::WriteInteger(UnicodeStringView section, UnicodeStringView key, int32_t value) {
    const std::string digits = std::to_string(value);
    WriteString(section, key, UnicodeString(digits.begin(), digits.end()));
}

bool TMyIniFile::ReadBool(UnicodeStringView section, UnicodeStringView key, bool def) const {
    // Any number but 0 is true. A word such as "true" is no number and gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMyIniFile::WriteBool(UnicodeStringView section, UnicodeStringView key, bool value) {
    WriteString(section, key, value ? u"1" : u"0");
}

void TMyIniFile::ReadMultiString(UnicodeStringView section, std::vector<UnicodeString>& strings) const {
    strings = ReadSectionValues(section);
    if (!strings.empty()) {
        const UnicodeString& last = strings.back();
        int32_t index = 0;
        // A last line like "i=2" is an index stored along with the strings and not one of them, so
        // it is taken off and its number dropped. If what follows "i=" is no number, the line
        // stays as a string.
        if (last.size() > 2 && (last[0] == u'i' || last[0] == u'I') && last[1] == u'=' &&
            TryIniInteger(UnicodeStringView(last).substr(2), index))
            strings.pop_back();
    }
    for (UnicodeString& s : strings) {
        const size_t eq = s.find(u'=');
        // Cuts through the first "=", so "[v0]=a=b" gives "a=b". A line without "=" is kept whole.
        if (eq != UnicodeString::npos)
            s.erase(0, eq + 1);
    }
}

void TMyIniFile::WriteOneString(UnicodeStringView section, UnicodeStringView s, int32_t n) {
    WriteString(section, MultiStringKey(n), s);
}

void TMyIniFile::WriteMultiString(UnicodeStringView section, const std::vector<UnicodeString>& strings) {
    WriteMultiStringMax(section, strings, INT32_MAX);
}

void TMyIniFile::WriteMultiStringMax(UnicodeStringView section, const std::vector<UnicodeString>& strings,
                                     int32_t max_to_write) {
    // Without this a shorter list would leave the tail of the longer one before it: writing two
    // strings over five would leave "[v2]" to "[v4]".
    EraseSection(section);
    // The section is written even when the list is empty, so that an empty list is restored empty.
    SectionForWriting(section);
    // A negative maximum counts as 0, since the cast to size_t would otherwise turn it into a huge
    // number.
    const size_t count = std::min(strings.size(), static_cast<size_t>(std::max(max_to_write, 0)));
    for (size_t i = 0; i < count; ++i)
        WriteOneString(section, strings[i], static_cast<int32_t>(i));
}

TColor TMyIniFile::ReadColor(UnicodeStringView section, UnicodeStringView key, TColor def) const {
    // The default goes in as text and is read back, so a missing key gives def by the same path as
    // a stored colour.
    return ColorFromIniText(ReadString(section, key, ColorToIniText(def)), def);
}

void TMyIniFile::WriteColor(UnicodeStringView section, UnicodeStringView key, TColor value) {
    WriteString(section, key, ColorToIniText(value));
}

// ---- The "app_drive$" form of paths ----

UnicodeString ApplicationDrive() {
    return u"/";
}

UnicodeString CompressAppDrive(UnicodeStringView text, UnicodeStringView app_drive) {
    // The length test comes before the comparison so that a text shorter than the drive is not
    // matched. Text that does not begin with the drive comes back unchanged, so both forms of path
    // can stand in one file.
    if (text.empty() || app_drive.empty() || text.size() < app_drive.size() ||
        !SameName(text.substr(0, app_drive.size()), app_drive))
        return UnicodeString(text);
    // With the drive "/", "/home/a.txt" becomes the marker followed by "home/a.txt";
    // ExpandAppDrive puts the present drive back in the marker's place.
    return UnicodeString(kAppDriveMarker) + UnicodeString(text.substr(app_drive.size()));
}

UnicodeString CompressAppDrive(UnicodeStringView text) {
    return CompressAppDrive(text, ApplicationDrive());
}

UnicodeString ExpandAppDrive(UnicodeStringView text, bool is_a_file, UnicodeStringView app_drive) {
    if (text.empty())
        return {};
    UnicodeString path(text);
    // The marker has to match exactly, case included; other text is taken as a path as it stands.
    if (text.substr(0, std::min(text.size(), kAppDriveMarker.size())) == kAppDriveMarker)
        path = UnicodeString(app_drive) + UnicodeString(text.substr(kAppDriveMarker.size()));
    if (is_a_file) {
        if (!DriveAndFileExist(path)) {
            const UnicodeString folder = ExtractFilePath(path);
            // A file that is gone gives its folder if that still exists, so the result for a file
            // may be a folder. If the folder is gone too, the full path comes back.
            if (FolderExists(folder))
                return folder;
        }
        return path;
    }
    // Where no file is asked for, a path that leads to neither a folder nor a file gives an empty
    // string, unlike the file case above.
    if (!FolderExists(path) && !DriveAndFileExist(path))
        return {};
    return path;
}

UnicodeString ExpandAppDrive(UnicodeStringView text, bool is_a_file) {
    return ExpandAppDrive(text, is_a_file, ApplicationDrive());
}

} // namespace phrasel

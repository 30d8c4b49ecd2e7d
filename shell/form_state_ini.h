#pragma once
// The form-state INI file (TMyIniFile): a whole INI file held in memory, read when the object is
// made, changed in memory, and written out only by UpdateFile (atomically). docs/formats.md,
// "Form-state INI files", gives the format.
//
// Invariants:
// 1. Sections keep the order in which they were read; a new section, or one erased and written
//    again, comes last.
// 2. Every stored line is trimmed; a line holding "=" is stored as trimmed key, "=", trimmed value.
// 3. Section and key names compare without regard to case; the first match wins.
// 4. A value never holds a line break (it would split the line when the file is read again):
//    writing turns CR and LF into blanks.
//
// Also here, headless: the "app_drive$" form of paths that form-state files use.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

// The four lines at the top of every written file (an empty line follows them).
inline constexpr UnicodeStringView kIniHeaderLines[4] = {
    u"Automatically generated file. CAREFUL!!!",
    u"This settings file was created by Phrasel.",
    u"; Delete it if you want.",
    u"; Modify it at your own risk!",
};

// The name of the file that keeps the colour-categories window's state (in the user's read/write
// folder).
inline constexpr UnicodeStringView kRecentColourCategoriesIni = u"recent_colour_categories.ini";

class TMyIniFile {
public:
    struct TSection {
        UnicodeString name;
        std::vector<UnicodeString> lines; // "key=value", or a line without "=" as it stood
    };

    // Reads the file when it exists (a missing or unreadable file gives no sections; LoadError
    // says why it could not be read).
    explicit TMyIniFile(UnicodeStringView an_ini_file);

    const UnicodeString& FileName() const { return fFileName; }
    const UnicodeString& LoadError() const { return fLoadError; }

    // Replaces the content by the text of a file (after decoding): UTF-16 with a byte-order mark,
    // UTF-8 with or without one (an old UTF-16 file without a mark is still recognised).
    void LoadFromBytes(std::string_view bytes);
    void LoadFromText(UnicodeStringView text);
    // The file's text as UpdateFile writes it: the header, an empty line, then every section.
    UnicodeString FileText() const;
    // Writes FileText() in UTF-16 LE with a byte-order mark and CR LF line ends, atomically,
    // creating the file's folder when it is missing; false with a message naming the file.
    bool UpdateFile(UnicodeString* error = nullptr) const;
    // The same, to another file (an object made on an empty name starts with no sections).
    bool UpdateFileAs(UnicodeStringView name, UnicodeString* error = nullptr) const;

    const std::vector<TSection>& Sections() const { return fSections; }
    bool SectionExists(UnicodeStringView section) const;
    bool ValueExists(UnicodeStringView section, UnicodeStringView key) const;
    void EraseSection(UnicodeStringView section);
    // The section's lines in order (empty when it is missing).
    std::vector<UnicodeString> ReadSectionValues(UnicodeStringView section) const;

    UnicodeString ReadString(UnicodeStringView section, UnicodeStringView key, UnicodeStringView def) const;
    void WriteString(UnicodeStringView section, UnicodeStringView key, UnicodeStringView value);
    // Decimal, or hexadecimal after "0x" or "$"; def when missing, not a number or out of range.
    int32_t ReadInteger(UnicodeStringView section, UnicodeStringView key, int32_t def) const;
    void WriteInteger(UnicodeStringView section, UnicodeStringView key, int32_t value);
    // An integer; not zero is true.
    bool ReadBool(UnicodeStringView section, UnicodeStringView key, bool def) const;
    void WriteBool(UnicodeStringView section, UnicodeStringView key, bool value);

    // The list kept in the section: its lines in order, each line's text after its first "="; a
    // last line "i=<integer>" (a combo box's chosen index) is not part of the list.
    void ReadMultiString(UnicodeStringView section, std::vector<UnicodeString>& strings) const;
    // s under the key "[v<n>]".
    void WriteOneString(UnicodeStringView section, UnicodeStringView s, int32_t n);
    // Erases the section, then writes every string, index 0 first.
    void WriteMultiString(UnicodeStringView section, const std::vector<UnicodeString>& strings);
    void WriteMultiStringMax(UnicodeStringView section, const std::vector<UnicodeString>& strings,
                             int32_t max_to_write);

    // A colour: a name ("clRed"), "$" and hexadecimal digits, a decimal number, or "r.g.b".
    TColor ReadColor(UnicodeStringView section, UnicodeStringView key, TColor def) const;
    void WriteColor(UnicodeStringView section, UnicodeStringView key, TColor value);

private:
    TSection* FindSection(UnicodeStringView section);
    const TSection* FindSection(UnicodeStringView section) const;
    TSection& SectionForWriting(UnicodeStringView section);

    UnicodeString fFileName;
    UnicodeString fLoadError;
    std::vector<TSection> fSections;
};

// Section and key names are the same: equal without regard to case.
bool SameIniName(UnicodeStringView a, UnicodeStringView b);
// Text with leading and trailing blanks and control characters (up to U+0020) removed.
UnicodeString TrimIniText(UnicodeStringView text);
// The key "[v<n>]" of string n of a list.
UnicodeString MultiStringKey(int32_t n);
// Integer text as ReadInteger reads it; false when it is not one.
bool TryIniInteger(UnicodeStringView text, int32_t& value);

// The colour text WriteColor writes: a colour name when the colour has one, else "$" and eight
// hexadecimal digits.
UnicodeString ColorToIniText(TColor value);
// The colour a text gives, as ReadColor reads it; def when the text is not a colour.
TColor ColorFromIniText(UnicodeStringView text, TColor def);

// ---- The "app_drive$" form of paths ----
// On this system every path lies on the one root "/", which is the application drive: a stored
// path "app_drive$texts/a.txt" is "/texts/a.txt". Paths stored on another system keep their drive
// letter and are kept as they stand.
inline constexpr UnicodeStringView kAppDriveMarker = u"app_drive$";

// The drive of the program's file, with a trailing delimiter ("/").
UnicodeString ApplicationDrive();
// Replaces a leading application drive (compared without regard to case) by "app_drive$".
UnicodeString CompressAppDrive(UnicodeStringView text, UnicodeStringView app_drive);
UnicodeString CompressAppDrive(UnicodeStringView text);
// Replaces a leading "app_drive$" (case counts) by the application drive; then, for a file that
// is missing while its folder exists, answers the folder (with its delimiter); for a folder that
// exists neither as a folder nor as a file, answers an empty text.
UnicodeString ExpandAppDrive(UnicodeStringView text, bool is_a_file, UnicodeStringView app_drive);
UnicodeString ExpandAppDrive(UnicodeStringView text, bool is_a_file);

} // namespace phrasel

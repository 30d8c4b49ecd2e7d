#pragma once
// A small RTF document builder, shared by the grid's RTF export and the text-line grid: a font
// table, a colour table and runs of text, each in a font, size, style, colour and background.
// Text is always escaped: "\", "{" and "}" get a backslash, a tab becomes \tab, a line break
// \line, other control characters are dropped, and every character above 127 is written as
// \uN? (N the signed 16-bit code unit, surrogates one by one), so that corpus text can never
// become a control word or a group.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings_records.h"
#include "platform/types.h"

namespace phrasel {

struct TRtfRun {
    UnicodeString font_name = u"DejaVu Sans";
    int32_t point_size = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    TColor colour = 0;             // 0x00BBGGRR
    TColor background = 0x00FFFFFF; // white
};

class TRtfWriter {
public:
    // The document's default font.
    explicit TRtfWriter(UnicodeStringView default_font = u"DejaVu Sans", int32_t default_point_size = 10);

    void AppendText(UnicodeStringView text, const TRtfRun& run);
    void AppendTab() { fBody += "\\tab "; }
    // A paragraph end (CR LF in the document's text).
    void AppendLineBreak() { fBody += "\\par\r\n"; }
    void Clear();
    // The whole document: header, font and colour tables, the body.
    std::string Document() const;
    // Escapes text for the body of an RTF document (above).
    static void AppendEscaped(std::string& out, UnicodeStringView text);

private:
    int32_t FontIndex(UnicodeStringView name);
    int32_t ColourIndex(TColor colour);

    std::vector<UnicodeString> fFonts;
    std::vector<TColor> fColours;
    int32_t fDefaultPointSize;
    std::string fBody;
};

} // namespace phrasel

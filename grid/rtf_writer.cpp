/*
 * Builds an RTF document as two tables and a body string that grow together. AppendText looks up
 * each run's font and colours, adding them when new, and writes the resulting indices into the
 * body. Document writes the tables first and the body after them, so an index must never move once
 * it has been handed out. Clear drops the body and the tables together for the same reason.
 */
#include "grid/rtf_writer.h"

#include <algorithm>

namespace phrasel {

TRtfWriter::TRtfWriter(UnicodeStringView default_font, int32_t default_point_size)
    : fDefaultPointSize(std::max(1, default_point_size)) {
    fFonts.emplace_back(default_font);
}

void TRtfWriter::Clear() {
    // Slot 0 is the default font that the header's \deff0 and \f0 refer to, so it survives a
    // clear.
    fFonts.resize(1);
    fColours.clear();
    fBody.clear();
}

int32_t TRtfWriter::FontIndex(UnicodeStringView name) {
    const auto it = std::find(fFonts.begin(), fFonts.end(), name);
    if (it != fFonts.end())
        return static_cast<int32_t>(it - fFonts.begin());
    fFonts.emplace_back(name);
    return static_cast<int32_t>(fFonts.size() - 1);
}

int32_t TRtfWriter::ColourIndex(TColor colour) {
    // The top byte is cut off before the search, so values that differ only there share one entry.
    colour &= 0x00FFFFFF;
    const auto it = std::find(fColours.begin(), fColours.end(), colour);
    // Index 0 of the table is the automatic colour; ours count from 1.
    if (it != fColours.end())
        return static_cast<int32_t>(it - fColours.begin()) + 1;
    fColours.push_back(colour);
    // The size after the push is already the index counted from 1: the first colour gets 1.
    return static_cast<int32_t>(fColours.size());
}

void TRtfWriter::AppendEscaped(std::string& out, UnicodeStringView text) {
    for (const char16_t ch : text) {
        if (ch == u'\\' || ch == u'{' || ch == u'}') {
            out += '\\';
            out += static_cast<char>(ch);
        } else if (ch == u'\t') {
            out += "\\tab ";
        } else if (ch == u'\n') {
            out += "\\line ";
        } else if (ch < 0x20 || ch == 0x7F) {
            // CR (of a CR LF pair) and other control characters.
        } else if (ch > 127) {
            out += "\\u";
            out += std::to_string(static_cast<int16_t>(ch));
            out += '?';
        } else {
            out += static_cast<char>(ch);
        }
    }
}

void TRtfWriter::AppendText(UnicodeStringView text, const TRtfRun& run) {
    const int32_t f = FontIndex(run.font_name);
    const int32_t cf = ColourIndex(run.colour);
    const int32_t cb = ColourIndex(run.background);
    // \fs counts half points, so 10 points becomes \fs20. The braces keep the run's formatting
    // from reaching the text after it.
    fBody += "{\\f" + std::to_string(f) + "\\fs" + std::to_string(std::max(1, run.point_size) * 2);
    if (run.bold)
        fBody += "\\b";
    if (run.italic)
        fBody += "\\i";
    if (run.underline)
        fBody += "\\ul";
    fBody += "\\cf" + std::to_string(cf) + "\\highlight" + std::to_string(cb) + "\\cb" + std::to_string(cb) + ' ';
    AppendEscaped(fBody, text);
    fBody += '}';
}

std::string TRtfWriter::Document() const {
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\\deflang1033\r\n{\\fonttbl";
    for (size_t i = 0; i < fFonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + "\\fnil ";
        // A ";" ends a font's entry in the table.
        UnicodeString name = fFonts[i];
        // The name is a copy, so the stored one still matches later lookups in FontIndex.
        std::erase(name, u';');
        AppendEscaped(out, name);
        out += ";}";
    }
    out += "}\r\n{\\colortbl ;";
    for (const TColor c : fColours) {
        out += "\\red" + std::to_string(c & 0xFF) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
               std::to_string((c >> 16) & 0xFF) + ';';
    }
    out += "}\r\n\\pard\\plain\\f0\\fs" + std::to_string(fDefaultPointSize * 2) + "\r\n";
    out += fBody;
    out += "}\r\n";
    return out;
}

} // namespace phrasel

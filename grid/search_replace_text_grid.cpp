/*
 * Presents a text-line grid to the search controller, with each text's index in the string array
 * as its part number. A row that has no line in the part asked for yields false, which makes a run
 * pass over it.
 */
#include "grid/search_replace_text_grid.h"

namespace phrasel {

std::vector<TSearchPart> TTextLineGridSearchTarget::Parts() const {
    std::vector<TSearchPart> parts;
    const TArrayOfStringlistAndColour* texts = fGrid.StringArray();
    // With no parts listed, OK has nothing to choose and starts no run.
    if (!texts)
        return parts;
    parts.reserve(texts->size());
    for (size_t i = 0; i < texts->size(); ++i) {
        const TLangFilenameAndColour& lang = (*texts)[i].lang_and_colour;
        UnicodeString caption = lang.lang_details.language_name();
        if (caption.empty())
            caption = lang.filename;
        parts.push_back({std::move(caption), static_cast<int32_t>(i)});
    }
    return parts;
}

int32_t TTextLineGridSearchTarget::IndexOfPart(int32_t part) const {
    return part >= 0 && part < fGrid.Languages() ? part : -1;
}

bool TTextLineGridSearchTarget::CellText(int32_t row, int32_t part, UnicodeString& text) {
    TLineAndOK line = fGrid.GetTextOfRowForLanguage(row, part);
    if (!line.OK)
        return false;
    text = std::move(line.line);
    return true;
}

bool TTextLineGridSearchTarget::SetCellText(int32_t row, int32_t part, UnicodeStringView text) {
    // The same test as in CellText, so a row belonging to another text is refused before anything
    // is written.
    if (!fGrid.GetTextOfRowForLanguage(row, part).OK)
        return false;
    TRowStringRec rec;
    rec.line = UnicodeString(text);
    rec.details = fGrid.DetailsFromRow(row);
    fGrid.SetCurrentRowText(rec);
    return true;
}

// The part isn't needed, as the row alone decides which line is shown.
void TTextLineGridSearchTarget::ShowHit(int32_t row, int32_t /*part*/) {
    fGrid.SetRow(row);
}

} // namespace phrasel

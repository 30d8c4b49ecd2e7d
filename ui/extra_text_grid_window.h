#pragma once
// The extra text grid window: the lines of a source text's companion files (name.en_srt,
// name.he_srt, ...) side by side in a text-line grid, each in its language's font, direction and
// colour. The logic is shell/extra_text_grid.h; this window holds the grid and its view.
//
// The caller clears the window (ClearLines), hands it the lines and the source text's name
// (Addlines) and shows it, not modally.

#include <memory>
#include <vector>

#include "grid/text_line_grid.h"
#include "shell/extra_text_grid.h"
#include "ui/stylable_form.h"

namespace phrasel {

class TTextLineGridWidget;

class TFormTextStringGridExtra : public TTMSStylableForm {
public:
    // Reads the user's languages file for the favourite languages' fonts.
    explicit TFormTextStringGridExtra(QWidget* parent = nullptr);
    ~TFormTextStringGridExtra() override;

    // Each line: ".xx_srt", a tab and up to 200 characters of that file's text; caption the
    // source text's file name.
    void Addlines(const std::vector<UnicodeString>& lines, UnicodeStringView caption);
    void ClearLines();

    TExtraTextGridModel& Model() { return fModel; }
    TTextStringGridVirtual& TextStringGridVirtual1() { return fGrid; }
    TTextLineGridWidget& GridWidget() { return *fWidget; }

private:
    TExtraTextGridModel fModel;
    TTextStringGridVirtual fGrid;
    TTextLineGridWidget* fWidget = nullptr;
    TArrayOfStringlistAndColour fEmpty;
};

// The process's extra text grid window, made on first use.
TFormTextStringGridExtra& ExtraTextGridWindow();

} // namespace phrasel

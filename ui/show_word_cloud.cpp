// The tool shell's way to the word cloud (see show_word_cloud.h).

#include "ui/show_word_cloud.h"

#include <limits>

#include "grid/result_grid.h"
#include "platform/messages.h"
#include "ui/word_cloud_window.h"

namespace phrasel {

TWordCloudForms& WordCloudForms() {
    static TWordCloudForms forms;
    return forms;
}

void FreeWordCloudForms() {
    TWordCloudForms& forms = WordCloudForms();
    delete forms.window;
    delete forms.options;
    forms = {};
}

bool ShowWordCloud(TQBAdvStringGrid& grid, bool options_wanted, UnicodeStringView list_name,
                   UnicodeStringView file_name) {
    TQBBaseDataClass* list = grid.CurrentQBList();
    if (list == nullptr)
        return false;
    TWordCloudForms& forms = WordCloudForms();
    if (forms.window == nullptr)
        forms.window = new TFormWordCloud;
    const TListType type = grid.CurrentListType();
    list->nextWordCloudNum = 0;
    // Only a list whose cloud reads the chosen column is offered the choice.
    if (options_wanted && CloudTakesDataColumn(type)) {
        if (forms.options == nullptr)
            forms.options = new TFormWordCloudOptions;
        forms.options->Setup(list, type);
        if (!forms.options->Execute())
            return false;
    }
    // The words come in the list's order: they are collected and sorted by frequency first.
    forms.window->ResortAfterLoading = true;
    forms.window->show();
    forms.window->ComputeTheCloud(list, Format(_QBListTypeCloudFromFile, {list_name, file_name}), list->Count(),
                                  std::numeric_limits<int32_t>::max(), 2,
                                  [list] { return list->GetNextCloudDatum(); });
    return true;
}

} // namespace phrasel

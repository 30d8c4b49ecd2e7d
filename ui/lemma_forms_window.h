#pragma once
// "Lemma forms": a sizeable tool window listing the forms joined under a lemma in a column list
// box under its header. A click on a header section sorts the lines, through the sort handler
// the shell gives or the window's own (SortLines: whole lines, ascending when the flag says so).
// Its pop-up menu copies every line to the clipboard and prints them with the window's caption
// as title, through the text printer the program installs (OnPrintText; "Print" is disabled
// while none is installed).

#include <functional>
#include <vector>

#include "grid/small_grid_dialogs.h"
#include "ui/small_grid_form.h"
#include "ui/styled_column_listbox.h"

class QAction;
class QMenu;

namespace phrasel {

class TFormLemmaShower : public TSmallGridForm {
    Q_OBJECT
public:
    using TPrintText = std::function<void(UnicodeStringView title, UnicodeStringView text)>;

    explicit TFormLemmaShower(QWidget* parent = nullptr);

    // The header's sections rebuilt from the headers, the last taking the rest of the width.
    void SetTheHeaders(const std::vector<TLemmaFormsHeader>& headers);
    // The lines shown, in the order given.
    void SetLines(const std::vector<UnicodeString>& lines);
    std::vector<UnicodeString> Lines() const { return ListBox->ShownRows(); }
    // The sort handler of header clicks: the one given, or the window's own when it is empty.
    void BindSortHandler(TStyledColumnListbox::TSortTheColumn handler);
    // The window's own sort: the shown lines sorted as whole lines (the column is not used).
    void SortLines(int32_t column, bool ascending);

    // The pop-up menu's commands.
    bool CopyLines();
    void PrintLines();

    // Inherited style, then the same for the column list box.
    void SetComponentStyle(uint8_t AStyle) override;

    TPrintText OnPrintText;

    TStyledColumnListbox* ListBox = nullptr;
    TStyledHeaderControl* Header = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* ActionPrint = nullptr;
    QAction* ActionCopy = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOutSections();

    std::vector<TLemmaFormsHeader> fHeaders;
};

} // namespace phrasel

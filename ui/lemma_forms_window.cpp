// The lemma-forms window: its list, header, sort and pop-up menu.

#include "ui/lemma_forms_window.h"

#include <QAction>
#include <QMenu>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "ui/clipboard_text.h"
#include "ui/qt_strings.h"

namespace phrasel {

TFormLemmaShower::TFormLemmaShower(QWidget* parent) : TSmallGridForm(parent, Qt::Tool) {
    setObjectName(QStringLiteral("FormLemmaShower"));
    setWindowTitle(QStringLiteral("Lemma forms"));
    SetHelpTopic(kLemmaFormsHelpContext);
    Header = new TStyledHeaderControl(this);
    Header->setObjectName(QStringLiteral("LemmaFormsHeader"));
    Header->setFixedHeight(24);
    ListBox = new TStyledColumnListbox(this);
    ListBox->setObjectName(QStringLiteral("LemmaFormsList"));
    ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu = new QMenu(this);
    ActionPrint = PopupMenu->addAction(QStringLiteral("Print"));
    ActionPrint->setObjectName(QStringLiteral("ActionPrint"));
    ActionCopy = PopupMenu->addAction(QStringLiteral("Copy"));
    ActionCopy->setObjectName(QStringLiteral("ActionCopy"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    layout->addWidget(Header);
    layout->addWidget(ListBox, 1);
    resize(520, 320);

    connect(ListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Checked at each opening, because OnPrintText may be installed or removed after the
        // window was built.
        ActionPrint->setEnabled(static_cast<bool>(OnPrintText));
        // A scroll area reports the menu position in its viewport's coordinates, so the viewport
        // does the mapping.
        PopupMenu->popup(ListBox->viewport()->mapToGlobal(at));
    });
    connect(ActionPrint, &QAction::triggered, this, [this] { PrintLines(); });
    connect(ActionCopy, &QAction::triggered, this, [this] { CopyLines(); });
    // Needs Header and ListBox, so it comes after both are made. The empty handler below installs
    // the window's own sort.
    SetTheHeaders(DefaultLemmaFormsHeaders());
    BindSortHandler({});
}

// The headers are kept because every resize works out the widths from them again. The captions go
// in first: LayOutSections is bounded by the header's section count.
void TFormLemmaShower::SetTheHeaders(const std::vector<TLemmaFormsHeader>& headers) {
    fHeaders = headers;
    std::vector<UnicodeString> captions;
    for (const TLemmaFormsHeader& h : headers)
        captions.push_back(h.text);
    Header->SetCaptions(captions);
    ListBox->SetHeaderControl(Header);
    LayOutSections();
}

// Measures the viewport, not the list box, so the frame and a vertical scroll bar are left out of
// the width. The loop ends at the shorter side: three widths for two sections set only sections 0
// and 1.
void TFormLemmaShower::LayOutSections() {
    const std::vector<int32_t> widths = LemmaFormsSectionWidths(fHeaders, ListBox->viewport()->width());
    for (size_t i = 0; i < widths.size() && static_cast<int>(i) < Header->count(); ++i)
        Header->resizeSection(static_cast<int>(i), widths[i]);
}

void TFormLemmaShower::resizeEvent(QResizeEvent* event) {
    TSmallGridForm::resizeEvent(event);
    LayOutSections();
}

void TFormLemmaShower::SetLines(const std::vector<UnicodeString>& lines) {
    ListBox->clear();
    for (const UnicodeString& line : lines)
        ListBox->AddItem(line);
}

// Replaces the previous handler; passing an empty one later brings the window's own sort back.
void TFormLemmaShower::BindSortHandler(TStyledColumnListbox::TSortTheColumn handler) {
    if (handler)
        ListBox->OnSortTheColumn = std::move(handler);
    else
        ListBox->OnSortTheColumn = [this](TStyledColumnListbox*, int32_t column, bool ascending) {
            SortLines(column, ascending);
        };
}

// The list box is the only store of the lines. Lines() returns a copy, so SetLines can clear the
// list while the sorted lines are written back; the order before the sort is not kept.
void TFormLemmaShower::SortLines(int32_t /*column*/, bool ascending) {
    SetLines(SortedLemmaFormLines(Lines(), ascending));
}

// Takes all lines in their present order, whatever is selected. The result is the clipboard
// call's; the menu action ignores it.
bool TFormLemmaShower::CopyLines() {
    return CopyTextToClipboard(this, LemmaFormsAsText(Lines()));
}

// Can also be called directly, without the menu's disabled item in between, so a missing printer
// is checked here and does nothing.
void TFormLemmaShower::PrintLines() {
    if (OnPrintText)
        OnPrintText(FromQString(windowTitle()), LemmaFormsAsText(Lines()));
}

void TFormLemmaShower::SetComponentStyle(uint8_t AStyle) {
    TSmallGridForm::SetComponentStyle(AStyle);
    ListBox->SetComponentStyle(AStyle);
}

} // namespace phrasel

// The plot settings dialog's controls over its model.

#include "app/plot_settings_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "engine/conc_document.h"
#include "ui/qt_strings.h"

namespace phrasel {

// ---- Drawing an available item ---------------------------------------------------------------------

void TPlotItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    // For a row with left edge 0 and a width of 200 pixels, the stripe takes pixels 0 to 4.
    // setLeft moves only the left edge, so the item keeps its right edge and is drawn in the
    // remaining 195 pixels.
    const QRect stripe(option.rect.left(), option.rect.top(), kPlotMarkStripeWidth, option.rect.height());
    const bool marked = index.data(kPlotItemMarkedRole).toBool();
    // An index without data for the role gives an invalid QVariant, which reads as false and so as
    // unmarked. The stripe lies outside the rectangle passed on, so the highlight of a selected
    // row does not cover the red.
    painter->fillRect(stripe, marked ? QColor(Qt::red) : option.palette.color(QPalette::Base));
    QStyleOptionViewItem rest(option);
    rest.rect.setLeft(option.rect.left() + kPlotMarkStripeWidth);
    QStyledItemDelegate::paint(painter, rest, index);
}

// ---- A list of sets ------------------------------------------------------------------------------

TPlotSetsList::TPlotSetsList(QListWidget* source, QWidget* parent) : QListWidget(parent), fSource(source) {
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void TPlotSetsList::dragEnterEvent(QDragEnterEvent* event) {
    // The source is null for a drag begun in another application, so such a drag is refused here,
    // as is one from the other side's available list.
    if (AcceptsDropFrom(event->source())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TPlotSetsList::dragMoveEvent(QDragMoveEvent* event) {
    if (AcceptsDropFrom(event->source())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// The dropped data is never read and the base class is not called, so Qt inserts no rows of its
// own. OnDrop takes the selection from the source list, and the rows appear when the model is
// shown again.
void TPlotSetsList::dropEvent(QDropEvent* event) {
    if (!AcceptsDropFrom(event->source())) {
        event->ignore();
        return;
    }
    // A copy: the available list keeps its items.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // Calling an empty std::function throws, so a list with no handler accepts the drop and does
    // nothing more.
    if (OnDrop)
        OnDrop();
}

// ---- The dialog ----------------------------------------------------------------------------------

TConcPlottingDlg::TConcPlottingDlg(QWidget* parent) : TProgramDialog(parent) {
    setObjectName(QStringLiteral("ConcPlottingDlg"));
    setWindowTitle(QStringLiteral("Plot Settings"));
    SetHelpTopic(kPlotSettingsHelpTopic);
    // Made before the MakeSide calls, which hand it to both available lists. A view does not own
    // its delegate, so the dialog is its parent.
    fDelegate = new TPlotItemDelegate(this);

    AdvOfficeCheckBoxFilesFirst = new QCheckBox(QStringLiteral("Files first"), this);
    AdvOfficeCheckBoxFilesFirst->setObjectName(QStringLiteral("AdvOfficeCheckBoxFilesFirst"));
    AdvOfficeCheckBoxFilesFirst->setToolTip(
        QStringLiteral("Plot rows grouped by text, each text's search words together"));
    // setChecked in ShowModel also emits toggled; fSyncing keeps that from being written back to
    // the model as a user's choice.
    connect(AdvOfficeCheckBoxFilesFirst, &QCheckBox::toggled, this, [this](bool on) {
        if (!fSyncing)
            fModel.files_first = on;
    });
    LabelWhy = new QLabel(this);
    LabelWhy->setObjectName(QStringLiteral("LabelWhy"));
    LabelWhy->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeSide(QStringLiteral("Files"), QStringLiteral("Files"), Files, fModel.files), 1);
    layout->addWidget(
        MakeSide(QStringLiteral("Search-words"), QStringLiteral("SWs"), SWs, fModel.search_words), 1);
    layout->addWidget(LabelWhy);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(AdvOfficeCheckBoxFilesFirst);
    bottom->addStretch(1);
    bottom->addWidget(MakeButtonBox([this] { OkClicked(); }));
    layout->addLayout(bottom);
    resize(620, 560);
}

// Builds one side's controls, stores them in controls and connects them to side. The prefix keeps
// the two sides' object names apart: "SWs" gives ListBoxSWsAvailable and ListBoxSWsSets.
QWidget* TConcPlottingDlg::MakeSide(const QString& caption, const QString& prefix, TSideControls& controls,
                                    TPlotSetsSide& side) {
    auto* group = new QGroupBox(caption, this);
    group->setObjectName(QStringLiteral("GroupBox") + prefix);
    controls.available = new QListWidget(group);
    controls.available->setObjectName(QStringLiteral("ListBox%1Available").arg(prefix));
    controls.available->setSelectionMode(QAbstractItemView::ExtendedSelection);
    controls.available->setDragEnabled(true);
    controls.available->setDragDropMode(QAbstractItemView::DragOnly);
    controls.available->setDefaultDropAction(Qt::CopyAction);
    controls.available->setItemDelegate(fDelegate);
    controls.available->setToolTip(QStringLiteral("Select items and drag them onto the sets"));

    controls.splitter = new QToolButton(group);
    controls.splitter->setObjectName(QStringLiteral("AdvSplitter") + prefix);
    controls.splitter->setArrowType(Qt::RightArrow);
    controls.splitter->setToolTip(QStringLiteral("Add the selection as a set"));

    auto* sets_group = new QGroupBox(QStringLiteral("Sets"), group);
    controls.sets = new TPlotSetsList(controls.available, sets_group);
    controls.sets->setObjectName(QStringLiteral("ListBox%1Sets").arg(prefix));
    controls.all_into_one = new QPushButton(QStringLiteral("All into 1 set"), sets_group);
    controls.all_into_one->setObjectName(QStringLiteral("AdvGlowButtonAll1") + prefix);
    controls.separated = new QPushButton(QStringLiteral("Into separate sets"), sets_group);
    controls.separated->setObjectName(QStringLiteral("AdvGlowButtonSeparated") + prefix);
    controls.clear = new QPushButton(QStringLiteral("Clear"), sets_group);
    controls.clear->setObjectName(QStringLiteral("AdvGlowButton%1Clear").arg(prefix));

    auto* set_buttons = new QVBoxLayout;
    set_buttons->addWidget(controls.all_into_one);
    set_buttons->addWidget(controls.separated);
    set_buttons->addWidget(controls.clear);
    set_buttons->addStretch(1);
    auto* sets_layout = new QHBoxLayout(sets_group);
    sets_layout->addWidget(controls.sets, 1);
    sets_layout->addLayout(set_buttons);
    auto* row = new QHBoxLayout(group);
    row->addWidget(controls.available, 3);
    row->addWidget(controls.splitter);
    row->addWidget(sets_group, 2);

    // The lambdas below outlive this call, so they copy pointers. The constructor passes members
    // of the dialog, not locals.
    TSideControls* c = &controls;
    TPlotSetsSide* s = &side;
    // Each change of selection goes to the model at once. ShowModel sets the rows from the model's
    // flags, so a stale flag would undo what the user had selected.
    connect(controls.available, &QListWidget::itemSelectionChanged, this, [this, c, s] {
        if (!fSyncing)
            ReadSelection(*s, *c);
    });
    // Shared by the drop and the splitter button. The order matters: the model gets the current
    // selection, makes the set from it, and only then are the lists shown again.
    const auto add_selection = [this, c, s] {
        ReadSelection(*s, *c);
        s->AddSelection();
        ShowModel();
    };
    controls.sets->OnDrop = add_selection;
    connect(controls.splitter, &QToolButton::clicked, this, add_selection);
    connect(controls.all_into_one, &QPushButton::clicked, this, [this, s] {
        s->AllIntoOneSet();
        ShowModel();
    });
    connect(controls.separated, &QPushButton::clicked, this, [this, s] {
        s->IntoSeparateSets();
        ShowModel();
    });
    connect(controls.clear, &QPushButton::clicked, this, [this, s] {
        s->Clear();
        ShowModel();
    });
    return group;
}

// Row i stands for item i. Should the lengths differ, only the common part is read: with 3 rows
// and 5 items, items 3 and 4 keep their flags.
void TConcPlottingDlg::ReadSelection(TPlotSetsSide& side, const TSideControls& controls) {
    const int count = std::min(controls.available->count(), static_cast<int>(side.available.size()));
    for (int i = 0; i < count; ++i)
        side.available[static_cast<size_t>(i)].selected = controls.available->item(i)->isSelected();
}

void TConcPlottingDlg::ShowSide(const TPlotSetsSide& side, TSideControls& controls) {
    QListWidget* list = controls.available;
    // The rows are rebuilt only when the count or a text differs; otherwise they stay in place and
    // the list keeps its scroll position. The count is compared first, so the loop cannot index
    // past the model's items.
    bool same = list->count() == static_cast<int>(side.available.size());
    for (int i = 0; same && i < list->count(); ++i)
        same = list->item(i)->text() == ToQString(side.available[static_cast<size_t>(i)].text);
    if (!same) {
        list->clear();
        for (const TPlotAvailableItem& item : side.available)
            list->addItem(ToQString(item.text));
    }
    // The list now has one row per item, whether rebuilt or not. setSelected also clears rows
    // whose flag is false.
    for (int i = 0; i < list->count(); ++i) {
        const TPlotAvailableItem& item = side.available[static_cast<size_t>(i)];
        list->item(i)->setData(kPlotItemMarkedRole, item.marked);
        list->item(i)->setSelected(item.selected);
    }
    controls.sets->clear();
    for (const UnicodeString& set : side.sets)
        controls.sets->addItem(ToQString(set));
}

void TConcPlottingDlg::ShowModel() {
    // Without the flag, selecting row 0 would run ReadSelection while row 1 was still unselected.
    // An item 1 flagged in the model would lose its flag before the loop in ShowSide reached it.
    fSyncing = true;
    ShowSide(fModel.files, Files);
    ShowSide(fModel.search_words, SWs);
    AdvOfficeCheckBoxFilesFirst->setChecked(fModel.files_first);
    fSyncing = false;
    // A refusal shown by OkClicked goes as soon as the sets change or the dialog is loaded again.
    LabelWhy->clear();
}

void TConcPlottingDlg::Load(const TPlotDocumentItems& items) {
    fModel.Prepare(items);
    fModel.Show();
    ShowModel();
}

bool TConcPlottingDlg::Execute(const TPlotDocumentItems& items) {
    Load(items);
    // The overloads declared in this class hide the base's Execute, so the call has to be
    // qualified.
    return TProgramDialog::Execute();
}

bool TConcPlottingDlg::Execute(T_WholePhraselHolder& document) {
    if (!Execute(PlotItemsOfDocument(document)))
        return false;
    // Reached only when the dialog closed with OK; after a cancel the document's plot_options are
    // untouched.
    document.plot_options = fModel.PlotOptions;
    return true;
}

void TConcPlottingDlg::OkClicked() {
    fModel.files_first = AdvOfficeCheckBoxFilesFirst->isChecked();
    // When the model refuses, Finish is not called, so the dialog stays open with its sets as they
    // are and the label gives the reason.
    if (fModel.Ok()) {
        Finish(true);
        return;
    }
    LabelWhy->setText(QStringLiteral("Make at least one set of files and one set of search-words."));
}

} // namespace phrasel

// The tag colour chooser's window over its model.

#include "app/tag_colour_chooser.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QListWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/settings_library.h"
#include "ui/qt_strings.h"
#include "ui/style_palettes.h"

namespace phrasel {

namespace {

// A tag's colour, or the list's own where the tag has none of its own (a negative value).
QColor RowColour(int32_t colour, const QColor& own) {
    // The sign is tested before the cast, so a negative value never reaches ResolvedColour. A text
    // colour of -1, for example, gives the palette's Text colour that Refresh passes as own.
    return colour < 0 ? own : ResolvedColour(static_cast<TColor>(colour));
}

} // namespace

// The prefix test also takes in platform names such as "wayland-egl". The name is known only once
// the application object exists, so this must not be called earlier.
bool StaysOnTopAllowed() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

TFormTagColourChooser::TFormTagColourChooser(QWidget* parent)
    : TSmallGridForm(parent, StaysOnTopAllowed() ? Qt::Tool | Qt::WindowStaysOnTopHint : Qt::Tool) {
    setObjectName(QStringLiteral("FormTagColourChooser"));
    setWindowTitle(QStringLiteral("Tag Colour Chooser"));
    SetHelpTopic(kTagColourChooserHelpTopic);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ActionSelectAll = ToolBar1->addAction(QStringLiteral("Select All"));
    ActionSelectAll->setObjectName(QStringLiteral("ActionSelectAll"));
    ActionSelectAll->setToolTip(QStringLiteral("select all"));
    ActionSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    ActionClearAll = ToolBar1->addAction(QStringLiteral("Clear All"));
    ActionClearAll->setObjectName(QStringLiteral("ActionClearAll"));
    ActionClearAll->setToolTip(QStringLiteral("clear all"));
    ActionClearAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    ActionDescriptions = ToolBar1->addAction(QStringLiteral("Descriptions"));
    ActionDescriptions->setObjectName(QStringLiteral("ActionDescriptions"));
    ActionDescriptions->setToolTip(QStringLiteral("tag or description"));
    // The actions are added to the form as well as to the tool bar, so their shortcuts belong to
    // the whole window and keep working with the focus in the list or the tool bar hidden.
    for (QAction* action : {ActionSelectAll, ActionClearAll, ActionDescriptions})
        action->setShortcutContext(Qt::WindowShortcut);
    addActions({ActionSelectAll, ActionClearAll, ActionDescriptions});
    // The three handlers share one order: the model changes first, then Refresh copies it into the
    // rows. Refresh raises fFilling, so the boxes it ticks do not come back through ItemChanged as
    // separate clicks.
    connect(ActionSelectAll, &QAction::triggered, this, [this] {
        fModel.SelectAll();
        Refresh();
    });
    connect(ActionClearAll, &QAction::triggered, this, [this] {
        fModel.ClearAll();
        Refresh();
    });
    connect(ActionDescriptions, &QAction::triggered, this, [this] {
        fModel.FlipDescriptions();
        Refresh();
    });

    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    // Refresh gives each row the same height, so the view may measure one item and use its size
    // for the rest.
    CheckListBox1->setUniformItemSizes(true);
    // Qt sends itemChanged for a new text, colour or size hint as well as for a tick, which is why
    // ItemChanged has to filter.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemChanged(item); });

    // A switch is posted: the owner handles it after this window's own event.
    fModel.OnPost = [this](int32_t wparam, int32_t lparam) {
        // With this as the context object, a call still waiting when the window is destroyed is
        // dropped. OnTagColouring is tested on delivery, so a handler set after the post still
        // receives it.
        QMetaObject::invokeMethod(
            this,
            [this, wparam, lparam] {
                if (OnTagColouring)
                    OnTagColouring(wparam, lparam);
            },
            Qt::QueuedConnection);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(CheckListBox1, 1);
    // The qualifier is needed because the member of the same name hides the free function. There
    // are no rows yet, so no Refresh follows.
    fMetrics = phrasel::SetCheckListboxHeight(0, logicalDpiY(), kImageHeight);
    resize(280, 320);
}

void TFormTagColourChooser::CopyTagsFrom(const T_WholePhraselHolder& document) {
    CopyTagsFrom(document.ArrayOfSavedTags(), document.Settings(),
                 document.TextSettings().font_size());
}

void TFormTagColourChooser::CopyTagsFrom(const TarrayOfSavedTags& tags, const TConcSettingsRec32& settings,
                                         int32_t font_size) {
    // The model is filled first because SetCheckListboxHeight ends with Refresh, which reads it;
    // the other way round the list would show the previous tags.
    fModel.CopyTagsFrom(tags, settings);
    SetCheckListboxHeight(font_size);
}

void TFormTagColourChooser::SetCheckListboxHeight(int32_t Afontsize) {
    fMetrics = phrasel::SetCheckListboxHeight(Afontsize, logicalDpiY(), kImageHeight);
    QFont font = CheckListBox1->font();
    font.setPointSize(fMetrics.font_points);
    CheckListBox1->setFont(font);
    Refresh();
}

// Existing items are reused and only the difference in number is added or removed. With 5 items
// and 3 rows the last two go; with 3 items and 5 rows, two are appended.
void TFormTagColourChooser::Refresh() {
    fFilling = true;
    const QPalette& palette = CheckListBox1->palette();
    const int32_t rows = fModel.RowCount();
    // takeItem hands ownership to the caller, so the item must be deleted here.
    while (CheckListBox1->count() > rows)
        delete CheckListBox1->takeItem(CheckListBox1->count() - 1);
    for (int32_t i = 0; i < rows; ++i) {
        QListWidgetItem* item = CheckListBox1->item(i);
        // item(i) is null past the end. Rows are visited in order, so the item made here is
        // appended at exactly index i, and list rows and model rows keep the same numbers.
        if (!item) {
            item = new QListWidgetItem(CheckListBox1);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        }
        const TTagColourRow& row = fModel.Row(i);
        item->setText(ToQString(fModel.RowText(i)));
        item->setCheckState(row.checked ? Qt::Checked : Qt::Unchecked);
        item->setForeground(RowColour(row.text_colour, palette.color(QPalette::Text)));
        item->setBackground(RowColour(row.background_colour, palette.color(QPalette::Base)));
        item->setSizeHint(QSize(0, fMetrics.row_height));
    }
    fFilling = false;
}

void TFormTagColourChooser::ItemChanged(QListWidgetItem* item) {
    if (fFilling || !item)
        return;
    const int32_t row = CheckListBox1->row(item);
    const bool checked = item->checkState() == Qt::Checked;
    // A change that leaves the tick as the model has it, such as a new text, ends here, so the
    // model hears only of real switches.
    if (row < 0 || row >= fModel.RowCount() || fModel.Row(row).checked == checked)
        return;
    fModel.CheckClicked(row, checked);
}

void TFormTagColourChooser::showEvent(QShowEvent* event) {
    TSmallGridForm::showEvent(event);
    SetMenuItemChecked(kMenuColourTags, true);
}

void TFormTagColourChooser::hideEvent(QHideEvent* event) {
    // The menu mark is cleared before the base class handles the event, the reverse of showEvent,
    // where the base class goes first.
    SetMenuItemChecked(kMenuColourTags, false);
    TSmallGridForm::hideEvent(event);
}

} // namespace phrasel

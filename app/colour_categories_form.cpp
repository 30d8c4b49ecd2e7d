// The colour categories window's controls over its model, and the drawing of its check list.

#include "app/colour_categories_form.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "grid/result_grid.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "shell/form_state_ini.h"
#include "ui/form_state_walker.h"
#include "ui/qt_strings.h"
#include "ui/style_palettes.h"

namespace phrasel {

namespace {

// Lets the user build searches from one or two conditions on a grid's columns, give each a colour
// and tick those to be run. Inputs and Link gather the controls for the model, which words the
// goal and keeps the searches. RefillCheckList rebuilds the list from the model's items, and the
// delegate paints each row from the same items, found by the position stored in the row. fFilling
// mutes the signal handlers while code fills the controls. SetTheHeaders has to come before
// searches are made, since it hands over the grid and fills the column and condition lists.
constexpr int kSearchRole = Qt::UserRole + 1; // the item's position in the model
constexpr int kColourStrip = 20;
constexpr int kTextIndent = 5;

// Used by both the constructor and the destructor, so the state is read from the file it was saved
// to.
UnicodeString IniFileName() {
    return IncludeTrailingPathDelimiter(UserReadWriteFolder()) + UnicodeString(kRecentColourCategoriesIni);
}

QComboBox* NewValueCombo(QWidget* parent, const QString& name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::InsertAtTop);
    // Sizing by eight characters instead of by the entries keeps a long value in the history from
    // widening the window.
    combo->setMinimumContentsLength(8);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return combo;
}

QComboBox* NewListCombo(QWidget* parent, const QString& name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// Lines of text wrapped word by word into width pixels.
QStringList WrappedWords(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    // Runs of spaces count as one, because empty parts are skipped.
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString tried = line.isEmpty() ? word : line + u' ' + word;
        // A line is broken only when it already holds a word, so a single word wider than the
        // width gets its own line and is not split. With a width of 50, two words of 30 pixels
        // each make two lines.
        if (!line.isEmpty() && metrics.horizontalAdvance(tried) > width) {
            lines << line;
            line = word;
        } else {
            line = tried;
        }
    }
    // Empty text still gives one empty line, so a caller that steps down line by line always moves
    // by at least one.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

// Draws a search: its sentence wrapped, its count line after Find, its colour at the right.
class TSearchItemDelegate : public QStyledItemDelegate {
public:
    // The delegate refers to the window's model instead of copying from it, so a repaint shows new
    // counts and colours without the list being refilled.
    TSearchItemDelegate(TColourCategoriesModel& model, QListWidget* list)
        : QStyledItemDelegate(list), fModel(model), fList(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        // The check box as the style draws it.
        const QRect box = CheckRect(option);
        QStyleOptionButton button;
        button.rect = box;
        // The row is drawn by hand, so the check state is turned into the style's on or off flag
        // here; the box is always drawn as enabled.
        button.state = (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off) |
                       QStyle::State_Enabled;
        fList->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &button, painter, fList);

        const TColourCategoryItem* item = Item(index);
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        const QFontMetrics metrics(option.font);
        const int left = box.right() + kTextIndent;
        // The same width goes into sizeHint, so the wrapping drawn here and the row height asked
        // for there rest on one figure.
        const int width = AvailableWidth();
        // drawText takes the baseline, not the top of the text: a row at 40 with an ascent of 12
        // starts its first line at 52.
        int y = option.rect.top() + metrics.ascent();
        for (const QString& line : WrappedWords(index.data(Qt::DisplayRole).toString(), metrics, width)) {
            painter->drawText(left, y, line);
            y += metrics.height();
        }
        // A negative count draws no count line, whereas 0 is shown as a result. After the loop y
        // is already at the line below the sentence, where the count goes.
        if (item && item->search.recs[cct_FIRST].found() >= 0) {
            const TColourCategoryRec& first = item->search.recs[cct_FIRST];
            painter->drawText(left, y,
                              ToQString(Format(_QBNmanyEntriesFoundEqualsXPercent,
                                               {static_cast<double>(first.found()),
                                                static_cast<double>(first.found_percent())})));
        }
        // QRect::right() is the last pixel inside, hence the 1 added: a right edge of 299 gives a
        // strip from 280 to 299. It is painted after the text and so covers whatever reaches under
        // it.
        const QRect strip(option.rect.right() - kColourStrip + 1, option.rect.top(), kColourStrip,
                          option.rect.height());
        // A row without a model item gets the list's background, so its strip does not stand out.
        painter->fillRect(strip, item ? ResolvedColour(static_cast<TColor>(item->search.recs[cct_FIRST].colour()))
                                      : palette.base().color());
        painter->restore();
    }

    // Passes the width of the whole sentence on one line; the height follows from that and the
    // width available. Both depend on the viewport, so rows must be laid out again when the list's
    // width changes.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QFontMetrics metrics(option.font);
        const int text_width = metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
        return {fList->viewport()->width(), CheckListItemHeight(metrics.height(), text_width, AvailableWidth())};
    }

    // The list's client width less the check box less 25 pixels, at least 10.
    int AvailableWidth() const {
        // A viewport of 300 and an indicator of 13 give 262. The lower limit keeps the width
        // positive in a very narrow list.
        const int check = fList->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, fList);
        return std::max(10, fList->viewport()->width() - check - 25);
    }

private:
    QRect CheckRect(const QStyleOptionViewItem& option) const {
        const int w = fList->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, fList);
        const int h = fList->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, fList);
        return {option.rect.left() + 2, option.rect.top() + 2, w, h};
    }
    const TColourCategoryItem* Item(const QModelIndex& index) const {
        // The position can be out of date if the model's items have changed since the list was
        // filled; one outside the range gives null, and paint then leaves out the count and the
        // colour.
        const int at = index.data(kSearchRole).toInt();
        if (at < 0 || at >= static_cast<int>(fModel.items.size()))
            return nullptr;
        return &fModel.items[static_cast<size_t>(at)];
    }

    TColourCategoriesModel& fModel;
    QListWidget* fList;
};

double Lightness(int32_t colour) {
    // The value is $BBGGRR, so red is the lowest byte: 0x00D7FF splits into 255, 215 and 0, and
    // the weighted sum is about 202. Green weighs most and blue least, as the eye sees them.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

} // namespace

const std::vector<int32_t>& TFormColourCategories::WebColours() {
    // $BBGGRR values of web colours, sorted lightest first.
    static const std::vector<int32_t> colours = [] {
        std::vector<int32_t> c = {
            0xE0FFFF, // light yellow
            0xF0FFF0, // honeydew
            0xFFFFE0, // light cyan
            0xFAE6E6, // lavender
            0xE1E4FF, // misty rose
            0x8CE6F0, // khaki
            0x98FB98, // pale green
            0xFACE87, // light sky blue
            0xDDA0DD, // plum
            0x7AA0FF, // light salmon
            0x00D7FF, // gold
            0x00A5FF, // orange
            0xED9564, // cornflower blue
            0xD670DA, // orchid
            0x4763FF, // tomato
            0x71B33C, // medium sea green
        };
        // Lighter colours come first, and a stable sort keeps colours of equal lightness in table
        // order, so the order is the same in each run.
        std::stable_sort(c.begin(), c.end(), [](int32_t a, int32_t b) { return Lightness(a) > Lightness(b); });
        return c;
    }();
    return colours;
}

TFormColourCategories::TFormColourCategories(QWidget* parent) : TSmallGridForm(parent, Qt::Window) {
    setObjectName(QStringLiteral("FormColourCategories"));
    setWindowTitle(QStringLiteral("Colour Categories"));
    SetHelpTopic(kColourCategoriesHelpTopic);

    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setItemDelegate(new TSearchItemDelegate(fModel, CheckListBox1));
    CheckListBox1->setUniformItemSizes(false);
    CheckListBox1->setWordWrap(true);
    CheckListBox1->setMinimumHeight(120);
    // itemChanged fires for changes of text, flags and stored data as well as for ticks, hence the
    // test of fFilling while the list is being built.
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (fFilling)
            return;
        const int at = item->data(kSearchRole).toInt();
        // The tick is written to the item at the stored position, after a check that the model
        // still has one there.
        if (at >= 0 && at < static_cast<int>(fModel.items.size()))
            fModel.items[static_cast<size_t>(at)].checked = item->checkState() == Qt::Checked;
        UpdateFindButton();
    });

    LabelGoal = new QLabel(this);
    LabelGoal->setObjectName(QStringLiteral("LabelGoal"));
    LabelGoal->setWordWrap(true);
    LabelGoal->setStyleSheet(QStringLiteral("color: #0000C0;"));
    // Room for two lines from the start, so the controls below stay put when a short goal becomes
    // a two-line one.
    LabelGoal->setMinimumHeight(LabelGoal->fontMetrics().height() * 2);

    QWidget* first = NewCondition(1, fCond[0]);
    QWidget* second = NewCondition(2, fCond[1]);
    // These members are second names for the widgets in fCond, not further controls, and can be
    // set only after NewCondition has made them.
    AdvComboBoxDataColumn1 = fCond[0].column;
    AdvComboBoxCondition1 = fCond[0].kind;
    ElCombo1 = fCond[0].value;
    ElCombo1UpTo = fCond[0].upper;
    AdvSpinEdit1 = fCond[0].span;
    ElCombo2ndWord1 = fCond[0].second_word;
    AdvComboBoxDataColumn2 = fCond[1].column;
    AdvComboBoxCondition2 = fCond[1].kind;
    ElCombo2 = fCond[1].value;
    ElCombo2Upto = fCond[1].upper;
    AdvSpinEdit2 = fCond[1].span;
    ElCombo2ndWord2 = fCond[1].second_word;
    // The two names differ in spelling, UpTo and Upto, so they cannot be built from the
    // condition's number; NewCondition leaves them empty and they are set here.
    ElCombo1UpTo->setObjectName(QStringLiteral("ElCombo1UpTo"));
    ElCombo2Upto->setObjectName(QStringLiteral("ElCombo2Upto"));

    auto* links = new QGroupBox(this);
    links->setObjectName(QStringLiteral("GroupLink"));
    AdvOfficeRadioGroup1 = new QButtonGroup(this);
    AdvOfficeRadioGroup1->setObjectName(QStringLiteral("AdvOfficeRadioGroup1"));
    auto* link_row = new QHBoxLayout(links);
    const char* link_texts[] = {"and", "or", "but not"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(link_texts[i]), links);
        // The ids 0, 1 and 2 are what Link reads back, so they must keep the order of the texts.
        AdvOfficeRadioGroup1->addButton(radio, i);
        link_row->addWidget(radio);
    }
    AdvOfficeRadioGroup1->button(0)->setChecked(true);
    // The link belongs to neither condition; passing 1 merely refreshes the first one's inputs,
    // and the goal is worded from both conditions in any case.
    connect(AdvOfficeRadioGroup1, &QButtonGroup::idClicked, this, [this] { ConditionChanged(1); });

    WebColourListBox1 = new QListWidget(this);
    WebColourListBox1->setObjectName(QStringLiteral("WebColourListBox1"));
    for (int32_t colour : WebColours()) {
        QPixmap swatch(16, 16);
        swatch.fill(ResolvedColour(static_cast<TColor>(colour)));
        // The colour's name is only the label; the value itself is kept in the item's data, where
        // AddASearch and ChooseColour read it.
        auto* item = new QListWidgetItem(QIcon(swatch), QColor(ResolvedColour(static_cast<TColor>(colour))).name(),
                                         WebColourListBox1);
        item->setData(Qt::UserRole, colour);
    }
    WebColourListBox1->setCurrentRow(0);
    WebColourListBox1->setFixedWidth(120);

    ButtonOK = NewButton(QStringLiteral("Find"), QStringLiteral("ButtonOK"));
    ButtonAdd = NewButton(QStringLiteral("Add a search"), QStringLiteral("ButtonAdd"));
    ButtonDelete = NewButton(QStringLiteral("Delete"), QStringLiteral("ButtonDelete"));
    ButtonClear = NewButton(QStringLiteral("Clear colours"), QStringLiteral("ButtonClear"));
    QPushButton* help = NewHelpButton();
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ProcessTheConditions(); });
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { AddASearch(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { DeleteSearch(); });
    connect(ButtonClear, &QPushButton::clicked, this, [this] { ClearColours(); });
    ButtonOK->setEnabled(false);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ButtonOK, ButtonAdd, ButtonDelete, ButtonClear, help})
        buttons->addWidget(b);
    buttons->addStretch(1);

    auto* conditions = new QVBoxLayout;
    conditions->addWidget(first);
    conditions->addWidget(links);
    conditions->addWidget(second);
    auto* lower = new QHBoxLayout;
    lower->addLayout(conditions, 1);
    lower->addWidget(WebColourListBox1);
    lower->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckListBox1, 1);
    layout->addWidget(LabelGoal);
    layout->addLayout(lower);
    resize(760, 560);

    // Read once the controls exist and have their names. No condition kinds are listed yet, so
    // ShowInputs works with kind 0 until SetTheHeaders fills the lists.
    ReadFormStateFromIni(this, IniFileName());
    for (TConditionControls& c : fCond)
        ShowInputs(c);
}

TFormColourCategories::~TFormColourCategories() {
    // Must happen in this destructor, because the base class deletes the child widgets afterwards.
    SaveFormStateToIni(this, IniFileName());
}

// Makes one condition's widgets, stores them in c and returns the box that holds them. The number
// is 1 or 2 and goes into names and captions, while fCond counts from 0.
QWidget* TFormColourCategories::NewCondition(int32_t which, TConditionControls& c) {
    const QString n = QString::number(which);
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("GroupCondition") + n);
    auto* grid = new QGridLayout(group);
    c.column = NewListCombo(group, QStringLiteral("AdvComboBoxDataColumn") + n);
    c.kind = NewListCombo(group, QStringLiteral("AdvComboBoxCondition") + n);
    c.value = NewValueCombo(group, QStringLiteral("ElCombo") + n);
    c.upper = NewValueCombo(group, QString());
    c.and_label = new QLabel(QStringLiteral("and"), group);
    c.within_label = new QLabel(QStringLiteral("within"), group);
    c.span = new QSpinBox(group);
    c.span->setObjectName(QStringLiteral("AdvSpinEdit") + n);
    c.span->setRange(kMinWordSpan, kMaxWordSpan);
    c.words_of_label = new QLabel(QStringLiteral("words of"), group);
    c.second_word = NewValueCombo(group, QStringLiteral("ElCombo2ndWord") + n);
    grid->addWidget(new QLabel(QStringLiteral("Data column ") + n, group), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Condition ") + n, group), 0, 1);
    grid->addWidget(c.column, 1, 0);
    grid->addWidget(c.kind, 1, 1);
    grid->addWidget(c.value, 1, 2);
    grid->addWidget(c.and_label, 1, 3);
    grid->addWidget(c.upper, 1, 4);
    grid->addWidget(c.within_label, 2, 1, Qt::AlignRight);
    grid->addWidget(c.span, 2, 2);
    grid->addWidget(c.words_of_label, 2, 3);
    grid->addWidget(c.second_word, 2, 4);
    grid->setColumnStretch(1, 1);
    const int32_t index = which - 1;
    // Typing in an editable box arrives as editTextChanged and picking an entry as
    // currentIndexChanged. One action can send both, which does no harm, as ConditionChanged only
    // works out the same result again.
    for (QComboBox* combo : {c.column, c.kind, c.value, c.upper, c.second_word}) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this, index] { ConditionChanged(index + 1); });
        connect(combo, &QComboBox::editTextChanged, this, [this, index] { ConditionChanged(index + 1); });
    }
    connect(c.span, &QSpinBox::valueChanged, this, [this, index] { ConditionChanged(index + 1); });
    return group;
}

void TFormColourCategories::ShowInputs(const TConditionControls& c) {
    // With no entry chosen the data is empty and reads as 0. The lower limit matters because of
    // the cast: -1 would otherwise turn into 255.
    const uint8_t kind = static_cast<uint8_t>(std::max(0, c.kind->currentData().toInt()));
    // Relies on the neighbour kinds having consecutive values; a kind added between the two ends
    // would show the span and second word as well.
    const bool near = kind >= cct_around_neighbour && kind <= cct_right_of_neighbour;
    c.value->setVisible(kind != cct_none);
    c.upper->setVisible(kind == cct_between);
    c.and_label->setVisible(kind == cct_between);
    c.span->setVisible(near);
    c.within_label->setVisible(near);
    c.words_of_label->setVisible(near);
    c.second_word->setVisible(near);
}

TConditionInputs TFormColourCategories::Inputs(const TConditionControls& c) const {
    TConditionInputs inputs;
    // This is the position in the box, which follows the order of fModel.Columns(), not the
    // original column number kept as the entry's data. It is -1 when there are no columns.
    inputs.column = c.column->currentIndex();
    inputs.kind = c.kind->currentIndex() < 0 ? uint8_t{cct_none} : static_cast<uint8_t>(c.kind->currentData().toInt());
    inputs.value = FromQString(c.value->currentText());
    inputs.upper_value = FromQString(c.upper->currentText());
    inputs.span = c.span->value();
    inputs.second_word = FromQString(c.second_word->currentText());
    return inputs;
}

TColourCatLinkType TFormColourCategories::Link() const {
    // checkedId is -1 when no button is checked, and that counts as "and", like id 0.
    const int id = AdvOfficeRadioGroup1->checkedId();
    return id == 1 ? TColourCatLinkType::ccl_or : id == 2 ? TColourCatLinkType::ccl_but_not : TColourCatLinkType::ccl_and;
}

void TFormColourCategories::ConditionChanged(int32_t which) {
    // Clearing and filling the boxes in SetTheHeaders fires the same signals as the user does;
    // without this test the goal would be worded from half-filled lists.
    if (fFilling)
        return;
    // Only the condition that changed needs its inputs shown or hidden, but the goal describes the
    // whole search and so takes both.
    ShowInputs(fCond[which == 2 ? 1 : 0]);
    LabelGoal->setText(ToQString(fModel.Goal(Inputs(fCond[0]), Inputs(fCond[1]), Link())));
}

void TFormColourCategories::SetTheHeaders(TQBAdvStringGrid& grid) {
    fModel.SetTheHeaders(grid);
    // The grid is looked up each time the model asks for a redraw, so the callback follows a later
    // change of grid.
    fModel.OnRedrawGrid = [this] {
        if (fModel.ColourCatGrid)
            fModel.ColourCatGrid->Refresh();
    };
    // Only the column and kind boxes are emptied below; the values, spans and second words typed
    // earlier stay when the window is given another grid.
    fFilling = true;
    for (int32_t which = 0; which < 2; ++which) {
        TConditionControls& c = fCond[which];
        c.column->clear();
        c.kind->clear();
        for (const THeaderInfoHolder& h : fModel.Columns())
            c.column->addItem(ToQString(h.caption), h.data.original_Col_num);
        // Each text's index is stored as its kind, and Inputs casts it back, so the texts must
        // come in the order of the cct_ values.
        const std::vector<UnicodeString>& texts = fModel.ConditionTexts(which + 1);
        for (size_t kind = 0; kind < texts.size(); ++kind)
            c.kind->addItem(ToQString(texts[kind]), static_cast<int>(kind));
        // With no columns nothing is chosen, and Inputs then reports column -1.
        c.column->setCurrentIndex(fModel.Columns().empty() ? -1 : fModel.ChosenColumnPosition());
        c.kind->setCurrentIndex(0);
        ShowInputs(c);
    }
    fFilling = false;
    // The handlers were muted during the filling, so the label is set here, to the general tip
    // until a condition changes.
    LabelGoal->setText(ToQString(_QBColourCategoriesTip));
}

void TFormColourCategories::RefillCheckList() {
    fFilling = true;
    // Taken before clear(), which loses the current row.
    const int current = CheckListBox1->currentRow();
    CheckListBox1->clear();
    for (size_t i = 0; i < fModel.items.size(); ++i) {
        auto* item = new QListWidgetItem(ToQString(fModel.items[i].search.text_version), CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(fModel.items[i].checked ? Qt::Checked : Qt::Unchecked);
        // Paint and the tick handler find the model's item by this number, so the list has to be
        // refilled whenever searches are added or removed.
        item->setData(kSearchRole, static_cast<int>(i));
    }
    // After the last of four rows is deleted, the old row 3 becomes 2, the new last row; with an
    // empty list the result is -1, no row.
    CheckListBox1->setCurrentRow(std::min(current, CheckListBox1->count() - 1));
    fFilling = false;
    // The ticks were set while the handler was muted, so the Find button is brought up to date
    // here.
    UpdateFindButton();
}

void TFormColourCategories::UpdateFindButton() {
    ButtonOK->setEnabled(fModel.FindEnabled());
}

bool TFormColourCategories::AddASearch() {
    QListWidgetItem* colour = WebColourListBox1->currentItem();
    // With no colour chosen the first of the list is used, which is the lightest.
    const int32_t chosen = colour ? colour->data(Qt::UserRole).toInt() : WebColours().front();
    // What was typed joins the value lists' history.
    for (TConditionControls& c : fCond)
        for (QComboBox* combo : {c.value, c.upper, c.second_word}) {
            const QString text = combo->currentText();
            // findText matches the whole text and its case, so "The" and "the" are kept as two
            // entries, while a repeated value is not added again.
            if (!text.isEmpty() && combo->findText(text) < 0) {
                combo->insertItem(0, text);
                // Choosing the new entry keeps the typed text in the box, which Inputs reads a few
                // lines further on.
                combo->setCurrentIndex(0);
            }
        }
    const bool added = fModel.AddASearch(Inputs(fCond[0]), Inputs(fCond[1]), Link(), chosen);
    // The list is rebuilt whether or not the search was accepted, so it always shows what the
    // model holds.
    RefillCheckList();
    return added;
}

bool TFormColourCategories::DeleteSearch() {
    // The row is also the position in the model, because RefillCheckList adds the items in order.
    // It is -1 with no current row, and the list is left alone when the model reports false.
    if (!fModel.DeleteSearch(CheckListBox1->currentRow()))
        return false;
    RefillCheckList();
    return true;
}

void TFormColourCategories::ProcessTheConditions() {
    fModel.ProcessTheConditions();
    // The run's counts go into the model and not into the list items, so Qt sees no change; the
    // rows are laid out and repainted explicitly.
    CheckListBox1->doItemsLayout();
    CheckListBox1->viewport()->update();
}

bool TFormColourCategories::ClearColours() {
    return fModel.ClearColours();
}

void TFormColourCategories::Stop() {
    fModel.Stop();
}

bool TFormColourCategories::ChooseColour(int32_t colour) {
    // Only an exact match with a listed value counts; otherwise the result is false and the choice
    // stays as it was.
    for (int i = 0; i < WebColourListBox1->count(); ++i)
        if (WebColourListBox1->item(i)->data(Qt::UserRole).toInt() == colour) {
            WebColourListBox1->setCurrentRow(i);
            return true;
        }
    return false;
}

void TFormColourCategories::resizeEvent(QResizeEvent* event) {
    TSmallGridForm::resizeEvent(event);
    // Row heights come from sizeHint, which depends on the list's width, so the heights laid out
    // for the old width no longer fit the wrapped text.
    CheckListBox1->doItemsLayout();
    CheckListBox1->viewport()->update();
}

TFormColourCategories& ShowColourCategoriesWindow(std::unique_ptr<TFormColourCategories>& holder, QWidget* parent,
                                                  TQBAdvStringGrid& grid) {
    // The window is made at the first call, and the parent matters only then. Later calls reuse it
    // with the grid given, so the column and kind lists are filled anew each time, before the
    // window is shown.
    if (!holder)
        holder = std::make_unique<TFormColourCategories>(parent);
    holder->SetTheHeaders(grid);
    holder->show();
    holder->raise();
    holder->activateWindow();
    return *holder;
}

} // namespace phrasel

/*
 * Runs the tool window that edits a grid's column headings and adds computed or set columns. One
 * form is kept in gFormColumns; ShowColumnsDialogForGrid hands it a grid through AssignDetails and
 * then shows it, either modeless or, for computed columns, in a nested event loop. Widget signals
 * pass the user's changes to fModel, and FillControls and RebuildLists copy the model's state back
 * into the widgets. ColumnsBusy is raised during that copying, so that the signals it sets off are
 * not taken for changes by the user. In the nested loop, FinishModal stores the result and closes
 * the form, and closeEvent ends the loop.
 */
#include "ui/columns_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "grid/result_grid.h"
#include "platform/messages.h"
#include "ui/place_form.h"
#include "ui/qt_strings.h"
#include "ui/style_palettes.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

// The one form, created by ColumnsForm on first use and reset to null by the form's destructor.
TFormColumns* gFormColumns = nullptr;

// Holds the TColor of a colour list's item, so that a click or a search reads the exact value and
// not the swatch.
constexpr int kColourRole = Qt::UserRole + 1;
// The "Your data" items' text as a formula refers to it (the list shows more).
constexpr int kReferenceRole = Qt::UserRole + 2;

// Red is in the lowest byte, then green, then blue: 0xFF8000 gives red 0, green 128, blue 255.
// Higher bits are ignored.
QColor QtColour(TColor c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// The headings list's items: the style's control colour behind black text, after a margin as wide
// as the item is high; a selected or focused item has a circle in the margin filled with the
// highlight colour, and a selected item's row is highlighted too (text made readable on it).
class THeadingItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        painter->save();
        const QRect r = option.rect;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QColor highlight = option.palette.color(QPalette::Highlight);
        painter->fillRect(r, selected ? highlight : QtColour(StyleControlColour(CurrentTMSStyle())));
        const bool marked = selected || (option.state & QStyle::State_HasFocus);
        if (marked) {
            // The circle keeps 2 pixels from the margin's edges: a row 20 high gets a circle 16
            // across.
            const QRect circle(r.left() + 2, r.top() + 2, r.height() - 4, r.height() - 4);
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(QPen(Qt::black, 1));
            painter->setBrush(option.palette.color(QPalette::Highlight));
            painter->drawEllipse(circle);
        }
        painter->setPen(selected ? ReadableOn(option.palette.color(QPalette::HighlightedText), highlight)
                                 : QColor(Qt::black));
        painter->setFont(option.font);
        // Text starts after the square margin and a gap of 2: in a row 20 high that begins at x =
        // 0, it starts at 22.
        const QRect text(r.left() + r.height() + 2, r.top(), r.width() - r.height() - 2, r.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(std::max(s.height(), option.fontMetrics.height() + 4));
        // Must follow setHeight, because the margin that paint leaves is as wide as the final
        // height.
        s.setWidth(s.width() + s.height() + 2);
        return s;
    }
};

// Builds a list with one swatch and name per palette entry. The text and the background list both
// come from here, so they offer the same colours in the same order.
QListWidget* ColourList(QWidget* parent, const char* name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    for (const TPaletteColour& entry : ColumnsPalette()) {
        QPixmap swatch(18, 12);
        swatch.fill(QtColour(entry.colour));
        {
            // The inner block ends the painter before the pixmap is copied into the icon.
            QPainter p(&swatch);
            p.setPen(Qt::black);
            // A one-pixel pen draws a rectangle one pixel wider and higher than its given size, so
            // 17 by 11 outlines the whole 18 by 12 swatch.
            p.drawRect(0, 0, 17, 11);
        }
        auto* item = new QListWidgetItem(QIcon(swatch), ToQString(entry.name), list);
        item->setData(kColourRole, static_cast<qulonglong>(entry.colour));
    }
    list->setFixedHeight(96);
    list->setMinimumWidth(130);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

} // namespace

// The parent matters only for the call that creates the form; later calls return the same form
// under its first parent.
TFormColumns& ColumnsForm(QWidget* parent) {
    if (gFormColumns == nullptr)
        gFormColumns = new TFormColumns(parent);
    return *gFormColumns;
}

// Creates nothing, so the result is null until ColumnsForm has been called and again after the
// form is destroyed.
TFormColumns* ExistingColumnsForm() {
    return gFormColumns;
}

TFormColumns::TFormColumns(QWidget* parent) : TTMSStylableForm(parent, Qt::Tool) {
    setObjectName(QStringLiteral("FormColumns"));
    setWindowTitle(ToQString(kColumnsCaption));
    fModel.ColumnsBusy = true;
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabLayout = BuildLayoutPage();
    TabCompute = BuildComputePage();
    TabSetColumn = BuildSetColumnPage();
    PageControl->addTab(TabLayout, QStringLiteral("Layout"));
    PageControl->addTab(TabCompute, QStringLiteral("Add computed data"));
    layout->addWidget(PageControl);
    // The page was built as a child of the form but not added as a tab, so it must be hidden
    // explicitly or it would appear loose on the form.
    SetSetColumnPageShown(false);
    PageControl->setCurrentIndex(0);
    ConnectLayoutPage();
    // Gives the model a way to have the headings redrawn after it changes them, without knowing
    // the widgets.
    fModel.OnRefresh = [this] { RefreshItems(); };
    fModel.ColumnsBusy = false;
}

TFormColumns::~TFormColumns() {
    fModel.Headings.clear();
    fModel.PreviousHeadings.clear();
    // The form may be deleted by its Qt parent, so the pointer is cleared here; the next
    // ColumnsForm call then builds a new form instead of returning a dead one.
    if (gFormColumns == this)
        gFormColumns = nullptr;
}

// Creates and arranges the widgets of the Layout page but connects no signals; the constructor
// calls ConnectLayoutPage for that once the pages exist.
QWidget* TFormColumns::BuildLayoutPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabLayout"));
    auto* outer = new QVBoxLayout(page);
    auto* top = new QHBoxLayout;

    auto* left = new QVBoxLayout;
    HeadingsList = new QListWidget(page);
    HeadingsList->setObjectName(QStringLiteral("HeadingsList"));
    HeadingsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    HeadingsList->setItemDelegate(new THeadingItemDelegate(HeadingsList));
    HeadingsList->setToolTip(QStringLiteral("double-click to edit the headings"));
    HeadingsList->setMinimumWidth(200);
    // Lets eventFilter take Insert and Delete before the list sees them.
    HeadingsList->installEventFilter(this);
    left->addWidget(HeadingsList, 1);
    auto* move_row = new QHBoxLayout;
    MoveLabel = new QLabel(QStringLiteral("move"), page);
    UpDown = new QSpinBox(page);
    UpDown->setObjectName(QStringLiteral("UpDown"));
    ResetUpDownRange(UpDown);
    UpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    UpDown->setFixedWidth(22);
    // The number is just a position for UpDownMoved to compare with, so its text is made invisible
    // and the arrows alone are of use.
    UpDown->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));
    move_row->addWidget(MoveLabel);
    move_row->addWidget(UpDown);
    move_row->addStretch(1);
    left->addLayout(move_row);
    top->addLayout(left, 1);

    auto* groups = new QGridLayout;
    AlignmentGroup = new QGroupBox(QStringLiteral("Alignment"), page);
    auto* align_layout = new QHBoxLayout(AlignmentGroup);
    auto* align_group = new QButtonGroup(AlignmentGroup);
    // The order must match the alignments array in ConnectLayoutPage and the pressed array in
    // FillControls. FillControls also relies on index 3 being the decimal button.
    const char* align_names[4] = {"left", "centre", "right", "decimal"};
    for (int i = 0; i < 4; ++i) {
        AlignButtons[i] = new QToolButton(AlignmentGroup);
        AlignButtons[i]->setObjectName(QStringLiteral("Align_%1").arg(QLatin1String(align_names[i])));
        AlignButtons[i]->setText(QLatin1String(align_names[i]));
        AlignButtons[i]->setCheckable(true);
        align_group->addButton(AlignButtons[i], i);
        align_layout->addWidget(AlignButtons[i]);
    }
    groups->addWidget(AlignmentGroup, 0, 0, 1, 2);

    TypefaceGroup = new QGroupBox(QStringLiteral("Typeface"), page);
    auto* face_layout = new QGridLayout(TypefaceGroup);
    BoldBox = new QCheckBox(QStringLiteral("Bold"), TypefaceGroup);
    ItalicsBox = new QCheckBox(QStringLiteral("Italics"), TypefaceGroup);
    UnderlinedBox = new QCheckBox(QStringLiteral("Underlined"), TypefaceGroup);
    StrikeoutBox = new QCheckBox(QStringLiteral("Strikeout"), TypefaceGroup);
    face_layout->addWidget(BoldBox, 0, 0);
    face_layout->addWidget(ItalicsBox, 0, 1);
    face_layout->addWidget(UnderlinedBox, 1, 0);
    face_layout->addWidget(StrikeoutBox, 1, 1);
    groups->addWidget(TypefaceGroup, 1, 0);

    WidthGroup = new QGroupBox(QStringLiteral("Screen Width"), page);
    auto* width_layout = new QGridLayout(WidthGroup);
    InchesRadio = new QRadioButton(QStringLiteral("inches"), WidthGroup);
    InchesRadio->setObjectName(QStringLiteral("InchesRadio"));
    CentimetresRadio = new QRadioButton(QStringLiteral("centimetres"), WidthGroup);
    CentimetresRadio->setObjectName(QStringLiteral("CentimetresRadio"));
    InchesRadio->setChecked(true);
    WidthBox = new QDoubleSpinBox(WidthGroup);
    WidthBox->setObjectName(QStringLiteral("WidthBox"));
    WidthBox->setRange(0, 100);
    WidthBox->setSingleStep(0.1);
    WidthBox->setDecimals(2);
    width_layout->addWidget(InchesRadio, 0, 0);
    width_layout->addWidget(CentimetresRadio, 1, 0);
    width_layout->addWidget(WidthBox, 0, 1, 2, 1);
    groups->addWidget(WidthGroup, 1, 1);

    DecimalsGroup = new QGroupBox(QStringLiteral("Decimals"), page);
    auto* dec_layout = new QGridLayout(DecimalsGroup);
    ThresholdCombo = new QComboBox(DecimalsGroup);
    ThresholdCombo->setObjectName(QStringLiteral("ThresholdCombo"));
    ThresholdCombo->setEditable(true);
    ThresholdCombo->setInsertPolicy(QComboBox::NoInsert);
    ThresholdCombo->setToolTip(QStringLiteral("threshold for visibility"));
    // The items are written with the current decimal separator, which is why they are generated
    // instead of being fixed strings.
    for (const UnicodeString& item : ThresholdItems(DefaultFormatSettings().DecimalSeparator))
        ThresholdCombo->addItem(ToQString(item));
    ThresholdCombo->setMinimumWidth(150);
    PlacesBox = new QSpinBox(DecimalsGroup);
    PlacesBox->setObjectName(QStringLiteral("PlacesBox"));
    PlacesBox->setRange(0, 15);
    PlacesBox->setValue(2);
    PlacesBox->setToolTip(QStringLiteral("e.g 2 = 0.01, 3=0.001"));
    dec_layout->addWidget(ThresholdCombo, 0, 0, 1, 2);
    dec_layout->addWidget(PlacesBox, 1, 0);
    dec_layout->addWidget(new QLabel(QStringLiteral("places"), DecimalsGroup), 1, 1);
    groups->addWidget(DecimalsGroup, 2, 0);

    ColoursGroup = new QGroupBox(QStringLiteral("Colours"), page);
    auto* colour_layout = new QGridLayout(ColoursGroup);
    TextColourList = ColourList(ColoursGroup, "TextColourList");
    TextColourList->setToolTip(QStringLiteral("text colour"));
    BackgroundColourList = ColourList(ColoursGroup, "BackgroundColourList");
    BackgroundColourList->setToolTip(QStringLiteral("background colour"));
    colour_layout->addWidget(new QLabel(QStringLiteral("text"), ColoursGroup), 0, 0);
    colour_layout->addWidget(new QLabel(QStringLiteral("background"), ColoursGroup), 0, 1);
    colour_layout->addWidget(TextColourList, 1, 0);
    colour_layout->addWidget(BackgroundColourList, 1, 1);
    groups->addWidget(ColoursGroup, 2, 1);

    CaseGroup = new QGroupBox(QStringLiteral("Case"), page);
    auto* case_layout = new QHBoxLayout(CaseGroup);
    // A radio's index is the value given to SetCase and the one FillControls looks up from
    // case_kind, so reordering these names would change what each button does.
    const char* case_names[4] = {"UPPER", "Title", "lower", "source"};
    for (int i = 0; i < 4; ++i) {
        CaseRadios[i] = new QRadioButton(QLatin1String(case_names[i]), CaseGroup);
        CaseRadios[i]->setObjectName(QStringLiteral("Case_%1").arg(i));
        case_layout->addWidget(CaseRadios[i]);
    }
    groups->addWidget(CaseGroup, 3, 0);

    VisibilityGroup = new QGroupBox(QStringLiteral("Visibility"), page);
    auto* vis_layout = new QHBoxLayout(VisibilityGroup);
    ShowRadio = new QRadioButton(QStringLiteral("Show"), VisibilityGroup);
    ShowRadio->setObjectName(QStringLiteral("ShowRadio"));
    HideRadio = new QRadioButton(QStringLiteral("Hide"), VisibilityGroup);
    HideRadio->setObjectName(QStringLiteral("HideRadio"));
    vis_layout->addWidget(ShowRadio);
    vis_layout->addWidget(HideRadio);
    groups->addWidget(VisibilityGroup, 3, 1);
    top->addLayout(groups, 2);
    outer->addLayout(top, 1);

    auto* buttons = new QHBoxLayout;
    DelButton = new QPushButton(QStringLiteral("Del"), page);
    DelButton->setObjectName(QStringLiteral("DelButton"));
    DelButton->setToolTip(QStringLiteral("delete computed column"));
    EditButton = new QPushButton(QStringLiteral("Edit"), page);
    EditButton->setObjectName(QStringLiteral("EditButton"));
    EditButton->setToolTip(QStringLiteral("re-edit computed column"));
    RestoreButton = new QPushButton(QStringLiteral("Restore"), page);
    RestoreButton->setObjectName(QStringLiteral("RestoreButton"));
    SaveButton = new QPushButton(QStringLiteral("Save"), page);
    SaveButton->setObjectName(QStringLiteral("SaveButton"));
    OKButton = new QPushButton(QStringLiteral("OK"), page);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    HelpButton = new QPushButton(QStringLiteral("Help"), page);
    HelpButton->setObjectName(QStringLiteral("HelpButton"));
    buttons->addWidget(DelButton);
    buttons->addWidget(EditButton);
    buttons->addStretch(1);
    buttons->addWidget(RestoreButton);
    buttons->addWidget(SaveButton);
    buttons->addWidget(OKButton);
    buttons->addWidget(HelpButton);
    outer->addLayout(buttons);
    return page;
}

// Unlike the Layout page, this one connects its own signals. Double-clicks and calculator buttons
// all insert at the caret through InsertIntoFormulaCombo, and FormulaOK hands the finished text to
// the model.
QWidget* TFormColumns::BuildComputePage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabCompute"));
    auto* outer = new QVBoxLayout(page);
    FormulaCombo = new QComboBox(page);
    FormulaCombo->setObjectName(QStringLiteral("FormulaCombo"));
    FormulaCombo->setEditable(true);
    // Typed text does not become an item by itself; FormulaOK refills the items from the model's
    // history once a formula is accepted.
    FormulaCombo->setInsertPolicy(QComboBox::NoInsert);
    FormulaCombo->installEventFilter(this);
    // Focus events can arrive at the combo or at its line edit, so both are watched;
    // FormulaComboFocus drops the repeats.
    FormulaCombo->lineEdit()->installEventFilter(this);
    outer->addWidget(FormulaCombo);

    auto* middle = new QHBoxLayout;
    auto* standard = new QGroupBox(QStringLiteral("Standard"), page);
    auto* standard_layout = new QVBoxLayout(standard);
    StandardList = new QListWidget(standard);
    StandardList->setObjectName(QStringLiteral("StandardList"));
    StandardList->setToolTip(QStringLiteral("drag"));
    for (UnicodeStringView caption : kStandardFunctionCaptions)
        StandardList->addItem(ToQString(caption));
    standard_layout->addWidget(StandardList);
    middle->addWidget(standard, 1);

    auto* yours = new QGroupBox(QStringLiteral("Your data"), page);
    auto* yours_layout = new QHBoxLayout(yours);
    auto* column_side = new QVBoxLayout;
    column_side->addWidget(new QLabel(QStringLiteral("Column"), yours));
    YourDataList = new QListWidget(yours);
    YourDataList->setObjectName(QStringLiteral("YourDataList"));
    YourDataList->setToolTip(QStringLiteral("drag"));
    column_side->addWidget(YourDataList, 1);
    yours_layout->addLayout(column_side, 1);
    auto* reference_side = new QVBoxLayout;
    RelativeRadio = new QRadioButton(QStringLiteral("Relative"), yours);
    AbsoluteRadio = new QRadioButton(QStringLiteral("Absolute"), yours);
    RelativeRadio->setChecked(true);
    CumulativeBox = new QCheckBox(QStringLiteral("cumulative"), yours);
    CumulativeBox->setObjectName(QStringLiteral("CumulativeBox"));
    reference_side->addWidget(RelativeRadio);
    reference_side->addWidget(AbsoluteRadio);
    reference_side->addWidget(CumulativeBox);
    reference_side->addStretch(1);
    reference_side->addWidget(new QLabel(QStringLiteral("Row"), yours));
    RowBox = new QSpinBox(yours);
    RowBox->setObjectName(QStringLiteral("RowBox"));
    RowBox->setRange(1, 1000000000);
    RowBox->setToolTip(QStringLiteral("double-click to insert this row of the chosen column"));
    // A double-click lands on the line edit inside the spin box, not on the spin box itself, so
    // the filter has to sit on that child.
    RowBox->findChild<QLineEdit*>()->installEventFilter(this);
    reference_side->addWidget(RowBox);
    yours_layout->addLayout(reference_side);
    middle->addWidget(yours, 2);

    auto* calculator = new QGridLayout;
    // Numbers the buttons and places them four to a row: button 5 goes to row 1, column 1, counted
    // from 0.
    int n = 0;
    for (UnicodeStringView caption : kCalculatorButtons) {
        auto* button = new QPushButton(ToQString(caption), page);
        button->setObjectName(QStringLiteral("Calc_%1").arg(n));
        button->setFixedSize(30, 26);
        // Each lambda captures its own string, which stays valid after the loop's view is gone.
        const UnicodeString text(caption);
        connect(button, &QPushButton::clicked, this, [this, text] { InsertIntoFormulaCombo(text); });
        calculator->addWidget(button, n / 4, n % 4);
        ++n;
    }
    auto* calculator_side = new QVBoxLayout;
    calculator_side->addLayout(calculator);
    calculator_side->addStretch(1);
    middle->addLayout(calculator_side);
    outer->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FormulaOKButton = new QPushButton(QStringLiteral("OK"), page);
    FormulaOKButton->setObjectName(QStringLiteral("FormulaOKButton"));
    FormulaHelpButton = new QPushButton(QStringLiteral("&Help"), page);
    FormulaHelpButton->setObjectName(QStringLiteral("FormulaHelpButton"));
    buttons->addWidget(FormulaOKButton);
    buttons->addWidget(FormulaHelpButton);
    outer->addLayout(buttons);

    connect(StandardList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { StandardDoubleClicked(StandardList->row(item)); });
    connect(YourDataList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { YourDataDoubleClicked(YourDataList->row(item)); });
    connect(FormulaOKButton, &QPushButton::clicked, this, [this] { FormulaOK(); });
    connect(FormulaHelpButton, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(kComputedColumnHelpContext);
    });
    return page;
}

QWidget* TFormColumns::BuildSetColumnPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("TabSetColumn"));
    auto* layout = new QVBoxLayout(page);
    SetColumnList = new QListWidget(page);
    SetColumnList->setObjectName(QStringLiteral("SetColumnList"));
    layout->addWidget(SetColumnList, 1);
    auto* buttons = new QHBoxLayout;
    AddSetButton = new QPushButton(QStringLiteral("Add"), page);
    AddSetButton->setObjectName(QStringLiteral("AddSetButton"));
    DeleteSetButton = new QPushButton(ToQString(_QBDelete), page);
    DeleteSetButton->setObjectName(QStringLiteral("DeleteSetButton"));
    buttons->addWidget(AddSetButton);
    buttons->addWidget(DeleteSetButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    // The delete button's caption depends on the chosen row. Qt passes -1 when there is no current
    // row, and the model gets that value unchanged.
    connect(SetColumnList, &QListWidget::currentRowChanged, this, [this](int row) {
        DeleteSetButton->setText(ToQString(fModel.DeleteSetColumnCaption(row)));
    });
    connect(AddSetButton, &QPushButton::clicked, this, [this] {
        fModel.AddSetColumn();
        FinishModal(true);
    });
    connect(DeleteSetButton, &QPushButton::clicked, this, [this] {
        // When the model returns false the form stays open with its list as it was; a successful
        // delete closes it, as adding does.
        if (fModel.DeleteSetColumn(this, SetColumnList->currentRow()))
            FinishModal(true);
    });
    return page;
}

// Wires the Layout page to the model. Handlers of signals that also fire when code sets a value,
// such as valueChanged and toggled, do nothing while ColumnsBusy is set; otherwise FillControls
// would write the focused heading's values back as if the user had entered them.
void TFormColumns::ConnectLayoutPage() {
    connect(HeadingsList, &QListWidget::itemSelectionChanged, this, [this] { ListSelectionChanged(); });
    connect(HeadingsList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (fModel.RenameHeading(this, HeadingsList->row(item)))
            RebuildLists();
    });
    connect(UpDown, &QSpinBox::valueChanged, this, [this](int value) {
        if (fModel.ColumnsBusy)
            return;
        // Only the direction counts. With the last settled position at 3, a new value of 4 means
        // up and 2 means down.
        UpDownMoved(value > fUpDownPosition);
    });
    const uint8_t alignments[4] = {kAlignLeft, kAlignCentre, kAlignRight, kAlignDecimal};
    for (int i = 0; i < 4; ++i) {
        const uint8_t alignment = alignments[i];
        connect(AlignButtons[i], &QToolButton::clicked, this, [this, alignment] {
            if (fModel.ColumnsBusy)
                return;
            fModel.SetAlignment(alignment);
            // The controls are read again from the model, because the new alignment may not be
            // what the clicked button alone would show.
            FillControls();
        });
    }
    const std::pair<QCheckBox*, uint8_t> faces[4] = {{BoldBox, kTypefaceBold},
                                                     {ItalicsBox, kTypefaceItalic},
                                                     {UnderlinedBox, kTypefaceUnderline},
                                                     {StrikeoutBox, kTypefaceStrikeout}};
    for (const auto& [box, bit] : faces) {
        // A plain copy for the lambda, since structured bindings cannot be captured before C++20.
        const uint8_t b = bit;
        QCheckBox* const check = box;
        connect(check, &QCheckBox::toggled, this, [this, b](bool on) {
            if (!fModel.ColumnsBusy)
                fModel.SetTypefaceBit(b, on);
        });
    }
    // The two unit radios exclude each other, so any change of unit toggles this one and a single
    // connection is enough.
    connect(InchesRadio, &QRadioButton::toggled, this, [this] { UnitsToggled(); });
    connect(WidthBox, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (!fModel.ColumnsBusy)
            fModel.SetWidthValue(value);
    });
    connect(PlacesBox, &QSpinBox::valueChanged, this, [this](int value) {
        if (!fModel.ColumnsBusy)
            fModel.SetPlaces(value);
    });
    // Typed text arrives on Enter or on loss of focus, a picked item through activated. Both can
    // report the same text; ThresholdEntered ignores it the second time.
    connect(ThresholdCombo->lineEdit(), &QLineEdit::editingFinished, this, [this] { ThresholdEntered(); });
    connect(ThresholdCombo, &QComboBox::activated, this, [this] { ThresholdEntered(); });
    // itemClicked fires for mouse clicks and not for setCurrentRow, so SelectColour can move the
    // row without setting a colour.
    connect(TextColourList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!fModel.ColumnsBusy)
            fModel.SetTextColour(static_cast<TColor>(item->data(kColourRole).toULongLong()));
    });
    connect(BackgroundColourList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (!fModel.ColumnsBusy)
            fModel.SetBackgroundColour(static_cast<TColor>(item->data(kColourRole).toULongLong()));
    });
    for (int i = 0; i < 4; ++i) {
        connect(CaseRadios[i], &QRadioButton::clicked, this, [this, i] {
            if (!fModel.ColumnsBusy)
                fModel.SetCase(static_cast<uint8_t>(i));
        });
    }
    for (QRadioButton* radio : {ShowRadio, HideRadio}) {
        connect(radio, &QRadioButton::clicked, this, [this] {
            if (fModel.ColumnsBusy)
                return;
            // Both radios share this handler. By the time clicked arrives ShowRadio has its new
            // state, so it alone tells show from hide.
            fModel.SetVisibility(ShowRadio->isChecked(), WidthBox->value());
            FillControls();
        });
    }
    connect(DelButton, &QPushButton::clicked, this, [this] { DelClick(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(RestoreButton, &QPushButton::clicked, this, [this] {
        fModel.Restore(this);
        RebuildLists();
    });
    connect(SaveButton, &QPushButton::clicked, this, [this] { fModel.Save(this); });
    connect(OKButton, &QPushButton::clicked, this, [this] { close(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(kColumnsHelpContext);
    });
}

// Adds or removes the tab only when its state differs, so repeated calls with the same value are
// harmless. removeTab does not delete the page, which can therefore be added again later.
void TFormColumns::SetSetColumnPageShown(bool shown) {
    fSetColumnPageShown = shown;
    const int index = PageControl->indexOf(TabSetColumn);
    if (shown && index < 0)
        PageControl->addTab(TabSetColumn, QStringLiteral("Extra Set column"));
    else if (!shown && index >= 0)
        PageControl->removeTab(index);
    // The page may be visible only as the current tab; in any other state it is kept hidden.
    TabSetColumn->setVisible(shown && PageControl->currentWidget() == TabSetColumn);
}

// Loads a new grid's headings, callbacks and unit into the model, then brings the widgets in line.
// It must run before the form is shown for a grid, since both ways of showing it fill the lists
// from the model.
void TFormColumns::AssignDetails(TQBAdvStringGrid* Paizinho,
                                 TColumnsModel::TSaveCustomisedHeadingsEvent AONSaveCustomisedHeadings,
                                 TQBAdvStringGridGridHeadersChangedEvent AOnGridHeadersChanged,
                                 const TGrid_header_array& AHeadings, TMeasurementUnits AUnits, TListType aListType) {
    fModel.AssignDetails(Paizinho, std::move(AONSaveCustomisedHeadings), std::move(AOnGridHeadersChanged), AHeadings,
                         AUnits, aListType);
    // Keeps UnitsToggled from treating the preset unit as a switch made by the user, which would
    // run the width through ChangeUnits.
    fModel.ColumnsBusy = true;
    InchesRadio->setChecked(AUnits == TMeasurementUnits::Inches);
    // The checked radio of an exclusive pair cannot be unchecked directly, so for centimetres it
    // is this call that releases InchesRadio.
    CentimetresRadio->setChecked(AUnits == TMeasurementUnits::Centimetres);
    fModel.ColumnsBusy = false;
    RebuildLists();
}

void TFormColumns::ShowBeside(QWidget* beside) {
    PageControl->setCurrentWidget(TabLayout);
    // The window's own colours are selected first as a fallback. RebuildLists then selects the
    // focused heading's colours, but leaves these in place when no heading has the focus.
    SelectColour(BackgroundColourList, fModel.WindowColour);
    SelectColour(TextColourList, fModel.WindowTextColour);
    RebuildLists();
    SelectHeadingOfGridColumn();
    show();
    if (beside != nullptr)
        PlaceFormBeside(this, beside);
    // The form may already be open behind other windows, where show() alone would not bring it
    // forward.
    raise();
}

// Shows the compute page as an application-modal dialog and returns once the form closes: true if
// it ended through FinishModal(true), false if the user just closed it. The Layout page is
// disabled for the duration and enabled again afterwards.
bool TFormColumns::ExecuteComputePage(QWidget* beside) {
    TabLayout->setEnabled(false);
    PageControl->setTabEnabled(PageControl->indexOf(TabLayout), false);
    PageControl->setCurrentWidget(TabCompute);
    RebuildLists();
    // Modality takes effect when a window is shown, so it is set before show().
    setWindowModality(Qt::ApplicationModal);
    // Cleared on each run, so that closing the window does not return the result of an earlier
    // one.
    fAccepted = false;
    QEventLoop loop;
    // A non-null fLoop marks the modal run and gives closeEvent the loop to quit. The loop lives
    // on this stack frame, so the pointer has to be cleared before returning.
    fLoop = &loop;
    show();
    if (beside != nullptr)
        PlaceFormBeside(this, beside);
    loop.exec();
    fLoop = nullptr;
    hide();
    // Set back only after hide(), because a change of modality has no effect on a visible window.
    setWindowModality(Qt::NonModal);
    PageControl->setTabEnabled(PageControl->indexOf(TabLayout), true);
    TabLayout->setEnabled(true);
    return fAccepted;
}

// Also reached while the form is modeless, for example from the Add button of the set column page;
// fLoop is null then, and the call simply closes the form.
void TFormColumns::FinishModal(bool accepted) {
    fAccepted = accepted;
    close();
}

// The OK button, the window's close button and FinishModal all pass through here, so this is the
// one place that has to end the nested loop.
void TFormColumns::closeEvent(QCloseEvent* event) {
    if (fLoop != nullptr)
        fLoop->quit();
    event->accept();
}

void TFormColumns::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        if (OnHelp)
            OnHelp(HelpContext());
        event->accept();
        return;
    }
    TTMSStylableForm::keyPressEvent(event);
}

// A null widget gives false, so focus that has left the application's widgets counts as outside
// the combo.
bool TFormColumns::InFormulaCombo(const QWidget* widget) const {
    // Walks across window boundaries too: the drop-down list is a window of its own.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (w == FormulaCombo)
            return true;
    return false;
}

// Turns the focus events of the combo and its line edit into one OnColumnsChanged(1) on entry and
// one OnColumnsChanged(0) on leaving. fFormulaComboEntered remembers which was sent last, so moves
// between the two widgets send nothing.
void TFormColumns::FormulaComboFocus(QEvent::Type type, Qt::FocusReason reason) {
    if (type == QEvent::FocusIn) {
        if (fFormulaComboEntered)
            return;
        fFormulaComboEntered = true;
        if (OnColumnsChanged)
            OnColumnsChanged(1);
        return;
    }
    // Focus that stays within the combo, or goes to its drop-down list, has not left it.
    if (!fFormulaComboEntered || reason == Qt::PopupFocusReason || InFormulaCombo(QApplication::focusWidget()))
        return;
    fFormulaComboEntered = false;
    if (OnColumnsChanged)
        OnColumnsChanged(0);
}

// Focus events are only observed and go on to their widget. The handled keys and the double-click
// on the row box return true, which stops them there.
bool TFormColumns::eventFilter(QObject* watched, QEvent* event) {
    if (FormulaCombo != nullptr && (watched == FormulaCombo || watched == FormulaCombo->lineEdit()) &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        FormulaComboFocus(event->type(), static_cast<QFocusEvent*>(event)->reason());
    if (watched == HeadingsList && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
            // Insert passes true and Delete false for the focused heading; Delete therefore does
            // not remove the item from the list.
            fModel.ShowFocused(key == Qt::Key_Insert);
            FillControls();
            return true;
        }
    }
    // Filters are installed on other widgets before RowBox is created, hence the null check.
    if (RowBox != nullptr && watched == RowBox->findChild<QLineEdit*>() && event->type() == QEvent::MouseButtonDblClick) {
        RowDoubleClicked();
        return true;
    }
    return TTMSStylableForm::eventFilter(watched, event);
}

// Brings the set column page up to date with the model. With no set columns the list is hidden and
// the delete button disabled, while Add stays available.
void TFormColumns::CheckAddDeleteSetColDisplay() {
    SelectHeadingOfGridColumn();
    SetColumnList->clear();
    const std::vector<TSetColumnItem> items = fModel.SetColumns();
    for (const TSetColumnItem& item : items)
        SetColumnList->addItem(ToQString(item.caption));
    DeleteSetButton->setEnabled(!items.empty());
    SetColumnList->setVisible(!items.empty());
    // Set directly, since refilling the list need not fire currentRowChanged.
    DeleteSetButton->setText(ToQString(fModel.DeleteSetColumnCaption(SetColumnList->currentRow())));
}

void TFormColumns::SelectHeadingOfGridColumn() {
    fModel.SelectHeadingOfGridColumn();
    RebuildLists();
}

// Refills the headings and the "Your data" list from the model, including selection and focus,
// then updates the controls. It leaves ColumnsBusy false whatever it was before, so callers finish
// their own busy section first.
void TFormColumns::RebuildLists() {
    fModel.ColumnsBusy = true;
    {
        // clear() changes the selection; if ListSelectionChanged acted on that, it would overwrite
        // the model's selection before it is read below.
        const QSignalBlocker block(HeadingsList);
        HeadingsList->clear();
        for (const UnicodeString& item : fModel.HeadingItems())
            HeadingsList->addItem(ToQString(item));
        for (int32_t i : fModel.Selected())
            HeadingsList->item(i)->setSelected(true);
        // NoUpdate moves the current row without touching the selection just restored.
        if (fModel.Focused() >= 0)
            HeadingsList->setCurrentRow(fModel.Focused(), QItemSelectionModel::NoUpdate);
        if (fModel.Focused() >= 0)
            HeadingsList->scrollToItem(HeadingsList->item(fModel.Focused()));
    }
    YourDataList->clear();
    const std::vector<UnicodeString> references = fModel.YourDataItems();
    const std::vector<UnicodeString> shown = fModel.YourDataShownItems();
    // The two lists run in parallel: shown[i] is what the user sees, references[i] what a formula
    // needs. The shorter one sets the number of items.
    for (size_t i = 0; i < references.size() && i < shown.size(); ++i) {
        auto* item = new QListWidgetItem(ToQString(shown[i]), YourDataList);
        item->setData(kReferenceRole, ToQString(references[i]));
    }
    fModel.ColumnsBusy = false;
    FillControls();
}

// Changes the texts in place when the number of headings is unchanged, which keeps selection and
// scroll position. A different count means the rows no longer correspond, so everything is
// rebuilt.
void TFormColumns::RefreshItems() {
    const std::vector<UnicodeString> items = fModel.HeadingItems();
    if (static_cast<int>(items.size()) != HeadingsList->count()) {
        RebuildLists();
        return;
    }
    for (size_t i = 0; i < items.size(); ++i)
        HeadingsList->item(static_cast<int>(i))->setText(ToQString(items[i]));
    HeadingsList->viewport()->update();
}

// Selects the first item with exactly this colour. A colour outside the palette leaves the list's
// current row alone.
void TFormColumns::SelectColour(QListWidget* list, TColor colour) {
    for (int i = 0; i < list->count(); ++i) {
        if (static_cast<TColor>(list->item(i)->data(kColourRole).toULongLong()) == colour) {
            list->setCurrentRow(i);
            list->scrollToItem(list->item(i));
            return;
        }
    }
}

// Copies the state the model reports for the selected headings into the controls: what is enabled,
// visible, checked and entered. It never changes the model's headings itself, because ColumnsBusy
// silences the handlers meanwhile.
void TFormColumns::FillControls() {
    // The old flag is restored at the end instead of being cleared, so a call from within a busy
    // section does not end that section.
    const bool was_busy = fModel.ColumnsBusy;
    fModel.ColumnsBusy = true;
    const TColumnsControls c = fModel.Controls();
    WidthBox->setEnabled(c.width_enabled);
    AlignmentGroup->setEnabled(c.alignment_enabled);
    TypefaceGroup->setEnabled(c.typeface_enabled);
    VisibilityGroup->setEnabled(c.visibility_enabled);
    MoveLabel->setEnabled(c.move_enabled);
    UpDown->setEnabled(c.move_enabled);
    CaseGroup->setEnabled(c.case_enabled);
    ShowRadio->setChecked(c.shown);
    HideRadio->setChecked(!c.shown);
    DelButton->setVisible(c.del_edit_visible);
    EditButton->setVisible(c.del_edit_visible);
    WidthBox->setValue(c.width_value);
    DecimalsGroup->setEnabled(c.decimals_enabled);
    AlignButtons[3]->setEnabled(c.decimal_alignment_enabled);
    PlacesBox->setValue(c.places);
    ThresholdCombo->setEditText(ToQString(c.threshold_text));
    // Read back from the box so that ThresholdEntered compares text with text from the same
    // source.
    fThresholdShown = ThresholdCombo->currentText();
    if (fModel.Focused() >= 0) {
        SelectColour(TextColourList, c.text_colour);
        SelectColour(BackgroundColourList, c.background_colour);
    }
    // Only the values 0 to 3 have a radio; the test keeps the index within the array.
    if (c.case_kind < 4)
        CaseRadios[c.case_kind]->setChecked(true);
    BoldBox->setChecked((c.typeface & kTypefaceBold) != 0);
    ItalicsBox->setChecked((c.typeface & kTypefaceItalic) != 0);
    UnderlinedBox->setChecked((c.typeface & kTypefaceUnderline) != 0);
    StrikeoutBox->setChecked((c.typeface & kTypefaceStrikeout) != 0);
    // Buttons of an exclusive group can only all be released with the group off.
    auto* group = AlignButtons[0]->group();
    group->setExclusive(false);
    // At most one entry matches. An alignment that equals none of them leaves all four buttons
    // released.
    const int pressed[4] = {kAlignLeft, kAlignCentre, kAlignRight, kAlignDecimal};
    for (int i = 0; i < 4; ++i)
        AlignButtons[i]->setChecked(c.alignment == pressed[i]);
    group->setExclusive(true);
    fModel.ColumnsBusy = was_busy;
}

// Passes the list's selection to the model together with the current row as the focused heading.
// The current row is separate from the selection and is -1 when there is none.
void TFormColumns::ListSelectionChanged() {
    if (fModel.ColumnsBusy)
        return;
    std::vector<int32_t> selected;
    for (QListWidgetItem* item : HeadingsList->selectedItems())
        selected.push_back(HeadingsList->row(item));
    fModel.Select(selected, HeadingsList->currentRow());
    FillControls();
}

void TFormColumns::UnitsToggled() {
    if (fModel.ColumnsBusy)
        return;
    const TMeasurementUnits units =
        InchesRadio->isChecked() ? TMeasurementUnits::Inches : TMeasurementUnits::Centimetres;
    // Nothing to convert when the model already uses this unit.
    if (units == fModel.Units())
        return;
    const double value = fModel.ChangeUnits(units, WidthBox->value());
    // The converted width is the same width in another unit, so it must not come back through
    // SetWidthValue as a new entry.
    fModel.ColumnsBusy = true;
    WidthBox->setValue(value);
    fModel.ColumnsBusy = false;
}

void TFormColumns::ThresholdEntered() {
    // Leaving the box unchanged sets nothing (it would give every selected heading the focused one's).
    if (fModel.ColumnsBusy || ThresholdCombo->currentText() == fThresholdShown)
        return;
    // Remembering the accepted text makes a second signal for the same entry do nothing.
    if (fModel.SetThresholdText(this, FromQString(ThresholdCombo->currentText())))
        fThresholdShown = ThresholdCombo->currentText();
    else
        FillControls(); // a refused text gives way to the threshold kept
}

// Moves the selected headings, then settles the spin box. At position 5 an up click makes the box
// 6; if the model moves, the position becomes 6 too, otherwise the box is put back to 5.
// ColumnsBusy stops that correction from counting as another click.
void TFormColumns::UpDownMoved(bool up) {
    const bool moved = fModel.Move(up);
    fModel.ColumnsBusy = true;
    if (moved)
        fUpDownPosition += up ? 1 : -1;
    // With no possible move the up-down does not change.
    UpDown->setValue(fUpDownPosition);
    fModel.ColumnsBusy = false;
    if (moved)
        RebuildLists();
}

// Inserts at the caret or in place of the selection. With "a+b" in the box and "b" selected, caret
// is 2 and length 1; with nothing selected, length is 0.
void TFormColumns::InsertIntoFormulaCombo(UnicodeStringView text) {
    QLineEdit* edit = FormulaCombo->lineEdit();
    int32_t caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const int32_t length = static_cast<int32_t>(edit->selectedText().size());
    const UnicodeString formula = InsertIntoFormula(FromQString(edit->text()), caret, length, text);
    edit->setText(ToQString(formula));
    // setText leaves the cursor at the end, so the caret has to be placed afterwards for the next
    // insertion to follow on.
    edit->setCursorPosition(caret);
}

void TFormColumns::StandardDoubleClicked(int32_t index) {
    InsertIntoFormulaCombo(StandardFunctionInsertion(index));
}

// Inserts the reference stored with the item, not the longer text on display. The check covers the
// -1 that row() gives for an item not in the list.
void TFormColumns::YourDataDoubleClicked(int32_t index) {
    if (index < 0 || index >= YourDataList->count())
        return;
    InsertIntoFormulaCombo(ColumnReferenceInsertion(
        FromQString(YourDataList->item(index)->data(kReferenceRole).toString()), CumulativeBox->isChecked()));
}

void TFormColumns::RowDoubleClicked() {
    QListWidgetItem* item = YourDataList->currentItem();
    // A list can have a current row that is not selected; the user has then chosen no column, and
    // nothing is inserted.
    if (item == nullptr || !item->isSelected())
        return;
    InsertIntoFormulaCombo(
        AbsoluteReferenceInsertion(FromQString(item->data(kReferenceRole).toString()), RowBox->value()));
}

// On a formula the model refuses, returns false and leaves the page open with the text still in
// the box. An accepted one updates the history and closes the form with a positive result.
bool TFormColumns::FormulaOK() {
    UnicodeString formula = FromQString(FormulaCombo->currentText());
    if (!fModel.AcceptFormula(this, formula))
        return false;
    FormulaCombo->clear();
    for (const UnicodeString& item : fModel.FormulaHistory)
        FormulaCombo->addItem(ToQString(item));
    // clear() also emptied the edit box, so the formula is put back for the next time the page is
    // opened.
    FormulaCombo->setEditText(ToQString(formula));
    FinishModal(true);
    return true;
}

// The formula of a deleted column is kept in the combo, so the column can be added again from
// there. An empty result leaves the lists as they are, but the compute page is opened either way.
void TFormColumns::DelClick() {
    const UnicodeString formula = fModel.DeleteFormulaColumn(this);
    if (!formula.empty()) {
        if (FormulaCombo->findText(ToQString(formula)) < 0)
            FormulaCombo->addItem(ToQString(formula));
        FormulaCombo->setEditText(ToQString(formula));
        RebuildLists();
    }
    PageControl->setCurrentWidget(TabCompute);
}

// Only loads the focused column's formula into the box; the model changes when FormulaOK accepts
// the text.
void TFormColumns::EditClick() {
    FormulaCombo->setEditText(ToQString(fModel.FormulaOfFocused()));
    PageControl->setCurrentWidget(TabCompute);
}

// Gathers what the form needs from the grid and opens it. The compute page blocks until it is
// closed, whereas the layout view returns at once and stays open.
void ShowColumnsDialogForGrid(TQBAdvStringGrid& grid, bool computing_page, QWidget* beside) {
    TFormColumns& form = ColumnsForm(beside != nullptr ? beside->window() : nullptr);
    TColumnsModel::TSaveCustomisedHeadingsEvent save = grid.On_OKtoSaveCustomisedHeadings;
    // A grid without its own handler gets the default one, here for saving and below for changed
    // headers, so the model receives a callable in both cases.
    if (!save)
        save = SaveGridHeadingsAsCustomised;
    TQBAdvStringGridGridHeadersChangedEvent changed = grid.On_GridHeadersChanged;
    if (!changed)
        changed = ApplyChangedGridHeaders;
    TMeasurementUnits units = TMeasurementUnits::Inches;
    // The printer information handler is optional. A unit of 1 means centimetres; any other value,
    // or no handler, leaves inches.
    if (grid.On_GetPrinterInfo && grid.On_GetPrinterInfo(grid).measurement_unit() == 1)
        units = TMeasurementUnits::Centimetres;
    // Must come before either way of showing the form, which would otherwise fill its lists from
    // the previous grid.
    form.AssignDetails(&grid, save, changed, grid.GetGridHeaders(grid.CurrentListType(), grid.CurrentQBList()), units,
                       grid.CurrentListType());
    if (computing_page) {
        form.ExecuteComputePage(beside);
    } else {
        form.ShowBeside(beside);
        form.CheckAddDeleteSetColDisplay();
    }
}

} // namespace phrasel

// The "Modify Source Texts" dialog's pages over its model.

#include "app/modify_source_texts_dialog.h"

#include <filesystem>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/files.h"
#include "platform/progress.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "text/modify_source_texts.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

QLineEdit* NewEdit(QWidget* parent, const QString& name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// Both dated pages, Set and Search-phrase, get their tick box here, so the wording stays the same
// on the two.
QCheckBox* NewDateBox(QWidget* parent, const QString& name) {
    // "&&" shows one ampersand.
    auto* box = new QCheckBox(QStringLiteral("add time && date stamp"), parent);
    box->setObjectName(name);
    return box;
}

// The calendar with a time: the stamp of the date and time chosen, empty when cancelled.
UnicodeString AskStampWithCalendar(QWidget* parent, UnicodeStringView current) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Choose date and time"));
    auto* edit = new QDateTimeEdit(&dialog);
    edit->setObjectName(QStringLiteral("ElCalendarDialog1"));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    const QString stamp = ToQString(current);
    // The stamp is twelve digits without separators: 202403051430 opens the editor at 2024-03-05
    // 14:30. An empty or malformed stamp gives an invalid QDateTime, and the editor then starts at
    // the present moment.
    const QDateTime when = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmm"));
    edit->setDateTime(when.isValid() ? when : QDateTime::currentDateTime());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Written in the same pattern that is parsed above, so a returned stamp can be passed back in
    // as current. The pattern has no seconds, so those of the present moment are dropped.
    return FromQString(edit->dateTime().toString(QStringLiteral("yyyyMMddHHmm")));
}

// Read from the settings at each call, so an undo uses the code page in force when its button is
// clicked.
uint16_t TextCodepage() {
    textsett_rec32 settings;
    GetTextSettings(settings);
    return settings.codepage();
}

} // namespace

// Builds the three pages, connects their signals and last of all copies the model into the
// controls. The widgets are children of the dialog or of its pages, so Qt deletes them with it,
// and the lambdas that capture this are tied to the dialog's lifetime.
TFormModifySourceTexts::TFormModifySourceTexts(UnicodeStringView log_name, QWidget* parent)
    // An application window: the dialog has its own button on the task bar.
    : TSmallGridForm(parent, Qt::Window), fModel(log_name) {
    setObjectName(QStringLiteral("FormModifySourceTexts"));
    setWindowTitle(QStringLiteral("Modify Source Texts"));
    SetHelpTopic(kModifySourceTextsHelpTopic);
    // The date box on the Undo page asks for its stamp through this member and tests it first, so
    // another way of asking can be put in its place.
    AskStamp = [this](UnicodeStringView current) { return AskStampWithCalendar(this, current); };

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // Set
    auto* set_page = new QWidget(PageControl1);
    auto* set_group = new QGroupBox(QStringLiteral("Insert Set value"), set_page);
    ElEditInitialsSET = NewEdit(set_group, QStringLiteral("ElEditInitialsSET"));
    ElCheckBoxDateSET = NewDateBox(set_group, QStringLiteral("ElCheckBoxDateSET"));
    ElPopupButtonSET = NewButton(QStringLiteral("OK"), QStringLiteral("ElPopupButtonSET"));
    auto* set_form = new QFormLayout(set_group);
    set_form->addRow(QStringLiteral("your initials (optional)"), ElEditInitialsSET);
    set_form->addRow(ElCheckBoxDateSET);
    auto* set_layout = new QVBoxLayout(set_page);
    set_layout->addWidget(set_group);
    set_layout->addStretch(1);
    set_layout->addLayout(ButtonRow({ElPopupButtonSET}));
    PageControl1->addTab(set_page, QStringLiteral("Set"));

    // Search-phrase
    auto* sw_page = new QWidget(PageControl1);
    auto* sw_group = new QGroupBox(QStringLiteral("Mark the search-word or phrase"), sw_page);
    ElEditSW = NewEdit(sw_group, QStringLiteral("ElEditSW"));
    // At most one character can stand in for a space; the box may also be left empty.
    ElEditSW->setMaxLength(1);
    ElEditSW->setMaximumWidth(60);
    ElEditInitialsSW = NewEdit(sw_group, QStringLiteral("ElEditInitialsSW"));
    ElCheckBoxDateSW = NewDateBox(sw_group, QStringLiteral("ElCheckBoxDateSW"));
    ElPopupButtonSW = NewButton(QStringLiteral("OK"), QStringLiteral("ElPopupButtonSW"));
    auto* sw_form = new QFormLayout(sw_group);
    sw_form->addRow(QStringLiteral("replace spaces with "), ElEditSW);
    sw_form->addRow(QStringLiteral("your initials"), ElEditInitialsSW);
    sw_form->addRow(ElCheckBoxDateSW);
    auto* sw_layout = new QVBoxLayout(sw_page);
    sw_layout->addWidget(sw_group);
    sw_layout->addStretch(1);
    sw_layout->addLayout(ButtonRow({ElPopupButtonSW}));
    PageControl1->addTab(sw_page, QStringLiteral("Search-phrase"));

    // Undo
    auto* undo_page = new QWidget(PageControl1);
    // Shows the model's stamp beside the "at" box; ShowUndoList sets its text, and it is never
    // read back.
    ElLabel4 = new QLabel(undo_page);
    ElLabel4->setObjectName(QStringLiteral("ElLabel4"));
    ElListBoxUndo = new QListWidget(undo_page);
    ElListBoxUndo->setObjectName(QStringLiteral("ElListBoxUndo"));
    ElCheckBoxUndoInitials = new QCheckBox(QStringLiteral("only by"), undo_page);
    ElCheckBoxUndoInitials->setObjectName(QStringLiteral("ElCheckBoxUndoInitials"));
    ElEditUndoInitials = NewEdit(undo_page, QStringLiteral("ElEditUndoInitials"));
    ElEditUndoInitials->setMaximumWidth(120);
    ElCheckBoxUndoDate = new QCheckBox(QStringLiteral("at"), undo_page);
    ElCheckBoxUndoDate->setObjectName(QStringLiteral("ElCheckBoxUndoDate"));
    ElPopupButtonUndo = NewButton(QStringLiteral("Undo"), QStringLiteral("ElPopupButtonUndo"));
    auto* choose_row = new QHBoxLayout;
    choose_row->addWidget(ElCheckBoxUndoInitials);
    choose_row->addWidget(ElEditUndoInitials);
    choose_row->addSpacing(16);
    choose_row->addWidget(ElCheckBoxUndoDate);
    choose_row->addWidget(ElLabel4);
    choose_row->addStretch(1);
    auto* undo_layout = new QVBoxLayout(undo_page);
    undo_layout->addWidget(ElListBoxUndo, 1);
    undo_layout->addLayout(choose_row);
    undo_layout->addLayout(ButtonRow({ElPopupButtonUndo}));
    PageControl1->addTab(undo_page, QStringLiteral("Undo"));

    // Connected after the pages are added: QTabWidget emits currentChanged for the first tab it
    // receives, and PageChanged would then run before the Undo page's widgets exist.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
    connect(ElPopupButtonSET, &QPushButton::clicked, this, [this] {
        // The model works from its own fields, so the controls are copied into it before OkSet;
        // otherwise it would use the values of the last copy.
        TakeControls();
        fModel.OkSet();
        Finish(true);
    });
    connect(ElPopupButtonSW, &QPushButton::clicked, this, [this] {
        TakeControls();
        fModel.OkSearchPhrase();
        Finish(true);
    });
    connect(ElPopupButtonUndo, &QPushButton::clicked, this, [this] { UndoClicked(); });
    connect(ElCheckBoxUndoInitials, &QCheckBox::clicked, this, [this](bool checked) {
        // SelectByInitials is passed only the tick, so the initials must be in the model before
        // the call.
        fModel.undo_initials = FromQString(ElEditUndoInitials->text());
        fModel.SelectByInitials(checked);
        ShowUndoList();
    });
    connect(ElCheckBoxUndoDate, &QCheckBox::clicked, this, [this](bool checked) {
        // The calendar opens at the model's present stamp. The chosen stamp is empty when the box
        // is unticked, when AskStamp is not set and when the calendar is cancelled.
        const UnicodeString chosen = checked && AskStamp ? AskStamp(fModel.stamp) : UnicodeString();
        fModel.SelectByDate(checked, chosen);
        ShowUndoList();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(ButtonRow({NewHelpButton()}));
    // Writes to controls on all three pages, so it must come after every one of them is made.
    ShowControls();
    resize(780, 380);
}

// Turns to the page the model picks for this kind. QTabWidget emits currentChanged only when the
// index really changes: coming from another page, setCurrentIndex leads to PageChanged by the
// signal, but if the Undo page is already in front no signal comes, and the direct call reads the
// log again. With mst_none the page stays as it is.
void TFormModifySourceTexts::SetModification_Wanted(TModifySourceTexts kind) {
    fModel.SetModification_Wanted(kind);
    if (kind != TModifySourceTexts::mst_none && PageControl1->currentIndex() != fModel.active_page)
        PageControl1->setCurrentIndex(fModel.active_page);
    else if (kind == TModifySourceTexts::mst_undo)
        PageChanged(kModifyPageUndo);
}

// The controls are filled from the model at each showing, so text typed earlier that never reached
// the model through TakeControls is replaced.
bool TFormModifySourceTexts::Execute() {
    ShowControls();
    return TSmallGridForm::Execute();
}

// Takes the controls first, so the answer follows what they hold at the time of the call, whether
// or not an OK button was clicked.
int32_t TFormModifySourceTexts::Modifications(TQBBaseList& list) {
    TakeControls();
    return fModel.Modifications(list);
}

// The counterpart of ShowControls: an edit or tick box added to one needs its line in the other.
// The ticks of the undo rows are not taken here but by TakeChecks, and the stamp goes to the model
// through SelectByDate.
void TFormModifySourceTexts::TakeControls() {
    fModel.initials_set = FromQString(ElEditInitialsSET->text());
    fModel.dated_set = ElCheckBoxDateSET->isChecked();
    fModel.replace_spaces_with = FromQString(ElEditSW->text());
    fModel.initials_sw = FromQString(ElEditInitialsSW->text());
    fModel.dated_sw = ElCheckBoxDateSW->isChecked();
    fModel.undo_initials = FromQString(ElEditUndoInitials->text());
}

void TFormModifySourceTexts::ShowControls() {
    ElEditInitialsSET->setText(ToQString(fModel.initials_set));
    ElCheckBoxDateSET->setChecked(fModel.dated_set);
    ElEditSW->setText(ToQString(fModel.replace_spaces_with));
    ElEditInitialsSW->setText(ToQString(fModel.initials_sw));
    ElCheckBoxDateSW->setChecked(fModel.dated_sw);
    ElEditUndoInitials->setText(ToQString(fModel.undo_initials));
    ShowUndoList();
}

void TFormModifySourceTexts::ShowUndoList() {
    fShowing = true;
    ElListBoxUndo->clear();
    // Rows are appended in the order of UndoItems, so row i stands for item i. TakeChecks relies
    // on this, and sorting or filtering the rows would tick the wrong items. The list widget owns
    // the rows, and clear deletes them.
    for (const TUndoItem& item : fModel.UndoItems()) {
        auto* row = new QListWidgetItem(ToQString(item.display), ElListBoxUndo);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(item.checked ? Qt::Checked : Qt::Unchecked);
        row->setToolTip(ToQString(item.display));
    }
    ElLabel4->setText(ToQString(fModel.stamp));
    fShowing = false;
}

void TFormModifySourceTexts::PageChanged(int index) {
    if (index != kModifyPageUndo)
        return;
    std::error_code error;
    // The error_code form of exists does not throw for a path that can't be examined; it counts as
    // absent. Without a log name or file the model isn't filled again, and the list shows the
    // items it already has.
    if (!fModel.LogName().empty() && std::filesystem::exists(PathFromUnicode(fModel.LogName()), error)) {
        UnicodeString why;
        // A failed read is reported, and the list is still drawn afterwards from whatever the
        // model holds.
        if (!fModel.FillUndoList(&why))
            ProgressObject().ShowError(why);
    }
    ShowUndoList();
}

void TFormModifySourceTexts::TakeChecks() {
    for (int i = 0; i < ElListBoxUndo->count(); ++i)
        fModel.SetChecked(i, ElListBoxUndo->item(i)->checkState() == Qt::Checked);
}

void TFormModifySourceTexts::UndoClicked() {
    // Undo is passed only the code page, so the initials and the row ticks must both be in the
    // model first. The ticks must also be taken before ShowUndoList, which clears the rows.
    TakeControls();
    TakeChecks();
    fModel.Undo(TextCodepage());
    ShowUndoList();
    if (!fModel.Problems().empty()) {
        UnicodeString text;
        // Gathers the problems into one message, a line for each: "a" and "b" become "a", a line
        // break, "b". The break is added only once there is text before it.
        for (const UnicodeString& problem : fModel.Problems())
            text += (text.empty() ? u"" : u"\n") + problem;
        ProgressObject().ShowError(text);
    }
    // Reached with or without problems; they are reported first, while the dialog is still open.
    Finish(true);
}

} // namespace phrasel

// The small input dialogs' controls over their models.

#include "app/small_input_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "ui/file_name_edit.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// Two modal dialogs follow one pattern: Load copies the model's fields into the controls,
// TProgramDialog::Execute runs the modal loop, and OkClicked copies the controls back into the
// model before calling the model's Ok and Finish(true). Until OK is clicked, what the user types
// or ticks stays in the controls alone. Each Execute runs Load first, so a reused form does not
// show the values of its last use. In the second dialog the two combo boxes exchange only a list
// position with the model, item_index, in both directions.
void FillCombo(QComboBox* combo, const TComboChoices& choices) {
    combo->clear();
    for (const UnicodeString& item : choices.items)
        combo->addItem(ToQString(item));
    // Set after the items are in, because a position is valid only once its item exists; -1 leaves
    // the box with nothing chosen.
    combo->setCurrentIndex(choices.item_index);
}

} // namespace

// ---- Specify frequency ----

TFormFreqSpecify::TFormFreqSpecify(QWidget* parent) : TProgramDialog(parent) {
    setObjectName(QStringLiteral("FormFreqSpecify"));
    setWindowTitle(QStringLiteral("Specify frequency"));
    SetHelpTopic(kSmallInputHelpTopic);

    LabelPhrase = new QLabel(this);
    LabelPhrase->setObjectName(QStringLiteral("LabelPhrase"));
    LabelPhrase->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto* explanation = new QLabel(
        QStringLiteral("If you don't know you should first compute a concordance to find out.   This "
                       "information is needed because word lists by default are of single words but your "
                       "search-phrase contains more than one word. "),
        this);
    explanation->setObjectName(QStringLiteral("LabelExplanation"));
    explanation->setWordWrap(true);
    ElListBox1 = new QListWidget(this);
    ElListBox1->setObjectName(QStringLiteral("ElListBox1"));
    // The list is for display only: it takes neither selection nor focus, so Load has to colour
    // the current line itself.
    ElListBox1->setSelectionMode(QAbstractItemView::NoSelection);
    ElListBox1->setFocusPolicy(Qt::NoFocus);
    ElSpinEdit1 = new QSpinBox(this);
    ElSpinEdit1->setObjectName(QStringLiteral("ElSpinEdit1"));
    // QSpinBox clamps to this range, so a model frequency outside it would show as the nearest
    // bound, and OK would store that bound.
    ElSpinEdit1->setRange(kFrequencyMin, kFrequencyMax);
    ElSpinEdit1->setSingleStep(10);
    ElSpinEdit1->setGroupSeparatorShown(true);
    auto* prompt = new QLabel(QStringLiteral("Please specify the frequency of the search-phrase above in the corpus"), this);
    prompt->setWordWrap(true);
    prompt->setBuddy(ElSpinEdit1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelPhrase);
    layout->addWidget(explanation);
    layout->addWidget(ElListBox1, 1);
    layout->addWidget(prompt);
    auto* spin_row = new QHBoxLayout;
    spin_row->addWidget(ElSpinEdit1);
    spin_row->addStretch(1);
    layout->addLayout(spin_row);
    // Has to run before the lines below, which take BtnCancel out of the box it returns.
    QDialogButtonBox* buttons = MakeButtonBox([this] { OkClicked(); });
    // Answered with OK; closing the dialog leaves the phrase unanswered.
    buttons->removeButton(BtnCancel);
    // removeButton only detaches the button and leaves its deletion to the caller; the member is
    // then cleared so that it does not point at a deleted button.
    delete BtnCancel;
    BtnCancel = nullptr;
    layout->addWidget(buttons);
    setMinimumWidth(400);
}

// The model looks for the answer and calls the lambda when it has to ask. Execute then shows
// fModel.current_search_phrase, so the phrase must be in the model by the time the lambda runs.
int32_t TFormFreqSpecify::FrequencyOf(UnicodeStringView phrase, int32_t& asked) {
    return fModel.FrequencyOf(phrase, asked, [this] { return Execute(); });
}

bool TFormFreqSpecify::Execute() {
    Load();
    return TProgramDialog::Execute();
}

void TFormFreqSpecify::Load() {
    LabelPhrase->setText(ToQString(fModel.current_search_phrase));
    ElListBox1->clear();
    for (const UnicodeString& line : fModel.Lines())
        ElListBox1->addItem(ToQString(line));
    // item() gives null for a row outside the list, so an empty list or an item_index of -1
    // colours nothing. With three lines and item_index 2, the last line is coloured and scrolled
    // into view.
    if (QListWidgetItem* chosen = ElListBox1->item(fModel.item_index)) {
        chosen->setBackground(palette().highlight());
        chosen->setForeground(palette().highlightedText());
        ElListBox1->scrollToItem(chosen);
    }
    ElSpinEdit1->setValue(fModel.frequency);
}

void TFormFreqSpecify::OkClicked() {
    // Stored before Ok, which sees the model and not the spin box.
    fModel.frequency = ElSpinEdit1->value();
    fModel.Ok();
    Finish(true);
}

// ---- Confirm Filename ----

TFormCheckFilename::TFormCheckFilename(QWidget* parent) : TProgramDialog(parent) {
    setObjectName(QStringLiteral("FormCheckFilename"));
    setWindowTitle(QStringLiteral("Confirm Filename"));
    SetHelpTopic(kSmallInputHelpTopic);

    Label1 = new QLabel(ToQString(TCheckFilenameModel::LabelText()), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setStyleSheet(QStringLiteral("color: #0000c0;"));
    ElFileNameEdit = new TFileNameEdit(TFileNameEdit::TPathKind::kFile, this);
    ElFileNameEdit->setObjectName(QStringLiteral("ElFileNameEdit"));
    CheckBoxCaseSensitive = new QCheckBox(QStringLiteral("Case sensitive"), this);
    CheckBoxCaseSensitive->setObjectName(QStringLiteral("CheckBoxCaseSensitive"));
    CheckBoxFullLemmaProcessing = new QCheckBox(QStringLiteral("Full lemma processing"), this);
    CheckBoxFullLemmaProcessing->setObjectName(QStringLiteral("CheckBoxFullLemmaProcessing"));

    // Both combo boxes and their labels sit in one widget, so Load can show or hide them with a
    // single call.
    fCombos = new QWidget(this);
    fCombos->setObjectName(QStringLiteral("RelationCombos"));
    ElComboBoxCollocateMIProc = new QComboBox(fCombos);
    ElComboBoxCollocateMIProc->setObjectName(QStringLiteral("ElComboBoxCollocateMIProc"));
    ElComboBoxColumnForRelation = new QComboBox(fCombos);
    ElComboBoxColumnForRelation->setObjectName(QStringLiteral("ElComboBoxColumnForRelation"));
    auto* combos = new QFormLayout(fCombos);
    combos->setContentsMargins(0, 0, 0, 0);
    combos->addRow(QStringLiteral("relation statistic"), ElComboBoxCollocateMIProc);
    combos->addRow(QStringLiteral("column for relation"), ElComboBoxColumnForRelation);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(ElFileNameEdit);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(CheckBoxCaseSensitive);
    boxes->addWidget(CheckBoxFullLemmaProcessing);
    boxes->addStretch(1);
    layout->addLayout(boxes);
    layout->addWidget(fCombos);
    layout->addStretch(1);
    layout->addWidget(MakeButtonBox([this] { OkClicked(); }));
    setMinimumWidth(480);
}

// Prepare comes first because Load shows what it leaves in the model: the lists, the help topic
// and for_grid.
bool TFormCheckFilename::Execute(const std::vector<UnicodeString>* grid_headings, int32_t preferred_column) {
    fModel.Prepare(grid_headings, preferred_column);
    Load();
    if (!TProgramDialog::Execute())
        return false;
    // Reached only after OK. A file that cannot be kept brings a message, yet the answer stays
    // true, so true does not tell the caller that the file exists.
    if (!fModel.KeepReferenceCorpus())
        FailedToFind(this, fModel.file_name);
    return true;
}

void TFormCheckFilename::Load() {
    SetHelpTopic(fModel.help_topic);
    ElFileNameEdit->setText(ToQString(fModel.file_name));
    CheckBoxCaseSensitive->setChecked(fModel.case_sensitive);
    CheckBoxFullLemmaProcessing->setChecked(fModel.full_lemma_processing);
    FillCombo(ElComboBoxCollocateMIProc, fModel.statistics);
    FillCombo(ElComboBoxColumnForRelation, fModel.columns);
    fCombos->setVisible(fModel.for_grid);
}

void TFormCheckFilename::OkClicked() {
    fModel.file_name = FromQString(ElFileNameEdit->text());
    fModel.case_sensitive = CheckBoxCaseSensitive->isChecked();
    fModel.full_lemma_processing = CheckBoxFullLemmaProcessing->isChecked();
    // Read even while fCombos is hidden, when the boxes still hold the positions that Load gave
    // them. An empty box gives -1.
    fModel.statistics.item_index = ElComboBoxCollocateMIProc->currentIndex();
    fModel.columns.item_index = ElComboBoxColumnForRelation->currentIndex();
    fModel.Ok();
    Finish(true);
}

} // namespace phrasel

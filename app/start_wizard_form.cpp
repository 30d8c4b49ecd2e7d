// The getting-started wizard's controls over its model.

#include "app/start_wizard_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "grid/output_helpers.h"
#include "platform/settings_library.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// A non-modal wizard window lays four tabs, a list of chosen items and the buttons over
// TStartWizardModel-style state held in fModel. User actions go through signal handlers into the
// model, and the controls are then redrawn from it, in full by Refresh or in part by ShowChosen
// and BoxLeft. The shared flag fRefreshing marks changes made by the program, so that the handlers
// do not send them back as user input. ShowWizard is the entry: it gives the model the chosen
// files, lets it prepare, and refreshes before showing.
template <typename TWidget> TWidget* Named(TWidget* widget, const char* name, const char* hint = nullptr) {
    widget->setObjectName(QString::fromLatin1(name));
    if (hint)
        widget->setToolTip(QString::fromLatin1(hint));
    return widget;
}

// An editable combo box for words, whose list is filled by Refresh from the model's history.
// NoInsert keeps the box from adding typed text to that list on its own.
QComboBox* HistoryBox(QWidget* parent, const char* name, const char* hint = nullptr) {
    auto* box = Named(new QComboBox(parent), name, hint);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(260);
    // The line edit exists only once the box is editable, so this must follow setEditable. The
    // custom policy replaces Qt's own edit menu with a signal, which the constructor connects to
    // BuildPopup.
    box->lineEdit()->setContextMenuPolicy(Qt::CustomContextMenu);
    return box;
}

// Each line has one tab between the search and its meaning; the tab stop set on Memo1 turns that
// into two columns.
constexpr const char* kExamples =
    "book\tfinds book, Book, BOOK\n"
    "book*\tfinds book, books, booked, booking\n"
    "book* a hotel\tfinds booked a hotel, booking a hotel\n"
    "==New==\tfinds New but not new or NEW\n"
    "Paris/Moscow/New York\tfinds any of the three";

} // namespace

// Builds and connects the controls but leaves the model's state unshown: labels such as LabelTexts
// and LabelMake1 stay blank until ShowWizard calls Refresh. Qt::Window makes the form a window of
// its own even when it has a parent.
TFormStartWizardC::TFormStartWizardC(TStartWizardPort port, QWidget* parent)
    : TTMSStylableForm(parent, Qt::Window), fModel(std::move(port)) {
    setObjectName(QStringLiteral("FormStartWizardC"));
    setWindowTitle(QStringLiteral("Getting Started..."));
    setProperty("helpContext", kWizardHelpTopic);
    // Without this the form would receive neither the drag nor the drop event handled at the end.
    setAcceptDrops(true);

    // The tabs must be added in the order of TWizardPage, because the tab index is cast to that
    // type when the page changes and back again in Refresh.
    PageControl1 = Named(new QTabWidget(this), "PageControl1");

    // Texts.
    auto* texts = Named(new QWidget(PageControl1), "TabSheetTexts");
    auto* texts_layout = new QVBoxLayout(texts);
    LabelTexts = Named(new QLabel(texts), "LabelTexts");
    LabelTexts->setWordWrap(true);
    ChooseTextsButton = Named(new QPushButton(QStringLiteral("Choose Text Files"), texts), "ChooseTextsButton");
    texts_layout->addWidget(LabelTexts);
    texts_layout->addWidget(ChooseTextsButton, 0, Qt::AlignLeft);
    texts_layout->addWidget(new QLabel(QStringLiteral("or drop texts or folders here"), texts));
    texts_layout->addStretch();
    PageControl1->addTab(texts, QStringLiteral("Texts"));

    // Search Word.
    auto* sw = Named(new QWidget(PageControl1), "TabSheetSearchW");
    auto* sw_layout = new QVBoxLayout(sw);
    ElComboBoxSWs = HistoryBox(sw, "ElComboBoxSWs");
    Memo1 = Named(new QPlainTextEdit(QString::fromUtf8(kExamples), sw), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Measured on the longest search in kExamples plus two characters, so that a single tab brings
    // each meaning to the same column, even after "Paris/Moscow/New York".
    Memo1->setTabStopDistance(Memo1->fontMetrics().horizontalAdvance(QStringLiteral("Paris/Moscow/New York__")));
    GroupBoxFileBased = Named(new QGroupBox(QStringLiteral("or get search-words from a file"), sw), "GroupBoxFileBased");
    auto* file_layout = new QHBoxLayout(GroupBoxFileBased);
    ElFileNameEditSWs = Named(new QLineEdit(GroupBoxFileBased), "ElFileNameEditSWs");
    ButtonSWsFromFile = Named(new QPushButton(QStringLiteral("Load"), GroupBoxFileBased), "ButtonSWsFromFile");
    ButtonTagFileEdit = Named(new QPushButton(QStringLiteral("Edit"), GroupBoxFileBased), "ButtonTagFileEdit");
    file_layout->addWidget(ElFileNameEditSWs, 1);
    file_layout->addWidget(ButtonSWsFromFile);
    file_layout->addWidget(ButtonTagFileEdit);
    sw_layout->addWidget(new QLabel(QStringLiteral("search word(s):"), sw));
    sw_layout->addWidget(ElComboBoxSWs);
    sw_layout->addWidget(Memo1, 1);
    sw_layout->addWidget(GroupBoxFileBased);
    PageControl1->addTab(sw, QStringLiteral("Search Word"));

    // Advanced.
    auto* adv = Named(new QWidget(PageControl1), "TabSheetAdvanced");
    auto* adv_layout = new QVBoxLayout(adv);
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut in the
    // title.
    auto* context = Named(new QGroupBox(QStringLiteral("context word(s) && context search horizons"), adv),
                          "GroupBoxContextWord");
    auto* context_layout = new QGridLayout(context);
    EditContextWord = HistoryBox(context, "EditContextWord");
    ListboxContextSpanL = Named(new QListWidget(context), "ListboxContextSpanL", "max. 25 to left of search word");
    ListboxContextSpanR = Named(new QListWidget(context), "ListboxContextSpanR", "max. 25 to right of search word");
    for (QListWidget* list : {ListboxContextSpanL, ListboxContextSpanR})
        list->setFixedSize(70, 90);
    // Both horizon lists and the blocker list are filled once, here, and Refresh only moves their
    // current row. The row is passed to the model as it is, so the items must keep the order in
    // which the model gave them.
    for (const UnicodeString& item : fModel.HorizonItems(kHorizonLeft))
        ListboxContextSpanL->addItem(ToQString(item));
    for (const UnicodeString& item : fModel.HorizonItems(kHorizonRight))
        ListboxContextSpanR->addItem(ToQString(item));
    ComboBoxStopContextProcessing = Named(new QComboBox(context), "ComboBoxStopContextProcessing", "context word blocker");
    for (const UnicodeString& item : fModel.BlockerItems())
        ComboBoxStopContextProcessing->addItem(ToQString(item));
    context_layout->addWidget(EditContextWord, 0, 0, 1, 3);
    context_layout->addWidget(ListboxContextSpanL, 1, 0);
    context_layout->addWidget(ListboxContextSpanR, 1, 1);
    context_layout->addWidget(ComboBoxStopContextProcessing, 1, 2, Qt::AlignTop);
    auto* exclusion = Named(new QGroupBox(QStringLiteral("exclude if search is or context contains:"), adv),
                            "ElGroupBoxExclusion");
    auto* exclusion_layout = new QVBoxLayout(exclusion);
    EditExcluded = HistoryBox(exclusion, "EditExcluded", "exclusion covers both search-word and its context");
    exclusion_layout->addWidget(EditExcluded);
    auto* lemmas = Named(new QGroupBox(QStringLiteral("lemma handling"), adv), "ElGroupBoxLemmas");
    auto* lemmas_layout = new QVBoxLayout(lemmas);
    ElCheckBoxAutoLemma = Named(new QCheckBox(QStringLiteral("lemma list search"), lemmas), "ElCheckBoxAutoLemma");
    lemmas_layout->addWidget(ElCheckBoxAutoLemma);
    adv_layout->addWidget(context);
    adv_layout->addWidget(exclusion);
    adv_layout->addWidget(lemmas);
    adv_layout->addStretch();
    PageControl1->addTab(adv, QStringLiteral("Advanced"));

    // Batch.
    auto* batch = Named(new QWidget(PageControl1), "TabSheetBatch");
    auto* batch_layout = new QGridLayout(batch);
    // The three radio buttons share one parent, which makes Qt treat them as exclusive: switching
    // one on switches the others off.
    RadioButtonOne = Named(new QRadioButton(QStringLiteral("One"), batch), "RadioButtonOne");
    RadioButtonTextBatch = Named(new QRadioButton(QStringLiteral("Text Batch"), batch), "RadioButtonTextBatch");
    RadioButtonSWBatch = Named(new QRadioButton(QStringLiteral("SW Batch"), batch), "RadioButtonSWBatch");
    LabelMake1 = Named(new QLabel(batch), "LabelMake1");
    LabelBatch = Named(new QLabel(QStringLiteral("one result per text, saved in a folder"), batch), "LabelBatch");
    LabelSWBatch = Named(new QLabel(QStringLiteral("one result per search word, each saved"), batch), "LabelSWBatch");
    batch_layout->addWidget(RadioButtonOne, 0, 0);
    batch_layout->addWidget(LabelMake1, 0, 1);
    batch_layout->addWidget(RadioButtonTextBatch, 1, 0);
    batch_layout->addWidget(LabelBatch, 1, 1);
    batch_layout->addWidget(RadioButtonSWBatch, 2, 0);
    batch_layout->addWidget(LabelSWBatch, 2, 1);
    batch_layout->setColumnStretch(1, 1);
    batch_layout->setRowStretch(3, 1);
    PageControl1->addTab(batch, QStringLiteral("Batch"));

    // Always visible.
    ElListBoxChosen = Named(new QListWidget(this), "ElListBoxChosen");
    ElListBoxChosen->setMinimumWidth(170);
    ButtonHelp = Named(new QPushButton(QStringLiteral("Help"), this), "ButtonHelp");
    ButtonOK = Named(new QPushButton(QStringLiteral("OK"), this), "ButtonOK");
    ButtonOK->setDefault(true);
    ElPopupMenu1 = Named(new QMenu(this), "ElPopupMenu1");

    auto* top = new QHBoxLayout;
    top->addWidget(PageControl1, 1);
    top->addWidget(ElListBoxChosen);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonHelp);
    buttons->addWidget(ButtonOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(760, 420);

    connect(ChooseTextsButton, &QPushButton::clicked, this, [this] {
        if (OnChooseTexts)
            OnChooseTexts();
    });
    const std::pair<QComboBox*, TWizardBox> boxes[] = {{ElComboBoxSWs, TWizardBox::SearchWords},
                                                       {EditContextWord, TWizardBox::ContextWords},
                                                       {EditExcluded, TWizardBox::ExclusionWords}};
    // The pair's parts are copied into plain variables because lambdas cannot capture structured
    // bindings before C++20.
    for (const auto& [combo, which] : boxes) {
        const TWizardBox box = which;
        QComboBox* edit = combo;
        // Fires on each keystroke and also when the program sets the text, which is why BoxEdited
        // tests fRefreshing.
        connect(edit, &QComboBox::editTextChanged, this, [this, box](const QString& text) { BoxEdited(box, text); });
        // Fires on Enter or when the focus leaves, so the model can tidy the finished text without
        // disturbing the typing.
        connect(edit->lineEdit(), &QLineEdit::editingFinished, this, [this] { BoxLeft(); });
        // The menu is rebuilt for the box that was clicked just before it opens. The position
        // comes in the line edit's coordinates, while exec wants screen coordinates.
        connect(edit->lineEdit(), &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
            BuildPopup(edit->lineEdit());
            ElPopupMenu1->exec(edit->lineEdit()->mapToGlobal(at));
        });
    }
    // The row number itself goes to the model as the horizon choice, and Refresh uses LeftHorizon
    // as a row in return.
    connect(ListboxContextSpanL, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!fRefreshing)
            fModel.ListboxContextSpanClick(kHorizonLeft, row);
    });
    connect(ListboxContextSpanR, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!fRefreshing)
            fModel.ListboxContextSpanClick(kHorizonRight, row);
    });
    connect(ComboBoxStopContextProcessing, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!fRefreshing)
            fModel.Blocker = index;
    });
    connect(ElCheckBoxAutoLemma, &QCheckBox::toggled, this, [this](bool on) {
        if (!fRefreshing)
            fModel.AutoLemma = on;
    });
    const std::pair<QRadioButton*, TWizardRun> runs[] = {{RadioButtonOne, TWizardRun::One},
                                                         {RadioButtonTextBatch, TWizardRun::TextBatch},
                                                         {RadioButtonSWBatch, TWizardRun::SWBatch}};
    for (const auto& [radio, run] : runs) {
        const TWizardRun kind = run;
        connect(radio, &QRadioButton::toggled, this, [this, kind](bool on) {
            // A change of choice fires toggled twice, once for the button going off and once for
            // the one going on; only the latter names the new run.
            if (on && !fRefreshing)
                fModel.Run = kind;
        });
    }
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (!fRefreshing)
            fModel.PageControl1Change(static_cast<TWizardPage>(page));
    });
    connect(ButtonSWsFromFile, &QPushButton::clicked, this, [this] {
        // The edit has no change handler, so its text reaches the model only here and must be
        // copied before the click is handled. Refresh afterwards writes SWFileName back into the
        // edit.
        fModel.SWFileName = FromQString(ElFileNameEditSWs->text());
        fModel.ButtonSWsFromFileClick();
        Refresh();
    });
    connect(ButtonTagFileEdit, &QPushButton::clicked, this, [this] {
        const UnicodeString file = FromQString(ElFileNameEditSWs->text());
        // With no name in the edit, the user's folder is passed instead of an empty name.
        OpenInTextEditor(this, file.empty() ? GetUserReadWriteFolder() : file);
    });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(kWizardHelpTopic);
    });
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        // True closes the window; false keeps it open, and Refresh shows the state the model has
        // moved to.
        if (fModel.ButtonOKClick())
            close();
        else
            Refresh();
    });
}

void TFormStartWizardC::ShowWizard(TQBFileDetails* chosen) {
    // Set before FormShow, so the model prepares itself with the new files and not with those of
    // an earlier showing.
    fModel.ChosenFiles = chosen;
    // Refreshed here rather than on every show event, so that a page the user picked stays
    // when the window system shows the form again.
    fModel.FormShow();
    Refresh();
    show();
    // An already open window may lie behind others, where show alone would change nothing.
    raise();
    activateWindow();
}

// Every value of the enumeration named here leads to a box: ExclusionWords leaves the switch for
// the final return, which also gives any other value a result.
QComboBox* TFormStartWizardC::WordBox(TWizardBox box) const {
    switch (box) {
    case TWizardBox::SearchWords: return ElComboBoxSWs;
    case TWizardBox::ContextWords: return EditContextWord;
    case TWizardBox::ExclusionWords: break;
    }
    return EditExcluded;
}

void TFormStartWizardC::Refresh() {
    // Most setters below fire the signals that the constructor connected. Without the flag,
    // combo->clear() would reach EditChange with an empty text before box.Text is read, and the
    // typed words would be lost.
    fRefreshing = true;
    PageControl1->setCurrentIndex(static_cast<int>(fModel.ActivePage));
    LabelTexts->setText(ToQString(fModel.LabelTexts));
    ChooseTextsButton->setText(ToQString(fModel.ChooseTextsCaption));
    for (TWizardBox which : {TWizardBox::SearchWords, TWizardBox::ContextWords, TWizardBox::ExclusionWords}) {
        QComboBox* combo = WordBox(which);
        const TWizardWordBox& box = fModel.Box(which);
        combo->clear();
        for (const UnicodeString& entry : box.History)
            combo->addItem(ToQString(entry));
        // Must follow the filling, because the first item added to an empty box becomes its
        // current text. With the history "book*", "==New==" and the text "hotel", the edit shows
        // "book*" after the first addItem and "hotel" only after this line.
        combo->setEditText(ToQString(box.Text));
        combo->setEnabled(box.Enabled);
    }
    ListboxContextSpanL->setCurrentRow(fModel.LeftHorizon);
    ListboxContextSpanR->setCurrentRow(fModel.RightHorizon);
    ComboBoxStopContextProcessing->setCurrentIndex(fModel.Blocker);
    ElCheckBoxAutoLemma->setChecked(fModel.AutoLemma);
    ElFileNameEditSWs->setText(ToQString(fModel.SWFileName));
    ButtonSWsFromFile->setText(ToQString(fModel.SWFileButtonCaption));
    // Qt ignores switching off the checked button of an exclusive set, so the one set to true does
    // the work. Going from One to TextBatch, the first call has no effect and the second turns One
    // off.
    RadioButtonOne->setChecked(fModel.Run == TWizardRun::One);
    RadioButtonTextBatch->setChecked(fModel.Run == TWizardRun::TextBatch);
    RadioButtonSWBatch->setChecked(fModel.Run == TWizardRun::SWBatch);
    LabelMake1->setText(ToQString(fModel.LabelMake1));
    LabelMake1->setEnabled(fModel.LabelMake1Enabled);
    LabelBatch->setEnabled(fModel.LabelBatchEnabled);
    ButtonOK->setEnabled(fModel.OKEnabled);
    ShowChosen();
    // Cleared last; a return added above this line would leave the handlers deaf to the user.
    fRefreshing = false;
}

void TFormStartWizardC::ShowChosen() {
    ElListBoxChosen->clear();
    for (const UnicodeString& line : fModel.Chosen)
        ElListBoxChosen->addItem(ToQString(line));
}

// Passes a keystroke's new text to the model and redraws the chosen list only. A full Refresh here
// would rewrite the box being typed in and move its cursor to the end.
void TFormStartWizardC::BoxEdited(TWizardBox box, const QString& text) {
    if (fRefreshing)
        return;
    fModel.EditChange(box, FromQString(text));
    ShowChosen();
}

void TFormStartWizardC::BoxLeft() {
    if (fRefreshing)
        return;
    // EditExit may change the texts in the model, which is why the boxes are compared with it
    // next.
    fModel.EditExit();
    // Quoted tag marks show in the boxes.
    fRefreshing = true;
    // Only a box whose text differs is rewritten, so the cursor stays put in the others. The flag
    // is on meanwhile, so that the rewriting does not come back through BoxEdited as typing.
    for (TWizardBox which : {TWizardBox::SearchWords, TWizardBox::ContextWords, TWizardBox::ExclusionWords})
        if (WordBox(which)->currentText() != ToQString(fModel.Box(which).Text))
            WordBox(which)->setEditText(ToQString(fModel.Box(which).Text));
    fRefreshing = false;
    ShowChosen();
}

// Fills the shared menu for one line edit. The model prepares PopupItems in two steps, and each
// menu entry remembers its position there, so the items must not change between this call and the
// user's choice.
void TFormStartWizardC::BuildPopup(QLineEdit* target) {
    fModel.AddAnySingleCharsToPopupMenu();
    const QString clip = QApplication::clipboard()->text();
    // The model is told only whether the clipboard holds text, not the text itself.
    fModel.ElPopupMenu1Popup(!clip.isEmpty());
    // Deletes the entries of the last opening together with their connections, which still pointed
    // at the earlier target.
    ElPopupMenu1->clear();
    for (int32_t i = 0; i < static_cast<int32_t>(fModel.PopupItems.size()); ++i) {
        QAction* action = ElPopupMenu1->addAction(ToQString(fModel.PopupItems[static_cast<size_t>(i)].Caption));
        connect(action, &QAction::triggered, this, [this, target, i] {
            // The clipboard is read again at the moment of choice, so the text comes from its
            // content then and not from when the menu was built.
            const UnicodeString text = fModel.PasteTextOf(i, FromQString(QApplication::clipboard()->text()));
            if (target && !text.empty())
                target->insert(ToQString(text));
        });
    }
}

void TFormStartWizardC::dragEnterEvent(QDragEnterEvent* event) {
    // A drag without URLs, such as plain text, is not accepted here, so Qt sends the form no drop
    // for it.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormStartWizardC::dropEvent(QDropEvent* event) {
    std::vector<UnicodeString> names;
    // Only local files and folders count. A drop of one local file and one web address yields one
    // name; web addresses alone yield none, and the drop is left unaccepted with the model
    // untouched.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names.push_back(FromQString(url.toLocalFile()));
    if (names.empty())
        return;
    event->acceptProposedAction();
    fModel.AddDroppedTexts(names);
    // The added texts can affect more than the chosen list, so everything is redrawn.
    Refresh();
}

} // namespace phrasel

/*
 * Builds two dialogs and waits for the user in nested event loops, with fLoop pointing at the
 * running loop and null otherwise. In the search dialog, Setup hands a grid adapter to the
 * controller, ShowDialog copies the controller's state into the widgets, and OK copies the widgets
 * back into a choice and starts the search. The controller calls back through ShowHit and
 * WaitForAnswer; an answer button informs the controller first, and AnswerGiven then ends the
 * loop. The file-name dialog has no controller: Execute blocks until its loop is quit, and
 * fAccepted tells OK from the other ways out.
 */
#include "ui/search_replace_dialog.h"

#include <algorithm>
#include <exception>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "ui/language_font.h"
#include "ui/qt_strings.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

// The most texts a search or replace combo remembers.
constexpr int kRememberedTexts = 20;

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // In a dialog an auto-default button takes over Enter while it has the focus; with this off,
    // the button made default in AddOKCancelHelp keeps that key.
    b->setAutoDefault(false);
    return b;
}

// The row of OK (the default button), Cancel and Help at the right.
void AddOKCancelHelp(QWidget* form, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel, QPushButton*& help) {
    // The new buttons go back through the reference parameters, so each form keeps them in its own
    // members and must connect them itself.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok = Button(form, "BtnOK", QStringLiteral("OK"));
    ok->setDefault(true);
    cancel = Button(form, "BtnCancel", QStringLiteral("Cancel"));
    help = Button(form, "BtnHelp", QStringLiteral("Help"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    layout->addLayout(buttons);
}

} // namespace

// ---- TSearchReplaceDlg --------------------------------------------------------------------------------

TSearchReplaceDlg::TSearchReplaceDlg(QWidget* parent) : TTMSStylableForm(parent, Qt::Window) {
    setObjectName(QStringLiteral("SearchReplaceDlg"));
    setWindowTitle(QStringLiteral("Search & Replace"));
    // The controller shows hits and waits for answers through this object, so the view must be set
    // before a search can start.
    fController.SetView(this);
    fController.SetOwnerForm(this);

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Search for"), this), 0, 0);
    ComboSearchFor = new QComboBox(this);
    ComboSearchFor->setObjectName(QStringLiteral("ComboSearchFor"));
    ComboSearchFor->setEditable(true);
    // Qt must not add typed text by itself on Enter; RememberText decides the order, the
    // duplicates and the length of the list.
    ComboSearchFor->setInsertPolicy(QComboBox::NoInsert);
    ComboSearchFor->setMinimumWidth(260);
    fields->addWidget(ComboSearchFor, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Search column"), this), 1, 0);
    ListSearchColumn = new QComboBox(this);
    ListSearchColumn->setObjectName(QStringLiteral("ListSearchColumn"));
    fields->addWidget(ListSearchColumn, 1, 1);
    LabelReplaceWith = new QLabel(QStringLiteral("Replace with"), this);
    fields->addWidget(LabelReplaceWith, 2, 0);
    ComboReplaceWith = new QComboBox(this);
    ComboReplaceWith->setObjectName(QStringLiteral("ComboReplaceWith"));
    ComboReplaceWith->setEditable(true);
    ComboReplaceWith->setInsertPolicy(QComboBox::NoInsert);
    fields->addWidget(ComboReplaceWith, 2, 1);
    CheckConfirmEach = new QCheckBox(QStringLiteral("Confirm each"), this);
    CheckConfirmEach->setObjectName(QStringLiteral("CheckConfirmEach"));
    fields->addWidget(CheckConfirmEach, 3, 1);
    fields->setColumnStretch(1, 1);
    layout->addLayout(fields);

    EditContext = new QPlainTextEdit(this);
    EditContext->setObjectName(QStringLiteral("EditContext"));
    EditContext->setReadOnly(true);
    EditReplacement = new QLineEdit(this);
    EditReplacement->setObjectName(QStringLiteral("EditReplacement"));
    // The context stands 2 pixels above the replacement.
    auto* edits = new QVBoxLayout;
    edits->setSpacing(2);
    edits->addWidget(EditContext, 1);
    edits->addWidget(EditReplacement);
    layout->addLayout(edits, 1);

    auto* answers = new QHBoxLayout;
    BtnYes = Button(this, "BtnYes", QStringLiteral("Yes"));
    BtnSkip = Button(this, "BtnSkip", QStringLiteral("Skip"));
    BtnYesAll = Button(this, "BtnYesAll", QStringLiteral("yes All"));
    BtnSkipAll = Button(this, "BtnSkipAll", QStringLiteral("skip All"));
    for (QPushButton* b : {BtnYes, BtnSkip, BtnYesAll, BtnSkipAll})
        answers->addWidget(b);
    answers->addStretch(1);
    layout->addLayout(answers);
    AddOKCancelHelp(this, layout, BtnOK, BtnCancel, BtnHelp);
    // No hit is waiting yet. WaitForAnswer enables these four buttons just for as long as it
    // waits.
    SetAnswerButtonsEnabled(false);
    resize(440, 300);

    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(BtnYes, &QPushButton::clicked, this, [this] { BtnYesClick(); });
    connect(BtnSkip, &QPushButton::clicked, this, [this] { BtnSkipClick(); });
    connect(BtnYesAll, &QPushButton::clicked, this, [this] { BtnYesAllClick(); });
    connect(BtnSkipAll, &QPushButton::clicked, this, [this] { BtnSkipAllClick(); });
    // OnHelp is looked up at the click, not at connection, because it can be set after the dialog
    // is built.
    connect(BtnHelp, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(fController.HelpContext());
    });
    // The activated signal comes from a choice by the user, not from setCurrentIndex or a refill,
    // so FillControls does not set off ChooseSearchText. Enter in the line edit is connected as
    // well, for typed text that is not in the list.
    connect(ComboSearchFor, qOverload<int>(&QComboBox::activated), this, [this](int) { ChooseSearchText(); });
    connect(ComboSearchFor->lineEdit(), &QLineEdit::returnPressed, this, [this] { ChooseSearchText(); });
}

TSearchReplaceDlg::~TSearchReplaceDlg() = default;

void TSearchReplaceDlg::Setup(bool replacing_too, std::unique_ptr<TSearchReplaceGrid> grid,
                              TOnReplacementWanted OnReplace) {
    // The controller still uses the old adapter while it searches, so nothing may be exchanged
    // now; the adapter passed in is then freed on return.
    if (fController.SearchRunning())
        return;
    EditContext->clear();
    EditReplacement->clear();
    // The order matters: the controller gets the new adapter's address first, and only then does
    // the assignment to fGrid free the old adapter. The other way round, the controller would hold
    // a freed pointer for a while.
    fController.Setup(replacing_too, grid.get(), std::move(OnReplace));
    fGrid = std::move(grid);
}

void TSearchReplaceDlg::FillControls() {
    // The state is kept in fShown because BtnOKClick later needs to know whether this showing was
    // for replacing.
    fShown = fController.Show();
    const bool replacing = fShown.replacing;
    setWindowTitle(ToQString(fShown.caption));
    BtnOK->setVisible(true);
    // Replacing: the context is one line just above the replacement edit; searching only, it is
    // word-wrapped and takes the room of the replacement controls.
    LabelReplaceWith->setVisible(replacing);
    ComboReplaceWith->setVisible(replacing);
    CheckConfirmEach->setVisible(replacing);
    EditReplacement->setVisible(replacing);
    BtnYes->setVisible(replacing);
    BtnYesAll->setVisible(replacing);
    EditContext->setLineWrapMode(replacing ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    EditContext->setHorizontalScrollBarPolicy(replacing ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    EditContext->setVerticalScrollBarPolicy(replacing ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (replacing) {
        // One line of text inside the frame and the document's margins.
        const int margin = static_cast<int>(EditContext->document()->documentMargin());
        // With a line spacing of 16, a margin of 4 and a frame of 1, the height is 16 + 8 + 2 = 26
        // pixels.
        EditContext->setFixedHeight(EditContext->fontMetrics().lineSpacing() + 2 * margin +
                                    2 * EditContext->frameWidth());
    } else {
        // setFixedHeight sets both the minimum and the maximum, so both must be released;
        // otherwise a plain search after a replacement would keep the one-line height.
        EditContext->setMinimumHeight(0);
        EditContext->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    ListSearchColumn->clear();
    for (const TSearchPart& part : fShown.parts)
        ListSearchColumn->addItem(ToQString(part.caption), part.number);
    // selected_part is a position in parts, which matches the combo row because the rows were
    // added in that order. BtnOKClick hands a row back in the same way, not the part number stored
    // as item data.
    ListSearchColumn->setCurrentIndex(fShown.selected_part);
    if (!fShown.search_text.empty())
        RememberText(ComboSearchFor, ToQString(fShown.search_text));
    // Set after RememberText, since moving entries in an editable combo can change its edit text.
    // This also clears the edit when the search text is empty.
    ComboSearchFor->setEditText(ToQString(fShown.search_text));
    if (!fShown.replace_text.empty())
        RememberText(ComboReplaceWith, ToQString(fShown.replace_text));
    ComboReplaceWith->setEditText(ToQString(fShown.replace_text));
    CheckConfirmEach->setChecked(fShown.confirm_each);
    BtnHelp->setVisible(static_cast<bool>(OnHelp));
}

void TSearchReplaceDlg::ShowDialog() {
    FillControls();
    // FillControls has just shown or hidden the replacement controls, so the size is worked out
    // again before the position is taken from it.
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        // QRect::right() is left + width - 1, hence the + 1. On a screen 1920 wide starting at 0,
        // a window 460 wide goes to x = 1919 + 1 - 460 - 10 = 1450. The title bar height is taken
        // off separately because the frame is not known before the window is first shown.
        move(area.right() + 1 - frameGeometry().width() - 10,
             area.bottom() + 1 - frameGeometry().height() - caption - 10);
    }
    show();
    raise();
    ComboSearchFor->setFocus();
}

void TSearchReplaceDlg::RememberText(QComboBox* combo, const QString& text) {
    // Moves the text to the front without doubling it: with a, b, c in the list, c is found at 2,
    // removed and put at 0, giving c, a, b. The comparison is exact and case-sensitive, so "Word"
    // and "word" are two entries. A text already in front changes nothing.
    const int at = combo->findText(text);
    if (at == 0)
        return;
    if (at > 0)
        combo->removeItem(at);
    combo->insertItem(0, text);
    // A new text on a full list makes 21 entries, and the oldest one at the end is dropped.
    while (combo->count() > kRememberedTexts)
        combo->removeItem(combo->count() - 1);
}

void TSearchReplaceDlg::ChooseSearchText() {
    // Copied before the list changes, because RememberText can alter the edit text; the copy is
    // written back afterwards.
    const QString text = ComboSearchFor->currentText();
    if (text.isEmpty())
        return;
    RememberText(ComboSearchFor, text);
    ComboSearchFor->setEditText(text);
    fController.ChooseSearchText(FromQString(text));
}

void TSearchReplaceDlg::BtnOKClick() {
    // All controls are read before any list is reordered, so the choice holds what the user saw
    // when pressing OK.
    TSearchReplaceChoice choice;
    choice.search_text = FromQString(ComboSearchFor->currentText());
    choice.replace_text = FromQString(ComboReplaceWith->currentText());
    choice.confirm_each = CheckConfirmEach->isChecked();
    choice.part_index = ListSearchColumn->currentIndex();
    if (!choice.search_text.empty())
        RememberText(ComboSearchFor, ToQString(choice.search_text));
    ComboSearchFor->setEditText(ToQString(choice.search_text));
    if (fShown.replacing && !choice.replace_text.empty()) {
        RememberText(ComboReplaceWith, ToQString(choice.replace_text));
        ComboReplaceWith->setEditText(ToQString(choice.replace_text));
    }
    // Taken before the call, because OK can run a whole search with waits of its own. Only a wait
    // that was already open when OK was pressed has to be ended here.
    const bool stepping = Waiting();
    try {
        // Exceptions are caught here so that they do not travel through Qt's event handling, which
        // does not support that.
        fController.OK(choice);
    } catch (const std::exception& e) {
        // A failed search ends the run; the user is told why.
        TDialogRequest request;
        request.Owner = this;
        request.Type = TMsgDlgType::Error;
        request.Text = UTF8ToUnicode(e.what());
        FormCentredMessageDlg(request);
    }
    if (stepping)
        AnswerGiven();
    // The setting can differ from the box after the run, so the box is brought back in line with
    // it.
    CheckConfirmEach->setChecked(autosearch_confirm());
}

void TSearchReplaceDlg::BtnYesClick() {
    // The user may have edited the proposed replacement, so the text must reach the controller
    // before Yes does.
    fController.SetReplacementText(FromQString(EditReplacement->text()));
    fController.Yes();
    AnswerGiven();
}

void TSearchReplaceDlg::BtnSkipClick() {
    fController.Skip();
    AnswerGiven();
}

void TSearchReplaceDlg::BtnYesAllClick() {
    fController.SetReplacementText(FromQString(EditReplacement->text()));
    fController.YesAll();
    // Answering for all the remaining hits means no more single confirmations, and the box shows
    // that at once.
    CheckConfirmEach->setChecked(false);
    AnswerGiven();
}

void TSearchReplaceDlg::BtnSkipAllClick() {
    fController.SkipAll();
    AnswerGiven();
}

void TSearchReplaceDlg::BtnCancelClick() {
    fController.Cancel();
    AnswerGiven();
}

void TSearchReplaceDlg::AnswerGiven() {
    // Must follow the call to the controller, since ButtonPressed is what allows the loop to end.
    // Without a waiting hit, fLoop is null and nothing happens.
    if (fLoop != nullptr && fController.ButtonPressed())
        fLoop->quit();
}

void TSearchReplaceDlg::SetOKEnabled(bool enabled) {
    BtnOK->setEnabled(enabled);
}

void TSearchReplaceDlg::SetAnswerButtonsEnabled(bool enabled) {
    for (QPushButton* b : {BtnYes, BtnSkip, BtnYesAll, BtnSkipAll})
        b->setEnabled(enabled);
}

void TSearchReplaceDlg::ShowHit(const TSearchHitDisplay& hit) {
    EditContext->setPlainText(ToQString(hit.context));
    QTextCursor cursor = EditContext->textCursor();
    // The first call puts both anchor and cursor at the start, the second moves only the cursor. A
    // hit at 6 with length 3 gives anchor 6 and cursor 9, so characters 6 to 8 are selected; start
    // counts from 0.
    cursor.setPosition(hit.start);
    cursor.setPosition(hit.start + hit.length, QTextCursor::KeepAnchor);
    EditContext->setTextCursor(cursor);
    EditContext->ensureCursorVisible();
    // A single line is scrolled so that the hit stands in the middle.
    if (EditContext->lineWrapMode() == QPlainTextEdit::NoWrap) {
        QScrollBar* bar = EditContext->horizontalScrollBar();
        QTextCursor at_start = cursor;
        at_start.setPosition(hit.start);
        // cursorRect is relative to the visible part, so the current scroll value is added to get
        // the position within the whole line.
        const int hit_x = EditContext->cursorRect(at_start).left() + bar->value();
        // Leaves a third of the width before the hit: at 900 in a viewport 300 wide, the bar goes
        // to 900 - 100 = 800. Near the start of the line the difference would be negative and is
        // held at 0.
        bar->setValue(std::max(0, hit_x - EditContext->viewport()->width() / 3));
    }
    if (hit.replacing) {
        EditReplacement->setText(ToQString(hit.replaced));
        EditReplacement->setSelection(hit.replaced_start, hit.replaced_length);
        // The focus goes to the replacement so that it can be corrected before Yes; a plain search
        // puts it in the context instead.
        EditReplacement->setFocus();
    } else {
        EditContext->setFocus();
    }
    raise();
}

void TSearchReplaceDlg::WaitForAnswer(TSearchReplaceController& controller) {
    // A hidden window could never be answered, and a second wait inside the first would overwrite
    // fLoop, so both return at once.
    if (!isVisible() || fLoop != nullptr)
        return;
    QEventLoop loop;
    fLoop = &loop;
    SetAnswerButtonsEnabled(true);
    // A quit() before exec() has no effect, so a press already recorded must skip the loop or the
    // wait would not end.
    if (!controller.ButtonPressed())
        loop.exec();
    // The loop is a local variable; the pointer must be cleared before it goes out of scope, and
    // Waiting() reads it too.
    fLoop = nullptr;
    SetAnswerButtonsEnabled(false);
}

void TSearchReplaceDlg::closeEvent(QCloseEvent* event) {
    // The controller hears of the close before the window hides, so it already knows when
    // hideEvent releases the waiting search.
    fController.CloseWindow();
    TTMSStylableForm::closeEvent(event);
}

void TSearchReplaceDlg::hideEvent(QHideEvent* event) {
    // Quits without asking ButtonPressed: once hidden, the window offers no button that could end
    // the wait.
    if (fLoop != nullptr)
        fLoop->quit();
    TTMSStylableForm::hideEvent(event);
}

// ---- TFormSearchAndReplaceFilename ------------------------------------------------------------------

TFormSearchAndReplaceFilename::TFormSearchAndReplaceFilename(QWidget* parent)
    : TTMSStylableForm(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("FormSearchAndReplaceFilename"));
    setWindowTitle(QStringLiteral("Search and Replace -- filenames"));
    // Execute uses show() with its own loop, so it is this setting that blocks the program's other
    // windows.
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    LabelPath = new QLabel(QStringLiteral("path"), this);
    LabelPath->setObjectName(QStringLiteral("LabelPath"));
    EditPath = new QLineEdit(this);
    EditPath->setObjectName(QStringLiteral("EditPath"));
    EditPath->setMinimumWidth(320);
    LabelPath->setBuddy(EditPath);
    LabelReplacement = new QLabel(QStringLiteral("replacement"), this);
    EditReplacement = new QLineEdit(this);
    EditReplacement->setObjectName(QStringLiteral("EditReplacement"));
    LabelReplacement->setBuddy(EditReplacement);
    fields->addWidget(LabelPath, 0, 0);
    fields->addWidget(EditPath, 0, 1);
    fields->addWidget(LabelReplacement, 1, 0);
    fields->addWidget(EditReplacement, 1, 1);
    fields->setColumnStretch(1, 1);
    layout->addLayout(fields);

    RadioGroupWithin = new QGroupBox(QStringLiteral("replacement within"), this);
    RadioGroupWithin->setObjectName(QStringLiteral("RadioGroupWithin"));
    auto* group = new QVBoxLayout(RadioGroupWithin);
    RadioPathOnly = new QRadioButton(QStringLiteral("the path only"), RadioGroupWithin);
    RadioPathOnly->setObjectName(QStringLiteral("RadioPathOnly"));
    RadioFilenameOnly = new QRadioButton(QStringLiteral("the filename only"), RadioGroupWithin);
    RadioFilenameOnly->setObjectName(QStringLiteral("RadioFilenameOnly"));
    // Set before toggled is connected, so the label gets its first text from the UpdateLabel call
    // at the end.
    RadioPathOnly->setChecked(true);
    group->addWidget(RadioPathOnly);
    group->addWidget(RadioFilenameOnly);
    layout->addWidget(RadioGroupWithin);

    AddOKCancelHelp(this, layout, BtnOK, BtnCancel, BtnHelp);

    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(BtnHelp, &QPushButton::clicked, this, [this] {
        if (OnHelp)
            OnHelp(kSearchReplaceHelpContext);
    });
    // The two radio buttons share a parent and exclude each other, so one signal covers a change
    // in either direction.
    connect(RadioPathOnly, &QRadioButton::toggled, this, [this](bool) { UpdateLabel(); });
    connect(EditPath, &QLineEdit::returnPressed, this, [this] { BtnOKClick(); });
    // The names may be in the text language's script.
    textsett_rec32 settings;
    GetTextSettings(settings);
    ApplyLanguageFontToComponents(this, LanguageFontOf(settings), StyleFontColour(CurrentTMSStyle()));
    UpdateLabel();
}

TFormSearchAndReplaceFilename::~TFormSearchAndReplaceFilename() = default;

void TFormSearchAndReplaceFilename::UpdateLabel() {
    UnicodeStringView text = _QBPathToTheFile;
    // A disabled group offers no choice between path and name, so the label then speaks of both,
    // whichever button is checked.
    if (!RadioGroupWithin->isEnabled())
        text = _QBPathAndFilename;
    else if (RadioFilenameOnly->isChecked())
        text = _QBFilename;
    LabelPath->setText(ToQString(text));
}

bool TFormSearchAndReplaceFilename::Execute(TFilenameReplaceChoice& choice) {
    // Cleared on each run, so an earlier OK cannot count for this one.
    fAccepted = false;
    BtnHelp->setVisible(static_cast<bool>(OnHelp));
    show();
    QEventLoop loop;
    fLoop = &loop;
    if (isVisible())
        loop.exec();
    fLoop = nullptr;
    // hide() does not pass through closeEvent, so fAccepted keeps the value the button gave it.
    hide();
    if (!fAccepted)
        return false;
    // Reached only after OK; on any other way out the caller's choice stays untouched. An empty
    // search text is passed on as it is.
    choice.search = FromQString(EditPath->text());
    choice.replacement = FromQString(EditReplacement->text());
    choice.within_path_only = !RadioFilenameOnly->isChecked();
    return true;
}

void TFormSearchAndReplaceFilename::BtnOKClick() {
    fAccepted = true;
    if (fLoop != nullptr)
        fLoop->quit();
}

void TFormSearchAndReplaceFilename::BtnCancelClick() {
    fAccepted = false;
    if (fLoop != nullptr)
        fLoop->quit();
}

void TFormSearchAndReplaceFilename::showEvent(QShowEvent* event) {
    // Repeated at each showing, in case the group was enabled or disabled since the last one.
    UpdateLabel();
    EditPath->setFocus();
    TTMSStylableForm::showEvent(event);
}

void TFormSearchAndReplaceFilename::closeEvent(QCloseEvent* event) {
    // Closing by the title bar counts as Cancel.
    fAccepted = false;
    if (fLoop != nullptr)
        fLoop->quit();
    TTMSStylableForm::closeEvent(event);
}

} // namespace phrasel

#pragma once
// The steps of a session in the main window that its pictures, its test and its benchmark take
// alike: a modal window or the save-as dialog answered as soon as it shows, the run of "time"
// with a context word started through the getting-started window or as its Start starts it, and
// the sort dialog answered with L1, then R1.

#include <functional>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/main_window.h"
#include "app/sort_dialog.h"
#include "app/start_wizard_form.h"
#include "engine/conc_lines.h"
#include "grid/grid_export.h"
#include "platform/settings_library.h"
#include "text/search_words.h"

namespace phrasel::session_steps {

// The save-as dialog answered at once, as a user answers it: every row, the columns from
// first_column on, the file and the format given.
class TAnsweredSaveAs : public TSaveAsChoicesPort {
public:
    bool ChooseSaveAs(const TSaveAsSetup& setup, TSaveAsChoices& choices) override {
        ++shown;
        choices.FileName = file;
        choices.SaveFormat = format;
        choices.FirstColumn = first_column;
        choices.LastColumn = setup.ColCount - 1;
        choices.FirstRow = 0;
        choices.LastRow = setup.RowCount - 1;
        return true;
    }
    UnicodeString file;
    TGridExportFormat format = TGridExportFormat::Text;
    int32_t first_column = 0;
    int32_t shown = 0;
};

// Runs action on the modal window of type T once it is shown (looked for every 10 ms, 5 s at
// most; answers nothing after that).
template <class T> void WhenModal(std::function<void(T&)> action) {
    auto* timer = new QTimer(QCoreApplication::instance());
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, action] {
        T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (modal || ++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            if (modal)
                action(*modal);
        }
    });
    timer->start(10);
}

// The search word and the context word (kept in the caller's items) run over the window's chosen
// texts as the getting-started window's Start runs them: its choices kept in the concordance
// settings (a context word switches the context test on), then its start message. True when
// the run made lines.
inline bool StartRunWithContextWord(TFormPhrasel& window, TSearchWordItems& words, TContextWordItems& context,
                                    UnicodeStringView search_word, UnicodeStringView context_word) {
    words.Clear();
    context.Clear();
    if (!words.AddASearchWord(search_word) || !context.AddASearchWord(context_word))
        return false;
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    settings.Setcontext_flag(1);
    settings.Setcontext_words(context_word);
    SetConcSaveRec(settings);
    TRunWizardItems items;
    items.SearchWordItems = &words;
    items.ContextWordItems = &context;
    window.Runs().SetWizardItems(items);
    return window.Runs().StartRun(0, kConcordanceListType) && window.Document() != nullptr;
}

// File > New shows the getting-started window over the texts chosen; the search word and the
// context word are typed into its boxes, before_ok (when given) sees it so, then OK starts the run.
// True when the run made a document.
inline bool RunThroughGettingStarted(TFormPhrasel& window, const QString& search_word, const QString& context_word,
                                     const std::function<void(TFormStartWizardC&)>& before_ok = {}) {
    window.HandleMenuCommand(8);
    QApplication::processEvents();
    TFormStartWizardC& wizard = window.StartWizard();
    if (!wizard.isVisible())
        return false;
    wizard.PageControl1->setCurrentIndex(1);
    wizard.ElComboBoxSWs->setEditText(search_word);
    wizard.EditContextWord->setEditText(context_word);
    QApplication::processEvents();
    if (before_ok)
        before_ok(wizard);
    wizard.ButtonOK->click();
    // The start message is posted: the run starts once the wizard has closed.
    QApplication::processEvents();
    return window.Document() != nullptr;
}

// "Concordance Sort" set to the word at L1 (ascending), tied by the word at R1 (ascending), its
// first page shown again; before_ok (when given) sees it so, then OK is clicked.
inline void AnswerSortOnL1ThenR1(TConcSortForm& form, const std::function<void(TConcSortForm&)>& before_ok = {}) {
    form.PageControl1->setCurrentIndex(0);
    form.SortLB[0]->setCurrentRow(kConcSortWordL5 + 4);
    form.CheckBoxAscending[0]->setChecked(true);
    form.PageControl1->setCurrentIndex(1);
    form.TieCheck1->setChecked(true);
    form.SortLB[1]->setCurrentRow(kConcSortWordL5 + 6);
    form.CheckBoxAscending[1]->setChecked(true);
    form.TieCheck2->setChecked(false);
    form.PageControl1->setCurrentIndex(0);
    QApplication::processEvents();
    if (before_ok)
        before_ok(form);
    form.BtnOK->click();
}

// The save dialog answered with a file name, typed into its name box as a user types it (the box
// may still be filled with the proposed name while the dialog settles), then Save.
inline void AnswerSaveDialog(QFileDialog& dialog, const QString& file_name,
                             const std::function<void(QFileDialog&)>& before_save = {}) {
    dialog.selectFile(file_name);
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(file_name);
    QApplication::processEvents();
    if (before_save)
        before_save(dialog);
    QMetaObject::invokeMethod(&dialog, "accept");
}

} // namespace phrasel::session_steps

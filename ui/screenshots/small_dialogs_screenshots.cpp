// The small grid dialogs as a user meets them: Delete If over a concordance's columns, the
// language choice with a few favourites, the forms of a lemma, and the set-column editor with its
// history and with a colour dragged onto its value box.

#include "ui/screenshots/small_dialogs_screenshots.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "framework/headings.h"
#include "framework/result_list.h"
#include "platform/files.h"
#include "ui/small_grid_dialog_routines.h"
#include "ui/visual_styles.h"

namespace phrasel {

using TSave = std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>;

// The form is only borrowed: it is moved into a temporary frame, pictured, and given back to its
// old parent with its old window flags, so the caller can show or save it again.
bool SaveFramed(QWidget& form, const std::filesystem::path& out, const std::string& name,
                const TSave& save, bool keep_size) {
    // Read before the form joins the layout, which is free to resize it.
    const QSize size = form.size();
    QWidget framed;
    framed.setObjectName(QStringLiteral("framedBox"));
    framed.setStyleSheet(QStringLiteral("QWidget#framedBox { border: 1px solid #909090; }"));
    auto* layout = new QVBoxLayout(&framed);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* title = new QLabel(form.windowTitle(), &framed);
    title->setStyleSheet(QStringLiteral("background: #d8d8d8; padding: 4px; font-weight: bold;"));
    layout->addWidget(title);
    QWidget* old_parent = form.parentWidget();
    const Qt::WindowFlags old_flags = form.windowFlags();
    form.setParent(&framed, Qt::Widget);
    layout->addWidget(&form);
    // A fixed size makes the layout give the form exactly the size it came with, for instance 480
    // by 220 for the lemma window.
    if (keep_size)
        form.setFixedSize(size);
    form.show();
    framed.show();
    // Sent directly, so anything the form does on activation is finished before the picture is
    // taken.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
    const bool ok = save(framed, out, name);
    // The form must leave before framed goes out of scope, because a QWidget deletes its children
    // and would take the caller's form with it.
    layout->removeWidget(&form);
    form.hide();
    form.setParent(old_parent, old_flags);
    // setFixedSize set both the minimum and the maximum, so both are opened again; otherwise the
    // form would stay locked at that size after the picture.
    if (keep_size) {
        form.setMinimumSize(0, 0);
        form.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    return ok;
}

bool RenderSmallGridDialogs(const std::filesystem::path& out, const TSave& save) {
    SetCurrentTMSStyle(14);
    TSmallGridDialogs dialogs;
    dialogs.OnHelp = [](int32_t) {};
    dialogs.OnPrintText = [](UnicodeStringView, UnicodeStringView) {};
    // A history of its own, so that no real one is read.
    const std::filesystem::path history = out / "small-dialogs-history";
    // The error_code overloads report failure here instead of throwing, and the run carries on
    // without the folder.
    std::error_code error;
    std::filesystem::create_directories(history, error);
    dialogs.HistoryFolder = UnicodeFromPath(history);
    WriteFileAtomically(UnicodeFromPath(history / "set_history.txt"),
                        SetHistoryBytes({u"noun", u"verb", u"adjective", u"proper name"}));
    bool ok = true;

    TQBBaseList list(EntriesClassOf<TQBBaseListObject>(), 0, true, 1252, 0x0409, 10, 0);
    list.SetGridHeadings(MakeDefaultGridHeaderList(10));
    TFormDeleteIf& delete_if = dialogs.DeleteIf();
    delete_if.SetTheHeaders(1, &list);
    // The save stands left of the && here and below, so one failed picture makes the result false
    // without skipping the later ones.
    ok = SaveFramed(delete_if, out, "delete-if-dialog", save) && ok;

    TFormLangChange& language = dialogs.LangChange();
    language.SetAlternatives(u"English\tFrench\tGerman\tPortuguese\tSpanish", u"French");
    language.SetCurrentLangTo(u"English");
    ok = SaveFramed(language, out, "language-change-dialog", save) && ok;
    // The current language, Polish, is not among the two tab-separated alternatives, unlike the
    // first picture, where English is in the list.
    language.SetAlternatives(u"English\tGerman", u"Polish");
    language.SetCurrentLangTo(u"Polish");
    ok = SaveFramed(language, out, "language-change-dialog-no-choice", save) && ok;

    TFormLemmaShower& lemmas = dialogs.LemmaShower();
    lemmas.setWindowTitle(QStringLiteral("Lemma forms: GO"));
    lemmas.SetTheHeaders({{u"Form", 150}, {u"Frequency", 500}});
    lemmas.SetLines({u"went\t977", u"go\t1,204", u"going\t845", u"goes\t312", u"gone\t211"});
    lemmas.resize(480, 220);
    lemmas.ListBox->HeaderSectionClicked(0);
    ok = SaveFramed(lemmas, out, "lemma-forms-window", save, true) && ok;

    TFormSetColumnEdit& editor = dialogs.SetColumnEdit();
    editor.ClearColourChanged();
    editor.ComboValue->setEditText(QStringLiteral("noun"));
    ok = SaveFramed(editor, out, "set-column-editor", save, true) && ok;
    // The same editor serves both pictures, so the colour is dropped only after the first is
    // saved, and the typed "noun" is emptied before the second.
    editor.DropColour(2);
    editor.ComboValue->setEditText(QString());
    ok = SaveFramed(editor, out, "set-column-editor-colour", save, true) && ok;
    std::filesystem::remove_all(history, error);
    return ok;
}

} // namespace phrasel

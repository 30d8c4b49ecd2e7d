// The columns window over the standard headings of a concordance, one PNG a page. The window is
// shown inside a frame with its caption drawn above it as a title bar (the pictures have no window
// frame).

#include "ui/screenshots/columns_screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "framework/headings.h"
#include "grid/columns_model.h"
#include "grid/result_grid.h"
#include "ui/columns_dialog.h"
#include "ui/qt_strings.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

// Shows the columns form over one made-up set of headings, once for each entry in a table of
// shots, and hands each framed form to the caller's save. The headings are built once and shared,
// while the frame, title and form are new for each shot, so a selection or typed formula does not
// carry over. Within a shot the details are assigned first, then the heading is selected and the
// lists are rebuilt, and last come the formula and the page. A failed save makes the result false
// but the remaining shots are still taken.
constexpr TListType kConcordanceListType = 10;

// The concordance's standard headings with a hidden one, a formula column and a set column added.
TGrid_header_array SampleHeadings() {
    TGrid_header_array headings;
    MakeStandardHeadings(kConcordanceListType, headings);
    // Hiding a heading takes two changes here: the visible flag is cleared and the width is
    // negated, so 64 would become -64. The size test keeps index 4 in range.
    if (headings.size() > 4) {
        headings[4].Setvisible(false);
        headings[4].Setwidth(static_cast<int16_t>(-headings[4].width()));
    }
    // The copy keeps the last heading's value in every field not set below. back() needs at least
    // one standard heading.
    grid_head_type32 formula = headings.back();
    formula.Setextra_computed(true);
    formula.Setextra_column_kind(0);
    formula.Setnumeric(true);
    formula.Setdecimals(2);
    formula.Setalignment(kAlignRight);
    formula.Setwidth(96);
    formula.Setvisible(true);
    // Read before push_back, so the number equals the index the new heading gets: with 12 headings
    // the formula gets 12 and the set column 13.
    formula.Setoriginal_column(static_cast<int16_t>(headings.size()));
    formula.caption = u"rel(\"#3\") * 100";
    headings.push_back(formula);
    grid_head_type32 set = formula;
    set.Setextra_column_kind(1);
    set.Setnumeric(false);
    set.Setoriginal_column(static_cast<int16_t>(headings.size()));
    set.caption = u"Set 1";
    headings.push_back(set);
    return headings;
}

// Computed columns are passed over so that the formula column added by SampleHeadings is not
// picked. The search starts at index 1, which is also the answer when nothing matches.
int32_t FirstNumeric(const TGrid_header_array& headings) {
    for (size_t i = 1; i < headings.size(); ++i)
        if (headings[i].numeric() && !headings[i].extra_computed())
            return static_cast<int32_t>(i);
    return 1;
}

} // namespace

bool RenderColumnsDialog(const std::filesystem::path& out,
                         const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(kConcordanceListType, 0, nullptr);
    const TGrid_header_array headings = SampleHeadings();
    struct TShot {
        const char* name;
        int page;
        int32_t heading;
        const char16_t* formula;
    };
    const TShot shots[] = {
        {"columns-dialog-layout", 0, 1, nullptr},
        {"columns-dialog-layout-numeric", 0, FirstNumeric(headings), nullptr},
        {"columns-dialog-computed-data", 1, 1, u"rel(\"#3\") +( 2 * pi )"},
        {"columns-dialog-set-column", 2, 1, nullptr},
    };
    bool ok = true;
    for (const TShot& shot : shots) {
        QWidget framed;
        framed.setObjectName(QStringLiteral("framedBox"));
        // The selector names the object, so the border is not repeated on the child widgets. The
        // margins of 1 leave room for it.
        framed.setStyleSheet(QStringLiteral("QWidget#framedBox { border: 1px solid #909090; }"));
        auto* layout = new QVBoxLayout(&framed);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
        // Made without a parent; setParent below gives it to framed, which deletes it at the end
        // of the pass.
        auto* form = new TFormColumns;
        form->SetSetColumnPageShown(true);
        form->AssignDetails(&grid, nullptr, nullptr, headings, TMeasurementUnits::Inches, kConcordanceListType);
        form->CheckAddDeleteSetColDisplay();
        form->Model().Select({shot.heading}, shot.heading);
        form->RebuildLists();
        if (shot.formula != nullptr)
            form->FormulaCombo->setEditText(ToQString(shot.formula));
        form->PageControl->setCurrentIndex(shot.page);
        if (shot.page == 1 && form->YourDataList->count() > 0)
            form->YourDataList->setCurrentRow(0);
        if (shot.page == 2 && form->SetColumnList->count() > 0)
            form->SetColumnList->setCurrentRow(0);
        auto* title = new QLabel(form->windowTitle(), &framed);
        title->setStyleSheet(QStringLiteral("background: #d8d8d8; padding: 4px; font-weight: bold;"));
        layout->addWidget(title);
        // Drops the top-level window type, so the form sits in the frame's layout as a child.
        form->setWindowFlags(Qt::Widget);
        form->setParent(&framed);
        layout->addWidget(form);
        framed.show();
        // sendEvent delivers at once, so the form has handled its activation before save runs,
        // whether or not the platform activates the frame.
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(form, &activate);
        ok = save(framed, out, shot.name) && ok;
    }
    return ok;
}

} // namespace phrasel

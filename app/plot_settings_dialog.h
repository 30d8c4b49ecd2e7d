#pragma once
// "Plot Settings" (TConcPlottingDlg): the window over TPlotSettingsModel
// (shell/plot_settings_model.h). Two group boxes, "Files" and "Search-words", each hold the list
// of what is available (a red stripe marks an item already in a set; several items selectable,
// dragged onto the list of sets), a button that adds the selection as a set, and the list of sets
// with "All into 1 set", "Into separate sets" and "Clear". OK closes only when there is at least
// one set of texts and one of search words; the document's plot choices change only then.
// Made the first time it is needed and reused: the sets stay for the same document.

#include <QListWidget>
#include <QStyledItemDelegate>

#include "app/program_dialog.h"
#include "shell/plot_settings_model.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace phrasel {

class T_WholePhraselHolder;

// The role of an available item that holds whether it is in a set (bool).
inline constexpr int kPlotItemMarkedRole = Qt::UserRole + 1;
// The width of the stripe that marks an item, in pixels.
inline constexpr int kPlotMarkStripeWidth = 5;

// Draws an available item: the stripe at the left edge (red when marked, else the base colour),
// the item itself beside it.
class TPlotItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// A list of sets: it takes a drop only from its own available list, and asks OnDrop to add the
// dragged selection.
class TPlotSetsList : public QListWidget {
    Q_OBJECT
public:
    TPlotSetsList(QListWidget* source, QWidget* parent);
    bool AcceptsDropFrom(const QObject* source) const { return source != nullptr && source == fSource; }
    std::function<void()> OnDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QListWidget* fSource;
};

class TConcPlottingDlg : public TProgramDialog {
    Q_OBJECT
public:
    explicit TConcPlottingDlg(QWidget* parent = nullptr);

    // The plot command's dialog for a document: its items and plot choices taken in, the dialog
    // shown modally; on OK the chosen sets go into the document's plot choices and the answer is
    // true. options_selected() then tells the plot to use the sets.
    bool Execute(T_WholePhraselHolder& document);
    // The same over items prepared by the caller (tests, screenshots): Prepare, then the dialog.
    bool Execute(const TPlotDocumentItems& items);
    // The showing without the modal loop: Prepare and Show, and the controls filled.
    void Load(const TPlotDocumentItems& items);
    bool options_selected() const { return fModel.options_selected; }

    TPlotSettingsModel& Model() { return fModel; }

    struct TSideControls {
        QListWidget* available = nullptr;
        QToolButton* splitter = nullptr;
        TPlotSetsList* sets = nullptr;
        QPushButton* all_into_one = nullptr;
        QPushButton* separated = nullptr;
        QPushButton* clear = nullptr;
    };
    TSideControls Files;
    TSideControls SWs;
    QCheckBox* AdvOfficeCheckBoxFilesFirst = nullptr;
    QLabel* LabelWhy = nullptr;

    // Puts the model's lists into the controls (after Show, and after each change).
    void ShowModel();

private:
    QWidget* MakeSide(const QString& caption, const QString& prefix, TSideControls& controls,
                      TPlotSetsSide& side);
    void ShowSide(const TPlotSetsSide& side, TSideControls& controls);
    void ReadSelection(TPlotSetsSide& side, const TSideControls& controls);
    void OkClicked();

    TPlotSettingsModel fModel;
    TPlotItemDelegate* fDelegate = nullptr;
    bool fSyncing = false;
};

} // namespace phrasel

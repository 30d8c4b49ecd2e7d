// The plot settings dialog's window: the splitter button adds the selection as a set, a list of
// sets takes drops only from its own available list, OK stays open without both kinds of set,
// the red stripe marks the items in sets, and OK hands the sets over.

#include "app/plot_settings_dialog.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/messages.h"

namespace phrasel {
namespace {

// Names count from 1 while their places in the vectors count from 0: Items(1, 12, 2) gives
// text1.txt to text12.txt and word1, word2. The choices keep their defaults, so a dialog loaded
// with them starts from its own first sets.
TPlotDocumentItems Items(uint64_t serial, int32_t texts, int32_t sws) {
    TPlotDocumentItems items;
    items.document_serial = serial;
    for (int32_t i = 0; i < texts; ++i)
        items.file_names.push_back(Format(u"text%d.txt", {i + 1}));
    for (int32_t j = 0; j < sws; ++j)
        items.search_words.push_back(Format(u"word%d", {j + 1}));
    return items;
}

// Rows come back in list order, so one comparison checks the number of sets, their order and their
// labels.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

TEST(PlotSettingsDialogTest, TheSplitterButtonAddsTheSelectionOnce) {
    TConcPlottingDlg dialog;
    dialog.Load(Items(1, 12, 2));
    EXPECT_EQ(dialog.Files.available->item(0)->text(), QStringLiteral("01 text1.txt"));
    EXPECT_EQ(dialog.Files.sets->count(), 12); // separate sets at first
    dialog.Files.clear->click();
    EXPECT_EQ(dialog.Files.sets->count(), 0);
    // Rows count from 0 and set labels from 1, so rows 0, 1, 2 and 4 become "1-3,5". Leaving out
    // row 3 breaks the run and shows both label forms.
    for (const int row : {0, 1, 2, 4})
        dialog.Files.available->item(row)->setSelected(true);
    dialog.Files.splitter->click();
    // The second click must add nothing: the list still holds a single set.
    dialog.Files.splitter->click();
    EXPECT_EQ(Texts(dialog.Files.sets), QStringList{QStringLiteral("1-3,5")});
    EXPECT_TRUE(dialog.Files.available->item(4)->data(kPlotItemMarkedRole).toBool());
    EXPECT_FALSE(dialog.Files.available->item(3)->data(kPlotItemMarkedRole).toBool());
}

TEST(PlotSettingsDialogTest, DropsOnlyFromTheOwnList) {
    TConcPlottingDlg dialog;
    EXPECT_TRUE(dialog.Files.sets->AcceptsDropFrom(dialog.Files.available));
    EXPECT_FALSE(dialog.Files.sets->AcceptsDropFrom(dialog.SWs.available));
    EXPECT_FALSE(dialog.SWs.sets->AcceptsDropFrom(dialog.Files.available));
    // Qt reports a null source for a drag that began in another application.
    EXPECT_FALSE(dialog.SWs.sets->AcceptsDropFrom(nullptr));
}

TEST(PlotSettingsDialogTest, MarkedItemsHaveARedStripe) {
    TConcPlottingDlg dialog;
    dialog.Load(Items(1, 3, 2));
    dialog.show();
    // visualItemRect is in viewport coordinates, so the viewport is what gets grabbed. The sample
    // lies 2 pixels in from the row's left edge at mid-height, which assumes one image pixel per
    // logical pixel.
    const auto stripe_colour = [&](int row) {
        QListWidget* list = dialog.Files.available;
        const QRect rect = list->visualItemRect(list->item(row));
        const QImage image = list->viewport()->grab().toImage();
        return image.pixelColor(rect.left() + 2, rect.center().y());
    };
    // No click is needed first, since loading puts each text in a set of its own.
    EXPECT_EQ(stripe_colour(1), QColor(Qt::red));
    dialog.Files.clear->click();
    EXPECT_NE(stripe_colour(1), QColor(Qt::red));
    dialog.hide();
}

TEST(PlotSettingsDialogTest, OkNeedsBothKindsOfSetAndHandsThemOver) {
    TConcPlottingDlg dialog;
    TPlotDocumentItems items = Items(5, 4, 2);
    // Execute does not return until the dialog closes, so the clicks are queued beforehand and run
    // in its event loop.
    QTimer::singleShot(0, [&] {
        // The file sets from loading remain, so only the missing search-word sets hold OK back.
        dialog.SWs.clear->click();
        dialog.BtnOK->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.LabelWhy->text().isEmpty());
        dialog.SWs.all_into_one->click();
        dialog.AdvOfficeCheckBoxFilesFirst->setChecked(false);
        dialog.Files.all_into_one->click(); // the check box keeps its state
        EXPECT_FALSE(dialog.AdvOfficeCheckBoxFilesFirst->isChecked());
        dialog.BtnOK->click();
    });
    ASSERT_TRUE(dialog.Execute(items));
    EXPECT_TRUE(dialog.options_selected());
    const TConcplotChoices& chosen = dialog.Model().PlotOptions;
    // The choices hold positions from 0; the same set is labelled "1-4" below.
    EXPECT_EQ(chosen.file_sets, (std::vector<std::vector<int32_t>>{{0, 1, 2, 3}}));
    EXPECT_EQ(chosen.search_word_sets, (std::vector<std::vector<int32_t>>{{0, 1}}));
    EXPECT_FALSE(chosen.files_first);
    // Shown again for the same document with its new choices: the same sets.
    items.choices = chosen;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(Texts(dialog.Files.sets), QStringList{QStringLiteral("1-4")});
        EXPECT_EQ(Texts(dialog.SWs.sets), QStringList{QStringLiteral("1-2")});
        // Closing without OK makes Execute return false.
        dialog.close();
    });
    EXPECT_FALSE(dialog.Execute(items));
}

} // namespace
} // namespace phrasel

// The grid event handlers wired to the real grid widget over a real concordance, offscreen: a
// click on a column heading sorts the lines, a second click the other way, and the Undo command
// puts them back.

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/conc_lines.h"
#include "grid/result_grid.h"
#include "shell/grid_event_handlers.h"
#include "tests/engine/conc_document_test_support.h"
#include "ui/grid_widget.h"

namespace phrasel::testing {
namespace {

class TWindowOfOneGrid : public TGridHandlerWindow {
public:
    T_WholePhraselHolder* Document() override { return doc; }
    TQBAdvStringGrid* ConcordanceGrid() override { return grid; }
    T_WholePhraselHolder* doc = nullptr;
    TQBAdvStringGrid* grid = nullptr;
};

class GridHandlersWidgetTest : public TDocumentTest {
protected:
    std::vector<UnicodeString> Files(const T_WholePhraselHolder& doc) {
        std::vector<UnicodeString> files;
        for (int32_t i = 0; i < doc.ConcordanceList().Count(); ++i)
            files.push_back(FileOfLine(doc, i));
        return files;
    }
    std::vector<const TConcordanceEntry*> Order(const T_WholePhraselHolder& doc) {
        std::vector<const TConcordanceEntry*> lines;
        for (int32_t i = 0; i < doc.ConcordanceList().Count(); ++i)
            lines.push_back(doc.ConcordanceList().Line(i));
        return lines;
    }
};

TEST_F(GridHandlersWidgetTest, ClickingTheFileHeadingSortsTheLinesAndUndoPutsThemBack) {
    Choose("b.txt", "A dog barks. The dog sleeps.\n");
    Choose("c.txt", "Her dog ran.\n");
    Choose("a.txt", "No dog here.\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"dog"}));
    TConcordanceList& lines = doc->ConcordanceList();
    ASSERT_EQ(lines.Count(), 4);

    TQBAdvStringGrid grid;
    TWindowOfOneGrid window;
    window.doc = doc.get();
    window.grid = &grid;
    TGridEventHandlers handlers(window);
    grid.MatchGridToListType(kConcordanceListType, 0, &lines);
    handlers.WireGridEventHandlers(grid);
    TGridWidget widget(grid);
    widget.setObjectName(QStringLiteral("concordanceGrid"));
    widget.resize(900, 300);
    widget.show();
    grid.SetLeftCol(12);
    widget.GridChanged();

    const std::vector<const TConcordanceEntry*> before = Order(*doc);
    const TGridRect heading = grid.CellRect(13, grid.GridRowOfDataRow(0));
    ASSERT_GT(heading.Right, heading.Left) << "the file heading is on screen";
    ASSERT_GT(heading.Right - heading.Left, 30);
    const QPoint centre(heading.Right - 4, (heading.Top + heading.Bottom) / 2);
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::NoModifier, centre);

    const std::vector<UnicodeString> files = Files(*doc);
    const bool ascending = files.front() == u"a.txt";
    const std::vector<UnicodeString> expected = ascending
                                                    ? std::vector<UnicodeString>{u"a.txt", u"b.txt", u"b.txt", u"c.txt"}
                                                    : std::vector<UnicodeString>{u"c.txt", u"b.txt", u"b.txt", u"a.txt"};
    EXPECT_EQ(files, expected);
    EXPECT_EQ(lines.GetSortItemIndex(0), kConcSortFile);

    // A second click sorts the other way round (a little apart from the first, so that the two
    // presses are not taken for a double click).
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(heading.Left + 4, centre.y()));
    std::vector<UnicodeString> reversed = Files(*doc);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, expected);

    // Undo (Edit menu) twice: the order of the run again.
    EXPECT_TRUE(grid.HandleCommand(82));
    EXPECT_EQ(Files(*doc), expected);
    EXPECT_TRUE(grid.HandleCommand(82));
    EXPECT_EQ(Order(*doc), before);
}

} // namespace
} // namespace phrasel::testing

// The source-text page as a user meets it after a double click on a concordance line: an English
// text with markup (grey) and several hits, the line's hit selected; and a Hebrew text, right to
// left and right-justified, at its hit.

#include "app/screenshots/main_window_source_text_screenshots.h"

#include <cstdio>
#include <fstream>

#include <QApplication>
#include <QTabWidget>

#include "app/main_window.h"
#include "engine/conc_document.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "shell/main_window_start_up.h"
#include "shell/result_file_open_save.h"
#include "text/chosen_texts.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

void WriteText(const std::filesystem::path& path, UnicodeStringView text) {
    const std::string bytes = UnicodeToUTF8(text);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs search_word over folder in a fresh window and shows the text of the concordance's line
// data_row; false when the run or the display failed.
bool ShowLineOfRun(TFormPhrasel& window, const std::filesystem::path& folder, UnicodeStringView search_word,
                   int32_t data_row) {
    window.ChosenTexts().ClearThem();
    if (window.ChooseTextsOfFolder(UnicodeFromPath(folder)) <= 0 || !window.RunConcordance({UnicodeString(search_word)}))
        return false;
    QApplication::processEvents();
    TQBAdvStringGrid& grid = window.GridOf(kPageConcordance);
    grid.SelectCell(1, grid.FixedRows() + data_row - 1);
    if (!window.SSourceTexts(grid))
        return false;
    QApplication::processEvents();
    return true;
}

} // namespace

bool RenderSourceTextPages(const std::filesystem::path& out,
                           const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    // The program's start-up duties, as app/main.cpp runs them (the lines' looks among them).
    TMainWindowStartUp start_up;
    bool ok = true;
    const std::filesystem::path folder = FreshScratchFolder("phrasel-source-text-shots");
    if (folder.empty()) {
        std::fprintf(stderr, "phrasel-screenshots: no scratch folder for phrasel-source-text-shots\n");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder / "english", error);
    std::filesystem::create_directories(folder / "hebrew", error);
    WriteText(folder / "english" / "diary.txt",
              u"<title>A diary of small things</title>\n"
              u"<p>Monday. There was no time to write this morning, so I write now.</p>\n"
              u"<p>Tuesday. The rain came at the same time as the post, and both were late.</p>\n"
              u"<p>Wednesday. For the first time this week the garden was dry; I spent some time there.</p>\n"
              u"<p>Thursday. <i>Nothing</i> much happened.</p>\n"
              u"<p>Friday. Time passes more slowly when one waits for a letter.</p>\n");
    WriteText(folder / "hebrew" / "yoman.txt",
              u"\u05D1\u05D9\u05D5\u05DD \u05E9\u05E0\u05D9 \u05DC\u05D0 \u05D4\u05D9\u05D4 \u05D6\u05DE\u05DF "
              u"\u05DC\u05DB\u05EA\u05D5\u05D1.\n"
              u"\u05D4\u05D2\u05E9\u05DD \u05D4\u05D2\u05D9\u05E2 \u05D1\u05D0\u05D5\u05EA\u05D5 \u05D6\u05DE\u05DF "
              u"\u05E2\u05DD \u05D4\u05D3\u05D5\u05D0\u05E8.\n"
              u"\u05D1\u05E4\u05E2\u05DD \u05D4\u05E8\u05D0\u05E9\u05D5\u05E0\u05D4 \u05D4\u05D2\u05D9\u05E0\u05D4 "
              u"\u05D4\u05D9\u05EA\u05D4 \u05D9\u05D1\u05E9\u05D4.\n");
    {
        TFormPhrasel window;
        window.resize(900, 420);
        window.show();
        QApplication::processEvents();
        if (ShowLineOfRun(window, folder / "english", u"time", 3))
            ok = save(window, out, "main-window-source-text-hit") && ok;
        else {
            std::fprintf(stderr, "phrasel-screenshots: the source text of an English line was not shown\n");
            ok = false;
        }
        window.Files().CloseData(true);
    }
    {
        // Hebrew text settings for the run: the text is shown right to left.
        textsett_rec32 kept;
        GetTextSettings(kept);
        textsett_rec32 hebrew = kept;
        hebrew.SetLCID(1037);
        SetTextSettings(hebrew);
        {
            TFormPhrasel window;
            window.resize(900, 300);
            window.show();
            QApplication::processEvents();
            if (ShowLineOfRun(window, folder / "hebrew", u"\u05D6\u05DE\u05DF", 1))
                ok = save(window, out, "main-window-source-text-right-to-left") && ok;
            else {
                std::fprintf(stderr, "phrasel-screenshots: the source text of a Hebrew line was not shown\n");
                ok = false;
            }
            window.Files().CloseData(true);
        }
        SetTextSettings(kept);
    }
    std::filesystem::remove_all(folder, error);
    return ok;
}

} // namespace phrasel

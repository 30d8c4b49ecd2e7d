// The tag colour chooser as a user meets it: a concordance of "time" over a short transcript marked
// up with speaker tags and a laughter tag, each of its own colours; the chooser stands over the
// window's right side with the laughter tag switched off, so its lines show it uncoloured. The
// chooser is a window of its own: the picture is the main window with the chooser drawn where it
// stands.

#include "app/screenshots/main_window_tags_screenshots.h"

#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>

#include "app/main_window.h"
#include "app/tag_colour_chooser.h"
#include "engine/conc_document.h"
#include "engine/line_display.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "text/chosen_texts.h"
#include "text/tag_lists.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

constexpr uint32_t kEnglish = 0x0409;

bool SetTagsWanted(bool wanted) {
    SetTagModified(true);
    return SettingsLibrary().Settings().SetValue("text reading", "tags_wanted", wanted ? u"true" : u"false");
}

bool WriteText(const std::filesystem::path& path, UnicodeStringView text) {
    return WriteFileAtomically(UnicodeFromPath(path), UnicodeToUTF8(text));
}

} // namespace

bool RenderMainWindowTags(const std::filesystem::path& out,
                          const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    SetCurrentTMSStyle(14);
    // The program prepares its lines for display at start-up (words, tags and their kinds).
    InstallLineDisplayHook();
    const std::filesystem::path folder = FreshScratchFolder("phrasel-tag-colour-shots");
    if (folder.empty()) {
        std::fprintf(stderr, "phrasel-screenshots: no scratch folder for phrasel-tag-colour-shots\n");
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = WriteText(folder / "interview.txt",
                        u"<Anna> Did you have time to read the letter? <Ben> Not yet, there was no time this "
                        u"morning. <laugh>\n"
                        u"<Anna> Then take your time. <Ben> I will read it at lunch time, I promise.\n"
                        u"<Anna> Last time you said that too. <laugh> <Ben> This time I mean it.\n"
                        u"<Anna> What time is it now? <Ben> Time for tea, I think.\n");
    {
        TTagsToKeepList keep(kToolConcordance, kEnglish, 1252);
        keep.AddFromTextLine(u"<Anna> /colour=\"navy ON yellow\" /description \"speaker: Anna\"");
        keep.AddFromTextLine(u"<Ben> /colour=\"white ON teal\" /description \"speaker: Ben\"");
        keep.AddFromTextLine(u"<laugh> /colour=\"red\" /description \"laughter\"");
        ok = keep.SavedToTempfile() && ok;
    }
    const bool kept_check = GetMenuItemChecked(kMenuColourTags);
    ok = SetTagsWanted(true) && ok;
    {
        TFormPhrasel window;
        window.resize(1000, 460);
        window.move(0, 0);
        window.show();
        QApplication::processEvents();
        window.ChosenTexts().ClearThem();
        TFormTagColourChooser* chooser = nullptr;
        if (ok && window.ChooseTextsOfFolder(UnicodeFromPath(folder)) > 0 && window.RunConcordance({u"time"})) {
            QApplication::processEvents();
            chooser = window.TagColourChooser();
        }
        if (chooser && chooser->isVisible() && chooser->CheckListBox1->count() == 3) {
            // Below the lines, so that it hides none of them.
            chooser->resize(250, 120);
            chooser->move(window.pos() + QPoint(window.width() - chooser->width() - 24, 305));
            chooser->CheckListBox1->item(2)->setCheckState(Qt::Unchecked);
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            QPixmap picture = window.grab();
            {
                QPainter painter(&picture);
                painter.drawPixmap(chooser->pos() - window.pos(), chooser->grab());
                painter.setPen(QColor(90, 90, 90));
                painter.drawRect(QRect(chooser->pos() - window.pos(), chooser->size()).adjusted(-1, -1, 0, 0));
            }
            QLabel shown;
            shown.setPixmap(picture);
            shown.setFixedSize(picture.size());
            ok = save(shown, out, "main-window-tag-colour-chooser") && ok;
        } else {
            std::fprintf(stderr, "phrasel-screenshots: the tag colour chooser did not show over the concordance\n");
            ok = false;
        }
        window.Files().CloseData(true);
        // The texts go with their folder: the next window must not start with them chosen.
        window.ChosenTexts().ClearThem();
        window.ChosenTexts().SavedToTempFile();
    }
    SetTagsWanted(false);
    SetMenuItemChecked(kMenuColourTags, kept_check);
    std::filesystem::remove_all(folder, error);
    return ok;
}

} // namespace phrasel

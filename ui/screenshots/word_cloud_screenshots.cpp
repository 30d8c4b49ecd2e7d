// The word-cloud window over the collocates of a real concordance of the sample corpus, and its
// options dialog, one PNG each.

#include "ui/screenshots/word_cloud_screenshots.h"

#include <cstdio>

#include <QListWidget>

#include "engine/collocates.h"
#include "grid/result_grid.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/show_word_cloud.h"
#include "ui/word_cloud_window.h"

namespace phrasel {

// One sample concordance feeds every picture. The collocate list belongs to its document, so
// sample has to live until the last window has been saved.
bool RenderWordClouds(const std::filesystem::path& corpus, const std::filesystem::path& out,
                      const std::function<bool(QWidget&, const std::filesystem::path&, const std::string&)>& save) {
    const std::unique_ptr<TSampleConcordance> sample = MakeSampleConcordance(corpus, u"time");
    if (!sample)
        return false;
    T_WholePhraselHolder& document = *sample->document;
    if (!document.CollocatesComputed())
        document.ComputeCollocates();
    TCollocateList* collocates = document.CollocateList();
    // A missing list and an empty one end the same way, before any settings have been touched, so
    // this early return has nothing to restore.
    if (!collocates || collocates->Count() == 0) {
        std::fprintf(stderr, "phrasel-screenshots: no collocates for the word cloud\n");
        return false;
    }
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(kCollocateListType, collocates->BaseGridKind, collocates);

    // The options dialog, as the command shows it, with the total column chosen.
    constexpr int32_t kTotalColumn = 6;
    TFormWordCloudOptions options;
    options.Setup(collocates, kCollocateListType);
    options.ListBoxColumns->setCurrentRow(kTotalColumn);
    bool ok = save(options, out, "word-cloud-options");
    // The dialog is only pictured, never run, so the column chosen in it is applied by hand, with
    // the same index 6.
    ApplyCloudDataColumn(*collocates, kCollocateListType, kTotalColumn);

    TWordCloudSettingsRec settings;
    GetWordCloudSettings(settings);
    // A copy of the user's settings, taken before the loop alters them and put back after it.
    const TWordCloudSettingsRec saved = settings;
    const struct {
        const char* name;
        TWordCloudBackground shape;
        bool vertical;
    } looks[] = {{"word-cloud", TWordCloudBackground::None, false},
                 {"word-cloud-framed-vertical", TWordCloudBackground::Frame, true},
                 {"word-cloud-circles", TWordCloudBackground::Circle, false}};
    for (const auto& look : looks) {
        settings.Setbackground_shape(static_cast<uint8_t>(look.shape));
        settings.Setalternately_vertical(look.vertical);
        // ShowWordCloud takes no look as an argument, so shape and direction are passed on through
        // the stored settings, which must be set before each call.
        SetWordCloudSettings(settings);
        if (!ShowWordCloud(grid, false, u"Collocates", u"time.cnc")) {
            std::fprintf(stderr, "phrasel-screenshots: the word cloud was not shown\n");
            ok = false;
            // Skips only this look; the next is still tried, and the loop still ends at the
            // restoring call below.
            continue;
        }
        TFormWordCloud& window = *WordCloudForms().window;
        window.resize(1080, 1240);
        // The entry under the mouse: the second word, highlighted.
        if (look.vertical && window.Cloud().Words().size() > 1) {
            const TCloudWord& word = window.Cloud().Words()[1];
            window.PictureMouseMove(word.box.left + 2, word.box.top + 2);
        }
        ok = save(window, out, look.name) && ok;
    }
    // Reached whether or not a look failed, since the loop has no return in it.
    SetWordCloudSettings(saved);
    FreeWordCloudForms();
    return ok;
}

} // namespace phrasel

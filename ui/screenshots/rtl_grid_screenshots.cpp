// The result grid over a small Hebrew corpus: its concordance, its collocates in a right-to-left
// grid, and its source files (Hebrew names with a Latin extension) in a left-to-right grid.

#include "ui/screenshots/rtl_grid_screenshots.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "engine/source_files.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "ui/grid_widget.h"
#include "ui/screenshots/grid_screenshots.h"
#include "ui/screenshots/sample_concordance.h"

namespace phrasel {

namespace {

namespace fs = std::filesystem;

// Both pointers refer to string literals, so an entry owns nothing and can be copied freely.
struct THebrewText {
    const char16_t* name;
    const char16_t* text;
};

// Unpointed verses of Genesis, one text a chapter beginning, and a note that mixes in English.
const std::vector<THebrewText> kTexts = {
    {u"בראשית א.txt",
     u"בראשית ברא אלהים את השמים ואת הארץ. והארץ היתה תהו ובהו וחשך על פני תהום ורוח אלהים מרחפת על "
     u"פני המים. ויאמר אלהים יהי אור ויהי אור. וירא אלהים את האור כי טוב ויבדל אלהים בין האור ובין "
     u"החשך. ויקרא אלהים לאור יום ולחשך קרא לילה ויהי ערב ויהי בקר יום אחד.\r\n"},
    {u"בראשית ב.txt",
     u"ויכלו השמים והארץ וכל צבאם. ויכל אלהים ביום השביעי מלאכתו אשר עשה וישבת ביום השביעי מכל "
     u"מלאכתו אשר עשה. ויברך אלהים את יום השביעי ויקדש אתו כי בו שבת מכל מלאכתו אשר ברא אלהים "
     u"לעשות.\r\n"},
    {u"הערה (note).txt",
     u"The word אלהים (Elohim) stands 32 times in chapter 1. אלהים ברא את העולם, and the text names "
     u"אלהים again in verse 2.\r\n"},
};

// Creates the folder with its parents and writes one file per text. It stops at the first failure
// and leaves what was written so far; the caller clears that away.
bool WriteCorpus(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return false;
    for (const THebrewText& t : kTexts) {
        // Binary mode writes the \r\n line ends of the texts as they stand.
        std::ofstream file(folder / PathFromUnicode(t.name), std::ios::binary);
        // The three bytes in front are the UTF-8 byte order mark, by which a reader can tell the
        // encoding from the file itself.
        const std::string bytes = "\xEF\xBB\xBF" + UnicodeToUTF8(t.text);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file)
            return false;
    }
    return true;
}

// 0x040D is the Windows locale identifier of Hebrew.
fixed_lang_details_rec32 Hebrew() {
    fixed_lang_details_rec32 l;
    l.SetLCID(0x040D);
    l.Setlanguage_name(u"Hebrew");
    l.Setfont_name(u"DejaVu Sans");
    l.Setfont_size(10);
    return l;
}

// Fills a fresh grid from the list, saves it under name and checks its headings. A null or empty
// list counts as a failure, since its picture would show nothing. Without rtl_language the grid
// keeps the language it was made with.
bool SaveRightToLeftGrid(TQBBaseDataClass* list, TListType type, bool rtl_language, int32_t wide_col,
                         int32_t wide_width, const fs::path& out, const std::string& name,
                         const std::function<bool(QWidget&, const fs::path&, const std::string&)>& save) {
    if (!list || list->Count() == 0) {
        std::fprintf(stderr, "phrasel-screenshots: the %s list is empty\n", name.c_str());
        return false;
    }
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(type, list->BaseGridKind, list);
    if (rtl_language)
        grid.SetLanguage(Hebrew());
    TGridWidget widget(grid);
    widget.resize(900, 360);
    // A wide_col of -1, or one beyond the last column, leaves the column widths as they are.
    if (wide_col >= 0 && wide_col < grid.ColCount())
        grid.SetColWidth(wide_col, wide_width);
    // Rows are counted with the headings, so FixedRows() is the index of the first row of data.
    grid.SelectACell(1, grid.FixedRows());
    widget.GridChanged();
    const bool saved = save(widget, out, name);
    // CheckHeadings stands on the left so that it runs even when the picture could not be saved.
    return CheckHeadings(widget, name) && saved;
}

} // namespace

bool RenderRightToLeftGrids(const fs::path& out,
                            const std::function<bool(QWidget&, const fs::path&, const std::string&)>& save) {
    // Beside the output folder, so that the file names shown stay the same from run to run.
    std::error_code error;
    // The path is made absolute first because a bare relative name has an empty parent: "shots"
    // run from /work gives /work/rtl-sample-corpus.
    const fs::path corpus = fs::absolute(out, error).parent_path() / "rtl-sample-corpus";
    // The texts stand in a sub-folder, as in the sample corpus.
    if (error || !WriteCorpus(corpus / "hebrew")) {
        std::fprintf(stderr, "phrasel-screenshots: the Hebrew corpus could not be written\n");
        // A failure halfway leaves some of the texts behind, so the folder is removed on this path
        // too.
        fs::remove_all(corpus, error);
        return false;
    }
    bool ok = false;
    // When no concordance could be made, ok stays false and the corpus is still removed below. The
    // sample lives inside this block, so its document is gone before its texts are deleted.
    if (const std::unique_ptr<TSampleConcordance> sample = MakeSampleConcordance(corpus, u"אלהים")) {
        T_WholePhraselHolder& document = *sample->document;
        ok = SaveRightToLeftGrid(&document.ConcordanceList(), kConcordanceListType, true, 1, 560, out,
                                 "grid-rtl-concordance", save);
        // The run may have computed the collocates already; if not, they are computed before their
        // list is asked for.
        if (!document.CollocatesComputed())
            document.ComputeCollocates();
        ok = SaveRightToLeftGrid(document.CollocateList(), kCollocateListType, true, -1, 0, out,
                                 "grid-rtl-collocates", save) &&
             ok;
        // The file names are Hebrew too, but the language is left unset here, which gives the
        // left-to-right grid to compare with.
        ok = SaveRightToLeftGrid(&document.Filenames(), kSourceFileListType, false, 1, 600, out,
                                 "grid-rtl-source-files", save) &&
             ok;
    }
    fs::remove_all(corpus, error);
    return ok;
}

} // namespace phrasel

// The small tool windows over a concordance of the sample corpus, as a user meets them.

#include "app/screenshots/small_tool_windows_screenshots.h"

#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>

#include "app/clipboard_format_dialog.h"
#include "app/modify_source_texts_dialog.h"
#include "app/search_statistics_window.h"
#include "app/small_input_dialogs.h"
#include "app/tag_colour_chooser.h"
#include "engine/collocates.h"
#include "engine/conc_lines.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "text/entry_matcher_impl.h"
#include "text/modify_source_texts.h"
#include "ui/screenshots/sample_concordance.h"
#include "ui/screenshots/small_dialogs_screenshots.h"
#include "ui/visual_styles.h"

namespace phrasel {

namespace {

namespace fs = std::filesystem;

// The tags of a tag file as a run keeps them: each in its own colours, one a media tag, one
// shown without its colours.
TarrayOfSavedTags SampleTags() {
    struct TTag {
        const char16_t* tag;
        const char16_t* description;
        int32_t foreground;
        int32_t background;
        bool media;
        bool not_coloured;
    };
    const TTag tags[] = {
        {u"<noun>", u"nouns", 0x00A00000, 0x00FFF0E0, false, false},
        {u"<verb>", u"verbs", 0x000000C0, 0x00E0F0FF, false, false},
        {u"<adj>", u"adjectives", 0x00008000, 0x00E8FFE8, false, true},
        {u"<name>", u"proper names", 0x00800080, 0x00FFE8FF, false, false},
        {u"<sound>", u"recorded speech", 0, 0x00D0FFFF, true, false},
    };
    TarrayOfSavedTags saved;
    for (const TTag& t : tags) {
        TVisibleTagRec rec;
        rec.stored.tag = t.tag;
        rec.stored.description = t.description;
        rec.stored.Setforeground_colour(t.foreground);
        rec.stored.Setbackground_colour(t.background);
        rec.stored.SetisMediaTag(t.media);
        rec.sem_colorir = t.not_coloured;
        saved.push_back(std::move(rec));
    }
    return saved;
}

// The full name of a text of the corpus (its lines name it without its folder).
UnicodeString FullName(const fs::path& corpus, UnicodeStringView name) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(corpus, error))
        if (entry.path().filename() == PathFromUnicode(name))
            return UnicodeFromPath(fs::absolute(entry.path()));
    return UnicodeString(name);
}

// A log of earlier changes to texts of the corpus (the texts themselves are left alone).
UnicodeString SampleLog(const T_WholePhraselHolder& document, const fs::path& corpus, const fs::path& folder) {
    const UnicodeString log = UnicodeFromPath(folder / "modified_source_texts_log.txt");
    std::error_code error;
    fs::remove(PathFromUnicode(log), error);
    const TConcordanceList& lines = document.ConcordanceList();
    const int32_t n = std::min(lines.Count(), 6);
    for (int32_t i = 0; i < n; ++i) {
        const UnicodeString file = FullName(corpus, lines.GetCellAsString(i, 13));
        UnicodeString log_tag;
        const bool set = i % 3 != 2;
        AppendModificationLogLine(log, set ? u"<ut_noun/>" : u"of the time", file, i < 3 ? u"MS" : u"AB",
                                  i < 4 ? u"202612180930" : u"202612191415", set ? u"" : u"_", 120 + 40 * i,
                                  set ? TModifySourceTexts::mst_set : TModifySourceTexts::mst_search_word, log_tag);
    }
    return log;
}

} // namespace

bool RenderSmallToolWindows(
    const fs::path& corpus, const fs::path& out,
    const std::function<bool(QWidget&, const fs::path&, const std::string&)>& save) {
    const std::unique_ptr<TSampleConcordance> sample = MakeSampleConcordance(corpus, u"time/day/year");
    if (!sample)
        return false;
    T_WholePhraselHolder& document = *sample->document;
    SetCurrentTMSStyle(14);
    InstallSearchWordEntryMatcher();
    bool ok = true;

    TFormChooseClipboardFormat clipboard;
    clipboard.OnHelp = [](int32_t) {};
    clipboard.Load();
    ok = SaveFramed(clipboard, out, "clipboard-format-dialog", save) && ok;

    // The frequency of a phrase, two phrases answered before.
    TFormFreqSpecify frequency;
    frequency.OnHelp = [](int32_t) {};
    TFreqSpecifyModel& answers = frequency.Model();
    for (const auto& [phrase, freq] : {std::pair<const char16_t*, int32_t>{u"in the course of time", 14},
                                       std::pair<const char16_t*, int32_t>{u"time and again", 9}}) {
        answers.current_search_phrase = phrase;
        answers.KnownFrequency();
        answers.frequency = freq;
        answers.Ok();
    }
    answers.current_search_phrase = u"at the same time";
    answers.KnownFrequency();
    frequency.Load();
    ok = SaveFramed(frequency, out, "frequency-dialog", save) && ok;

    // The reference list for the collocates' statistics, with the collocates' columns.
    TFormCheckFilename check;
    check.OnHelp = [](int32_t) {};
    SetKeywordsSettingsReferenceCorpus(UnicodeFromPath(fs::absolute(corpus) / "reference.wordlist"));
    std::vector<UnicodeString> headings = {u"N", u"Word", u"With", u"Relation", u"Texts", u"Total", u"Left", u"Right"};
    if (TCollocateList* collocates = document.CollocateList(); collocates && collocates->GridHeadings().Count() > 6)
        headings = collocates->AllCurrentHeadings();
    check.Model().Prepare(&headings, 6);
    check.Load();
    ok = SaveFramed(check, out, "confirm-filename-dialog", save) && ok;

    // The search statistics of the three search words, broken down by text.
    TFormSummaryStats stats;
    stats.OnHelp = [](int32_t) {};
    TConcordanceList& lines = document.ConcordanceList();
    stats.SetTheHeaders(1, &lines, ComputeSearchStatistics);
    std::vector<UnicodeString> words;
    for (int32_t i = 0; i < document.SearchWords().Count(); ++i)
        words.push_back(document.SearchWords().PlainSearchWord(i));
    stats.OfferSearchWords(words);
    stats.ElMemoSearches->appendPlainText(QStringLiteral("tim*"));
    const std::vector<TColumnChoice>& breakdown = stats.Model().BreakdownColumns();
    for (size_t i = 0; i < breakdown.size(); ++i)
        if (breakdown[i].column == kSearchStatisticsFileColumn)
            stats.ComboBoxBreakdown->setCurrentIndex(static_cast<int>(i));
    stats.CheckBoxBreakdown->setChecked(true);
    stats.Count();
    std::printf("search statistics: %zu result lines\n", stats.Model().Results().size());
    ok = SaveFramed(stats, out, "search-statistics-window", save, true) && ok;
    stats.CheckBoxBreakdown->setChecked(false);
    stats.Count();
    ok = SaveFramed(stats, out, "search-statistics-counts", save, true) && ok;

    TFormTagColourChooser tags;
    tags.OnHelp = [](int32_t) {};
    tags.CopyTagsFrom(document.ArrayOfSavedTags().empty() ? SampleTags() : document.ArrayOfSavedTags(),
                      document.Settings(), document.TextSettings().font_size());
    tags.CheckListBox1->setCurrentRow(1);
    ok = SaveFramed(tags, out, "tag-colour-chooser", save, true) && ok;

    // The log stands in a folder of the pictures' own, removed again afterwards.
    const fs::path log_folder = out / "modify-source-texts-log";
    std::error_code error;
    fs::create_directories(log_folder, error);
    TFormModifySourceTexts modify(SampleLog(document, corpus, log_folder));
    modify.OnHelp = [](int32_t) {};
    modify.SetModification_Wanted(TModifySourceTexts::mst_set);
    ok = SaveFramed(modify, out, "modify-source-texts-dialog", save, true) && ok;
    modify.SetModification_Wanted(TModifySourceTexts::mst_undo);
    if (modify.ElListBoxUndo->count() > 1)
        modify.ElListBoxUndo->item(1)->setCheckState(Qt::Unchecked);
    ok = SaveFramed(modify, out, "modify-source-texts-undo", save, true) && ok;
    fs::remove_all(log_folder, error);
    return ok;
}

} // namespace phrasel

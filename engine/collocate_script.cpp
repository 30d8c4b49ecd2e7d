// Collocates of a whole word list (see collocate_script.h).

#include "engine/collocate_script.h"

#include <filesystem>
#include <memory>
#include <system_error>


#include "documents/text_statistics.h"
#include "documents/wordlist_face.h"
#include "engine/collocate_association.h"
#include "engine/collocates.h"
#include "engine/conc_document.h"
#include "framework/cell_data.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/output_formatting.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"
#include "text/tag_handler.h"

namespace phrasel {

namespace {

// The grid columns left out of the files: the search word and the association (all six follow).
constexpr int32_t kSearchWordColumn = 2;
constexpr int32_t kAssociationColumn = 3;
// Decimals of the six values.
constexpr int32_t kValueDecimals = 3;
// The most characters of a progress message.
constexpr size_t kProgressMessageChars = 100;

// Both ends belong to the range, so a record with the smallest equal to the largest lets exactly
// one value through. The value is taken as 64 bits, so that lengths, frequencies and row counts
// all compare without narrowing.
bool Within(const TCollocateScriptRec& script, TCollocateScriptRec::TLimit limit, int64_t value) {
    return value >= script.Smallest(limit) && value <= script.Largest(limit);
}

// The text of a grid cell for the file: a text cell's text, a number formatted by its heading.
UnicodeString CellText(TCollocateList& list, int32_t col, int32_t grid_row) {
    // DrawgridDataRec takes its row by reference and may write to it, so it gets a variable of its
    // own.
    int32_t row = grid_row;
    const drawgrid_data_rec d = list.DrawgridDataRec(col, row, 4, true);
    switch (d.kind) {
    case kCellText:
        return d.prefix + d.text + d.suffix;
    case kCellNumber:
    case kCellDecimals:
        return FormattedWithDecimals(d.value, d.kind == kCellDecimals ? d.heading.decimals() : 0, false,
                                     d.as_percent);
    // A cell of another kind gives empty text. The caller still adds it as a field, so the columns
    // after it stay under their headings.
    default:
        return {};
    }
}

} // namespace

bool PassesCollocateScriptFilter(const TCollocateScriptRec& script, UnicodeStringView word, int32_t frequency,
                                 int32_t texts) {
    // Once a stop is raised every later word fails here, so the loop of
    // ComputeAndSaveCollocatesForWholeWordList runs out without further work and still returns the
    // number of files written.
    if (panic_mode() != 0)
        return false;
    return Within(script, TCollocateScriptRec::WordLength, CodePointCount(word)) &&
           Within(script, TCollocateScriptRec::Frequency, frequency) &&
           Within(script, TCollocateScriptRec::Texts, texts);
}

std::vector<UnicodeString> CollocateScriptLines(TCollocateList& list, UnicodeStringView node_word,
                                                TMutualInfoProc measure, const TCollocateScriptRec& script,
                                                const TConcgramMutualChecks& checks, bool& worth_saving) {
    worth_saving = false;
    std::vector<UnicodeString> lines{MutualInfoChoices(measure)};
    const UnicodeString node = Lowercase(node_word, 0);
    const int32_t columns = list.GridHeadings().Count();
    // Grid row 0 is the heading and grid row g shows collocate g - 1, hence the <= in the test: 3
    // collocates give grid rows 0 to 3.
    for (int32_t grid_row = 0; grid_row <= list.Count(); ++grid_row) {
        if (grid_row >= 1) {
            const TCollocateEntryRec32& r = list.Collocate(grid_row - 1)->data;
            // The test for missing values must stand before the thresholds, which dereference
            // them. ComputeCollocateRelationships leaves a row without values when its joint
            // frequency is 0 or a word is not in the reference list.
            if (!Within(script, TCollocateScriptRec::CollocateTotal, r.total) || !r.relationship_values ||
                !PassesRelationshipThresholdTests(checks, *r.relationship_values))
                continue;
        }
        UnicodeString line;
        bool first = true;
        // A flag marks the first field instead of a test for an empty line, because a first cell
        // that is empty must still be followed by its tab.
        const auto add = [&](UnicodeStringView field) {
            if (!first)
                line += u'\t';
            first = false;
            line += field;
        };
        for (int32_t col = 1; col < columns; ++col) {
            // Columns are known by their original number and not by their place in the loop, so
            // the exclusions and the word test below follow a column wherever the grid has it.
            const int32_t data_column = list.OneGridHeading(col).original_column();
            if (data_column == kSearchWordColumn || data_column == kAssociationColumn)
                continue;
            const UnicodeString cell = CellText(list, col, grid_row);
            // Only rows that passed the limits get here. A list whose one kept collocate is the
            // node itself, say "Cat" for the node "cat", leaves worth_saving false and gets no
            // file.
            if (grid_row >= 1 && data_column == 1 && Lowercase(list.Collocate(grid_row - 1)->data.w, 0) != node)
                worth_saving = true;
            add(cell);
        }
        // The cast relies on the measures being numbered from 0 in the order in which
        // AllRelationships stores them; a heading would otherwise stand over another measure's
        // values.
        for (int32_t m = 0; m < kAssociationMeasures; ++m) {
            if (grid_row == 0)
                add(MutualInfoChoices(static_cast<TMutualInfoProc>(m)));
            else
                add(FormattedWithDecimals((*list.Collocate(grid_row - 1)->data.relationship_values)[m],
                                          kValueDecimals, false, false));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

UnicodeString TWordFilenames::Next(UnicodeStringView word) {
    const UnicodeString base = FilenameInFolder(fFolder, word);
    UnicodeString name = base + u".txt";
    // The insert both tests and reserves the name. If "cat.txt" and "cat_2.txt" are taken, the
    // third word that comes to "cat" fails twice and gets "cat_3.txt".
    for (int32_t n = 2; !fUsed.insert(name).second; ++n)
        name = base + u"_" + IntText(n) + u".txt";
    return name;
}

int32_t T_WholePhraselHolder::ComputeAndSaveCollocatesForWholeWordList(UnicodeStringView SaveFolder,
                                                                       std::span<const TWholeListWord> aWordList,
                                                                       TWordlistFace& aReference,
                                                                       TQBStatsList& aStatsList) {
    std::error_code failed;
    // The form with an error code does not throw. Its return value is false for a folder that
    // exists already, so the code is tested and not the return.
    std::filesystem::create_directories(PathFromUnicode(SaveFolder), failed);
    if (failed || !IsDirectoryWriteable(SaveFolder)) {
        fLastError = Format(_QBCouldNotSaveXY, {SaveFolder, UTF8ToUnicode(failed.message())});
        return 0;
    }
    if (fPhraselTagHandler && TextTranslateTagHandler)
        fPhraselTagHandler->ReloadTagLists(*TextTranslateTagHandler);
    TQBFileDetails chosen(false, kToolConcordance);
    TCollocateScriptRec script;
    GetCollocateScriptSettings(script);
    TConcgramMutualChecks checks;
    GetConcgramMutualChecks(checks);
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    wordlist_index_settings_rec index_settings;
    GetWordlistIndexSettings(index_settings);
    const TMutualInfoProc measure = MutualInfoProcFromByte(conc.association_measure()).value_or(TMutualInfoProc::MI);
    if (!aStatsList.BuildQBFileDetails(&chosen) || chosen.FileCount() < 1)
        return 0;

    TWordFilenames names{UnicodeString(SaveFolder)};
    int32_t saved = 0;
    const int32_t rows = static_cast<int32_t>(aWordList.size());
    for (const TWholeListWord& row : aWordList) {
        MyYieldProcess();
        // The filter comes first because it costs next to nothing, while each word let through
        // costs a whole concordance.
        if (!PassesCollocateScriptFilter(script, row.word, row.frequency, row.texts))
            continue;
        // Each word has a document of its own, freed at the end of its turn, whichever continue
        // ends it, so one concordance is held at a time.
        auto doc = std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                          TOnFileInformation{}, kConcordanceListType, Using_Stoplist,
                                                          Using_Lemmalist, fPhraselTagHandler, TextTranslateTagHandler);
        TSearchWordItems words;
        words.AddASearchWord(row.word);
        int32_t converted = 0;
        if (!doc->MakeConcordance({}, {}, chosen, words, nullptr, nullptr, nullptr, 0, converted,
                                  kConcordanceListType, 0, false))
            continue;
        TCollocateList& collocates = *doc->CollocateList();
        if (!Within(script, TCollocateScriptRec::CollocateRows, collocates.Count()))
            continue;
        TCollocateRelationshipRequest request;
        request.measure = measure;
        request.horizons = {conc.CollocateHorizons(kHorizonLeft), conc.CollocateHorizons(kHorizonRight)};
        // CollocateScriptLines drops each row without six values, so without this no word would be
        // worth saving.
        request.all_six = true;
        request.full_lemma_processing = true;
        request.recompute_tokens = index_settings.recompute_tokens();
        if (!ComputeCollocateRelationships(aReference, collocates, doc->SearchWords(), request).ok)
            continue;
        // Stage 0 has to be set before stage 1, because SetSortStage clears the compares of all
        // stages when it is given stage 0.
        collocates.SetSortStage(0, col_association);
        collocates.SetSortStage(1, col_word);
        collocates.DoASort(kCollocateTotalColumn, 0, collocates.Count() - 1, false);
        bool worth_saving = false;
        const std::vector<UnicodeString> lines =
            CollocateScriptLines(collocates, row.word, measure, script, checks, worth_saving);
        if (!worth_saving)
            continue;
        UnicodeString text;
        for (const UnicodeString& line : lines)
            text += line + u"\r\n";
        // The name is asked for only when a file will be written, so words left out above use up
        // no name and cause no "_2".
        const UnicodeString name = names.Next(row.word);
        UnicodeString error;
        // A file that fails is noted as the last error and the run goes on; the count returned
        // holds only the files written.
        if (!WriteFileAtomically(name, EncodeUTF16LEWithBOM(text), &error)) {
            fLastError = error;
            continue;
        }
        ++saved;
        if (ShowProgressNOutOfandMessageProc)
            ShowProgressNOutOfandMessageProc(saved, rows,
                                             UnicodeString(Format(_QBXSavedOK, {row.word})).substr(0, kProgressMessageChars));
    }
    return saved;
}

} // namespace phrasel

// The detailed-consistency grid over the word lists of three texts of the sample corpus, and the
// grid of the relations of the three texts, one PNG each.

#include "ui/screenshots/consistency_screenshots.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "framework/headings.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "ui/screenshots/grid_screenshots.h"
#include "wordlists/detailed_consistency.h"
#include "wordlists/detailed_consistency_tree.h"
#include "wordlists/wordlist.h"

namespace phrasel {

namespace {

namespace fs = std::filesystem;

// Counts the words of a few corpus texts, merges the counts into a detailed-consistency list and
// saves a grid over that list and another over its relations. WordListOfText makes one list for
// each text; RenderConsistencyGrids then feeds every entry to a tree, which makes the rows once
// all the words are in. A text is known throughout by its index, which ties together its word
// list, name, total and number in the tree. The list must outlive the tree and the relations
// reference, since both depend on it.
constexpr size_t kTexts = 3;

// Digits, hyphens and spaces end a word, while an apostrophe stays inside it, so "don't" is one
// word. Everything from 0xC0 up counts as part of a word, which takes in accented letters and
// other scripts.
bool IsWordCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'\'' || c >= 0xC0;
}

// The word list of one text: its words, lower-cased, each with its frequency.
std::unique_ptr<TQBWordList> WordListOfText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const UnicodeString text = DecodeTextFileBytes(bytes, 1252);
    // The map holds each lower-cased word once, so "The" and "the" share a count and the list gets
    // no duplicate entries.
    std::map<UnicodeString, int32_t> counts;
    size_t start = 0;
    // Goes one step past the end so that a word closing the text is counted too. In "to be", i = 2
    // ends "to" and start becomes 3; i = 5, the text's size, ends "be".
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && IsWordCharacter(text[i]))
            continue;
        // With two separators in a row i equals start, and no empty word is counted.
        if (i > start)
            ++counts[Lowercase(UnicodeStringView(text).substr(start, i - start), 0x0409)];
        start = i + 1;
    }
    auto list = std::make_unique<TQBWordList>(EntriesClassOf<TWordlistEntry>(), nullptr, 0);
    list->SetUnicode(true);
    for (const auto& [word, f] : counts) {
        TWordlist_entry_rec rec;
        rec.w = word;
        rec.f = f;
        rec.n_files = 1;
        list->Add(std::make_unique<TWordlistEntry>(list.get(), true, std::move(rec)));
    }
    list->DoAlphabeticalAscendingSort();
    return list;
}

} // namespace

bool RenderConsistencyGrids(const fs::path& corpus, const fs::path& out,
                            const std::function<bool(QWidget&, const fs::path&, const std::string&)>& save) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_regular_file() && entry.path().extension() == ".txt" &&
            entry.path().filename() != "CORPUS.txt")
            files.push_back(entry.path());
    // A directory iterator gives files in no set order; sorting makes the same texts come first on
    // each run.
    std::sort(files.begin(), files.end());
    if (files.size() < kTexts) {
        std::fprintf(stderr, "phrasel-screenshots: fewer than three texts in %s\n", corpus.c_str());
        return false;
    }
    files.resize(kTexts);

    // These three vectors run in parallel: the same index means the same text in each, and it is
    // the number passed to AddWord below.
    std::vector<std::unique_ptr<TQBWordList>> wordlists;
    std::vector<UnicodeString> names;
    std::vector<int32_t> totals;
    for (const fs::path& file : files) {
        wordlists.push_back(WordListOfText(file));
        names.push_back(UnicodeFromPath(fs::relative(file, corpus)));
        totals.push_back(static_cast<int32_t>(wordlists.back()->ComputedCurrentTokens()));
    }

    TDetailedConsistencyList list(EntriesClassOf<TDetailedConsistencyEntry>(), nullptr, 0);
    list.SetUnicode(true);
    list.DetConsistSettings.Setmin_texts(2);
    list.DetConsistSettings.Setmin_total_frequency(3);
    // MakeDefaultGridHeaderList is given only the list type, so the number of texts is set by this
    // separate call before the headings are made.
    SetDetailedConsistencyColumnCount(static_cast<int32_t>(kTexts));
    list.SetGridHeadings(MakeDefaultGridHeaderList(kDetailedConsistencyType));
    TDetailedConsistencyRelationsList& relations = list.DetailedConsistencyRelationsList();
    relations.SetGridHeadings(MakeDefaultGridHeaderList(kDetailedConsistencyRelationsType));
    relations.SetTexts(names, totals);
    TDetailedConsistencyTree tree(list, static_cast<int32_t>(kTexts), &relations);
    for (size_t text = 0; text < wordlists.size(); ++text) {
        TQBWordList& words = *wordlists[text];
        for (int32_t row = 0; row < words.Count(); ++row) {
            const TWordlist_entry_rec& e = words.WordEntry(row)->Data();
            tree.AddWord(e.w, static_cast<int32_t>(text), e.f, e.n_files, 0);
        }
    }
    tree.MakeRows();
    // The most frequent words first, as a user sorts the table to read it.
    list.SetSortLevel(0, dc_total);
    // Descending order on the first sort level. It is set before DoASort, which is given the whole
    // range of rows, 0 to Count() - 1.
    list.SetSortAscends(0, false);
    list.DoASort(-1, 0, list.Count() - 1, false);

    // A document freed before (the concordance screenshots') left grids not drawing; these lists
    // are whole.
    Global_Busy_Dont_Show_Data() = 0;
    bool ok = SaveListGrid(&list, kDetailedConsistencyType, out, "grid-detailed-consistency", save);
    // The texts' names are longer than the standard widths.
    relations.GridHeadings().SetColumnWidth(1, 280);
    relations.GridHeadings().SetColumnWidth(3, 280);
    // The call stands before && ok, so this picture is tried even when the first one failed.
    ok = SaveListGrid(&relations, kDetailedConsistencyRelationsType, out, "grid-consistency-relations",
                      save) &&
         ok;
    return ok;
}

} // namespace phrasel

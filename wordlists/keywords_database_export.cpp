// The key-words database's text export (TKWDBList::ExportAsText): its texts and key words, the
// texts and frequencies of each key word, a text-by-key-word frequency matrix, and the centres of
// three k-means clusters of the texts. UTF-16 LE with a byte-order mark, CR LF line ends; the
// layout is in docs/formats.md ("Key-words database text export").

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "wordlists/keywords_database.h"
#include "wordlists/kmeans_clustering.h"

namespace phrasel {

namespace {

constexpr int32_t kExportClusters = 3;
constexpr UnicodeStringView kLineEnd = u"\r\n";

} // namespace

bool TKWDBList::ExportAsText(UnicodeStringView fname) {
    fLastError.clear();
    ReadAssociateThresholds();
    ShowProgressPercent(0);
    const int32_t words = Count();
    // One matrix row per text of the statistics; a text number outside them has no cell.
    const int32_t texts = fStatsFileList->Count();
    TMatrix matrix(words, texts);
    DoAlphabeticalAscendingSort();

    UnicodeString out;
    out += _QBTexts;
    out += kLineEnd;
    for (int32_t row = 0; row < fStatsFileList->Count(); ++row) {
        const auto* text = static_cast<TStatsEntry*>(fStatsFileList->GetEntry(row));
        const UnicodeString name = text->FullFileName();
        const UnicodeString numbered = Format(u" (%d) %s", {row + 1, name});
        out += u'\t';
        out += Format(_QBTextX, {numbered});
        out += kLineEnd;
    }
    out += kLineEnd;

    out += _QBKeyWordDatabase;
    out += kLineEnd;
    for (int32_t row = 0; row < words; ++row) {
        const UnicodeString word(WordOf(KWDBEntry(row)->data));
        out += u'\t';
        out += Format(_QBWordNIs, {row + 1, word});
        out += kLineEnd;
    }
    out += kLineEnd;

    const int32_t t = std::max(static_cast<int32_t>(std::lround(words / 200.0)), 2);
    for (int32_t k = 0; k < words && panic_mode() < 2; ++k) {
        MyYieldProcess();
        ShowProgressPercent(static_cast<int32_t>(static_cast<int64_t>(k) * 100 / std::max(words, 1)));
        const TKWDB_entry_rec& d = KWDBEntry(k)->data;
        const UnicodeStringView word = WordOf(d);
        if (d.n_files > t)
            ShowProgressMessage(word);
        out += word;
        out += kLineEnd;
        if (d.KWDB_file_numbers.size() != d.frequency_nums.size())
            continue;
        for (size_t i = 0; i < d.KWDB_file_numbers.size(); ++i) {
            const int32_t text = d.KWDB_file_numbers[i];
            const int32_t freq = d.frequency_nums[i];
            if (i > 0)
                out += u'\t';
            out += Format(u"%d (%d)", {text, freq});
            // Key words and texts are numbered from 1; the matrix from 0.
            if (text >= 1 && text <= texts)
                matrix.SetElem(k, text - 1, static_cast<double>(freq));
        }
        out += kLineEnd;
    }
    if (panic_mode() >= 3) {
        ShowProgressPercent(0);
        fLastError = Format(_QBExportStoppedX, {fname});
        return false;
    }

    const UnicodeString columns = Format(_QBColumnsX, {_QBKeywords});
    const UnicodeString rows = Format(_QBRowsX, {_QBTexts});
    const UnicodeString values = Format(_QBValues, {_QBFrequency});
    const UnicodeString what = columns + u", " + rows + u", " + values;
    out += Format(_QBMatrix, {what});
    out += kLineEnd;
    for (int32_t text = 0; text < texts; ++text) {
        for (int32_t k = 0; k < words; ++k) {
            if (k > 0)
                out += u'\t';
            out += Format(u"%d", {static_cast<int64_t>(std::llround(matrix.Elem(k, text)))});
        }
        out += kLineEnd;
    }

    out += _QBClusters;
    out += kLineEnd;
    std::vector<int32_t> clusters_of_texts;
    TMatrix centres;
    if (kMeansClustering(matrix, kExportClusters, clusters_of_texts, centres))
        for (int32_t cluster = 0; cluster < centres.NrOfRows(); ++cluster) {
            for (int32_t k = 0; k < centres.NrOfColumns(); ++k) {
                if (k > 0)
                    out += u'\t';
                out += Format(u"%6.2f", {centres.Elem(k, cluster)});
            }
            out += kLineEnd;
        }
    ShowProgressPercent(0);

    UnicodeString error;
    if (!WriteFileAtomically(fname, EncodeUTF16LEWithBOM(out), &error)) {
        fLastError = error.empty() ? Format(_QBCouldNotSaveXY, {fname, _QBNoFileName}) : error;
        return false;
    }
    return true;
}

} // namespace phrasel

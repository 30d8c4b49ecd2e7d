// The dispersion plot of a concordance (see conc_plot.h). Columns of the list:
//   0 row number + 1, 1 the row label, 2 words, 3 hits, 4 hits per 1,000 words, 5 dispersion,
//   6 the plot, then set columns and computed columns.

#include "engine/conc_plot.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/conc_entry.h"
#include "engine/conc_lines.h"
#include "engine/derived_lists.h"
#include "platform/filenames.h"
#include "platform/messages.h"
#include "platform/output_formatting.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "platform/stream_pieces.h"
#include "text/search_words.h"

namespace phrasel {

namespace {

// Fills, sorts, draws and stores a list with one row for each pair of text and search word, or of
// text set and search-word set, that has hits. A row's record owns the positions of its hits; the
// overall row is an entry of its own, kept outside the list. ComputeConcPlot builds both from
// concordance lines, while ReadFromStream takes them from a saved list or makes the overall row
// anew from the rows. When overall_row_wanted is set, grid row 0 is the overall row and entry n
// stands at grid row n + 1. Positions from texts of different lengths are brought to the scale of
// the largest text before they are sorted and their dispersion is computed.
constexpr UnicodeStringView kUnitName = u"conc_plot";
// The separator between the names a set row's label gathers.
constexpr UnicodeStringView kPlotLabelSeparator = u" ,";

// Lets the constructor test the pointer inside its initializer list, where no statement can stand.
TConcPlotDocumentFace& CheckedDocument(TConcPlotDocumentFace* patrao) {
    if (!patrao)
        throw std::invalid_argument("a concordance plot list needs its document");
    return *patrao;
}

// Sums are formed in 64 bits and brought back through here, so a count that has reached
// 2,147,483,647 stays there on the next hit instead of turning negative.
int32_t ClampedToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The share of a position in the row's words, for the first- and last-hit sorts; -1 without words.
float PercentOfWords(int32_t position, int32_t words) {
    // A real share is 0 or more, so -1 keeps rows without words apart from a row whose first hit
    // is at position 0.
    if (words <= 0)
        return -1;
    // Position 250 in a text of 1,000 words gives 25. The product is formed as a double, since
    // position * 100 could pass the range of int32_t.
    return static_cast<float>(static_cast<double>(position) * 100.0 / words);
}

} // namespace

// The overall row's scale travels in four spare bytes of the fixed record, so the stored size
// stays the same. ReadFromStream of the list takes a result of 0 or less to mean that no scale was
// stored.
int32_t OverallRangeOfWords(const TVersion21PlotEntryRec& rec) {
    TFixedRecord<4> bytes;
    for (size_t i = 0; i < 4; ++i)
        bytes.Set<uint8_t>(i, rec.spare[kOverallRangeSpareIndex + i]);
    return bytes.Get<int32_t>(0);
}

// Goes through the same four-byte record as OverallRangeOfWords, so both agree on the byte order;
// a change to one needs the same change to the other.
void SetOverallRangeOfWords(TVersion21PlotEntryRec& rec, int32_t words) {
    TFixedRecord<4> bytes;
    bytes.Set<int32_t>(0, words);
    for (size_t i = 0; i < 4; ++i)
        rec.spare[kOverallRangeSpareIndex + i] = bytes.Get<uint8_t>(i);
}

std::vector<UnicodeString> DistinctFileLabels(const std::vector<UnicodeString>& paths) {
    // Each path's parts, the file name without its extension last.
    std::vector<std::vector<UnicodeString>> parts(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        const UnicodeString name = ChangeFileExt(ExtractFileName(paths[i]), u"");
        const UnicodeString folders = ExtractFilePath(paths[i]);
        std::vector<UnicodeString>& p = parts[i];
        size_t start = 0;
        while (start < folders.size()) {
            // Both kinds of slash part the folders, whichever platform the path came from.
            size_t end = folders.find_first_of(u"/\\", start);
            if (end == UnicodeStringView::npos)
                end = folders.size();
            // A leading or doubled slash gives an empty piece, which is left out so that it does
            // not use up a step of depth.
            if (end > start)
                p.emplace_back(folders.substr(start, end - start));
            start = end + 1;
        }
        p.push_back(name);
    }
    // How many parts, counted from the end, each label shows; 1 is the bare file name.
    std::vector<size_t> depth(paths.size(), 1);
    const auto label = [&](size_t i) {
        const std::vector<UnicodeString>& p = parts[i];
        UnicodeString out;
        // Begins depth parts before the end, so the folders come out in path order with the name
        // last.
        for (size_t k = p.size() - std::min(depth[i], p.size()); k < p.size(); ++k) {
            if (!out.empty())
                out += u'/';
            out += p[k];
        }
        return out;
    };
    // Labels that two paths share take one more folder, until none is shared or a path has none left.
    for (bool changed = true; changed;) {
        changed = false;
        // The counts are made afresh in each pass, because a lengthened label may now clash with
        // another one or have stopped clashing.
        std::unordered_map<UnicodeString, int32_t> counts;
        std::vector<UnicodeString> labels(paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            ++counts[labels[i] = label(i)];
        // The labels of this pass are complete before any depth grows, so all paths that share a
        // label are lengthened together. Depth only rises and stops at the number of parts, so the
        // loop ends even when the same path is given twice; those two then keep equal labels.
        for (size_t i = 0; i < paths.size(); ++i)
            if (counts[labels[i]] > 1 && depth[i] < parts[i].size()) {
                ++depth[i];
                changed = true;
            }
    }
    std::vector<UnicodeString> out;
    out.reserve(paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
        out.push_back(label(i));
    return out;
}

// 5 hits in 2,000 words give 2.5. Without words the result is -1, which differs from the 0 of a
// text that has words but no hits.
float HitsPer1000(int32_t hits, int32_t words) {
    if (words < 1)
        return -1;
    return static_cast<float>(static_cast<double>(hits) * 1000.0 / words);
}

// ---- The record ------------------------------------------------------------------------------------

TPlotEntryRecordBytes EncodePlotEntryRecord(const TVersion21PlotEntryRec& rec) {
    // The offsets are the stored layout: six four-byte numbers from 0, the spare bytes from 24,
    // the overall flag at 48, the second spare bytes from 49. DecodePlotEntryRecord must use the
    // same ones. The two strings and the positions are not in this block; the entry writes them
    // after it.
    TPlotEntryRecordBytes b;
    b.Set<float>(0, rec.dispersion_value);
    b.Set<int32_t>(4, rec.divisions);
    b.Set<int32_t>(8, rec.hits);
    b.Set<int32_t>(12, rec.words_in_file);
    b.Set<int32_t>(16, rec.plot_file_number);
    b.Set<int32_t>(20, rec.plot_search_word_number);
    for (size_t i = 0; i < rec.spare.size(); ++i)
        b.Set<uint8_t>(24 + i, rec.spare[i]);
    b.SetBool(48, rec.IsOverallEntry);
    for (size_t i = 0; i < rec.spareB.size(); ++i)
        b.Set<uint8_t>(49 + i, rec.spareB[i]);
    return b;
}

// Fills the fixed fields alone and leaves the strings and the position list of rec as they are,
// for the caller to read next.
void DecodePlotEntryRecord(const TPlotEntryRecordBytes& b, TVersion21PlotEntryRec& rec) {
    rec.dispersion_value = b.Get<float>(0);
    rec.divisions = b.Get<int32_t>(4);
    rec.hits = b.Get<int32_t>(8);
    rec.words_in_file = b.Get<int32_t>(12);
    rec.plot_file_number = b.Get<int32_t>(16);
    rec.plot_search_word_number = b.Get<int32_t>(20);
    for (size_t i = 0; i < rec.spare.size(); ++i)
        rec.spare[i] = b.Get<uint8_t>(24 + i);
    rec.IsOverallEntry = b.GetBool(48);
    for (size_t i = 0; i < rec.spareB.size(); ++i)
        rec.spareB[i] = b.Get<uint8_t>(49 + i);
}

// ---- The entry -----------------------------------------------------------------------------------

TConcordancePlotEntry::TConcordancePlotEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

// The record owns its position list through a unique_ptr and cannot be copied, so a caller has to
// move it in.
TConcordancePlotEntry::TConcordancePlotEntry(TQBBaseDataClass* AParent, TVersion21PlotEntryRec d,
                                             bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(d)) {}

// The position list is taken out before the record is reset and put back afterwards: it is emptied
// but stays the same object, so a pointer to it remains good.
void TConcordancePlotEntry::Clear() {
    std::unique_ptr<TGeneralPlotDataList> list = std::move(data.general_PlotEntryList);
    if (list)
        list->Clear();
    data = TVersion21PlotEntryRec{};
    data.general_PlotEntryList = std::move(list);
}

// The arguments change places here: NumericalData takes the column first. An entry without a
// parent gives 0.
float TConcordancePlotEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0;
}

// Reads into a local record and moves it into data as the last step, so a stream that ends early
// or holds bad values gives false and leaves the entry as it was.
bool TConcordancePlotEntry::ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) {
    // The layout depends on the version of the list being read; an entry that stands alone is
    // taken to be in the current one.
    const int32_t V = Parent ? Parent->VersionBeingRead() : kConcPlotListVersion;
    const uint16_t codepage = Parent ? Parent->Codepage : 1252;
    try {
        TVersion21PlotEntryRec r;
        if (V >= kConcPlotFixedRowVersion) {
            TPlotEntryRecordBytes bytes;
            // The order is that of SaveToStream: the fixed block, the text label, the search-word
            // label (from the version that added it), then the positions.
            Stream.ReadBuffer(bytes.Bytes(), kPlotEntryStoredSize);
            DecodePlotEntryRecord(bytes, r);
            r.plot_filename = ReadAString(Stream);
            if (V >= kConcPlotSearchWordLabelVersion)
                r.plot_sw_string = ReadAString(Stream);
        } else {
            TVersion_0_to14_PlotEntryRec old;
            old.dispersion_value = Stream.ReadSingle();
            old.hits = Stream.ReadInt32();
            const int32_t words = Stream.ReadInt32();
            if (words < 0) {
                // A negative count says the two numbers follow; all 8 bytes must come.
                if (words == std::numeric_limits<int32_t>::min())
                    return false;
                // A stored count of -5000 means 5,000 words, with the file and search-word numbers
                // after it. The smallest int32_t was refused above because its positive value does
                // not fit.
                old.words_in_file = -words;
                old.file_number = Stream.ReadInt32();
                old.search_word_number = Stream.ReadInt32();
            } else {
                old.words_in_file = words;
            }
            // The oldest lists hold the name as a short string in the list's code page, which has
            // to be converted; later ones hold it in the form ReadAString takes.
            old.filename = V <= kConcPlotShortStringVersion
                               ? BaseConvertedToUnicode(codepage, ReadShortString(Stream))
                               : ReadAString(Stream);
            r.dispersion_value = old.dispersion_value;
            r.hits = old.hits;
            r.words_in_file = old.words_in_file;
            r.plot_file_number = old.file_number;
            r.plot_search_word_number = old.search_word_number;
            r.plot_filename = std::move(old.filename);
            // The old layout stores neither the divisions nor an overall flag: the first gets the
            // fixed old value, and the second is told from the row's name.
            r.divisions = kOldPlotDivisions;
            r.IsOverallEntry = r.plot_filename == _QBOverall;
        }
        // Tested before the list is made, so that a damaged count is not used to build it.
        if (r.divisions > TGeneralPlotDataList::kMaxPlotDivisions)
            return false;
        // The list needs the words and divisions of the record at construction, which is why the
        // record comes first in the stream.
        auto list = std::make_unique<TGeneralPlotDataList>(r.words_in_file, r.divisions);
        if (!list->ReadFromStream(Stream))
            return false;
        list->SortByPosition();
        r.general_PlotEntryList = std::move(list);
        data = std::move(r);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes the newest layout whatever version the entry was read from; the list raises its version
// number to match before it saves its rows.
bool TConcordancePlotEntry::SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) {
    try {
        const TPlotEntryRecordBytes bytes = EncodePlotEntryRecord(data);
        Stream.WriteBuffer(bytes.Bytes(), kPlotEntryStoredSize);
        WriteAString(Stream, data.plot_filename);
        WriteAString(Stream, data.plot_sw_string);
        if (data.general_PlotEntryList)
            return data.general_PlotEntryList->SaveToStream(Stream);
        // The reader expects a position list after the strings in every case, so an entry without
        // one writes an empty list to keep the stream in step.
        TGeneralPlotDataList empty(data.words_in_file, data.divisions);
        return empty.SaveToStream(Stream);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- The list ------------------------------------------------------------------------------------

TConcPlotList::TConcPlotList(TQBBaseListObjectClass TheEntriesClass, TConcPlotDocumentFace* patrao,
                             int32_t signature, TListType ListType)
    : TQBPlottingList(std::move(TheEntriesClass), patrao, signature, false,
                      CheckedDocument(patrao).TextCodepage(), patrao->TextLCID(), ListType, 2),
      fDocument(patrao) {
    // The callback holds this, so it is good only while the list stays at the same address.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    SetCodepageAndUnicode(false, fDocument->TextCodepage());
    // Must exist before ResetOverallEntry, which writes straight into its record.
    fOverallPlotEntry = std::make_unique<TConcordancePlotEntry>(this, OperatingInUnicode());
    ResetOverallEntry(kOldPlotDivisions);
    SetSort(disp_by_filename);
    AfterConstruction();
}

// The row counts entries alone, without the overall row; use CPlotDatum for a row of the grid. The
// cast relies on the list holding no other class of entry.
TConcordancePlotEntry* TConcPlotList::PlotEntry(int32_t row) const {
    return static_cast<TConcordancePlotEntry*>(GetEntry(row));
}

// Takes a grid row. With three entries and the overall row wanted, row 0 is the overall record and
// rows 1 to 3 are entries 0 to 2; without it, rows 0 to 2 are the entries. Any other row throws.
const TVersion21PlotEntryRec& TConcPlotList::CPlotDatum(int32_t ARow) const {
    if (overall_row_wanted) {
        if (ARow == 0)
            return fOverallPlotEntry->data;
        --ARow;
    }
    if (ARow < 0 || ARow >= Count())
        throw EAssertionFailed(Format(u"trying to get data index %d (Count = %d)", {ARow, Count()}),
                               kUnitName);
    return PlotEntry(ARow)->data;
}

// Shares the const version's row arithmetic. Casting the const away is allowed here because this
// list is itself not const.
TVersion21PlotEntryRec& TConcPlotList::CPlotDatum(int32_t ARow) {
    return const_cast<TVersion21PlotEntryRec&>(std::as_const(*this).CPlotDatum(ARow));
}

// Tests the range first, so a row outside the list gives null where CPlotDatum would throw. A row
// inside it also gives null when its record has no list.
TGeneralPlotDataList* TConcPlotList::PlotListOfRow(int32_t row) {
    if (row < 0 || row >= Count() + OverallCount())
        return nullptr;
    return CPlotDatum(row).general_PlotEntryList.get();
}

UnicodeString TConcPlotList::FilenameWithSW(const TVersion21PlotEntryRec& d) const {
    const UnicodeString& text_part = d.plot_filename;
    UnicodeString sw_part = d.plot_sw_string;
    const TSearchWordItems& search_words = fDocument->DocumentSearchWords();
    // Lists from before the search-word label was stored look the word up in the document by its
    // number, and do so just when there are several words to tell apart. A negative number names
    // no single word, so the stored text stays.
    if (VersionNumber() < kConcPlotSearchWordLabelVersion && search_words.Count() > 1 &&
        d.plot_search_word_number >= 0)
        sw_part = search_words.PlainSearchWord(d.plot_search_word_number);
    if (fDocument->PlotOptions().files_first)
        return text_part + u" " + sw_part;
    return sw_part + u" " + text_part;
}

// The stored file number already counts from 1, as SourceFileName does in ComputeConcPlot, so it
// is passed on unchanged.
UnicodeString TConcPlotList::FullFilenameFromPlot(const TVersion21PlotEntryRec& d) const {
    return fDocument->SourceFileName(d.plot_file_number);
}

// ---- Sorts ---------------------------------------------------------------------------------------

void TConcPlotList::SetSort(TDispersionSort to_) {
    fcurrentsort = to_;
    SortSettings.SortLevelsAvailable = 0;
    // Comparisons left from an earlier sort are emptied, so that the first level alone decides.
    for (auto& compare : SortSettings.mainsorts)
        compare = nullptr;
    SortSettings.SortIsPrivate[0] = false;
    // The kind is looked up at each comparison rather than fixed here, which keeps the comparison
    // in line with SetBase, as both read fcurrentsort.
    SortSettings.mainsorts[0] = [this](TQBBaseListObject* e) {
        return CompareOfKind(fcurrentsort, *static_cast<TConcordancePlotEntry*>(e));
    };
}

void TConcPlotList::EnsureAlphabeticalAscendingSort() {
    SetMainSortAlphabetical(true);
    SetSort(disp_by_filename);
    // The direction can only be flipped, not set, so it is flipped until it reports ascending.
    while (!GetSortAscends(0))
        ToggleASortAscends(0);
}

// Compares one entry with the key that SetBase stored last. Both switches must derive the key of a
// kind in the same way, including the 0 for a row without positions, or the order becomes
// inconsistent.
int32_t TConcPlotList::CompareOfKind(TDispersionSort kind, TConcordancePlotEntry& e) {
    const TVersion21PlotEntryRec& r = e.data;
    const TGeneralPlotDataList* positions = r.general_PlotEntryList.get();
    switch (kind) {
    case disp_by_filename:
        return WideStringComparison(FilenameWithSW(r));
    case disp_by_words_in_file:
        return IntegerComparison(r.words_in_file);
    case disp_by_hits:
        return IntegerComparison(r.hits);
    case disp_by_dispersion:
        return FloatComparison(r.dispersion_value);
    case disp_by_per_1000:
        return FloatComparison(HitsPer1000(r.hits, r.words_in_file));
    case disp_by_first_plot_entry:
        return FloatComparison(PercentOfWords(positions ? positions->FirstPlot() : 0, r.words_in_file));
    case disp_by_last_plot_entry:
        return FloatComparison(PercentOfWords(positions ? positions->LastPlot() : 0, r.words_in_file));
    case disp_by_set:
        return CategoryComparison(&e);
    }
    return 0;
}

// Stores the key of the entry the others are compared with, in the text, integer or float field
// that the matching comparison in CompareOfKind works on.
void TConcPlotList::SetBase(TQBBaseListObject* P, TSortLevel /*SortStage*/) {
    auto* e = static_cast<TConcordancePlotEntry*>(P);
    if (!e)
        return;
    const TVersion21PlotEntryRec& r = e->data;
    const TGeneralPlotDataList* positions = r.general_PlotEntryList.get();
    switch (fcurrentsort) {
    case disp_by_filename:
        base_compare_widestring = FilenameWithSW(r);
        break;
    case disp_by_words_in_file:
        base_compare_int = r.words_in_file;
        break;
    case disp_by_hits:
        base_compare_int = r.hits;
        break;
    case disp_by_dispersion:
        base_compare_float = r.dispersion_value;
        break;
    case disp_by_per_1000:
        base_compare_float = HitsPer1000(r.hits, r.words_in_file);
        break;
    case disp_by_first_plot_entry:
        base_compare_float = PercentOfWords(positions ? positions->FirstPlot() : 0, r.words_in_file);
        break;
    case disp_by_last_plot_entry:
        base_compare_float = PercentOfWords(positions ? positions->LastPlot() : 0, r.words_in_file);
        break;
    case disp_by_set:
        // The set key comes from the base entry's ID and the current sort column, not from the
        // record, so both must be up to date before this call.
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    }
}

// ---- The overall row -----------------------------------------------------------------------------

void TConcPlotList::ResetOverallEntry(int32_t divisions) {
    TVersion21PlotEntryRec& o = fOverallPlotEntry->data;
    // This also frees the old position list, so a pointer to it must be fetched again after a
    // reset, as ComputeConcPlot does in its first step.
    o = TVersion21PlotEntryRec{};
    o.IsOverallEntry = true;
    o.divisions = divisions;
    o.plot_file_number = kPlotNumberNone;
    o.plot_search_word_number = kPlotNumberNone;
    o.general_PlotEntryList = std::make_unique<TGeneralPlotDataList>(0, divisions);
}

// Makes the overall row from the entries in two passes. The first sums hits and words and finds
// the largest row; the second can then scale the positions to it. Texts without a row are unknown
// here and add no words.
void TConcPlotList::RecomputeOverallEntry() {
    words_in_all_relevant_files = 0;
    words_in_largest_file = 0;
    ResetOverallEntry(fOverallPlotEntry->data.divisions);
    TVersion21PlotEntryRec& o = fOverallPlotEntry->data;
    int64_t all_words = 0;
    int32_t sw_held = kPlotNumberNone;
    int32_t file_held = kPlotNumberNone;
    bool several_sws = false;
    bool several_files = false;
    // A text with rows for several search words counts its words once: texts are told apart by
    // their number, set rows and old rows without one by their text label.
    std::unordered_set<int32_t> texts_counted;
    std::unordered_set<UnicodeString> labels_counted;
    for (int32_t row = 0; row < Count(); ++row) {
        MyYieldProcess();
        // The count is read again after the yield, in case rows went away during it; PlotEntry is
        // then never asked for a row past the end.
        if (row >= Count())
            break;
        const TVersion21PlotEntryRec& r = PlotEntry(row)->data;
        // Leaving a real number (0 or more) for a different one shows that there are several. With
        // words 0, 0, 1 the flag is set at the third row; the start value is negative and does not
        // set it.
        if (r.plot_search_word_number != sw_held) {
            if (sw_held >= 0)
                several_sws = true;
            sw_held = r.plot_search_word_number;
        }
        if (r.plot_file_number != file_held) {
            if (file_held >= 0)
                several_files = true;
            file_held = r.plot_file_number;
        }
        const bool first_row_of_text = r.plot_file_number >= 0
                                           ? texts_counted.insert(r.plot_file_number).second
                                           : labels_counted.insert(r.plot_filename).second;
        // Two rows of text 3, for two search words, with 1,000 words each add 1,000 in all,
        // whereas the hits of both rows are added below.
        if (first_row_of_text)
            all_words += r.words_in_file;
        o.hits = ClampedToInt32(static_cast<int64_t>(o.hits) + r.hits);
        // Overwritten by each row, so the divisions of the last one stand.
        o.divisions = r.divisions;
        o.general_PlotEntryList->plot_divisions =
            std::max(TGeneralPlotDataList::kMinPlotDivisions, r.divisions);
        words_in_largest_file = std::max(words_in_largest_file, r.words_in_file);
    }
    for (int32_t row = 0; row < Count(); ++row) {
        MyYieldProcess();
        if (row >= Count())
            break;
        const TVersion21PlotEntryRec& r = PlotEntry(row)->data;
        // A position in a row without words has no share of the text to scale by.
        if (r.words_in_file <= 0 || !r.general_PlotEntryList)
            continue;
        const TGeneralPlotDataList& from = *r.general_PlotEntryList;
        // Positions are moved in proportion: a hit halfway through a text of 1,000 words lands
        // about halfway along a largest text of 4,000.
        for (int32_t i = 0; i < from.Count(); ++i)
            o.general_PlotEntryList->Add(
                ScaledPlotPosition(from.Position(i), words_in_largest_file, r.words_in_file),
                UnicodeString(from.Context(i)));
    }
    words_in_all_relevant_files = ClampedToInt32(all_words);
    o.IsOverallEntry = true;
    o.words_in_file = words_in_all_relevant_files;
    // Range and words differ on purpose: the plot runs over the largest text, while words_in_file
    // is the total of the texts, from which hits per 1,000 are worked out.
    o.general_PlotEntryList->range_of_words = words_in_largest_file;
    o.general_PlotEntryList->SortByPosition();
    o.plot_file_number = kPlotNumberNone;
    o.plot_search_word_number = kPlotNumberNone;
    o.plot_filename = UnicodeString(_QBOverall);
    o.dispersion_value = o.general_PlotEntryList->ComputedDispersion();
    // With one text and one search word an overall row would only repeat the single entry, so it
    // is shown when there are several of either.
    overall_row_wanted = several_sws || several_files;
}

// ---- Cells ---------------------------------------------------------------------------------------

float TConcPlotList::NumericalData(int32_t ACol, int32_t ARow) {
    // A formula may name any row (abs("...";N)): a row outside the list gives 0.
    if (ARow < 0 || ARow >= Count() + OverallCount())
        return 0;
    const TVersion21PlotEntryRec& r = CPlotDatum(ARow);
    switch (ACol) {
    case 0:
        return static_cast<float>(ARow + 1);
    case 2:
        return static_cast<float>(r.words_in_file);
    case 3:
        return static_cast<float>(r.hits);
    case 4:
        return HitsPer1000(r.hits, r.words_in_file);
    case 5:
        return r.dispersion_value;
    default:
        break;
    }
    // The label and plot columns have no number, nor has the overall row in the columns after the
    // standard ones; they all give 1.
    if (r.IsOverallEntry || ACol < kConcPlotStandardColumns)
        return 1;
    // Formulas are numbered from 0 at the first column after the standard ones, so the column is
    // passed both as that number and as it stands.
    return static_cast<float>(GetParsedValue(ACol - kConcPlotStandardColumns, ARow, ACol));
}

drawgrid_data_rec TConcPlotList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                 bool textOnly) {
    drawgrid_data_rec d = TQBPlottingList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // ARow goes to the base class by reference and may come back changed, so its range is tested
    // after that call and before CPlotDatum, which throws outside it.
    if (!d.has_entry || d.fixed_cell || ARow < 0 || ARow >= Count() + OverallCount())
        return d;
    const bool overall_row = overall_row_wanted && ARow == 0;
    const int32_t entry = ConvertedForFrequency(ARow, aGridKind);

    const TVersion21PlotEntryRec& r = CPlotDatum(ARow);
    if (d.heading.numeric() || (d.heading.extra_computed() && d.heading.extra_column_kind() == 0)) {
        PutColouredCellNumber(d, NumericalData(d.data_column, ARow));
        return d;
    }
    switch (d.data_column) {
    case 1:
        d.kind = kCellText;
        d.text = FilenameWithSW(r);
        break;
    case 6:
        PlotDataIntoCell(d, r.general_PlotEntryList.get());
        // The overall row is drawn over its scale, not its words: texts of 1,000 and 4,000 words
        // give 5,000 words in the row but a plot 4,000 words long.
        d.plot_words_in_row = r.IsOverallEntry && r.general_PlotEntryList
                                  ? r.general_PlotEntryList->range_of_words
                                  : r.words_in_file;
        d.plot_words_in_largest = words_in_largest_file;
        d.plot_words_in_all = words_in_all_relevant_files;
        break;
    default:
        // Set and computed text belongs to an entry, so the overall row leaves these cells as the
        // base class made them.
        if (d.data_column >= kConcPlotStandardColumns && !overall_row)
            d.text = GetACategoryString(entry, d.data_column);
        break;
    }
    return d;
}

// ---- Stream --------------------------------------------------------------------------------------

bool TConcPlotList::SaveToStream(TQBStream& Stream) {
    // Entries are written in the newest layout, so an older list must raise its version before
    // anything goes out, or a reader would choose the wrong layout.
    SetVersionNumber(std::max(VersionNumber(), kConcPlotListVersion));
    if (!TQBPlottingList::SaveToStream(Stream))
        return false;
    // The position list's stream keeps no range: the overall row's scale goes into its record.
    TVersion21PlotEntryRec& o = fOverallPlotEntry->data;
    SetOverallRangeOfWords(o, o.general_PlotEntryList ? o.general_PlotEntryList->range_of_words : 0);
    // The overall row follows the entries and the settings follow it; ReadFromStream takes them in
    // this order.
    if (!fOverallPlotEntry->SaveToStream(Stream, OperatingInUnicode()))
        return false;
    return SavePlotSettings(Stream);
}

// False means that something could not be read. If the entries came through but the overall row or
// the settings did not, the list still holds the entries and an overall row made from them.
bool TConcPlotList::ReadFromStream(TQBStream& Stream) {
    if (!TQBPlottingList::ReadFromStream(Stream))
        return false;
    const int32_t V = VersionNumber();
    if (V < kConcPlotOverallRowVersion) {
        // Such files hold no overall row: it is made from the rows.
        if (Count() > 0) {
            RecomputeOverallEntry();
        } else {
            ResetOverallEntry(kOldPlotDivisions);
            overall_row_wanted = false;
        }
        return true;
    }
    // Read into an entry of its own, so that the present overall row is replaced only when
    // everything after the entries has been read too.
    auto overall = std::make_unique<TConcordancePlotEntry>(this, OperatingInUnicode());
    bool ok = overall->ReadFromStream(Stream, OperatingInUnicode());
    if (ok && V >= kConcPlotListVersion)
        ok = ReadPlotSettings(Stream);
    if (!ok) {
        // The rows were read: their overall row is made from them, so the list stays whole.
        RecomputeOverallEntry();
        return false;
    }
    // The row as it was saved: its words and scale are those the plot was computed with.
    overall->data.IsOverallEntry = true;
    // The former entry is destroyed here, so pointers to it or its positions end with this line.
    fOverallPlotEntry = std::move(overall);
    TVersion21PlotEntryRec& o = fOverallPlotEntry->data;
    words_in_all_relevant_files = o.words_in_file;
    // The scale of the positions: as stored, else (files that did not store it) the largest row's.
    int32_t largest = OverallRangeOfWords(o);
    int64_t row_hits = 0;
    int32_t largest_row = 0;
    for (int32_t row = 0; row < Count(); ++row) {
        row_hits += PlotEntry(row)->data.hits;
        largest_row = std::max(largest_row, PlotEntry(row)->data.words_in_file);
    }
    if (largest <= 0)
        largest = largest_row;
    words_in_largest_file = largest;
    if (o.general_PlotEntryList)
        o.general_PlotEntryList->range_of_words = largest;
    // One row may still need the overall row beside it: if the overall entry has 120 hits and the
    // only row 80, the other 40 fell outside the sets, and only the overall row shows them.
    overall_row_wanted = Count() > 1 || static_cast<int64_t>(o.hits) > row_hits;
    return true;
}

// ---- The computation -----------------------------------------------------------------------------

namespace {

// What the computation knows of one source text.
struct TRelevantFileData {
    int32_t wordcount = 0;
    UnicodeString abbreviated_fname;
};

// The labels and largest text of one row slot.
struct TPlotSetDataRec {
    // The two label texts, the longest text met so far and the marks that stop the gathering of
    // names. These are used only when rows stand for sets.
    UnicodeString fnames;
    UnicodeString swnames;
    int32_t largest_in_set = 0;
    bool fnames_full = false;
    bool swNames_full = false;
    // The names each label holds, so that a name is taken once (and not passed over because it
    // is part of another, as "eta" of "zeta").
    std::vector<UnicodeString> text_names;
    std::vector<UnicodeString> sw_names;
};

// All that is gathered for one row while the lines are counted. The record has no position list
// until the row's first counted hit; the last step passes over slots still without one and moves
// the other records into entries.
struct TPlotSlot {
    TPlotSetDataRec set;
    TVersion21PlotEntryRec rec;
    // With sets: the 0-based text of each hit, in the order of the list's items (for rescaling).
    std::vector<int32_t> texts_of_hits;
};

// For each number 0 .. n - 1, the first set that lists it; -1 when none does.
std::vector<int32_t> FirstSetOf(const std::vector<std::vector<int32_t>>& sets, int32_t n) {
    // With the sets {0, 2} and {2, 3} and n = 5 the result is 0, -1, 0, 1, -1: number 2 stays with
    // the first set that lists it. Members outside 0 to n - 1 are passed over, so the result can
    // be indexed by any checked number.
    std::vector<int32_t> first(static_cast<size_t>(std::max(n, 0)), -1);
    for (size_t k = 0; k < sets.size(); ++k)
        for (int32_t member : sets[k])
            if (member >= 0 && member < n && first[static_cast<size_t>(member)] < 0)
                first[static_cast<size_t>(member)] = static_cast<int32_t>(k);
    return first;
}

// Adds name to a set row's label (whose names so far are names): once, until the label has
// kPlotLabelLimit characters; the label then names its set (set_members, 0-based) by numbers
// through templ, or stays as it is when the number is in no set, and is marked full.
void AddNameToPlotLabel(UnicodeString& label, std::vector<UnicodeString>& names, bool& full,
                        UnicodeStringView name, const std::vector<int32_t>* set_members,
                        UnicodeStringView templ) {
    // Tested before the length, so a name the label already holds never makes a long label full.
    if (std::find(names.begin(), names.end(), name) != names.end())
        return;
    // The length is tested before a name is added, so the last name may carry the label past the
    // limit; it is the next new name that turns it into numbers.
    if (label.size() >= kPlotLabelLimit) {
        full = true;
        if (set_members)
            label = Format(templ, {HumanAbbreviatedNumberListString(*set_members, 1)});
        return;
    }
    if (!label.empty())
        label += kPlotLabelSeparator;
    label += name;
    names.emplace_back(name);
}

} // namespace

int32_t PlotDivisionsOfTheSettings() {
    TRulerAndPlotColoursRec ruler;
    GetRulerAndPlotColours(ruler);
    return ruler.divisions();
}

bool ComputeConcPlot(TConcPlotList& list, TConcordanceList& lines, bool After_Options_Chosen,
                     bool& work_done) {
    return ComputeConcPlot(list, lines, After_Options_Chosen, PlotDivisionsOfTheSettings(), work_done);
}

// Empties the list, then hands three steps to ComputeDerivedList: prepare the texts and labels,
// count each line, finish the rows. The steps share the local variables below by reference, so
// they must not outlive this call. The result is true only when the run finished and gave at least
// one row.
bool ComputeConcPlot(TConcPlotList& list, TConcordanceList& lines, bool After_Options_Chosen,
                     int32_t ruler_divisions, bool& work_done) {
    TConcPlotDocumentFace& doc = list.Document();
    const int32_t divisions = std::max(TGeneralPlotDataList::kMinPlotDivisions, ruler_divisions);

    // Done before the early exits, so a document without texts or lines leaves an empty list
    // without an overall row, not the former plot.
    list.ClearButNotGridHeadings();
    list.SetUnicode(lines.OperatingInUnicode());
    list.ResetOverallEntry(divisions);
    list.SetShowingOverallLine(false);
    list.words_in_all_relevant_files = 0;
    list.words_in_largest_file = 0;
    const int32_t files = doc.SourceFileCount();
    if (files <= 0 || lines.Count() == 0)
        return false;
    TSearchWordItems& search_words = doc.DocumentSearchWords();
    const int32_t sws = search_words.Count();
    if (sws <= 0)
        throw std::runtime_error("ComputePlot error: no search-words");

    const TConcplotChoices& choices = doc.PlotOptions();
    const bool sets = After_Options_Chosen;
    const bool files_first = choices.files_first;
    // Groups: the texts and search words themselves, or the sets. A slot exists for every pair of
    // groups, so every index formed below lies among the slots.
    const int64_t TG = sets ? static_cast<int64_t>(choices.file_sets.size()) : files;
    // Group counts are 64-bit because row numbers are products: 100,000 texts and 50,000 search
    // words make 5,000,000,000 pairs.
    const int64_t SG = sets ? static_cast<int64_t>(choices.search_word_sets.size()) : sws;
    const std::vector<int32_t> text_set =
        sets ? FirstSetOf(choices.file_sets, files) : std::vector<int32_t>{};
    const std::vector<int32_t> sw_set =
        sets ? FirstSetOf(choices.search_word_sets, sws) : std::vector<int32_t>{};
    // The number is also the row's place in the list, since the last step sorts by it. With 10
    // texts and 3 words, text 2 with word 1 is row 1 + 2 * 3 = 7 when texts come first and 2 + 1 *
    // 10 = 12 when words do.
    const auto PlotRowIndex = [&](int64_t text_group, int64_t sw_group) {
        return files_first ? sw_group + text_group * SG : text_group + sw_group * TG;
    };
    // With sets, a hit whose text or search word is in none of them has no row and gives -1; it
    // then counts in the overall row alone. f and s must already be within range, as they index
    // the set tables.
    const auto PlotRowOfHit = [&](int32_t f, int32_t s) -> int64_t {
        if (!sets)
            return PlotRowIndex(f, s);
        const int32_t tg = text_set[static_cast<size_t>(f)];
        const int32_t sg = sw_set[static_cast<size_t>(s)];
        return tg < 0 || sg < 0 ? -1 : PlotRowIndex(tg, sg);
    };

    const TPlotSettingsRec& plot_settings = doc.PlotSettings();
    const bool context_wanted = plot_settings.plot_context_wanted();
    const int32_t context_characters = plot_settings.plot_context_characters();

    std::vector<TRelevantFileData> texts;
    std::vector<UnicodeString> sw_labels;
    // Only slots with hits (or with lines, for their labels) are made.
    std::unordered_map<int64_t, TPlotSlot> slots;
    TGeneralPlotDataList* overall = nullptr;
    // Lines come mostly in text order: the slot of the last line is the usual one (a map's
    // elements stay where they are).
    int64_t last_row = -1;
    TPlotSlot* last_slot = nullptr;
    int64_t all_words = 0;
    int32_t overall_hits = 0;

    TDerivedListSteps steps;
    steps.prepare = [&] {
        list.ResetOverallEntry(divisions);
        // Fetched after the reset, which replaces the list.
        overall = list.OverallPlotEntry().data.general_PlotEntryList.get();
        // Nearly every line is a hit of the overall row.
        overall->Reserve(lines.Count());
        texts.resize(static_cast<size_t>(files));
        std::vector<UnicodeString> paths;
        paths.reserve(static_cast<size_t>(files));
        // The document numbers its texts from 1, the tables here from 0.
        for (int32_t i = 0; i < files; ++i)
            paths.push_back(doc.SourceFileName(i + 1));
        const std::vector<UnicodeString> labels = DistinctFileLabels(paths);
        for (int32_t i = 0; i < files; ++i) {
            TRelevantFileData& t = texts[static_cast<size_t>(i)];
            t.abbreviated_fname = labels[static_cast<size_t>(i)];
            // The word count may come with a minus sign, which is dropped. Widening to 64 bits
            // first gives even the smallest int32_t a positive value, which is then clamped.
            t.wordcount = ClampedToInt32(std::llabs(static_cast<int64_t>(doc.SourceFileWords(i + 1))));
            all_words += t.wordcount;
            // The largest text has to be known before the first line is counted, because overall
            // positions are scaled as they are added.
            list.words_in_largest_file = std::max(list.words_in_largest_file, t.wordcount);
        }
        sw_labels.reserve(static_cast<size_t>(sws));
        for (int32_t j = 0; j < sws; ++j)
            sw_labels.push_back(search_words.PlainSearchWord(j));
    };
    steps.count_line = [&](const TPhraselEntryRec& line, int32_t row) {
        // A line numbers its text from 1 and its search word from 0. Lines whose numbers fit no
        // present text or word are passed over below, before they index a table.
        const int32_t f = line.filename_num - 1;
        const int32_t s = line.sw_number;
        if (f < 0 || f >= files || s < 0 || s >= sws)
            return;
        const TRelevantFileData& text = texts[static_cast<size_t>(f)];
        const int64_t r = PlotRowOfHit(f, s);
        // The start values agree with each other: row -1 goes with no slot, so a first line
        // outside the sets needs no lookup.
        if (r != last_row) {
            last_row = r;
            last_slot = r >= 0 ? &slots[r] : nullptr;
        }
        TPlotSlot* slot = last_slot;
        if (slot && sets) {
            TPlotSetDataRec& set = slot->set;
            // With a single text there is nothing to tell apart, so the label gets no text part;
            // the same holds for the search words below.
            if (files > 1 && !set.fnames_full) {
                const int32_t k = text_set[static_cast<size_t>(f)];
                AddNameToPlotLabel(set.fnames, set.text_names, set.fnames_full, text.abbreviated_fname,
                                   k >= 0 ? &choices.file_sets[static_cast<size_t>(k)] : nullptr,
                                   _QBTextsNString);
            }
            if (sws > 1 && !set.swNames_full) {
                const int32_t k = sw_set[static_cast<size_t>(s)];
                AddNameToPlotLabel(set.swnames, set.sw_names, set.swNames_full,
                                   sw_labels[static_cast<size_t>(s)],
                                   k >= 0 ? &choices.search_word_sets[static_cast<size_t>(k)] : nullptr,
                                   _QBSearchWordsNString);
            }
            set.largest_in_set = std::max(set.largest_in_set, text.wordcount);
        }
        // A text without words offers no scale. Its lines have given the set its label by now but
        // add no hit, and a slot with such lines alone makes no row.
        if (text.wordcount <= 0)
            return;
        UnicodeString context;
        if (context_wanted)
            context = lines.Line(row)->ConcordanceCharactersAroundMidpoint(context_characters);
        // Every hit stands in the overall row, on the scale of the largest text.
        overall->Add(ScaledPlotPosition(line.word_num, list.words_in_largest_file, text.wordcount), context);
        overall_hits = ClampedToInt32(static_cast<int64_t>(overall_hits) + 1);
        // The hit is already in the overall row, so leaving here loses only the row of its own
        // that it does not have.
        if (!slot)
            return;
        TVersion21PlotEntryRec& rec = slot->rec;
        // The first hit makes the position list and fills the fields that stay the same for the
        // row.
        if (!rec.general_PlotEntryList) {
            rec.divisions = divisions;
            rec.dispersion_value = 0;
            if (sets) {
                // The range and words are those of the largest text of the set, known at the end.
                rec.plot_file_number = kPlotNumberSet;
                rec.plot_search_word_number = kPlotNumberSet;
                rec.general_PlotEntryList = std::make_unique<TGeneralPlotDataList>(0, divisions);
            } else {
                rec.plot_file_number = line.filename_num;
                rec.plot_search_word_number = s;
                rec.general_PlotEntryList = std::make_unique<TGeneralPlotDataList>(text.wordcount, divisions);
                rec.words_in_file = text.wordcount;
                rec.plot_sw_string = sw_labels[static_cast<size_t>(s)];
                rec.plot_filename = text.abbreviated_fname;
            }
        }
        rec.hits = ClampedToInt32(static_cast<int64_t>(rec.hits) + 1);
        // The position goes in as it stands in its own text; for sets it is scaled in the last
        // step, when the largest text is known. This is the last use of the context, so it can be
        // moved.
        rec.general_PlotEntryList->Add(line.word_num, std::move(context));
        if (sets)
            slot->texts_of_hits.push_back(f);
    };
    steps.finish = [&] {
        // Without the first step there is no overall list to complete, so nothing is added.
        if (!overall)
            return;
        TVersion21PlotEntryRec& o = list.OverallPlotEntry().data;
        list.words_in_all_relevant_files = ClampedToInt32(all_words);
        o.hits = overall_hits;
        o.words_in_file = list.words_in_all_relevant_files;
        // The range is set and the positions sorted before the dispersion is computed from the
        // list.
        overall->range_of_words = list.words_in_largest_file;
        overall->SortByPosition();
        overall->ShrinkToFit();
        o.plot_file_number = kPlotNumberNone;
        o.plot_search_word_number = kPlotNumberNone;
        // With one search word the label names it, with the overall text in brackets after it.
        o.plot_filename =
            sws == 1 ? Format(u"%s (%s)", {sw_labels.front(), _QBOverall}) : UnicodeString(_QBOverall);
        o.dispersion_value = overall->ComputedDispersion();

        // The map keeps its slots in no useful order, so the row numbers are collected and sorted
        // to give the order of texts and words. Slots without a hit are left out.
        std::vector<int64_t> order;
        order.reserve(slots.size());
        for (const auto& [index, slot] : slots)
            if (slot.rec.general_PlotEntryList)
                order.push_back(index);
        std::sort(order.begin(), order.end());
        for (int64_t index : order) {
            MyYieldProcess();
            TPlotSlot& slot = slots[index];
            TVersion21PlotEntryRec& rec = slot.rec;
            TGeneralPlotDataList& positions = *rec.general_PlotEntryList;
            if (sets) {
                const int32_t largest = slot.set.largest_in_set;
                positions.range_of_words = largest;
                rec.words_in_file = largest;
                rec.plot_sw_string = slot.set.swnames;
                rec.plot_filename = slot.set.fnames;
                // Item i belongs to the text at place i of texts_of_hits only while the items
                // stand in the order they were added, so scaling must come before SortByPosition.
                // In a set with texts of 1,000 and 4,000 words, position 500 of the smaller moves
                // to about 2,000.
                for (int32_t i = 0; i < positions.Count(); ++i) {
                    const int32_t words =
                        texts[static_cast<size_t>(slot.texts_of_hits[static_cast<size_t>(i)])].wordcount;
                    positions.SetPosition(i, ScaledPlotPosition(positions.Position(i), largest, words));
                }
            }
            positions.SortByPosition();
            positions.ShrinkToFit();
            rec.dispersion_value = positions.ComputedDispersion();
            // The record moves into the entry with its positions, so the slot must not be used
            // after this.
            list.Add(TQBEntryRef(
                std::make_unique<TConcordancePlotEntry>(&list, std::move(rec), list.OperatingInUnicode())));
        }
        slots.clear();
        list.SetVersionNumber(std::max(list.VersionNumber(), kConcPlotComputedVersion));
        // Decided by the texts and search words of the document, not by the rows made, so the
        // overall row shows even when a single row has hits.
        list.SetShowingOverallLine(files > 1 || sws > 1);
    };
    const bool finished = ComputeDerivedList(list, lines, _QBPlots, work_done, steps);
    // A finished run can still give no row, for instance when every hit lies outside the sets;
    // that counts as no plot.
    return finished && list.Count() > 0;
}

} // namespace phrasel

/*
 * Keeps statistics for each text and one overall record, and merges, sorts, shows, saves and
 * reloads them. An entry holds a packed record whose file name is split into a bare name and an
 * index into the list's shared folder table, so the table and the indexes must change together.
 * Groups are kept as count, mean and standard deviation, which is enough to pool two of them or
 * take one out again. Sorting, drawing and text export take their figures from DataFromSort. A
 * stream must be read in the order it was written: base list, overall record, folders, overall
 * name.
 */
#include "documents/text_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>

#include "documents/tool_document.h"
#include "platform/casing.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "text/chosen_texts.h"

namespace phrasel {

namespace {

constexpr char16_t kPathDelimiter = u'/';

// The signature text of a statistics-list file's header: that of its list type, as every results
// file has it.
AnsiString StatsFileSignatureText() {
    // SaveToFile writes this text and ReadFromFile demands it, so both must take it from here.
    return list_signature32(static_cast<TListType>(kStatsListType));
}

// Saved lists of this version or below hold their file names as short strings of 8-bit text.
constexpr int32_t kShortStringNamesVersion = 10;
// The version a statistics list writes at least.
constexpr int32_t kStatsListVersion = 11;

// The word-length counts: elements 0 to 50.
constexpr int32_t kWordLengthCount = kStatsMaxWordLength + 1;

// Ordinal compare with the ASCII letters folded to upper case: -1, 0 or 1.
int32_t CompareTextAscii(UnicodeStringView a, UnicodeStringView b) {
    // Only the common length is compared in the loop. If that part is equal the shorter name comes
    // first, so "ab" sorts before "abc".
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        // Taking off 32 turns a-z into A-Z. Letters outside ASCII are compared by code unit and so
        // stay case-sensitive.
        if (x >= u'a' && x <= u'z')
            x = static_cast<char16_t>(x - 32);
        if (y >= u'a' && y <= u'z')
            y = static_cast<char16_t>(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

int32_t ClampToInt32(int64_t v) {
    // Clamped while still 64 bits wide, since the cast alone would drop the high bits: 2147483648
    // gives 2147483647, not a negative count.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Rounds to the nearest integer, halves to even, kept to the Int32 range (a NaN gives 0).
int32_t RoundedToInt32(float v) {
    // A NaN would pass both range tests below, and casting it to an integer is undefined.
    if (std::isnan(v))
        return 0;
    // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
    // gives 4.
    const double r = std::nearbyint(static_cast<double>(v));
    // Compared as doubles, which hold both Int32 limits exactly; a float would round 2147483647 up
    // to 2147483648.
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// The sum of squared deviations a group's deviation stands for.
double SumOfSquares(const text_stats_rec& g) {
    // Fewer than two values have no spread, and count - 1 would not be a usable divisor.
    if (g.count < 2)
        return 0;
    // Undoes the division by n - 1 in the sample deviation. The values 2, 4 and 6 have sd 2, and 2
    // * 2 * (3 - 1) gives back their sum of squares, 8.
    return static_cast<double>(g.sd) * g.sd * (g.count - 1.0);
}

// What is left of group whole once part (one of the groups pooled into it) is taken out again.
text_stats_rec RemovedTextStats(const text_stats_rec& whole, const text_stats_rec& part) {
    if (part.count <= 0)
        return whole;
    const int64_t n = static_cast<int64_t>(whole.count) - part.count;
    // When part accounts for all of whole nothing is left, and the divisions below need n to be at
    // least 1.
    if (n <= 0)
        return {};
    const double mean_whole = whole.mean;
    // The mean is worked back from the sums. Taking 6 out of 2, 4 and 6 (mean 4) leaves 4 * 3 - 6
    // = 6 over 2 values, so a mean of 3.
    const double sum = mean_whole * whole.count - static_cast<double>(part.mean) * part.count;
    const double mean = sum / static_cast<double>(n);
    const double dw = static_cast<double>(part.mean) - mean_whole;
    const double dr = mean - mean_whole;
    // The squares of whole are those inside both groups plus, for each group, its count times the
    // squared distance of its mean from the common mean. Taking the other three terms away leaves
    // the remainder's own: in the example 8 - 0 - 1 * 4 - 2 * 1 = 2, which gives an sd of sqrt(2 /
    // 1), about 1.41.
    double squares =
        SumOfSquares(whole) - SumOfSquares(part) - part.count * dw * dw - static_cast<double>(n) * dr * dr;
    // The figures are stored as floats, so rounding can bring this just below 0, where the root
    // would be NaN. The negated test turns a NaN into 0 as well.
    if (!(squares > 0))
        squares = 0;
    text_stats_rec result;
    result.count = ClampToInt32(n);
    result.mean = static_cast<float>(mean);
    // One remaining value has no deviation, and n - 1 would be 0.
    result.sd = n > 1 ? static_cast<float>(std::sqrt(squares / static_cast<double>(n - 1))) : 0.0f;
    return result;
}

// The groups that are pooled from text to text, with their offsets.
constexpr std::array<std::size_t, 5> kPooledGroups = {
    one_text_stats_rec::kTokensUsedStatsOffset, one_text_stats_rec::kSentenceStatsOffset,
    one_text_stats_rec::kParagraphStatsOffset, one_text_stats_rec::kHeadingStatsOffset,
    one_text_stats_rec::kSectionStatsOffset};

// Takes one text's share out of an overall record: its size, tokens, numbers removed, groups and
// word lengths. Counts never go below 0.
void SubtractText(one_text_stats_rec& overall, const one_text_stats_rec& text) {
    // The difference is taken in 64 bits so that it cannot wrap before it is held at 0.
    auto less = [](int32_t a, int32_t b) { return ClampToInt32(std::max<int64_t>(0, int64_t{a} - b)); };
    overall.Settext_size(less(overall.text_size(), text.text_size()));
    overall.Settokens(less(overall.tokens(), text.tokens()));
    overall.Setnumbers_removed(less(overall.numbers_removed(), text.numbers_removed()));
    for (std::size_t offset : kPooledGroups)
        overall.SetStatsAt(offset, RemovedTextStats(overall.StatsAt(offset), text.StatsAt(offset)));
    // The standardised ratio is handled apart from kPooledGroups because MergeWith pools it only
    // when both lists have the same token basis.
    overall.Setsttr_stats(RemovedTextStats(overall.sttr_stats(), text.sttr_stats()));
    for (int32_t i = 0; i < kWordLengthCount; ++i)
        overall.Setword_lengths(i, less(overall.word_lengths(i), text.word_lengths(i)));
}

// The folder part (without its trailing delimiter) and the name part of a full file name; false
// when the name holds no delimiter.
bool SplitFullName(UnicodeStringView full, UnicodeString& folder, UnicodeString& name) {
    // The last delimiter splits the name: "/a/b/c.txt" gives "/a/b" and "c.txt". A file in the
    // root gives an empty folder but still true, so folder, delimiter and name joined make the
    // full name again.
    const size_t slash = full.rfind(kPathDelimiter);
    if (slash == UnicodeStringView::npos) {
        folder.clear();
        name = UnicodeString(full);
        return false;
    }
    folder = UnicodeString(full.substr(0, slash));
    name = UnicodeString(full.substr(slash + 1));
    return true;
}

// Whether sig is the signature number of one of the tools.
bool IsToolSignature(int32_t sig) {
    // The signature of any tool will do here; ReadFromFile tells the list type by the signature
    // text instead.
    for (TToolType t = 0; t <= kLastToolNumber; ++t)
        if (CurrentSignature(t) == sig)
            return true;
    return false;
}

// The text of a short string of an old stream: UTF-8 when it is valid UTF-8, else 8-bit text in
// the code page.
UnicodeString ShortStringText(std::string_view bytes, uint16_t codepage) {
    // UTF-8 is tried first because accented 8-bit text rarely happens to form valid UTF-8.
    return IsValidUTF8(bytes) ? UTF8ToUnicode(bytes) : ConvertedToWideString(bytes, codepage);
}

// Replaces the first occurrence of upper (an upper-cased search text) in name, compared without
// case; false when it does not occur.
bool ReplaceFirstCaseless(UnicodeString& name, UnicodeStringView upper, UnicodeStringView replace,
                          uint32_t lcid) {
    // find would report an empty search text at position 0, and the replacement would be put in
    // front of the name.
    if (upper.empty())
        return false;
    // The simple upper-casing keeps the length, so the position holds in name too.
    const UnicodeString cased = WinUpperCased(lcid, name);
    const size_t p = cased.find(upper);
    if (p == UnicodeString::npos)
        return false;
    // Cut from name and not from cased, so the rest keeps its case: replacing "OLD" by "new" in
    // "My Old Text" gives "My new Text".
    name = name.substr(0, p) + UnicodeString(replace) + name.substr(p + upper.size());
    return true;
}

} // namespace

// ---- Records -------------------------------------------------------------------------------------

text_stats_rec one_text_stats_rec::StatsAt(std::size_t offset) const {
    // A group takes twelve bytes: count at offset, mean at offset + 4, deviation at offset + 8.
    // SetStatsAt must keep the same layout, which also goes into saved files, as the record's
    // bytes are written unchanged.
    return {Get<int32_t>(offset), Get<float>(offset + 4), Get<float>(offset + 8)};
}

// Overwrites all three figures, so a caller that wants to change one reads the group, alters it
// and writes it back whole.
void one_text_stats_rec::SetStatsAt(std::size_t offset, const text_stats_rec& value) {
    Set<int32_t>(offset, value.count);
    Set<float>(offset + 4, value.mean);
    Set<float>(offset + 8, value.sd);
}

int32_t one_text_stats_rec::word_lengths(int32_t i) const {
    // Valid indexes are 0 to 50; beyond them the offset would fall outside the counts. Element 3
    // lies 12 bytes after kWordLengthsOffset.
    CheckListIndex(i, kWordLengthCount);
    return Get<int32_t>(kWordLengthsOffset + 4 * static_cast<std::size_t>(i));
}

void one_text_stats_rec::Setword_lengths(int32_t i, int32_t v) {
    CheckListIndex(i, kWordLengthCount);
    Set<int32_t>(kWordLengthsOffset + 4 * static_cast<std::size_t>(i), v);
}

TStatsWordLengths one_text_stats_rec::WordLengths() const {
    TStatsWordLengths result{};
    for (int32_t i = 0; i < kWordLengthCount; ++i)
        result[static_cast<size_t>(i)] = word_lengths(i);
    return result;
}

void one_text_stats_rec::SetWordLengths(const TStatsWordLengths& v) {
    for (int32_t i = 0; i < kWordLengthCount; ++i)
        Setword_lengths(i, v[static_cast<size_t>(i)]);
}

// Pools two groups as if their values had been measured together, from counts, means and
// deviations alone. An empty group is left out and the other comes back exactly as it was.
text_stats_rec MergedTextStats(const text_stats_rec& a, const text_stats_rec& b) {
    if (b.count <= 0)
        return a;
    if (a.count <= 0)
        return b;
    // Two Int32 counts can add up to more than an Int32 holds, so the sum is kept in 64 bits until
    // it is clamped.
    const int64_t n = static_cast<int64_t>(a.count) + b.count;
    const double mean = (static_cast<double>(a.mean) * a.count + static_cast<double>(b.mean) * b.count) /
                        static_cast<double>(n);
    const double da = a.mean - mean;
    const double db = b.mean - mean;
    // Squares inside each group plus those from moving each mean to the joint one. Pooling 2 and 4
    // (mean 3, squares 2) with a single 6 gives the mean 4 and 2 + 0 + 2 * 1 + 1 * 4 = 8, so the
    // sd is sqrt(8 / 2) = 2.
    const double squares = SumOfSquares(a) + SumOfSquares(b) + a.count * da * da + b.count * db * db;
    text_stats_rec result;
    result.count = ClampToInt32(n);
    result.mean = static_cast<float>(mean);
    // Both counts are at least 1 here, so n - 1 cannot be 0.
    result.sd = static_cast<float>(std::sqrt(std::max(0.0, squares) / static_cast<double>(n - 1)));
    return result;
}

// Expects sd to hold a sum of squared deviations and turns it into the sample deviation: 8 over 3
// values becomes sqrt(8 / 2) = 2. Call it once for a record, as a second call would take the
// finished deviation for a sum. tokens_used_stats is not in the list and keeps its sd.
void FinaliseStandardDeviations(one_text_stats_rec& rec) {
    for (std::size_t offset :
         {one_text_stats_rec::kSentenceStatsOffset, one_text_stats_rec::kParagraphStatsOffset,
          one_text_stats_rec::kHeadingStatsOffset, one_text_stats_rec::kSectionStatsOffset,
          one_text_stats_rec::kSttrStatsOffset}) {
        text_stats_rec g = rec.StatsAt(offset);
        g.sd = g.count < 2 ? 0.0f : std::sqrt(g.sd / static_cast<float>(g.count - 1));
        rec.SetStatsAt(offset, g);
    }
}

// ---- TStatsEntry ---------------------------------------------------------------------------------

TStatsEntry::TStatsEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TStatsEntry::TStatsEntry(const one_text_stats_rec& d, TQBStatsList& owned, bool clear_folderlist)
    : TQBBaseListObject(&owned, false) {
    // This must come before SetDataFormatted. ClearFolders keeps only folders used by entries
    // already in the list, and this entry is not among them yet, so the folder it registers would
    // be dropped.
    if (clear_folderlist)
        owned.ClearFolders();
    SetDataFormatted(d);
}

TQBStatsList* TStatsEntry::Owner() const {
    // Null when there is no parent or it is not a statistics list, so callers test the result
    // before they use the folder table.
    return dynamic_cast<TQBStatsList*>(Parent);
}

UnicodeString TStatsEntry::FolderName() const {
    const TQBStatsList* owner = Owner();
    return owner ? owner->FolderOf(fdata.folder_index()) : UnicodeString();
}

UnicodeString TStatsEntry::FullFileName() const {
    const TQBStatsList* owner = Owner();
    const int32_t index = fdata.folder_index();
    // Without a usable folder the stored name is all there is; it may itself be a full name, as
    // SetDataFormatted leaves it whole when it has no list.
    if (!owner || index < 0 || index >= owner->folderlist.Count())
        return fdata.filename;
    return owner->folderlist[index] + kPathDelimiter + fdata.filename;
}

one_text_stats_rec TStatsEntry::DataFormatted() const {
    // The copy carries the full name, but its folder_index is still a number in this list's table.
    // Another list must take the record in through SetDataFormatted, which splits the name anew
    // and assigns its own index.
    one_text_stats_rec d = fdata;
    d.filename = FullFileName();
    return d;
}

void TStatsEntry::SetDataFormatted(const one_text_stats_rec& d) {
    // A date of 0 means "no date" and stays so; it is not replaced by today's date.
    fdata = d;
    TQBStatsList* owner = Owner();
    UnicodeString folder, name;
    if (!owner || !SplitFullName(d.filename, folder, name)) {
        // No folder to refer to: the name stays whole.
        fdata.Setfolder_index(-1);
        return;
    }
    fdata.filename = name;
    // Texts of one folder share an index: "/a/x.txt" and "/a/y.txt" both refer to a single "/a" in
    // the table.
    fdata.Setfolder_index(owner->FolderIndexOf(folder));
}

TChosenFileDetailsFullRec TStatsEntry::DataAsChosenFileRec() const {
    TChosenFileDetailsFullRec rec;
    rec.short_name = fdata.filename;
    rec.Setfile_size(fdata.text_size());
    rec.Settextual_date(fdata.textual_date());
    rec.Setwanted(1);
    // The entry's index belongs to the statistics list's own table, so it is not passed on; the
    // folder travels as text in folder_name.
    rec.Setfolder_index(-1);
    rec.folder_name = FolderName();
    return rec;
}

void TStatsEntry::InitData() {
    fdata = one_text_stats_rec();
}

float TStatsEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    // NumericalData takes the column first, the other way round from this method.
    return Parent ? Parent->NumericalData(ColNum, RowNum) : 0.0f;
}

UnicodeString TStatsEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool /*use_Unicode*/) {
    if (!Parent)
        return {};
    // DrawgridDataRec takes the row by reference, so it gets a variable of its own.
    int32_t row = RowNum;
    return Parent->DrawgridDataRec(ColNum, row, Parent->BaseGridKind, true).text;
}

bool TStatsEntry::ReadFromStream(TQBStream& Stream, bool /*use_Unicode*/) {
    try {
        // The record is filled locally and moved into fdata only once the name has been read too,
        // so a stream that breaks off leaves an empty entry and not a half-filled one.
        one_text_stats_rec d;
        Stream.ReadBuffer(d.Bytes(), kOneTextStatsRecSize);
        // A basis of 0 would make DataFromSort show the standardised ratio as 0, so the current
        // token limit stands in.
        if (d.sttr_basis() == 0)
            d.Setsttr_basis(static_cast<int16_t>(GetTokenLimit()));
        const TQBStatsList* owner = Owner();
        // The version decides how the name is stored. An entry without a list assumes the current
        // form, which has counted strings.
        const int32_t version = owner ? owner->VersionBeingRead() : kSavedListVersion;
        if (version > kShortStringNamesVersion)
            d.filename = ReadAString(Stream);
        else
            d.filename = ShortStringText(ReadShortString(Stream), owner ? owner->Codepage : kCodePageOEM);
        fdata = std::move(d);
        return true;
    } catch (const std::exception&) {
        fdata = one_text_stats_rec();
        return false;
    }
}

bool TStatsEntry::SaveToStream(TQBStream& Stream, bool /*use_Unicode*/) {
    try {
        // The folder index among these bytes has a meaning only with the folder table that the
        // list writes, so entries and table must be saved together.
        Stream.WriteBuffer(fdata.Bytes(), kOneTextStatsRecSize);
        WriteAString(Stream, fdata.filename);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- TQBStatsList --------------------------------------------------------------------------------

TQBStatsList::TQBStatsList(TQBBaseListObjectClass TheEntriesClass, int32_t signature)
    : TQBBaseList(std::move(TheEntriesClass), signature, false, SystemOEMCodePage(), SystemDefaultLCID(),
                  kStatsListType, kStatsGridKind) {
    Overall_stats.filename = UnicodeString(_QBOverall);
    // The callback holds this list's address, as the one in SetSort does, so both are valid only
    // while the list stays where it is.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    // The sorts are cleared before SetSort puts the file-name order in place as the first one.
    ClearSorts();
    SetSort(stats_filename);
    AfterConstruction();
}

TQBStatsList::~TQBStatsList() = default;

// Rebuilds the folder table with only the folders in use, numbered by first use, and renumbers the
// entries to match. If the table is A, B, C and the entries use C, A, C, it becomes C, A and the
// indexes become 0, 1, 0. An empty list ends with an empty table.
void TQBStatsList::ClearFolders() {
    std::vector<TStatsEntry*> entries;
    entries.reserve(static_cast<size_t>(Count()));
    for (int32_t i = 0; i < Count(); ++i) {
        auto* entry = dynamic_cast<TStatsEntry*>(GetEntry(i));
        if (!entry)
            continue;
        entries.push_back(entry);
        // Joined entries hold folder indexes too; if they were passed over, they would point to
        // the wrong folders after the renumbering.
        if (entry->privateobj)
            for (const TQBEntryRef& joined : entry->privateobj->joinlist)
                if (auto* j = dynamic_cast<TStatsEntry*>(joined.get()))
                    entries.push_back(j);
    }
    TQBStringList<> kept;
    std::unordered_map<int32_t, int32_t> renumbered;
    for (TStatsEntry* entry : entries) {
        const int32_t old_index = entry->fdata.folder_index();
        // An index that names no folder becomes -1, so that it cannot happen to match a folder of
        // the new table.
        if (old_index < 0 || old_index >= folderlist.Count()) {
            entry->fdata.Setfolder_index(-1);
            continue;
        }
        // try_emplace leaves an existing mapping alone, so a folder is copied once; kept.Count()
        // is the index the Add below will give it.
        auto [it, added] = renumbered.try_emplace(old_index, kept.Count());
        if (added)
            kept.Add(folderlist[old_index]);
        entry->fdata.Setfolder_index(it->second);
    }
    // Replaced only now, because the loop above still reads names from the old table.
    folderlist = std::move(kept);
}

int32_t TQBStatsList::FolderIndexOf(UnicodeStringView folder) {
    // An existing folder is reused so that its texts share one index; otherwise the index returned
    // by Add is the new one.
    const int32_t index = folderlist.IndexOf(folder);
    return index >= 0 ? index : folderlist.Add(UnicodeString(folder));
}

UnicodeString TQBStatsList::FolderOf(int32_t index) const {
    return index >= 0 && index < folderlist.Count() ? folderlist[index] : UnicodeString();
}

int32_t TQBStatsList::OverallCount() {
    // The overall row is there only from two texts on, so five texts make six rows and one text
    // makes one.
    return Count() >= 2 ? 1 : 0;
}

float TQBStatsList::NumericalData(int32_t /*ACol*/, int32_t /*ARow*/) {
    return 0;
}

one_text_stats_rec TQBStatsList::StatsData(int32_t /*ACol*/, int32_t ARow) {
    // Row 0 is the overall record, so below it row 3 stands for entry 2. A row past the last one
    // gives an empty record.
    if (ARow == 0)
        return Overall_stats;
    if (ARow >= 1 && ARow < OverallCount() + Count())
        if (const auto* entry = dynamic_cast<const TStatsEntry*>(GetEntry(ARow - 1)))
            return entry->BaseData();
    return {};
}

void TQBStatsList::MeanAndSDWordLength(const one_text_stats_rec& arec, float& mean, float& sd) {
    // 64-bit sums: a large corpus holds more than 2^31 letters.
    int64_t total = 0;
    int64_t weighted = 0;
    // Starts at 1, so element 0 counts in neither the mean nor the deviation. Ten words of length
    // 2 and ten of length 4 give total 20 and weighted 60, a mean of 3.
    for (int32_t i = 1; i <= kStatsMaxWordLength; ++i) {
        total += arec.word_lengths(i);
        weighted += static_cast<int64_t>(i) * arec.word_lengths(i);
    }
    mean = total >= 1 ? static_cast<float>(static_cast<double>(weighted) / static_cast<double>(total)) : 0.0f;
    double squares = 0;
    for (int32_t i = 1; i <= kStatsMaxWordLength; ++i) {
        // Each length adds its squared distance from the mean once per word. In the example that
        // makes 10 * 1 + 10 * 1 = 20, and sqrt(20 / 19) is about 1.03.
        const double diff = static_cast<double>(mean) - i;
        squares += arec.word_lengths(i) * diff * diff;
    }
    sd = total > 1 && squares > 0 ? static_cast<float>(std::sqrt(squares / static_cast<double>(total - 1)))
                                  : 0.0f;
}

// Maps a sort number to its figure in arec. The file name comes back as text in s, the others as a
// number in n. Sort, grid and text export all read through here, so a new column needs a case in
// this switch, and a sort number without one leaves n as the record starts out.
TStatsDataRec TQBStatsList::DataFromSort(int32_t aSort, const one_text_stats_rec& arec) {
    TStatsDataRec r;
    // Turns a mean or deviation on the token basis into a percentage: 450 on a basis of 1000 gives
    // 45. A basis of 0 or less gives 0 instead of a division by it.
    auto ratio = [](float part, int32_t basis) { return basis <= 0 ? 0.0f : part * 100.0f / basis; };
    switch (aSort) {
    case stats_filename:
        r.data_type = sdt_text;
        r.s = arec.filename;
        return r;
    case stats_textsize:
        r.n = static_cast<float>(arec.text_size());
        break;
    case stats_tokens:
        r.n = static_cast<float>(arec.tokens());
        break;
    case stats_tokens_used:
        r.n = static_cast<float>(arec.tokens_used_stats().count);
        break;
    case stats_sum_of_running_words_used_in_list:
        r.n = static_cast<float>(arec.sum_of_running_words_used_in_list());
        break;
    case stats_types:
        r.n = static_cast<float>(arec.types());
        break;
    case stats_type_token_ratio: {
        // In floating point: types x 100 overflows 32 bits for a list of over 21 million types.
        const int32_t used = arec.tokens_used_stats().count;
        // The divisor is the tokens used, not all tokens: 50 types over 200 used tokens give 25.
        r.n = used == 0 ? 0.0f : static_cast<float>(static_cast<double>(arec.types()) * 100.0 / used);
        break;
    }
    case stats_standardised_ttr:
        r.n = ratio(arec.sttr_stats().mean, arec.sttr_basis());
        break;
    case stats_standardised_ttr_sd:
        r.n = ratio(arec.sttr_stats().sd, arec.sttr_basis());
        break;
    case stats_standardised_ttr_basis:
        r.n = static_cast<float>(arec.sttr_basis());
        break;
    case stats_word_length_mean:
    case stats_word_length_sd: {
        // Neither figure is stored; both are worked out from the word-length counts at each call
        // and aSort picks one.
        float mean = 0, sd = 0;
        MeanAndSDWordLength(arec, mean, sd);
        r.n = aSort == stats_word_length_mean ? mean : sd;
        break;
    }
    case stats_sentences:
        r.n = static_cast<float>(arec.sentence_stats().count);
        break;
    case stats_sentence_mean:
        r.n = arec.sentence_stats().mean;
        break;
    case stats_sentence_sd:
        r.n = arec.sentence_stats().sd;
        break;
    case stats_paragraphs:
        r.n = static_cast<float>(arec.paragraph_stats().count);
        break;
    case stats_paragraph_mean:
        r.n = arec.paragraph_stats().mean;
        break;
    case stats_paragraph_sd:
        r.n = arec.paragraph_stats().sd;
        break;
    case stats_headings:
        r.n = static_cast<float>(arec.heading_stats().count);
        break;
    case stats_heading_mean:
        r.n = arec.heading_stats().mean;
        break;
    case stats_heading_sd:
        r.n = arec.heading_stats().sd;
        break;
    case stats_sections:
        r.n = static_cast<float>(arec.section_stats().count);
        break;
    case stats_section_mean:
        r.n = arec.section_stats().mean;
        break;
    case stats_section_sd:
        r.n = arec.section_stats().sd;
        break;
    case stats_numbers_removed:
        r.n = static_cast<float>(arec.numbers_removed());
        break;
    case stats_stoplist_tokens_removed:
        r.n = static_cast<float>(arec.stoplist_tokens_removed());
        break;
    case stats_stoplist_types_removed:
        r.n = static_cast<float>(arec.stoplist_types_removed());
        break;
    default:
        // stats_01_letter maps to element 1, the next number to element 2 and so on. Element 0 has
        // no column.
        if (aSort >= stats_01_letter && aSort <= stats_50_letter)
            r.n = static_cast<float>(arec.word_lengths(aSort - (stats_01_letter - 1)));
        break;
    }
    return r;
}

void TQBStatsList::ComputeTotalWordStats() {
    // Summed in 64 bits and clamped afterwards, since the texts of a large list can pass the Int32
    // limit together.
    int64_t sum = 0;
    for (int32_t i = 0; i < Count(); ++i)
        if (const auto* entry = dynamic_cast<const TStatsEntry*>(GetEntry(i)))
            sum += entry->BaseData().tokens_used_stats().count;
    // Only the count is replaced; the group's mean and deviation are written back as they were.
    text_stats_rec used = Overall_stats.tokens_used_stats();
    used.count = ClampToInt32(sum);
    Overall_stats.Settokens_used_stats(used);
}

void TQBStatsList::SetOverallEntries(int32_t n) {
    // The number must come from the caller: a word found in two texts is one type in the whole, so
    // types cannot be added up from the entries.
    Overall_stats.Settypes(n);
}

void TQBStatsList::SetStopListInfo(int32_t types, int32_t tokens, const TStatsWordLengths& lengths) {
    // With this setting on, the figures given are taken off the overall totals at each call, so
    // passing the same ones twice takes them off twice. The two removed counts at the end are
    // simply overwritten.
    if (GetStopListSubtractWordLengths(0)) {
        Overall_stats.Settypes(Overall_stats.types() - types);
        text_stats_rec used = Overall_stats.tokens_used_stats();
        used.count -= tokens;
        Overall_stats.Settokens_used_stats(used);
        for (int32_t i = 0; i < kWordLengthCount; ++i)
            Overall_stats.Setword_lengths(i, Overall_stats.word_lengths(i) - lengths[static_cast<size_t>(i)]);
    }
    Overall_stats.Setstoplist_tokens_removed(tokens);
    Overall_stats.Setstoplist_types_removed(types);
}

// Adds the texts of Another that this list lacks, matched by full name, then pools the overall
// figures. If this list holds /a/1 and /a/2 and the other /a/2 and /a/3, the size, tokens and
// groups left in o are those of /a/3, and only these are added.
bool TQBStatsList::MergeWith(TQBStatsList& Another, int32_t EntriesCount, int16_t /*tokenlimit*/,
                             int16_t another_tokenlimit) {
    ShowProgressMessage(_QBStatistics);
    // Another's overall figures, less the share of every text this list holds already, so that
    // each text is counted once.
    one_text_stats_rec o = Another.Overall_stats;
    bool any_added = false;
    const int32_t total = Another.Count();
    for (int32_t i = 0; i < total; ++i) {
        MyYieldProcess();
        // Other code may run during MyYieldProcess, so the count is asked again before entry i is
        // fetched.
        if (i >= Another.Count())
            break;
        // Multiplied in 64 bits, as i * 100 passes the Int32 limit from about 21 million entries
        // on.
        ShowProgressPercent(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / total));
        const auto* entry = dynamic_cast<const TStatsEntry*>(Another.GetEntry(i));
        if (!entry)
            continue;
        // The full name is needed because Another's folder indexes mean nothing here; the new
        // entry registers its folder in this list's table.
        const one_text_stats_rec d = entry->DataFormatted();
        if (Find_WordStr(UnicodeStringView(d.filename), false) < 0) {
            // The false keeps the folder table from being rebuilt for every text added.
            Add(std::make_unique<TStatsEntry>(d, *this, false));
            any_added = true;
        } else {
            SubtractText(o, entry->BaseData());
        }
    }
    // Set before the early return, so the type count is brought up to date even when no text was
    // new.
    Overall_stats.Settypes(EntriesCount);
    // Without a new text there is nothing to pool. If Another has no entries at all, its overall
    // figures are still pooled.
    if (!any_added && total > 0)
        return true;

    // Ratios measured on different token bases cannot be pooled. The mean then becomes 0, which
    // the grid shows as an empty cell.
    if (another_tokenlimit == Overall_stats.sttr_basis()) {
        Overall_stats.Setsttr_stats(MergedTextStats(Overall_stats.sttr_stats(), o.sttr_stats()));
    } else {
        text_stats_rec sttr = Overall_stats.sttr_stats();
        sttr.mean = 0;
        Overall_stats.Setsttr_stats(sttr);
    }
    // Added in 64 bits, so two large totals stop at 2147483647 and do not wrap.
    auto plus = [](int32_t a, int32_t b) { return ClampToInt32(int64_t{a} + b); };
    Overall_stats.Settext_size(plus(Overall_stats.text_size(), o.text_size()));
    Overall_stats.Settokens(plus(Overall_stats.tokens(), o.tokens()));
    Overall_stats.Setstoplist_tokens_removed(
        plus(Overall_stats.stoplist_tokens_removed(), o.stoplist_tokens_removed()));
    Overall_stats.Setstoplist_types_removed(
        plus(Overall_stats.stoplist_types_removed(), o.stoplist_types_removed()));
    Overall_stats.Setnumbers_removed(plus(Overall_stats.numbers_removed(), o.numbers_removed()));
    for (std::size_t offset : kPooledGroups)
        Overall_stats.SetStatsAt(offset, MergedTextStats(Overall_stats.StatsAt(offset), o.StatsAt(offset)));
    for (int32_t i = 0; i < kWordLengthCount; ++i)
        Overall_stats.Setword_lengths(i, plus(Overall_stats.word_lengths(i), o.word_lengths(i)));
    return true;
}

void TQBStatsList::SetSort(int32_t to_) {
    sort_system = to_;
    // The callback reads sort_system whenever it runs, so it follows the column chosen last. It
    // compares entry with the base values held in the list, so SetBase must have stored those of
    // the other entry first.
    SortSettings.mainsorts[0] = [this](TQBBaseListObject* entry) -> int32_t {
        if (sort_system == stats_filename)
            return FileNameComparison(entry);
        const auto* stats = dynamic_cast<const TStatsEntry*>(entry);
        if (!stats)
            return 0;
        const float v = DataFromSort(sort_system, stats->BaseData()).n;
        // Word-length columns are compared as integers and the other figures as floats, which is
        // why SetBase keeps the base value in both forms.
        if (sort_system >= stats_01_letter && sort_system <= stats_50_letter)
            return IntegerComparison(RoundedToInt32(v));
        return FloatComparison(v);
    };
}

// The base name is the first operand, so the answer is negative when the base sorts before entry.
// An entry of another kind gives -1.
int32_t TQBStatsList::FileNameComparison(TQBBaseListObject* entry) {
    const auto* stats = dynamic_cast<const TStatsEntry*>(entry);
    if (!stats)
        return -1;
    return CompareTextAscii(base_compare_widestring, stats->FullFileName());
}

void TQBStatsList::SetBase(TQBBaseListObject* p, TSortLevel /*SortStage*/) {
    const auto* stats = dynamic_cast<const TStatsEntry*>(p);
    if (!stats)
        return;
    // Number and name are both stored whichever column is sorted. For the file-name column
    // DataFromSort sets no number, and the comparison uses the name alone.
    const float v = DataFromSort(sort_system, stats->BaseData()).n;
    base_compare_int = RoundedToInt32(v);
    base_compare_float = v;
    base_compare_widestring = stats->FullFileName();
}

int32_t TQBStatsList::Find_Word(UnicodeStringView w) {
    // The comparison works on full names, so w has to be a whole path; only the case of ASCII
    // letters is ignored.
    CompareWordsFunct = [this](TQBBaseListObject* entry) { return FileNameComparison(entry); };
    return TQBBaseList::Find_Word(w);
}

int32_t TQBStatsList::Find_PosWord(UnicodeStringView w, bool case_sensitive, bool at_start, bool at_end,
                                   bool is_number, int32_t from_row) {
    // The full names are tested as UTF-16: an 8-bit copy would lose the characters its code page
    // lacks.
    FindWordPosFunct = [this](TQBBaseListObject* entry, bool start, bool end, bool number) -> int32_t {
        const auto* stats = dynamic_cast<const TStatsEntry*>(entry);
        if (!stats)
            return 1;
        // The folder is part of the text tested, so a search can match there as well as in the
        // file's own name.
        return PosWordComparison(stats->FullFileName(), start, end, number);
    };
    return TQBBaseList::Find_PosWord(w, case_sensitive, at_start, at_end, is_number, from_row);
}

drawgrid_data_rec TQBStatsList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                bool textOnly) {
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    // Fixed cells and rows without an entry have no statistics, so they go back as the base list
    // made them.
    if (!d.has_entry || d.fixed_cell)
        return d;
    if (aGridKind == kStatsFilenameGridKind) {
        // The same rows as the statistics: the overall row (when shown) gives its title, and
        // every text row its own text's full name.
        const int32_t overall_rows = OverallCount();
        d.text = ARow < overall_rows ? Overall_stats.filename
                                     : GetStatsFilenameRec(ConvertedForFrequency(ARow, aGridKind)).fullname;
        return d;
    }
    TColor text_colour = d.heading.text_colour();
    TColor background = d.heading.background_colour();
    ForceColoursToDiffer(text_colour, background);
    d.heading.Settext_colour(text_colour);
    d.heading.Setbackground_colour(background);
    SetDDT_Type(d);
    const one_text_stats_rec rec = StatsData(d.data_column, ARow);
    d.value = 0;
    // The sort number is one below the data column, the same shift SaveToTextFile uses between its
    // headings and its figures.
    const int32_t s = d.data_column - 1;
    if (s != stats_filename) {
        d.value = DataFromSort(s, rec).n;
        // A zero shows as an empty cell.
        if (!(d.value > 0))
            d.kind = kCellText;
    } else {
        d.kind = kCellText;
        d.text = rec.filename;
    }
    return d;
}

TStatsFilenameRec TQBStatsList::GetStatsFilenameRec(int32_t index) const {
    TStatsFilenameRec r;
    // An index out of range or an entry of another kind gives an empty name, so callers need no
    // test of their own.
    if (index >= 0 && index < Count())
        if (const auto* entry = dynamic_cast<const TStatsEntry*>(GetEntry(index)))
            r.fullname = entry->FullFileName();
    return r;
}

// Replaces the first match in each name and returns how many names changed. With within_path_only
// the shared folder table is edited, so one replacement changes the full name of every text in
// that folder and counts once. Otherwise the names stored in the entries are edited and the folder
// table stays as it is.
int32_t TQBStatsList::DoAFilenameSearchAndReplace(UnicodeStringView search, UnicodeStringView replace,
                                                  bool within_path_only) {
    const UnicodeString upper = WinUpperCased(LCID(), search);
    int32_t count = 0;
    if (within_path_only) {
        // n keeps the count at the start for the percentage, while the loop tests follow the table
        // as it is after each MyYieldProcess.
        const int32_t n = folderlist.Count();
        for (int32_t i = 0; i < n && i < folderlist.Count(); ++i) {
            ShowProgressPercent(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / n));
            MyYieldProcess();
            if (i >= folderlist.Count())
                break;
            UnicodeString folder = folderlist[i];
            if (ReplaceFirstCaseless(folder, upper, replace, LCID())) {
                // The new text takes the old one's place, so the folder indexes held by the
                // entries need no change.
                folderlist.SetString(i, std::move(folder));
                ++count;
            }
        }
    } else {
        const int32_t n = Count();
        for (int32_t i = 0; i < n && i < Count(); ++i) {
            ShowProgressPercent(static_cast<int32_t>(static_cast<int64_t>(i) * 100 / n));
            MyYieldProcess();
            if (i >= Count())
                break;
            auto* entry = dynamic_cast<TStatsEntry*>(GetEntry(i));
            if (entry && ReplaceFirstCaseless(entry->fdata.filename, upper, replace, LCID()))
                ++count;
        }
    }
    if (count > 0)
        SetModified(true);
    return count;
}

int32_t TQBStatsList::FilesStillExisting() {
    // Whether each folder exists is asked once; each file of an existing folder is still checked
    // on its own, so one missing text does not make its neighbours count as missing. Names on
    // disk differ by case, so folders are compared exactly.
    std::map<UnicodeString, bool> folder_exists;
    int32_t count = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        MyYieldProcess();
        if (i >= Count())
            break;
        auto* entry = dynamic_cast<TStatsEntry*>(GetEntry(i));
        if (!entry)
            continue;
        const UnicodeString full = entry->FullFileName();
        const size_t slash = full.rfind(kPathDelimiter);
        // path keeps its trailing delimiter, so a file in the root has the path "/" and only a
        // name without any delimiter has an empty one.
        const UnicodeString path = slash == UnicodeString::npos ? UnicodeString() : full.substr(0, slash + 1);
        auto known = folder_exists.find(path);
        if (known == folder_exists.end()) {
            std::error_code ec;
            // An empty path counts as existing, so the file is tested by its bare name. With an
            // error_code, is_directory answers false on an error and does not throw, so a folder
            // that cannot be queried counts as missing.
            const bool exists = path.empty() || std::filesystem::is_directory(PathFromUnicode(path), ec);
            known = folder_exists.emplace(path, exists).first;
        }
        // A missing folder settles the matter for its files without a disk access for each.
        if (known->second && DriveAndFileExist(full)) {
            entry->fdata.Setstill_exists(1);
            ++count;
        } else {
            entry->fdata.Setstill_exists(0);
        }
    }
    return count;
}

bool TQBStatsList::BuildQBFileDetails(TQBFileDetails* list) {
    if (!list)
        return false;
    bool result = true;
    for (int32_t i = 0; i < Count(); ++i) {
        const auto* entry = dynamic_cast<const TStatsEntry*>(GetEntry(i));
        if (!entry)
            continue;
        const TChosenFileDetailsFullRec rec = entry->DataAsChosenFileRec();
        MyYieldProcess();
        // After the first failure the loop goes on without adding, and what was added before stays
        // in list.
        if (result)
            result = list->AddIfNotInAlready(rec, rec.folder_name);
    }
    return result;
}

bool TQBStatsList::SaveToStream(TQBStream& Stream) {
    // Raised before the base list writes its version, because the reader chooses the string form
    // by it: at 10 or below it would take the counted strings written here for short strings.
    SetVersionNumber(std::max(VersionNumber(), kStatsListVersion));
    if (!TQBBaseList::SaveToStream(Stream))
        return false;
    try {
        // The saved list is written at a version above 10, so the names are counted strings.
        Stream.WriteBuffer(Overall_stats.Bytes(), kOneTextStatsRecSize);
        // The count goes before the names so that the reader knows how many to take.
        Stream.WriteInt32(folderlist.Count());
        for (int32_t i = 0; i < folderlist.Count(); ++i)
            WriteAString(Stream, folderlist[i]);
        WriteAString(Stream, Overall_stats.filename);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQBStatsList::ReadFromStream(TQBStream& Stream) {
    if (!TQBBaseList::ReadFromStream(Stream))
        return false;
    try {
        // Asked only after the base list has been read, so that it is the version of the stream
        // and not the one this list had before.
        const bool short_names = VersionNumber() <= kShortStringNamesVersion;
        auto read_name = [&]() -> UnicodeString {
            if (short_names)
                return ShortStringText(ReadShortString(Stream), Codepage);
            return ReadAString(Stream);
        };
        // Overall record and folders are read into locals and moved in together at the end, so a
        // failure in this part leaves the previous ones in place, although the base list has been
        // read by then.
        one_text_stats_rec overall;
        Stream.ReadBuffer(overall.Bytes(), kOneTextStatsRecSize);
        // The same default that TStatsEntry::ReadFromStream applies to each text.
        if (overall.sttr_basis() == 0)
            overall.Setsttr_basis(static_cast<int16_t>(GetTokenLimit()));
        const int32_t n = Stream.ReadInt32();
        // Each folder name takes a byte at least.
        Stream.CheckCountFits(n, 1, "statistics folders");
        TQBStringList<> folders;
        folders.Reserve(n);
        for (int32_t i = 0; i < n; ++i)
            folders.Add(read_name());
        // This name belongs to the record above but was written after the folders, so it is read
        // last.
        overall.filename = read_name();
        // The entries just read refer to these folders, so they replace whatever was there.
        folderlist = std::move(folders);
        Overall_stats = std::move(overall);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQBStatsList::SaveToFile(UnicodeStringView filename, UnicodeString* error) {
    // The whole file is built in memory first, so a list that fails to write leaves an existing
    // file of that name untouched.
    TQBMemoryStream stream;
    try {
        TCheckSignature header;
        // The header goes in front of the list because ReadFromFile checks it before it reads
        // anything else.
        header.Fill(0, StatsFileSignatureText());
        header.Settool_signature(Signature());
        header.WriteToStream(stream);
    } catch (const std::exception& e) {
        SetError(error, Format(_QBCannotWriteToXBecause, {filename, UTF8ToUnicode(e.what())}));
        return false;
    }
    if (!SaveToStream(stream)) {
        SetError(error, Format(_QBCannotWriteToXBecause, {filename, _QBStatsListNotWritten}));
        return false;
    }
    return WriteFileAtomically(filename, stream.Bytes(), error);
}

bool TQBStatsList::ReadFromFile(UnicodeStringView filename, UnicodeString* error) {
    try {
        TQBFileStream stream(filename, TQBFileMode::fmOpenRead);
        TCheckSignature header;
        // Each of these tests must pass before any list data is read, so a file with another list
        // type's signature is refused while this list is still unchanged.
        if (!header.ReadFromStream(stream) || !IsToolSignature(header.tool_signature()) ||
            header.header_size() != static_cast<int32_t>(kCheckSignatureSize) ||
            header.list_signature() != StatsFileSignatureText()) {
            SetError(error, Format(_QBInvalidFileForTool, {filename, _QBStatistics}));
            return false;
        }
        if (!ReadFromStream(stream)) {
            SetError(error, Format(_QBCantReadFileBecause, {filename, _QBStatsListCutShortOrCorrupt}));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        SetError(error, Format(_QBCantReadFileBecause, {filename, UTF8ToUnicode(e.what())}));
        return false;
    }
}

// Writes a block of lines for each record, one figure for each column with a heading, as UTF-16
// text. Element s + 1 of headings belongs to sort number s, so element 0 is not used.
bool TQBStatsList::SaveToTextFile(UnicodeStringView filename, const std::vector<UnicodeString>& headings,
                                  UnicodeString* error) {
    std::vector<const one_text_stats_rec*> rows;
    std::vector<int32_t> entry_numbers; // -1 for the overall row
    // A single text needs no overall block beside its own; an empty list still gets the overall
    // one.
    if (Count() != 1) {
        rows.push_back(&Overall_stats);
        entry_numbers.push_back(-1);
    }
    for (int32_t i = 0; i < Count(); ++i)
        if (const auto* entry = dynamic_cast<const TStatsEntry*>(GetEntry(i))) {
            // rows points into the entries themselves, so they must stay in place until the text
            // is complete.
            rows.push_back(&entry->BaseData());
            entry_numbers.push_back(i);
        }

    UnicodeString text;
    int32_t lines = 0;
    auto line = [&](UnicodeStringView s) {
        text += s;
        text += u"\r\n";
        ++lines;
    };
    const UnicodeString stars = u"***************";
    for (size_t r = 0; r < rows.size(); ++r) {
        const one_text_stats_rec& rec = *rows[r];
        for (int32_t s = 0; s < kStatsSortSystemCount; ++s) {
            MyYieldProcess();
            const size_t column = static_cast<size_t>(s) + 1;
            // A column without a heading is left out of the file.
            if (column >= headings.size() || headings[column].empty())
                continue;
            const UnicodeString caption = Format(u"%s:", {headings[column]});
            switch (s) {
            case stats_filename:
                line(stars);
                // Files are numbered from 1. The overall block, with -1, and a list of one text
                // get no number.
                if (entry_numbers[r] >= 0 && Count() > 1)
                    line(UnicodeString(1, u'\t').append(Format(u"***** FILE %d", {entry_numbers[r] + 1})));
                // For an entry this is the stored name, without the folder, as BaseData does not
                // put the two together.
                line(u"\t" + caption + u"\t" + rec.filename);
                line(stars);
                line(u"\t");
                break;
            case stats_type_token_ratio:
            case stats_standardised_ttr:
            case stats_standardised_ttr_sd:
            case stats_word_length_mean:
            case stats_word_length_sd:
            case stats_sentence_mean:
            case stats_sentence_sd:
            case stats_paragraph_mean:
            case stats_paragraph_sd:
            case stats_heading_mean:
            case stats_heading_sd:
            case stats_section_mean:
            case stats_section_sd:
                // Ratios, means and deviations are given two decimals; the default branch prints
                // whole counts.
                line(u"\t" + caption + u"\t" +
                     Format(u"%3.2n", {static_cast<double>(DataFromSort(s, rec).n)}));
                break;
            default:
                line(u"\t" + caption + u"\t" +
                     Format(u"%0.n", {static_cast<double>(DataFromSort(s, rec).n)}));
                break;
            }
        }
    }
    if (!WriteFileAtomically(filename, EncodeUTF16LEWithBOM(text), error))
        return false;
    // Without any headings an empty text is still written, and the answer is false.
    return lines > 0;
}

} // namespace phrasel

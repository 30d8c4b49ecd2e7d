// The mutual-information list and its entries (see mutual_info_list.h). Columns: 0 row number + 1,
// 1 first word, 2 its frequency, 3 second word, 4 its frequency, 5 texts, 6 commonest distance,
// 7 joint frequency, 8 MI, 9 Z, 10 MI3, 11 log likelihood, 12 T, 13 Dice, 14 category, then
// computed columns.

#include "wordlists/mutual_info_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/cell_data.h"
#include "framework/headings.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "platform/stream_pieces.h"
#include "wordlists/word_entries.h"

namespace phrasel {

namespace {

// Holds word pairs with their counts and association scores, and sorts, shows and streams them.
// Each entry keeps one record, and the list turns a column number into a sort system, a comparison
// or a value. For an ordinary sort, SetThreeSorts fixes the system of each level, SetBase copies
// the fields of one entry into the base_compare members, and the comparisons set other entries
// against them. SortRangeByRanks reaches an order through integer keys instead, and refuses the
// cases it cannot express that way. On streams the list writes its marker and source name before
// the base class's data, and the entries choose their record layout by the version the parent is
// reading.
constexpr UnicodeStringView kUnitName = u"mutual_info_list";

// The sort system of each standard column.
constexpr std::array<TMISort_system, kMutualInfoStandardColumns> kColumnSorts = {
    MI_by_word1,     MI_by_word1,      MI_by_freq1,   MI_by_word2,    MI_by_freq2,
    MI_by_n_files,   MI_by_gap,        MI_by_joint,   MI_by_MI_score, MI_by_Z_score,
    MI_by_MI3_score, MI_by_LogL_score, MI_by_T_score, MI_by_Dice,     MI_by_category};

// The score a score column or sort system shows.
TAssociationScore ScoreOfColumn(int32_t column) {
    // Dice is the default, so column 13 needs no case; a column outside 8 to 13 would also come
    // out as Dice, and callers must check the range first.
    switch (column) {
    case 8:
        return TAssociationScore::MI;
    case 9:
        return TAssociationScore::Z;
    case 10:
        return TAssociationScore::MI3;
    case 11:
        return TAssociationScore::LogLikelihood;
    case 12:
        return TAssociationScore::T;
    default:
        return TAssociationScore::Dice;
    }
}

// Needs the six score systems to be consecutive in the enumeration and in the order of columns 8
// to 13. The system two after MI_by_MI_score, for example, gives column 10 and so MI3. Reordering
// the enumeration would silently pair sorts with the wrong scores.
TAssociationScore ScoreOfSystem(TMISort_system s) {
    return ScoreOfColumn(8 + static_cast<int32_t>(s - MI_by_MI_score));
}

// The 56 stored bytes of a record, little-endian as the machine holds them.
void PutStoredPart(const TMutualInfo_rec& r, char* out) {
    // The order of these two arrays is the file layout: 20 bytes of counts, then three spare
    // singles at offset 20 and the six scores from offset 32. GetStoredPart must take them back in
    // the same order.
    const int32_t ints[5] = {r.n_files, r.f1, r.f2, r.joint, r.commonest_gap_size};
    const float singles[9] = {r.spareMI,   r.spareZ,    r.spareLL,   r.scores[0], r.scores[1],
                              r.scores[2], r.scores[3], r.scores[4], r.scores[5]};
    std::memcpy(out, ints, sizeof ints);
    std::memcpy(out + sizeof ints, singles, sizeof singles);
}

// Expects all 56 bytes to be readable at in, even for a short old record; ReadFromStream sees to
// that with a zeroed buffer. The words and type numbers are not touched here, as they are streamed
// separately.
void GetStoredPart(const char* in, TMutualInfo_rec& r) {
    int32_t ints[5];
    float singles[9];
    std::memcpy(ints, in, sizeof ints);
    std::memcpy(singles, in + sizeof ints, sizeof singles);
    r.n_files = ints[0];
    r.f1 = ints[1];
    r.f2 = ints[2];
    r.joint = ints[3];
    r.commonest_gap_size = ints[4];
    r.spareMI = singles[0];
    r.spareZ = singles[1];
    r.spareLL = singles[2];
    for (size_t i = 0; i < r.scores.size(); ++i)
        r.scores[i] = singles[3 + i];
}

// Stops the build if the stored size and the two arrays above disagree: 20 bytes of integers and
// 36 of singles make 56.
static_assert(5 * 4 + 9 * 4 == kMutualInfoRecStoredSize);

} // namespace

// ---- Settings ------------------------------------------------------------------------------------

TMutual_info_settings32 MutualInfoSettingsOf(const wordlist_index_settings_rec& index_settings) {
    // The result is a copy, so changing it leaves index_settings as it was until
    // SetMutualInfoSettings writes it back.
    TMutual_info_settings32 s;
    std::memcpy(s.Bytes(), index_settings.Bytes() + wordlist_index_settings_rec::kMutualInfoOffset,
                TMutual_info_settings32::kSize);
    return s;
}

// Overwrites just the mutual-information block inside the larger settings record; the bytes before
// and after it stay as they are.
void SetMutualInfoSettings(wordlist_index_settings_rec& index_settings, const TMutual_info_settings32& s) {
    std::memcpy(index_settings.Bytes() + wordlist_index_settings_rec::kMutualInfoOffset, s.Bytes(),
                TMutual_info_settings32::kSize);
}

// ---- Entries -------------------------------------------------------------------------------------

TMutualInfoEntry::TMutualInfoEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TMutualInfoEntry::TMutualInfoEntry(TQBBaseDataClass* AParent, bool using_Unicode, TMutualInfo_rec rec)
    : TQBBaseListObject(AParent, using_Unicode), data(std::move(rec)) {}

// The row comes first here and the column first in NumericalData, so the arguments change places.
// An entry without a parent answers 0, since the value is worked out by the list.
float TMutualInfoEntry::GetAValueAsSingle(int32_t rownum, int32_t ColNum) {
    return Parent ? Parent->NumericalData(ColNum, rownum) : 0;
}

// The two words come from the entry's own record, but a category string is obtained through the
// list, so an entry whose parent is missing or is no TQBBaseList gives an empty string. Other
// columns also give an empty string.
UnicodeString TMutualInfoEntry::GetAWordAsString(int32_t ARowNum, int32_t AColNum, bool /*use_unicode*/) {
    switch (AColNum) {
    case 1:
        return data.p1;
    case 3:
        return data.p2;
    case 14: {
        auto* list = dynamic_cast<TQBBaseList*>(Parent);
        return list ? list->GetACategoryString(ARowNum, AColNum) : UnicodeString();
    }
    default:
        return {};
    }
}

// Mirrors GetAWordAsString: columns 1 and 3 change the record and column 14 is passed to the
// parent. Values for other columns are ignored without notice. Nothing is re-sorted here, so a
// changed word may leave its row out of order.
void TMutualInfoEntry::SetAWordAsString(int32_t ARowNum, int32_t AColNum, UnicodeStringView Value,
                                        bool /*use_unicode*/) {
    switch (AColNum) {
    case 1:
        data.p1 = UnicodeString(Value);
        break;
    case 3:
        data.p2 = UnicodeString(Value);
        break;
    case 14:
        if (Parent)
            Parent->SetACategoryString(ARowNum, AColNum, Value);
        break;
    default:
        break;
    }
}

// Fills a local record and moves it into data only at the end, so a stream that breaks off
// half-way gives False and leaves the entry unchanged. The stream position is not put back.
bool TMutualInfoEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    try {
        const int32_t version = Parent ? Parent->VersionBeingRead() : kMutualInfoListVersion;
        const uint16_t codepage = Parent ? Parent->Codepage : 0;
        TMutualInfo_rec r;
        // Zeroed because an old record fills only the front of the buffer, while GetStoredPart
        // copies all 56 bytes from it.
        char bytes[kMutualInfoRecStoredSize] = {};
        if (version >= kMutualInfoFullRecordVersion) {
            Stream.ReadBuffer(bytes, kMutualInfoRecStoredSize);
            GetStoredPart(bytes, r);
        } else {
            // The oldest record: the five counts and three scores, which move to their places.
            Stream.ReadBuffer(bytes, kMutualInfoOldRecSize);
            GetStoredPart(bytes, r);
            // Cleared first, so that MI3, T and Dice, which the old record does not hold, read as
            // 0.
            r.scores = {};
            r.scores[static_cast<size_t>(TAssociationScore::MI)] = r.spareMI;
            r.scores[static_cast<size_t>(TAssociationScore::Z)] = r.spareZ;
            r.scores[static_cast<size_t>(TAssociationScore::LogLikelihood)] = r.spareLL;
        }
        r.p1 = ReadEntryText(Stream, use_Unicode, codepage);
        r.p2 = ReadEntryText(Stream, use_Unicode, codepage);
        // Type numbers follow the words only in later versions; for earlier ones w1 and w2 keep
        // the values a new record starts with. Reading them regardless would eat into the next
        // entry.
        if (version > kMutualInfoTypeNumbersAfterVersion) {
            r.w1 = Stream.ReadUInt32();
            r.w2 = Stream.ReadUInt32();
        }
        data = std::move(r);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes the newest layout whatever version the list was read from, which is why the list raises
// its version number before saving. The order of record, first word, second word, w1 and w2 must
// match ReadFromStream.
bool TMutualInfoEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    const uint16_t codepage = Parent ? Parent->Codepage : 0;
    return StreamedWithoutThrowing([&] {
        char bytes[kMutualInfoRecStoredSize];
        PutStoredPart(data, bytes);
        Stream.WriteBuffer(bytes, kMutualInfoRecStoredSize);
        WriteEntryText(Stream, data.p1, use_Unicode, codepage);
        WriteEntryText(Stream, data.p2, use_Unicode, codepage);
        Stream.WriteUInt32(data.w1);
        Stream.WriteUInt32(data.w2);
    });
}

// ---- The list ------------------------------------------------------------------------------------

TMutualInfoList::TMutualInfoList(TIndexHandler* anIndexHandler, UnicodeStringView aSourceIndexFilename,
                                 const TMutual_info_settings32& aSettings, uint16_t aCodepage,
                                 uint32_t anLCID, int32_t signature)
    // Words are held and written as UTF-16: the words of an index need not fit a code page.
    : TQBBaseList(EntriesClassOf<TMutualInfoEntry>(), signature, true, aCodepage, anLCID, kMutualInfoListType,
                  kMutualInfoGridKind),
      fTheIndexHandler(anIndexHandler), fSourceIndexFilename(aSourceIndexFilename), fSettings(aSettings) {
    // The handler captures this, so it is valid only as long as this list lives at the same
    // address.
    OnNumericalData = [this](int32_t ACol, int32_t ARow) { return NumericalData(ACol, ARow); };
    SetGridHeadings(MakeDefaultGridHeaderList(kMutualInfoListType));
    AfterConstruction();
    ClearSorts();
    // Sort items are column numbers: column 0 sorts by first word, 7 by joint frequency and 4 by
    // the second word's frequency. They have to be set before SetThreeSorts, which reads them to
    // build the comparisons.
    SetSortItemIndex(0, 0);
    SetSortItemIndex(1, 7);
    SetSortItemIndex(2, 4);
    // First words from A to Z, and under each the most frequent pairs first.
    SetSortAscends(0, true);
    SetSortAscends(1, false);
    SetSortAscends(2, false);
    SetSortLevelsAvailable(2);
    SetThreeSorts();
    // Taken after the sorts are complete, so that the remembered settings equal the ones in force
    // at the start.
    LastSortSettings = SortSettings;
}

// A negative column, or one from kMutualInfoStandardColumns upwards such as a computed column,
// falls back to the first word, so the table is never read out of bounds.
TMISort_system TMutualInfoList::IntegerToSort(int32_t column) {
    if (column < 0 || column >= kMutualInfoStandardColumns)
        return MI_by_word1;
    return kColumnSorts[static_cast<size_t>(column)];
}

// Each function returned takes a single entry, because the other side of the comparison is the
// base that SetBase has stored. A system added here therefore needs its matching field set there,
// or entries are compared with a stale base.
TQBBaseListSortCompare TMutualInfoList::CompareOfSystem(TMISort_system s) {
    const auto rec = [](TQBBaseListObject* e) -> const TMutualInfo_rec& {
        return static_cast<TMutualInfoEntry*>(e)->data;
    };
    switch (s) {
    case MI_by_word1:
        return [this, rec](TQBBaseListObject* e) { return CompareWordAndAffixes(*this, rec(e).p1, {}, {}); };
    case MI_by_word2:
        return [this, rec](TQBBaseListObject* e) { return CompareWordAndAffixes(*this, rec(e).p2, {}, {}); };
    case MI_by_freq1:
        return [this, rec](TQBBaseListObject* e) { return IntegerComparison(rec(e).f1); };
    case MI_by_freq2:
        return [this, rec](TQBBaseListObject* e) { return IntegerComparison(rec(e).f2); };
    case MI_by_n_files:
        return [this, rec](TQBBaseListObject* e) { return IntegerComparison(rec(e).n_files); };
    case MI_by_gap:
        return [this, rec](TQBBaseListObject* e) { return IntegerComparison(rec(e).commonest_gap_size); };
    case MI_by_joint:
        return [this, rec](TQBBaseListObject* e) { return IntegerComparison(rec(e).joint); };
    case MI_by_category:
        return [this](TQBBaseListObject* e) { return CategoryComparison(e); };
    // What remains are the score systems. The score is looked up once and captured, so it is not
    // worked out again for each comparison.
    default: {
        const TAssociationScore score = ScoreOfSystem(s);
        return [this, rec, score](TQBBaseListObject* e) { return FloatComparison(rec(e).score(score)); };
    }
    }
}

// Only a main sort on the second word compares second words; every other system, the frequency of
// the second word included, compares first words.
void TMutualInfoList::SetCompareFunct(TMISort_system aSort) {
    if (aSort == MI_by_word2)
        CompareWordsFunct = [this](TQBBaseListObject* e) {
            return CompareWordAndAffixes(*this, static_cast<TMutualInfoEntry*>(e)->data.p2, {}, {});
        };
    else
        CompareWordsFunct = [this](TQBBaseListObject* e) {
            return CompareWordAndAffixes(*this, static_cast<TMutualInfoEntry*>(e)->data.p1, {}, {});
        };
}

// Keeps fsort_system and SortSettings.mainsorts in step at every level: SetBase and
// SortRangeByRanks go by the first, ordinary comparisons by the second. Call it again whenever a
// sort item changes.
void TMutualInfoList::SetThreeSorts() {
    for (TSortLevel level = 0; level < fsort_system.size(); ++level) {
        fsort_system[level] = IntegerToSort(GetSortItemIndex(level));
        SortSettings.mainsorts[level] = CompareOfSystem(fsort_system[level]);
    }
    // Only a main sort on the first word counts as alphabetical; a sort on the second word does
    // not.
    SetMainSortAlphabetical(fsort_system[0] == MI_by_word1);
    SetCompareFunct(fsort_system[0]);
}

// Rebuilds the systems from the current sort items just before sorting, so that a column chosen
// since the last sort takes effect.
void TMutualInfoList::PrepareToSort() {
    TQBBaseList::PrepareToSort();
    SetThreeSorts();
}

void TMutualInfoList::CompleteResort(uint32_t newLCID, int32_t ACol, int32_t start, int32_t finish,
                                     bool with_undo) {
    // The locale must be in place before the sort, as word comparison uses it.
    SetLCID(newLCID);
    if (Count() > kMutualInfoResortMessageAbove) {
        textsett_rec32 text_settings;
        GetTextSettings(text_settings);
        ProgressObject().ProgressLongMessage(UnicodeString(u"sort (") + text_settings.language_name() + u")");
    }
    DoASort(ACol, start, finish, with_undo);
    ProgressObject().ClearBarsOnly();
}

// Answers null for an index outside the list, which callers such as NumericalData test for. The
// cast is sound because the constructor names TMutualInfoEntry as the class of the entries.
TMutualInfoEntry* TMutualInfoList::MIEntry(int32_t index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return static_cast<TMutualInfoEntry*>(GetEntry(index));
}

// Unlike MIEntry, this throws when there is no such entry. The record is returned by value, both
// words included, so changes to it do not reach the list, and MIEntry is cheaper in a loop.
TMutualInfo_rec TMutualInfoList::MIData(int32_t index) const {
    const TMutualInfoEntry* e = MIEntry(index);
    if (!e)
        throw EAssertionFailed(Format(u"trying to get data index %d (Count = %d)", {index, Count()}),
                               kUnitName);
    return e->data;
}

// Stores what the comparisons of the given level will be measured against. A null entry leaves the
// previous base standing.
void TMutualInfoList::SetBase(TQBBaseListObject* P, TSortLevel SortStage) {
    auto* e = static_cast<TMutualInfoEntry*>(P);
    if (!e)
        return;
    const TMutualInfo_rec& r = e->data;
    // The first word is the text base unless a case below replaces it, so the frequency and score
    // sorts also have a word at hand.
    base_compare_pointer = r.p1;
    base_compare_widestring = r.p1;
    // A stage beyond the last level is treated as the last level instead of reading past the
    // array.
    const TMISort_system s = fsort_system[std::min<size_t>(SortStage, fsort_system.size() - 1)];
    switch (s) {
    case MI_by_word1:
        break;
    case MI_by_freq1:
        base_compare_int = r.f1;
        break;
    case MI_by_word2:
        base_compare_pointer = r.p2;
        base_compare_widestring = r.p2;
        break;
    case MI_by_freq2:
        base_compare_pointer = r.p2;
        base_compare_widestring = r.p2;
        base_compare_int = r.f2;
        break;
    case MI_by_n_files:
        base_compare_int = r.n_files;
        break;
    case MI_by_gap:
        base_compare_int = r.commonest_gap_size;
        break;
    case MI_by_joint:
        base_compare_int = r.joint;
        break;
    case MI_by_category:
        // The key is made from compare_ID_base and current_sort_column, not from the entry P, so
        // both must already be set for the entry being used as the base.
        base_compare_widestring = CategorySortKey(compare_ID_base, current_sort_column);
        break;
    default:
        base_compare_float = r.score(ScoreOfSystem(s));
        break;
    }
}

// Sorts the rows start to finish, both included, by turning every level into an unsigned number,
// so that slow word comparisons are made once per distinct word order and not for every pair of
// rows. False means that nothing has been moved; every refusal comes before the first change to
// CurrentList. A range of one row is refused too.
bool TMutualInfoList::SortRangeByRanks(int32_t start, int32_t finish, TSortLevel levels) {
    constexpr TSortLevel kLevels = TSortSettings::kLevels;
    if (levels > kLevels || levels > fsort_system.size() || start < 0 || finish >= Count() ||
        start >= finish || typed_search)
        return false;
    // A private sort or a category has no key below, so one such level rules out the whole method.
    for (TSortLevel level = 0; level < levels; ++level)
        if (SortSettings.SortIsPrivate[level] || fsort_system[level] == MI_by_category)
            return false;
    const auto count = static_cast<size_t>(finish - start + 1);
    const auto entry = [&](size_t i) -> const TMutualInfo_rec& {
        return static_cast<const TMutualInfoEntry*>(CurrentList[static_cast<size_t>(start) + i].get())->data;
    };
    // Entries are dereferenced without a test from here on, so a single empty slot in the range is
    // enough to refuse.
    for (size_t i = 0; i < count; ++i)
        if (!CurrentList[static_cast<size_t>(start) + i])
            return false;
    // Each row's key at each level: the rank of its word, its count, or its score as an unsigned
    // number in the score's order (a value that is no number first, as FloatComparison has it).
    std::vector<std::array<uint32_t, kLevels>> keys(count);
    for (TSortLevel level = 0; level < levels; ++level) {
        const TMISort_system system = fsort_system[level];
        if (system == MI_by_word1 || system == MI_by_word2) {
            const bool first = system == MI_by_word1;
            // Each distinct word once (rows of one word mostly follow one another).
            std::unordered_map<UnicodeStringView, uint32_t> ids;
            std::vector<UnicodeStringView> distinct;
            std::vector<uint32_t> id_of(count);
            UnicodeStringView previous;
            // UINT32_MAX stands for "no row seen yet". Without it an empty word in the first row
            // would equal the empty previous view, and the row would keep an id that lies outside
            // rank.
            uint32_t previous_id = UINT32_MAX;
            for (size_t i = 0; i < count; ++i) {
                const UnicodeStringView w =
                    first ? UnicodeStringView(entry(i).p1) : UnicodeStringView(entry(i).p2);
                if (previous_id == UINT32_MAX || w != previous) {
                    // A new word gets the next free id, a known one keeps its own: the words b, b,
                    // a, b give the ids 0, 0, 1, 0 and leave b and a in distinct.
                    const auto [at, added] = ids.try_emplace(w, static_cast<uint32_t>(distinct.size()));
                    if (added)
                        distinct.push_back(w);
                    previous = w;
                    previous_id = at->second;
                }
                id_of[i] = previous_id;
            }
            std::vector<uint32_t> order(distinct.size());
            for (uint32_t d = 0; d < order.size(); ++d)
                order[d] = d;
            // Sorts ids, not words, so that distinct stays indexed by id for the ranking that
            // follows.
            std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                return comparefunct(fLCID, distinct[a], distinct[b]) < 0;
            });
            // Words the compare finds equal share a rank.
            std::vector<uint32_t> rank(distinct.size());
            // With pear, apple and fig as ids 0, 1 and 2, order becomes 1, 2, 0 and rank becomes
            // 2, 0, 1. Were apple and fig equal to the compare, rank would be 1, 0, 0, and the
            // next level would decide between them.
            uint32_t r = 0;
            for (size_t k = 0; k < order.size(); ++k) {
                if (k > 0 && comparefunct(fLCID, distinct[order[k - 1]], distinct[order[k]]) != 0)
                    ++r;
                rank[order[k]] = r;
            }
            for (size_t i = 0; i < count; ++i)
                keys[i][level] = rank[id_of[i]];
        } else {
            // Flipping the sign bit makes unsigned order agree with signed order: -1 becomes
            // 0x7FFFFFFF, 0 becomes 0x80000000 and 5 becomes 0x80000005.
            const auto as_key = [](int32_t v) { return static_cast<uint32_t>(v) ^ 0x80000000u; };
            for (size_t i = 0; i < count; ++i) {
                const TMutualInfo_rec& r = entry(i);
                uint32_t key = 0;
                switch (system) {
                case MI_by_freq1:
                    key = as_key(r.f1);
                    break;
                case MI_by_freq2:
                    key = as_key(r.f2);
                    break;
                case MI_by_n_files:
                    key = as_key(r.n_files);
                    break;
                case MI_by_gap:
                    key = as_key(r.commonest_gap_size);
                    break;
                case MI_by_joint:
                    key = as_key(r.joint);
                    break;
                default: {
                    const float v = r.score(ScoreOfSystem(system));
                    // A value that is no number keeps key 0, which is below every other key: even
                    // minus infinity gives 0x007FFFFF.
                    if (!std::isnan(v)) {
                        uint32_t bits = 0;
                        // Turns minus zero into plain zero; their bits differ, so they would
                        // otherwise get different keys and never tie.
                        const float plain = v == 0.0f ? 0.0f : v;
                        std::memcpy(&bits, &plain, sizeof bits);
                        // Negative singles grow in bits as they fall in value, so all their bits
                        // are flipped; the others only gain the top bit. Thus -1 gives 0x407FFFFF,
                        // 0 gives 0x80000000 and 1 gives 0xBF800000, in rising order.
                        key = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
                    }
                    break;
                }
                }
                keys[i][level] = key;
            }
        }
        // Complementing a key reverses its order, so the final sort can compare upwards at every
        // level. A score that is no number then comes last.
        if (!SortSettings.ascending_orders[level])
            for (auto& k : keys)
                k[level] = ~k[level];
    }
    std::vector<uint32_t> rows(count);
    for (uint32_t i = 0; i < count; ++i)
        rows[i] = i;
    std::sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) {
        for (TSortLevel level = 0; level < levels; ++level)
            if (keys[a][level] != keys[b][level])
                return keys[a][level] < keys[b][level];
        // Rows with equal keys keep their present order, in descending sorts as well, although
        // std::sort itself promises no such thing.
        return a < b;
    });
    // Goes through a second vector, because moving within CurrentList would overwrite entries not
    // yet placed. With rows 2, 0, 1 the third entry of the range comes first, followed by the
    // former first and second.
    std::vector<TQBEntryRef> sorted(count);
    for (size_t i = 0; i < count; ++i)
        sorted[i] = std::move(CurrentList[static_cast<size_t>(start) + rows[i]]);
    for (size_t i = 0; i < count; ++i)
        CurrentList[static_cast<size_t>(start) + i] = std::move(sorted[i]);
    return true;
}

// Everything comes back as a single, so a count above 16,777,216 may be rounded; the sorts use the
// integers themselves and are not affected.
float TMutualInfoList::ValueOf(const TMutualInfo_rec& r, int32_t ACol, int32_t ARow) {
    switch (ACol) {
    case 0:
        return static_cast<float>(ARow + 1);
    case 2:
        return static_cast<float>(r.f1);
    case 4:
        return static_cast<float>(r.f2);
    case 5:
        return static_cast<float>(r.n_files);
    case 6:
        return static_cast<float>(r.commonest_gap_size);
    case 7:
        return static_cast<float>(r.joint);
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return r.score(ScoreOfColumn(ACol));
    default:
        break;
    }
    // The text columns 1, 3 and 14 get here and count as 1.
    if (ACol < kMutualInfoStandardColumns)
        return 1;
    // Computed columns are numbered from 1 for GetParsedValue: column 15 is the first, as 15 - 14
    // = 1.
    return static_cast<float>(GetParsedValue(ACol - (kMutualInfoStandardColumns - 1), ARow, ACol));
}

float TMutualInfoList::NumericalData(int32_t ACol, int32_t ARow) {
    const TMutualInfoEntry* e = MIEntry(ARow);
    return e ? ValueOf(e->data, ACol, ARow) : 0;
}

drawgrid_data_rec TMutualInfoList::DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives aGridKind,
                                                   bool textOnly) {
    // The base class gets ARow by reference, so the entry is looked up only after this call, with
    // the row as it then stands.
    drawgrid_data_rec d = TQBBaseList::DrawgridDataRec(ACol, ARow, aGridKind, textOnly);
    const TMutualInfoEntry* e = MIEntry(ARow);
    if (!d.has_entry || d.fixed_cell || !e)
        return d;
    // Tested before the text columns, so that a computed column of kind 0 is drawn as a number and
    // does not reach the category branch, which takes every other column from 14 up.
    if (d.heading.numeric() || (d.heading.extra_computed() && d.heading.extra_column_kind() == 0)) {
        PutColouredCellNumber(d, NumericalData(d.data_column, ARow));
        return d;
    }
    if (d.data_column == 1 || d.data_column == 3) {
        d.kind = kCellText;
        d.text = d.data_column == 1 ? e->data.p1 : e->data.p2;
    } else if (d.data_column >= 14) {
        d.text = GetACategoryString(ARow, d.data_column);
    }
    return d;
}

bool TMutualInfoList::SaveToStream(TQBStream& Stream) {
    // Raised before anything is written, since the entries are saved in the newest layout; a
    // higher number already present is kept.
    SetVersionNumber(std::max(VersionNumber(), kMutualInfoListVersion));
    if (!StreamedWithoutThrowing([&] {
            Stream.WriteUInt32(kMutualInfoListMarker);
            WriteAString(Stream, fSourceIndexFilename);
        }))
        return false;
    return TQBBaseList::SaveToStream(Stream);
}

// Tells the forms apart by their first four bytes. The forms without a marker go back to start,
// because those bytes are already part of the name. The name is held in a local until the base
// class has read its part, so a failure there does not change fSourceIndexFilename.
bool TMutualInfoList::ReadFromStream(TQBStream& Stream) {
    UnicodeString source;
    try {
        const int64_t start = Stream.Position();
        uint8_t b[4];
        if (Stream.Read(b, 4) != 4)
            return false;
        if ((b[2] == ':' || b[2] == '\\') && b[3] == '\\') {
            // The oldest form: the name as a length byte and 8-bit text ("C:\..." or "\\...").
            Stream.Seek(start);
            source = ConvertedToWideString(ReadShortString(Stream), Codepage);
        } else if (b[2] == 0 && b[3] == 0) {
            // No marker: the counted name comes first.
            Stream.Seek(start);
            source = ReadAString(Stream);
        } else {
            uint32_t marker = 0;
            std::memcpy(&marker, b, 4);
            // The exception does not leave the method: the handler below turns it into False, as
            // it does a failed read.
            if (marker != kMutualInfoListMarker)
                throw EStreamError("MutualInfoList.readfromstream");
            source = ReadAString(Stream);
        }
    } catch (const std::exception&) {
        return false;
    }
    if (!TQBBaseList::ReadFromStream(Stream))
        return false;
    fSourceIndexFilename = std::move(source);
    // Brings the sort systems and comparisons into line with the sort items in force after the
    // read.
    SetThreeSorts();
    return true;
}

} // namespace phrasel

/*
 * Converts the sort settings between the struct used in memory and the fixed 104-byte record of
 * saved lists. WriteSavedList calls ToRecord, and ReadSavedList calls SetStoredValues once the
 * entries are in place. Both methods cover the same fields, so a field added to one has to be
 * added to the other, or it is lost between a save and a load.
 */
#include "framework/sort_settings.h"

namespace phrasel {

TSortFurtherDetailsRec TSortSettingsRec::FurtherDetails(int level) const {
    // Each level has an 8-byte slot: four Booleans, then an Int32 at +4. Level 2 starts at 48 + 8
    // * 2 = 64 and ends at byte 71, right before the private sort slots at 72. The level is not
    // checked here and has to be 0 to 2.
    const size_t at = kFurtherDetailsOffset + kSlotSize * static_cast<size_t>(level);
    TSortFurtherDetailsRec d;
    d.wanted = GetBool(at);
    d.case_sensitive = GetBool(at + 1);
    d.alloW_case_sensitive_choice = GetBool(at + 2);
    d.spare2 = GetBool(at + 3);
    d.spare = Get<int32_t>(at + 4);
    return d;
}

void TSortSettingsRec::SetFurtherDetails(int level, const TSortFurtherDetailsRec& v) {
    const size_t at = kFurtherDetailsOffset + kSlotSize * static_cast<size_t>(level);
    SetBool(at, v.wanted);
    SetBool(at + 1, v.case_sensitive);
    SetBool(at + 2, v.alloW_case_sensitive_choice);
    SetBool(at + 3, v.spare2);
    Set<int32_t>(at + 4, v.spare);
}

TSortSettingsRec TSortSettings::ToRecord() const {
    TSortSettingsRec rec;
    for (int level = 0; level < kLevels; ++level) {
        rec.SetThreeWaysortItemIndexes(level, ThreeWaysortItemIndexes[level]);
        rec.SetFurtherDetails(level, FurtherDetails[level]);
        rec.Setascending_orders(level, ascending_orders[level]);
        rec.SetSortIsPrivate(level, SortIsPrivate[level]);
    }
    rec.SetVersionNumber(VersionNumber);
    rec.Setsparebytes(sparebytes);
    rec.Setknows_whether_alph_ascending(knows_whether_alph_ascending);
    rec.Setmain_sort_is_alphabetical(main_sort_is_alphabetical);
    rec.Setsort_is_alph_ascending(sort_is_alph_ascending);
    // Copied byte by byte without interpretation, so what a file held at 20 to 23 survives a load
    // and a save.
    for (size_t i = 0; i < padding1.size(); ++i)
        rec.Set<uint8_t>(TSortSettingsRec::kPadding1Offset + i, padding1[i]);
    rec.SetSortLevelsAvailable(SortLevelsAvailable);
    rec.Set<uint8_t>(TSortSettingsRec::kPadding2Offset, padding2);
    return rec;
}

void TSortSettings::SetStoredValues(const TSortSettingsRec& rec) {
    for (int level = 0; level < kLevels; ++level) {
        ThreeWaysortItemIndexes[level] = rec.ThreeWaysortItemIndexes(level);
        FurtherDetails[level] = rec.FurtherDetails(level);
        ascending_orders[level] = rec.ascending_orders(level);
        SortIsPrivate[level] = rec.SortIsPrivate(level);
    }
    VersionNumber = rec.VersionNumber();
    sparebytes = rec.sparebytes();
    knows_whether_alph_ascending = rec.knows_whether_alph_ascending();
    main_sort_is_alphabetical = rec.main_sort_is_alphabetical();
    sort_is_alph_ascending = rec.sort_is_alph_ascending();
    for (size_t i = 0; i < padding1.size(); ++i)
        padding1[i] = rec.Get<uint8_t>(TSortSettingsRec::kPadding1Offset + i);
    SortLevelsAvailable = rec.SortLevelsAvailable();
    padding2 = rec.Get<uint8_t>(TSortSettingsRec::kPadding2Offset);
}

} // namespace phrasel

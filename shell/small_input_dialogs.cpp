// The frequency dialog's remembered answers, the file-name confirmation's choices and the combo
// fillings of the small input dialogs.

#include "shell/small_input_dialogs.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/association.h"
#include "platform/conc_settings_rec.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"

namespace phrasel {

namespace {

// A whole number that fits 32 bits, with an optional sign and nothing else.
std::optional<int32_t> Int32Of(UnicodeStringView text) {
    bool negative = false;
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
        negative = text[0] == u'-';
        text.remove_prefix(1);
    }
    // Ten digits are enough for INT32_MAX and can't overflow the int64_t value. A sign alone is
    // refused here, and so are more than ten digits even when zeros lead.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    int64_t value = 0;
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    // The sign is applied before the range test, so -2147483648 is accepted while 2147483648 is
    // not.
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// The name of a remembered line: before its last "=", or the whole line without one.
UnicodeStringView LineName(UnicodeStringView line) {
    // The last = is taken so that a remembered phrase may hold one itself: "a=b=5" gives the name
    // "a=b".
    const size_t eq = line.rfind(u'=');
    return eq == UnicodeStringView::npos ? line : line.substr(0, eq);
}

} // namespace

TComboChoices FillRelationStatisticCombo() {
    TComboChoices combo;
    // Items follow the order of the measure numbers, so an item's index is the measure that
    // TCheckFilenameModel::Ok stores.
    for (int32_t m = 0; m < kAssociationMeasures; ++m)
        combo.items.push_back(MutualInfoChoices(static_cast<TMutualInfoProc>(m)));
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    if (MutualInfoProcFromByte(settings.association_measure()))
        combo.item_index = settings.association_measure();
    return combo;
}

TComboChoices CopyHeadings(const std::vector<UnicodeString>& headings, int32_t default_column) {
    TComboChoices combo;
    if (headings.size() > static_cast<size_t>(kFirstRelationColumn))
        combo.items.assign(headings.begin() + kFirstRelationColumn, headings.end());
    // default_column is a position among the copied items, not a heading column. It is forced into
    // range: with 3 items, 7 selects item 2 and -2 selects item 0.
    if (!combo.items.empty())
        combo.item_index = std::min(static_cast<int32_t>(combo.items.size()) - 1, std::max(default_column, 0));
    return combo;
}

// ---- The frequency dialog ----

int32_t TFreqSpecifyModel::KnownFrequency() {
    frequency = 0;
    const auto found = std::find_if(fLines.begin(), fLines.end(),
                                    [this](const UnicodeString& line) { return LineName(line) == current_search_phrase; });
    if (found == fLines.end()) {
        // An unknown phrase gets a bare line at once, so Ok has a line to complete. Until then a
        // later lookup finds the line without a value and answers 0.
        fLines.push_back(current_search_phrase);
        item_index = static_cast<int32_t>(fLines.size()) - 1;
        return 0;
    }
    item_index = static_cast<int32_t>(found - fLines.begin());
    const UnicodeStringView line = *found;
    const size_t eq = line.rfind(u'=');
    const std::optional<int32_t> value = eq == UnicodeStringView::npos ? std::nullopt : Int32Of(line.substr(eq + 1));
    if (!value)
        return 0;
    // Only the member is clamped; the returned number stays as stored, so FrequencyOf sees a
    // stored 0 or less as unknown and asks again.
    frequency = std::clamp(*value, kFrequencyMin, kFrequencyMax);
    return *value;
}

void TFreqSpecifyModel::Ok() {
    frequency = std::clamp(frequency, kFrequencyMin, kFrequencyMax);
    if (item_index < 0 || item_index >= static_cast<int32_t>(fLines.size()))
        return;
    // Needs item_index as KnownFrequency left it for this phrase. The whole line is replaced: with
    // frequency 12, "cat" becomes "cat=12".
    fLines[static_cast<size_t>(item_index)] = current_search_phrase + u"=" + Format(u"%d", {frequency});
}

void TFreqSpecifyModel::ClearListbox() {
    fLines.clear();
    item_index = -1;
}

int32_t TFreqSpecifyModel::FrequencyOf(UnicodeStringView phrase, int32_t& asked,
                                       const std::function<bool()>& ask) {
    current_search_phrase = UnicodeString(phrase);
    int32_t result = KnownFrequency();
    if (result <= 0) {
        ItemNumber = asked;
        // The answer is -1 when ask is empty or returns false; otherwise it is the frequency
        // member as ask left it. Remembered phrases skip the question but still raise asked.
        result = ask && ask() ? frequency : -1;
    }
    ++asked;
    return result;
}

// ---- The file-name confirmation ----

UnicodeString TCheckFilenameModel::LabelText() {
    return UnicodeString(_QBWordListMustMatchCorpus);
}

void TCheckFilenameModel::Prepare(const std::vector<UnicodeString>* grid_headings, int32_t preferred_column) {
    for_grid = grid_headings != nullptr;
    statistics = {};
    columns = {};
    if (for_grid) {
        // The preferred column is numbered over all headings, so the offset is taken off here;
        // ColumnForRelation adds it back.
        columns = CopyHeadings(*grid_headings, preferred_column - kFirstRelationColumn);
        statistics = FillRelationStatisticCombo();
    }
    file_name = GetKeywordsSettingsReferenceCorpus();
    QB_keywords_settings_type32 keywords;
    GetKeywordsSettings(keywords);
    full_lemma_processing = keywords.lemma_processing();
}

void TCheckFilenameModel::Ok() {
    // The range test keeps an index of -1 from being stored as the byte 255.
    if (statistics.item_index >= 0 && statistics.item_index < kAssociationMeasures)
        SetConcSaveRecRelationshipsProc(static_cast<uint8_t>(statistics.item_index));
}

bool TCheckFilenameModel::KeepReferenceCorpus() const {
    std::error_code error;
    // The error_code form reports failure without throwing, so a path that can't be checked counts
    // as no file and the stored corpus stays as it was.
    if (file_name.empty() || !std::filesystem::is_regular_file(PathFromUnicode(file_name), error))
        return false;
    SetKeywordsSettingsReferenceCorpus(file_name);
    return true;
}

int32_t TCheckFilenameModel::ColumnForRelation() const {
    if (columns.item_index < 0 || columns.item_index >= static_cast<int32_t>(columns.items.size()))
        return -1;
    return columns.item_index + kFirstRelationColumn;
}

} // namespace phrasel

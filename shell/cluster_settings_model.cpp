// The cluster settings dialog's values, read from and stored into the settings library.

#include "shell/cluster_settings_model.h"

#include <algorithm>

#include "platform/conc_settings_rec.h"
#include "platform/messages.h"
#include "platform/settings_library.h"

namespace phrasel {

// Moves the cluster dialog's values between the settings library and plain fields. Show brings
// stored numbers into the controls' ranges, and Ok repeats the clamping because the fields are
// public and may have changed. A horizon of -1 means no selection and passes through both without
// replacing the stored one.
UnicodeString ClusterHorizonItem(int32_t words, bool left) {
    return Format(u"%d", {words}) + (left ? u"L" : u"R");
}

namespace {

int32_t HorizonShown(int16_t stored) {
    return stored >= 0 && stored <= kClusterHorizonMax ? stored : -1;
}

} // namespace

void TClusterSettingsModel::Show() {
    TConcSettingsRec32 settings;
    GetConcSaveRec(settings);
    left_horizon = HorizonShown(settings.cluster_horizons(kHorizonLeft));
    right_horizon = HorizonShown(settings.cluster_horizons(kHorizonRight));
    // Either flag checks the box, and Ok then stores the result as the cluster flag alone.
    case_sensitive = settings.cluster_case_sensitive() || settings.case_sensitive();
    min_freq =
        std::clamp<int32_t>(settings.cluster_minimum_frequency(), kClusterMinFreqMin, kClusterMinFreqMax);
    fewest = std::clamp<int32_t>(settings.cluster_minimum_words(), kClusterWordsMin, kClusterWordsMax);
    most = std::clamp<int32_t>(settings.cluster_maximum_words(), kClusterWordsMin, kClusterWordsMax);
}

void TClusterSettingsModel::Ok() {
    fewest = std::clamp(fewest, kClusterWordsMin, kClusterWordsMax);
    // fewest has to be clamped first, since it is the lower bound here: fewest 5 with most 3
    // stores 5 and 5.
    most = std::clamp(std::max(fewest, most), kClusterWordsMin, kClusterWordsMax);
    min_freq = std::clamp(min_freq, kClusterMinFreqMin, kClusterMinFreqMax);
    if (left_horizon >= 0 && left_horizon <= kClusterHorizonMax)
        SetConcSaveRecClusterSettingsToLeft(static_cast<int16_t>(left_horizon));
    if (right_horizon >= 0 && right_horizon <= kClusterHorizonMax)
        SetConcSaveRecClusterSettingsToRight(static_cast<int16_t>(right_horizon));
    SetConcSaveRecClusterSettingsCaseSensitive(case_sensitive);
    // The clamp to 32767 above is what keeps this narrowing from wrapping.
    SetConcSaveRecClusterSettingsMinFreq(static_cast<int16_t>(min_freq));
    SetConcSaveRecClusterNMIn(static_cast<int16_t>(fewest));
    SetConcSaveRecClusterNMax(static_cast<int16_t>(most));
}

} // namespace phrasel

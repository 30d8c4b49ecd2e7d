#pragma once
// The cluster settings dialog's model (TClusterDlg without its window): the words in a cluster
// (fewest and most, 2 to 8), the least frequency a cluster needs, the horizons left and right of
// the search word (0 to 25 words, as the items "0L" .. "25L" and "0R" .. "25R") and the case rule,
// read from and written to the concordance settings that the settings library keeps (bytes 1714,
// 1716, 1718, 1720, 1758 and 1760). Show reads; only Ok writes, so a cancelled dialog stores
// nothing.
//
// The minimum frequency is a 16-bit field, so it is kept within 1 .. 32767: a larger number is
// stored as 32767, never wrapped.

#include <cstdint>

#include "platform/types.h"

namespace phrasel {

inline constexpr int32_t kClusterSettingsHelpTopic = 2000;
inline constexpr int32_t kClusterHorizonMax = 25;
inline constexpr int32_t kClusterWordsMin = 2;
inline constexpr int32_t kClusterWordsMax = 8;
inline constexpr int32_t kClusterMinFreqMin = 1;
inline constexpr int32_t kClusterMinFreqMax = 32767;

// The item of a horizon list: the number of words and "L" (left) or "R" (right).
UnicodeString ClusterHorizonItem(int32_t words, bool left);

class TClusterSettingsModel {
public:
    // The controls as Show fills them; a horizon of -1 is a list without a selection.
    int32_t left_horizon = -1;
    int32_t right_horizon = -1;
    int32_t min_freq = kClusterMinFreqMin;
    int32_t fewest = 3;
    int32_t most = 3;
    bool case_sensitive = false;

    // From the settings library's concordance settings: a stored horizon outside 0 .. 25 leaves
    // its list without a selection; the numbers are brought into their controls' ranges; the case
    // box is checked when the cluster case flag or the record's case flag (byte 1778) is set.
    void Show();
    // Most := max(fewest, most); a selected horizon is stored (a list without a selection keeps
    // its horizon), then the case flag, the minimum frequency (within 1 .. 32767) and the fewest
    // and most words.
    void Ok();
};

} // namespace phrasel

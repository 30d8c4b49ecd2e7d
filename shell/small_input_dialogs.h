#pragma once
// The small input dialogs' models: the frequency dialog (TFormFreqSpecify without its window),
// which asks for the corpus frequency of a search phrase of several words and remembers each
// answer as a line "phrase=frequency"; the file-name confirmation (TFormCheckFilename without its
// window), which confirms the reference word list and, for a grid, the relation statistic and the
// column that receives it; and the two combo fillings they use (FillRelationStatisticCombo,
// CopyHeadings).
//
// A remembered line's name is the text before its last "=" (the frequency after it is a number,
// so a phrase holding "=" is still found again).

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace phrasel {

inline constexpr int32_t kSmallInputHelpTopic = 4700;
inline constexpr int32_t kFrequencyMin = 0;
inline constexpr int32_t kFrequencyMax = 1000000;
// The grid column of the first item of the column combo.
inline constexpr int32_t kFirstRelationColumn = 5;

// The items and the chosen item of a combo box (-1: none chosen).
struct TComboChoices {
    std::vector<UnicodeString> items;
    int32_t item_index = -1;
};

// The six relation statistics in the order of the concordance settings' byte, the stored one
// chosen (none when the byte is outside 0 .. 5).
TComboChoices FillRelationStatisticCombo();

// The captions of the headings from the sixth on (index 5 onwards); with items, the chosen one is
// min(count - 1, max(default_column, 0)). Five headings or fewer give no items.
TComboChoices CopyHeadings(const std::vector<UnicodeString>& headings, int32_t default_column);

class TFreqSpecifyModel {
public:
    // Set by the caller: the phrase asked about, and the running number of the question.
    UnicodeString current_search_phrase;
    int32_t ItemNumber = 0;
    // The spin edit (0 .. 1000000) and the chosen line of the remembered answers.
    int32_t frequency = 0;
    int32_t item_index = -1;

    // The remembered answers, one line "phrase=frequency" each (a phrase not answered yet has a
    // line of the phrase alone).
    const std::vector<UnicodeString>& Lines() const { return fLines; }

    // The frequency remembered for current_search_phrase: its value when its line holds an
    // integer (the spin edit shows it), else 0; a phrase without a line gets one. Either way the
    // phrase's line is chosen.
    int32_t KnownFrequency();
    // OK: the chosen line becomes the phrase, "=" and the spin edit's value.
    void Ok();
    // Forgets every remembered answer.
    void ClearListbox();

    // The caller's question for one phrase: KnownFrequency, and when that is 0 or less,
    // ItemNumber := asked, ask (the dialog shown modally; true on OK) and the spin edit's value
    // on OK, else -1; asked goes up by one either way.
    int32_t FrequencyOf(UnicodeStringView phrase, int32_t& asked, const std::function<bool()>& ask);

private:
    std::vector<UnicodeString> fLines;
};

class TCheckFilenameModel {
public:
    // The controls: the reference word list, the two check boxes and, for a grid, the two combos.
    UnicodeString file_name;
    bool case_sensitive = false;
    bool full_lemma_processing = false;
    bool for_grid = false;
    TComboChoices statistics;
    TComboChoices columns;
    int32_t help_topic = kSmallInputHelpTopic;

    // The text of the blue label.
    static UnicodeString LabelText();

    // The caller's set-up: for a grid the combos are filled (CopyHeadings with the preferred
    // column less 5, FillRelationStatisticCombo); the file name and "Full lemma processing" come
    // from the key-words settings.
    void Prepare(const std::vector<UnicodeString>* grid_headings, int32_t preferred_column);
    // OK of the dialog: a chosen statistic is stored as the relation statistic.
    void Ok();
    // After OK, the caller's reading: the file name becomes the key-words settings' reference
    // corpus when the file exists; false (and nothing kept) when it does not.
    bool KeepReferenceCorpus() const;
    // The grid column that receives the statistic (the chosen item + 5), -1 with none chosen.
    int32_t ColumnForRelation() const;
};

} // namespace phrasel

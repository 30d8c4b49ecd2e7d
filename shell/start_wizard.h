#pragma once
// The getting-started wizard's model (the logic behind TFormStartWizardC): the chosen texts' labels,
// the search, context and exclusion boxes with their histories, the horizons and the context
// blocker, lemma search, search words from a file, the kind of run, the paste-character popup,
// and OK, which parses the boxes into the four item lists every run uses, writes the working copy
// of the concordance settings back to the settings library and asks the main window to start the
// run. The histories are kept in three UTF-16 files of the user's read/write folder, newest first,
// each entry once, written atomically.
//
// What the main window gives and calls:
//   TStartWizardPort::PostStartRun    queue the start message (wparam 0 one run, 1 a batch; list
//                                     type 10) and call TConcordanceRuns::StartRun with it
//   ChosenFiles                       the window's chosen texts, set before the wizard is shown
//   RunItems()                        the items to put into TConcordanceRunsPort::Wizard
//   SaveHistoryLists()                after every good run (TConcordanceRunsPort::SaveWizardHistory)

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/conc_settings_rec.h"
#include "platform/types.h"
#include "shell/concordance_runs.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"

namespace phrasel {

// The four pages, in their order.
enum class TWizardPage : uint8_t { Texts, SearchWord, Advanced, Batch };
// The three word boxes, in the order they are collected.
enum class TWizardBox : uint8_t { SearchWords, ContextWords, ExclusionWords };
// The kind of run the radio buttons ask for (None: no button checked, nothing is started).
enum class TWizardRun : uint8_t { None, One, TextBatch, SWBatch };

// The widest horizon the two lists offer, and the blocker values 0 to 6.
inline constexpr int32_t kWizardMostHorizon = 25;
inline constexpr int32_t kWizardBlockers = 7;
// The list type the start message carries.
inline constexpr int64_t kWizardRunListType = 10;
// The longest history file read (a larger one is left alone: the list starts empty).
inline constexpr int64_t kMaxHistoryFileSize = 1 << 20;

// The history files, in the user's read/write folder.
inline constexpr UnicodeStringView kSearchWordHistoryFile = u"recent_search_words.txt";
inline constexpr UnicodeStringView kContextWordHistoryFile = u"recent_context_words.txt";
inline constexpr UnicodeStringView kExclusionWordHistoryFile = u"recent_exclusion_words.txt";

// One word box: what is typed, the history offered under it (newest first), and its state.
struct TWizardWordBox {
    UnicodeString Text;
    std::vector<UnicodeString> History;
    bool Modified = false;
    bool Enabled = true;
};

// An item of the popup: tag 0 is the clipboard's paste item; a positive tag pastes the last
// character of its caption.
struct TWizardPasteItem {
    int32_t Tag = 0;
    UnicodeString Caption;
};

struct TStartWizardPort {
    // The start message to the main window; it should run after the wizard has closed.
    std::function<void(uint32_t wparam, int64_t list_type)> PostStartRun;
    // Whether the lemma list is loaded, and its load (TToolWindowList::LoadLemmaMatchStopList(0)).
    std::function<bool()> LemmaListLoaded;
    std::function<bool()> LoadLemmaList;
    // The folder of the history files; empty: the settings library's read/write folder.
    UnicodeString HistoryFolder;
};

// The pieces of the history file of one box: one entry a line, in any encoding a text file may
// have (UTF-16 either way round with or without a mark, UTF-8, 8-bit), blank entries and repeats
// dropped, blanks trimmed.
std::vector<UnicodeString> ParseHistoryFile(std::string_view bytes);
// The bytes written: UTF-16 LE with a mark, CRLF after each entry.
std::string HistoryFileBytes(const std::vector<UnicodeString>& entries);
// text trimmed of blanks (only blanks) at both ends.
UnicodeString TrimBlanks(UnicodeStringView text);

class TStartWizardModel {
public:
    // The wizard's creation: the working copy of the settings, the four item lists, the
    // histories loaded, the lists of horizons and blockers, the Texts page.
    explicit TStartWizardModel(TStartWizardPort port);
    // Saves the histories unless they were saved since the last refresh.
    ~TStartWizardModel();
    TStartWizardModel(const TStartWizardModel&) = delete;
    TStartWizardModel& operator=(const TStartWizardModel&) = delete;

    // Shown or activated: everything read again from the settings and the chosen texts (nothing
    // without ChosenFiles).
    void RefreshFromSettings();
    // Shown: refreshed, the choices listed without lemma forms.
    void FormShow();

    // The list of choices (Chosen), with the lemma forms of the search words when asked.
    void ListChoices(bool lemma_expansion);
    // Validates and parses the boxes into the items; false when there is no search word.
    bool CollectWizardChoices();
    // OK: true when the wizard closes (the start message posted for the run checked).
    bool ButtonOKClick();
    // A box was typed in.
    void EditChange(TWizardBox box, UnicodeStringView text);
    // A box was left.
    void EditExit() { CollectWizardChoices(); }
    // A horizon chosen in the left (kHorizonLeft) or right list.
    void ListboxContextSpanClick(int32_t side, int32_t index);
    // "Load" the search words of the file named in SWFileName, or "Clear" them.
    void ButtonSWsFromFileClick();
    // Texts dropped on the wizard: files and the text files of folders (with their sub-folders)
    // join the chosen texts, and the labels follow. Answers how many joined.
    int32_t AddDroppedTexts(const std::vector<UnicodeString>& names);
    // The page shown changed.
    void PageControl1Change(TWizardPage page);

    // The settings library's character to paste, put at the top of the popup.
    void AddAnySingleCharsToPopupMenu();
    // The popup opens; clipboard_has_text says whether there is text to paste.
    void ElPopupMenu1Popup(bool clipboard_has_text);
    // What the popup's item index pastes: its character, or the clipboard's text.
    UnicodeString PasteTextOf(int32_t index, UnicodeStringView clipboard_text) const;

    // Saves the histories (after a good run): false, logged, when a file can't be written.
    bool SaveHistoryLists();
    // Loads (false) or saves (true) the three histories, each box's text first put at the top.
    bool LoadOrSaveHistoryLists(bool save);
    UnicodeString HistoryFilename(TWizardBox box) const;

    // The items for the runs.
    TRunWizardItems RunItems();

    TWizardWordBox& Box(TWizardBox box) { return fBoxes[static_cast<size_t>(box)]; }
    const TWizardWordBox& Box(TWizardBox box) const { return fBoxes[static_cast<size_t>(box)]; }
    // The texts of the horizon lists (side kHorizonLeft or kHorizonRight) and of the blockers.
    const std::vector<UnicodeString>& HorizonItems(int32_t side) const;
    const std::vector<UnicodeString>& BlockerItems() const { return fBlockerItems; }

    // The main window's chosen texts (not owned).
    TQBFileDetails* ChosenFiles = nullptr;
    TConcSettingsRec32 fchoices;
    bool SWBatch = false;
    bool Already_Used = false;
    bool fhistory_saved = false;
    bool FPopupActive = false;

    TSearchWordItems SearchWordItems;
    TContextWordItems ContextWordItems;
    TExclusionWordItems ExclusionWordItems;
    TTagContextWordItems TagContextWordItems;

    // The controls' state.
    TWizardPage ActivePage = TWizardPage::Texts;
    UnicodeString LabelTexts;
    UnicodeString ChooseTextsCaption;
    UnicodeString LabelMake1;
    bool OKEnabled = false;
    bool LabelMake1Enabled = false;
    bool LabelBatchEnabled = false;
    // The selected horizons (-1: none) and blocker.
    int32_t LeftHorizon = -1;
    int32_t RightHorizon = -1;
    int32_t Blocker = -1;
    bool AutoLemma = false;
    TWizardRun Run = TWizardRun::One;
    UnicodeString SWFileName;
    UnicodeString SWFileButtonCaption;
    // The list of current choices.
    std::vector<UnicodeString> Chosen;
    std::vector<TWizardPasteItem> PopupItems;

private:
    void AddLemmaVariants();
    // The box's text checked for tag marks once per change: quoted unless the user says yes.
    void CheckTagMarks(TWizardWordBox& box);

    TStartWizardPort fPort;
    std::array<TWizardWordBox, 3> fBoxes;
    std::array<std::vector<UnicodeString>, 2> fHorizonItems;
    std::vector<UnicodeString> fBlockerItems;
};

} // namespace phrasel

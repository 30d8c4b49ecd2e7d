// The getting-started wizard's model: labels from the chosen texts, the boxes parsed into the run's
// item lists, the settings copy, the histories on disk, the popup and OK.

#include "shell/start_wizard.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/lemmatiser.h"
#include "platform/locale.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "shell/controller_link.h"

namespace phrasel {

namespace {

// Hands the settings back by value, so that the model's constructor can use them inside its member
// initialisers, where an out-parameter call would not fit.
textsett_rec32 TextSettings() {
    textsett_rec32 settings;
    GetTextSettings(settings);
    return settings;
}

// The code point as UTF-16 (one unit, or a surrogate pair above U+FFFF).
UnicodeString CodePointText(uint32_t c) {
    // A code point above U+FFFF is lowered by 0x10000 and its upper and lower ten bits go into the
    // two surrogates. U+1F600 leaves 0xF600, whose halves 0x3D and 0x200 give D83D DE00. Values
    // above 0x10FFFF would not fit, so the caller turns them away first.
    if (c < 0x10000)
        return UnicodeString(1, static_cast<char16_t>(c));
    c -= 0x10000;
    UnicodeString s;
    s += static_cast<char16_t>(0xD800 + (c >> 10));
    s += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    return s;
}

// The last code point of text (a whole surrogate pair when it ends in one).
UnicodeString LastCodePoint(UnicodeStringView text) {
    if (text.empty())
        return {};
    size_t n = 1;
    // Two units are taken only for a high surrogate followed by a low one; a low surrogate
    // standing alone comes back as a single unit.
    if (text.size() >= 2 && text.back() >= 0xDC00 && text.back() <= 0xDFFF && text[text.size() - 2] >= 0xD800 &&
        text[text.size() - 2] <= 0xDBFF)
        n = 2;
    return UnicodeString(text.substr(text.size() - n));
}

// Puts text at the top of history, taking it out of where it stood before.
void PutAtTop(std::vector<UnicodeString>& history, const UnicodeString& text) {
    // The text must not be a reference to an element of the history itself, because the erase
    // would move or destroy it before the insertion reads it.
    history.erase(std::remove(history.begin(), history.end(), text), history.end());
    history.insert(history.begin(), text);
}

// The order matters: a name's index here is the value of Blocker, which CollectWizardChoices
// stores as the context barrier level.
constexpr UnicodeStringView kBlockerNames[kWizardBlockers] = {
    _QBNoLimits,          _QBStopAtPunctuation, _QBStopAtSentenceBre, _QBStopAtParagraphBr,
    _QBStopAtHeadingBrea, _QBStopAtSectionBrea, _QBStopAtEndOfText};

} // namespace

// Strips the space character alone; tabs and other white space stay. Text made up of spaces gives
// an empty string, since the first loop then stops at last.
UnicodeString TrimBlanks(UnicodeStringView text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return UnicodeString(text.substr(first, last - first));
}

// Splits at each CR or LF, so a CR LF pair yields an empty piece between its two characters, which
// is dropped with the blank lines. Of equal entries the first keeps its place: "cat", " dog ",
// "cat" on three lines gives cat, dog.
std::vector<UnicodeString> ParseHistoryFile(std::string_view bytes) {
    const UnicodeString text = DecodeTextFileBytes(bytes, LCIDToCodePage(0));
    std::vector<UnicodeString> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == UnicodeString::npos)
            end = text.size();
        const UnicodeString entry = TrimBlanks(UnicodeStringView(text).substr(start, end - start));
        if (!entry.empty() && std::find(entries.begin(), entries.end(), entry) == entries.end())
            entries.push_back(entry);
        // Steps over the one line-end character found. After a last line without a line end, start
        // becomes size + 1, which also ends the loop.
        start = end + 1;
    }
    return entries;
}

// Writes one entry per line, newest first as the history holds them. An entry with a line break
// inside would be read back by ParseHistoryFile as two.
std::string HistoryFileBytes(const std::vector<UnicodeString>& entries) {
    UnicodeString text;
    for (const UnicodeString& e : entries) {
        text += e;
        text += u"\r\n";
    }
    return EncodeUTF16LEWithBOM(text);
}

TStartWizardModel::TStartWizardModel(TStartWizardPort port)
    : SearchWordItems(IgnoreTagsOfTextSettings(TextSettings()), TextSettings().LCID(), true),
      ContextWordItems(IgnoreTagsOfTextSettings(TextSettings()), TextSettings().LCID(), true),
      ExclusionWordItems(ignore_tag_type{}, TextSettings().LCID(), true),
      TagContextWordItems(IgnoreTagsOfTextSettings(TextSettings()), TextSettings().LCID(), true),
      fPort(std::move(port)) {
    // The copy of the settings comes first, because the steps below both read it and correct it
    // from the histories.
    GetConcSaveRec(fchoices);
    LoadOrSaveHistoryLists(false);
    fhistory_saved = false;
    auto& sw = Box(TWizardBox::SearchWords);
    // The newest word in the history file wins over the search word in the saved settings. It is
    // written to the shared settings and to fchoices, since that copy has already been taken.
    if (!sw.History.empty()) {
        SetConcSaveRecSearchword(sw.History.front());
        fchoices.Setsearch_words(sw.History.front());
    }
    AutoLemma = fchoices.lemma_search();
    sw.Text = fchoices.search_words();
    SWFileName = GetConcordanceSWFilename();
    SWFileButtonCaption = UnicodeString(_QBLoadCaption);
    // Saved context and exclusion words are only offered at the end of their histories. The boxes'
    // Text is not set from them, so an old restriction does not come back into force unnoticed.
    auto add_at_end = [](TWizardWordBox& box, const UnicodeString& word) {
        if (!word.empty() && std::find(box.History.begin(), box.History.end(), word) == box.History.end())
            box.History.push_back(word);
    };
    add_at_end(Box(TWizardBox::ContextWords), fchoices.context_words());
    add_at_end(Box(TWizardBox::ExclusionWords), fchoices.exclusion_words());
    // Entry i stands for a horizon of i, so a list index can be used directly as the value. The
    // side constants serve as array indexes here and must agree with the 0 and 1 that HorizonItems
    // uses.
    for (int32_t side : {kHorizonLeft, kHorizonRight})
        for (int32_t i = 0; i <= kWizardMostHorizon; ++i)
            fHorizonItems[static_cast<size_t>(side)].push_back(
                UnicodeString(side == kHorizonLeft ? _QBL : _QBR) + Format(u"%d", {i}));
    for (UnicodeStringView name : kBlockerNames)
        fBlockerItems.emplace_back(name);
    ActivePage = TWizardPage::Texts;
    // Marks the boxes as changed so that CheckTagMarks also looks at text that never came through
    // EditChange.
    for (auto& box : fBoxes)
        box.Modified = true;
    // Tag 0 marks the entry that pastes the clipboard; entries with a Tag above 0 paste a single
    // character.
    PopupItems.push_back({0, UnicodeString(_QBPaste)});
}

// Writes the histories unless SaveHistoryLists has run since the last effective refresh, which
// resets the flag.
TStartWizardModel::~TStartWizardModel() {
    if (!fhistory_saved)
        LoadOrSaveHistoryLists(true);
}

const std::vector<UnicodeString>& TStartWizardModel::HorizonItems(int32_t side) const {
    return fHorizonItems[side == kHorizonLeft ? 0 : 1];
}

// Uses the port's folder when it names one, else the user's own, and adds the slash if it is
// missing. The exclusion case leaves the switch for the final return, so that each path returns a
// name.
UnicodeString TStartWizardModel::HistoryFilename(TWizardBox box) const {
    UnicodeString folder = fPort.HistoryFolder.empty() ? GetUserReadWriteFolder() : fPort.HistoryFolder;
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    switch (box) {
    case TWizardBox::SearchWords: return folder + UnicodeString(kSearchWordHistoryFile);
    case TWizardBox::ContextWords: return folder + UnicodeString(kContextWordHistoryFile);
    case TWizardBox::ExclusionWords: break;
    }
    return folder + UnicodeString(kExclusionWordHistoryFile);
}

// Loads or saves the three histories in one pass. Only a failed write makes the result false, and
// it does not stop the remaining boxes; loading returns true even when a file is absent.
bool TStartWizardModel::LoadOrSaveHistoryLists(bool save) {
    bool ok = true;
    for (TWizardBox which : {TWizardBox::SearchWords, TWizardBox::ContextWords, TWizardBox::ExclusionWords}) {
        TWizardWordBox& box = Box(which);
        box.Text = TrimBlanks(box.Text);
        // The word just used is the newest: at the top, once.
        if (!box.Text.empty())
            PutAtTop(box.History, box.Text);
        const UnicodeString name = HistoryFilename(which);
        if (save) {
            std::error_code ec;
            // An error here is not looked at: if the folder could not be made, the write below
            // fails and reports it.
            std::filesystem::create_directories(PathFromUnicode(ExtractFilePath(name)), ec);
            UnicodeString error;
            if (!WriteFileAtomically(name, HistoryFileBytes(box.History), &error)) {
                AddToLogFile(error);
                ok = false;
            }
        } else {
            std::string bytes;
            std::error_code ec;
            // A file that is missing or cannot be read leaves the history in memory as it is; one
            // that is read replaces it whole.
            if (std::filesystem::is_regular_file(PathFromUnicode(name), ec) &&
                ReadWholeFile(name, bytes, nullptr, kMaxHistoryFileSize))
                box.History = ParseHistoryFile(bytes);
        }
    }
    return ok;
}

bool TStartWizardModel::SaveHistoryLists() {
    // The flag is set whatever the writes return, so the destructor does not write a second time.
    fhistory_saved = true;
    return LoadOrSaveHistoryLists(true);
}

// Brings the model into line with the saved settings and the chosen texts. Without a ChosenFiles
// list nothing changes, not even the history flag.
void TStartWizardModel::RefreshFromSettings() {
    if (!ChosenFiles)
        return;
    fhistory_saved = false;
    AddAnySingleCharsToPopupMenu();
    GetConcSaveRec(fchoices);
    auto& sw = Box(TWizardBox::SearchWords);
    sw.Text = fchoices.search_words();
    if (sw.Text.empty() && !sw.History.empty())
        sw.Text = sw.History.front();
    // The clamped values can serve as indexes into the horizon and blocker lists built by the
    // constructor. The saved values in fchoices stay as they were until the choices are collected.
    LeftHorizon = std::clamp<int32_t>(fchoices.context_horizons(kHorizonLeft), 0, kWizardMostHorizon);
    RightHorizon = std::clamp<int32_t>(fchoices.context_horizons(kHorizonRight), 0, kWizardMostHorizon);
    Blocker = std::clamp<int32_t>(fchoices.context_barrier_level(), 0, kWizardBlockers - 1);
    // The run controls are turned off first, so that the branch without texts need not do it and
    // the one-text case leaves the batch off.
    OKEnabled = false;
    LabelMake1Enabled = false;
    LabelBatchEnabled = false;
    const int32_t n = ChosenFiles->FileCount();
    if (n > 0) {
        ActivePage = TWizardPage::SearchWord;
        OKEnabled = true;
        LabelMake1Enabled = true;
        const UnicodeString t = Format(_QBYouHaveNTextsChosen, {static_cast<double>(n)});
        if (n == 1) {
            const UnicodeString name = ExtractFileName(ChosenFiles->FullFilename(0));
            LabelTexts = t + u" (" + name + u")";
            LabelMake1 = Format(_QBMakeAFile, {name});
        } else {
            LabelBatchEnabled = true;
            LabelMake1 = Format(_QBYOucanMake, {_QBConcordance});
            LabelTexts = t;
        }
        ChooseTextsCaption = UnicodeString(_QBChangeSelection);
    } else {
        LabelTexts = Format(_QBChooseTextsStr, {_QBConcordance});
        ChooseTextsCaption = UnicodeString(_QBChooseTextsNow);
        ActivePage = TWizardPage::Texts;
    }
}

// The refresh has to come before the listing, which reads the box texts that it sets. Lemma forms
// are left out at this stage.
void TStartWizardModel::FormShow() {
    RefreshFromSettings();
    ListChoices(false);
    Already_Used = true;
}

// Rebuilds the list of what will be searched for. Lemma forms are added to SearchWordItems before
// that list is copied, so they appear among the search words.
void TStartWizardModel::ListChoices(bool lemma_expansion) {
    Chosen.clear();
    if (lemma_expansion && AutoLemma && GetLemmaMatchStopWanted(kToolConcordance, kLemmaList))
        AddLemmaVariants();
    for (int32_t i = 0; i < SearchWordItems.Count(); ++i)
        Chosen.push_back(SearchWordItems.SearchWordPointer(i)->typed_in_widestr);
    // Context and exclusion words mean nothing without a search word, so they are listed only when
    // one is typed or loaded from a file.
    if (Box(TWizardBox::SearchWords).Text.empty() && !SearchWordItems.FromAFile())
        return;
    // Does more than display: for a text that is not empty it also refills the item list behind
    // the box, then lists what that holds under the heading.
    auto list_box = [this](const UnicodeString& text, UnicodeStringView heading, TBaseSearchItems& items) {
        if (text.empty())
            return;
        Chosen.push_back(UnicodeString(heading) + u":");
        items.Clear();
        if (items.TypeInIndexOf(text) < 0)
            items.InsertASearchWordAtTop(text, false);
        for (int32_t i = 0; i < items.Count(); ++i)
            Chosen.push_back(items.SearchWordPointer(i)->typed_in_widestr);
    };
    list_box(Box(TWizardBox::ContextWords).Text, _QBContextPlain, ContextWordItems);
    list_box(Box(TWizardBox::ExclusionWords).Text, _QBExcluding, ExclusionWordItems);
}

void TStartWizardModel::AddLemmaVariants() {
    // The lemma list is loaded on first need, and only when the port supplies both the test and
    // the loader.
    if (fPort.LemmaListLoaded && !fPort.LemmaListLoaded() && fPort.LoadLemmaList)
        fPort.LoadLemmaList();
    const UnicodeString& typed_box = Box(TWizardBox::SearchWords).Text;
    // Forms are gathered first and added after the loop, because adding them at once would change
    // the list being walked.
    std::vector<UnicodeString> forms;
    for (int32_t i = 0; i < SearchWordItems.Count(); ++i) {
        const new_search_word_format_rec* item = SearchWordItems.SearchWordPointer(i);
        // Skipping forms added earlier keeps variants of variants out. Words whose text does not
        // occur in the box's text, such as those loaded from a file, get no forms.
        if (item->auto_lemma_added || typed_box.find(item->typed_in_widestr) == UnicodeString::npos)
            continue;
        const UnicodeString variants = LemmaVariantsOf(kToolConcordance, item->typed_in_widestr, u"\t");
        size_t start = 0;
        while (start < variants.size()) {
            size_t end = variants.find(u'\t', start);
            if (end == UnicodeString::npos)
                end = variants.size();
            // Two tabs in a row would give an empty form, which is passed over: "goes", "", "went"
            // adds two forms.
            if (end > start)
                forms.push_back(variants.substr(start, end - start));
            start = end + 1;
        }
    }
    // A form already there (listed before, or typed) is refused by the list, so no form comes twice.
    for (const UnicodeString& form : forms)
        SearchWordItems.AddASearchWord(form, true);
}

void TStartWizardModel::CheckTagMarks(TWizardWordBox& box) {
    if (!box.Enabled || !box.Modified)
        return;
    // Cleared before the question, so that it is put once per change of the text; EditChange sets
    // it again. A disabled box returns earlier with its flag still set.
    box.Modified = false;
    if (TextHasTagOpenMark(box.Text) && ChangeTagOpenMarks(nullptr, box.Text) != TModalResult::Yes)
        box.Text = QuoteTagOpenMarks(box.Text);
}

// Turns the boxes into fchoices and the item lists. It returns false when there is no search word,
// typed or from a file; by then the texts and the lemma choice are already in fchoices, but the
// shared settings are not yet written.
bool TStartWizardModel::CollectWizardChoices() {
    // Words loaded from a file are kept, since the boxes could not rebuild them; typed words are
    // inserted afresh below.
    if (!SearchWordItems.FromAFile())
        SearchWordItems.Clear();
    for (auto& box : fBoxes)
        box.Text = TrimBlanks(box.Text);
    for (auto& box : fBoxes)
        CheckTagMarks(box);
    auto& sw = Box(TWizardBox::SearchWords);
    const UnicodeString& context = Box(TWizardBox::ContextWords).Text;
    const UnicodeString& exclusion = Box(TWizardBox::ExclusionWords).Text;
    fchoices.Setlemma_search(AutoLemma);
    fchoices.Setsearch_words(sw.Text);
    fchoices.Setexclusion_words(exclusion);
    fchoices.Setcontext_words(context);
    if (sw.Text.empty() && !SearchWordItems.FromAFile())
        return false;
    // A box disabled by a loaded word file may still hold text, which must not join the file's
    // words.
    if (sw.Enabled && !sw.Text.empty()) {
        SearchWordItems.InsertASearchWordAtTop(sw.Text, true);
        if (LoggingIsOn())
            AddToLogFile(u"ElComboBoxSWs: " + sw.Text);
    }
    // Context also counts as wanted when the search words carry context words of their own, even
    // though the context box is empty.
    const bool context_wanted = !context.empty() || SearchWordItems.HasAnyContextWords;
    fchoices.Setcontext_flag(context_wanted ? 1 : 0);
    ContextWordItems.Clear();
    if (context_wanted) {
        // A value out of range leaves the setting already in fchoices alone. The same holds for
        // the two horizons below.
        if (Blocker >= 0 && Blocker < kWizardBlockers)
            fchoices.Setcontext_barrier_level(static_cast<uint8_t>(Blocker));
        if (LeftHorizon >= 0 && LeftHorizon <= kWizardMostHorizon)
            fchoices.Setcontext_horizons(kHorizonLeft, static_cast<int16_t>(LeftHorizon));
        if (RightHorizon >= 0 && RightHorizon <= kWizardMostHorizon)
            fchoices.Setcontext_horizons(kHorizonRight, static_cast<int16_t>(RightHorizon));
        if (!context.empty())
            ContextWordItems.InsertASearchWordAtTop(context, false);
    }
    fchoices.Setexclusion_flag(!exclusion.empty());
    ExclusionWordItems.Clear();
    if (!exclusion.empty())
        ExclusionWordItems.InsertASearchWordAtTop(exclusion, false);
    // Comes last because it expands the search words inserted above and refills the context and
    // exclusion items from the boxes.
    ListChoices(true);
    return true;
}

bool TStartWizardModel::ButtonOKClick() {
    // Reset on each OK, so that a search-word batch does not carry over into the next run.
    SWBatch = false;
    if (!CollectWizardChoices())
        return false;
    // Stored before the message is posted, so that the run it starts finds the new settings.
    SetConcSaveRec(fchoices);
    auto post = [this](uint32_t wparam) {
        if (fPort.PostStartRun)
            fPort.PostStartRun(wparam, kWizardRunListType);
    };
    // Both batch kinds post 1; what tells them apart is SWBatch, which RunItems passes on. With
    // None the choices are stored and the result is true, but no run is started.
    switch (Run) {
    case TWizardRun::TextBatch: post(1); break;
    case TWizardRun::One: post(0); break;
    case TWizardRun::SWBatch:
        SWBatch = true;
        post(1);
        break;
    case TWizardRun::None: break;
    }
    return true;
}

// The word goes straight to the shared settings, while fchoices gets it only when the choices are
// collected. Marking the box as changed lets the tag-mark question be asked again.
void TStartWizardModel::EditChange(TWizardBox which, UnicodeStringView text) {
    TWizardWordBox& box = Box(which);
    box.Text = UnicodeString(text);
    box.Modified = true;
    switch (which) {
    case TWizardBox::SearchWords: SetConcSaveRecSearchword(text); break;
    case TWizardBox::ContextWords: SetConcSaveRecContextword(text); break;
    case TWizardBox::ExclusionWords: SetConcSaveRecExclusionword(text); break;
    }
    ListChoices(which == TWizardBox::SearchWords);
}

// The index is the horizon itself, from 0 to kWizardMostHorizon. The model's field must change
// along with fchoices, because CollectWizardChoices writes the field back when context is wanted.
void TStartWizardModel::ListboxContextSpanClick(int32_t side, int32_t index) {
    if (index < 0 || index > kWizardMostHorizon)
        return;
    fchoices.Setcontext_horizons(side, static_cast<int16_t>(index));
    (side == kHorizonLeft ? LeftHorizon : RightHorizon) = index;
}

void TStartWizardModel::ButtonSWsFromFileClick() {
    auto& sw = Box(TWizardBox::SearchWords);
    // The caption is the button's state: without the clear word it loads, with it it clears. The
    // test looks for the word inside the caption because the number of loaded words follows it.
    if (SWFileButtonCaption.find(UnicodeString(_QBClearCaption)) == UnicodeString::npos) {
        std::error_code ec;
        if (SWFileName.empty() || !std::filesystem::is_regular_file(PathFromUnicode(SWFileName), ec))
            return;
        // The old words go before the load, so a file that fails to load leaves the list without
        // them, and the box and caption unchanged.
        SearchWordItems.Clear();
        Chosen.clear();
        if (!SearchWordItems.LoadFromFile(SWFileName))
            return;
        ListChoices(false);
        sw.Enabled = false;
        SetConcordanceSWFilename(SWFileName);
        SWFileButtonCaption = UnicodeString(_QBClearCaption) + u" " + Format(u"%.0n", {static_cast<double>(SearchWordItems.Count())});
    } else {
        // The loaded words go, so that the box's word alone is searched again.
        SearchWordItems.Clear();
        SWFileButtonCaption = UnicodeString(_QBLoadCaption);
        sw.Enabled = true;
        ListChoices(false);
    }
}

// Folders add their count of *.txt files, and a single file counts only when the list accepts it.
// The refresh runs once, after the whole drop, so labels and buttons reflect the final number.
int32_t TStartWizardModel::AddDroppedTexts(const std::vector<UnicodeString>& names) {
    if (!ChosenFiles)
        return 0;
    int32_t added = 0;
    for (const UnicodeString& name : names) {
        std::error_code ec;
        if (std::filesystem::is_directory(PathFromUnicode(name), ec))
            added += ChosenFiles->AddedFolderContents(name, u"*.txt", true, false);
        else if (ChosenFiles->ToolAddAFile(name))
            ++added;
    }
    RefreshFromSettings();
    return added;
}

void TStartWizardModel::PageControl1Change(TWizardPage page) {
    ActivePage = page;
    if (page == TWizardPage::Advanced && GetSettingsSimple())
        SomeSettingsAreGreyedOut(nullptr);
}

void TStartWizardModel::AddAnySingleCharsToPopupMenu() {
    const uint32_t code = GetTempOne32char();
    // Changing the entries while the menu is open would shift the indexes it shows, so an active
    // popup is left alone; 0 means there is no character to offer.
    if (code == 0 || FPopupActive || code > 0x10FFFF)
        return;
    const UnicodeString c = CodePointText(code);
    for (const TWizardPasteItem& item : PopupItems)
        if (item.Tag > 0 && item.Caption.find(c) != UnicodeString::npos)
            return;
    // Trims old characters from index 14 on, going backwards so that an erase does not move
    // entries still to be visited. The clipboard entry has Tag 0 and survives. With 15 characters
    // ahead of it, the one at index 14 goes and the new one makes 15 again.
    for (size_t i = PopupItems.size(); i-- > 14;)
        if (PopupItems[i].Tag > 0)
            PopupItems.erase(PopupItems.begin() + static_cast<std::ptrdiff_t>(i));
    // The caption is also the store of the character: PasteTextOf takes its last code point, so
    // the caption's wording must end with the character.
    PopupItems.insert(PopupItems.begin(), {1, Format(_QBPasteCharacter, {c})});
}

void TStartWizardModel::ElPopupMenu1Popup(bool clipboard_has_text) {
    if (!clipboard_has_text)
        return;
    for (TWizardPasteItem& item : PopupItems)
        if (item.Tag == 0)
            item.Caption = UnicodeString(_QBPaste);
}

// An index outside the menu gives empty text. The clipboard text is used only for an entry with
// Tag 0.
UnicodeString TStartWizardModel::PasteTextOf(int32_t index, UnicodeStringView clipboard_text) const {
    if (index < 0 || index >= static_cast<int32_t>(PopupItems.size()))
        return {};
    const TWizardPasteItem& item = PopupItems[static_cast<size_t>(index)];
    return item.Tag > 0 ? LastCodePoint(item.Caption) : UnicodeString(clipboard_text);
}

// Hands out pointers to the model's own lists, not copies. The model must outlive their use, and a
// later edit or OK changes what they point to.
TRunWizardItems TStartWizardModel::RunItems() {
    TRunWizardItems items;
    items.SearchWordItems = &SearchWordItems;
    items.ContextWordItems = &ContextWordItems;
    items.ExclusionWordItems = &ExclusionWordItems;
    items.TagContextWordItems = &TagContextWordItems;
    items.SWBatch = SWBatch;
    return items;
}

} // namespace phrasel

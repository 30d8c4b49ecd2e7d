// Help topics: the table of contexts and pages, the access modes and the best context.

#include "shell/help_topics.h"

#include <algorithm>
#include <array>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

// The pages of the manual (docs/manual/<page>.htm).
constexpr std::array<UnicodeStringView, 10> kPages = {
    u"getting_started", u"choosing_texts", u"searching",          u"search_syntax",        u"sorting",
    u"collocates",      u"patterns_and_clusters", u"plots_and_timeline", u"saving_and_exporting", u"settings",
};

// The contexts the program's windows and boxes use, by page; every other context shows the
// default page.
// clang-format off
constexpr THelpTopic kTopics[] = {
    {1000, u"getting_started"},      // the main window
    {1240, u"choosing_texts"},       // the wizard's texts page
    {1270, u"sorting"},              // a computed column's formula
    {1320, u"sorting"},              // the columns dialog
    {1340, u"saving_and_exporting"}, // the print preview
    {1360, u"saving_and_exporting"}, // the save-as dialog
    {1420, u"sorting"},              // search and replace in a grid
    {1440, u"sorting"},              // searching a grid
    {1570, u"patterns_and_clusters"},// the cluster settings
    {1950, u"sorting"},              // the set column
    {2000, u"plots_and_timeline"},   // the plot settings
    {2070, u"search_syntax"},        // the wizard's search-word pages
    {2120, u"settings"},             // no tag file loaded
    {2150, u"collocates"},           // the collocates' position columns
    {2180, u"patterns_and_clusters"},// punctuation in word clusters
    {2730, u"searching"},            // batch runs
    {2790, u"settings"},             // the forms of a lemma
    {4700, u"searching"},            // frequencies of a search phrase
    {4990, u"choosing_texts"},       // texts converted to Unicode
    {5040, u"searching"},            // the search statistics
    {5320, u"sorting"},              // Delete If
    {5390, u"settings"},             // changing the language
    {5610, u"sorting"},              // clearing colour categories
    {5800, u"settings"},             // customising the menus
};
// clang-format on

UnicodeString& ProgramFolderValue() {
    static UnicodeString folder;
    return folder;
}

bool HoldsDefaultPage(UnicodeStringView folder) {
    return !folder.empty() &&
           DriveAndFileExist(IncludeTrailingPathDelimiter(folder) + UnicodeString(kDefaultHelpTopic) +
                             UnicodeString(kHelpPageExtension));
}

// A file name as a file address: "file://" and the path with the characters that may not stand
// in an address written as %XX of their UTF-8 bytes.
UnicodeString FileAddress(UnicodeStringView path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    UnicodeString address = u"file://";
    for (unsigned char c : UnicodeToUTF8(path)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            address += static_cast<char16_t>(c);
        } else {
            address += u'%';
            address += static_cast<char16_t>(kHex[c >> 4]);
            address += static_cast<char16_t>(kHex[c & 15]);
        }
    }
    return address;
}

void CannotOpen(UnicodeStringView what) {
    TDialogRequest request;
    request.Text = Format(_QBCannotOpenXWithY, {what, _QBBrowserWord});
    request.Type = TMsgDlgType::Error;
    FormCentredMessageDlg(request);
}

} // namespace

std::span<const THelpTopic> HelpTopicTable() {
    return kTopics;
}

std::span<const UnicodeStringView> HelpTopicPages() {
    return kPages;
}

UnicodeString HelpTopicOfContext(int32_t number) {
    auto it = std::lower_bound(std::begin(kTopics), std::end(kTopics), number,
                               [](const THelpTopic& t, int32_t n) { return t.context < n; });
    if (it != std::end(kTopics) && it->context == number)
        return UnicodeString(it->page);
    return UnicodeString(kDefaultHelpTopic);
}

void SetProgramFolder(UnicodeStringView folder) {
    ProgramFolderValue() = UnicodeString(folder);
}

UnicodeString ProgramFolder() {
    return ProgramFolderValue();
}

UnicodeString ManualFolder(UnicodeStringView program_folder) {
    const UnicodeString chosen = GetHelpfilename();
    if (HoldsDefaultPage(chosen))
        return IncludeTrailingPathDelimiter(chosen);
    if (!program_folder.empty()) {
        UnicodeString installed = IncludeTrailingPathDelimiter(program_folder) + u"../share/phrasel/manual/";
        if (HoldsDefaultPage(installed))
            return installed;
    }
#ifdef PHRASEL_SOURCE_MANUAL_DIR
    UnicodeString source = UTF8ToUnicode(PHRASEL_SOURCE_MANUAL_DIR);
    if (HoldsDefaultPage(source))
        return IncludeTrailingPathDelimiter(source);
#endif
    return {};
}

UnicodeString QuillBenchHelpURL() {
    UnicodeString address = GetHelpAddress();
    if (address.empty()) {
        const UnicodeString folder = ManualFolder(ProgramFolder());
        if (folder.empty())
            return {};
        address = FileAddress(folder);
    }
    if (address.back() != u'/')
        address += u'/';
    return address;
}

UnicodeString OnlineHelpPage(int32_t number) {
    return QuillBenchHelpURL() + HelpTopicOfContext(number) + UnicodeString(kHelpPageExtension);
}

bool HandleAHelpFileChoice(int32_t HelpContext, THelpViewer* viewer) {
    switch (GetQBHelpAccessMode()) {
    case 0: {
        if (!viewer)
            return true;
        const UnicodeString folder = ManualFolder(ProgramFolder());
        const UnicodeString page = HelpTopicOfContext(HelpContext) + UnicodeString(kHelpPageExtension);
        if (folder.empty() || !DriveAndFileExist(folder + page)) {
            FailedToFind(nullptr, folder.empty() ? page : folder + page);
            return true;
        }
        if (!viewer->OpenManualPage(folder + page))
            CannotOpen(folder + page);
        return true;
    }
    case 1: {
        const UnicodeString address = OnlineHelpPage(HelpContext);
        if (!viewer)
            return false;
        if (QuillBenchHelpURL().empty())
            FailedToFind(nullptr, HelpTopicOfContext(HelpContext) + UnicodeString(kHelpPageExtension));
        else if (!viewer->OpenAddress(address))
            CannotOpen(address);
        return false;
    }
    default:
        return false;
    }
}

int32_t BestHelpContext(std::span<const int32_t> contexts) {
    if (contexts.empty())
        return kDefaultHelpContext;
    for (int32_t context : contexts)
        if (context > 0)
            return context;
    return contexts.back();
}

} // namespace phrasel

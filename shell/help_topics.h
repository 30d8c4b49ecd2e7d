#pragma once
// Help topics: which page of the program's manual (docs/manual/, installed with the program)
// answers a help context number, how help is shown by the access mode of the settings (0 the
// manual's page opened from the installed folder, 1 the page at the manual's address, any other
// value no help), and the best context for a control: the first one above 0 walking up from it
// through its parents.

#include <cstdint>
#include <span>

#include "platform/types.h"

namespace phrasel {

// The context of the main window and the one every unknown context is shown as.
inline constexpr int32_t kDefaultHelpContext = 1000;
inline constexpr UnicodeStringView kDefaultHelpTopic = u"getting_started";
inline constexpr UnicodeStringView kHelpPageExtension = u".htm";

struct THelpTopic {
    int32_t context;
    UnicodeStringView page;
};
// The table of contexts and their pages, sorted by context, each context once.
std::span<const THelpTopic> HelpTopicTable();
// Every page of the manual, the default page first.
std::span<const UnicodeStringView> HelpTopicPages();

// The page of a context ("getting_started" for one that is not in the table).
UnicodeString HelpTopicOfContext(int32_t number);
// The manual's address (settings "help_address"; empty: the installed manual's folder as a file
// address), ending in '/'.
UnicodeString QuillBenchHelpURL();
// The address of a context's page: the manual's address, the page and ".htm".
UnicodeString OnlineHelpPage(int32_t number);

// The folder of the manual, ending in '/': the settings' "help_file" when it names one, else the
// first of <program folder>/../share/phrasel/manual/ and the source tree's docs/manual/ that holds
// the default page. Empty when there is none.
UnicodeString ManualFolder(UnicodeStringView program_folder);
// Sets the program's folder that ManualFolder is asked with (the ui sets it at start).
void SetProgramFolder(UnicodeStringView folder);
UnicodeString ProgramFolder();

// What shows help: the desktop's browser in the program, a recorder in tests.
class THelpViewer {
public:
    virtual ~THelpViewer() = default;
    // Opens a page of the installed manual; false when that failed.
    virtual bool OpenManualPage(UnicodeStringView file_name) = 0;
    // Opens an address in the browser; false when that failed.
    virtual bool OpenAddress(UnicodeStringView address) = 0;
};

// Shows help for a context by the access mode of the settings: mode 0 opens the context's page
// of the manual's folder, answer true; mode 1 opens its address, answer false; other modes do
// nothing, answer false. A page that is missing or fails to open is reported through the dialog
// service with its name. Without a viewer nothing is opened.
bool HandleAHelpFileChoice(int32_t HelpContext, THelpViewer* viewer);

// The best context of a control: contexts holds the control's own context, then its parents'
// up to the topmost (empty: no control under the mouse, kDefaultHelpContext). The first above 0;
// when none is, the topmost one's.
int32_t BestHelpContext(std::span<const int32_t> contexts);

} // namespace phrasel

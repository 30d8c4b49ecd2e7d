// Fuzz entries of the grid's readers: the set-column editor's history file.

#include <string>

#include "grid/set_column_history.h"
#include "platform/files.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"

namespace phrasel::fuzz {

namespace {

// The history file of the fuzz home, as the editor saves it.
std::string SavedHistory(const TSetColumnHistory& history) {
    UnicodeString error;
    // A failed save ends the run as a mismatch, so the bytes read below come from this save and
    // not from an earlier file.
    if (!history.Save(&error))
        throw EFuzzMismatch("a history that was read could not be saved");
    std::string bytes;
    if (!ReadWholeFile(history.FileName(), bytes))
        throw EFuzzMismatch("the saved history could not be read");
    return bytes;
}

} // namespace

void Fuzz_set_history(TFuzzInput data) {
    ResetFuzzState();
    const UnicodeString file = ScratchFile("set_history.txt", data);
    // Keeps the last slash: "a/set_history.txt" gives "a/". Load is given only the folder, so the
    // scratch file must bear the name the history looks for.
    const UnicodeString folder = file.substr(0, file.rfind(u'/') + 1);
    TSetColumnHistory first;
    if (!first.Load(folder))
        return;
    // A line break inside a value would split it when the file is read again.
    for (const UnicodeString& value : first.Values())
        if (value.empty() || value.find_first_of(u"\r\n") != UnicodeString::npos)
            throw EFuzzMismatch("a history value is empty or holds a line break");
    const std::string once = SavedHistory(first);
    TSetColumnHistory second;
    if (!second.Load(folder))
        throw EFuzzMismatch("the written history was not read");
    ExpectSame("history values", second.Values() == first.Values());
    ExpectSameBytes("history file", once, SavedHistory(second));
}

std::vector<std::string> Seeds_set_history() {
    // The second seed has a UTF-8 byte order mark, a blank line and mixed line ends. Its literal
    // is split because "ad" would otherwise be taken as more hex digits of \xBF. The third has a
    // lone \r and a byte that isn't valid UTF-8.
    return {SetHistoryBytes({u"noun", u"verb \u00E9t\u00E9", u"\u4E2D\u6587"}),
            "\xEF\xBB\xBF"
            "adjective\n\nname\r\n",
            "plain\rlatin \xE9"};
}

} // namespace phrasel::fuzz

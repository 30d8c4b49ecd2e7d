// The main window's lemma and match lists: loaded from the files the settings name when a grid's
// lemma or match command first needs them.

#include "app/main_window.h"

#include "platform/lemmatiser.h"
#include "shell/tool_shell_commands.h"
#include "shell/tool_window_list.h"

namespace phrasel {

bool TFormPhrasel::EnsureLemmaListLoaded() {
    if (Global_stopLemmaMatchLoaded()[lmsLemmaList])
        return true;
    // A missing or unreadable list is reported by name.
    return fWindows.LoadLemmaMatchStopList(lmsLemmaList);
}

bool TFormPhrasel::EnsureMatchListReady() {
    return phrasel::EnsureMatchListReady(
        kToolConcordance, [this] { return fWindows.LoadLemmaMatchStopList(lmsMatchList); },
        [] { return Global_stopLemmaMatchLoaded()[lmsMatchList]; },
        [this](uint16_t code) {
            PostToController(code);
            return true;
        });
}

} // namespace phrasel

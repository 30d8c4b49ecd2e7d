/*
 * Picks the display name with a switch over string literals, so the view handed out stays valid
 * for the whole run of the program.
 */
#include "platform/tool_names.h"

#include "platform/settings_library.h"

namespace phrasel {

UnicodeStringView ToolName(TToolType tool) {
    switch (tool) {
    case kToolWordList:
        return u"Word list";
    case kToolConcordance:
        return u"Concordance";
    case kToolKeyWords:
        return u"Key words";
    case kToolController:
        return u"Controller";
    case kToolIndexUser:
        return u"Index";
    default:
        return u"Phrasel";
    }
}

} // namespace phrasel

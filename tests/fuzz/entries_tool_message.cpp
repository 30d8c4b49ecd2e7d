// Fuzz entry of the shell's reader of outside data: the decoder of the messages that arrive on the
// tool-link socket, for either side of the link.

#include <optional>

#include "shell/command_router.h"
#include "shell/tool_messages.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"

namespace phrasel::fuzz {

namespace {

std::string Packet(std::optional<TToolMessage> message) {
    return message ? EncodeToolMessage(*message) : std::string();
}

TToolMessage Code(uint32_t message, TToolType tool, uint16_t code, TToolWindow lparam) {
    TToolMessage m;
    m.message = message;
    m.wparam = PackCodeWord(tool, code);
    m.lparam = lparam;
    return m;
}

} // namespace

// Input: a byte whose low bit chooses the side that reads (0 the tool, 1 the controller) and
// whose next bit makes the tool busy, then the packet. A message decoded must encode to a packet that decodes to the same message.
void Fuzz_tool_message(TFuzzInput data) {
    ResetFuzzState();
    if (data.empty())
        return;
    const TLinkRole role = (data[0] & 1) != 0 ? TLinkRole::Controller : TLinkRole::Tool;
    std::string why;
    const std::optional<TToolMessage> first = DecodeToolMessage(data.subspan(1), role, &why);
    if (!first)
        return;
    if (role == TLinkRole::Tool) {
        // Every message the tool reads goes to the controller-code handler, idle and busy; it
        // must answer without running anything for codes it refuses.
        TBusyGuard guard;
        if ((data[0] & 2) != 0)
            guard.Begin();
        bool ran = false;
        TControllerPort port;
        port.SettingsChanged = [&] { ran = true; };
        port.OpenTempFile = [&] { ran = true; };
        port.Terminate = [&] { ran = true; };
        port.CloseQuery = [&] { return false; };
        const TControllerOutcome outcome = HandleControllerMessage(*first, 0, 0, guard, port);
        ExpectSame("refused code ran nothing", outcome == TControllerOutcome::Done || !ran);
    }
    const std::string once = Packet(first);
    const std::optional<TToolMessage> second = DecodeToolMessage(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(once.data()), once.size()), role, &why);
    ExpectSame("tool message read back: " + why, second.has_value());
    ExpectSameBytes("tool message", once, Packet(second));
}

std::vector<std::string> Seeds_tool_message() {
    TToolMessage progress = Code(WM_TOOL_CODE, 1, tc_progress_this_percent, 77);
    progress.progress.emplace();
    progress.progress->SetThisPercent(37);
    progress.progress->SetShortMessage(u"Reading \u00e9");
    TToolMessage announce;
    announce.message = WM_TOOL_WINDOW_ANNOUNCE;
    announce.wparam = 4;
    announce.lparam = 0x1234567890ULL;
    const char tool = '\0';
    const char controller = '\1';
    return {tool + EncodeToolMessage(Code(WM_TOOL_CODE, 4, tc_quit, 77)),
            tool + EncodeToolMessage(Code(WM_TOOL_CODE, 4, tc_panic_stop, 77)),
            tool + EncodeToolMessage(announce),
            '\2' + EncodeToolMessage(Code(WM_TOOL_CODE, 4, tc_open_temp_file, 77)),
            controller + EncodeToolMessage(Code(WM_TOOL_CODE, 1, tc_file_open, 77)),
            controller + EncodeToolMessage(Code(WM_TOOL_CODE_VALUE, 1, tc_language_settings, 3)),
            controller + EncodeToolMessage(progress)};
}

} // namespace phrasel::fuzz

#pragma once
// The messages between this tool and the suite controller (or another tool of the same user):
// message numbers, the code word (code in bits 0-15, sender's tool number in bits 16-23, zero in
// bits 24-31), the tables of codes each side may send, and the wire form of one message on the
// tool link's socket (docs/formats.md, "Tool link socket").
//
// A message is a number, a code word or value (wParam) and a window or value (lParam); progress
// codes carry the 832-byte progress record with them.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/progress.h"
#include "platform/settings_library.h"
#include "platform/types.h"

namespace phrasel {

// ---- Message numbers ----
inline constexpr uint32_t kWM_USER = 0x0400;
// wParam the code word, lParam the sender's window.
inline constexpr uint32_t WM_TOOL_CODE = kWM_USER + 1;
// wParam the code word, lParam a value that goes with the code.
inline constexpr uint32_t WM_TOOL_CODE_VALUE = kWM_USER + 2;
// wParam the tool number, lParam its main window.
inline constexpr uint32_t WM_TOOL_WINDOW_ANNOUNCE = kWM_USER + 228;
// Inside the tool: wParam a code to relay, lParam the child window that became active.
inline constexpr uint32_t WM_TOOL_CHILD_ACTIVATED = kWM_USER + 229;
// Inside the tool: wParam non-zero when a file is open.
inline constexpr uint32_t WM_TOOL_FILE_STATE = kWM_USER + 953;
// Inside the tool: a command for the current grid, wParam 5000 + the command number.
inline constexpr uint32_t WM_GRID_COMMAND = kWM_USER + 5000;

// ---- Codes ----
// Sent by this tool with WM_TOOL_CODE (and 1230 with WM_TOOL_CODE_VALUE).
inline constexpr uint16_t tc_tool_specific_settings = 66;
inline constexpr uint16_t tc_index_settings = 72;
inline constexpr uint16_t tc_tile_vertically = 110;
inline constexpr uint16_t tc_tile_horizontally = 111;
inline constexpr uint16_t tc_chosen_texts_changed = 155; // both ways
inline constexpr uint16_t tc_chosen_texts_saved = 561;
inline constexpr uint16_t tc_file_saved_or_opened = 615;
inline constexpr uint16_t tc_about = 951;
inline constexpr uint16_t tc_font_settings = 1130;
inline constexpr uint16_t tc_language_settings = 1230;
inline constexpr uint16_t tc_choose_texts = 1240;
inline constexpr uint16_t tc_timeline_settings = 1245;
inline constexpr uint16_t tc_colour_settings = 1260;
inline constexpr uint16_t tc_match_list_settings = 1330;
inline constexpr uint16_t tc_list_settings = 1460;
inline constexpr uint16_t tc_folder_settings = 1600;
inline constexpr uint16_t tc_tag_settings = 1790;
inline constexpr uint16_t tc_lemma_list_settings = 2790;
inline constexpr uint16_t tc_customise_settings = 4440;
inline constexpr uint16_t tc_no_file_open = 4600;
inline constexpr uint16_t tc_file_open = 4601;
inline constexpr uint16_t tc_start_new_instance = 4602;
inline constexpr uint16_t tc_convert_old_file = 5030;
inline constexpr uint16_t tc_progress_show = 6100;
inline constexpr uint16_t tc_progress_memory = 6101;
inline constexpr uint16_t tc_progress_this_percent = 6104;
inline constexpr uint16_t tc_progress_overall_percent = 6105;
inline constexpr uint16_t tc_progress_long_message = 6106;
inline constexpr uint16_t tc_progress_hide = 6107;
inline constexpr uint16_t tc_progress_running_words = 6108;
inline constexpr uint16_t tc_progress_clear_bars = 6111;
inline constexpr uint16_t tc_progress_clear_all = 6112;
inline constexpr uint16_t tc_progress_short_message = 6113;
// Received by this tool with WM_TOOL_CODE.
inline constexpr uint16_t tc_settings_changed = 233;
inline constexpr uint16_t tc_load_list_0 = 234;   // 234, 236, 238, 240: load list 0 to 3
inline constexpr uint16_t tc_unload_list_0 = 235; // 235, 237, 239, 241: unload list 0 to 3
inline constexpr uint16_t tc_open_temp_file = 613;
inline constexpr uint16_t tc_done = 701;
inline constexpr uint16_t tc_show_wizard = 1241;
inline constexpr uint16_t tc_quit = 1350;
inline constexpr uint16_t tc_refresh_paste_characters = 4620;
inline constexpr uint16_t tc_stop_at_end_of_file = 6120;
inline constexpr uint16_t tc_stop_asap = 6121;
inline constexpr uint16_t tc_panic_stop = 6122;

// The codes this tool sends, in ascending order.
std::span<const uint16_t> OutboundCodes();
// The codes this tool accepts from the controller or another tool, in ascending order.
std::span<const uint16_t> InboundCodes();
bool IsOutboundCode(uint32_t code);
bool IsInboundCode(uint32_t code);
// The progress codes 6100 to 6113 of the outbound table: they travel with the progress record.
bool IsProgressCode(uint32_t code);
// The name of a known code ("tc_file_open"); empty for another number.
std::string_view CodeName(uint32_t code);

// ---- The code word ----
// Code in bits 0-15, tool number in bits 16-23, bits 24-31 zero.
constexpr uint32_t PackCodeWord(TToolType tool, uint16_t code) {
    return (static_cast<uint32_t>(tool & 0xFF) << 16) | code;
}
constexpr uint16_t CodeOfWord(uint32_t word) {
    return static_cast<uint16_t>(word & 0xFFFF);
}
constexpr TToolType ToolOfWord(uint32_t word) {
    return static_cast<TToolType>((word >> 16) & 0xFF);
}
static_assert(PackCodeWord(1, 4601) == 0x000111F9);

// One message between tools.
struct TToolMessage {
    uint32_t message = 0;
    uint32_t wparam = 0;
    TToolWindow lparam = 0;
    // With a progress code: the progress record in force when it was posted.
    std::optional<tProgressParams> progress;
};

// ---- Wire form on the socket ----
// A 24-byte header, little-endian: "PHTL" (the bytes 50 48 54 4C), version 1 (16 bits), the
// payload length (16 bits: 0, or 832 for a progress record), the message number, wParam (32 bits
// each) and lParam (64 bits); then the payload. One message per packet.
inline constexpr size_t kToolMessageHeaderSize = 24;
inline constexpr size_t kToolMessageMaxSize = kToolMessageHeaderSize + tProgressParams::kSize;
inline constexpr uint16_t kToolMessageVersion = 1;

std::string EncodeToolMessage(const TToolMessage& message);

// Which side a decoder reads for: the tool accepts what a controller or another tool may send
// it, the controller what a tool sends.
enum class TLinkRole : uint8_t { Tool, Controller };

// Decodes one packet and checks that it is a message the role accepts: a known message number,
// a code word with zero top byte and a known code, a progress record exactly with the progress
// codes, an announcement with a window. Answers nothing and says why (in English, for the log)
// otherwise.
std::optional<TToolMessage> DecodeToolMessage(std::span<const uint8_t> packet, TLinkRole role,
                                              std::string* why = nullptr);

// ---- Peers ----
// Only a process of the same user may talk to the tool.
constexpr bool PeerMayTalk(uid_t peer_uid, uid_t own_uid) {
    return peer_uid == own_uid;
}

} // namespace phrasel

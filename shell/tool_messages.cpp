/*
 * Holds the tables of codes that may go out and come in, answers questions about them, and turns
 * one message into bytes and back. Code arrays built from the tables at compile time serve the
 * lookups, which the decoder uses too. Encoding writes the fields without judging them. Decoding
 * does the checking, from the packet's size through its header and code to its payload, and the
 * later reads rely on the size checks made first.
 */
#include "shell/tool_messages.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace phrasel {

namespace {

struct TCodeName {
    uint16_t code;
    std::string_view name;
};

// Both tables in ascending order of code.
constexpr TCodeName kOutbound[] = {
    {tc_tool_specific_settings, "tc_tool_specific_settings"},
    {tc_index_settings, "tc_index_settings"},
    {tc_tile_vertically, "tc_tile_vertically"},
    {tc_tile_horizontally, "tc_tile_horizontally"},
    {tc_chosen_texts_changed, "tc_chosen_texts_changed"},
    {tc_chosen_texts_saved, "tc_chosen_texts_saved"},
    {tc_file_saved_or_opened, "tc_file_saved_or_opened"},
    {tc_about, "tc_about"},
    {tc_font_settings, "tc_font_settings"},
    {tc_language_settings, "tc_language_settings"},
    {tc_choose_texts, "tc_choose_texts"},
    {tc_timeline_settings, "tc_timeline_settings"},
    {tc_colour_settings, "tc_colour_settings"},
    {tc_match_list_settings, "tc_match_list_settings"},
    {tc_list_settings, "tc_list_settings"},
    {tc_folder_settings, "tc_folder_settings"},
    {tc_tag_settings, "tc_tag_settings"},
    {tc_lemma_list_settings, "tc_lemma_list_settings"},
    {tc_customise_settings, "tc_customise_settings"},
    {tc_no_file_open, "tc_no_file_open"},
    {tc_file_open, "tc_file_open"},
    {tc_start_new_instance, "tc_start_new_instance"},
    {tc_convert_old_file, "tc_convert_old_file"},
    {tc_progress_show, "tc_progress_show"},
    {tc_progress_memory, "tc_progress_memory"},
    {tc_progress_this_percent, "tc_progress_this_percent"},
    {tc_progress_overall_percent, "tc_progress_overall_percent"},
    {tc_progress_long_message, "tc_progress_long_message"},
    {tc_progress_hide, "tc_progress_hide"},
    {tc_progress_running_words, "tc_progress_running_words"},
    {tc_progress_clear_bars, "tc_progress_clear_bars"},
    {tc_progress_clear_all, "tc_progress_clear_all"},
    {tc_progress_short_message, "tc_progress_short_message"},
};

// Code 155 stands in both tables because it travels both ways; the decoder's role decides which
// table applies.
constexpr TCodeName kInbound[] = {
    {tc_chosen_texts_changed, "tc_chosen_texts_changed"},
    {tc_settings_changed, "tc_settings_changed"},
    {234, "tc_load_list_0"},
    {235, "tc_unload_list_0"},
    {236, "tc_load_list_1"},
    {237, "tc_unload_list_1"},
    {238, "tc_load_list_2"},
    {239, "tc_unload_list_2"},
    {240, "tc_load_list_3"},
    {241, "tc_unload_list_3"},
    {tc_open_temp_file, "tc_open_temp_file"},
    {tc_done, "tc_done"},
    {tc_show_wizard, "tc_show_wizard"},
    {tc_quit, "tc_quit"},
    {tc_refresh_paste_characters, "tc_refresh_paste_characters"},
    {tc_stop_at_end_of_file, "tc_stop_at_end_of_file"},
    {tc_stop_asap, "tc_stop_asap"},
    {tc_panic_stop, "tc_panic_stop"},
};

template <size_t N> constexpr std::array<uint16_t, N> CodesOf(const TCodeName (&table)[N]) {
    std::array<uint16_t, N> codes{};
    for (size_t i = 0; i < N; ++i)
        codes[i] = table[i].code;
    return codes;
}

constexpr auto kOutboundCodes = CodesOf(kOutbound);
constexpr auto kInboundCodes = CodesOf(kInbound);

template <size_t N> constexpr bool Ascending(const std::array<uint16_t, N>& codes) {
    for (size_t i = 1; i < N; ++i)
        if (codes[i - 1] >= codes[i])
            return false;
    return true;
}
// The lookups use a binary search, which misses entries in an unsorted table. A code added out of
// order, or twice in one table, stops the build here.
static_assert(Ascending(kOutboundCodes) && Ascending(kInboundCodes));

// The range test comes before the narrowing: 65691 (0x1009B) would otherwise shrink to 155 and be
// found.
template <size_t N> bool InTable(const std::array<uint16_t, N>& codes, uint32_t code) {
    return code <= 0xFFFF && std::binary_search(codes.begin(), codes.end(), static_cast<uint16_t>(code));
}

constexpr uint8_t kMagic[4] = {'P', 'H', 'T', 'L'};

// Writes the lowest byte first whatever the host's byte order: 832 (0x0340) in two bytes becomes
// 40 03.
void PutLE(std::string& out, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller must have made sure that offset + bytes lies within the packet. Each byte is widened
// before the shift, since lparam's upper bytes move by 32 bits or more.
uint64_t GetLE(std::span<const uint8_t> in, size_t offset, size_t bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(in[offset + i]) << (8 * i);
    return value;
}

// Lets each failed check be a single return statement. The reason is dropped when the caller
// passed no string for it.
std::optional<TToolMessage> Refuse(std::string* why, std::string text) {
    if (why)
        *why = std::move(text);
    return std::nullopt;
}

} // namespace

std::span<const uint16_t> OutboundCodes() {
    return kOutboundCodes;
}
std::span<const uint16_t> InboundCodes() {
    return kInboundCodes;
}
bool IsOutboundCode(uint32_t code) {
    return InTable(kOutboundCodes, code);
}
bool IsInboundCode(uint32_t code) {
    return InTable(kInboundCodes, code);
}
// The bounds alone would admit the gaps in the range, such as 6102 and 6109, so the table has the
// last word.
bool IsProgressCode(uint32_t code) {
    return code >= tc_progress_show && code <= tc_progress_short_message && IsOutboundCode(code);
}

// The order of the two searches does not matter: the one code in both tables, 155, has the same
// name in each.
std::string_view CodeName(uint32_t code) {
    for (const TCodeName& entry : kOutbound)
        if (entry.code == code)
            return entry.name;
    for (const TCodeName& entry : kInbound)
        if (entry.code == code)
            return entry.name;
    return {};
}

std::string EncodeToolMessage(const TToolMessage& message) {
    std::string out;
    out.reserve(kToolMessageMaxSize);
    out.append(reinterpret_cast<const char*>(kMagic), sizeof kMagic);
    PutLE(out, kToolMessageVersion, 2);
    // The decoder compares this length with the packet's real size, so it must agree with the
    // append below: 0 gives 24 bytes in all, 832 gives 856.
    PutLE(out, message.progress ? tProgressParams::kSize : 0, 2);
    PutLE(out, message.message, 4);
    PutLE(out, message.wparam, 4);
    PutLE(out, message.lparam, 8);
    if (message.progress)
        out.append(reinterpret_cast<const char*>(message.progress->Bytes()), tProgressParams::kSize);
    return out;
}

std::optional<TToolMessage> DecodeToolMessage(std::span<const uint8_t> packet, TLinkRole role,
                                              std::string* why) {
    // Must stay first: the fixed offsets read below, up to byte 23, all lie within the header.
    if (packet.size() < kToolMessageHeaderSize)
        return Refuse(why,
                      "message of " + std::to_string(packet.size()) + " bytes is shorter than its header");
    if (std::memcmp(packet.data(), kMagic, sizeof kMagic) != 0)
        return Refuse(why, "message does not begin with PHTL");
    if (GetLE(packet, 4, 2) != kToolMessageVersion)
        return Refuse(why, "message has version " + std::to_string(GetLE(packet, 4, 2)));
    const size_t payload = GetLE(packet, 6, 2);
    if (payload != 0 && payload != tProgressParams::kSize)
        return Refuse(why, "message announces a payload of " + std::to_string(payload) + " bytes");
    // An exact match, so trailing bytes are refused as well as missing ones, and the copy of the
    // record at the end stays inside the packet.
    if (packet.size() != kToolMessageHeaderSize + payload)
        return Refuse(why,
                      "message of " + std::to_string(packet.size()) + " bytes does not match its payload");

    TToolMessage m;
    m.message = static_cast<uint32_t>(GetLE(packet, 8, 4));
    m.wparam = static_cast<uint32_t>(GetLE(packet, 12, 4));
    m.lparam = GetLE(packet, 16, 8);

    // An announcement's wparam is a plain tool number, not a code word, so it is settled here,
    // before the code checks. Both roles accept it.
    if (m.message == WM_TOOL_WINDOW_ANNOUNCE) {
        if (payload != 0 || m.wparam > 0xFF || m.lparam == 0)
            return Refuse(why, "announcement without a tool number and a window");
        return m;
    }
    // The number for a code with a value (1026) passes for the controller only; a tool takes plain
    // codes (1025).
    const bool code_message =
        m.message == WM_TOOL_CODE || (role == TLinkRole::Controller && m.message == WM_TOOL_CODE_VALUE);
    if (!code_message)
        return Refuse(why, "message number " + std::to_string(m.message) + " is not accepted");
    // CodeOfWord would silently drop these bits. 0x000111F9 passes, as tool 1 with code 4601;
    // 0x010111F9 is refused although its code is the same.
    if ((m.wparam >> 24) != 0)
        return Refuse(why, "code word " + std::to_string(m.wparam) + " has a non-zero top byte");
    const uint16_t code = CodeOfWord(m.wparam);
    const bool known = role == TLinkRole::Tool ? IsInboundCode(code) : IsOutboundCode(code);
    if (!known)
        return Refuse(why, "code " + std::to_string(code) + " is not accepted");
    // For the tool role this is false, so a packet with any payload is refused there. The
    // controller needs the record with 6100 but must not get one with 4601.
    const bool wants_record = role == TLinkRole::Controller && IsProgressCode(code);
    if (wants_record != (payload != 0))
        return Refuse(why, "code " + std::to_string(code) + (wants_record ? " lacks" : " must not carry") +
                               " the progress record");
    if (payload != 0) {
        // The optional needs a record before there are bytes to copy into. The message then holds
        // its own copy and does not depend on the packet's buffer.
        m.progress.emplace();
        std::memcpy(m.progress->Bytes(), packet.data() + kToolMessageHeaderSize, tProgressParams::kSize);
    }
    return m;
}

} // namespace phrasel

// Tests of the messages between tools: the code word, the code tables, the socket's wire form
// and the peer check.

#include "shell/tool_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace phrasel {
namespace {

// Builds tool messages, turns them into packets and reads them back in the role of the receiving
// side, Tool or Controller. A code word carries the code and the tool number; the code tables say
// which direction a code may travel; DecodeToolMessage applies both and gives a reason when it
// refuses. The refusal cases start from a message that the round trip accepts, so each one fails
// for its own change. The last test covers which user may be at the other end.
std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Makes a message without a progress record; a test that wants one adds it afterwards. The window
// value is not zero by default, so a round trip that lost it would be noticed.
TToolMessage Code(uint32_t message, TToolType tool, uint16_t code, TToolWindow lparam = 77) {
    TToolMessage m;
    m.message = message;
    m.wparam = PackCodeWord(tool, code);
    m.lparam = lparam;
    return m;
}

TEST(CodeWordTest, PacksCodeLowAndToolAboveWithZeroTopByte) {
    // 4601 is 0x11F9 and fills the low 16 bits, and tool 1 sits in the byte above. A tool number
    // of 0x1FF is cut to 0xFF, since its ninth bit would otherwise land in the top byte.
    EXPECT_EQ(PackCodeWord(1, 4601), 0x000111F9u);
    EXPECT_EQ(CodeOfWord(0x000111F9u), 4601);
    EXPECT_EQ(ToolOfWord(0x000111F9u), 1);
    EXPECT_EQ(PackCodeWord(4, 6122) >> 24, 0u);
    // Only the low byte of the tool number reaches the word.
    EXPECT_EQ(PackCodeWord(0x1FF, 1) >> 24, 0u);
}

TEST(CodeTablesTest, HoldTheKnownCodesOfEachDirection) {
    // The sizes are fixed here as well, so a code added to or dropped from a table fails until its
    // count is changed too.
    EXPECT_EQ(OutboundCodes().size(), 33u);
    EXPECT_EQ(InboundCodes().size(), 18u);
    for (uint16_t code : {66, 615, 4600, 4601, 4602, 5030, 6100, 6113})
        EXPECT_TRUE(IsOutboundCode(code)) << code;
    for (uint16_t code : {155, 233, 234, 241, 613, 701, 1241, 1350, 4620, 6120, 6121, 6122})
        EXPECT_TRUE(IsInboundCode(code)) << code;
    // The open-file and quit codes are the controller's, never the tool's own.
    EXPECT_FALSE(IsOutboundCode(1350));
    EXPECT_FALSE(IsInboundCode(4601));
    EXPECT_FALSE(IsInboundCode(242));
    EXPECT_TRUE(IsProgressCode(6104));
    EXPECT_FALSE(IsProgressCode(6102)); // between progress codes, but not one of them
    EXPECT_FALSE(IsProgressCode(6120));
    EXPECT_EQ(CodeName(4601), "tc_file_open");
    EXPECT_EQ(CodeName(6122), "tc_panic_stop");
    // An unknown code gives an empty name, not an error.
    EXPECT_EQ(CodeName(9999), "");
}

TEST(WireFormTest, RoundTripsWhatEachRoleAccepts) {
    TToolMessage progress = Code(WM_TOOL_CODE, 1, tc_progress_this_percent);
    progress.progress.emplace();
    progress.progress->SetThisPercent(37);
    progress.progress->SetShortMessage(u"Reading é");
    TToolMessage announce;
    announce.message = WM_TOOL_WINDOW_ANNOUNCE;
    announce.wparam = 4;
    // Needs more than 32 bits, so a window value cut short on the way would not compare equal.
    announce.lparam = 0x1234567890ULL;
    struct TCase {
        TToolMessage message;
        TLinkRole role;
    };
    // The role is that of the receiver: quit, panic stop and announcements go to the tool, while
    // file open, language settings and progress go to the controller.
    const std::vector<TCase> cases = {
        {Code(WM_TOOL_CODE, 4, tc_quit), TLinkRole::Tool},
        {Code(WM_TOOL_CODE, 4, tc_panic_stop), TLinkRole::Tool},
        {announce, TLinkRole::Tool},
        {Code(WM_TOOL_CODE, 1, tc_file_open), TLinkRole::Controller},
        {Code(WM_TOOL_CODE_VALUE, 1, tc_language_settings, 3), TLinkRole::Controller},
        {progress, TLinkRole::Controller},
    };
    for (const TCase& c : cases) {
        const std::string packet = EncodeToolMessage(c.message);
        // A packet has one of two sizes: the bare header, or the header with a whole progress
        // record after it.
        EXPECT_EQ(packet.size(), c.message.progress ? kToolMessageMaxSize : kToolMessageHeaderSize);
        std::string why;
        const auto back = DecodeToolMessage(Bytes(packet), c.role, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(back->message, c.message.message);
        EXPECT_EQ(back->wparam, c.message.wparam);
        EXPECT_EQ(back->lparam, c.message.lparam);
        // Stops here if just one side has a record, before either is read.
        ASSERT_EQ(back->progress.has_value(), c.message.progress.has_value());
        if (back->progress) {
            EXPECT_EQ(
                std::memcmp(back->progress->Bytes(), c.message.progress->Bytes(), tProgressParams::kSize), 0);
        }
    }
}

TEST(WireFormTest, HeaderIsLittleEndianAtItsOffsets) {
    const std::string packet = EncodeToolMessage(Code(WM_TOOL_CODE, 1, tc_file_open, 0x0102030405060708ULL));
    // Four bytes of magic, the version at offset 4, the payload length at 6, the message at 8, the
    // code word at 12 and the window at 16, which makes 24 bytes. The length is passed explicitly
    // because a string built from the literal alone would end at its first zero byte.
    const std::string expected("PHTL\x01\x00\x00\x00"
                               "\x01\x04\x00\x00"
                               "\xF9\x11\x01\x00"
                               "\x08\x07\x06\x05\x04\x03\x02\x01",
                               24);
    EXPECT_EQ(packet, expected);
}

TEST(WireFormTest, RefusesMalformedAndUnknownMessages) {
    const std::string good = EncodeToolMessage(Code(WM_TOOL_CODE, 4, tc_quit));
    // Changes one byte in a copy of the good packet, so the rows do not affect one another.
    auto patched = [&](size_t offset, uint8_t value) {
        std::string p = good;
        p[offset] = static_cast<char>(value);
        return p;
    };
    TToolMessage with_record = Code(WM_TOOL_CODE, 1, tc_file_open);
    with_record.progress.emplace();
    TToolMessage bare_progress = Code(WM_TOOL_CODE, 1, tc_progress_show);
    TToolMessage zero_window;
    zero_window.message = WM_TOOL_WINDOW_ANNOUNCE;
    zero_window.wparam = 4;
    TToolMessage top_byte = Code(WM_TOOL_CODE, 4, tc_quit);
    // Set by hand, because PackCodeWord leaves this byte zero.
    top_byte.wparam |= 0x01000000;
    struct TCase {
        const char* what;
        std::string packet;
        TLinkRole role;
    };
    // The header is 24 bytes, so 23 is one short. The two record rows use the Controller role, as
    // file open is accepted there and the refusal must come from the record: a plain code may not
    // carry one, and a progress code may not come without it.
    const std::vector<TCase> cases = {
        {"empty", "", TLinkRole::Tool},
        {"shorter than the header", good.substr(0, 23), TLinkRole::Tool},
        {"longer than its payload says", good + "x", TLinkRole::Tool},
        {"wrong magic", patched(0, 'X'), TLinkRole::Tool},
        {"wrong version", patched(4, 2), TLinkRole::Tool},
        {"payload length of no record", patched(6, 5), TLinkRole::Tool},
        {"unknown code", EncodeToolMessage(Code(WM_TOOL_CODE, 4, 9999)), TLinkRole::Tool},
        {"the tool's own code sent to it", EncodeToolMessage(Code(WM_TOOL_CODE, 4, tc_file_open)),
         TLinkRole::Tool},
        {"a value message to the tool", EncodeToolMessage(Code(WM_TOOL_CODE_VALUE, 4, tc_quit)),
         TLinkRole::Tool},
        {"grid command from outside", EncodeToolMessage(Code(WM_GRID_COMMAND, 4, tc_quit)), TLinkRole::Tool},
        {"child activation from outside", EncodeToolMessage(Code(WM_TOOL_CHILD_ACTIVATED, 4, tc_quit)),
         TLinkRole::Tool},
        {"non-zero top byte", EncodeToolMessage(top_byte), TLinkRole::Tool},
        {"announcement of no window", EncodeToolMessage(zero_window), TLinkRole::Tool},
        {"record with a plain code", EncodeToolMessage(with_record), TLinkRole::Controller},
        {"progress code without its record", EncodeToolMessage(bare_progress), TLinkRole::Controller},
    };
    for (const TCase& c : cases) {
        std::string why;
        EXPECT_FALSE(DecodeToolMessage(Bytes(c.packet), c.role, &why)) << c.what;
        // A refusal must also say why.
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(PeerCheckTest, OnlyTheSameUserMayTalk) {
    struct TCase {
        uid_t peer, own;
        bool may;
    };
    // The two ids must be equal. User 0 gets no exception in either direction: it may not talk to
    // user 1000, nor user 1000 to it.
    const TCase cases[] = {
        {1000, 1000, true}, {0, 0, true},         {0, 1000, false},
        {1000, 0, false},   {65534, 1000, false}, {1001, 1000, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PeerMayTalk(c.peer, c.own), c.may) << c.peer << " to " << c.own;
}

} // namespace
} // namespace phrasel

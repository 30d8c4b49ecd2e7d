// The clipboard format dialog's model: the items map to the record's bytes in their own order
// both ways, the rest of the record passes through, the character count is held to its range and
// enabled only with editable text, and every choice is stored, none checked as well.

#include "shell/clipboard_format_model.h"

#include <gtest/gtest.h>

#include "platform/settings_library.h"

namespace phrasel {
namespace {

TQBClipboardSettings StoredRecord() {
    TQBClipboardSettings record;
    GetClipboardSettings(record);
    return record;
}

void StoreBytes(std::array<bool, 4> bytes, uint8_t tail) {
    TQBClipboardSettings record;
    for (size_t b = 0; b < 4; ++b)
        record.SetBool(b, bytes[b]);
    for (size_t b = 4; b < TQBClipboardSettings::kSize; ++b)
        record.Set<uint8_t>(b, static_cast<uint8_t>(tail + b));
    SetClipboardSettings(record);
}

struct TMappingCase {
    int32_t item;
    size_t byte;
};

TEST(ClipboardFormatModelTest, EachItemReadsAndWritesItsOwnByte) {
    const TMappingCase cases[] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}};
    for (const TMappingCase& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(ClipboardByteOfItem(c.item), static_cast<int32_t>(c.byte));
        // Reading: only that byte set checks only that item.
        std::array<bool, 4> bytes{};
        bytes[c.byte] = true;
        StoreBytes(bytes, 40);
        TClipboardFormatModel model;
        model.Show();
        for (int32_t item = 0; item < kClipboardItems; ++item)
            EXPECT_EQ(model.checked[static_cast<size_t>(item)], item == c.item) << "item " << item;
        // Writing: only that item checked sets only that byte; bytes 4 to 23 pass through.
        StoreBytes({true, true, true, true}, 40);
        model.Show();
        model.checked = {};
        model.checked[static_cast<size_t>(c.item)] = true;
        model.Ok();
        const TQBClipboardSettings stored = StoredRecord();
        for (size_t b = 0; b < 4; ++b)
            EXPECT_EQ(stored.GetBool(b), b == c.byte) << "byte " << b;
        for (size_t b = 4; b < TQBClipboardSettings::kSize; ++b)
            EXPECT_EQ(stored.Get<uint8_t>(b), 40 + b) << "byte " << b;
    }
    EXPECT_THROW(ClipboardByteOfItem(4), std::out_of_range);
    EXPECT_THROW(ClipboardByteOfItem(-1), std::out_of_range);
}

TEST(ClipboardFormatModelTest, NothingCheckedIsStoredAsFourFalseBytes) {
    StoreBytes({true, true, true, true}, 0);
    TClipboardFormatModel model;
    model.Show();
    EXPECT_TRUE(model.CharactersEnabled());
    model.checked = {};
    EXPECT_FALSE(model.CharactersEnabled());
    model.Ok();
    const TQBClipboardSettings stored = StoredRecord();
    for (size_t b = 0; b < 4; ++b)
        EXPECT_FALSE(stored.GetBool(b)) << "byte " << b;
}

TEST(ClipboardFormatModelTest, TheCountIsEnabledOnlyWithEditableText) {
    TClipboardFormatModel model;
    model.checked = {true, false, true, true};
    EXPECT_FALSE(model.CharactersEnabled());
    model.checked[kClipboardItemText] = true;
    EXPECT_TRUE(model.CharactersEnabled());
}

TEST(ClipboardFormatModelTest, TheCharacterCountIsHeldToItsRange) {
    struct TCase {
        int32_t stored_or_typed;
        int32_t kept;
    };
    const TCase cases[] = {{5, 20}, {20, 20}, {80, 80}, {100000, 100000}, {250000, 100000}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored_or_typed);
        SetConcSaveRecCharactersForTextOnly(c.stored_or_typed);
        TClipboardFormatModel model;
        model.Show();
        EXPECT_EQ(model.characters, c.kept);
        model.characters = c.stored_or_typed;
        model.Ok();
        EXPECT_EQ(GetConcSaveRecCharactersForTextOnly(), c.kept);
    }
}

} // namespace
} // namespace phrasel

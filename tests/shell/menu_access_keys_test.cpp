// Menu access keys: each caption of a menu gets a key no other caption of the menu has; own keys
// are kept while free, initials come before other letters, '&&' stays a plain '&'; and over the
// whole main menu no two shown items of one menu share a key.

#include "shell/menu_access_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/codepage.h"
#include "shell/menu_model.h"

namespace phrasel::testing_support {
namespace {

TEST(MenuAccessKeysTest, EachCaptionOfAMenuGetsAKeyOfItsOwn) {
    struct TCase {
        const char* name;
        std::vector<UnicodeString> captions;
        std::vector<UnicodeString> marked;
    };
    const TCase cases[] = {
        {"initials in menu order", {u"New...", u"Open...", u"Save"}, {u"&New...", u"&Open...", u"&Save"}},
        {"a taken initial gives way to the next word's",
         {u"Save", u"Save statistics vertically"},
         {u"&Save", u"Save statistics &vertically"}},
        {"then any free letter", {u"Find", u"Font", u"Fit"}, {u"&Find", u"F&ont", u"F&it"}},
        {"an own key is kept, even before an earlier caption",
         {u"Print Preview", u"&Print..."},
         {u"P&rint Preview", u"&Print..."}},
        {"an own key already taken is moved", {u"&Undo", u"&Unjoin"}, {u"&Undo", u"U&njoin"}},
        {"an own key inside a word", {u"Save &As", u"Again"}, {u"Save &As", u"A&gain"}},
        {"case does not tell keys apart", {u"tags", u"Tile"}, {u"&tags", u"T&ile"}},
        {"a plain & stays plain", {u"Stop-, Lemma- && Matchlists", u"Set"},
         {u"&Stop-, Lemma- && Matchlists", u"S&et"}},
        {"the letters of a word in turn", {u"Concordance", u"Clusters", u"Clumps"},
         {u"&Concordance", u"C&lusters", u"Cl&umps"}},
        {"digits may be keys", {u"Zoom", u"Z2"}, {u"&Zoom", u"Z&2"}},
        {"a caption with nothing to mark", {u"", u"...", u"Exit"}, {u"", u"...", u"&Exit"}},
        {"every letter taken", {u"ab", u"ba", u"ab"}, {u"&ab", u"&ba", u"ab"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<UnicodeString> marked = CaptionsWithAccessKeys(c.captions);
        ASSERT_EQ(marked.size(), c.marked.size());
        for (size_t i = 0; i < marked.size(); ++i) {
            EXPECT_EQ(UnicodeToUTF8(marked[i]), UnicodeToUTF8(c.marked[i])) << i;
            // Only the mark is added: the caption's text stays as it was.
            EXPECT_EQ(StripHotKeys(marked[i]), StripHotKeys(c.captions[i]));
        }
    }
}

TEST(MenuAccessKeysTest, AccessKeyOfReadsTheMark) {
    EXPECT_EQ(AccessKeyOf(u"Save &As"), u'a');
    EXPECT_EQ(AccessKeyOf(u"Stop && Go"), char16_t{0});
    EXPECT_EQ(AccessKeyOf(u"A && &Bee"), u'b');
    EXPECT_EQ(AccessKeyOf(u"Plain"), char16_t{0});
    EXPECT_EQ(AccessKeyOf(u"Trailing &"), char16_t{0});
}

// Every menu of the program's main menu, all items shown: no two captions of a menu share a key,
// and a caption goes without one only when every letter and digit it has is another's key (the
// Compute menu shows more items at once here than any command set does).
TEST(MenuAccessKeysTest, EveryMenuOfTheMainMenuGetsUniqueKeys) {
    const std::unique_ptr<TMainMenu> menu = BuildMainMenu(true);
    std::vector<const std::vector<std::unique_ptr<TMenuItem>>*> menus = {&menu->Items};
    for (const TMenuItem* item : AllMainMenuItemsAsList(*menu))
        if (!item->Items.empty())
            menus.push_back(&item->Items);
    for (const auto* items : menus) {
        std::vector<UnicodeString> captions;
        for (const auto& item : *items)
            if (!item->IsSeparator && !item->Caption.empty())
                captions.push_back(item->Caption);
        const std::vector<UnicodeString> marked = CaptionsWithAccessKeys(captions);
        std::set<char16_t> keys;
        for (const UnicodeString& caption : marked) {
            if (const char16_t key = AccessKeyOf(caption)) {
                EXPECT_TRUE(keys.insert(key).second) << UnicodeToUTF8(caption);
            }
        }
        for (const UnicodeString& caption : marked) {
            if (AccessKeyOf(caption) != 0)
                continue;
            for (const char16_t c : StripHotKeys(caption)) {
                const bool letter_or_digit =
                    (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
                if (letter_or_digit) {
                    const char16_t folded = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
                    EXPECT_TRUE(keys.count(folded)) << UnicodeToUTF8(caption) << " could have had " << char(c);
                }
            }
        }
    }
}

} // namespace
} // namespace phrasel::testing_support

#include "platform/markup_strings.h"

#include <gtest/gtest.h>

namespace phrasel {
namespace {

struct MarkupCase {
    const char16_t* text;
    const char16_t* without;
    bool has_markup;
};

TEST(MarkupStringsTest, RemovesEachClosedTagAndKeepsAnUnclosedOne) {
    const MarkupCase cases[] = {
        {u"", u"", false},
        {u"plain", u"plain", false},
        {u"<b>dog</b>", u"dog", true},
        {u"a<br/>b<i>c", u"abc", true},
        {u"x < y", u"x < y", false},              // no '>' after the '<'
        {u"a<b>c<d", u"ac<d", true},              // the last '<' is not closed
        {u"a > b", u"a > b", false},              // a lone '>' is a character
        {u"<<b>>", u">", true},                   // the first '<' runs to the first '>'
        {u"caf\u00e9<s n=\"1\">", u"caf\u00e9", true},
    };
    for (const MarkupCase& c : cases) {
        EXPECT_EQ(WithoutMarkup(c.text), UnicodeString(c.without)) << UnicodeString(c.text).size();
        EXPECT_EQ(ContainsMarkup(c.text), c.has_markup);
    }
}

}  // namespace
}  // namespace phrasel

#pragma once
// Matching the texts of list cells against typed search words. The result lists (framework/) test
// their rows through this small interface; the text layer, which owns the parsed search words and
// the short-text search engine, implements it and installs a factory at start-up
// (text/entry_matcher_impl.h). A lower layer thus never includes the higher one.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/types.h"

namespace phrasel {

// A set of search words that cell texts are tested against.
class TEntryPatternMatcher {
public:
    virtual ~TEntryPatternMatcher() = default;
    // The number of search words held.
    virtual int32_t Count() const = 0;
    // True when any search word, tried in order, is found in the text of one cell under the locale.
    virtual bool AnyFoundIn(UnicodeStringView cell_text, uint32_t lcid) = 0;
};

// Makes a matcher for one typed search word (the match pattern) under a locale, with the current
// text settings.
using TEntryPatternMatcherFactory =
    std::function<std::unique_ptr<TEntryPatternMatcher>(UnicodeStringView pattern, uint32_t lcid)>;

// Installs the factory (an empty one removes it) and answers the one it replaces.
TEntryPatternMatcherFactory InstallEntryPatternMatcherFactory(TEntryPatternMatcherFactory factory);
bool EntryPatternMatcherInstalled();
// A matcher from the installed factory; std::logic_error when none is installed.
std::unique_ptr<TEntryPatternMatcher> MakeEntryPatternMatcher(UnicodeStringView pattern, uint32_t lcid);

} // namespace phrasel

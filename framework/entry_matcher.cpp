/*
 * Keeps one process-wide matcher factory and makes matchers through it: installing swaps the
 * stored factory, and making throws when there is none or when it answers null.
 */
#include "framework/entry_matcher.h"

#include <stdexcept>
#include <utility>

namespace phrasel {

namespace {

// The static is built at first use, so an installer running during start-up finds it already
// constructed.
TEntryPatternMatcherFactory& Factory() {
    static TEntryPatternMatcherFactory factory;
    return factory;
}

} // namespace

TEntryPatternMatcherFactory InstallEntryPatternMatcherFactory(TEntryPatternMatcherFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

bool EntryPatternMatcherInstalled() {
    return static_cast<bool>(Factory());
}

std::unique_ptr<TEntryPatternMatcher> MakeEntryPatternMatcher(UnicodeStringView pattern, uint32_t lcid) {
    if (!Factory())
        throw std::logic_error("matching by pattern: no search-word matcher is installed");
    std::unique_ptr<TEntryPatternMatcher> matcher = Factory()(pattern, lcid);
    if (!matcher)
        throw std::logic_error("matching by pattern: the search-word matcher made nothing");
    return matcher;
}

} // namespace phrasel

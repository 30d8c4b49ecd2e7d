#pragma once
// The search-word side of matching list cells (framework/entry_matcher.h): parsed search words
// tried one after the other on a cell's text with the short-text engine (TWLSearchAndDo).
// InstallSearchWordEntryMatcher() makes the result lists' pattern matching use it; the program
// calls it once at start-up.

#include <cstdint>
#include <memory>

#include "framework/entry_matcher.h"
#include "platform/types.h"
#include "text/search_engines.h"
#include "text/search_words.h"

namespace phrasel {

class TSearchWordEntryMatcher : public TEntryPatternMatcher {
public:
    // Uses search words that the caller keeps alive (a grid command's typed words).
    explicit TSearchWordEntryMatcher(const TBaseSearchItems& sw);
    // Owns its search words (the match pattern).
    explicit TSearchWordEntryMatcher(std::unique_ptr<TBaseSearchItems> sw);
    ~TSearchWordEntryMatcher() override;

    int32_t Count() const override { return fItems->Count(); }
    // The cell's text followed by one space is the engine's buffer; each search word, with its
    // flags, is tried in order (tags not skipped) until one is found.
    bool AnyFoundIn(UnicodeStringView cell_text, uint32_t lcid) override;

private:
    std::unique_ptr<TBaseSearchItems> fOwned;
    const TBaseSearchItems* fItems;
    // Made for the locale of the first test, again when the locale changes.
    std::unique_ptr<TWLSearchAndDo> fEngine;
    UnicodeString fBuffer;
};

// A matcher for one typed pattern: search words parsed with the current text settings' tag
// delimiters under lcid, split at slashes.
std::unique_ptr<TEntryPatternMatcher> MakeSearchWordEntryMatcher(UnicodeStringView pattern, uint32_t lcid);

// Installs MakeSearchWordEntryMatcher as the result lists' pattern matcher factory.
void InstallSearchWordEntryMatcher();

} // namespace phrasel

/*
 * Tells whether any of a list of search words is found in a cell's text, with a search engine kept
 * between calls, and installs a factory that builds such a matcher from a pattern and the text
 * settings.
 */
#include "text/entry_matcher_impl.h"

#include <utility>

#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"

namespace phrasel {

// The list is only pointed to and must outlive the matcher.
TSearchWordEntryMatcher::TSearchWordEntryMatcher(const TBaseSearchItems& sw) : fItems(&sw) {}

// A null list becomes an empty one, for which AnyFoundIn returns false. fItems is set from fOwned,
// so the class must declare fOwned first.
TSearchWordEntryMatcher::TSearchWordEntryMatcher(std::unique_ptr<TBaseSearchItems> sw)
    : fOwned(sw ? std::move(sw) : std::make_unique<TSearchWordItems>()), fItems(fOwned.get()) {}

TSearchWordEntryMatcher::~TSearchWordEntryMatcher() = default;

bool TSearchWordEntryMatcher::AnyFoundIn(UnicodeStringView cell_text, uint32_t lcid) {
    if (fItems->Count() == 0)
        return false;
    // The engine is made for one lcid; another lcid replaces it.
    if (!fEngine || fEngine->TheLCID() != lcid)
        fEngine = std::make_unique<TWLSearchAndDo>(true, true, lcid, nullptr);
    fBuffer.assign(cell_text);
    fBuffer.push_back(u' ');
    fEngine->SetABuffer(fBuffer.c_str());
    for (int32_t i = 0; i < fItems->Count(); ++i) {
        const new_search_word_format_rec* item = fItems->SearchWordPointer(i);
        if (!item || item->search_text.empty())
            continue;
        fEngine->SetSearchWord(item->search_text, item->flags);
        if (fEngine->QuickSearchFoundIgnoringTags())
            return true;
    }
    return false;
}

std::unique_ptr<TEntryPatternMatcher> MakeSearchWordEntryMatcher(UnicodeStringView pattern, uint32_t lcid) {
    textsett_rec32 settings;
    GetTextSettings(settings);
    auto items = std::make_unique<TSearchWordItems>(IgnoreTagsOfTextSettings(settings), lcid, true);
    items->AddASearchWord(pattern);
    return std::make_unique<TSearchWordEntryMatcher>(std::move(items));
}

void InstallSearchWordEntryMatcher() {
    InstallEntryPatternMatcherFactory(&MakeSearchWordEntryMatcher);
}

} // namespace phrasel

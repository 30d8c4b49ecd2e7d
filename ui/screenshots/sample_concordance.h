#pragma once
// A concordance of the sample corpus for the screenshots: the texts of the corpus's sub-folders
// (its summary at the top is no text), searched for one word, with everything the document needs
// kept alive beside it.

#include <filesystem>
#include <memory>

#include "engine/phrasel_document.h"
#include "platform/types.h"
#include "text/TagHandlingGeneral.h"
#include "text/myTagSwapLists.h"

namespace phrasel {

struct TSampleConcordance {
    TSampleConcordance(uint32_t lcid, uint16_t codepage);
    TTagsToTranslateList entity_tags;
    TPhraselTextTagHandler tag_handler;
    std::unique_ptr<T_WholePhraselHolder> document;
};

// The concordance of word over the corpus; null (with a message on stderr) when it can't be made.
std::unique_ptr<TSampleConcordance> MakeSampleConcordance(const std::filesystem::path& corpus,
                                                          UnicodeStringView word);

} // namespace phrasel

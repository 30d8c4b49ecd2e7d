#pragma once
// A concordance of the sample corpus for the screenshots: the texts of the corpus's sub-folders
// searched for one word, with the tag lists and the document the run needs kept together.

#include <filesystem>
#include <memory>

#include "engine/conc_document.h"
#include "platform/types.h"
#include "text/tag_handler.h"
#include "text/tag_lists.h"

namespace phrasel {

struct TSampleConcordance {
    std::unique_ptr<TTagsToTranslateList> entity_tags;
    std::unique_ptr<TPhraselTextTagHandler> tag_handler;
    std::unique_ptr<T_WholePhraselHolder> document;
};

// The run over the corpus for search_word (in batch_mode: one result per text, as the batch
// record says); nullptr (the reason written to stderr) when the word was not taken, the corpus
// holds no texts or the run failed.
std::unique_ptr<TSampleConcordance> MakeSampleConcordance(const std::filesystem::path& corpus,
                                                          UnicodeStringView search_word,
                                                          int32_t batch_mode = 0);

} // namespace phrasel

#pragma once
// A concordance of the sample corpus for the screenshots: the corpus's texts searched for one
// word, with the tag lists and the document the run needs kept together; and the folders whose
// texts the pictures' runs choose; scratch folders of one run of the program.

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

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

// The folders whose texts (with their sub-folders') a picture's run chooses: the sample corpus
// keeps its texts in sub-folders and its summary, CORPUS.txt, which is no text, at the top, so
// its sub-folders; any other folder (a few texts, with or without sub-folders) itself.
std::vector<std::filesystem::path> CorpusTextFolders(const std::filesystem::path& corpus);

// A new empty folder of its own in the temporary folder, named from prefix, so that programs
// running at once never share one; empty when none could be made.
std::filesystem::path FreshScratchFolder(std::string_view prefix);

// The run over the corpus for search_word (in batch_mode: one result per text, as the batch
// record says); nullptr (the reason written to stderr) when the word was not taken, the corpus
// holds no texts or the run failed.
std::unique_ptr<TSampleConcordance> MakeSampleConcordance(const std::filesystem::path& corpus,
                                                          UnicodeStringView search_word,
                                                          int32_t batch_mode = 0);

} // namespace phrasel

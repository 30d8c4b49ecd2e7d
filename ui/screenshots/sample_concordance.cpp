// A concordance of the sample corpus for the screenshots (see sample_concordance.h).

#include "ui/screenshots/sample_concordance.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/phrasel_base.h"
#include "platform/batch_procs.h"
#include "platform/files.h"
#include "platform/textsett_rec32.h"
#include "platform/tokbuf.h"
#include "text/chosenfilesbaseU_new.h"
#include "text/search_words.h"

namespace phrasel {

TSampleConcordance::TSampleConcordance(uint32_t lcid, uint16_t codepage)
    : entity_tags(kToolConcordance, lcid, codepage), tag_handler(kToolConcordance, lcid, codepage) {
    tag_handler.ReloadTagLists(entity_tags);
    document = std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                      TOnFileInformation{}, kConcordanceListType, false, false,
                                                      &tag_handler, &entity_tags);
}

std::unique_ptr<TSampleConcordance> MakeSampleConcordance(const std::filesystem::path& corpus,
                                                          UnicodeStringView word) {
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    const ignore_tag_type ignore_tags = IgnoreTagsOfTextSettings(text_settings);
    const uint32_t lcid = text_settings.LCID();
    TSearchWordItems search_words(ignore_tags, lcid, true);
    if (!search_words.AddASearchWord(word)) {
        std::fprintf(stderr, "phrasel-screenshots: the search word was not taken\n");
        return nullptr;
    }
    // The texts are in the corpus's sub-folders; its summary, CORPUS.txt, stands at the top and is
    // no text.
    TQBFileDetails chosen(false, kToolConcordance);
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        if (entry.is_directory())
            folders.push_back(entry.path());
    std::sort(folders.begin(), folders.end());
    int32_t added = 0;
    for (const std::filesystem::path& folder : folders)
        added += std::max(0, chosen.AddedFolderContents(UnicodeFromPath(folder), u"*.txt", true, false));
    if (added <= 0) {
        std::fprintf(stderr, "phrasel-screenshots: no texts in %s\n", corpus.c_str());
        return nullptr;
    }
    auto sample = std::make_unique<TSampleConcordance>(lcid, text_settings.codepage());
    int32_t converted = 0;
    if (!sample->document->MakeConcordance({}, {}, chosen, search_words, nullptr, nullptr, nullptr, 0, converted,
                                           kConcordanceListType, bm_no_batch, false)) {
        std::fprintf(stderr, "phrasel-screenshots: the concordance run failed\n");
        return nullptr;
    }
    return sample;
}

} // namespace phrasel

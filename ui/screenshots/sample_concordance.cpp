#include "ui/screenshots/sample_concordance.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"

namespace phrasel {

std::unique_ptr<TSampleConcordance> MakeSampleConcordance(const std::filesystem::path& corpus,
                                                          UnicodeStringView search_word, int32_t batch_mode) {
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    const ignore_tag_type ignore_tags = IgnoreTagsOfTextSettings(text_settings);
    const uint32_t lcid = text_settings.LCID();
    TSearchWordItems search_words(ignore_tags, lcid, true);
    if (!search_words.AddASearchWord(UnicodeString(search_word))) {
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
    auto sample = std::make_unique<TSampleConcordance>();
    sample->entity_tags = std::make_unique<TTagsToTranslateList>(kToolConcordance, lcid, text_settings.codepage());
    sample->tag_handler = std::make_unique<TPhraselTextTagHandler>(kToolConcordance, lcid, text_settings.codepage());
    sample->tag_handler->ReloadTagLists(*sample->entity_tags);
    sample->document = std::make_unique<T_WholePhraselHolder>(
        TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{}, kConcordanceListType, false, false,
        sample->tag_handler.get(), sample->entity_tags.get());
    int32_t converted = 0;
    if (!sample->document->MakeConcordance({}, {}, chosen, search_words, nullptr, nullptr, nullptr, 0, converted,
                                           kConcordanceListType, batch_mode, false)) {
        std::fprintf(stderr, "phrasel-screenshots: the concordance run failed\n");
        return nullptr;
    }
    return sample;
}

} // namespace phrasel

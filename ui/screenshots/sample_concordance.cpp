/*
 * Turns a corpus folder and one search word into a finished concordance that the pictures can draw
 * on. MakeSampleConcordance takes the search word first and then gathers the texts from the
 * folders that CorpusTextFolders names, so a refused word or an empty corpus ends it before any
 * document is built. The tag lists, the tag handler and the document follow in that order, because
 * each is built on the ones before, and the returned struct owns them all.
 */
#include "ui/screenshots/sample_concordance.h"

#include <stdlib.h>

#include <algorithm>
#include <string>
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

// For a corpus that holds CORPUS.txt and the folders b and a, this gives a, b; files at the top
// are not listed. Without CORPUS.txt it gives the corpus folder alone.
std::vector<std::filesystem::path> CorpusTextFolders(const std::filesystem::path& corpus) {
    std::error_code error;
    if (!std::filesystem::exists(corpus / "CORPUS.txt", error))
        return {corpus};
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(corpus, error))
        if (entry.is_directory(error))
            folders.push_back(entry.path());
    // The order in which a folder is read is unspecified, so sorting keeps the texts in the same
    // order on each machine.
    std::sort(folders.begin(), folders.end());
    return folders;
}

std::filesystem::path FreshScratchFolder(std::string_view prefix) {
    std::error_code error;
    // mkdtemp writes the folder's name over the six X's, so the pattern must be a string that can
    // be changed.
    std::string pattern = (std::filesystem::temp_directory_path(error) / (std::string(prefix) + "-XXXXXX")).string();
    if (error || !::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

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
    TQBFileDetails chosen(false, kToolConcordance);
    int32_t added = 0;
    // A negative count from one folder is taken as 0, so it can't cancel texts found in another: 5
    // and -1 add up to 5.
    for (const std::filesystem::path& folder : CorpusTextFolders(corpus))
        added += std::max(0, chosen.AddedFolderContents(UnicodeFromPath(folder), u"*.txt", true, false));
    if (added <= 0) {
        std::fprintf(stderr, "phrasel-screenshots: no texts in %s\n", corpus.c_str());
        return nullptr;
    }
    auto sample = std::make_unique<TSampleConcordance>();
    sample->entity_tags = std::make_unique<TTagsToTranslateList>(kToolConcordance, lcid, text_settings.codepage());
    sample->tag_handler = std::make_unique<TPhraselTextTagHandler>(kToolConcordance, lcid, text_settings.codepage());
    sample->tag_handler->ReloadTagLists(*sample->entity_tags);
    // The document gets plain pointers to the handler and the tag lists. It is the struct's last
    // member and so is destroyed first, before what it points to.
    sample->document = std::make_unique<T_WholePhraselHolder>(
        TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{}, kConcordanceListType, false, false,
        sample->tag_handler.get(), sample->entity_tags.get());
    // MakeConcordance needs a variable to count into; the count is not used here.
    int32_t converted = 0;
    if (!sample->document->MakeConcordance({}, {}, chosen, search_words, nullptr, nullptr, nullptr, 0, converted,
                                           kConcordanceListType, batch_mode, false)) {
        std::fprintf(stderr, "phrasel-screenshots: the concordance run failed\n");
        return nullptr;
    }
    return sample;
}

} // namespace phrasel

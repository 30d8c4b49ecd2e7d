#pragma once
// Shared pieces of the concordance-document tests: a fixture with its own settings files, dialog
// service and batch state, texts written into a temporary folder, and a run over them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/conc_document.h"
#include "engine/run_workers.h"
#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/streams.h"
#include "tests/support/temp_home.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"

namespace phrasel::testing {

namespace fs = std::filesystem;

class TDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetBatchProcedures();
        ResetProgressForTests();
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(
            UnicodeFromPath(fTemp.Path() / "settings.ini"), UnicodeFromPath(fTemp.Path() / "handover.ini")));
        auto dialogs = std::make_unique<TScriptedDialogService>();
        fDialogs = dialogs.get();
        SetDialogService(std::move(dialogs));
        TConcSettingsRec32 settings = DefaultConcSettings();
        settings.Setentries_wanted(1000);
        SetConcSaveRec(settings);
    }
    void TearDown() override {
        SetYieldHook({});
        ResetDialogsForTests();
        InstallSettingsLibrary(nullptr);
        ResetBatchProcedures();
        ResetProgressForTests();
        ResetRuntimeForTests();
    }

    // Changes the settings library's concordance settings.
    template <class TChange> void ChangeConcSettings(TChange change) {
        TConcSettingsRec32 settings;
        GetConcSaveRec(settings);
        change(settings);
        SetConcSaveRec(settings);
    }

    // Writes a text (UTF-8) into the text folder; its full name.
    UnicodeString WriteText(const std::string& name, const std::string& content) {
        const fs::path p = fTemp.Path() / "texts" / name;
        testing_support::SpitFile(p, content);
        return UnicodeFromPath(p);
    }
    // Writes a text and adds it to the chosen texts of runs.
    UnicodeString Choose(const std::string& name, const std::string& content) {
        const UnicodeString full = WriteText(name, content);
        EXPECT_TRUE(fChosen.ToolAddAFile(full)) << name;
        return full;
    }

    std::unique_ptr<T_WholePhraselHolder> NewDocument() {
        return std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                      TOnFileInformation{}, kConcordanceListType, false,
                                                      false, nullptr, nullptr);
    }

    // Runs the search words over the chosen texts.
    bool Run(T_WholePhraselHolder& doc, std::initializer_list<UnicodeStringView> words,
             int32_t batch_mode = bm_no_batch, bool jumping = false,
             std::initializer_list<UnicodeStringView> context = {}) {
        TSearchWordItems items;
        for (UnicodeStringView w : words)
            items.AddASearchWord(w);
        TContextWordItems context_items;
        for (UnicodeStringView w : context)
            context_items.AddASearchWord(w);
        int32_t converted = 0;
        return doc.MakeConcordance({}, {}, fChosen, items, context.size() ? &context_items : nullptr, nullptr,
                                   nullptr, 0, converted, kConcordanceListType, batch_mode, jumping);
    }

    // The source file's short name of a line.
    UnicodeString FileOfLine(const T_WholePhraselHolder& doc, int32_t row) const {
        return ExtractName(doc.SourceFileName(doc.ConcordanceList().Line(row)->data().filename_num));
    }
    static UnicodeString ExtractName(const UnicodeString& full) {
        const size_t slash = full.rfind(u'/');
        return slash == UnicodeString::npos ? full : full.substr(slash + 1);
    }
    // The notes that contain a piece of text.
    static std::vector<UnicodeString> NotesWith(const T_WholePhraselHolder& doc, UnicodeStringView piece) {
        std::vector<UnicodeString> found;
        for (int32_t i = 0; i < doc.MainNotes().Count(); ++i)
            if (doc.MainNotes()[i].find(piece) != UnicodeString::npos)
                found.push_back(doc.MainNotes()[i]);
        return found;
    }

    testing_support::TTempFolder fTemp{"phrasel_document"};
    TQBFileDetails fChosen{false, kToolConcordance};
    TScriptedDialogService* fDialogs = nullptr;
};

// A derived list computed by compute with threads run threads (the list emptied first, so that the
// yields counted are those of the walk), stopped at yield stop_after (0: not stopped), as saved;
// checks that compute and work_done say it finished only when it was not stopped.
inline std::string SavedWithRunThreads(TQBBaseList& list, int32_t threads, int32_t stop_after,
                                       const std::function<bool()>& compute, const bool& work_done) {
    SetRunThreads(threads);
    list.ClearButNotGridHeadings();
    int32_t yields = 0;
    if (stop_after > 0)
        SetYieldHook([&] {
            if (++yields == stop_after)
                SetPanicMode(2);
        });
    const bool computed = compute();
    SetYieldHook({});
    SetPanicMode(0);
    SetRunThreads(0);
    EXPECT_EQ(computed, stop_after == 0);
    EXPECT_EQ(work_done, stop_after == 0);
    TQBMemoryStream stream;
    EXPECT_TRUE(list.SaveToStream(stream));
    return stream.Bytes();
}

} // namespace phrasel::testing

#pragma once
// Shared pieces of the key-words plot and link tests: a fixture with its own settings library, an
// owner of plot settings, and plot rows built from hit positions.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "framework/headings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"
#include "wordlists/keyword_plot.h"

namespace phrasel::testing {

class TPlotOwner : public TPlottingListOwner {
public:
    TPlotSettingsRec& PlotSettings() override { return settings; }
    TPlotSettingsRec settings;
};

class TKeywordPlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(
            UnicodeFromPath(fTemp.Path() / "settings.ini"), UnicodeFromPath(fTemp.Path() / "handover.ini")));
    }
    void TearDown() override {
        InstallSettingsLibrary(nullptr);
        ResetRuntimeForTests();
    }

    std::unique_ptr<TKWPlotList> NewPlotList() {
        auto list = std::make_unique<TKWPlotList>(&fOwner, 1252, 0x0409);
        list->SetGridHeadings(MakeDefaultGridHeaderList(kKWPlotListType));
        return list;
    }

    // A row of the key word w with its hits at positions, in a text of words running words.
    static void AddRow(TKWPlotList& list, UnicodeString w, float keyness, int32_t words,
                       std::initializer_list<int32_t> positions) {
        TKWPlot_entry_rec r;
        r.w = std::move(w);
        r.keyness = keyness;
        r.divisions = 8;
        r.words_in_file = words;
        r.plot_positions = std::make_unique<TGeneralPlotDataList>(words, 8);
        for (int32_t p : positions)
            r.plot_positions->Add(p);
        r.hits = static_cast<int32_t>(positions.size());
        r.dispersion = r.plot_positions->ComputedDispersion();
        list.Add(TQBEntryRef(std::make_unique<TKWPlotEntry>(&list, std::move(r), true, false)));
    }

    testing_support::TTempFolder fTemp{"phrasel_keyword_plot"};
    TPlotOwner fOwner;
};

} // namespace phrasel::testing

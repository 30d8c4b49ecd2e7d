#pragma once
// Test support for the word-list document tests: documents filled with a small real word list,
// its per-text statistics and key words, saved to and read from files in a temporary folder.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "framework/stored_list_info.h"
#include "platform/files.h"
#include "platform/stream_pieces.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/wordlist_test_support.h"
#include "wordlists/wordlist_document.h"

namespace phrasel::testing_support {

inline std::unique_ptr<T_WholeWordlistHolder> NewWordlistDocument(TListType type = kWordListType) {
    return std::make_unique<T_WholeWordlistHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                   TOnFileInformation{}, type, false, false, nullptr,
                                                   nullptr);
}

struct TTextRow {
    UnicodeString name;
    int32_t tokens = 0;
};

// The statistics of texts, sorted by file name as a read leaves them, with their token totals in
// the overall record.
inline void AddTexts(TQBStatsList& stats, std::initializer_list<TTextRow> texts) {
    int32_t total = 0;
    for (const TTextRow& t : texts) {
        one_text_stats_rec r;
        r.filename = u"/corpus/" + t.name;
        r.Settokens(t.tokens);
        r.Setsttr_basis(1000);
        r.Settextual_date(2460000.5);
        stats.Add(std::make_unique<TStatsEntry>(r, stats, false));
        total += t.tokens;
    }
    stats.Overall_stats.Settokens(total);
    stats.SetSortToFNameSort();
    stats.DoASort(-1, 0, stats.Count() - 1, false);
}

struct TKeyRow {
    UnicodeString w;
    int32_t freq = 0;
    int32_t ref_freq = 0;
    float keyness = 0;
    int32_t texts = 1;
    UnicodeString prefix = {};
    UnicodeString suffix = {};
};

inline void AddKeyWords(TKeyWordList& list, std::initializer_list<TKeyRow> rows) {
    for (const TKeyRow& r : rows) {
        TKeyword_entry_rec rec;
        rec.w = r.w;
        rec.prefix = r.prefix;
        rec.suffix = r.suffix;
        rec.numbers.Setfreq(r.freq);
        rec.numbers.Setref_freq(r.ref_freq);
        rec.numbers.Setkeyness(r.keyness);
        rec.numbers.Setn_texts(r.texts);
        list.Add(std::make_unique<TKeyWordEntry>(&list, list.OperatingInUnicode(), std::move(rec)));
    }
}

// A document of a small corpus of two texts: its word list (one word with a suffix), statistics,
// notes and three key words.
inline std::unique_ptr<T_WholeWordlistHolder> SampleWordlistDocument() {
    auto doc = NewWordlistDocument();
    doc->Words().SetUnicode(true);
    AddRows(doc->Words(),
            {{u"the", 50, 2}, {u"cat", 7, 2}, {u"Cat", 3, 1}, {u"sat", 7, 1}, {u"mat", 2, 1, u"", u"s"}});
    doc->Words().DoAlphabeticalAscendingSort();
    AddTexts(doc->StatsList(), {{u"b.txt", 40}, {u"a.txt", 29}});
    doc->MainNotes().Add(u"Word list of two texts");
    TKeyWordList& keys = doc->KeywordsList();
    keys.SetUnicode(true);
    AddKeyWords(
        keys, {{u"cat", 7, 100, 12.5f, 2}, {u"the", 50, 9000, -3.4f, 2}, {u"mat", 2, 1, 4.0f, 1, u"", u"s"}});
    keys.DoAlphabeticalAscendingSort();
    keys.Settings.Setstudy_tokens(69);
    keys.Settings.Setreference_tokens(1000000);
    keys.Settings.Setmax_wanted(500);
    return doc;
}

// Where two byte strings first differ: -1 when they are equal, else the offset of the first
// differing byte (the shorter one's length when it is the start of the other).
inline int64_t FirstDifference(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<int64_t>(i);
    return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

// The bytes of a saved list body with its header rewritten in the form of an older version (the
// marker after the header goes before version 10).
inline void RewriteListHeader(std::string& bytes, TQBBaseList& list, int32_t version) {
    const auto at = static_cast<size_t>(list.StoredListInfo.SavedPosition);
    TStoredListInfoHolder current(list.StoredListInfo.data);
    TQBMemoryStream current_form;
    ASSERT_TRUE(current.SaveToStream(current_form));
    ASSERT_EQ(bytes.compare(at, current_form.Bytes().size(), current_form.Bytes()), 0);
    TStoredListInfoHolder old(list.StoredListInfo.data);
    old.SetVersionNumber(version);
    TQBMemoryStream old_form;
    ASSERT_TRUE(old.SaveToStream(old_form));
    const size_t replaced = current_form.Bytes().size() + (version < kSavedListMarkerVersion ? 4 : 0);
    bytes.replace(at, replaced, old_form.Bytes());
}

inline std::string FileBytes(const std::filesystem::path& path) {
    return SlurpFile(path);
}

} // namespace phrasel::testing_support

// Tests of the association of collocates with their node against a reference word list
// (engine/collocate_association.h): which counts reach the formulas, rows that cannot be computed,
// a phrase node with the user's frequency, the corpus size, and the document's command.

#include "engine/collocate_association.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/collocates.h"
#include "platform/messages.h"
#include "tests/engine/colloc_test_document.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/engine/conc_test_lines.h"

namespace phrasel::testing {
namespace {

constexpr float NC = kCollocateNoAssociation;

// A reference list with frequencies: each word's own, the frequency its lemma forms add, and the
// running words of its corpus (the recomputed tokens are the sum of the own frequencies).
class TFreqWordlist : public TFakeWordlist {
public:
    struct TWord {
        UnicodeString w;
        int32_t freq;
        int32_t lemma_forms = 0;
    };
    TFreqWordlist(std::vector<TWord> words, int64_t running) : TFakeWordlist(Words(words)), fRunning(running) {
        for (const TWord& w : words) {
            fFreqs.push_back(w.freq);
            fLemma.push_back(w.lemma_forms);
        }
    }
    int32_t CorrectFreq(int32_t row, bool full_lemma_processing) const override {
        return fFreqs.at(row) + (full_lemma_processing ? fLemma.at(row) : 0);
    }
    int64_t CorpusTokens(bool recomputed) override {
        if (!recomputed)
            return fRunning;
        int64_t sum = 0;
        for (int32_t f : fFreqs)
            sum += f;
        return sum;
    }

private:
    static std::vector<UnicodeString> Words(const std::vector<TWord>& words) {
        std::vector<UnicodeString> w;
        for (const TWord& x : words)
            w.push_back(x.w);
        return w;
    }
    std::vector<int32_t> fFreqs, fLemma;
    int64_t fRunning;
};

class CollocateAssociationTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        fList = std::make_unique<TCollocateList>(EntriesClassOf<TCollocateEntry>(), &fDoc, 1);
    }
    // A row: the collocate, its total (the joint frequency by default), its search word's text and
    // an association left from an earlier computation.
    void AddRow(UnicodeStringView w, int32_t total, UnicodeStringView search_word = u"time", float old = 99.0f) {
        TCollocateEntryRec32 r;
        r.w = UnicodeString(w);
        r.total = total;
        r.freqs = {total};
        r.search_word = UnicodeString(search_word);
        r.association = old;
        fList->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(fList.get(), r, false)));
    }
    float Association(int32_t row) const { return fList->Collocate(row)->data.association; }

    TFakeCollocDocument fDoc;
    std::unique_ptr<TCollocateList> fList;
    // "time" 100, "ago" 50 (and 30 of its forms), "long" 20; 10000 running words.
    TFreqWordlist fReference{{{u"ago", 50, 30}, {u"long", 20}, {u"time", 100}}, 10000};
};

TEST_F(CollocateAssociationTest, RowsGetTheMeasureOfTheirCountsOrAreMarkedNotComputable) {
    fDoc.search_words.AddASearchWord(u"time");
    AddRow(u"AGO", 10);
    AddRow(u"LONG", 0);     // joint frequency 0: its old value must go
    AddRow(u"FLIES", 3);    // not in the reference list
    TCollocateRelationshipRequest request;
    request.measure = TMutualInfoProc::Dice;
    const TCollocateRelationshipResult result =
        ComputeCollocateRelationships(fReference, *fList, fDoc.search_words, request);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.corpus_tokens, 10000);
    EXPECT_FLOAT_EQ(Association(0), 2.0f * 10 / (100 + 50));
    EXPECT_EQ(Association(1), NC);
    EXPECT_EQ(Association(2), NC);
    EXPECT_FALSE(fList->Collocate(0)->data.relationship_values.has_value());

    // All six: the array by measure, the association the chosen one; full lemma processing adds
    // the forms of "ago" to its frequency.
    request.all_six = true;
    request.full_lemma_processing = true;
    request.measure = TMutualInfoProc::MI;
    ASSERT_TRUE(ComputeCollocateRelationships(fReference, *fList, fDoc.search_words, request).ok);
    const auto& values = fList->Collocate(0)->data.relationship_values;
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(*values, AllRelationships(10, 100, 80, 10000, {5, 5}));
    EXPECT_EQ(Association(0), (*values)[MeasureIndex(TMutualInfoProc::MI)]);
    EXPECT_FALSE(fList->Collocate(1)->data.relationship_values.has_value()) << "a row not computed has none";
}

TEST_F(CollocateAssociationTest, ASingleWordNodeMissingMarksEveryRowAndAsksNobody) {
    fDoc.search_words.AddASearchWord(u"hour");
    AddRow(u"AGO", 10, u"hour");
    AddRow(u"LONG", 4, u"hour");
    bool asked = false;
    TCollocateRelationshipRequest request;
    request.user_frequency = [&](UnicodeStringView) {
        asked = true;
        return 40;
    };
    EXPECT_FALSE(ComputeCollocateRelationships(fReference, *fList, fDoc.search_words, request).ok);
    EXPECT_FALSE(asked);
    EXPECT_EQ(Association(0), NC);
    EXPECT_EQ(Association(1), NC);
}

TEST_F(CollocateAssociationTest, APhraseNodeTakesTheUsersFrequency) {
    fDoc.search_words.AddASearchWord(u"long time");
    AddRow(u"AGO", 10, u"long time");
    UnicodeString asked_for;
    int32_t answer = 40;
    TCollocateRelationshipRequest request;
    request.measure = TMutualInfoProc::T;
    request.user_frequency = [&](UnicodeStringView phrase) {
        asked_for = UnicodeString(phrase);
        return answer;
    };
    ASSERT_TRUE(ComputeCollocateRelationships(fReference, *fList, fDoc.search_words, request).ok);
    EXPECT_EQ(asked_for, u"long time");
    EXPECT_EQ(Association(0), RelationshipComputation(TMutualInfoProc::T, 10, 40, 50, 10000, {5, 5}));
    answer = 0; // no frequency given
    EXPECT_FALSE(ComputeCollocateRelationships(fReference, *fList, fDoc.search_words, request).ok);
    EXPECT_EQ(Association(0), NC);
}

TEST_F(CollocateAssociationTest, CorpusSizeIsRunningWordsOrRecomputedTokens) {
    fDoc.search_words.AddASearchWord(u"time");
    AddRow(u"AGO", 10);
    TCollocateRelationshipRequest request;
    request.horizons = {2, 3};
    ASSERT_TRUE(ComputeCollocateRelationships(fReference, *fList, fDoc.search_words, request).ok);
    EXPECT_EQ(Association(0), RelationshipComputation(TMutualInfoProc::MI, 10, 100, 50, 10000, {2, 3}));
    request.recompute_tokens = true;
    const TCollocateRelationshipResult result =
        ComputeCollocateRelationships(fReference, *fList, fDoc.search_words, request);
    EXPECT_EQ(result.corpus_tokens, 170);
    EXPECT_EQ(Association(0), RelationshipComputation(TMutualInfoProc::MI, 10, 100, 50, 170, {2, 3}));
}

TEST_F(CollocateAssociationTest, RowsOfAnotherSearchWordLookItUp) {
    fDoc.search_words.AddASearchWord(u"time");
    fDoc.search_words.AddASearchWord(u"long");
    AddRow(u"AGO", 10, u"time");
    AddRow(u"AGO", 6, u"long");
    AddRow(u"AGO", 2, u"hour"); // a node text missing from the list
    TCollocateRelationshipRequest request;
    ASSERT_TRUE(ComputeCollocateRelationships(fReference, *fList, fDoc.search_words, request).ok);
    EXPECT_EQ(Association(0), RelationshipComputation(TMutualInfoProc::MI, 10, 100, 50, 10000, {5, 5}));
    EXPECT_EQ(Association(1), RelationshipComputation(TMutualInfoProc::MI, 6, 20, 50, 10000, {5, 5}));
    EXPECT_EQ(Association(2), NC);
}

// ---- The document's command ---------------------------------------------------------------------

TEST_F(CollocateAssociationTest, TheDocumentSetsItsFlagOnlyOnSuccessAndSaysWhyNot) {
    Choose("one.txt", "A long time ago. Time flies.\n");
    auto doc = NewDocument();
    ChangeConcSettings([](TConcSettingsRec32& s) { s.Setassociation_measure(5); });
    ASSERT_TRUE(Run(*doc, {u"time"}));
    ASSERT_GT(doc->CollocateList()->Count(), 0);
    const UnicodeString file = WriteText("reference.wordlist", "stands for a word list");

    // Missing file: nothing changes but the measure and the joint column.
    EXPECT_FALSE(doc->ComputeCollocateAssociation(file + u"x", 7, false, false, {}));
    EXPECT_FALSE(doc->CollocateAssociationsComputed());
    EXPECT_EQ(doc->preferred_column_for_joint, 7);
    EXPECT_EQ(doc->Settings().association_measure(), 5);
    EXPECT_NE(doc->LastError().find(u"reference.wordlistx"), UnicodeString::npos);

    // A file the loader can't read: the flag stays clear and the loader's reason is given.
    bool readable = false;
    SetReferenceWordlistLoader([&](const TReferenceWordlistRequest& request, UnicodeString& error)
                                   -> std::shared_ptr<TWordlistFace> {
        if (!readable) {
            error = Format(_QBCouldNotReadXY, {request.filename, u"it is cut short"});
            return nullptr;
        }
        return std::make_shared<TFreqWordlist>(
            std::vector<TFreqWordlist::TWord>{{u"ago", 50}, {u"long", 20}, {u"time", 100}}, 10000);
    });
    EXPECT_FALSE(doc->ComputeCollocateAssociation(file, 6, false, false, {}));
    EXPECT_FALSE(doc->CollocateAssociationsComputed());
    EXPECT_NE(doc->LastError().find(u"cut short"), UnicodeString::npos);

    readable = true;
    EXPECT_TRUE(doc->ComputeCollocateAssociation(file, 6, false, false, {})) << UnicodeToUTF8(doc->LastError());
    EXPECT_TRUE(doc->CollocateAssociationsComputed());
    TCollocateList& list = *doc->CollocateList();
    bool saw_value = false, saw_missing = false;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TCollocateEntryRec32& r = list.Collocate(i)->data;
        int32_t grid_row = i + 1;
        const drawgrid_data_rec cell = list.DrawgridDataRec(3, grid_row, 4, true);
        if (r.w == u"FLIES") {
            saw_missing = true;
            EXPECT_EQ(r.association, NC);
            EXPECT_EQ(cell.text, _QBNotComputable);
        } else if (r.w == u"AGO") {
            saw_value = true;
            EXPECT_FLOAT_EQ(r.association, 2.0f * r.total / (100 + 50));
        }
    }
    EXPECT_TRUE(saw_value && saw_missing);
    // Collocates counted again hold no association values.
    ASSERT_TRUE(doc->ComputeCollocates());
    EXPECT_FALSE(doc->CollocateAssociationsComputed());
    SetReferenceWordlistLoader({});
}

TEST_F(CollocateAssociationTest, TheRelationColumnIsEmptyUntilComputedThenNamesItsMeasure) {
    Choose("one.txt", "A long time ago. Time flies.\n");
    auto doc = NewDocument();
    ChangeConcSettings([](TConcSettingsRec32& s) { s.Setassociation_measure(2); }); // Z score
    ASSERT_TRUE(Run(*doc, {u"time"}));
    TCollocateList& list = *doc->CollocateList();
    ASSERT_GT(list.Count(), 0);
    const auto cell = [&](int32_t grid_row) { return list.DrawgridDataRec(3, grid_row, 4, true); };
    // Before any association: the heading as it stands, every cell empty (no 0.000 to read as a score).
    EXPECT_EQ(cell(0).text, _QBRelation);
    for (int32_t row = 1; row <= list.Count(); ++row) {
        EXPECT_EQ(cell(row).kind, kCellText) << row;
        EXPECT_TRUE(cell(row).text.empty()) << row;
    }
    SetReferenceWordlistLoader([](const TReferenceWordlistRequest&, UnicodeString&) -> std::shared_ptr<TWordlistFace> {
        return std::make_shared<TFreqWordlist>(
            std::vector<TFreqWordlist::TWord>{{u"ago", 50}, {u"long", 20}, {u"time", 100}}, 10000);
    });
    const UnicodeString file = WriteText("reference.wordlist", "stands for a word list");
    ASSERT_TRUE(doc->ComputeCollocateAssociation(file, 6, false, false, {}));
    EXPECT_EQ(cell(0).text, u"Z score");
    bool saw_number = false;
    for (int32_t row = 1; row <= list.Count(); ++row)
        saw_number = saw_number || cell(row).kind != kCellText;
    EXPECT_TRUE(saw_number);
    // A caption the user gave stays.
    grid_head_type32 h = list.GridHeadings().GetHeading(3);
    h.caption = u"My score";
    h.Setcaption_changed(true);
    list.GridHeadings().PutHeading(3, h);
    EXPECT_EQ(cell(0).text, u"My score");
    // Counted again, the collocates have no association: empty again.
    ASSERT_TRUE(doc->ComputeCollocates());
    EXPECT_TRUE(cell(1).text.empty());
    SetReferenceWordlistLoader({});
}

} // namespace
} // namespace phrasel::testing

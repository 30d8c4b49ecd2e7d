/*
 * Checks the word lists that the lemmatiser keeps for each tool and list kind: loading them from
 * files, looking words up, walking the entries, listing variants, cancelling a load and clearing.
 * The tests write small list files into a temporary folder, load them through the fixture's Load
 * and compare what lookups and walks give back. The lists and the runtime state (yield hook, stop
 * level) live outside the test objects, so the fixture resets both around each test. A load that
 * fails on its file or is cancelled has to leave the list loaded before it in use, and several
 * tests depend on that.
 */
#include "platform/lemmatiser.h"
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

constexpr TToolType kTool = 1;
constexpr TToolType kOtherTool = 0;
constexpr uint32_t kEnglish = 0x0409;
constexpr uint32_t kFrench = 0x040C;
constexpr uint32_t kTurkish = 0x041F;

// Widens byte by byte, one unit for each char, so it is right for ASCII only. Text with accents is
// written as u"" literals in the tests instead.
UnicodeString U(const std::string& ascii) {
    return UnicodeString(ascii.begin(), ascii.end());
}

// For messages of failed checks: the text with each unit cut to a byte.
std::string Narrow(UnicodeStringView text) {
    return std::string(text.begin(), text.end());
}

bool Contains(const UnicodeString& text, UnicodeStringView part) {
    return text.find(part) != UnicodeString::npos;
}

// The defaulted comparison lets a whole walk be checked against a vector of expected pairs, order
// included.
struct TPair {
    UnicodeString form, head;
    bool operator==(const TPair&) const = default;
};

// Copies the form and head of each visit into strings of its own, so the result does not depend on
// the views once the walk is over.
std::vector<TPair> LemmaWalk(TToolType tool) {
    std::vector<TPair> pairs;
    TraverseLemmasDoing(tool, [&](UnicodeStringView form, bool, UnicodeStringView head, int32_t, int32_t) {
        pairs.push_back({UnicodeString(form), UnicodeString(head)});
    });
    return pairs;
}

// A match list has a walk of its own, while the stop lists share one that takes the kind. The
// branch matters: TraverseStopsDoing asked for lmsMatchList visits nothing, so a match list would
// seem empty.
std::vector<UnicodeString> WordWalk(TToolType tool, int32_t kind) {
    std::vector<UnicodeString> words;
    const TListWordVisitor visit = [&](UnicodeStringView word, bool, int32_t, int32_t) {
        words.emplace_back(word);
    };
    if (kind == lmsMatchList)
        TraverseMatchesDoing(tool, visit);
    else
        TraverseStopsDoing(tool, visit, kind);
    return words;
}

class LemmatiserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ClearAll();
    }
    void TearDown() override {
        ClearAll();
        ResetRuntimeForTests();
    }

    // Goes through both tools and the kinds from 0 up to kLemmatiserListKinds, loaded or not. This
    // relies on ClearOne doing nothing for a list that is not loaded. A test that uses a third
    // tool would have to add it here, or its lists would stay for the next test.
    static void ClearAll() {
        for (const TToolType tool : {kTool, kOtherTool})
            for (int32_t kind = 0; kind < kLemmatiserListKinds; ++kind)
                ClearOne(tool, kind);
    }

    // Writes a file in the test's folder and answers its name.
    UnicodeString Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = fDir / name;
        testing_support::SpitFile(path, bytes);
        // The name passes through U, so the temporary folder's path has to be ASCII as well as the
        // name.
        return U(path.string());
    }

    // Loads without message or progress callbacks. The defaults suit the common case, English
    // rules for kTool, and the report may be left out when a test only needs the result.
    bool Load(const UnicodeString& file, int32_t kind, uint32_t lcid = kEnglish,
              TLemmatiserLoadReport* report = nullptr, TToolType tool = kTool) {
        return LoadedOne(tool, file, kind, nullptr, nullptr, lcid, report);
    }

    // A stop list of `lines` words w0, w1, ..., long enough for a load to yield several times.
    UnicodeString LongStopList(int lines) {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text.append("w").append(std::to_string(i)).append("\n");
        return Write("long.txt", text);
    }

    // fTemp has to stay above fDir: members are initialised in the order of declaration, and fDir
    // is taken from fTemp.
    testing_support::TTempFolder fTemp{"phrasel-lemmatiser"};
    const std::filesystem::path fDir = fTemp.Path();
};

TEST_F(LemmatiserTest, LemmaListFindsFormsAndHeadsWithoutRegardToCase) {
    // Mixes what the format allows: an arrow or tabs between head and forms, a comment after a
    // semicolon, blank lines, and empty items between commas. "Go" on the fifth line adds "going"
    // to the lemma begun as "go", which keeps its first spelling, so the head expected for "Going"
    // is "go".
    const UnicodeString file = Write("lemmas.txt", "; irregular verbs\n"
                                                   "go -> went, gone, goes\n"
                                                   "be\tam\tis\tare\n"
                                                   "\n"
                                                   "Go -> going ; the head again gathers more forms\n"
                                                   "See -> saw,, seen,\n");
    TLemmatiserLoadReport report;
    ASSERT_TRUE(Load(file, lmsLemmaList, kEnglish, &report)) << Narrow(report.fError);
    EXPECT_EQ(report.fProblemCount, 0);

    const struct {
        const char16_t* word;
        bool found;
        const char16_t* head;
    } cases[] = {
        {u"went", true, u"go"}, {u"GONE", true, u"go"}, {u"go", true, u"go"},    {u"Going", true, u"go"},
        {u"is", true, u"be"},   {u"BE", true, u"be"},   {u"seen", true, u"See"}, {u"see", true, u"See"},
        {u"goer", false, u""},  {u"", false, u""},      {u"saw ", false, u""},
    };
    for (const auto& c : cases) {
        // Starts with a marker so that a miss can be seen to leave the caller's head alone; an
        // empty head would hide a lookup that clears it. "saw " with its trailing space is a miss,
        // so words are not trimmed before the lookup.
        UnicodeString head = u"unchanged";
        EXPECT_EQ(FoundInTheList(kTool, c.word, true, lmsLemmaList, &head), c.found) << Narrow(c.word);
        EXPECT_EQ(head, c.found ? UnicodeString(c.head) : UnicodeString(u"unchanged"));
    }
    // Lists of another kind or tool are apart.
    EXPECT_FALSE(FoundInTheList(kTool, u"went", true, lmsStopList));
    EXPECT_FALSE(FoundInTheList(kOtherTool, u"went", true, lmsLemmaList));
}

TEST_F(LemmatiserTest, WordsAreTestedByTheCaseRuleOfTheListsLocale) {
    // UTF-8: "istanbul", "ırmak" (dotless i)
    const UnicodeString file = Write("stops.txt", "istanbul\n\xC4\xB1rmak\n");
    const struct {
        uint32_t lcid;
        const char16_t* word;
        bool found;
    } cases[] =
        {
            {kTurkish, u"\u0130STANBUL", true}, // dotted capital I is the capital of i
            {kTurkish, u"ISTANBUL", false},     // I is the capital of dotless i
            {kTurkish, u"IRMAK", true},         {kTurkish, u"\u0131rmak", true},
            {kEnglish, u"ISTANBUL", true},      {kEnglish, u"\u0130STANBUL", false},
            {kEnglish, u"IRMAK", true}, // dotless i has the capital I everywhere
        };
    // FoundInTheList takes no locale, so the case rule is the one given at load time. Each case
    // therefore loads the same file again under its own locale, replacing the list of the case
    // before.
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(file, lmsStopList, c.lcid));
        EXPECT_EQ(FoundInTheList(kTool, c.word, true, lmsStopList), c.found)
            << std::hex << c.lcid << " " << Narrow(c.word);
    }
}

TEST_F(LemmatiserTest, ReadsEachEncodingOfTheSameList) {
    for (const char* name : {"lemmas_utf8.txt", "lemmas_utf8_bom.txt", "lemmas_utf16le.txt",
                             "lemmas_utf16be.txt", "lemmas_cp1252.txt"}) {
        SCOPED_TRACE(name);
        const UnicodeString file = U(std::string(PHRASEL_FIXTURES_DIR) + "/lemmatiser/" + name);
        TLemmatiserLoadReport report;
        ASSERT_TRUE(Load(file, lmsLemmaList, kFrench, &report));
        EXPECT_EQ(report.fProblemCount, 0);
        const std::vector<TPair> expected = {
            {u"went", u"go"}, {u"gone", u"go"}, {u"suis", u"\u00eatre"}, {u"\u00e9tait", u"\u00eatre"}};
        EXPECT_EQ(LemmaWalk(kTool), expected);
        UnicodeString head;
        EXPECT_TRUE(FoundInTheList(kTool, u"\u00c9TAIT", true, lmsLemmaList, &head));
        EXPECT_EQ(head, u"\u00eatre");
        EXPECT_TRUE(FoundInTheList(kTool, u"\u00catre", true, lmsLemmaList));
    }
}

TEST_F(LemmatiserTest, MissingFileFailsNamingItAndKeepsTheListLoadedBefore) {
    ASSERT_TRUE(Load(Write("stops.txt", "the\n"), lmsStopList));
    const UnicodeString missing = U((fDir / "no-such-list.txt").string());
    TLemmatiserLoadReport report;
    // The load fails before anything is replaced, so "the" is still found afterwards. The error
    // has to carry the file name, since the caller may show nothing else.
    EXPECT_FALSE(Load(missing, lmsStopList, kEnglish, &report));
    EXPECT_TRUE(Contains(report.fError, u"no-such-list.txt")) << Narrow(report.fError);
    EXPECT_TRUE(FoundInTheList(kTool, u"the", true, lmsStopList));
}

TEST_F(LemmatiserTest, FilesWithoutEntriesFailCleanly) {
    // The byte strings with a length beside them need it: the binary one holds a zero byte, at
    // which a plain C string would end after three of its eight bytes.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.txt", ""},
        {"comments.txt", "; nothing but\n;comments\n\n   \n"},
        {"binary.txt", std::string("\x01\x02\x03\x00\x04\n\x05\x06", 8)},
        {"odd-utf16.txt", std::string("\xff\xfe\x01", 3)}, // a mark and half a code unit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const UnicodeString file = Write(c.name, c.bytes);
        TLemmatiserLoadReport report;
        EXPECT_FALSE(Load(file, lmsStopList, kEnglish, &report));
        EXPECT_TRUE(Contains(report.fError, U(c.name)));
        // The walk returns its number of visits. Nothing was loaded before in this test, so 0
        // shows that the failed load left no empty or partial list behind.
        EXPECT_EQ(TraverseStopsDoing(kTool, [](UnicodeStringView, bool, int32_t, int32_t) {}), 0);
    }
}

TEST_F(LemmatiserTest, MalformedLinesAreReportedByFileAndLineAndTheRestLoads) {
    const UnicodeString file = Write("lemmas.txt", "go -> went\n"            // 1
                                                   "just words\n"            // 2 no separator
                                                   "-> gone\n"               // 3 no head
                                                   "be ->  ,\n"              // 4 no forms
                                                   "a -> b -> c\n"           // 5 two arrows
                                                   "x, y -> z\n"             // 6 comma in the head
                                                   "went -> wented\n"        // 7 head is a form of go
                                                   "do -> did, went, done\n" // 8 went belongs to go
                                                   "see -> saw\n"            // 9
                                                   "so -> Went\n"            // 10 no form left: no lemma
                                                   "am -> GO\n");            // 11 a form may not be a head
    TLemmatiserLoadReport report;
    ASSERT_TRUE(Load(file, lmsLemmaList, kEnglish, &report));
    const std::vector<TPair> expected = {
        {u"went", u"go"}, {u"did", u"do"}, {u"done", u"do"}, {u"saw", u"see"}};
    EXPECT_EQ(LemmaWalk(kTool), expected);
    EXPECT_FALSE(FoundInTheList(kTool, u"so", true, lmsLemmaList));
    EXPECT_FALSE(FoundInTheList(kTool, u"am", true, lmsLemmaList));
    ASSERT_EQ(report.fProblemCount, 9);
    ASSERT_EQ(report.fProblems.size(), 9u);
    const int lines[] = {2, 3, 4, 5, 6, 7, 8, 10, 11};
    for (size_t i = 0; i < 9; ++i) {
        const UnicodeString& problem = report.fProblems[i];
        EXPECT_TRUE(Contains(problem, file + u", line " + U(std::to_string(lines[i])) + u": "))
            << Narrow(problem);
    }
    EXPECT_TRUE(Contains(report.fProblems[6], u"\"went\""));
}

TEST_F(LemmatiserTest, ControlCharactersInAWordListLineAreReported) {
    // A tab parts head and forms in a lemma list, but in a list of plain words it is a control
    // character. The second line is dropped whole rather than cut at the tab, and the load still
    // succeeds.
    const UnicodeString file = Write("stops.txt", "the\nword\tcount\nof\n");
    TLemmatiserLoadReport report;
    ASSERT_TRUE(Load(file, lmsStopList, kEnglish, &report));
    EXPECT_EQ(WordWalk(kTool, lmsStopList), (std::vector<UnicodeString>{u"the", u"of"}));
    ASSERT_EQ(report.fProblemCount, 1);
    EXPECT_TRUE(Contains(report.fProblems[0], u", line 2: "));
}

TEST_F(LemmatiserTest, AReportGivesTheFirstProblemsAndCountsThemAll) {
    // The good first line is needed for the load to succeed, as a file without entries fails. The
    // 150 bad lines are more than the report stores: its count goes on to 150 while the stored
    // texts stop at kMaxReportedProblems.
    std::string text = "kept\n";
    for (int i = 0; i < 150; ++i)
        text += "bad\x01line\n";
    TLemmatiserLoadReport report;
    ASSERT_TRUE(Load(Write("stops.txt", text), lmsStopList, kEnglish, &report));
    EXPECT_EQ(report.fProblemCount, 150);
    EXPECT_EQ(report.fProblems.size(), kMaxReportedProblems);
}

TEST_F(LemmatiserTest, WalksVisitEveryEntryOnceInListOrder) {
    ASSERT_TRUE(Load(Write("lemmas.txt", "go -> went, gone\n"
                                         "be -> is, IS, be\n" // a repeated form and the head itself
                                         "GO -> goes, Went\n"),
                     lmsLemmaList));
    std::vector<TPair> pairs;
    std::vector<int32_t> indexes;
    const int32_t calls =
        TraverseLemmasDoing(kTool, [&](UnicodeStringView form, bool unicode, UnicodeStringView head,
                                       int32_t total, int32_t index) {
            EXPECT_TRUE(unicode);
            EXPECT_EQ(total, 4);
            pairs.push_back({UnicodeString(form), UnicodeString(head)});
            indexes.push_back(index);
        });
    EXPECT_EQ(calls, 4);
    // Six of the listed forms come down to four or fewer per rule: "IS" repeats "is", "be" is its
    // own head and "Went" is already under "go". "goes" comes before "is" although its line is
    // later, because the walk goes lemma by lemma and "GO" adds to the first one.
    const std::vector<TPair> expected = {
        {u"went", u"go"}, {u"gone", u"go"}, {u"goes", u"go"}, {u"is", u"be"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1, 2, 3}));

    // "the" is dropped as a repeat of "The", whose spelling stays. The stars and "#1" come back as
    // written.
    ASSERT_TRUE(Load(Write("match.txt", "*ing\nun*\nThe\n*ab*\nthe\n#1\n"), lmsMatchList));
    EXPECT_EQ(WordWalk(kTool, lmsMatchList),
              (std::vector<UnicodeString>{u"*ing", u"un*", u"The", u"*ab*", u"#1"}));

    ASSERT_TRUE(Load(Write("stop2.txt", "of\nOF\nand\n"), lmsSecondStopList));
    EXPECT_EQ(WordWalk(kTool, lmsSecondStopList), (std::vector<UnicodeString>{u"of", u"and"}));
    EXPECT_TRUE(WordWalk(kTool, lmsStopList).empty());
    EXPECT_EQ(TraverseStopsDoing(
                  kTool, [](UnicodeStringView, bool, int32_t, int32_t) {}, lmsMatchList),
              0);
}

TEST_F(LemmatiserTest, AWalkKeepsItsListWhenAVisitorClearsOrReloadsIt) {
    ASSERT_TRUE(Load(Write("stops.txt", "a\nb\nc\n"), lmsStopList));
    const UnicodeString other = Write("other.txt", "x\n");
    std::vector<UnicodeString> seen;
    // The list is cleared in the first visit and replaced in the second, yet the walk goes on over
    // the three words it began with. A walk begun afterwards sees the new list.
    TraverseStopsDoing(kTool, [&](UnicodeStringView word, bool, int32_t, int32_t index) {
        if (index == 0)
            ClearOne(kTool, lmsStopList);
        if (index == 1) {
            EXPECT_TRUE(Load(other, lmsStopList));
        }
        // The word is copied after the clear or reload above, so its view has to stay valid
        // through them, for as long as the visit lasts.
        seen.emplace_back(word);
    });
    EXPECT_EQ(seen, (std::vector<UnicodeString>{u"a", u"b", u"c"}));
    EXPECT_EQ(WordWalk(kTool, lmsStopList), (std::vector<UnicodeString>{u"x"}));
}

TEST_F(LemmatiserTest, ClearUnloadsOneListOnly) {
    // The same word goes into two kinds of one tool and into one kind of another tool, so a clear
    // that reached too far would show in either direction.
    const UnicodeString stops = Write("stops.txt", "the\n");
    ASSERT_TRUE(Load(stops, lmsStopList));
    ASSERT_TRUE(Load(stops, lmsMatchList));
    ASSERT_TRUE(Load(stops, lmsStopList, kEnglish, nullptr, kOtherTool));
    ClearOne(kTool, lmsStopList);
    EXPECT_FALSE(FoundInTheList(kTool, u"the", true, lmsStopList));
    EXPECT_TRUE(WordWalk(kTool, lmsStopList).empty());
    EXPECT_TRUE(FoundInTheList(kTool, u"the", true, lmsMatchList));
    EXPECT_TRUE(FoundInTheList(kOtherTool, u"the", true, lmsStopList));
    ClearOne(kTool, lmsStopList); // clearing what is not loaded does nothing
}

TEST_F(LemmatiserTest, ACancelledLoadLeavesThePreviousListAsItWas) {
    const UnicodeString previous = Write("previous.txt", "old\n");
    const UnicodeString big = LongStopList(5000);
    // Three ways to stop a load from within it. Clearing differs from the others in that it also
    // takes away the list loaded before, so nothing is left afterwards.
    const struct {
        const char* name;
        std::function<void()> during_load; // run by the yield hook
        bool previous_stays;
    } cases[] = {
        {"cancel", [] { CancelOne(kTool); }, true},
        {"stop level raised", [] { SetPanicMode(2); }, true},
        {"cleared", [] { ClearOne(kTool, lmsStopList); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRuntimeForTests();
        ASSERT_TRUE(Load(previous, lmsStopList));
        int yields = 0;
        // Acts at the second yield, when the load is under way. The hook refers to the counter of
        // this pass, so it must be gone before the next pass loads; the runtime is reset at the
        // top of the loop for that.
        SetYieldHook([&] {
            if (++yields == 2)
                c.during_load();
        });
        TLemmatiserLoadReport report;
        EXPECT_FALSE(Load(big, lmsStopList, kEnglish, &report));
        EXPECT_EQ(yields, 2); // it stopped at once
        EXPECT_TRUE(Contains(report.fError, u"long.txt"));
        // "w1" stands near the start of the big file, so a list put in use half read would contain
        // it.
        EXPECT_FALSE(FoundInTheList(kTool, u"w1", true, lmsStopList));
        EXPECT_EQ(FoundInTheList(kTool, u"old", true, lmsStopList), c.previous_stays);
        EXPECT_EQ(WordWalk(kTool, lmsStopList).size(), c.previous_stays ? 1u : 0u);
    }
}

TEST_F(LemmatiserTest, LoadCancelledFromItsProgressCallbackButNotByAnOldStopLevelOrAnotherTool) {
    const UnicodeString big = LongStopList(5000);
    int32_t lines = 0;
    UnicodeString message;
    std::vector<int32_t> progress;
    EXPECT_FALSE(LoadedOne(
        kTool, big, lmsStopList,
        [&](int32_t n, UnicodeStringView m) {
            lines = n;
            message = m;
        },
        [&](int32_t done) {
            progress.push_back(done);
            if (done >= 2048)
                CancelOne(kTool);
        },
        kEnglish));
    // The message callback gets the number of lines, 5000 for w0 to w4999, so the final line feed
    // does not count as one more. Progress comes after each 1024 lines; the cancel at 2048 takes
    // effect before 3072 would be reported.
    EXPECT_EQ(lines, 5000);
    EXPECT_EQ(message, big);
    EXPECT_EQ(progress, (std::vector<int32_t>{1024, 2048}));

    SetPanicMode(1); // left over from a stopped run: it does not stop a load begun after it
    SetYieldHook([] { CancelOne(kOtherTool); });
    EXPECT_TRUE(Load(big, lmsStopList));
    // The last word of the file is found, so the load ran to its end in spite of the old stop
    // level and the other tool's cancels.
    EXPECT_TRUE(FoundInTheList(kTool, u"W4999", true, lmsStopList));
}

TEST_F(LemmatiserTest, VariantsOfALemma) {
    ASSERT_TRUE(Load(Write("lemmas.txt", "go -> went, gone, goes\nbe -> is\n"), lmsLemmaList));
    // The variants are the head, then the forms in list order, without the word asked for: "GONE"
    // gives go, went, goes. A word in no lemma gives none, and the joined text is then empty.
    const struct {
        const char16_t* word;
        std::vector<UnicodeString> variants;
    } cases[] = {
        {u"go", {u"went", u"gone", u"goes"}},
        {u"GONE", {u"go", u"went", u"goes"}},
        {u"is", {u"be"}},
        {u"going", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LemmaVariants(kTool, c.word), c.variants);
    EXPECT_EQ(LemmaVariantsOf(kTool, u"went", u"\t"), u"go\tgone\tgoes");
    EXPECT_EQ(LemmaVariantsOf(kTool, u"going", u"\t"), u"");
    EXPECT_EQ(LemmaVariantsOf(kOtherTool, u"went", u"\t"), u"");
}

TEST_F(LemmatiserTest, UnknownKindIsRefused) {
    const UnicodeString stops = Write("stops.txt", "the\n");
    TLemmatiserLoadReport report;
    // A kind that does not exist is refused with an error text, though the file itself is good.
    // The second call passes no report, so failing must work without one.
    EXPECT_FALSE(Load(stops, 4, kEnglish, &report));
    EXPECT_FALSE(report.fError.empty());
    EXPECT_FALSE(Load(stops, -1));
}

} // namespace
} // namespace phrasel

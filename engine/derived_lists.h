#pragma once
// The one way every list derived from the concordance lines (collocates, patterns, clusters, plot,
// timeline) is computed: the list is emptied but keeps its headings, takes the line list's Unicode
// flag and names its work in the short progress text; the undeleted lines are walked in row order
// while the stop level is below 2, with the overall percentage every 256 lines and a yield before
// each line; then what was counted is turned into rows. A list type supplies only its own steps.
//
// The work-done flag of the list (the document's, saying the list holds a result and is saved) is
// cleared at the start and set only when the walk went through every line and the rows were made:
// a stop in the middle or an exception leaves it clear. The finishing step runs in every case, so
// that what was counted before a stop or a failure still becomes rows; an exception then goes on to
// the caller. The short progress text is cleared at the end, however it ends.
//
// Lists counted from the words of the lines as ids (TDerivedListCounting: collocates, clusters,
// patterns) can share one walk and one TDerivedWordIds (ComputeDerivedListsTogether, the
// post-pass), each list keeping its own flag, finish and rows.

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "framework/run_counter.h"
#include "platform/large_tables.h"
#include "platform/types.h"

namespace phrasel {

class TQBBaseList;
class TConcordanceList;
class TConcordanceEntry;
struct TPhraselEntryRec;
struct drawgrid_data_rec;

// Lines between two reports of the overall percentage.
inline constexpr int32_t kDerivedListProgressLines = 256;

struct TDerivedListSteps {
    // After the list was emptied and given the Unicode flag, before the first line (headings that
    // depend on the settings, counting trees); may be empty.
    std::function<void()> prepare;
    // One undeleted line, with its row in the line list.
    std::function<void(const TPhraselEntryRec& line, int32_t row)> count_line;
    // Turns what was counted into rows (sorting them); runs also after a stop or an exception.
    std::function<void()> finish;
    // count_line reads the words of L5 .. R5 in each line's text (the walk then asks for the
    // memory of those texts a few lines ahead).
    bool words_of_lines = false;
};

// Computes list from lines with steps (see above). True when every line was walked and the rows
// made; work_done says the same.
bool ComputeDerivedList(TQBBaseList& list, TConcordanceList& lines, UnicodeStringView work_name,
                        bool& work_done, const TDerivedListSteps& steps);

// The words of the lines as the derived lists count them: cut at their position codes
// (TConcordanceList::WordViewAtPosition), case-folded one by one by the mapping that keeps the
// length of a text unless case counts (the word a folded copy of the whole line would give), and,
// with the document's lemma list, a form found in it replaced by its head (spelt as the list holds
// its words and folded the same way) everywhere but at the node.
class TDerivedLineWords {
public:
    TDerivedLineWords(const TConcordanceList& lines, bool case_sensitive, uint32_t lcid, bool using_lemmas);

    // The line whose words at the codes lowest .. highest come next (it must outlive the calls of
    // Word). Of a line held in 8-bit form only the characters around those words are widened.
    void SetLine(const TPhraselEntryRec& line, int32_t lowest, int32_t highest);
    // The word at position code p of the line; empty when there is none. The view holds until the
    // next call. is_lemma (when given) says whether the lemma list holds the word.
    UnicodeStringView Word(int32_t p, bool* is_lemma = nullptr);
    // The two steps of Word: the word at p as cut from the line (a view of the line's characters,
    // holding until the next SetLine), and a word so cut as counted at the node (at_node) or
    // elsewhere. Form's view holds until its next call.
    UnicodeStringView Cut(int32_t p) const;
    UnicodeStringView Form(UnicodeStringView cut, bool at_node, bool* is_lemma = nullptr);
    // Only with the lemma list may a cut word's form differ at the node and elsewhere.
    bool UsingLemmas() const { return fUsingLemmas; }

private:
    const TConcordanceList& fLines;
    const TPhraselEntryRec* fLine = nullptr;
    UnicodeStringView fText;
    // The line's characters where they were widened (elsewhere, what an earlier line left).
    UnicodeString fBuffer;
    UnicodeString fFolded;
    UnicodeString fHead;
    bool fCaseSensitive;
    uint32_t fLCID;
    bool fUsingLemmas;
};

// The words of the lines as numbers: each distinct word as TDerivedLineWords gives it (cut, folded,
// a lemma form replaced by its head away from the node) gets an id, in the order first met, and
// the words of a line are taken once into an array of ids by position. A form is looked up by its
// characters as cut from the line, so that folding and the lemma list are consulted once per
// distinct form and position kind (node or not), not once per occurrence. The ids stand for texts
// that are never empty; Text gives them back.
class TDerivedWordIds {
public:
    TDerivedWordIds(const TConcordanceList& lines, bool case_sensitive, uint32_t lcid, bool using_lemmas);

    // Takes the words of line at the codes lowest .. highest (at most kMaxCodes of them; the line
    // must outlive the calls of WordId).
    void SetLine(const TPhraselEntryRec& line, int32_t lowest, int32_t highest);
    // The line to be set next, cut at its codes a line ahead, with the memory of its forms' slots
    // asked for, so that the look-ups of SetLine find them at hand (a hint: nothing is counted,
    // and nothing is prepared where SetLine would fail). The line must not change before it is
    // set; a line set meanwhile other than the one prepared drops it.
    void PrepareLine(const TPhraselEntryRec& line, int32_t lowest, int32_t highest) noexcept;
    // Sets line as SetLine does from what PrepareLine cut of it, at the codes given there; False
    // (nothing set) when line is not the one prepared.
    bool SetPreparedLine(const TPhraselEntryRec& line);
    // The id of the word at code p of the line last set (lowest <= p <= highest), -1 when there is
    // none; is_lemma (when given) as TDerivedLineWords::Word says it.
    int32_t WordId(int32_t p, bool* is_lemma = nullptr) const {
        const TWordAt& w = fLineWords[static_cast<size_t>(p - fLowest)];
        if (is_lemma)
            *is_lemma = w.is_lemma;
        return w.id;
    }
    // The codes of the line last set (none when Lowest() > Highest()).
    int32_t Lowest() const { return fLowest; }
    int32_t Highest() const { return fLowest + static_cast<int32_t>(fLineWords.size()) - 1; }
    UnicodeStringView Text(int32_t id) const { return fTexts.Text(id); }
    // The ids given so far (0 .. Size() - 1).
    size_t Size() const { return fTexts.Size(); }

    // For words taken elsewhere (another TDerivedWordIds, on another thread): the id of a word's
    // text, given in the order first asked for as SetLine gives them; and a line's ids at the
    // codes lowest .. lowest + ids.size() - 1 (-1 where there is no word), set as SetLine sets
    // them. Not for lists with the lemma list (no word is marked as in it).
    int32_t IdOfText(UnicodeStringView text) { return fTexts.Count(text); }
    // The same with the text's hash (TextHash) worked out beforehand, perhaps on another thread;
    // and a hint of the memory that looking it up will touch first.
    int32_t IdOfText(UnicodeStringView text, uint64_t hash) { return fTexts.Count(text, 0, hash); }
    void PrefetchText(uint64_t hash) const { fTexts.PrefetchSlot(hash); }
    static uint64_t TextHash(UnicodeStringView text) { return TTextCounter::HashOf(text); }
    // The id of a text given before, -1 when none was (only reads: may run on several threads);
    // also with its hash (TextHash), and the hints of the memory such a look-up touches, each
    // step once the one before is at hand: the slot (PrefetchText), the entry, the characters.
    int32_t FindText(UnicodeStringView text) const { return fTexts.Find(text); }
    int32_t FindText(UnicodeStringView text, uint64_t hash) const { return fTexts.Find(text, hash); }
    void PrefetchTextEntry(uint64_t hash) const { fTexts.PrefetchEntry(hash); }
    void PrefetchTextUnits(uint64_t hash) const { fTexts.PrefetchUnits(hash); }
    void SetLineIds(int32_t lowest, std::span<const int32_t> ids);

    // The codes a line may have: 0 .. 101 (kSpanLowest .. kSpanHighest).
    static constexpr int32_t kMaxCodes = 102;

private:
    struct TWordAt {
        int32_t id;
        bool is_lemma;
    };
    // The forms as cut, in an open-addressing table (at most three quarters full: the longer
    // probes do not show beside the misses, and many counts of forms fit in half the slots) whose
    // slot holds what a form stands for beside its characters (up to kInlineUnits of them,
    // zero-padded; a longer form's lie in fLongForms, the slot holding their offset), so that a
    // form met before costs one look-up in one slot.
    static constexpr size_t kInlineUnits = 8;
    static constexpr uint32_t kLemmaBit = 0x80000000u;
    struct TFormSlot {
        uint32_t tag = 0;    // the low 32 bits of the form's hash
        uint32_t length = 0; // the form's units, kLemmaBit set when the lemma list holds it; 0 empty
        int32_t at_node = -1;
        int32_t elsewhere = -1;
        char16_t units[kInlineUnits] = {};
    };
    static_assert(sizeof(TFormSlot) == 32);
    // A form of the line being looked up: its hash, its characters (a view of the line's, and the
    // first kInlineUnits zero-padded) and its position code.
    struct TCut {
        uint64_t hash;
        UnicodeStringView text;
        char16_t units[kInlineUnits];
        int32_t p;
    };
    static void PrepareCut(TCut& cut);
    // The forms of a line as cut, the first count of cuts (each written whole by CutLine, so that
    // nothing is cleared first).
    struct TLineCuts {
        std::array<TCut, kMaxCodes> cuts;
        size_t count = 0;
    };
    // Cuts the line words holds at lowest .. highest into cuts, with their slots hinted.
    void CutLine(const TDerivedLineWords& words, int32_t lowest, int32_t highest, TLineCuts& cuts) const;
    // Looks up the cuts of the line at lowest .. highest, fWords[fCurrent] (and fCuts[fCurrent])
    // holding it.
    void LookUpLine(int32_t lowest, int32_t highest);
    bool SameForm(const TFormSlot& slot, const TCut& cut) const;
    const TFormSlot& LookUp(const TCut& cut);
    // A form not in the table, put in the empty slot at.
    const TFormSlot& AddForm(const TCut& cut, size_t at);
    void GrowSlots();

    // The line set (fWords[fCurrent]) and the line prepared (the other), with their cuts.
    TDerivedLineWords fWords[2];
    TLineCuts fCuts[2];
    size_t fCurrent = 0;
    const TPhraselEntryRec* fPrepared = nullptr;
    int32_t fPreparedLowest = 0;
    int32_t fPreparedHighest = -1;
    // Looked up at random places: its pages are large ones where the system gives them.
    std::vector<TFormSlot, TLargeTableAllocator<TFormSlot>> fSlots;
    size_t fFormsHeld = 0;
    UnicodeString fLongForms;
    TTextCounter fTexts;
    int32_t fLowest = 0;
    std::vector<TWordAt> fLineWords;
};

// How the words of the lines are taken as ids (TDerivedWordIds): lists that take them alike can
// share one TDerivedWordIds.
struct TDerivedWordsSettings {
    bool case_sensitive = false;
    uint32_t lcid = 0;
    bool using_lemmas = false;

    bool operator==(const TDerivedWordsSettings&) const = default;
};

// The codes of a line whose words a list reads, lowest .. highest (none when lowest > highest).
struct TDerivedCodes {
    int32_t lowest = 0;
    int32_t highest = -1;
};

// What one list counts of a stretch of the lines on a thread of its own, with word ids of its own
// (TDerivedListCounting::MakePart): it reads nothing that the walk's thread changes meanwhile.
class TDerivedListPart {
public:
    virtual ~TDerivedListPart() = default;
    // Counts line, whose words at the list's CodesOf(line) words holds.
    virtual void CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) = 0;
};

// A list counted from the words of the lines as ids, in the steps of the frame above, so that
// several such lists can be counted in one walk of the lines from one TDerivedWordIds. A line
// without text has no words and is not handed to CountLine.
class TDerivedListCounting {
public:
    TDerivedListCounting(TQBBaseList& list, UnicodeStringView work_name, bool& work_done)
        : fList(list), fWorkName(work_name), fWorkDone(work_done) {}
    virtual ~TDerivedListCounting() = default;
    TDerivedListCounting(const TDerivedListCounting&) = delete;
    TDerivedListCounting& operator=(const TDerivedListCounting&) = delete;

    virtual TDerivedWordsSettings WordsSettings() const = 0;
    // The steps of TDerivedListSteps; words is the TDerivedWordIds the lines' words come from (it
    // holds until Finish calls words_done). Prepare sets up the counting only and leaves the list
    // as it is; PrepareList, called after the list was emptied and before Prepare, or (in a walk
    // begun while the lines are still being made, TDerivedListsWalk) only once the walk's result
    // is wanted, sets up what the list itself shows (its headings).
    virtual void PrepareList() {}
    virtual void Prepare(const TDerivedWordIds& words) = 0;
    // The codes of line whose words CountLine reads (after Prepare).
    virtual TDerivedCodes CodesOf(const TPhraselEntryRec& line) const = 0;
    // Codes that hold CodesOf(line) of every line (after Prepare): a shared walk need not work a
    // line's codes out for a list whose bounds the other lists' codes hold.
    virtual TDerivedCodes CodesAtMost() const { return {0, TDerivedWordIds::kMaxCodes - 1}; }
    // Hints the memory that counting the line whose words words holds will touch (a hint only);
    // every list of a walk is asked before the first counts the line, so that the misses overlap.
    virtual void HintLine(const TDerivedWordIds& /*words*/) const {}
    // Counts line, whose words at CodesOf(line) (and perhaps others) words holds.
    virtual void CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) = 0;
    // Called once the walk of a shared walk has ended (through every line, stopped or failed),
    // before the first list is finished: a list may then go on with what it counted on a thread of
    // its own while the lists before it are finished. Not called when a list is computed alone.
    virtual void WalkEnded() {}
    // Whether, since WalkEnded, the list goes on with what it counted on a thread of its own until
    // its finish takes the result (the walk's thread is free meanwhile).
    virtual bool GoesOnAlone() const { return false; }
    // The walk in stretches (with several run threads, many lines in text order and no lemma
    // list): a part that counts a stretch of the lines, every text of which lies in that stretch,
    // on a thread of its own from the word ids of words (which outlives it); made after Prepare,
    // on the walk's thread. None: the list is counted in one walk only.
    virtual std::unique_ptr<TDerivedListPart> MakePart(const TDerivedWordIds& /*words*/) const { return nullptr; }
    // Adds what part counted (the stretch after every line counted so far, words the part's ids,
    // ids the id in the walk's words of each) as if this list had counted those lines itself, in
    // their order: the lists come out as one walk makes them. Before WalkEnded.
    virtual void MergePart(TDerivedListPart& /*part*/, const TDerivedWordIds& /*words*/,
                           std::span<const int32_t> /*ids*/) {}
    // Runs also after a stop or an exception, and when Prepare did not run or failed. Calls
    // words_done once it reads the words no more, before it makes its rows, so that the words'
    // memory can go first when no other list needs them.
    virtual void Finish(const std::function<void()>& words_done) = 0;

    TQBBaseList& List() const { return fList; }
    UnicodeStringView WorkName() const { return fWorkName; }
    bool& WorkDone() const { return fWorkDone; }

private:
    TQBBaseList& fList;
    UnicodeStringView fWorkName;
    bool& fWorkDone;
};

// Computes one list alone (ComputeDerivedList) with a TDerivedWordIds of its own.
bool ComputeDerivedList(TDerivedListCounting& counting, TConcordanceList& lines);

// Computes lists in one walk of the lines when they all take their words alike, each as it would
// be alone but for the walk: every list is emptied, given the Unicode flag and its work-done flag
// cleared, then each is prepared in turn; each undeleted line with text has its words taken once,
// at the codes every list reads, and is counted by each list in their order; the percentage is
// that of the walk, walk_name the short progress text. Every list is told the walk ended
// (WalkEnded), then each list is finished in its order,
// its own name the short progress text meanwhile, and its work-done flag set as alone (the walk
// went through every line, and no stop came before its finish ended). finished(i) is called after
// the finish of list i (for timings). On an exception every list is still finished, none set done,
// and the first exception goes on. Lists that take their words differently are computed one after
// another (ComputeDerivedList), finished(i) after each. The bars and the short text are cleared at
// the end.
//
// meanwhile (when given) is other work of the caller's thread: it runs once, after every list was
// finished, or, when the last list goes on alone (GoesOnAlone), before that list's finish, so that
// the two overlap (a stop during it then also leaves that list unfinished). It does not run after
// a failure of the walk or of a finish before it; its own failure goes on once every list was
// finished (a list's failure first), without changing any list's work-done flag.
void ComputeDerivedListsTogether(std::span<TDerivedListCounting* const> lists, TConcordanceList& lines,
                                 UnicodeStringView walk_name, const std::function<void(size_t)>& finished,
                                 const std::function<void()>& meanwhile = {});

// The shared walk of ComputeDerivedListsTogether begun while the lines are still being added at
// the end of the list: the lines there are counted ahead (WalkWhile, in row order, with no yield
// and no progress shown), the rest when the walk is completed (Complete), which then ends as
// ComputeDerivedListsTogether does. The lists take their words alike. Made (the counting prepared,
// the lists themselves left as they are) once the lines that the lists look at when prepared are
// there: a list that is prepared differently for more lines may only choose another way of
// counting, not another result. The lines walked ahead must not change or go before Complete;
// whoever adds the lines makes sure of that, or drops the walk (which leaves the lists as they
// were) and computes the lists anew.
//
// Made with own_thread, the walk ahead goes on a thread of its own, so that it goes on while the
// caller adds lines too: WalkWhile hands it the records of the lines added since (it never reads
// the list, which grows meanwhile) and returns at once, whatever go_on says; Complete ends it after
// the lines it is at and walks the rest. Whoever adds the lines holds it (HoldWalkAhead) before
// anything changes the lines already there (the lines going to UTF-16); the next WalkWhile lets it
// go on.
class TDerivedListsWalk {
public:
    TDerivedListsWalk(std::span<TDerivedListCounting* const> lists, TConcordanceList& lines, bool own_thread = false);
    ~TDerivedListsWalk();
    TDerivedListsWalk(const TDerivedListsWalk&) = delete;
    TDerivedListsWalk& operator=(const TDerivedListsWalk&) = delete;

    // Counts the lines from the row reached on the calling thread, a few hundred at a time while
    // go_on says so (when given), up to the lines there are. A failure (or a stop asked for) ends
    // the walk ahead: Failed. (The words are taken on this thread: helpers taking them while
    // the texts are read would only take the cores of the threads that read them.)
    void WalkWhile(const std::function<bool()>& go_on = {});
    // The row reached (not with a thread of its own).
    int32_t Reached() const { return fReached; }
    bool Failed() const { return fFailed || fThreadFailed.load(std::memory_order_relaxed); }
    // Waits until the walk's own thread counts no line (it counts none until the next WalkWhile).
    void HoldWalkAhead();
    // Ends the walk's own thread after the lines it is at: before the lists go.
    void EndWalkAhead();
    // Every list emptied, given the Unicode flag and its work-done flag cleared, PrepareList for
    // each, the lines from the row reached walked as the shared walk walks them (their yields and
    // percentages), then the lists told the walk ended and finished as ComputeDerivedListsTogether
    // says. False, with the lists emptied only, when the walk can't give the lists of one walk
    // begun now (it failed ahead, or the lines were in text order when it was made and are no
    // longer, or the reverse: the collocates count by that); the caller then computes them anew.
    bool Complete(UnicodeStringView walk_name, const std::function<void(size_t)>& finished,
                  const std::function<void()>& meanwhile);

private:
    struct TWalkThread;
    void NoteRow(int32_t row);
    void TrackTextOrder(const TPhraselEntryRec& line);
    // The line of row (its record) counted as the walk counts it; next, the record of the line
    // counted after it when nothing may change that line before (else null), is cut meanwhile.
    void WalkLine(int32_t row, const TConcordanceEntry* entry, const TConcordanceEntry* next);
    // The walk's own thread: counts the lines handed to it, a few hundred at a time.
    void WalkOnThread();

    std::span<TDerivedListCounting* const> fLists;
    TConcordanceList& fLines;
    TDerivedWordsSettings fHow;
    std::unique_ptr<TDerivedWordIds> fWords;
    int32_t fReached = 0;
    bool fFailed = false;
    // The undeleted lines walked are in text order, and were so up to the lines there when the
    // walk was made (as LinesInTextOrder of the collocates).
    int32_t fRowsAtStart = 0;
    int32_t fLastText = INT32_MIN;
    bool fInTextOrder = true;
    bool fInTextOrderAtStart = true;
    bool fAtStartNoted = false;
    // The walk's own thread, when it has one; a failure there (read at any time).
    bool fOwnThread = false;
    std::unique_ptr<TWalkThread> fThread;
    std::atomic<bool> fThreadFailed{false};
};

// The fewest lines a stretch of the walk in stretches has (tests: fewer, so that a few thousand
// lines are walked in stretches); 0 goes back to the default.
void SetLinesPerWalkStretchForTests(int64_t lines);

// Four characters of text from at on, packed so that the integers compare as the characters do
// (a text that ends sooner gives 0s, which compare as its being shorter does).
inline uint64_t HeadOfText(UnicodeStringView text, size_t at) {
    uint64_t head = 0;
    for (size_t k = at; k < at + 4; ++k)
        head = head << 16 | (k < text.size() ? text[k] : 0);
    return head;
}

// The characters of a word (a surrogate pair counts once).
int32_t WordCharacters(UnicodeStringView w);

} // namespace phrasel

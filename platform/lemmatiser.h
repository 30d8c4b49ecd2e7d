#pragma once
// The lemmatiser: lemma, match and stop lists loaded from plain text files, held per tool and
// kind, and applied by the result lists. A lemma list joins forms under a head word ("go -> went,
// gone"); a match list holds words or wildcard patterns to find; a stop list holds words to leave
// out. Words are tested without regard to case, by the case rule of the list's locale.
//
// A load builds the whole list aside and puts it in place only when it succeeds: a failed or
// cancelled load leaves whatever was loaded before. A walk keeps the list it started with, so a
// list cleared or replaced from a visitor (through the yield hook) does not disturb it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace phrasel {

// The kinds of list, by the numbers that the settings and the shell use.
enum TLemmaMatchStopKind : int32_t {
    lmsLemmaList = 0,
    lmsMatchList = 1,
    lmsStopList = 2,
    lmsSecondStopList = 3,
};
inline constexpr int32_t kLemmatiserListKinds = 4;

// The most problems a report gives one by one; fProblemCount counts them all.
inline constexpr size_t kMaxReportedProblems = 100;

// What a load says beyond its answer.
struct TLemmatiserLoadReport {
    // Why the list did not load, naming the file; empty when it loaded.
    UnicodeString fError;
    // What was passed over (a malformed line, or a word that belongs to another lemma), as
    // "<file>, line <n>: <problem>": the first kMaxReportedProblems.
    std::vector<UnicodeString> fProblems;
    // How many problems were found in all.
    int32_t fProblemCount = 0;
};

// Told once before the lines are read: how many lines the file has, and its name.
using TLemmatiserLinesCallback = std::function<void(int32_t lines, UnicodeStringView message)>;
// Told every so many lines: how many lines have been read. May cancel the load (CancelOne).
using TLemmatiserProgressCallback = std::function<void(int32_t lines_done)>;

// One pair of a lemma list: a form and its head, whether the form is UTF-16 (always: the lists
// hold UTF-16), the number of pairs and the running index of this pair from 0. The texts are
// valid during the call.
using TLemmaPairVisitor = std::function<void(UnicodeStringView form, bool unicode, UnicodeStringView head,
                                             int32_t total, int32_t index)>;
// One word of a match or stop list, with the same flag, number and index.
using TListWordVisitor =
    std::function<void(UnicodeStringView word, bool unicode, int32_t total, int32_t index)>;

// Loads list `kind` (0 lemmas, 1 matches, 2 and 3 stop lists) of `tool` from a UTF-8 or UTF-16
// file (8-bit text in the code page of `lcid`); words are then tested by the case rule of `lcid`.
// Malformed lines are passed over and reported; the rest loads. The load yields every so many
// lines and is cancelled by CancelOne or ClearOne for this list, or when the stop level rises
// above the level in force at its start. True when the list is in place; on failure (no file,
// unreadable, no entry, cancelled) the list loaded before stays, and report->fError says why.
bool LoadedOne(TToolType tool, UnicodeStringView filename, int32_t kind,
               const TLemmatiserLinesCallback& on_lines, const TLemmatiserProgressCallback& on_progress,
               uint32_t lcid, TLemmatiserLoadReport* report = nullptr);

// Cancels every load of `tool` that is running (from inside its callbacks or the yield hook).
void CancelOne(TToolType tool);
// Unloads list `kind` of `tool`, cancelling a load of it that is running.
void ClearOne(TToolType tool, int32_t kind);

// True when `word` is in list `kind` of `tool`. For the lemma list a head or a form is found and
// *lemma_head becomes the head as the list spells it. `unicode` is the caller's list flag: the
// word always comes as UTF-16, so the test is the same either way.
bool FoundInTheList(TToolType tool, UnicodeStringView word, bool unicode, int32_t kind,
                    UnicodeString* lemma_head = nullptr);

// The other words of the lemma that `word` (a head or a form) belongs to: the head, then the forms,
// leaving out the word itself; empty when it is in no lemma.
std::vector<UnicodeString> LemmaVariants(TToolType tool, UnicodeStringView word);
// The same joined by `separator` (the wizard asks with a tab).
UnicodeString LemmaVariantsOf(TToolType tool, UnicodeStringView word, UnicodeStringView separator);

// Walk the lemma pairs, the match words or the stop words (list 2, or 3) of `tool` in the list's
// order (docs/formats.md), one visitor call per entry; answer the number of calls (0 when the
// list is not loaded).
int32_t TraverseLemmasDoing(TToolType tool, const TLemmaPairVisitor& visitor);
int32_t TraverseMatchesDoing(TToolType tool, const TListWordVisitor& visitor);
int32_t TraverseStopsDoing(TToolType tool, const TListWordVisitor& visitor, int32_t kind = lmsStopList);

} // namespace phrasel

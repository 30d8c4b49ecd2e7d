#include "platform/lemmatiser.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

// A list file larger than this is not a word list.
constexpr int64_t kMaxListFileSize = int64_t{256} * 1024 * 1024;
// A load reports progress, yields and tests for a cancel every so many lines.
constexpr int32_t kLinesPerStep = 1024;

// Case folding by a locale: the full upper-case mapping. ASCII words go through a table made from
// that mapping (one unit for one unit in every locale, the Turkish dotted capital I included), so
// that the usual lookup allocates nothing.
class TCaseFold {
public:
    explicit TCaseFold(uint32_t lcid) : fLCID(lcid) {
        for (char16_t c = 0; c < fAscii.size(); ++c) {
            const UnicodeString upper = Uppercase(UnicodeStringView(&c, 1), lcid);
            if (upper.size() != 1) {
                fAsciiByTable = false;
                break;
            }
            fAscii[c] = upper[0];
        }
    }

    // Folds `word` into `out`, reusing its storage.
    void Fold(UnicodeStringView word, UnicodeString& out) const {
        if (fAsciiByTable) {
            out.resize(word.size());
            size_t i = 0;
            for (; i < word.size() && word[i] < fAscii.size(); ++i)
                out[i] = fAscii[word[i]];
            if (i == word.size())
                return;
        }
        out = Uppercase(word, fLCID);
    }

private:
    uint32_t fLCID;
    bool fAsciiByTable = true;
    std::array<char16_t, 128> fAscii{};
};

// Folded words with a value each: an open-addressing table (linear probing) over one pool of
// characters, so that a lookup touches a slot and its key and allocates nothing.
class TFoldedIndex {
public:
    void Reserve(size_t entries, size_t characters) {
        fKeys.reserve(characters);
        size_t capacity = 16;
        while (capacity < entries * 2)
            capacity *= 2;
        if (capacity > fSlots.size())
            Rehash(capacity);
    }

    // The value of `key`, or -1.
    int32_t Find(UnicodeStringView key) const {
        if (fSlots.empty())
            return -1;
        return fSlots[SlotOf(key, HashOf(key))].fValue;
    }

    // Adds `key` with `value` (0 or more) unless it is there; answers the value it holds and
    // whether it was added.
    std::pair<int32_t, bool> Insert(UnicodeStringView key, int32_t value) {
        if ((fCount + 1) * 2 > fSlots.size())
            Rehash(std::max<size_t>(16, fSlots.size() * 2));
        const uint32_t hash = HashOf(key);
        TSlot& slot = fSlots[SlotOf(key, hash)];
        if (slot.fValue >= 0)
            return {slot.fValue, false};
        slot = {hash, value, static_cast<uint32_t>(fKeys.size()), static_cast<uint32_t>(key.size())};
        fKeys.append(key);
        ++fCount;
        return {value, true};
    }

private:
    struct TSlot {
        uint32_t fHash = 0;
        int32_t fValue = -1; // -1: empty
        uint32_t fStart = 0;
        uint32_t fLength = 0;
    };

    static uint32_t HashOf(UnicodeStringView key) {
        return static_cast<uint32_t>(std::hash<UnicodeStringView>{}(key));
    }

    // The slot that holds `key`, or the empty slot where it would go.
    size_t SlotOf(UnicodeStringView key, uint32_t hash) const {
        const size_t mask = fSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = fSlots[i];
            if (slot.fValue < 0 ||
                (slot.fHash == hash && slot.fLength == key.size() &&
                 key.compare(0, key.size(), fKeys.data() + slot.fStart, slot.fLength) == 0))
                return i;
        }
    }

    void Rehash(size_t capacity) {
        std::vector<TSlot> old(capacity);
        old.swap(fSlots);
        const size_t mask = capacity - 1;
        for (const TSlot& slot : old) {
            if (slot.fValue < 0)
                continue;
            size_t i = slot.fHash & mask;
            while (fSlots[i].fValue >= 0)
                i = (i + 1) & mask;
            fSlots[i] = slot;
        }
    }

    std::vector<TSlot> fSlots; // a power of two, at most half full
    size_t fCount = 0;
    UnicodeString fKeys;
};

// A word of a list: where it stands in the list's text.
struct TSpan {
    uint32_t fStart = 0;
    uint32_t fLength = 0;
};

struct TLemma {
    TSpan fHead;
    uint32_t fFirstForm = 0; // in fForms
    uint32_t fFormCount = 0;
};

// One loaded list. The index maps each folded word to its entry: for a match or stop list the
// entry's number in fWords, for a lemma list the lemma's number times two, plus one for a form.
struct TLoadedList {
    TLoadedList(int32_t kind, uint32_t lcid) : fKind(kind), fFold(lcid) {}

    int32_t fKind;
    TCaseFold fFold;
    TFoldedIndex fIndex;
    UnicodeString fText;         // the words as the file spells them, one after the other
    std::vector<TSpan> fWords;   // match and stop lists: the entries in file order
    std::vector<TLemma> fLemmas; // lemma lists: in the order their heads first appear
    std::vector<TSpan> fForms;   // the forms, lemma by lemma, each lemma's in file order

    bool Empty() const { return fWords.empty() && fLemmas.empty(); }
    UnicodeStringView Text(TSpan span) const {
        return UnicodeStringView(fText).substr(span.fStart, span.fLength);
    }
    UnicodeStringView HeadOf(int32_t entry) const {
        return Text(fLemmas[static_cast<size_t>(entry >> 1)].fHead);
    }

    TSpan Keep(UnicodeStringView word) {
        const TSpan span{static_cast<uint32_t>(fText.size()), static_cast<uint32_t>(word.size())};
        fText.append(word);
        return span;
    }

    // The index value of a word, or -1; `key` is scratch space.
    int32_t Find(UnicodeStringView word, UnicodeString& key) const {
        fFold.Fold(word, key);
        return fIndex.Find(key);
    }
};

using TListPtr = std::shared_ptr<const TLoadedList>;

struct TActiveLoad {
    TToolType fTool;
    int32_t fKind;
    bool fCancelled = false;
};

struct TSlot {
    TToolType fTool;
    int32_t fKind;
    TListPtr fList;
};

struct TLemmatiserStore {
    std::vector<TSlot> fSlots;
    std::vector<TActiveLoad*> fLoads;
    UnicodeString fKey; // scratch for FoundInTheList
};

TLemmatiserStore& Store() {
    static TLemmatiserStore store;
    return store;
}

const TListPtr* SlotOf(TToolType tool, int32_t kind) {
    for (const TSlot& slot : Store().fSlots)
        if (slot.fTool == tool && slot.fKind == kind)
            return &slot.fList;
    return nullptr;
}

void PutList(TToolType tool, int32_t kind, TListPtr list) {
    auto& slots = Store().fSlots;
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].fTool == tool && slots[i].fKind == kind) {
            if (list)
                slots[i].fList = std::move(list);
            else
                slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    if (list)
        slots.push_back({tool, kind, std::move(list)});
}

// Registers a running load for as long as it runs, so that CancelOne and ClearOne reach it.
class TLoadRegistration {
public:
    explicit TLoadRegistration(TActiveLoad& load) : fLoad(load) { Store().fLoads.push_back(&fLoad); }
    ~TLoadRegistration() {
        auto& loads = Store().fLoads;
        for (size_t i = loads.size(); i-- > 0;)
            if (loads[i] == &fLoad) {
                loads.erase(loads.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    TLoadRegistration(const TLoadRegistration&) = delete;
    TLoadRegistration& operator=(const TLoadRegistration&) = delete;

private:
    TActiveLoad& fLoad;
};

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x3000 || c == 0xFEFF;
}

UnicodeStringView Trimmed(UnicodeStringView s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The problem of a word that holds a control character, or a replacement character left by
// text that could not be decoded; empty when the word is sound.
UnicodeStringView BadCharacterIn(UnicodeStringView word) {
    for (const char16_t c : word) {
        if (c < 0x20 || c == 0x7F)
            return _QBControlCharacterInX;
        if (c == 0xFFFD)
            return _QBUndecodedCharacterInX;
    }
    return {};
}

// Calls each(line, number) for the lines of `text` (ended by LF, CR LF or CR), numbered from 1,
// while it answers true; answers false when it was stopped.
template <typename F> bool ForEachLine(UnicodeStringView text, F&& each) {
    int32_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        if (!each(text.substr(start, end - start), ++number))
            return false;
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return true;
}

// Reads the lines of one list file into a list, reporting the lines it passes over.
class TListReader {
public:
    TListReader(UnicodeStringView filename, TLoadedList& list, TLemmatiserLoadReport& report)
        : fFilename(filename), fList(list), fReport(report) {}

    void ReadLine(UnicodeStringView line, int32_t number) {
        const size_t comment = line.find(u';');
        if (comment != UnicodeStringView::npos)
            line = line.substr(0, comment);
        line = Trimmed(line);
        if (line.empty())
            return;
        if (fList.fKind == lmsLemmaList)
            ReadLemmaLine(line, number);
        else
            ReadWordLine(line, number);
    }

private:
    void Problem(int32_t number, const UnicodeString& problem) {
        ++fReport.fProblemCount;
        if (fReport.fProblems.size() < kMaxReportedProblems)
            fReport.fProblems.push_back(Format(_QBListLineProblem, {fFilename, number, problem}));
    }

    // False, with the problem reported, when the word holds a character no word can hold.
    bool CheckedCharacters(UnicodeStringView word, int32_t number) {
        const UnicodeStringView problem = BadCharacterIn(word);
        if (problem.empty())
            return true;
        Problem(number, Format(problem, {word}));
        return false;
    }

    void ReadWordLine(UnicodeStringView word, int32_t number) {
        if (!CheckedCharacters(word, number))
            return;
        fList.fFold.Fold(word, fKey);
        if (fList.fIndex.Insert(fKey, static_cast<int32_t>(fList.fWords.size())).second)
            fList.fWords.push_back(fList.Keep(word));
    }

    void ReadLemmaLine(UnicodeStringView line, int32_t number) {
        UnicodeStringView head;
        UnicodeStringView rest;
        char16_t separator = u',';
        const size_t arrow = line.find(u"->");
        if (arrow != UnicodeStringView::npos) {
            if (line.find(u"->", arrow + 2) != UnicodeStringView::npos) {
                Problem(number, UnicodeString(_QBTwoLemmaArrows));
                return;
            }
            head = Trimmed(line.substr(0, arrow));
            rest = line.substr(arrow + 2);
        } else {
            const size_t tab = line.find(u'\t');
            if (tab == UnicodeStringView::npos) {
                Problem(number, UnicodeString(_QBNoLemmaSeparator));
                return;
            }
            separator = u'\t';
            head = Trimmed(line.substr(0, tab));
            rest = line.substr(tab + 1);
        }
        if (head.empty()) {
            Problem(number, UnicodeString(_QBNoLemmaHead));
            return;
        }
        if (separator == u',' && head.find(u',') != UnicodeStringView::npos) {
            Problem(number, Format(_QBCommaInLemmaHeadX, {head}));
            return;
        }
        if (!CheckedCharacters(head, number))
            return;
        fForms.clear();
        while (true) {
            const size_t cut = rest.find(separator);
            const UnicodeStringView form = Trimmed(rest.substr(0, cut));
            if (!form.empty()) {
                if (!CheckedCharacters(form, number))
                    return;
                fForms.push_back(form);
            }
            if (cut == UnicodeStringView::npos)
                break;
            rest.remove_prefix(cut + 1);
        }
        if (fForms.empty()) {
            Problem(number, UnicodeString(_QBNoLemmaForms));
            return;
        }
        AddLemma(head, number);
    }

    // Adds the forms of fForms under `head`. A word belongs to one lemma only: a head seen before
    // gathers the new forms; a head that is a form of another lemma, or a form that belongs to
    // another lemma, is passed over and reported; a form repeated in its own lemma is passed over
    // quietly. A head none of whose forms is kept makes no lemma.
    void AddLemma(UnicodeStringView head, int32_t number) {
        auto& lemmas = fList.fLemmas;
        fList.fFold.Fold(head, fHeadKey);
        const int32_t found = fList.fIndex.Find(fHeadKey);
        if (found >= 0 && (found & 1)) {
            Problem(number, Format(_QBHeadXIsAFormOfY, {head, fList.HeadOf(found)}));
            return;
        }
        const int32_t lemma = found >= 0 ? found >> 1 : static_cast<int32_t>(lemmas.size());
        uint32_t kept = 0;
        for (const UnicodeStringView form : fForms) {
            fList.fFold.Fold(form, fKey);
            if (fKey == fHeadKey)
                continue;
            const auto [value, added] = fList.fIndex.Insert(fKey, lemma * 2 + 1);
            if (added) {
                fPairs.push_back({fList.Keep(form), lemma});
                ++kept;
            } else if (value >> 1 != lemma) {
                Problem(number, Format(value & 1 ? _QBFormXBelongsToY : _QBFormXIsTheHeadY,
                                       {form, fList.HeadOf(value)}));
            }
        }
        if (kept == 0)
            return;
        if (found < 0) {
            fList.fIndex.Insert(fHeadKey, lemma * 2);
            lemmas.push_back({fList.Keep(head)});
        }
        lemmas[static_cast<size_t>(lemma)].fFormCount += kept;
    }

public:
    // Puts the forms in lemma order, each lemma's in the order they were read.
    void Finish() {
        auto& lemmas = fList.fLemmas;
        uint32_t first = 0;
        for (TLemma& lemma : lemmas) {
            lemma.fFirstForm = first;
            first += lemma.fFormCount;
        }
        std::vector<uint32_t> next(lemmas.size());
        for (size_t i = 0; i < lemmas.size(); ++i)
            next[i] = lemmas[i].fFirstForm;
        fList.fForms.resize(fPairs.size());
        for (const auto& [form, lemma] : fPairs)
            fList.fForms[next[static_cast<size_t>(lemma)]++] = form;
        fPairs = {};
    }

private:
    UnicodeString fFilename;
    TLoadedList& fList;
    TLemmatiserLoadReport& fReport;
    UnicodeString fKey;
    UnicodeString fHeadKey;
    std::vector<UnicodeStringView> fForms;
    std::vector<std::pair<TSpan, int32_t>> fPairs; // (form, lemma) as read
};

// Reads the file into a new list; null when it failed or was cancelled (report.fError says why).
TListPtr ReadList(TActiveLoad& load, UnicodeStringView filename, const TLemmatiserLinesCallback& on_lines,
                  const TLemmatiserProgressCallback& on_progress, uint32_t lcid,
                  TLemmatiserLoadReport& report) {
    const int32_t start_level = panic_mode();
    const auto cancelled = [&] {
        if (load.fCancelled || panic_mode() > start_level) {
            report.fError = Format(_QBListLoadCancelled, {filename});
            return true;
        }
        return false;
    };

    UnicodeString text;
    {
        std::string bytes;
        UnicodeString error;
        if (!ReadWholeFile(filename, bytes, &error, kMaxListFileSize)) {
            report.fError = error.empty() ? Format(_QBCantReadFile, {filename}) : error;
            return nullptr;
        }
        text = DecodeTextFileBytes(bytes, LCIDToCodePage(lcid));
    }

    int32_t lines = 0;
    ForEachLine(text, [&](UnicodeStringView, int32_t) {
        ++lines;
        return true;
    });
    if (on_lines)
        on_lines(lines, filename);
    if (cancelled())
        return nullptr;

    auto list = std::make_shared<TLoadedList>(load.fKind, lcid);
    list->fIndex.Reserve(static_cast<size_t>(lines), text.size());
    list->fText.reserve(text.size());
    TListReader reader(filename, *list, report);
    const bool read_all = ForEachLine(text, [&](UnicodeStringView line, int32_t number) {
        reader.ReadLine(line, number);
        if (number % kLinesPerStep == 0) {
            if (on_progress)
                on_progress(number);
            MyYieldProcess();
            if (cancelled())
                return false;
        }
        return true;
    });
    if (!read_all)
        return nullptr;
    reader.Finish();
    if (list->Empty()) {
        report.fError = Format(_QBListHoldsNoEntries, {filename});
        return nullptr;
    }
    return list;
}

TListPtr ListToWalk(TToolType tool, int32_t kind) {
    const TListPtr* slot = SlotOf(tool, kind);
    return slot ? *slot : nullptr;
}

int32_t WalkWords(TToolType tool, int32_t kind, const TListWordVisitor& visitor) {
    const TListPtr list = ListToWalk(tool, kind); // kept for the walk, whatever the visitor does
    if (!list || !visitor)
        return 0;
    const auto total = static_cast<int32_t>(list->fWords.size());
    for (int32_t i = 0; i < total; ++i)
        visitor(list->Text(list->fWords[static_cast<size_t>(i)]), true, total, i);
    return total;
}

} // namespace

bool LoadedOne(TToolType tool, UnicodeStringView filename, int32_t kind,
               const TLemmatiserLinesCallback& on_lines, const TLemmatiserProgressCallback& on_progress,
               uint32_t lcid, TLemmatiserLoadReport* report) {
    TLemmatiserLoadReport local;
    TLemmatiserLoadReport& r = report ? *report : local;
    r = TLemmatiserLoadReport{};
    if (kind < 0 || kind >= kLemmatiserListKinds) {
        r.fError = Format(_QBListUnknownKind, {filename, kind});
        return false;
    }
    TActiveLoad load{tool, kind};
    TLoadRegistration registration(load);
    try {
        TListPtr list = ReadList(load, filename, on_lines, on_progress, lcid, r);
        if (!list)
            return false;
        PutList(tool, kind, std::move(list));
        return true;
    } catch (const std::bad_alloc&) {
        r.fError = Format(_QBListLoadFailed, {filename, _QBOutOfMemory});
    } catch (const std::exception& e) {
        r.fError = Format(_QBListLoadFailed, {filename, UTF8ToUnicode(e.what())});
    } catch (...) {
        r.fError = Format(_QBListLoadFailed, {filename, _QBUnexpectedFailure});
    }
    return false;
}

void CancelOne(TToolType tool) {
    for (TActiveLoad* load : Store().fLoads)
        if (load->fTool == tool)
            load->fCancelled = true;
}

void ClearOne(TToolType tool, int32_t kind) {
    for (TActiveLoad* load : Store().fLoads)
        if (load->fTool == tool && load->fKind == kind)
            load->fCancelled = true;
    PutList(tool, kind, nullptr);
}

bool FoundInTheList(TToolType tool, UnicodeStringView word, bool /*unicode*/, int32_t kind,
                    UnicodeString* lemma_head) {
    const TListPtr* slot = SlotOf(tool, kind);
    if (!slot)
        return false;
    const TLoadedList& list = **slot;
    const int32_t entry = list.Find(word, Store().fKey);
    if (entry < 0)
        return false;
    if (lemma_head && list.fKind == lmsLemmaList)
        lemma_head->assign(list.HeadOf(entry));
    return true;
}

std::vector<UnicodeString> LemmaVariants(TToolType tool, UnicodeStringView word) {
    std::vector<UnicodeString> variants;
    const TListPtr list = ListToWalk(tool, lmsLemmaList);
    if (!list)
        return variants;
    UnicodeString key;
    const int32_t entry = list->Find(word, key);
    if (entry < 0)
        return variants;
    const TLemma& lemma = list->fLemmas[static_cast<size_t>(entry >> 1)];
    UnicodeString other;
    const auto add = [&](TSpan span) {
        const UnicodeStringView word = list->Text(span);
        list->fFold.Fold(word, other);
        if (other != key)
            variants.emplace_back(word);
    };
    add(lemma.fHead);
    for (uint32_t i = 0; i < lemma.fFormCount; ++i)
        add(list->fForms[lemma.fFirstForm + i]);
    return variants;
}

UnicodeString LemmaVariantsOf(TToolType tool, UnicodeStringView word, UnicodeStringView separator) {
    UnicodeString joined;
    for (const UnicodeString& variant : LemmaVariants(tool, word)) {
        if (!joined.empty())
            joined += separator;
        joined += variant;
    }
    return joined;
}

int32_t TraverseLemmasDoing(TToolType tool, const TLemmaPairVisitor& visitor) {
    const TListPtr list = ListToWalk(tool, lmsLemmaList); // kept for the walk, whatever the visitor does
    if (!list || !visitor)
        return 0;
    const auto total = static_cast<int32_t>(list->fForms.size());
    int32_t index = 0;
    for (const TLemma& lemma : list->fLemmas) {
        const UnicodeStringView head = list->Text(lemma.fHead);
        for (uint32_t i = 0; i < lemma.fFormCount; ++i)
            visitor(list->Text(list->fForms[lemma.fFirstForm + i]), true, head, total, index++);
    }
    return index;
}

int32_t TraverseMatchesDoing(TToolType tool, const TListWordVisitor& visitor) {
    return WalkWords(tool, lmsMatchList, visitor);
}

int32_t TraverseStopsDoing(TToolType tool, const TListWordVisitor& visitor, int32_t kind) {
    if (kind != lmsStopList && kind != lmsSecondStopList)
        return 0;
    return WalkWords(tool, kind, visitor);
}

} // namespace phrasel

#pragma once
// Small list and entry types for the framework tests: a word entry (its word in column 1, a number
// in column 2) that counts its live instances, and a word list that binds the word compares.

#include <cstdint>
#include <vector>

#include "framework/result_list.h"
#include "framework/result_list_base.h"

namespace phrasel::testing {

class TTestWordEntry : public TQBBaseListObject {
public:
    TTestWordEntry(TQBBaseDataClass* AParent, bool using_Unicode)
        : TQBBaseListObject(AParent, using_Unicode) {
        ++Live;
    }
    ~TTestWordEntry() override { --Live; }

    void InitData() override { inited = true; }
    void ConvertToUnicode(int32_t cp) override {
        Conversion c{cp, false, false};
        if (Parent) {
            c.list_busy = Parent->ListBusy();
            c.list_unicode = Parent->OperatingInUnicode();
        }
        conversions.push_back(c);
    }
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override {
        if (ColNum == 1)
            return w;
        return TQBBaseListObject::GetAWordAsString(RowNum, ColNum, use_Unicode);
    }
    void SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                          bool /*use_Unicode*/) override {
        calls.push_back(u"word " + UnicodeString(Value));
        if (ColNum == 1)
            w = Value;
    }
    void SetAPrefixAsString(int32_t, int32_t, UnicodeStringView Value, bool) override {
        calls.push_back(u"prefix " + UnicodeString(Value));
    }
    void SetASuffixAsString(int32_t, int32_t, UnicodeStringView Value, bool) override {
        calls.push_back(u"suffix " + UnicodeString(Value));
    }
    UnicodeStringView ThisListsMainWord() override { return w; }

    struct Conversion {
        int32_t cp;
        bool list_busy;
        bool list_unicode;
    };

    static inline int32_t Live = 0;
    UnicodeString w;
    bool inited = false;
    std::vector<UnicodeString> calls;
    std::vector<Conversion> conversions;
};

inline TTestWordEntry* WordEntry(TQBBaseListObject* e) {
    return static_cast<TTestWordEntry*>(e);
}

class TTestWordList : public TQBBaseList {
public:
    explicit TTestWordList(bool in_unicode = true, uint16_t codepg = 1252, uint32_t lcid = 0x0409,
                           TListType list_type = 0)
        : TQBBaseList(EntriesClassOf<TTestWordEntry>(), 7, in_unicode, codepg, lcid, list_type, 0) {
        CompareWordsFunct = [this](TQBBaseListObject* e) {
            ++compares;
            return comparefunct(LCID(), WordEntry(e)->w, base_compare_pointer);
        };
        FindWordPosFunct = [this](TQBBaseListObject* e, bool at_start, bool at_end, bool is_number) {
            return PosWordComparison(WordEntry(e)->w, at_start, at_end, is_number);
        };
        AfterConstruction();
    }

    void EnsureAlphabeticalAscendingSort() override { ++alphabetical_sorts_bound; }
    bool EntryMayBeRemoved(int32_t index) override { return may_remove ? may_remove(index) : true; }
    float NumericalData(int32_t ACol, int32_t ARow) override { return numbers ? numbers(ACol, ARow) : 0; }

    // Appends the words in order.
    void AddWords(std::initializer_list<UnicodeStringView> words) {
        for (UnicodeStringView word : words)
            AddWordEntry(word);
    }
    std::vector<UnicodeString> Words() const {
        std::vector<UnicodeString> result;
        for (int32_t i = 0; i < Count(); ++i)
            result.push_back(GetEntry(i) ? WordEntry(GetEntry(i))->w : u"<nil>");
        return result;
    }

    int32_t compares = 0;
    int32_t alphabetical_sorts_bound = 0;
    std::function<bool(int32_t)> may_remove;
    std::function<float(int32_t, int32_t)> numbers;
};

} // namespace phrasel::testing

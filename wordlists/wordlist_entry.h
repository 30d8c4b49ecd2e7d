#pragma once
// One entry of a word list (TWordlistEntry): a word form with its frequency and the number of texts
// it occurs in, and the text that stood before and after it when the word was counted with its
// affixes. Two entries with the same word but a different prefix or suffix are different entries;
// a plain entry has an empty prefix and suffix.
//
// Words are held as UTF-16 whatever the list's Unicode flag; the flag says whether the entry's
// stream form writes them as UTF-16 or as 8-bit text in the list's code page. The stream form is in
// docs/formats.md ("Word-list entry").

#include <cstdint>
#include <memory>

#include "framework/result_list_base.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TQBWordList;

// The prefix or the suffix of an entry. Most entries have neither, so an empty one is a null
// pointer, and the entry holds no string for it.
class TEntryAffix {
public:
    TEntryAffix() = default;
    TEntryAffix(UnicodeStringView text) { *this = text; }
    TEntryAffix(const UnicodeString& text) { *this = UnicodeStringView(text); }
    TEntryAffix(const char16_t* text) { *this = UnicodeStringView(text); }
    TEntryAffix(const TEntryAffix& other) { *this = other.view(); }
    TEntryAffix(TEntryAffix&&) noexcept = default;
    TEntryAffix& operator=(const TEntryAffix& other) { return *this = other.view(); }
    TEntryAffix& operator=(TEntryAffix&&) noexcept = default;
    TEntryAffix& operator=(UnicodeStringView text) {
        fText = text.empty() ? nullptr : std::make_unique<UnicodeString>(text);
        return *this;
    }
    TEntryAffix& operator=(const UnicodeString& text) { return *this = UnicodeStringView(text); }
    TEntryAffix& operator=(const char16_t* text) { return *this = UnicodeStringView(text); }

    bool empty() const { return fText == nullptr; }
    size_t size() const { return fText ? fText->size() : 0; }
    UnicodeStringView view() const { return fText ? UnicodeStringView(*fText) : UnicodeStringView(); }
    operator UnicodeStringView() const { return view(); }
    UnicodeString str() const { return UnicodeString(view()); }

    friend bool operator==(const TEntryAffix& a, const TEntryAffix& b) { return a.view() == b.view(); }
    friend bool operator==(const TEntryAffix& a, UnicodeStringView b) { return a.view() == b; }

private:
    std::unique_ptr<UnicodeString> fText;
};

// The data of one word-list entry.
struct TWordlist_entry_rec {
    // The number of texts in which the word occurs.
    int32_t n_files = 0;
    // Its frequency. After a lemma pass that adjusts frequencies, a head word's frequency holds
    // those of the forms joined into it (TQBWordList::JoinedFrequenciesIncluded).
    int32_t f = 0;
    UnicodeString w;
    TEntryAffix prefix;
    TEntryAffix suffix;
};

// From this list version on an entry's stream form holds its prefix and suffix.
inline constexpr int32_t kWordlistEntryAffixVersion = 11;

class TWordlistEntry : public TQBBaseListObject {
public:
    // An empty entry (the entries class makes these; the saved-list reader then reads them).
    TWordlistEntry(TQBBaseDataClass* AParent, bool using_Unicode);
    // An entry holding record as it is.
    TWordlistEntry(TQBBaseDataClass* AParent, bool using_Unicode, TWordlist_entry_rec record);

    // ---- Virtual operations, in slot order ----
    // Zeroes the record.
    void InitData() override;
    // Word, prefix and suffix are kept as UTF-16 already; nothing to convert.
    void ConvertToUnicode(int32_t cp) override;
    // The list's number for the cell of this entry (RowNum is the entry's row).
    float GetAValueAsSingle(int32_t RowNum, int32_t ColNum) override;
    int32_t GetFreq() override { return fData.f; }
    int32_t GetNTexts() override { return fData.n_files; }
    // The entry's own texts (RowNum is its row in the list, in every view): column 1 the word
    // (only what follows the first tag-end mark U+0018 when it holds one), 2 the frequency, 4 the
    // number of texts, 7 the category; other columns the list's number for the cell.
    UnicodeString GetAWordAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    // Column 1 replaces the word, 2 and 4 parse an integer (a text that is not one leaves the
    // value), 7 sets the category; other columns are not set.
    void SetAWordAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // Prefix and suffix, for column 1 only.
    UnicodeString GetAPrefixAsString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetAPrefixAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    UnicodeString GetASuffixAsWideString(int32_t RowNum, int32_t ColNum, bool use_Unicode) override;
    void SetASuffixAsString(int32_t RowNum, int32_t ColNum, UnicodeStringView Value, bool use_Unicode) override;
    // The form of the list version being read: from version 11 on Int32 n_files, Int32 f and the
    // word, prefix and suffix as stored texts; before it the word only (prefix and suffix empty).
    // False, the entry unchanged, on a short or corrupt form.
    bool ReadFromStream(TQBStream& Stream, bool use_Unicode) override;
    // Always the current (version 11) form.
    bool SaveToStream(TQBStream& Stream, bool use_Unicode) override;
    UnicodeStringView ThisListsMainWord() override { return fData.w; }
    uint32_t WordFrequency() override { return fData.f < 0 ? 0u : static_cast<uint32_t>(fData.f); }
    // The word's length in code points (a surrogate pair counts once).
    int32_t MyWordLength(bool use_Unicode) override;
    int32_t WordLength(bool use_Unicode) override;

    // The stream forms, for a known version; EStreamError on a short or corrupt form.
    void ReadVersion(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t version);
    void Write(TQBStream& Stream, bool use_Unicode, uint16_t codepage) const;

    // The joined frequency that a lemma pass has added into f, which is therefore not added again.
    int64_t joined_frequency_included = 0;
    // The word's first eight collation-key bytes (big-endian), while the list's key starts are
    // made (TQBWordList::MakeKeyStarts); not saved.
    uint64_t key_start = 0;

    TWordlist_entry_rec& Data() { return fData; }
    const TWordlist_entry_rec& Data() const { return fData; }

private:
    // The list the entry belongs to when it is a word list.
    TQBWordList* WordList() const;

    TWordlist_entry_rec fData;
};

} // namespace phrasel

/*
 * Gives a word-list entry its cell texts, its edits and its stream form, all working on the one
 * record fData. Cell calls pick a field by column number; a column the entry doesn't hold itself
 * is asked of the owning list, which is also told after an edit so that it can react. Reading and
 * saving go through a pair of functions that may throw, ReadVersion and Write, wrapped by two that
 * answer with a bool. The wrappers take the code page, and for reading the version, from the
 * parent.
 */
#include "wordlists/wordlist_entry.h"

#include <optional>
#include <utility>

#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/settings_store.h"
#include "platform/stream_pieces.h"
#include "wordlists/word_entries.h"
#include "wordlists/wordlist.h"

namespace phrasel {

namespace {

// The mark that ends the tag part of a word read with its tag; a cell shows what follows it.
constexpr char16_t kTagEndSymbol = u'\u0018';

} // namespace

TWordlistEntry::TWordlistEntry(TQBBaseDataClass* AParent, bool using_Unicode)
    : TQBBaseListObject(AParent, using_Unicode) {}

TWordlistEntry::TWordlistEntry(TQBBaseDataClass* AParent, bool using_Unicode, TWordlist_entry_rec record)
    : TQBBaseListObject(AParent, using_Unicode), fData(std::move(record)) {}

void TWordlistEntry::InitData() {
    fData = TWordlist_entry_rec{};
}

void TWordlistEntry::ConvertToUnicode(int32_t /*cp*/) {}

TQBWordList* TWordlistEntry::WordList() const {
    // Null when there is no parent or it is another kind of list, so each caller tests the result
    // before using it.
    return dynamic_cast<TQBWordList*>(Parent);
}

float TWordlistEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    TQBWordList* list = WordList();
    // The list takes the column first and the row second, the reverse of this method's own order.
    return list ? list->NumericalDataOfEntry(ColNum, RowNum) : 0.0f;
}

UnicodeString TWordlistEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool /*use_Unicode*/) {
    switch (ColNum) {
    case 1: {
        // With "NN", the mark and "dog" stored, find gives 2 and substr(3) gives "dog". A mark in
        // last place gives an empty text, as substr may start at the very end.
        const size_t mark = fData.w.find(kTagEndSymbol);
        return mark == UnicodeString::npos ? fData.w : fData.w.substr(mark + 1);
    }
    case 2:
        return IntText(fData.f);
    case 4:
        return IntText(fData.n_files);
    case 7:
        return GetCategory(7).text;
    default: {
        TQBWordList* list = WordList();
        return list ? CellNumberText(*list, list->NumericalDataOfEntry(ColNum, RowNum)) : UnicodeString();
    }
    }
}

void TWordlistEntry::SetAWordAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                      bool /*use_Unicode*/) {
    TQBWordList* list = WordList();
    switch (ColNum) {
    case 1:
        // The list hands the text over in its own form (InListsForm): an 8-bit list holds only
        // what its code page can.
        fData.w = UnicodeString(Value);
        break;
    case 2:
        // The condition tests whether a number was parsed, not its value, so a parsed 0 is stored.
        if (const std::optional<int32_t> v = ParsedCount(Value))
            fData.f = *v;
        break;
    case 4:
        if (const std::optional<int32_t> v = ParsedCount(Value))
            fData.n_files = *v;
        break;
    case 7:
        SetCategoryString(Value, 7);
        if (list)
            list->SetModified(true);
        return;
    default:
        return;
    }
    // Reached by columns 1, 2 and 4 only, and also when the text was no number; column 7 has
    // returned after SetModified.
    if (list)
        list->EntriesChanged();
}

UnicodeString TWordlistEntry::GetAPrefixAsString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? fData.prefix.str() : UnicodeString();
}

void TWordlistEntry::SetAPrefixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                        bool /*use_Unicode*/) {
    if (ColNum != 1)
        return;
    fData.prefix = Value;
    if (TQBWordList* list = WordList())
        list->EntriesChanged();
}

UnicodeString TWordlistEntry::GetASuffixAsWideString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? fData.suffix.str() : UnicodeString();
}

void TWordlistEntry::SetASuffixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                        bool /*use_Unicode*/) {
    if (ColNum != 1)
        return;
    fData.suffix = Value;
    if (TQBWordList* list = WordList())
        list->EntriesChanged();
}

void TWordlistEntry::ReadVersion(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t version) {
    // Filled apart from fData and moved in at the end, so a read that throws halfway leaves the
    // entry as it was. The order, n_files before f, must match Write.
    TWordlist_entry_rec read;
    read.n_files = Stream.ReadInt32();
    read.f = Stream.ReadInt32();
    read.w = ReadEntryText(Stream, use_Unicode, codepage);
    if (version >= kWordlistEntryAffixVersion) {
        read.prefix = ReadEntryText(Stream, use_Unicode, codepage);
        read.suffix = ReadEntryText(Stream, use_Unicode, codepage);
    }
    fData = std::move(read);
}

void TWordlistEntry::Write(TQBStream& Stream, bool use_Unicode, uint16_t codepage) const {
    // No version is written or tested here: a reader told version 10 would stop after the word and
    // take the prefix for the start of the next entry.
    Stream.WriteInt32(fData.n_files);
    Stream.WriteInt32(fData.f);
    WriteEntryText(Stream, fData.w, use_Unicode, codepage);
    WriteEntryText(Stream, fData.prefix, use_Unicode, codepage);
    WriteEntryText(Stream, fData.suffix, use_Unicode, codepage);
}

bool TWordlistEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    return StreamedWithoutThrowing([&] {
        // Without a parent, code page 0 and the affix version are used, the same layout and code
        // page SaveToStream uses, so such an entry can read back its own form.
        ReadVersion(Stream, use_Unicode, Parent ? Parent->Codepage : 0,
                    Parent ? Parent->VersionBeingRead() : kWordlistEntryAffixVersion);
    });
}

bool TWordlistEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    return StreamedWithoutThrowing([&] { Write(Stream, use_Unicode, Parent ? Parent->Codepage : 0); });
}

int32_t TWordlistEntry::MyWordLength(bool /*use_Unicode*/) {
    // Counts the whole stored word, tag part and mark included: "NN", the mark and "dog" give 6,
    // while column 1 shows three characters.
    return CodePointCount(fData.w);
}

int32_t TWordlistEntry::WordLength(bool /*use_Unicode*/) {
    return CodePointCount(fData.w);
}

} // namespace phrasel

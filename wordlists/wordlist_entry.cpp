#include "wordlists/wordlist_entry.h"

#include <exception>
#include <optional>
#include <utility>

#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/settings_store.h"
#include "platform/stream_pieces.h"
#include "wordlists/wordlist.h"

namespace phrasel {

namespace {

// The mark that ends the tag part of a word read with its tag; a cell shows what follows it.
constexpr char16_t kTagEndSymbol = u'\u0018';

int32_t CodePointCount(UnicodeStringView w) {
    int32_t n = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] >= 0xD800 && w[i] <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF)
            ++i;
        ++n;
    }
    return n;
}

// An integer cell text; nothing when the text is no integer of 32 bits.
std::optional<int32_t> ParsedCount(UnicodeStringView text) {
    const std::optional<int64_t> v = ParseIntText(text);
    if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(*v);
}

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
    return dynamic_cast<TQBWordList*>(Parent);
}

float TWordlistEntry::GetAValueAsSingle(int32_t RowNum, int32_t ColNum) {
    TQBWordList* list = WordList();
    return list ? list->NumericalDataOfEntry(ColNum, RowNum) : 0.0f;
}

UnicodeString TWordlistEntry::GetAWordAsString(int32_t RowNum, int32_t ColNum, bool /*use_Unicode*/) {
    switch (ColNum) {
    case 1: {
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
        if (!list)
            return {};
        const int32_t decimals = static_cast<int32_t>(list->decimal_places_string.size());
        return Format(u"%.*f", {decimals, static_cast<double>(list->NumericalDataOfEntry(ColNum, RowNum))});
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
    if (list)
        list->EntriesChanged();
}

UnicodeString TWordlistEntry::GetAPrefixAsString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? fData.prefix : UnicodeString();
}

void TWordlistEntry::SetAPrefixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                        bool /*use_Unicode*/) {
    if (ColNum != 1)
        return;
    fData.prefix = UnicodeString(Value);
    if (TQBWordList* list = WordList())
        list->EntriesChanged();
}

UnicodeString TWordlistEntry::GetASuffixAsWideString(int32_t /*RowNum*/, int32_t ColNum, bool /*use_Unicode*/) {
    return ColNum == 1 ? fData.suffix : UnicodeString();
}

void TWordlistEntry::SetASuffixAsString(int32_t /*RowNum*/, int32_t ColNum, UnicodeStringView Value,
                                        bool /*use_Unicode*/) {
    if (ColNum != 1)
        return;
    fData.suffix = UnicodeString(Value);
    if (TQBWordList* list = WordList())
        list->EntriesChanged();
}

void TWordlistEntry::ReadVersion(TQBStream& Stream, bool use_Unicode, uint16_t codepage, int32_t version) {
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
    Stream.WriteInt32(fData.n_files);
    Stream.WriteInt32(fData.f);
    WriteEntryText(Stream, fData.w, use_Unicode, codepage);
    WriteEntryText(Stream, fData.prefix, use_Unicode, codepage);
    WriteEntryText(Stream, fData.suffix, use_Unicode, codepage);
}

bool TWordlistEntry::ReadFromStream(TQBStream& Stream, bool use_Unicode) {
    try {
        const int32_t version = Parent ? Parent->VersionBeingRead() : kWordlistEntryAffixVersion;
        const uint16_t codepage = Parent ? Parent->Codepage : 0;
        ReadVersion(Stream, use_Unicode, codepage, version);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TWordlistEntry::SaveToStream(TQBStream& Stream, bool use_Unicode) {
    try {
        Write(Stream, use_Unicode, Parent ? Parent->Codepage : 0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int32_t TWordlistEntry::MyWordLength(bool /*use_Unicode*/) {
    return CodePointCount(fData.w);
}

int32_t TWordlistEntry::WordLength(bool /*use_Unicode*/) {
    return CodePointCount(fData.w);
}

} // namespace phrasel

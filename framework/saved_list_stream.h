#pragma once
// The saved-list stream: how every result list writes itself into a stream and reads itself back
// (TQBBaseDataClass::SaveToStream / ReadFromStream, result_list_base.h), with the entries' private
// details (TPrivateObj::SaveToStream / ReadFromStream) and the two small lists the details carry.
// The byte form is in docs/formats.md ("Saved-list stream").
//
// The writer builds each entry block aside and appends it only when the whole block was written,
// so the header's entry count always names complete blocks. The reader reads everything into
// fresh objects and replaces the list only when the whole stream was read.

#include <cstdint>

#include "framework/extra_fonts.h"
#include "framework/result_list_parts.h"
#include "framework/stored_list_info.h"
#include "platform/streams.h"

namespace phrasel {

class TPrivateObj;

// The private-details block written by this program has this word, then a version of at least
// kPrivateDetailsVersion.
inline constexpr uint16_t kPrivateDetailsMark = 254;
inline constexpr int32_t kPrivateDetailsVersion = 4;
// The bytes of one run in the extra-font form.
inline constexpr int64_t kExtraFontRunSize = 28;

// The extra-font form: Int32 n, then n runs of 28 bytes. The version of the saved list is given
// for forms to come; this one does not depend on it. The writer throws EStreamError on a short
// write; the reader throws on a short or corrupt form and changes fonts only when all was read.
void ExtraFontListXSaveToStream(const TExtraFontList& fonts, TQBStream& Stream, int32_t version);
void ExtraFontListXReadFromStream(TExtraFontList& fonts, TQBStream& Stream, int32_t version);

// The column-and-colour form: Int32 n, then per record Int32 column, Int32 colour and the text
// as a counted string. Errors as above.
void StringColumnAndColourListSaveToStream(const TStringColumnAndColourList& list, TQBStream& Stream);
void StringColumnAndColourListReadFromStream(TStringColumnAndColourList& list, TQBStream& Stream);

// Reads one private-details block of any form into obj (its join list is not touched). Categories
// of the old forms go to last_column; marks_found rises by one for a marked entry of version 2 or
// later. obj and marks_found change only when the whole block was read; false otherwise.
bool ReadPrivateDetailsBlock(TPrivateObj& obj, TQBStream& Stream, const TStoredListInfo& info,
                             int32_t last_column, int32_t& marks_found);

} // namespace phrasel

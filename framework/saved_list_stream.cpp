/*
 * Turns a result list into a byte stream and back. A save writes the formulas, headings, header,
 * marker, sort record and two single bytes, then one block per entry: its record, private details
 * and joined entries. A load walks the same order, so a change on one side has to be matched on
 * the other. Private details come in several older forms, which the reader still accepts while the
 * writer produces the newest. The whole-list and private-details methods turn exceptions into
 * false; the helpers beneath them let exceptions pass.
 */
#include "framework/saved_list_stream.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "framework/headings.h"
#include "framework/parser.h"
#include "framework/result_list_base.h"
#include "framework/undo.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/stream_pieces.h"

namespace phrasel {

// ---- Extra fonts and categories ----------------------------------------------------------------

void ExtraFontListXSaveToStream(const TExtraFontList& fonts, TQBStream& Stream, int32_t /*version*/) {
    Stream.WriteInt32(fonts.Count());
    for (int32_t i = 0; i < fonts.Count(); ++i) {
        const TExtraFontRec& run = fonts.Items(i);
        Stream.WriteInt32(run.start_position);
        Stream.WriteInt32(run.end_position);
        Stream.WriteUInt32(run.text_colour);
        Stream.WriteUInt32(run.highlight_text_colour);
        Stream.WriteUInt32(run.background_colour);
        Stream.WriteUInt32(run.highlight_background_colour);
        Stream.WriteUInt8(run.typeface);
        Stream.WriteUInt8(run.band);
        Stream.WriteUInt8(run.replaceable);
        // Fills the run up to kExtraFontRunSize: six 4-byte values make 24, then three single
        // bytes and this one make 28. The reader reads this byte and drops it.
        Stream.WriteUInt8(0);
    }
}

void ExtraFontListXReadFromStream(TExtraFontList& fonts, TQBStream& Stream, int32_t /*version*/) {
    const int32_t n = Stream.ReadInt32();
    // The count comes straight from the stream, so it is checked against 28 bytes per run before
    // it sizes the vector.
    Stream.CheckCountFits(n, kExtraFontRunSize, "extra fonts");
    std::vector<TExtraFontRec> runs(static_cast<size_t>(n));
    for (TExtraFontRec& run : runs) {
        run.start_position = Stream.ReadInt32();
        run.end_position = Stream.ReadInt32();
        run.text_colour = Stream.ReadUInt32();
        run.highlight_text_colour = Stream.ReadUInt32();
        run.background_colour = Stream.ReadUInt32();
        run.highlight_background_colour = Stream.ReadUInt32();
        run.typeface = Stream.ReadUInt8();
        run.band = Stream.ReadUInt8();
        run.replaceable = Stream.ReadUInt8();
        Stream.ReadUInt8();
    }
    fonts.Clear();
    for (const TExtraFontRec& run : runs)
        fonts.Add(run);
}

void StringColumnAndColourListSaveToStream(const TStringColumnAndColourList& list, TQBStream& Stream) {
    Stream.WriteInt32(list.Count());
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TStringColumnAndColourRec& rec = list.Items(i);
        Stream.WriteInt32(rec.column);
        Stream.WriteInt32(rec.colour);
        WriteAString(Stream, rec.text);
    }
}

void StringColumnAndColourListReadFromStream(TStringColumnAndColourList& list, TQBStream& Stream) {
    const int32_t n = Stream.ReadInt32();
    // Column, colour and the text's count: 12 bytes at least per record.
    Stream.CheckCountFits(n, 12, "categories");
    TStringColumnAndColourList read;
    for (int32_t i = 0; i < n; ++i) {
        TStringColumnAndColourRec rec;
        rec.column = Stream.ReadInt32();
        rec.colour = Stream.ReadInt32();
        rec.text = ReadAString(Stream);
        read.Add(rec);
    }
    list = std::move(read);
}

// ---- Private details -----------------------------------------------------------------------------

bool ReadPrivateDetailsBlock(TPrivateObj& obj, TQBStream& Stream, const TStoredListInfo& info,
                             int32_t last_column, int32_t& marks_found) {
    try {
        TPrivateDetailsRec3 details;
        TExtraFontList fonts = obj.ExtraFontList;
        TStringColumnAndColourList notes;
        int32_t marks = 0;
        // With no headings last_column arrives as -1, and the single category of the old forms
        // then goes to column 0.
        const int32_t category_column = std::max(last_column, 0);

        ExtraFontListXReadFromStream(fonts, Stream, info.version_number);
        // This byte is in the block only when the list's header says so. Reading it regardless
        // would shift every later field by one byte.
        const bool deleted = info.can_save_deleted ? Stream.ReadBoolean() : false;
        // This word selects the form. Below 254 it is itself the category character, 254 is
        // followed by a version number, and above 254 no version follows and the block is read on
        // as version 0, with a text.
        const uint16_t w = Stream.ReadUInt16();
        int32_t version = 0;
        if (w == kPrivateDetailsMark) {
            version = Stream.ReadInt32();
            if (version < 0)
                Stream.Fail("negative version of private details");
            // Version 2 stored the first 8 bytes of the record, so the rest stays as constructed;
            // from version 3 on the whole record is there. Versions 0 and 1 have a single Boolean
            // in its place.
            if (version == 2)
                Stream.ReadBuffer(details.Bytes(), 8);
            else if (version >= 3)
                Stream.ReadBuffer(details.Bytes(), details.kSize);
            else
                details.Setjoined_elsewhere(Stream.ReadBoolean());
            if (version >= 2 && details.marcacao() != 0)
                ++marks;
        }
        // Set after the buffer read, so that the version and deleted flag read as separate fields
        // win over what the raw record bytes held.
        details.Setversion(version);
        details.Setdeleted(deleted);
        if (w >= kPrivateDetailsMark) {
            if (version >= 4) {
                StringColumnAndColourListReadFromStream(notes, Stream);
            } else {
                // Versions 0 to 3 held one category, of the last column.
                TStringColumnAndColourRec rec{category_column, details.to_v3_category_colour(),
                                              ReadAString(Stream)};
                // An empty text with colour 0 stands for no category, so no record is made for it.
                if (!rec.text.empty() || rec.colour != 0)
                    notes.Add(rec);
            }
        } else {
            // The oldest form: the word itself is the one category character of the last column.
            notes.Add(
                TStringColumnAndColourRec{category_column, 0, UnicodeString(1, static_cast<char16_t>(w))});
        }
        // The oldest forms end with a matched byte of their own. With the word 65 the block gives
        // the category "A" and then this byte; with 254 and version 1 it gives a Boolean, a text
        // and this byte. From version 2 on nothing follows, and reading here would eat into the
        // join flag.
        if (w < kPrivateDetailsMark || version < 2)
            details.Setmatched(Stream.ReadBoolean());

        obj.Details() = details;
        obj.annotations = std::move(notes);
        obj.ExtraFontList = std::move(fonts);
        marks_found += marks;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TPrivateObj::ReadFromStream(TQBBaseDataClass& Papai, TQBStream& Stream,
                                 TStoredListInfo& aStoredListInfo) {
    // The list's own mark counter goes in by reference, so a marked entry read this way raises it
    // at once. ReadSavedList counts in a local instead and assigns the total when the load has
    // succeeded.
    return ReadPrivateDetailsBlock(*this, Stream, aStoredListInfo, Papai.GridHeadings().Count() - 1,
                                   Papai.MarcacoesExistentes);
}

bool TPrivateObj::SaveToStream(TQBBaseDataClass& /*Papai*/, TQBStream& Stream,
                               const TStoredListInfo& aStoredListInfo) {
    try {
        ExtraFontListXSaveToStream(ExtraFontList, Stream, aStoredListInfo.version_number);
        if (aStoredListInfo.can_save_deleted)
            Stream.WriteBoolean(Deleted());
        Stream.WriteUInt16(kPrivateDetailsMark);
        // The copy takes the raised version, so saving leaves the details in memory unchanged.
        // Version 0 goes out as 4, while 5 would stay 5. The full record and the category list
        // that follow are what the reader expects from version 4 up.
        TPrivateDetailsRec3 rec = fdetails;
        rec.Setversion(std::max(rec.version(), kPrivateDetailsVersion));
        Stream.WriteInt32(rec.version());
        Stream.WriteBuffer(rec.Bytes(), rec.kSize);
        StringColumnAndColourListSaveToStream(annotations, Stream);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- The list ------------------------------------------------------------------------------------

namespace {

// Entries between two progress updates. For the reader it is also the size from which progress is
// shown at all: a list of 1000 entries loads without it, one of 1024 with it.
constexpr int32_t kProgressEvery = 1024;

// List types that keep the order they were made in.
bool KeepsItsOrder(TListType type) {
    return type == 2 || type == 19;
}

// Holds a version in the list's version-being-read slot for its lifetime, then puts back what was
// there, however the read ends.
class TVersionBeingReadScope {
public:
    TVersionBeingReadScope(std::optional<int32_t>& slot, int32_t version) : fSlot(slot), fWas(slot) {
        fSlot = version;
    }
    ~TVersionBeingReadScope() { fSlot = fWas; }
    // A copy would put the old value back a second time when its own life ends, so copying is
    // ruled out.
    TVersionBeingReadScope(const TVersionBeingReadScope&) = delete;
    TVersionBeingReadScope& operator=(const TVersionBeingReadScope&) = delete;

private:
    std::optional<int32_t>& fSlot;
    std::optional<int32_t> fWas;
};

} // namespace

// A plain entry adds two false flags after its record, one for details and one for joins; these
// are the two bytes per entry that the count check in ReadSavedList relies on. On false the stream
// may hold part of a block, which is why the caller passes a scratch stream.
bool TQBBaseDataClass::WriteEntryBlock(TQBStream& Stream, TQBBaseListObject& entry, bool use_Unicode) {
    if (!entry.SaveToStream(Stream, use_Unicode))
        return false;
    TPrivateObj* priv = entry.privateobj.get();
    Stream.WriteBoolean(priv != nullptr);
    if (priv && !priv->SaveToStream(*this, Stream, StoredListInfo.data))
        return false;
    const bool has_joins = priv && !priv->joinlist.empty();
    Stream.WriteBoolean(has_joins);
    if (has_joins) {
        // Joined entries go out as bare records. Their own private details and joins are not
        // followed, and ReadEntryBlock expects none.
        Stream.WriteInt32(static_cast<int32_t>(priv->joinlist.size()));
        for (const TQBEntryRef& joined : priv->joinlist)
            if (!joined->SaveToStream(Stream, use_Unicode))
                return false;
    }
    return true;
}

bool TQBBaseDataClass::WriteSavedList(TQBStream& Stream, int32_t* current_entry) {
    try {
        if (!fParseFormulaHandler->SaveToStream(Stream))
            return false;
        if (!fGridHeadings->SaveToStream(Stream))
            return false;
        TStoredListInfo& info = StoredListInfo.data;
        // Has to be set before the header and the first entry are written:
        // TPrivateObj::SaveToStream looks at this same flag to decide on the deleted byte, and the
        // reader looks at the saved one.
        info.can_save_deleted = true;
        info.entries = fCount;
        // A lower version is raised to the form written here; a higher one already in the header
        // is kept.
        info.version_number = std::max(info.version_number, kSavedListVersion);
        if (!StoredListInfo.SaveToStream(Stream))
            return false;
        Stream.WriteInt32(kSavedListMarker);

        // Set before the record is made, so that a later load takes the stored order flag as known
        // and skips its alphabetical sort.
        SortSettings.knows_whether_alph_ascending = true;
        const TSortSettingsRec sort_record = SortSettings.ToRecord();
        Stream.WriteBuffer(sort_record.Bytes(), sort_record.kSize);
        const bool use_Unicode = OperatingInUnicode();
        Stream.WriteUInt8(use_Unicode ? 1 : 0);
        // The reader drops this byte, but it must be there to keep the entries in their place.
        Stream.WriteUInt8(0);

        // Each block is built aside and appended whole, so a failing entry leaves no part of
        // itself in the stream and the count below names complete blocks only.
        TQBMemoryStream block;
        bool result = true;
        int32_t written = 0;
        const int32_t total = fCount;
        for (int32_t i = 0; i < total && result; ++i) {
            MyYieldProcess();
            if (current_entry)
                *current_entry = i;
            if (i % kProgressEvery == 0)
                ShowProgressPercent(PercentOf(i, total));
            MyYieldProcess();
            // Tested after the second yield, with nothing between the test and GetEntry(i) that
            // yields again.
            if (i >= fCount) {
                // Rows taken out from a yield: the rest can't be written as counted.
                result = false;
                break;
            }
            block.Clear();
            result = WriteEntryBlock(block, *GetEntry(i), use_Unicode);
            if (result) {
                Stream.WriteBuffer(block.Bytes().data(), block.Bytes().size());
                ++written;
            }
        }
        // The header went out with the full count, so after an early stop it is saved again with
        // the real one. If the entry at index 4 of 10 fails, four blocks are in the stream and the
        // header is changed to 4; the method still returns false.
        if (written != info.entries) {
            info.entries = written;
            if (!StoredListInfo.ResaveEntries(Stream))
                result = false;
        }
        ShowProgressPercent(0);
        if (result)
            fModified = false;
        return result;
    } catch (const std::exception&) {
        // An exception jumps past the reset above, so the progress display goes back to 0 here as
        // well.
        ShowProgressPercent(0);
        return false;
    }
}

// Reads one block in the order WriteEntryBlock wrote it. Null means that a record or the private
// details reported failure; exceptions from the stream pass through to ReadSavedList, which
// catches them. Either way the unfinished entry is freed by its unique_ptr.
std::unique_ptr<TQBBaseListObject> TQBBaseDataClass::ReadEntryBlock(TQBStream& Stream,
                                                                    const TStoredListInfo& info,
                                                                    bool use_Unicode, int32_t last_column,
                                                                    int32_t& marks_found) {
    std::unique_ptr<TQBBaseListObject> entry = fEntriesClass(this, use_Unicode);
    if (!entry->ReadFromStream(Stream, use_Unicode))
        return nullptr;
    if (Stream.ReadBoolean()) {
        entry->EnsurePrivateObjExists();
        if (!ReadPrivateDetailsBlock(*entry->privateobj, Stream, info, last_column, marks_found))
            return nullptr;
    }
    if (Stream.ReadBoolean()) {
        // The join flag is read independently of the details flag, so a block with joins but no
        // details still needs its private object made here.
        entry->EnsurePrivateObjExists();
        const int32_t n = Stream.ReadInt32();
        // A joined entry's record takes a byte at least.
        Stream.CheckCountFits(n, 1, "joined entries");
        for (int32_t j = 0; j < n; ++j) {
            std::unique_ptr<TQBBaseListObject> joined = fEntriesClass(this, use_Unicode);
            if (!joined->ReadFromStream(Stream, use_Unicode))
                return nullptr;
            entry->AddPrivateJoinInstance(TQBEntryRef(std::move(joined)));
        }
    }
    return entry;
}

// As in WriteSavedList, current_entry follows the index being worked on, so after a failure in the
// loop it names the entry reached. It stays untouched when the failure comes before the first
// entry.
bool TQBBaseDataClass::ReadSavedList(TQBStream& Stream, int32_t* current_entry) {
    try {
        auto formulas = std::make_unique<TParseFormulaHandler>();
        if (!formulas->ReadFromStream(Stream))
            return false;
        auto headings = std::make_unique<TGridHeaderList>(ListType());
        if (!headings->ReadFromStream(Stream))
            return false;
        TStoredListInfoHolder header;
        if (!header.ReadFromStream(Stream))
            return false;
        const TStoredListInfo& info = header.data;
        // Older lists have no marker. The version test comes first, so for them the && stops
        // before ReadInt32 and no bytes are consumed.
        if (info.version_number >= kSavedListMarkerVersion && Stream.ReadInt32() != kSavedListMarker)
            return false;

        TSortSettingsRec sort_record;
        Stream.ReadBuffer(sort_record.Bytes(), sort_record.kSize);
        const bool use_Unicode = Stream.ReadBoolean();
        Stream.ReadUInt8();

        const int32_t total = info.entries;
        // A private flag and a join flag at least per entry.
        Stream.CheckCountFits(total, 2, "entries");
        std::vector<TQBEntryRef> entries;
        entries.reserve(static_cast<size_t>(total));
        // Taken from the headings just read, since the list itself still has its previous ones at
        // this point.
        const int32_t last_column = headings->Count() - 1;
        int32_t marks = 0;
        const bool show_progress = total >= kProgressEvery && !ProgressObject().Hidden;
        {
            // Entries whose form depends on the version learn it here (VersionBeingRead), since
            // the list takes the header over only once everything was read.
            TVersionBeingReadScope reading(fVersionBeingRead, info.version_number);
            for (int32_t i = 0; i < total; ++i) {
                if (show_progress && i % kProgressEvery == 0)
                    ShowProgressPercent(PercentOf(i, total));
                MyYieldProcess();
                if (current_entry)
                    *current_entry = i;
                std::unique_ptr<TQBBaseListObject> entry =
                    ReadEntryBlock(Stream, info, use_Unicode, last_column, marks);
                if (!entry)
                    return false;
                entries.emplace_back(std::move(entry));
            }
        }

        // Everything was read: the list takes it over.
        Clear();
        fParseFormulaHandler = std::move(formulas);
        SetGridHeadings(std::move(headings));
        StoredListInfo = header;
        UndoList = std::make_unique<TUndoList>(fEntriesClass);
        SetUnicode(use_Unicode);
        SetCapacity(total);
        for (TQBEntryRef& entry : entries)
            Add(std::move(entry));
        // After the entries: adding them clears the order flag that the stored settings give.
        SortSettings.SetStoredValues(sort_record);
        // Assigned, not added: the total covers exactly the entries just loaded.
        MarcacoesExistentes = marks;
        ClearIntermediateValues();
        // Sorts only when the file did not record whether its order is known, and leaves list
        // types 2 and 19 as they were stored.
        if (!SortSettings.knows_whether_alph_ascending && !KeepsItsOrder(ListType()))
            DoAlphabeticalAscendingSort();
        // Comes last, so that whatever the adding and sorting did to the flag, a freshly loaded
        // list counts as unmodified.
        fModified = false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TQBBaseDataClass::ReadFromStream(TQBStream& Stream) {
    return ReadSavedList(Stream, nullptr);
}

bool TQBBaseDataClass::SaveToStream(TQBStream& Stream) {
    return WriteSavedList(Stream, nullptr);
}

} // namespace phrasel

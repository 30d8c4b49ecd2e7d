#pragma once
// Tag lists: the tags to keep (with colours, a description, a media flag and a display flag), the
// tags to exclude with their content and the character-entity tags to translate into one
// character. A list is read from the user's plain tag file and handed between the tools in a swap
// file of the private temporary folder (docs/formats.md, "Tag files" and "Tag swap files").
//
// TBaseInterToolList is the base of the other lists that one tool hands to another in a file of
// the temporary folder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/containers.h"
#include "platform/fixed_record.h"
#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

enum TTag_OnOffUnique : uint8_t {
    unique_tag = 0,
    on_tag = 1,
    off_tag = 2,
    on_middle_and_off_again_tag = 3,
};

// The head of a tag as a swap file stores it raw; files without a version store only the first 12.
inline constexpr std::size_t kStoredTagRecHeadSize = 84;
inline constexpr std::size_t kOldStoredTagRecHeadSize = 12;

// A tag of a keep or exclude list: the raw head (bytes 13..83, the "bools" and "extras" of the
// added data, are carried unchanged) and the two texts that follow it in a stream.
class TStoredTagRec : public TFixedRecord<kStoredTagRecHeadSize> {
public:
    TTag_OnOffUnique tag_type() const { return static_cast<TTag_OnOffUnique>(Get<uint8_t>(0)); }
    void Settag_type(TTag_OnOffUnique v) { Set<uint8_t>(0, v); }
    // Index of the matching start or end tag in the same list, -1 none.
    int16_t partner() const { return Get<int16_t>(1); }
    void Setpartner(int16_t v) { Set<int16_t>(1, v); }
    // The tag carries a media reference.
    bool isMediaTag() const { return GetBool(3); }
    void SetisMediaTag(bool v) { SetBool(3, v); }
    // Colours 0x00BBGGRR of the tag's text and behind it.
    int32_t foreground_colour() const { return Get<int32_t>(4); }
    void Setforeground_colour(int32_t v) { Set<int32_t>(4, v); }
    int32_t background_colour() const { return Get<int32_t>(8); }
    void Setbackground_colour(int32_t v) { Set<int32_t>(8, v); }
    // The first byte of the added data: the tag is shown only in the tag-string display.
    bool isTagForTagStringOnlyDisplay() const { return GetBool(12); }
    void SetisTagForTagStringOnlyDisplay(bool v) { SetBool(12, v); }

    UnicodeString tag;         // as written in the tag file
    UnicodeString description; // "section" makes it a section tag

    // Equal in every stored byte and text.
    bool operator==(const TStoredTagRec& other) const;
};
static_assert(TStoredTagRec::kSize == 84, "a stored tag's head is 84 bytes");

// The stream form of a tag: head_size bytes of the head (84, or 12 in files without a version; the
// rest is then zero), then tag and description as counted strings. Throw EStreamError.
void ReadStoredTagRec(TQBStream& stream, TStoredTagRec& rec, std::size_t head_size = kStoredTagRecHeadSize);
void WriteStoredTagRec(TQBStream& stream, const TStoredTagRec& rec);

// A character-entity tag: its long form (as written in texts) becomes the one character short_form,
// whose kind under the list's locale is short_C1.
struct TTranslateTagRec {
    char16_t short_form = 0;
    uint16_t short_C1 = 0;
    UnicodeString long_form;
    bool operator==(const TTranslateTagRec& other) const = default;
};

// Resolves a colour name (case-insensitive, with or without a "cl" prefix: "red", "clNavy",
// "grey") or a "#RRGGBB" value into a 0x00BBGGRR colour; false, colour unchanged, when unknown.
bool TrySetColourFromName(UnicodeStringView name, int32_t& colour);

// Writes a file of the private temporary folder with WriteFileAtomically (a temporary file
// created exclusively, then renamed over the target), refusing a target that is a symbolic link.
bool WriteFileInTempFolder(UnicodeStringView name, std::string_view bytes, UnicodeString* error = nullptr);

// The items of a list, owned and in order; index errors raise EListError.
template <class TItem> class TOwnedItemList {
public:
    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    TItem& Items(int32_t index) const {
        CheckListIndex(index, Count());
        return *fItems[static_cast<size_t>(index)];
    }
    // Appends an item; answers its index.
    int32_t Add(std::unique_ptr<TItem> item) {
        if (!item)
            throw EListError("a list can't hold an empty item");
        fItems.push_back(std::move(item));
        return Count() - 1;
    }

protected:
    std::vector<std::unique_ptr<TItem>> fItems;
};

class TBaseSwapList;

// An item of a tag list; papai is the owning list.
class TTagListObj {
public:
    explicit TTagListObj(TBaseSwapList* Aparent) : papai(Aparent) {}
    virtual ~TTagListObj() = default;

    // The item in its swap-file form, for the owning list's Version; EStreamError on failure.
    virtual void ReadFromStream(TQBStream& stream) = 0;
    virtual void SaveToStream(TQBStream& stream) const = 0;
    // -1, 0 or 1: this item's tag (long form) against that of the list's holder, by the list's
    // locale.
    virtual int32_t CompareWithBase() const = 0;
    // Copies this item into the list's holder.
    virtual void SetBase() const = 0;

    TBaseSwapList* papai;
};

// The item class of a list: makes a blank item for the list.
using TTagListObjClass = std::function<std::unique_ptr<TTagListObj>(TBaseSwapList* Aparent)>;

class TTagWideStringItem : public TTagListObj {
public:
    explicit TTagWideStringItem(TBaseSwapList* Aparent) : TTagListObj(Aparent) {}
    static std::unique_ptr<TTagListObj> CreateBlank(TBaseSwapList* Aparent);
    void ReadFromStream(TQBStream& stream) override;
    void SaveToStream(TQBStream& stream) const override;
    int32_t CompareWithBase() const override;
    void SetBase() const override;
    TStoredTagRec data;
};

class TTranslateTagWideStringItem : public TTagListObj {
public:
    explicit TTranslateTagWideStringItem(TBaseSwapList* Aparent) : TTagListObj(Aparent) {}
    static std::unique_ptr<TTagListObj> CreateBlank(TBaseSwapList* Aparent);
    void ReadFromStream(TQBStream& stream) override;
    void SaveToStream(TQBStream& stream) const override;
    int32_t CompareWithBase() const override;
    void SetBase() const override;
    TTranslateTagRec data;
};

// The common base of the three tag lists. The list owns its items.
class TBaseSwapList : public TOwnedItemList<TTagListObj> {
public:
    TBaseSwapList(uint32_t anLCID, uint16_t aCodepage);
    virtual ~TBaseSwapList();
    TBaseSwapList(const TBaseSwapList&) = delete;
    TBaseSwapList& operator=(const TBaseSwapList&) = delete;

    // Frees every item.
    virtual void Clear();

    // Parses one entry of a user tag file and adds what it gives.
    virtual void AddFromTextLine(const UnicodeString& s) = 0;
    // Item index reads (saves) itself in the swap-file form; EStreamError on failure.
    virtual bool ReadTagItem(TQBStream& Stream, int32_t index);
    virtual bool SaveTagItem(TQBStream& Stream, int32_t index);
    // The list's swap file in the temporary folder; empty when there is no temporary folder.
    virtual UnicodeString TempFilename() const = 0;
    // Replaces the list by the entries of a user tag file: UTF-16 with a byte-order mark either
    // way round, UTF-8, or 8-bit text in the list's code page. True when the file exists and was
    // read, and also, with the list unchanged, when the user chose not to read an 8-bit file that
    // holds a zero byte; False, list unchanged and *error naming the file, when it is missing or
    // unreadable.
    virtual bool ReadFromUserSpecifiedFile(UnicodeStringView filename, UnicodeString* error = nullptr);

    // False, list unchanged, when the swap file is missing or is not a sound swap file (*error
    // names the file and the problem); otherwise the list holds the file's items.
    bool LoadFromTempFile(UnicodeString* error = nullptr);
    // Writes the list to its swap file, replacing the old one only when every write succeeded.
    bool SavedToTempfile(UnicodeString* error = nullptr);
    // The swap-file form in a stream, as the two above read and write it. Reading leaves the list
    // as it was on failure.
    bool LoadFromStream(TQBStream& stream, UnicodeString* error = nullptr);
    bool SavedToStream(TQBStream& stream, UnicodeString* error = nullptr);

    // One format warning about an entry; only the first five of a file are shown.
    void TryToFuss(UnicodeStringView s);

    int32_t Version() const { return fVersion; }
    void SetVersion(int32_t v) { fVersion = v; }
    uint32_t LCID() const { return fLCID; }
    void SetLCID(uint32_t v) { fLCID = v; }
    uint16_t Codepage() const { return fCodepage; }
    void SetCodepage(uint16_t v) { fCodepage = v; }
    const TTagListObjClass& EntriesClass() const { return fEntriesClass; }
    // Format warnings counted while the last user file was read (also those not shown).
    uint16_t WrongFormatCount() const { return fWrong_Format_strs; }
    const UnicodeString& TagTypeName() const { return CurrentTagType; }
    // The holder that items compare with and copy into.
    virtual TTagListObj& TagHolder() = 0;

protected:
    // Called after a swap file's items were read, before the read counts as done; may throw.
    virtual void ItemsLoaded() {}

    int32_t fVersion = 0;
    uint32_t fLCID;
    TTagListObjClass fEntriesClass;
    uint16_t fWrong_Format_strs = 0;
    uint16_t fCodepage;
    // The name of the list's kind in warnings.
    UnicodeString CurrentTagType;

private:
    // The user file being read, named in warnings.
    UnicodeString fReadingFilename;
};

// What the keep and exclude lists share: items of TStoredTagRec.
class TStoredTagSwapList : public TBaseSwapList {
public:
    // The data of item index; a zeroed record outside the list.
    TStoredTagRec GetTagData(int32_t index) const;
    // EListError outside the list, for these three setters.
    void PutTagData(int32_t index, const TStoredTagRec& rec);
    void SetTagType(int32_t index, TTag_OnOffUnique tag_type);
    void SetPartner(int32_t index, int16_t partner);
    // -1 outside the list.
    int16_t GetPartner(int32_t index) const;
    // The first item equal to ATag in every stored field; -1 none.
    int32_t IndexOf(const TStoredTagRec& ATag) const;
    // Appends a tag; answers its index.
    int32_t AddTag(const TStoredTagRec& rec);

    TToolType Tool() const { return fTool; }
    TTagListObj& TagHolder() override { return fTagHolder; }

protected:
    TStoredTagSwapList(TToolType ATool, uint32_t anLCID, uint16_t aCodepage, UnicodeStringView tag_type_name);
    // A partner outside the list (a damaged file) becomes -1.
    void ItemsLoaded() override;

    TToolType fTool;
    TTagWideStringItem fTagHolder;
};

class TTagsToKeepList : public TStoredTagSwapList {
public:
    TTagsToKeepList(TToolType ATool, uint32_t anLCID, uint16_t aCodepage);

    // "<p> /colour="red ON yellow" /description "paragraph" /play media /tagstring_only": the
    // keywords are taken out and what remains is the tag.
    void AddFromTextLine(const UnicodeString& s) override;
    UnicodeString TempFilename() const override;
    // Reads the file, then pairs start and end tags (CheckTagPartners).
    bool ReadFromUserSpecifiedFile(UnicodeStringView filename, UnicodeString* error = nullptr) override;
    // Pairs each tag with the first other tag that is the same but for spaces, "*" and "/" and
    // differs in being an end tag (one with "/"): both become on_tag / off_tag and partners.
    void CheckTagPartners();

private:
    void FetchDefaultColours();

    bool fDefaultColoursKnown = false;
    int32_t fDefaultForeground = 0;
    int32_t fDefaultBackground = 0;
};

class TTagsToDeleteList : public TStoredTagSwapList {
public:
    TTagsToDeleteList(TToolType ATool, uint32_t anLCID, uint16_t aCodepage);

    // "<note>*</note> /description "notes"": a line without "/" is ignored.
    void AddFromTextLine(const UnicodeString& s) override;
    UnicodeString TempFilename() const override;
};

class TTagsToTranslateList : public TBaseSwapList {
public:
    TTagsToTranslateList(TToolType ATool, uint32_t anLCID, uint16_t aCodepage);

    // "&eacute; é" or "&eacute; #233" (also "#xE9", "{233}"): the long form, a space, then the
    // character or its number.
    void AddFromTextLine(const UnicodeString& s) override;
    UnicodeString TempFilename() const override;

    // The data of item index; a zeroed record outside the list.
    TTranslateTagRec GetTranslateData(int32_t index) const;
    // EListError outside the list.
    void PutTranslateData(int32_t index, const TTranslateTagRec& rec);
    // The first item equal to ATag in every field; -1 none.
    int32_t IndexOf(const TTranslateTagRec& ATag) const;
    int32_t AddTranslateTag(const TTranslateTagRec& rec);

    TToolType Tool() const { return fTool; }
    TTagListObj& TagHolder() override { return fTagHolder; }

private:
    TToolType fTool;
    TTranslateTagWideStringItem fTagHolder;
    TTranslateTagRec fbasedata;
};

// ---- Lists handed from one tool to another --------------------------------------------------

class TBaseInterToolList;

// An item of an inter-tool list; PertenceA is the owning list.
class TInterToolListObj {
public:
    explicit TInterToolListObj(TBaseInterToolList* APertenceA) : PertenceA(APertenceA) {}
    virtual ~TInterToolListObj() = default;
    TBaseInterToolList* PertenceA;
};

// The item class of an inter-tool list: makes a blank item for the list.
using TInterToolListObjClass =
    std::function<std::unique_ptr<TInterToolListObj>(TBaseInterToolList* APertenceA)>;

// File form: the subclass's preliminaries, Int32 count, then count items in the subclass's form.
// A subclass supplies the five abstract operations; they may answer False or throw EStreamError.
class TBaseInterToolList : public TOwnedItemList<TInterToolListObj> {
public:
    TBaseInterToolList(TToolType AcreateTool, TToolType AuseTool);
    virtual ~TBaseInterToolList();
    TBaseInterToolList(const TBaseInterToolList&) = delete;
    TBaseInterToolList& operator=(const TBaseInterToolList&) = delete;

    // Frees every item. A subclass that holds more clears that too and calls this.
    virtual void Clear();

    virtual bool ReadPreliminaries(TQBStream& Stream) = 0;
    // Reads item index, just made blank by EntriesClass and added.
    virtual bool ReadAnItem(TQBStream& Stream, int32_t index) = 0;
    virtual bool SavedPreliminaries(TQBStream& Stream) = 0;
    virtual bool SavedAnItem(TQBStream& Stream, int32_t index) = 0;
    virtual UnicodeString TempFilename() const = 0;

    // False when the file is missing (list unchanged) or not sound (list emptied, *error naming
    // the file and the problem); True when the preliminaries and every item were read.
    bool ReadFromTempfile(UnicodeString* error = nullptr);
    // Writes the list to TempFilename, replacing the old file only when every step succeeded.
    bool SavedToTempfile(UnicodeString* error = nullptr);
    // The same forms in a stream.
    bool ReadFromStream(TQBStream& stream, UnicodeString* error = nullptr);
    bool SavedToStream(TQBStream& stream, UnicodeString* error = nullptr);

    TToolType CreateTool() const { return fCreateTool; }
    void SetCreateTool(TToolType v) { fCreateTool = v; }
    TToolType UseTool() const { return fUseTool; }
    void SetUseTool(TToolType v) { fUseTool = v; }
    const TInterToolListObjClass& EntriesClass() const { return fEntriesClass; }
    void SetEntriesClass(TInterToolListObjClass v) { fEntriesClass = std::move(v); }

protected:
    TToolType fCreateTool;
    TToolType fUseTool;
    TInterToolListObjClass fEntriesClass;
};

} // namespace phrasel

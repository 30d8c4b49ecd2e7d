#pragma once
// HTML character entities: the process-wide entity table and the in-place decoder that every chunk
// of an HTML text passes through before its character kinds are computed.
//
// The table is an ordered list; a name written in a text is looked up ignoring the case of A-Z and
// the first entry with that name wins. Lookup goes through a hash index kept beside the list, so a
// large user table costs no more per "&" than the three built-in entries.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "text/simple_user_entry_file.h"

namespace phrasel {

// The value of a hexadecimal digit 0-9, A-F, a-f; -1 for any other character.
int HexDigitValue(char16_t c);

// One entity of the table.
struct TEntity_rec {
    int32_t char_num = 0; // the character (code point) the entity stands for
    int32_t len = 0;      // characters of human
    UnicodeString human;  // as written in a text, "&" and the final ";" included: "&gt;"
};

// One owned entry; Create copies the record and sets data.len from data.human.
class TEntityRecHolder {
public:
    explicit TEntityRecHolder(const TEntity_rec& e);
    TEntity_rec data;
};

// The entity table. Lines of its file are "&name;" then a TAB or a space then the value: a number
// (decimal, or hexadecimal after "$" or "0x") or a character standing for itself.
class TEntityRecList : public TSimpleUserTextFileReader {
public:
    TEntityRecList();

    int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
    // EListError outside 0..Count-1.
    const TEntityRecHolder& Items(int32_t index) const;

    // Frees every entry.
    virtual void Clear();
    // Appends the three built-in entries: "&gt;" 62, "&lt;" 60, "&ast;" 42.
    void LoadUpDefaults();
    // Empties the table, then reads the file's entries; False (table empty) when the file does not
    // exist or cannot be read, *error naming the file and the problem.
    bool LoadedFromFile(UnicodeStringView filename, UnicodeString* error = nullptr);
    // Appends the entries of a file after those already in the table, which keep their precedence.
    bool AddedFromFile(UnicodeStringView filename, UnicodeString* error = nullptr);

    // Parses one line of the entity format; appends an entry when it is well formed, else ignores
    // the line without a message.
    void AddIfFormatOK(const UnicodeString& s) override;

    // The char_num of the first entry whose human equals text[0..length) ignoring the case of A-Z;
    // false when there is none. Allocates nothing.
    bool Lookup(const char16_t* text, size_t length, int32_t& char_num) const;
    // The length of the longest human: no longer candidate can match.
    size_t MaxHumanLength() const { return fMaxHumanLength; }

private:
    void IndexEntry(int32_t index);
    void Rehash(size_t slots);

    std::vector<TEntityRecHolder> fItems;
    // Open-addressing index over the entries, by human with A-Z folded to a-z: -1 an empty slot,
    // else the index of the first entry with that folded name. Its size is a power of two.
    std::vector<int32_t> fSlots;
    size_t fMaxHumanLength = 0;
};

// The process-wide table, made on first use and filled with the built-in entries.
TEntityRecList& HtmlEntityTable();

// The user's entity file: html_entities.txt in the user's read/write folder.
UnicodeString UserHtmlEntitiesFilename();
// Adds the entries of the user's entity file, when there is one, after the built-in entries of
// the process-wide table. The program calls it once at start-up. True when there is no such file
// or it was read; False with *error naming the file when it could not be read.
bool LoadUserHtmlEntities(UnicodeString* error = nullptr);

// Decodes the character entities of the NUL-terminated UTF-16 text at p in place and answers the
// number of characters before its terminating NUL afterwards. The text never grows: an entity
// becomes its character (a surrogate pair for one beyond U+FFFF, U+FFFD for a number that is no
// code point) and the characters after it move forward; a NUL is written at the new end.
// Numeric references ("&#65;", "&#x41;") are decoded whatever the table holds; named ones come
// from the table. A reference that gives no character stays as written, and so does a final "&".
int32_t DecodeEntitiesInPlace(char16_t* p);
int32_t DecodeEntitiesInPlace(char16_t* p, const TEntityRecList& table);

} // namespace phrasel

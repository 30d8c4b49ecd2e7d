#pragma once
// The settings store: one human-editable settings file held in memory. The file is UTF-8 text of
// "[section]" lines and "key = value" lines ('#' or ';' starts a comment line); a UTF-16 file with
// a byte-order mark is read too. The store keeps every line it does not understand, and every
// comment, as it was, so that writing the file back never loses what the user typed.
//
// Between processes the file is the shared state: RefreshIfChanged re-reads it when another
// process has replaced it (size, times and inode are compared), and every change is a
// read-modify-write under an exclusive lock on a lock file beside it, written atomically.
//
// Values are kept as the text that follows "=" (trimmed). A value may be quoted ("...") to keep
// leading or trailing blanks, quotes or control characters, with the escapes \\ \" \t \n \r and
// \uXXXX (one UTF-16 code unit); an unquoted value is taken literally. Lists separate their
// items by commas, each item quoted the same way when it needs to be.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace phrasel {

// How a field of a raw record is written as a value.
enum class TFieldKind : uint8_t {
    fkBool,  // one byte, "true" / "false"
    fkUInt8, // numbers, in decimal
    fkInt16,
    fkUInt16,
    fkInt32,
    fkUInt32,
    fkInt64,
    fkSingle, // shortest text that reads back to the same value
    fkDouble,
    fkColour,   // Int32 colour 0x00BBGGRR written "#RRGGBB"; other values "0xXXXXXXXX"
    fkWideText, // NUL-terminated UTF-16 text in count characters (count - 1 usable)
    fkWideChars // exactly count UTF-16 characters, 0 meaning none; trailing zeros are not written
};

// One named field of a raw record. Numbers, Booleans and colours with count > 1 are a list of
// that many values, one after the other in the record. A whole-number field may have a range
// narrower than its kind's (min .. max): a value outside it is refused like one that does not fit.
struct TRecordField {
    std::string_view key;
    uint32_t offset;
    TFieldKind kind;
    uint16_t count = 1;
    std::string_view comment = {};
    int64_t min = INT64_MIN;
    int64_t max = INT64_MAX;
};

// The bytes a field occupies.
uint32_t FieldWidth(const TRecordField& field);

// The value text of a field of a record (before quoting).
UnicodeString FieldToText(std::span<const uint8_t> bytes, const TRecordField& field);
// Parses a value text into the field's bytes; false (bytes unchanged) when it does not fit the
// field's kind, with the reason in *problem.
bool TextToField(UnicodeStringView text, const TRecordField& field, std::span<uint8_t> bytes,
                 UnicodeString* problem = nullptr);

// Value texts: quoting, lists, numbers.
// The stored form of a text: bare when that reads back the same, quoted with escapes otherwise.
UnicodeString QuotedValue(UnicodeStringView text);
// The text a stored value stands for; false with the reason when a quoted value is malformed.
bool UnquotedValue(UnicodeStringView stored, UnicodeString& text, UnicodeString* problem = nullptr);
// Splits a stored list at the commas outside quotes and unquotes each item; an empty value is an
// empty list.
bool SplitListValue(UnicodeStringView stored, std::vector<UnicodeString>& items,
                    UnicodeString* problem = nullptr);
UnicodeString JoinListValue(std::span<const UnicodeString> items);
// "true/false", "yes/no", "on/off", "1/0", any case.
std::optional<bool> ParseBoolText(UnicodeStringView text);
// Decimal, or hexadecimal with 0x; an optional sign.
std::optional<int64_t> ParseIntText(UnicodeStringView text);
std::optional<double> ParseFloatText(UnicodeStringView text);
// "#RRGGBB", "0x..." or decimal, as a 0x00BBGGRR colour.
std::optional<uint32_t> ParseColourText(UnicodeStringView text);
UnicodeString ColourText(uint32_t colour);
UnicodeString IntText(int64_t value);
UnicodeString FloatText(double value);
UnicodeString SingleText(float value);
UnicodeString HexBytes(std::span<const uint8_t> bytes);
bool ParseHexBytes(UnicodeStringView text, std::vector<uint8_t>& bytes);

class TSettingsDocument;

// Changes made inside TSettingsStore::Change. Names of sections and keys are compared without
// regard to ASCII case and with runs of blanks taken as one.
class TSettingsEdit {
public:
    explicit TSettingsEdit(TSettingsDocument& document) : fDocument(document) {}

    std::optional<UnicodeString> Value(std::string_view section, std::string_view key) const;
    // Sets the stored value text of a key (see QuotedValue), adding the key at the end of its
    // section, and the section at the end of the file, when missing. The comment is written above
    // a key (or a section) that is added.
    void Set(std::string_view section, std::string_view key, UnicodeStringView stored_value,
             std::string_view comment = {});
    // Adds the key only when the section does not have it.
    void AddIfMissing(std::string_view section, std::string_view key, UnicodeStringView stored_value,
                      std::string_view comment = {});
    void Remove(std::string_view section, std::string_view key);
    // The comment written above the section when it is added.
    void SetSectionComment(std::string_view section, std::string_view comment);

private:
    TSettingsDocument& fDocument;
};

class TSettingsStore {
public:
    // The lock file is the settings file's name followed by ".lock".
    explicit TSettingsStore(UnicodeString file_name);
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    const UnicodeString& FileName() const { return fFileName; }
    UnicodeString LockFileName() const { return fFileName + u".lock"; }

    // Reads the file anew. A missing file gives an empty store and no problem. Lines that cannot
    // be read are kept as they are and reported in Problems() as "<file>:<line>: <what>"; a file
    // that cannot be read at all gives false and one problem. Such a file is never overwritten.
    bool Load();
    // Takes bytes as the file's text, as Load does with what it reads; the file is not touched.
    void LoadFromText(const std::string& bytes);
    // Re-reads the file when it changed since this store last read or wrote it; true when re-read.
    bool RefreshIfChanged();
    // The problems of the last reading.
    const std::vector<UnicodeString>& Problems() const { return fProblems; }
    // Goes up whenever the values may have changed (a reading or a change).
    uint64_t Generation() const { return fGeneration; }

    // The stored value text of a key (see QuotedValue); none when the key is missing.
    std::optional<UnicodeString> Value(std::string_view section, std::string_view key) const;
    // The 1-based line of a key in the file as last read or written, 0 when it has none.
    int32_t LineOf(std::string_view section, std::string_view key) const;
    // Sections and their keys in file order, in their normalised form.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;

    // One read-modify-write: under the lock, re-reads the file when another process changed it,
    // applies the edit, and writes the file atomically when the edit changed anything. The change
    // is seen by this store at once, also when writing fails (false, error naming the file).
    bool Change(const std::function<void(TSettingsEdit&)>& edit, UnicodeString* error = nullptr);
    bool SetValue(std::string_view section, std::string_view key, UnicodeStringView stored_value,
                  UnicodeString* error = nullptr);

    // Reads a raw record from its section: bytes start as given (the defaults); a "raw" key of
    // the right length replaces them; then each named field whose value means something other
    // than what the bytes hold is parsed over them, so unknown bytes, and bytes that the named
    // values do not show (after a text's terminator), stay as they were. Values that cannot be
    // read are reported in *problems and leave the field as it was.
    void ReadRecord(std::string_view section, std::span<const TRecordField> fields, std::span<uint8_t> bytes,
                    std::vector<UnicodeString>* problems = nullptr) const;
    // Writes a record: every named field, and the "raw" key with all bytes only when the named
    // fields laid over the defaults do not give the record back byte for byte.
    static void WriteRecord(TSettingsEdit& edit, std::string_view section,
                            std::span<const TRecordField> fields, std::span<const uint8_t> bytes,
                            std::span<const uint8_t> defaults);

    // The file text that would be written now.
    std::string Serialised() const;

private:
    struct TFileStamp {
        bool exists = false;
        uint64_t device = 0, inode = 0;
        int64_t size = 0, mtime_ns = 0, ctime_ns = 0;
        bool operator==(const TFileStamp&) const = default;
    };
    TFileStamp CurrentStamp() const;
    bool ReadFile(std::vector<UnicodeString>& problems);
    void ParseText(const std::string& bytes, std::vector<UnicodeString>& problems);

    UnicodeString fFileName;
    std::unique_ptr<TSettingsDocument> fDocument;
    std::vector<UnicodeString> fProblems;
    TFileStamp fStamp;
    bool fUnreadable = false; // the file exists but could not be read: never overwrite it
    uint64_t fGeneration = 0;
};

// Normalised form of a section or key name: ASCII lower case, blanks trimmed, inner runs of
// blanks as one space.
std::string NormalisedSettingsName(std::string_view name);

} // namespace phrasel

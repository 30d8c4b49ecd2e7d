/*
 * Gives reading tests a private environment, texts with known byte positions and a record of what
 * the reader delivers. A test usually builds text with MakeLatinText, stores it through Encoded
 * and MakeFile, and passes the record from Chosen to a TRecordingProcessor, which Read sets up and
 * runs. The processor copies each chunk into a TSeenChunk, so the results can be checked after
 * reading has ended, for example against ReferenceOffsets. The fixture replaces process-wide state
 * (environment variables, settings library, dialog service) in SetUp and puts it back or resets it
 * in TearDown.
 */
#pragma once
// Shared pieces of the text-reading tests: a fixture with a fresh home folder and settings, texts
// written in each encoding, and a processor that records every chunk it is handed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "text/text_reader.h"

namespace phrasel::testing {

namespace fs = std::filesystem;

inline std::string N(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}
inline UnicodeString U(const std::string& text) {
    return UTF8ToUnicode(text);
}

inline std::string Slurp(const fs::path& p) {
    // Binary mode keeps line ends as they are. A file that cannot be opened gives an empty string,
    // not an error.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How a test text is stored.
enum class TTestEncoding { k8Bit, kUTF8, kUTF8Signed, kUTF16LE, kUTF16BE };

inline const char* EncodingName(TTestEncoding e) {
    switch (e) {
    case TTestEncoding::k8Bit:
        return "cp1252";
    case TTestEncoding::kUTF8:
        return "utf8";
    case TTestEncoding::kUTF8Signed:
        return "utf8sig";
    case TTestEncoding::kUTF16LE:
        return "utf16le";
    case TTestEncoding::kUTF16BE:
        return "utf16be";
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return "?";
}

inline std::string Encoded(UnicodeStringView text, TTestEncoding e) {
    switch (e) {
    case TTestEncoding::k8Bit:
        return ConvertedFromWideString(text, 1252);
    case TTestEncoding::kUTF8:
        return UnicodeToUTF8(text);
    case TTestEncoding::kUTF8Signed:
        return "\xEF\xBB\xBF" + UnicodeToUTF8(text);
    case TTestEncoding::kUTF16LE:
        return EncodeUTF16LEWithBOM(text);
    case TTestEncoding::kUTF16BE: {
        std::string bytes = EncodeUTF16LEWithBOM(text);
        // Swaps the two bytes of every unit, the byte order mark included: "a" goes from FF FE 61
        // 00 to FE FF 00 61.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);
        return bytes;
    }
    }
    return {};
}

// Bytes before the first character.
inline size_t MarkLength(TTestEncoding e) {
    return e == TTestEncoding::kUTF8Signed                                  ? 3
           : (e == TTestEncoding::kUTF16LE || e == TTestEncoding::kUTF16BE) ? 2
                                                                            : 0;
}

// The byte at which each character of text starts in its encoded form, and one entry more.
inline std::vector<int64_t> ReferenceOffsets(UnicodeStringView text, TTestEncoding e) {
    // The extra entry is the end of the encoded text. For "aéb" the result is 0, 1, 2, 3 in code
    // page 1252, 0, 1, 3, 4 in UTF-8, 3, 4, 6, 7 with the signature, and 2, 4, 6, 8 in UTF-16.
    std::vector<int64_t> offsets;
    const auto mark = static_cast<int64_t>(MarkLength(e));
    if (e == TTestEncoding::kUTF16LE || e == TTestEncoding::kUTF16BE) {
        for (size_t i = 0; i <= text.size(); ++i)
            offsets.push_back(mark + 2 * static_cast<int64_t>(i));
    } else if (e == TTestEncoding::k8Bit) {
        for (size_t i = 0; i <= text.size(); ++i)
            offsets.push_back(static_cast<int64_t>(i));
    } else {
        std::vector<uint32_t> raw;
        // The decoder reports the offsets, so both halves of a surrogate pair get the byte at
        // which their four-byte sequence starts.
        UTF8ToUnicodeWithOffsets(UnicodeToUTF8(text), raw);
        for (uint32_t o : raw)
            offsets.push_back(mark + o);
    }
    return offsets;
}

// Bytes of text in encoding e, without a mark.
inline size_t EncodedSize(UnicodeStringView text, TTestEncoding e) {
    if (e == TTestEncoding::kUTF16LE || e == TTestEncoding::kUTF16BE)
        return 2 * text.size();
    if (e == TTestEncoding::k8Bit)
        return text.size();
    size_t n = 0;
    // Each half of a surrogate pair counts 2, which together gives the four bytes of the pair's
    // UTF-8 sequence.
    for (char16_t c : text)
        n += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c <= 0xDFFF) ? 2 : 3;
    return n;
}

// Running text of lines of 40 to 120 bytes, every character held by code page 1252, without
// punctuation between letters (the punctuation step would change it); exactly `bytes` bytes long
// in encoding e (padded with a last line of letters).
inline UnicodeString MakeLatinText(size_t bytes, TTestEncoding e, uint32_t seed = 7) {
    static const std::vector<UnicodeString> words = {u"the",    u"corpus", u"café",     u"naïve", u"Straße",
                                                     u"größer", u"déjà",   u"linguist", u"reads", u"1984",
                                                     u"Ærø",    u"lines",  u"of",       u"and",   u"Œuvre"};
    // The generator's sequence is fixed by the C++ standard and no library distribution is used,
    // so the same arguments give the same text on every platform.
    std::mt19937 rng(seed);
    UnicodeString text;
    // The mark counts towards the requested size. For UTF-16 that size must be even, as each unit
    // adds two bytes and an odd size would be passed by one.
    size_t size = MarkLength(e);
    const size_t unit = (e == TTestEncoding::kUTF16LE || e == TTestEncoding::kUTF16BE) ? 2 : 1;
    size_t line = 0;
    // Stops up to 200 bytes short. The longest piece is 12 characters (an eight-letter word, a
    // comma, a space and a two-character line end), at most 24 bytes in UTF-16, so this loop
    // cannot pass the requested size.
    while (size + 200 < bytes) {
        UnicodeString piece = words[rng() % words.size()];
        const unsigned r = rng() % 10;
        piece += r == 0 ? u", " : r == 1 ? u". " : u" ";
        line += piece.size();
        // The length is checked after the word is added, so a line runs a little over 60
        // characters before it is broken, with both kinds of line end mixed.
        if (line > 60) {
            piece += rng() % 3 == 0 ? u"\r\n" : u"\n";
            line = 0;
        }
        text += piece;
        size += EncodedSize(piece, e);
    }
    // Fills the rest with single letters, one or two bytes each, which lets the size come out
    // exactly.
    while (size < bytes) {
        text += u'x';
        size += unit;
    }
    return text;
}

// A chunk as the tool was handed it.
struct TSeenChunk {
    int32_t chunknum = 0;
    UnicodeString text;
    std::vector<uint16_t> kinds;
    std::vector<int64_t> offsets; // ByteOffsetOf(i) for i = 0 .. characters
    int64_t start = 0;
    int64_t end = 0;
    bool from_cache = false;
    int32_t search_start = 0;
    TBufferDetailsRec details;
    // Filled only when keep_prepared is set on the processor; otherwise it stays empty.
    TPreparedChunk prepared;
};

// Records every chunk and every virtual operation.
class TRecordingProcessor : public TBufferProcessor {
public:
    // Saving is off unless asked for, so a test that is not about the cache leaves no cache file.
    // The callback captures this and records into the object itself, which must therefore outlive
    // the reading.
    TRecordingProcessor(textsett_rec32* settings, const TChosenFileDetailsFullRec& d, bool may_save = false,
                        TPipelineMarkupHandler* handler = nullptr, bool precomposed = false)
        : TBufferProcessor(settings, true, may_save, precomposed, 10, d, handler,
                           [this](bool u) { unicode_events.push_back(u); }, {}) {}

    bool SetupTheBuffer() override {
        // The base class runs first, so that its setup cannot undo the change to the flag. With
        // punctuation left true the flag keeps whatever the base class chose; it is not forced on.
        const bool ok = TBufferProcessor::SetupTheBuffer();
        if (!punctuation)
            Removing_Punctuation = false;
        return ok;
    }

    std::vector<TSeenChunk> chunks;
    std::vector<std::pair<int32_t, int32_t>> stats_calls;
    std::vector<bool> unicode_events;
    int32_t extra_calls = 0;
    // Takes effect in SetupTheBuffer, so it has to be set before Read is called.
    bool punctuation = true;
    bool keep_prepared = false;
    // Runs after the chunk has been stored, so it finds the current one in chunks.back().
    std::function<void(TRecordingProcessor&)> on_chunk;

    // The characters of every chunk, in order.
    UnicodeString AllText() const {
        UnicodeString all;
        for (const TSeenChunk& c : chunks)
            all += c.text;
        return all;
    }
    std::vector<uint16_t> AllKinds() const {
        std::vector<uint16_t> all;
        for (const TSeenChunk& c : chunks)
            all.insert(all.end(), c.kinds.begin(), c.kinds.end());
        return all;
    }
    std::vector<int64_t> AllOffsets() const {
        std::vector<int64_t> all;
        // The last entry of each chunk is its end, which is also where the next chunk starts, so
        // it is dropped here and added once after the loop. Chunks with 0, 1, 2 and 2, 3 give 0,
        // 1, 2, 3. The list is never empty, as even a chunk without characters records its end.
        for (const TSeenChunk& c : chunks)
            all.insert(all.end(), c.offsets.begin(), c.offsets.end() - 1);
        if (!chunks.empty())
            all.push_back(chunks.back().offsets.back());
        return all;
    }

protected:
    bool ProcessAChunkOfFile(int32_t, int32_t chunknum, int32_t) override {
        TSeenChunk seen;
        seen.chunknum = chunknum;
        // Text and kinds are copied for the valid characters only. The two further kinds that the
        // chunk holds are left out here but counted by the check below.
        seen.text.assign(Buffer(), static_cast<size_t>(ValidBufferCharacters()));
        seen.kinds.assign(Wchar_Kinds(), Wchar_Kinds() + ValidBufferCharacters());
        // Runs one step past the last character, so that the end of the chunk is recorded too.
        for (int32_t i = 0; i <= ValidBufferCharacters(); ++i)
            seen.offsets.push_back(ByteOffsetOf(i));
        seen.start = ChunkOffsets().ChunkStart();
        seen.end = ChunkOffsets().ChunkEnd();
        seen.from_cache = ChunkFromCache();
        seen.search_start = SearchStartInChunk();
        seen.details = BufferDetails();
        if (keep_prepared)
            seen.prepared = Chunk();
        EXPECT_EQ(Buffer()[ValidBufferCharacters()], 0) << "the buffer is NUL-terminated";
        EXPECT_EQ(static_cast<int32_t>(Chunk().kinds.size()), ValidBufferCharacters() + 2);
        chunks.push_back(std::move(seen));
        if (on_chunk)
            on_chunk(*this);
        return true;
    }
    void HandleTextStatsAtEndOfBuffer(int32_t this_chunk, int32_t total) override {
        stats_calls.emplace_back(this_chunk, total);
    }
    bool ExtraPreProcessing() override {
        ++extra_calls;
        return true;
    }
};

// A fresh home folder (settings, temporary folder) and a scripted dialog service per test.
class TReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters.
        char pattern[] = "/tmp/phrasel_reading_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        fRoot = pattern;
        fs::create_directory(fRoot / "home");
        fWork = fRoot / "work";
        fs::create_directory(fWork);
        for (const char* name :
             {"HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            // The old value is noted before the variable is cleared. All this comes before the
            // library calls below, so none of them meets the folders of the user who runs the
            // tests.
            const char* value = std::getenv(name);
            fSaved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            ::unsetenv(name);
        }
        ::setenv("HOME", (fRoot / "home").c_str(), 1);
        InstallSettingsLibrary(nullptr);
        ResetRuntimeForTests();
        ResetDialogsForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        // The plain pointer is taken before ownership moves to the dialog service registry. It
        // serves tests for scripting and checking dialogs and must not be deleted or used once the
        // service has been replaced or reset.
        fDialogs = service.get();
        SetDialogService(std::move(service));
        SetDecipherHook({});
        // Starts from the current settings, fixes the values the tests depend on and stores them
        // again, so that fSettings and the shared settings agree. Code page 1252 holds every
        // letter MakeLatinText uses.
        GetTextSettings(fSettings);
        fSettings.SetLCID(0x0409);
        fSettings.Setcodepage(1252);
        fSettings.Setmust_use_unicode(false);
        SetTextSettings(fSettings);
    }
    void TearDown() override {
        SetDecipherHook({});
        ResetDialogsForTests();
        InstallSettingsLibrary(nullptr);
        ResetRuntimeForTests();
        for (const auto& [name, value] : fSaved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        std::error_code ec;
        // A test may have left the work folder read-only, and then its files could not be deleted.
        // Errors go into ec, so a failed cleanup neither throws nor fails the test.
        fs::permissions(fWork, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(fRoot, ec);
    }

    // Writes a text below the work folder; answers its full name.
    UnicodeString MakeFile(const std::string& relative, const std::string& bytes) {
        const fs::path p = fWork / relative;
        // Lets a test name a file in a subfolder, such as sub/a.txt. An existing file of that name
        // is replaced, while a cache beside it stays as it was.
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out << bytes;
        return U(p.string());
    }
    // The chosen-text record of a file below the work folder.
    TChosenFileDetailsFullRec Chosen(const std::string& relative) const {
        // Splits the path into the last name and its folder: sub/a.txt gives a.txt and the folder
        // sub below fWork. The file is not looked at, so it need not exist.
        const fs::path p = fWork / relative;
        TChosenFileDetailsFullRec d;
        d.short_name = U(p.filename().string());
        d.folder_name = U(p.parent_path().string());
        d.Setfolder_index(-1);
        return d;
    }
    void SetSetting(std::string_view section, std::string_view key, UnicodeStringView value) {
        // Changes the settings library and not fSettings, so it reaches code that asks the library
        // for the value.
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue(section, key, value));
    }

    // Reads a text whole with the recording processor.
    bool Read(TRecordingProcessor& p) {
        // Setup comes first because it applies the punctuation switch. Chunks are appended to the
        // processor's list, so a new processor is needed for a separate record.
        p.SetupTheBuffer();
        return p.ReadAndProcess(1);
    }

    fs::path fRoot;
    fs::path fWork;
    textsett_rec32 fSettings;
    TScriptedDialogService* fDialogs = nullptr;
    // An empty optional means that the variable was not set, which TearDown restores by unsetting
    // it; one set to an empty string gets that string back.
    std::map<std::string, std::optional<std::string>> fSaved;
};

} // namespace phrasel::testing

// Fuzz entries of the platform's readers: the settings file text (light: no file), the settings
// library over a settings and a hand-over file, and the lemma, match and stop lists.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/codepage.h"
#include "platform/conc_settings_rec.h"
#include "platform/files.h"
#include "platform/lemmatiser.h"
#include "platform/settings_records.h"
#include "platform/settings_store.h"
#include "platform/text_settings_rec.h"
#include "platform/zipfile.h"
#include "platform/settings_library.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"

namespace phrasel::fuzz {

// ---- Settings file text ----

namespace {

// Every value of the store, read as each kind of value a setting can hold.
void ReadEveryValue(const TSettingsStore& store) {
    for (const std::string& section : store.Sections())
        for (const std::string& key : store.Keys(section)) {
            const std::optional<UnicodeString> stored = store.Value(section, key);
            if (!stored)
                throw EFuzzMismatch("settings: a listed key has no value");
            UnicodeString text;
            (void)UnquotedValue(*stored, text);
            std::vector<UnicodeString> items;
            (void)SplitListValue(*stored, items);
            (void)ParseBoolText(text);
            (void)ParseIntText(text);
            (void)ParseFloatText(text);
            (void)ParseColourText(text);
            std::vector<uint8_t> bytes;
            (void)ParseHexBytes(text, bytes);
        }
}

} // namespace

void Fuzz_settings_text(TFuzzInput data) {
    TSettingsStore first(u"settings.ini");
    first.LoadFromText(Bytes(data));
    ReadEveryValue(first);
    const std::string once = first.Serialised();
    TSettingsStore second(u"settings.ini");
    second.LoadFromText(once);
    ExpectSameBytes("settings text", once, second.Serialised());
    for (const std::string& section : first.Sections())
        for (const std::string& key : first.Keys(section))
            ExpectSame("settings value", first.Value(section, key) == second.Value(section, key));
}

namespace {

// A settings file and a hand-over file as the library writes them, completed with every key.
std::pair<std::string, std::string> WrittenSettingsFiles() {
    const UnicodeString settings = ScratchFile("seed-settings.ini", std::string_view{});
    const UnicodeString handover = ScratchFile("seed-handover.ini", std::string_view{});
    std::unique_ptr<TSettingsLibrary> before =
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(settings, handover));
    SetupTokbufSharing(kToolConcordance);
    SetTempFilename(u"/home/user/texts/a text.txt");
    SetTempWideString(u"  leading blanks, a \"quote\" and a tab\t");
    SetConcSaveRecSearchword(u"bank*/river");
    std::pair<std::string, std::string> files;
    ReadWholeFile(settings, files.first);
    ReadWholeFile(handover, files.second);
    InstallSettingsLibrary(std::move(before));
    return files;
}

const char kHandWrittenSettings[] =
    "# a comment\n[Section One]\nkey = value\n  Spaced   Key  = \"quoted \\u00e9 \\t\"\n[broken\nno "
    "equals sign\nlist = a, \"b, c\", d\n; another comment\n[text]\nlcid = 1033\nraw = 00ff10\n";

} // namespace

// The light target: small inputs, no file (thousands of runs a second).
std::vector<std::string> Seeds_settings_text() {
    const auto [settings, handover] = WrittenSettingsFiles();
    // The first section of the written file, whose keys have every kind of value.
    const size_t second_section = settings.find("\n[", settings.find('['));
    return {settings.substr(0, std::min<size_t>(second_section, 2048)), handover, kHandWrittenSettings};
}

// ---- The settings library over a settings file and a hand-over file ----

namespace {

// Every record the library gives, as bytes.
std::string AllRecords() {
    std::string out;
    auto add = [&out](const auto& record) {
        out.append(reinterpret_cast<const char*>(record.Bytes()), sizeof(record));
    };
    textsett_rec32 text;
    GetTextSettings(text);
    add(text);
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    add(conc);
    TMediaMarkersRec media;
    GetMediaMarkers(media);
    add(media);
    TPlotSettingsRec plot;
    GetPlotSettings(plot);
    add(plot);
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    add(colours);
    QB_keywords_settings_type32 keywords;
    GetKeywordsSettings(keywords);
    add(keywords);
    out += UnicodeToUTF8(GetTempFilename()) + '\n' + UnicodeToUTF8(GetTempWideString()) + '\n';
    return out;
}

// Writes records back through their setters: two records and a hand-over value, each a locked
// read-modify-write of its file.
void SetSomeRecords() {
    textsett_rec32 text;
    GetTextSettings(text);
    SetTextSettings(text);
    TConcSettingsRec32 conc;
    GetConcSaveRec(conc);
    SetConcSaveRec(conc);
    SetTempWideString(GetTempWideString());
}

} // namespace

void Fuzz_settings_library(TFuzzInput data) {
    ResetFuzzState();
    // The same text stands as the settings file and as the hand-over file.
    const UnicodeString settings = ScratchFile("settings.ini", data);
    const UnicodeString handover = ScratchFile("handover.ini", data);
    std::unique_ptr<TSettingsLibrary> before =
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(settings, handover));
    const std::string read = AllRecords();
    (void)SettingsProblems();
    SetSomeRecords();
    // What was written gives the same records to a library that reads it afresh.
    InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(settings, handover));
    const std::string again = AllRecords();
    InstallSettingsLibrary(std::move(before));
    ExpectSameBytes("settings records", read, again);
}

std::vector<std::string> Seeds_settings_library() {
    const auto [settings, handover] = WrittenSettingsFiles();
    return {settings, handover, kHandWrittenSettings};
}

// ---- Lemma, match and stop lists ----

namespace {

// The locale of a list: the first byte of the input picks one (its code page decodes 8-bit text).
uint32_t ListLCID(uint8_t selector) {
    static constexpr uint32_t kLCIDs[] = {0x0409, 0x041F, 0x0419, 0x0411, 0x0408, 0x040D, 0x0804, 0x0415};
    return kLCIDs[selector % (sizeof kLCIDs / sizeof kLCIDs[0])];
}


// The list as the walk gives it, and that walk written again as a list file.
struct TWalked {
    std::vector<UnicodeString> entries;
    UnicodeString file;
};

TWalked Walk(int32_t kind) {
    TWalked w;
    if (kind == lmsLemmaList) {
        UnicodeString head;
        TraverseLemmasDoing(kToolConcordance, [&](UnicodeStringView form, bool, UnicodeStringView h, int32_t,
                                                  int32_t) {
            w.entries.push_back(UnicodeString(h) + u" -> " + UnicodeString(form));
            if (h != head) {
                if (!head.empty())
                    w.file += u"\r\n";
                head = UnicodeString(h);
                w.file += head;
            }
            // The tab form: words of that form may hold commas, and no word holds "->".
            w.file += u"\t" + UnicodeString(form);
        });
        w.file += u"\r\n";
        return w;
    }
    const TListWordVisitor visit = [&](UnicodeStringView word, bool, int32_t, int32_t) {
        w.entries.push_back(UnicodeString(word));
        w.file += UnicodeString(word) + u"\r\n";
    };
    if (kind == lmsMatchList)
        TraverseMatchesDoing(kToolConcordance, visit);
    else
        TraverseStopsDoing(kToolConcordance, visit, kind);
    return w;
}

void FuzzList(int32_t kind, TFuzzInput data) {
    ResetFuzzState();
    if (data.empty())
        return;
    const uint32_t lcid = ListLCID(data[0]);
    ClearOne(kToolConcordance, kind);
    TLemmatiserLoadReport report;
    const bool loaded =
        LoadedOne(kToolConcordance, ScratchFile("list.txt", data.subspan(1)), kind, {}, {}, lcid, &report);
    if (!loaded) {
        ClearOne(kToolConcordance, kind);
        return;
    }
    const TWalked first = Walk(kind);
    // Every entry is found in the list.
    for (const UnicodeString& e : first.entries)
        if (kind != lmsLemmaList)
            ExpectSame("list word found", FoundInTheList(kToolConcordance, e, true, kind));
    ClearOne(kToolConcordance, kind);
    TLemmatiserLoadReport again_report;
    const bool again = LoadedOne(kToolConcordance, ScratchFile("list-again.txt", EncodeUTF16LEWithBOM(first.file)), kind,
                                 {}, {}, lcid, &again_report);
    ExpectSame("list written again loads", again);
    const TWalked second = Walk(kind);
    ClearOne(kToolConcordance, kind);
    ExpectSame("list entries", first.entries == second.entries);
}

std::vector<std::string> ListSeeds(std::initializer_list<std::string_view> texts) {
    std::vector<std::string> seeds;
    uint8_t selector = 0;
    for (std::string_view t : texts)
        seeds.push_back(std::string(1, static_cast<char>(selector++)) + std::string(t));
    return seeds;
}

} // namespace

void Fuzz_lemma_list(TFuzzInput data) {
    FuzzList(lmsLemmaList, data);
}
std::vector<std::string> Seeds_lemma_list() {
    return ListSeeds({"; English irregular verbs\ngo -> went, gone, goes\nbe\tam\tis\tare\twas\twere\n"
                      "see -> saw, seen   ; a comment\n",
                      "\xEF\xBB\xBFgit -> gitti, gidiyor\nIşık -> ışıklar\n", "\xE8\xE4\xF2\xE8 -> \xF8\xE5\xEB\r\n",
                      EncodeUTF16LEWithBOM(u"走る -> 走った, 走って\r\n")});
}

void Fuzz_match_list(TFuzzInput data) {
    FuzzList(lmsMatchList, data);
}
std::vector<std::string> Seeds_match_list() {
    return ListSeeds({"*ing\nun*\n*ab*\n#1\nin spite of\n", "\xEF\xBB\xBF\xC4\xB0stanbul\r\nistanbul\r\n"});
}

void Fuzz_stop_list(TFuzzInput data) {
    FuzzList(lmsStopList, data);
}
std::vector<std::string> Seeds_stop_list() {
    return ListSeeds({"the\nof\nand ; common words\n\nA\n", EncodeUTF16LEWithBOM(u"και\r\nτο\r\n")});
}

} // namespace phrasel::fuzz

namespace phrasel::fuzz {

// ---- Zip archives (texts inside archives) ----

namespace {

// Entries read from archives in fuzzing are capped lower than the program's 1 GiB, so that an
// archive claiming a huge entry is refused rather than filling the fuzzer's memory limit.
constexpr int64_t kFuzzZipEntryCap = 4 * 1024 * 1024;

struct TZipEntry {
    UnicodeString name;
    std::string bytes;
    bool operator==(const TZipEntry&) const = default;
};

// The entries that read whole, in archive order; false when the archive doesn't open.
bool ReadZip(UnicodeStringView name, std::vector<TZipEntry>& entries, bool extract) {
    TZipFile zip;
    if (!zip.Open(name, TZipFile::TOpenMode::zomRead))
        return false;
    (void)zip.ArchiveComment();
    const UnicodeString folder = UTF8ToUnicode(FuzzHome() + "scratch/extracted");
    for (int64_t i = 0; i < zip.EntryCount() && i < 64; ++i) {
        TZipEntry e{zip.EntryName(i), {}};
        (void)zip.EntrySize(i);
        (void)zip.EntryComment(i);
        (void)zip.FindEntry(e.name);
        if (extract) {
            UnicodeString written;
            if (zip.ExtractEntryToFolder(i, folder, &written, nullptr, kFuzzZipEntryCap) &&
                !PathFromUnicode(written).string().starts_with(FuzzHome() + "scratch/extracted/"))
                throw EFuzzMismatch("zip: an entry was extracted outside its folder");
        }
        if (IsSafeZipEntryName(e.name) && zip.ReadEntry(i, e.bytes, nullptr, kFuzzZipEntryCap))
            entries.push_back(std::move(e));
    }
    zip.Discard();
    return true;
}

} // namespace

void Fuzz_zip_archive(TFuzzInput data) {
    ResetFuzzState();
    std::error_code ignored;
    std::filesystem::remove_all(FuzzHome() + "scratch/extracted", ignored);
    std::filesystem::create_directories(FuzzHome() + "scratch/extracted");
    std::vector<TZipEntry> first;
    if (!ReadZip(ScratchFile("archive.zip", data), first, true))
        return;
    // The entries that read are written into a new archive, which must give them back.
    const UnicodeString again_name = UTF8ToUnicode(FuzzHome() + "scratch/again.zip");
    std::filesystem::remove(PathFromUnicode(again_name), ignored);
    std::vector<TZipEntry> kept;
    {
        TZipFile zip;
        ExpectSame("zip created", zip.Open(again_name, TZipFile::TOpenMode::zomCreate));
        for (const TZipEntry& e : first)
            if (zip.FindEntry(e.name) < 0 && zip.AddFromMemory(e.name, e.bytes) >= 0)
                kept.push_back(e);
        ExpectSame("zip written", zip.Close());
    }
    std::vector<TZipEntry> second;
    if (kept.empty())
        return; // an archive with no entries is not kept on disk
    ExpectSame("zip read back", ReadZip(again_name, second, false));
    ExpectSame("zip entries", kept == second);
}

std::vector<std::string> Seeds_zip_archive() {
    const UnicodeString name = UTF8ToUnicode(FuzzHome() + "scratch/seed.zip");
    std::error_code ignored;
    std::filesystem::remove(PathFromUnicode(name), ignored);
    TZipFile zip;
    zip.Open(name, TZipFile::TOpenMode::zomCreate);
    zip.AddFromMemory(u"first.txt", "Some words of a text.\n");
    zip.AddFromMemory(u"inner/second text.txt", std::string(300, 'a') + " the bank of the river");
    zip.SetArchiveComment(u"QBench Batch file .conc");
    zip.Close();
    std::string bytes;
    ReadWholeFile(name, bytes);
    return {bytes};
}

} // namespace phrasel::fuzz

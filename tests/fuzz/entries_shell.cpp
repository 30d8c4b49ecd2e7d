// Fuzz entries of the shell's readers: the form-state INI file, the languages file, the
// inter-tool request file, the search statistics' file of searches, the batch chooser's
// archives, and the sorting of a file to open by its header or batch archive.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "documents/tool_document.h"
#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "shell/batch_chooser.h"
#include "shell/extra_text_grid.h"
#include "shell/favourite_langs.h"
#include "shell/form_state_ini.h"
#include "shell/request_file.h"
#include "shell/search_statistics.h"
#include "shell/source_text_display.h"
#include "shell/start_wizard.h"
#include "shell/tool_file_routines.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"

namespace phrasel::fuzz {

// ---- Form-state INI files ----

namespace {

// Every value of the file, read as each kind of value the walker keeps.
void ReadEveryValue(const TMyIniFile& ini) {
    for (const TMyIniFile::TSection& s : ini.Sections()) {
        std::vector<UnicodeString> list;
        ini.ReadMultiString(s.name, list);
        for (const UnicodeString& line : s.lines) {
            const UnicodeString key = line.substr(0, line.find(u'='));
            (void)ini.ReadInteger(s.name, key, 0);
            (void)ini.ReadBool(s.name, key, false);
            (void)ini.ReadColor(s.name, key, 0);
            (void)ExpandAppDrive(ini.ReadString(s.name, key, u""), true, u"/no-such-drive/");
        }
    }
}

} // namespace

void Fuzz_form_state_ini(TFuzzInput data) {
    TMyIniFile first(u"");
    first.LoadFromBytes(Bytes(data));
    ReadEveryValue(first);
    const std::string once = EncodeUTF16LEWithBOM(first.FileText());
    TMyIniFile second(u"");
    second.LoadFromBytes(once);
    ExpectSameBytes("form-state file", once, EncodeUTF16LEWithBOM(second.FileText()));
}

std::vector<std::string> Seeds_form_state_ini() {
    TMyIniFile ini(u"");
    ini.WriteMultiString(u"ElCombo1", {u"pear", u"apple", u"i=5"});
    ini.WriteInteger(u"ElCombo1", u"i", 1);
    ini.WriteBool(u"CheckBox1", u"checked", true);
    ini.WriteInteger(u"SpinEdit1", u"value", -42);
    ini.WriteString(u"FileEdit1", u"text", u"app_drive$texts/a.txt");
    ini.WriteColor(u"Colours", u"one", RGBColour(255, 0, 0));
    ini.WriteColor(u"Colours", u"two", RGBColour(12, 34, 56));
    ini.WriteString(u"Colours", u"three", u"10.20.30");
    const std::string written = EncodeUTF16LEWithBOM(ini.FileText());
    // A hand-edited file in UTF-8 without a mark, with comments, blanks and a key like a header.
    const std::string hand = "; my notes\r\n[ Edit1 ]\r\n  text =  caf\xC3\xA9  \r\n[v3]=[x]\r\nno equals\r\n"
                             "[Memo1]\n[v0]=one\n[v1]=two\n";
    return {written, hand};
}

// ---- The wizard's history files ----

// Read, written and read again: the same entries, each once, none blank or with outer blanks.
void Fuzz_wizard_history(TFuzzInput data) {
    const std::vector<UnicodeString> first = ParseHistoryFile(Bytes(data));
    for (const UnicodeString& entry : first)
        ExpectSame("wizard history entry trimmed", !entry.empty() && entry.front() != u' ' && entry.back() != u' ');
    const std::string once = HistoryFileBytes(first);
    ExpectSameBytes("wizard history", once, HistoryFileBytes(ParseHistoryFile(once)));
}

std::vector<std::string> Seeds_wizard_history() {
    return {HistoryFileBytes({u"time", u"book*", u"==New==", u"caf\u00e9", u"\U0001F600"}),
            "  hour \n\nclock\r\nhour\n", "caf\xE9\r\n", std::string("\xFE\xFF\0t\0i\0m\0e", 10)};
}

// ---- The languages file ----

namespace {

const std::vector<UnicodeString> kFuzzLanguageNames = {u"English", u"French", u"German", u"Arabic"};

std::string SavedLanguages(const TFavouriteLangs& list, std::string_view name) {
    const UnicodeString file = ScratchFile(name, std::string_view{});
    if (!list.SaveAllFavouritesToFile(file))
        throw EFuzzMismatch("the languages file could not be written");
    std::string bytes;
    if (!ReadWholeFile(file, bytes))
        throw EFuzzMismatch("the languages file could not be read back");
    return bytes;
}

} // namespace

void Fuzz_language_choices(TFuzzInput data) {
    ResetFuzzState();
    TFavouriteLangs first;
    std::vector<UnicodeString> notices;
    if (!first.ReadAllFavouritesFromFile(ScratchFile("language_choices.ini", data), kFuzzLanguageNames,
                                         &notices))
        return;
    for (int32_t i = 0; i < first.Count(); ++i)
        (void)PrimaryLanguageOfCode(first.Language(i).language_name().substr(0, 2));
    const std::string once = SavedLanguages(first, "languages-once.ini");
    TFavouriteLangs second;
    if (!second.ReadAllFavouritesFromFile(ScratchFile("languages-again.ini", once), kFuzzLanguageNames))
        throw EFuzzMismatch("the written languages file was not read");
    ExpectSameBytes("languages file", once, SavedLanguages(second, "languages-twice.ini"));
}

std::vector<std::string> Seeds_language_choices() {
    TFavouriteLangs list;
    fixed_lang_details_rec32 french;
    french.Setlanguage_name(u"French");
    french.Setpreference(kLangMain);
    french.Setsort_as_in(0x040C);
    french.Setcodepage(1252);
    french.Setdos_codepage(850);
    french.Setfont_name(u"Tahoma");
    french.Setfont_size(10);
    french.Setsymbols_as_characters(u"' -");
    list.Add(french);
    fixed_lang_details_rec32 custom = french;
    custom.Setlanguage_name(u"Occitan");
    custom.Setcustom(true);
    custom.Setpreference(kLangAlternative);
    TFavouriteLangs::CustomSortStrings().push_back(u"a b c \u00E7 d");
    custom.Setcustom_sort_entries(1);
    list.Add(custom);
    const std::string written = SavedLanguages(list, "seed-languages.ini");
    const std::string hand =
        "[Custom Language 1]\r\nlanguage name=English\r\n[English]\r\nlanguage name=English\r\n"
        "[Custom Language 22]\r\nlanguage name=Too far\r\n[German]\r\npreference=main language\r\n";
    TFavouriteLangs::CustomSortStrings().clear();
    return {written, hand};
}

// ---- Inter-tool request files ----

namespace {

constexpr TToolType kRequestAsker = 7;
constexpr TToolType kRequestUser = 1;

std::string SavedRequest(TTellPhraselList& list) {
    TQBMemoryStream s;
    UnicodeString error;
    if (!list.SavedToStream(s, &error))
        throw EFuzzMismatch("a request that was read could not be written again: " + UnicodeToUTF8(error));
    return s.TakeBytes();
}

void AddRequestItem(TTellPhraselList& list, UnicodeStringView word, const std::vector<TPhraselJumpTo>& jumps,
                    const std::vector<UnicodeString>& context) {
    auto item = std::make_unique<TPhraselInfoClass>(&list);
    item->data.word = UnicodeString(word);
    item->data.Setinstances_to_find(10);
    for (const TPhraselJumpTo& jump : jumps)
        item->data.jumplist.Add(jump);
    for (const UnicodeString& c : context)
        item->data.context_words.Add(c);
    list.Add(std::move(item));
}

} // namespace

void Fuzz_request_file(TFuzzInput data) {
    ResetFuzzState();
    TTellPhraselList first(kRequestAsker, kRequestUser);
    if (!ReadTellPhraselRequest(AsChars(data), first))
        return;
    // What the program makes of a request: the texts to read, with their places.
    (void)first.OtherToolRequestFiles();
    for (int32_t i = 0; i < first.Count(); ++i)
        (void)first.SubSetOfOtherToolRequestFiles(first.Item(i).data.jumplist);
    const std::string once = SavedRequest(first);
    TTellPhraselList second(kRequestAsker, kRequestUser);
    ExpectSame("request file read back", ReadTellPhraselRequest(once, second));
    ExpectSameBytes("request file", once, SavedRequest(second));
}

std::vector<std::string> Seeds_request_file() {
    // Everything a request can carry: statistics of two texts, context words and places.
    TTellPhraselList full(kRequestAsker, kRequestUser);
    full.inclusions.Setversion_number(3);
    full.inclusions.Setinclude_stats(true);
    full.inclusions.Setinclude_context_words(true);
    full.inclusions.Setinclude_jumps(true);
    full.TellPhraselStats =
        std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(kRequestUser));
    full.TellPhraselStats->SetGridHeadings(MakeDefaultGridHeaderList(kStatsListType));
    int32_t size = 2000;
    for (const char16_t* name : {u"/home/user/corpus/a.txt", u"/home/user/corpus/more/b text.txt"}) {
        one_text_stats_rec rec;
        rec.filename = name;
        rec.Settext_size(size);
        rec.Settokens(size / 6);
        rec.Setstill_exists(1);
        full.TellPhraselStats->Add(std::make_unique<TStatsEntry>(rec, *full.TellPhraselStats, false));
        size += 1500;
    }
    AddRequestItem(full, u"time", {{1, 900}, {0, 40}, {0, kNoJumpPlace}}, {u"once", u"upon"});
    AddRequestItem(full, u"tide", {{1, 12}}, {});
    // Words only.
    TTellPhraselList words(kRequestAsker, kRequestUser);
    words.inclusions.Setversion_number(3);
    AddRequestItem(words, u"caf\u00E9", {}, {});
    AddRequestItem(words, u"", {}, {});
    return {SavedRequest(full), SavedRequest(words)};
}

// ---- The search statistics' file of searches ----

void Fuzz_searches_file(TFuzzInput data) {
    ResetFuzzState();
    const UnicodeString file = ScratchFile("searches.txt", data);
    UnicodeString text;
    if (!ReadSearchesFile(file, 1252, text))
        return;
    if (text.find(u'\r') != UnicodeString::npos)
        throw EFuzzMismatch("a line end other than LF was kept");
    const std::vector<UnicodeString> lines = SearchLines(text);
    UnicodeString joined;
    for (const UnicodeString& line : lines) {
        if (line.empty() || line.find_first_of(u"\r\n") != UnicodeString::npos)
            throw EFuzzMismatch("a search is empty or holds a line break");
        joined += line + u"\r\n";
    }
    // The searches written as Phrasel writes text files read back the same.
    const UnicodeString again_file = ScratchFile("searches-again.txt", EncodeUTF16LEWithBOM(joined));
    UnicodeString again;
    if (!ReadSearchesFile(again_file, 1252, again))
        throw EFuzzMismatch("the written searches were not read");
    ExpectSame("searches read back", SearchLines(again) == lines);
}

std::vector<std::string> Seeds_searches_file() {
    return {EncodeUTF16LEWithBOM(u"time\r\nday\r\n\r\nyear*\r\nd\u00E9j\u00E0 vu\r\n"),
            "\xEF\xBB\xBFtime/tide\n\nonce upon\n",
            "plain\rlatin \xE9\r\n==Case==\r",
            ""};
}

// ---- Batch archives in the batch chooser ----

// Lists the archive, opens each entry (checking that what is handed on stands after a header of
// this tool), shows each entry's status, then removes the entry last opened.
void Fuzz_batch_archive(TFuzzInput data) {
    ResetFuzzState();
    TBatchChooseModel chooser;
    int32_t handed_on = 0;
    chooser.OnOpenBatchFile = [&handed_on](TQBMemoryStream& stream, const TCheckSignature& check, int32_t) {
        ExpectSame("entry after its header", stream.Position() == 57);
        ExpectSame("entry of this tool", check.tool_signature() == CurrentSignature(kToolConcordance));
        ++handed_on;
        return true;
    };
    try {
        chooser.OpenAZipAndChoose(ScratchFile("batch.zip", data));
    } catch (const EBatchArchiveError&) {
        return;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(chooser.Items.size()); ++i) {
        chooser.ItemIndex = i;
        chooser.Clicked();
        chooser.OpenSelected();
    }
    const size_t listed = chooser.Items.size();
    if (chooser.DeletedCurrentFromZip())
        ExpectSame("entry removed from the list", chooser.Items.size() + 1 == listed);
}

std::vector<std::string> Seeds_batch_archive() {
    ResetFuzzState();
    const std::string folder = FuzzHome() + "scratch/batch-seed/";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    BatchProcedures().BatchRootFolder = UTF8ToUnicode(folder);
    TQuillBenchholder doc(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr, nullptr);
    doc.batch_mode = true;
    for (const char16_t* text : {u"/corpus/a.txt", u"/corpus/b.txt"})
        doc.BatchSaveToTempDir(text, 0, 2);
    std::string result;
    ReadWholeFile(doc.BatchSavednames[0], result);
    BatchProcedures().OnAddingToZip = [](TZipFile*, UnicodeStringView name, uint32_t,
                                         UnicodeString& comment) { comment = UnicodeString(name); };
    doc.BatchZipFromTempDir(u"", false, std::vector<UnicodeString>(2));
    std::string batch;
    ReadWholeFile(doc.last_batch_zip_Fullname, batch);
    // An archive with an entry of another tool, a short one and an empty one beside a good one.
    TCheckSignature other;
    other.Fill(2, "other");
    TQBMemoryStream other_header;
    other.WriteToStream(other_header);
    const UnicodeString mixed_name = UTF8ToUnicode(folder + "mixed.zip");
    {
        TZipFile zip;
        zip.Open(mixed_name, TZipFile::TOpenMode::zomCreate);
        zip.AddFromMemory(u"good.conc", result);
        zip.AddFromMemory(u"other.conc", other_header.Bytes() + result.substr(57));
        zip.AddFromMemory(u"short.conc", result.substr(0, 30));
        zip.AddFromMemory(u"empty.conc", "");
        zip.Close();
    }
    std::string mixed;
    ReadWholeFile(mixed_name, mixed);
    ResetFuzzState();
    return {batch, mixed};
}

// ---- What kind of file a name is (the header or the batch archive) ----

namespace {

// A window that only takes what the checks send.
class TSilentFileWindow : public TFileWindowPort {
public:
    void SetCaption(UnicodeStringView) override {}
    int32_t ClientHeight() const override { return 0; }
    int32_t ClientWidth() const override { return 0; }
    void SetClientSize(int32_t, int32_t) override {}
    void SetBusyCursor(bool) override {}
    UnicodeString NotesText() const override { return {}; }
    void SetNotesText(UnicodeStringView) override {}
    bool NotesModified() const override { return false; }
    void SetNotesModified(bool) override {}
    void PostToController(uint16_t) override {}
    void ShowProgress(UnicodeStringView) override {}
    void HideProgress() override {}
    void RefreshToolState(bool) override {}
    void SetAnyMenuItemsChecked() override {}
    void ShowTagColourChooser() override {}
    TQBAdvStringGrid* CurrentGrid() override { return nullptr; }
    void UnbindDocumentLists() override {}
    void OpenFileDone() override {}
    void ShowGettingStarted() override {}
};

} // namespace

// The first byte chooses the name: odd a ".zip" (read as a batch archive), even a ".conc".
void Fuzz_result_file_kind(TFuzzInput data) {
    ResetFuzzState();
    if (data.empty())
        return;
    const bool zip = (data[0] & 1) != 0;
    const UnicodeString name = ScratchFile(zip ? "kind.zip" : "kind.conc", AsChars(data).substr(1));
    const TResultFileClass first = ClassifyResultFile(name);
    // The same bytes are always the same kind of file.
    const TResultFileClass second = ClassifyResultFile(name);
    ExpectSame("kind of file", first.kind == second.kind && first.list_type == second.list_type &&
                                   first.count == second.count && first.tool == second.tool);
    TQBStored_File_rec rec;
    CheckFileToOpen(name, rec, kToolConcordance);
    TSilentFileWindow window;
    rec.filename = name;
    (void)CheckStoredFileForTool(rec, kToolConcordance, window);
}

std::vector<std::string> Seeds_result_file_kind() {
    std::vector<std::string> seeds;
    TCheckSignature header;
    header.Fill(kToolConcordance, "Phrasel list 10", 18, 120);
    header.Setframing_marker(kDocumentBaseFramingMarker);
    const std::string current(reinterpret_cast<const char*>(header.Bytes()), kCheckSignatureSize);
    seeds.push_back(std::string(1, '\0') + current + std::string(16, '\0'));
    header.Settool_signature(kOldSignatureBase + kToolConcordance);
    seeds.push_back(std::string(1, '\2') +
                    std::string(reinterpret_cast<const char*>(header.Bytes()), kCheckSignatureSize));
    seeds.push_back(std::string(1, '\4') + "a plain text, not a results file\n");
    // A batch archive of one entry.
    const UnicodeString archive = ScratchFile("seed.zip", "");
    std::remove(UnicodeToUTF8(archive).c_str());
    TZipFile zip;
    if (zip.Open(archive, TZipFile::TOpenMode::zomCreate) && zip.AddFromMemory(u"r1.conc", current) >= 0 &&
        zip.SetArchiveComment(UnicodeString(kBatchArchiveCommentStart) + u".conc") && zip.Close()) {
        std::string bytes;
        if (ReadWholeFile(archive, bytes))
            seeds.push_back(std::string(1, '\1') + bytes);
    }
    return seeds;
}

// ---- The lines of a text's companion files (name.xx_srt) for the extra text grid ----

// The bytes as the grid's lines: a text file's text, one line an entry (each ".xx_srt", a tab
// and the text, as the caller builds them from the files). Every line gives one entry holding it,
// cleaned and padded after its extension, with a colour of the column colours.
void Fuzz_companion_lines(TFuzzInput data) {
    ResetFuzzState();
    const UnicodeString text = DecodeTextFileBytes(Bytes(data), 1252);
    std::vector<UnicodeString> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(u'\n', start);
        lines.push_back(text.substr(start, end == UnicodeString::npos ? UnicodeString::npos : end - start));
        if (end == UnicodeString::npos)
            break;
        start = end + 1;
    }
    TExtraTextGridModel model;
    TColoursAndTypefacesRec colours;
    model.Addlines(lines, u"fuzz", fixed_lang_details_rec32(), colours, TExtraGridStyleColours());
    ExpectSame("one entry a line", model.AStringArray().size() == lines.size());
    for (const TStringlistAndColour_rec& e : model.AStringArray())
        ExpectSame("one line an entry", e.Stringlist != nullptr && e.Stringlist->size() == 1 &&
                                           (*e.Stringlist)[0].find(u"     ") != UnicodeString::npos);
}

std::vector<std::string> Seeds_companion_lines() {
    return {UnicodeToUTF8(u".en_srt\tIn the beginning God created the heaven\r\n.he_srt\t\u05D1\u05E8\u05D0\u05E9\u05D9\u05EA\n"
                          u".fr_srt\tAu commencement\n.zz_srt\tunknown\n.e\n"),
            std::string(".ar_srt\t\xD9\x81\xD9\x8A\r\n\r\n  .de_srt\tIm Anfang  ")};
}

// A source text shown around a hit: the first byte picks where the hit lies (its share of the
// text) and how small the pieces are; the rest is the text. Piece by piece, before and after,
// the text must come out as the whole text decoded at once, with the hit's character found the
// same way; the text's companion line for a stretch of it must begin within it.
void Fuzz_source_text_pieces(TFuzzInput data) {
    ResetFuzzState();
    if (data.empty())
        return;
    const uint8_t control = data[0];
    const UnicodeString file = ScratchFile("source.txt", data.subspan(1));
    TSourceTextLoader whole;
    whole.FirstWindowBytes = INT64_MAX;
    if (!whole.Load(file, 1252, nullptr))
        return;
    const int64_t size = whole.Text().Size();
    const int64_t hit = size * (control & 0x0F) / 15;
    const TSourcePiece all = whole.First(hit);
    ExpectSame("a whole text is one piece", whole.Done() && !whole.Next().has_value());

    TSourceTextLoader pieces;
    pieces.FirstWindowBytes = 1 + (control >> 4) * 7;
    pieces.PieceChars = 1 + (control >> 4) * 3;
    pieces.Take(whole.Text());
    const TSourcePiece first = pieces.First(hit);
    UnicodeString joined = first.text;
    int64_t before = 0;
    int64_t count = 0;
    while (std::optional<TSourcePiece> piece = pieces.Next()) {
        ExpectSame("no piece after the whole text", ++count <= size + 2);
        if (piece->before) {
            before += static_cast<int64_t>(piece->text.size());
            ExpectSame("a piece before counts back", piece->first_char == -before);
            joined = piece->text + joined;
        } else {
            ExpectSame("a piece after counts on",
                       piece->first_char == static_cast<int64_t>(joined.size()) - before);
            joined += piece->text;
        }
    }
    ExpectSame("pieces make the whole text", joined == all.text);
    ExpectSame("all loaded", pieces.PercentLoaded() == 100);
    const std::optional<int64_t> at_whole = whole.CharacterOfByte(hit);
    const std::optional<int64_t> at_pieces = pieces.CharacterOfByte(hit);
    ExpectSame("the hit found alike", at_whole.has_value() == at_pieces.has_value() &&
                                          (!at_whole || *at_whole == *at_pieces + before));

    if (all.text.size() >= 2) {
        const size_t from = static_cast<size_t>(control) % all.text.size();
        const UnicodeString tag = all.text.substr(from, 3);
        const std::optional<UnicodeString> line = CompanionLine(u".en_srt", all.text, tag);
        ExpectSame("a stretch of the text is found", line.has_value());
        if (line)
            ExpectSame("the line is of the text", line->size() <= 8 + kCompanionLineChars &&
                                                      all.text.find(line->substr(8)) != UnicodeString::npos);
    }
}

std::vector<std::string> Seeds_source_text_pieces() {
    const std::string english = "In the beginning there was <b>time</b>, and time went on.\r\nA second line.\n";
    return {std::string(1, '\x37') + english,
            std::string(1, '\x2F') + EncodeUTF16LEWithBOM(u"Caf\u00E9 \u05D6\u05DE\u05DF time \U0001F600 end"),
            std::string(1, '\x15') + UnicodeToUTF8(u"na\u00EFve \u20AC time \U0001F600\u00E9\u00E9\u00E9 end\n"),
            std::string(1, '\x09') + "\xD0\xE5\xEA\xE0 time \xE8 \xE1\xE5\xF0\xE5\xE3.",
            std::string(1, '\xFF') + "\xEF\xBB\xBFtime"};
}

} // namespace phrasel::fuzz

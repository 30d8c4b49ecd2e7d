// Fuzz entries of the documents layer's readers: the start of every results file (the 57-byte
// header, the document base block and the pieces derived documents write after it) and the
// per-text statistics list, as a stream and as a file.

#include <memory>

#include "documents/text_statistics.h"
#include "documents/tool_document.h"
#include "framework/headings.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/settings_library.h"
#include "platform/files.h"
#include "platform/settings_records.h"
#include "platform/text_settings_rec.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"

namespace phrasel::fuzz {

// ---- Results-file header, document base block and the pieces after it ----

namespace {

std::unique_ptr<TQuillBenchholder> NewDocument() {
    // The documents compared have to start out alike, so each one is built from the default text
    // settings and without any callbacks or owners.
    return std::make_unique<TQuillBenchholder>(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false,
                                               nullptr, nullptr);
}

// The header and base block, then notes, text settings, colours and key-words settings in the
// order a derived document reads them; false at the first piece that fails.
bool ReadDocumentStart(TQuillBenchholder& doc, QB_keywords_settings_type32& keywords, TQBStream& s) {
    // The pieces follow each other in the stream, so the order is fixed and has to match
    // WriteDocumentStart. The colours are read with the document's version number, which is asked
    // for only after the header and base block have been read.
    if (!doc.StartReadFromStream(s) || !doc.ReadWholeFromStream(s))
        return false;
    return doc.MainNotes().ReadFromStream(s) && doc.ReadTextSettings(s) &&
           doc.ReadColours(s, doc.QuillBenchHolderVersionNumber()) && doc.KWSettingsRead(s, keywords);
}

std::string WriteDocumentStart(TQuillBenchholder& doc, QB_keywords_settings_type32& keywords) {
    TQBMemoryStream s;
    // Height and width are taken from the document itself, so that a second writing can repeat the
    // header of the first. A failure throws instead of returning, because whatever could be read
    // has to be writable.
    if (!doc.StartSaveToFile(s, doc.CheckHeight(), doc.CheckWidth()) || !doc.SaveToStream(s) ||
        !doc.MainNotes().SaveToStream(s) || !doc.SavedTextSettings(s) || !doc.SavedColours(s) ||
        !doc.KWSettingsSaved(s, keywords))
        throw EFuzzMismatch("a document start that was read could not be written again");
    return s.TakeBytes();
}

} // namespace

void Fuzz_results_file(TFuzzInput data) {
    ResetFuzzState();
    std::unique_ptr<TQuillBenchholder> first = NewDocument();
    QB_keywords_settings_type32 keywords;
    // The settings are filled before reading, so the record holds defined values whatever the
    // stream does to it.
    GetKeywordsSettings(keywords);
    TQBMemoryStream in(Bytes(data));
    // Input that is refused is a normal end of the run, not a finding.
    if (!ReadDocumentStart(*first, keywords, in))
        return;
    // The first writing isn't compared with the input but with a second writing made from what was
    // read back.
    const std::string once = WriteDocumentStart(*first, keywords);
    // A fresh document and fresh settings are used, so nothing left over in the first document can
    // hide a value that the file fails to carry.
    std::unique_ptr<TQuillBenchholder> second = NewDocument();
    QB_keywords_settings_type32 keywords_again;
    GetKeywordsSettings(keywords_again);
    TQBMemoryStream again(once);
    ExpectSame("document start read back", ReadDocumentStart(*second, keywords_again, again));
    ExpectSameBytes("document start", once, WriteDocumentStart(*second, keywords_again));
}

std::vector<std::string> Seeds_results_file() {
    std::vector<std::string> seeds;
    for (TListType type : {TListType{10}, TListType{0}}) {
        std::unique_ptr<TQuillBenchholder> doc = NewDocument();
        doc->SetThisList(type);
        doc->SetQuillBenchHolderMainListCount(5);
        doc->AddNotes(1, u"/home/user/texts/a text.txt", u"a note");
        doc->MainNotes().Add(u"\tsecond line of notes: é ü ß 漢字");
        QB_keywords_settings_type32 keywords;
        GetKeywordsSettings(keywords);
        TQBMemoryStream s;
        // The pieces are written in the order ReadDocumentStart expects; a seed in another order
        // would be turned away early and exercise little. The header gets a fixed height of 18 and
        // width of 120.
        doc->StartSaveToFile(s, 18, 120);
        doc->SaveToStream(s);
        doc->MainNotes().SaveToStream(s);
        doc->SavedTextSettings(s);
        doc->SavedColours(s);
        doc->KWSettingsSaved(s, keywords);
        seeds.push_back(s.TakeBytes());
    }
    return seeds;
}

// ---- The statistics list ----

namespace {

std::unique_ptr<TQBStatsList> NewStatsList() {
    auto list = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(1));
    list->SetGridHeadings(MakeDefaultGridHeaderList(kStatsListType));
    return list;
}

std::string SavedStats(TQBStatsList& list) {
    TQBMemoryStream s;
    if (!list.SaveToStream(s))
        throw EFuzzMismatch("a statistics list that was read could not be written again");
    return s.TakeBytes();
}

// Every cell of every row, as the grid asks for them.
void ShowEveryCell(TQBStatsList& list) {
    // The texts are thrown away; asking for them is the test. The 24 columns are asked for
    // whatever headings the list has, and rows without an entry are skipped.
    for (int32_t r = 0; r < list.Count(); ++r) {
        (void)list.GetStatsFilenameRec(r);
        if (TQBBaseListObject* e = list.GetEntry(r))
            for (int32_t c = 0; c < 24; ++c)
                (void)e->GetAWordAsString(r, c, true);
    }
}

} // namespace

void Fuzz_stats_list(TFuzzInput data) {
    ResetFuzzState();
    std::unique_ptr<TQBStatsList> first = NewStatsList();
    TQBMemoryStream in(Bytes(data));
    if (!first->ReadFromStream(in))
        return;
    // The cells are asked for before saving, so the saved bytes also reflect anything that showing
    // the list may change in it.
    ShowEveryCell(*first);
    const std::string once = SavedStats(*first);
    std::unique_ptr<TQBStatsList> second = NewStatsList();
    TQBMemoryStream again(once);
    ExpectSame("statistics list read back", second->ReadFromStream(again));
    ExpectSameBytes("statistics list", once, SavedStats(*second));
}

namespace {

std::unique_ptr<TQBStatsList> SampleStatsList() {
    std::unique_ptr<TQBStatsList> list = NewStatsList();
    int32_t n = 0;
    for (const char16_t* name : {u"/home/user/texts/first.txt", u"/home/user/texts/b/second text.txt"}) {
        one_text_stats_rec r;
        r.filename = name;
        // The first text gets 1000 tokens and 400 types, the second 1500 and 450, so the two rows
        // differ in their numbers as well as in their names.
        r.Settokens(1000 + 500 * n);
        r.Settypes(400 + 50 * n);
        r.Setword_lengths(3, 120);
        r.Setword_lengths(7, 44 + n);
        // The entry is built with a reference to the list and then handed over to that same list.
        auto entry = std::make_unique<TStatsEntry>(r, *list, false);
        list->Add(std::move(entry));
        ++n;
    }
    return list;
}

} // namespace

std::vector<std::string> Seeds_stats_list() {
    std::unique_ptr<TQBStatsList> list = SampleStatsList();
    std::unique_ptr<TQBStatsList> empty = NewStatsList();
    // The empty list gives the fuzzer a valid stream without rows to start from.
    return {SavedStats(*list), SavedStats(*empty)};
}

void Fuzz_stats_file(TFuzzInput data) {
    ResetFuzzState();
    std::unique_ptr<TQBStatsList> first = NewStatsList();
    if (!first->ReadFromFile(ScratchFile("list.stats", data)))
        return;
    ShowEveryCell(*first);
    // The scratch file is created empty just to get its path; the list is then saved over it.
    const UnicodeString saved = ScratchFile("list-saved.stats", std::string_view{});
    ExpectSame("statistics file written", first->SaveToFile(saved));
    std::string once;
    ReadWholeFile(saved, once);
    std::unique_ptr<TQBStatsList> second = NewStatsList();
    ExpectSame("statistics file read back", second->ReadFromFile(saved));
    // The second saving overwrites the first file, so its bytes have to be in memory, in once,
    // before this step.
    ExpectSame("statistics file written again", second->SaveToFile(saved));
    std::string twice;
    ReadWholeFile(saved, twice);
    ExpectSameBytes("statistics file", once, twice);
}

std::vector<std::string> Seeds_stats_file() {
    std::unique_ptr<TQBStatsList> list = SampleStatsList();
    const UnicodeString saved = ScratchFile("seed.stats", std::string_view{});
    list->SaveToFile(saved);
    std::string bytes;
    ReadWholeFile(saved, bytes);
    std::string old_form;
    // The fixture is read from the source tree, so making the seeds needs that tree at run time.
    // It sets the older form beside the one the list writes now.
    ReadWholeFile(UTF8ToUnicode(std::string(PHRASEL_SOURCE_DIR) + "/tests/fixtures/documents/stats_old_form.stats"),
                  old_form);
    return {bytes, old_form};
}

} // namespace phrasel::fuzz

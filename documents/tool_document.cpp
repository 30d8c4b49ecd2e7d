/*
 * Holds the common part of a tool's results document and moves its settings, notes and lists
 * between memory, results files and batch archives. A save fills a memory stream in a fixed order:
 * StartSaveToFile writes the signature header, SaveToStream writes the header again with its
 * framing marker and puts the base block behind it, and a complete stream then replaces the file.
 * A read checks the header first, and that header decides the list type and whether a base block
 * follows. Text settings, colours and key-words settings have read and write pairs that work at
 * the stream's current position. In a batch, saved names gather in BatchSavednames until the zip
 * step puts those files into one archive and empties the list.
 */
#include "documents/tool_document.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "documents/text_statistics.h"
#include "framework/headings.h"
#include "framework/result_list.h"
#include "platform/batch_procs.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/lemmatiser.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/stream_pieces.h"
#include "platform/zipfile.h"
#include "text/chosen_texts.h"
#include "text/tag_handler.h"
#include "text/tag_lists.h"

namespace phrasel {

namespace {

// A signature is this prefix followed by the list type in decimal, so type 12 gives "Phrasel list
// 12". list_signature32 writes it and DiskFileType takes it apart again, so the two must change
// together, and a new prefix would make existing files unrecognised.
constexpr std::string_view kListSignaturePrefix = "Phrasel list ";
// A block of this many batch outputs goes into a sub-folder of its own.
constexpr int32_t kBatchOutputsPerFolder = 512;
// The code page of the 8-bit notes of older files.
constexpr uint16_t kOldNotesCodepage = 1252;
// Bytes 330 to 533 of the text settings record. ReadTextSettings may take this stretch from the
// current settings instead of the file, so both numbers must follow the record's layout.
constexpr std::size_t kTextSettingsFontOffset = 330;
constexpr std::size_t kTextSettingsFontSize = 204;
// Colour records of files with a version below 2 end after this many bytes; ReadColours leaves the
// rest of the record as it was.
constexpr std::size_t kOldColoursSize = 144;

UnicodeString Decimal(int64_t value) {
    return Format(u"%d", {value});
}

UnicodeString BooleanToStr(bool value) {
    return UnicodeString(value ? _QBBooleanTrue : _QBBooleanFalse);
}

UnicodeString Tabbed(UnicodeStringView text) {
    return u"\t" + UnicodeString(text);
}

// Line breaks and tabs of a marker as readable text.
UnicodeString EncodedCRLFTABToReadableStr(UnicodeStringView text) {
    // A marker of CR and LF comes out as "<CR><LF>", so that it stays visible inside one line of
    // notes. Other characters pass through unchanged.
    UnicodeString out;
    for (char16_t c : text) {
        if (c == u'\r')
            out += u"<CR>";
        else if (c == u'\n')
            out += u"<LF>";
        else if (c == u'\t')
            out += u"<TAB>";
        else
            out.push_back(c);
    }
    return out;
}

// The ignore-tag delimiter pairs in use, as "<>" pieces separated by blanks.
UnicodeString IgnoreTag_TypeToString(const textsett_rec32& settings) {
    // A pair with either half missing is left out. Two full pairs, angle and square brackets, give
    // "<> []"; with no full pair the result is empty.
    UnicodeString out;
    for (int32_t i = 0; i < kIgnoreTagPairs; ++i) {
        const char16_t start = settings.ignore_tag_start(i);
        const char16_t end = settings.ignore_tag_end(i);
        if (start == 0 || end == 0)
            continue;
        if (!out.empty())
            out.push_back(u' ');
        out.push_back(start);
        out.push_back(end);
    }
    return out;
}

UnicodeStringView LemmaMatchStopFileTypeStr(int32_t kind) {
    switch (kind) {
    case lmsLemmaList:
        return _QBLemmaListX;
    case lmsMatchList:
        return _QBMatchListX;
    case lmsStopList:
        return _QBStopListX;
    default:
        return _QBSecondStopListX;
    }
}

// Whether a list is loaded is found by walking it with a callback that does nothing and testing
// the returned count. Any kind other than the lemma and match lists goes to the stop-list walk,
// with kind passed on to tell the stop lists apart.
bool ListLoaded(TToolType tool, int32_t kind) {
    const auto ignore_word = [](UnicodeStringView, bool, int32_t, int32_t) {};
    switch (kind) {
    case lmsLemmaList:
        return TraverseLemmasDoing(tool,
                                   [](UnicodeStringView, bool, UnicodeStringView, int32_t, int32_t) {}) > 0;
    case lmsMatchList:
        return TraverseMatchesDoing(tool, ignore_word) > 0;
    default:
        return TraverseStopsDoing(tool, ignore_word, kind) > 0;
    }
}

// Up to count bytes at the stream's position (fewer only at its end).
std::string ReadUpTo(TQBStream& stream, std::size_t count) {
    // One Read may deliver fewer bytes than asked for, so the loop goes on until the count is
    // reached or a read gives 0. Callers compare the size of the result with what they wanted to
    // notice a record that is cut short.
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const std::size_t n = stream.Read(bytes.data() + got, count - got);
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

// Copying the bytes avoids a misaligned read from the buffer. The offset is not checked here: the
// caller must already know that four bytes are present from there on.
int32_t Int32At(const std::string& bytes, std::size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// The older key-words settings forms: their field layout is not known, so the current defaults
// stand in for their values.
QB_keywords_settings_type32 QB_keywords_settings_type32FromV4(const std::string& /*bytes*/) {
    return DefaultKeywordsSettings();
}
QB_keywords_settings_type32 QB_keywords_settings_type32FromV5OLd(const std::string& /*bytes*/) {
    return DefaultKeywordsSettings();
}

// Copies no more than the shorter of the two lengths. Record bytes beyond the source keep their
// values, which is what lets ReadColours load the shorter old form over a filled record.
template <std::size_t N> void CopyRawBytes(TFixedRecord<N>& record, const std::string& bytes) {
    std::memcpy(record.Bytes(), bytes.data(), std::min(bytes.size(), N));
}

// One text for the whole process, created at first use. SearchSampleText hands out a reference to
// it, so a later SetSearchSampleText changes what an earlier caller sees.
UnicodeString& SampleText() {
    static UnicodeString text;
    return text;
}

UnicodeString ErrorText(const std::exception& e) {
    return UTF8ToUnicode(e.what());
}

} // namespace

// ---- List types ---------------------------------------------------------------------------------

AnsiString list_signature32(TListType type) {
    return AnsiString(kListSignaturePrefix) + std::to_string(type);
}

// Turns the header's signature text back into a list type; whatever does not fit the pattern gives
// kNoListType. With "Phrasel list 12" the loop makes 1, then 1 * 10 + 2 = 12.
TListType DiskFileType(const TCheckSignature& header) {
    AnsiString text = header.list_signature();
    // An older file may use all 40 places; in a framed file the 40th is the marker, not text.
    if (header.HasDocumentBaseBlock() && text.size() > kDocumentListSignatureMaxChars)
        text.resize(kDocumentListSignatureMaxChars);
    // The size must exceed that of the prefix: a bare prefix without a digit would otherwise pass
    // the loop below and come out as type 0.
    if (text.size() <= kListSignaturePrefix.size() ||
        text.compare(0, kListSignaturePrefix.size(), kListSignaturePrefix) != 0)
        return kNoListType;
    const std::string_view digits = std::string_view(text).substr(kListSignaturePrefix.size());
    // Two digits keep the number at 99 or less, so the sum below cannot overflow on a damaged
    // header.
    if (digits.size() > 2)
        return kNoListType;
    TListType type = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return kNoListType;
        type = type * 10 + (c - '0');
    }
    // The number is well formed here but may still lie beyond the types this program knows.
    return type < kListTypeCount ? type : kNoListType;
}

// The extension is used both for a save name that has none and for batch results. Types not listed
// here are decided by IsLikeWordList, with ".conc" as the last resort.
UnicodeString DefaultExtFromListType(TListType type) {
    switch (type) {
    case 1:
    case 2:
    case 11:
    case 18:
    case 24:
        return u".keywords";
    case 3:
    case 4:
    case 19:
        return u".wordlist";
    default:
        return IsLikeWordList(type) ? u".wordlist" : u".conc";
    }
}

// ---- The document base block --------------------------------------------------------------------

void TQuillBenchHolderExtraStuffHolder::SaveToStream(TQBStream& Stream) const {
    // Twelve zero bytes follow the record. ReadFromStream has to consume the same twelve, or the
    // piece after this block would be read from the wrong place.
    Stream.WriteBuffer(data.Bytes(), kQuillBenchHolderExtraStuffSize);
    for (int i = 0; i < 3; ++i)
        Stream.WriteInt32(0);
}

// Reads into a local record and takes it over last, so an exception on the way leaves data as it
// was.
void TQuillBenchHolderExtraStuffHolder::ReadFromStream(TQBStream& Stream) {
    TQuillBenchHolderExtraStuff record;
    Stream.ReadBuffer(record.Bytes(), kQuillBenchHolderExtraStuffSize);
    for (int i = 0; i < 3; ++i)
        (void)Stream.ReadInt32();
    data = record;
}

// ---- Registered lists and notes -----------------------------------------------------------------

void TQBBaseListList::Add(TQBBaseList* p, TOnGetCentreOfMainForm aOnGetFormCentre) {
    // A null pointer is stored as well and counts as an entry. Loops over the lists therefore test
    // what Items returns.
    if (p)
        p->OnGetCentreOfMainForm = std::move(aOnGetFormCentre);
    fItems.push_back(p);
}

// An index out of range gives null, the same answer as for an entry that is null.
TQBBaseList* TQBBaseListList::Items(int32_t index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return fItems[static_cast<std::size_t>(index)];
}

bool TQuillBenchStringlist::SaveToStream(TQBStream& Stream) const {
    try {
        // The negative count marks the current form of the notes: 3 notes are written as -3. No
        // notes are written as 0, which the reader takes for the older form with nothing in it,
        // and the outcome is the same.
        Stream.WriteInt32(-Count());
        for (int32_t i = 0; i < Count(); ++i) {
            MyYieldProcess();
            WriteAString(Stream, Strings(i));
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The sign of the count chooses the form: zero or more means short 8-bit strings, less than zero
// means the form SaveToStream writes. On any exception the result is false and the notes already
// held stay.
bool TQuillBenchStringlist::ReadFromStream(TQBStream& Stream) {
    try {
        const int32_t n = Stream.ReadInt32();
        TQBStringList<> lines;
        if (n >= 0) {
            // The count is checked before the loop starts. The third argument is the smallest size
            // of one note: 1 byte for an old short string, 4 in the newer form below.
            Stream.CheckCountFits(n, 1, "notes");
            for (int32_t i = 0; i < n; ++i) {
                MyYieldProcess();
                lines.Add(ConvertedToWideString(ReadShortString(Stream), kOldNotesCodepage));
            }
        } else {
            // Widened before the sign is turned, because -2147483648 has no positive counterpart
            // in 32 bits.
            const int64_t count = -static_cast<int64_t>(n);
            Stream.CheckCountFits(count, 4, "notes");
            for (int64_t i = 0; i < count; ++i) {
                MyYieldProcess();
                lines.Add(ReadAString(Stream));
            }
        }
        // The old notes go only now, when the whole block has been read.
        Clear();
        AddStrings(lines);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The loop asks another for its count on each round, so a list must not be added to itself;
// MergeWith keeps to this.
void TQuillBenchStringlist::AddStrings(const TQBStringList<>& another) {
    Reserve(Count() + another.Count());
    for (int32_t i = 0; i < another.Count(); ++i)
        Add(another.Strings(i));
}

void SetSearchSampleText(UnicodeStringView text) {
    SampleText() = UnicodeString(text);
}

const UnicodeString& SearchSampleText() {
    return SampleText();
}

// ---- The document --------------------------------------------------------------------------------

TQuillBenchholder::TQuillBenchholder(TOnGetCentreOfMainForm AOnCentreOfMainForm,
                                     TOnMainListEntriesKnown AOnMainEntriesKnown,
                                     TOnFileInformation AOnDudFile, const textsett_rec32& ATextSettings,
                                     bool AUsingStoplist, bool AUsingLemmaList,
                                     TTextTagHandler* ATextTagHandler,
                                     TTagsToTranslateList* aTextTranslateTagHandler)
    : TextTranslateTagHandler(aTextTranslateTagHandler), TextTagHandler(ATextTagHandler),
      Using_Stoplist(AUsingStoplist), Using_Lemmalist(AUsingLemmaList), ftextsettings(ATextSettings),
      fOnDudFile(std::move(AOnDudFile)), fOnMainListEntriesKnown(std::move(AOnMainEntriesKnown)),
      fOnGetCentreOfMainForm(std::move(AOnCentreOfMainForm)) {
    // This flag is global to the process, not held per document. At 0 AStatsFilenameDataRec fills
    // its cells; the destructor sets it to 1 again.
    Global_Busy_Dont_Show_Data() = 0;
    GetDefaultColoursAndTypefaces(fcolours);
    GetPlotSettings(plot_settings);
    SetPanicMode(0);
}

TQuillBenchholder::~TQuillBenchholder() {
    // Set before the members go, so that a grid asking for a cell during the closing gets an empty
    // one from AStatsFilenameDataRec.
    Global_Busy_Dont_Show_Data() = 1;
    if (LoggingIsOn())
        AddToLogFile(u"Closing Notes & lists");
}

void TQuillBenchholder::SetQuillBenchHolderVersionNumber(int32_t v) {
    // The version only rises. Saving a document read from an older file lifts it to the current
    // version, while a higher number from a newer file is kept.
    if (v > QuillBenchExtraStuff.data.QuillBenchHolderVersion())
        QuillBenchExtraStuff.data.SetQuillBenchHolderVersion(v);
}

// ---- Virtual operations -------------------------------------------------------------------------

void TQuillBenchholder::AddTextSettingsNotes(TQBStringList<>& notes) {
    // The lines down to the hyphens come from the document's own settings copy. The marker lines
    // after them come from the settings in force at the time of the call, so the two parts can
    // differ if UpdateSettingsFromTextbuf has not been called in between.
    notes.Add(Tabbed(Format(_QBLanguageUsed, {ftextsettings.language_name()})));
    notes.Add(Tabbed(Format(_QBFontIsAndSizeIs, {ftextsettings.font_name(), ftextsettings.font_size()})));
    const UnicodeString symbols = ftextsettings.symbols_as_characters();
    // The two flags are read as a pair: both mean anywhere, one means that end of the word, and
    // neither means the middle. With no such symbols the line is left out.
    if (!symbols.empty()) {
        UnicodeString line = Format(_QBSymbolsTreatedAsCharacters, {symbols});
        const bool at_start = ftextsettings.symbols_at_start();
        const bool at_end = ftextsettings.symbols_at_end();
        if (at_start && at_end)
            line += _QBAllowedAnywhereInWord;
        else if (at_start)
            line += _QBAllowedAtStartOfWord;
        else if (at_end)
            line += _QBAllowedAtEndOfWord;
        else
            line += _QBAllowedInMiddleOfWord;
        notes.Add(Tabbed(line));
    }
    if (current_tool != 3)
        notes.Add(
            Tabbed(Format(_QBXIncludedTF, {_QBNumbers, BooleanToStr(ftextsettings.numbers_included())})));
    notes.Add(
        Tabbed(Format(_QBHyphensSeparateWords, {BooleanToStr(ftextsettings.hyphens_separate_words())})));

    textsett_rec32 current;
    GetTextSettings(current);
    // The order must match the marker numbers used by marker_auto and marker_text: start before
    // end, for sentence, paragraph, heading and section. A line moved here would describe another
    // marker.
    static constexpr UnicodeStringView kMarkerLines[kTextMarkerCount] = {
        _QBSentenceStartMarkedBy, _QBSentenceEndMarkedBy, _QBParagraphStartMarkedBy, _QBParagraphEndMarkedBy,
        _QBHeadingStartMarkedBy,  _QBHeadingEndMarkedBy,  _QBSectionStartMarkedBy,   _QBSectionEndMarkedBy};
    for (int32_t m = 0; m < kTextMarkerCount; ++m) {
        UnicodeString text;
        // The automatic setting wins even when a marker text is also present.
        if (current.marker_auto(m))
            text = u"auto";
        else if (current.marker_text(m).empty())
            text = UnicodeString(_QBNotMarked);
        else
            text = EncodedCRLFTABToReadableStr(current.marker_text(m));
        notes.Add(Tabbed(Format(kMarkerLines[m], {text})));
    }
    if (fTotalTextsToProcess > 0)
        notes.Add(Tabbed(Format(_QBNTotalTextsToProcess, {static_cast<double>(fTotalTextsToProcess)})));
}

void TQuillBenchholder::SetAllListsModified(bool value) {
    for (int32_t i = 0; i < fQBBaseLists.Count(); ++i)
        if (TQBBaseList* list = fQBBaseLists.Items(i))
            list->SetModified(value);
}

void TQuillBenchholder::UpdateSettingsFromTextbuf(int32_t ATag) {
    // Logging follows the settings first, since the tag check below may switch it off again when
    // the log file does not exist. In the other order that decision would be overwritten.
    SetLoggingOn(GetLogging());
    if (LoggingIsOn()) {
        const UnicodeString name = GetLogFilename();
        if (!name.empty())
            SetLogFilename(name);
    }
    if (ATag == kSettingsChangedTag)
        ReCheckTags();
    // The document works on copies of the shared settings, and these three calls bring them up to
    // date. Tag lists cost a reload, so they are refreshed only for kSettingsChangedTag.
    GetPlotSettings(plot_settings);
    GetTextSettings(ftextsettings);
    GetDefaultColoursAndTypefaces(fcolours);
}

// Only the notes are joined at this level, and the result is true in every case. The heading with
// name and time comes first, so the other document's notes stand below it.
bool TQuillBenchholder::MergeWith(TQuillBenchholder& Another, UnicodeStringView AnothersFilename) {
    fNotes.Add(Format(_QBMergedWith, {AnothersFilename}) + u" " + DateTimeToStr(Now()));
    // Merging a document with itself must skip this step: AddStrings would keep finding the lines
    // it has just added and not come to an end.
    if (&Another != this)
        fNotes.AddStrings(Another.fNotes);
    return true;
}

// Expects the header in fCheck and the stream right behind it, as ReadWholeFromFile arranges. The
// list type is taken from the header even when no base block follows.
bool TQuillBenchholder::ReadWholeFromStream(TQBStream& Stream) {
    fthis_list = DiskFileType(fCheck);
    // A file without the framing marker has no base block. That is a valid older file, so nothing
    // is consumed and the read counts as a success.
    if (!fCheck.HasDocumentBaseBlock())
        return true;
    try {
        QuillBenchExtraStuff.ReadFromStream(Stream);
    } catch (const std::exception& e) {
        fLastError = ErrorText(e);
        return false;
    }
    // The count is known from the base block alone, before any entries have been read, so the
    // receiver can prepare for them. A count of 0 is not reported.
    if (fOnMainListEntriesKnown && QuillBenchExtraStuff.MainListCount() > 0)
        fOnMainListEntriesKnown(QuillBenchExtraStuff.MainListCount());
    return true;
}

// The header at the start is written a second time here, then the stream goes back to its former
// place for the block. After StartSaveToFile on an empty stream that place is the end of the
// header.
bool TQuillBenchholder::SaveToStream(TQBStream& Stream) {
    try {
        // The block always follows the header, also on a stream that holds nothing yet.
        const int64_t position =
            std::max<int64_t>(Stream.Position(), static_cast<int64_t>(kCheckSignatureSize));
        SetQuillBenchHolderVersionNumber(kQuillBenchHolderCurrentVersion);
        // The reader looks for a base block only when the header has this marker, so it must be
        // set before the header is written and the block must really follow.
        fCheck.Setframing_marker(kDocumentBaseFramingMarker);
        Stream.Seek(0);
        fCheck.WriteToStream(Stream);
        Stream.Seek(position);
        QuillBenchExtraStuff.SaveToStream(Stream);
        return true;
    } catch (const std::exception& e) {
        fLastError = ErrorText(e);
        return false;
    }
}

// The tool is given by the caller and need not be current_tool. The file's name becomes
// fSavedFilename only after a complete read.
bool TQuillBenchholder::ReadWholeFromFile(UnicodeStringView fname, TToolType as_tool) {
    fLastError.clear();
    try {
        TQBFileStream stream(fname, TQBFileMode::fmOpenRead);
        TCheckSignature header;
        if (!header.ReadFromStream(stream) || !header.IsOfTool(as_tool)) {
            fLastError = Format(_QBCouldNotReadXY, {fname, _QBNotAResultsFileOfThisTool});
            return false;
        }
        // Only an accepted header replaces the document's own. It must be in place before the next
        // call, which takes the list type from it.
        fCheck = header;
        if (!ReadWholeFromStream(stream)) {
            // fLastError still holds the reason set by the inner read, which is worked into the
            // message naming the file.
            fLastError = Format(_QBCouldNotReadXY, {fname, StreamProblemText(fLastError, fname)});
            return false;
        }
    } catch (const std::exception& e) {
        fLastError = Format(_QBCouldNotReadXY, {fname, StreamProblemText(e, fname)});
        return false;
    }
    fSavedFilename = UnicodeString(fname);
    return true;
}

// cheight and cwidth go unchanged into the header. An empty name fails before anything in the
// document has been altered.
bool TQuillBenchholder::SaveToFile(UnicodeStringView fname, int32_t cheight, int32_t cwidth) {
    fLastError.clear();
    if (fname.empty()) {
        fLastError = Format(_QBCouldNotSaveXY, {fname, _QBNoFileName});
        return false;
    }
    if (!batch_mode)
        ProgressObject().ProgressShortMessage(_QBSaving);
    UnicodeString name(fname);
    if (ExtractFileExt(name).empty())
        name += DefaultExtFromListType(fthis_list);
    // The new name already stands in fSavedFilename while the stream is being filled. The old one
    // is kept aside for a save that fails.
    const UnicodeString previous_name = fSavedFilename;
    fSavedFilename = name;
    // Writing a list into the stream clears its changed flag: a save that fails after that leaves
    // each list as changed as it was, so that closing still asks to save.
    std::vector<std::pair<TQBBaseList*, bool>> changed;
    for (int32_t i = 0; i < fQBBaseLists.Count(); ++i)
        if (TQBBaseList* list = fQBBaseLists.Items(i))
            changed.emplace_back(list, list->Modified());
    bool ok = false;
    try {
        // The whole file is made first; only a complete file replaces the old one.
        TQBMemoryStream stream;
        // The header must come first, because SaveToStream takes the stream's position as the
        // place for its block. If either step fails, the file on disc is not touched.
        if (StartSaveToFile(stream, cheight, cwidth) && SaveToStream(stream)) {
            UnicodeString error;
            ok = WriteFileAtomically(name, stream.Bytes(), &error);
            if (!ok)
                fLastError = error;
        } else {
            // The inner message is read before the assignment, so the reason reported by the
            // failed step ends up inside the longer text.
            fLastError = Format(_QBCouldNotSaveXY, {name, fLastError});
        }
    } catch (const std::exception& e) {
        fLastError = Format(_QBCouldNotSaveXY, {name, ErrorText(e)});
    }
    // Every failure, whether reported by a result or by an exception, comes through here, and the
    // document looks as it did before the attempt in name and changed flags.
    if (!ok) {
        fSavedFilename = previous_name;
        for (const auto& [list, was_changed] : changed)
            list->SetModified(was_changed);
    }
    if (!batch_mode)
        ProgressObject().ProgressShortMessage(u"");
    return ok;
}

// ---- Header --------------------------------------------------------------------------------------

bool TQuillBenchholder::StartSaveToFile(TQBStream& s, int32_t cheight, int32_t cwidth) {
    AnsiString signature = list_signature32(fthis_list);
    // Byte 56 is the framing marker: a signature text must stop before it. Every list type's text
    // is short; the cut only guards a release build.
    assert(signature.size() <= kDocumentListSignatureMaxChars);
    if (signature.size() > kDocumentListSignatureMaxChars)
        signature.resize(kDocumentListSignatureMaxChars);
    fCheck.Fill(current_tool, signature, cheight, cwidth);
    try {
        fCheck.WriteToStream(s);
    } catch (const std::exception& e) {
        fLastError = ErrorText(e);
        return false;
    }
    // Reached only when the header was written. The version is raised here as well, so that
    // whatever is written between the header and the base block already belongs to the current
    // version.
    ftextsettings.Setsaved_flag(1);
    SetQuillBenchHolderVersionNumber(kQuillBenchHolderCurrentVersion);
    return true;
}

// The tool is compared only if the header could be read. A readable header of another tool gives
// false but has already replaced fCheck, unlike in ReadWholeFromFile.
bool TQuillBenchholder::StartReadFromStream(TQBStream& s) {
    return fCheck.ReadFromStream(s) && fCheck.IsOfTool(current_tool);
}

// ---- Pieces after the base block ----------------------------------------------------------------

bool TQuillBenchholder::SavedTextSettings(TQBStream& Stream) {
    // The flag is set before the bytes go out, so it is part of the stored record. A short write
    // is reported as false.
    ftextsettings.Setsaved_flag(1);
    return Stream.Write(ftextsettings.Bytes(), kTextSettingsSize) == kTextSettingsSize;
}

// The record is read in full and adjusted before it replaces ftextsettings, so a stream that ends
// early changes nothing in the document.
bool TQuillBenchholder::ReadTextSettings(TQBStream& Stream) {
    const std::string bytes = ReadUpTo(Stream, kTextSettingsSize);
    if (bytes.size() != kTextSettingsSize)
        return false;
    textsett_rec32 read;
    CopyRawBytes(read, bytes);
    textsett_rec32 current;
    GetTextSettings(current);
    // With the same language the user's present font bytes win over those in the file. With
    // another language the file's own are kept, as the current font was chosen for a different
    // one.
    if (current.LCID() == read.LCID())
        std::memcpy(read.Bytes() + kTextSettingsFontOffset, current.Bytes() + kTextSettingsFontOffset,
                    kTextSettingsFontSize);
    ftextsettings = read;
    return true;
}

bool TQuillBenchholder::SavedColours(TQBStream& Stream) {
    return Stream.Write(fcolours.Bytes(), TColoursAndTypefacesRec::kSize) == TColoursAndTypefacesRec::kSize;
}

bool TQuillBenchholder::ReadColours(TQBStream& Stream, int32_t aVersionNumber) {
    // The length depends on the version: asking for the full record in an old file would run into
    // the next piece. After an old record, the colours from byte 144 on are those fcolours held
    // before.
    const std::size_t wanted = aVersionNumber < 2 ? kOldColoursSize : TColoursAndTypefacesRec::kSize;
    const std::string bytes = ReadUpTo(Stream, wanted);
    if (bytes.size() != wanted)
        return false;
    CopyRawBytes(fcolours, bytes);
    return true;
}

// Works on the caller's record, which afterwards has a max_wanted of zero or below. 500 is stored
// as -500, and so is -500. KWSettingsRead turns the sign back.
bool TQuillBenchholder::KWSettingsSaved(TQBStream& Stream, QB_keywords_settings_type32& ASett) {
    ASett.Setsettings_version(std::max(ASett.settings_version(), kQuillBenchHolderCurrentVersion));
    // A negative count on disc marks the current form of the record.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(ASett.max_wanted()));
    // 0 (no key words wanted) stays 0: a stored -1 would read back as 1.
    ASett.Setmax_wanted(static_cast<int32_t>(-std::min<int64_t>(magnitude, INT32_MAX)));
    ASett.Set<uint8_t>(2, 1);
    return Stream.Write(ASett.Bytes(), QB_keywords_settings_type32::kSize) ==
           QB_keywords_settings_type32::kSize;
}

// Files below version 5 may hold one of three forms, which are told apart by trying them from the
// same starting place. ASett changes only after a complete read, and a short record or an
// exception gives false.
bool TQuillBenchholder::KWSettingsRead(TQBStream& Stream, QB_keywords_settings_type32& ASett) {
    constexpr std::size_t kCurrentSize = QB_keywords_settings_type32::kSize;
    QB_keywords_settings_type32 record;
    const int32_t version = QuillBenchHolderVersionNumber();
    try {
        const int64_t start = Stream.Position();
        if (version < 5) {
            std::string bytes = ReadUpTo(Stream, kKeywordsSettingsV4Size);
            if (bytes.size() != kKeywordsSettingsV4Size)
                return false;
            // Zero or more at byte 640 means the oldest form. Its bytes are consumed even though
            // their values are not used, so the stream stands at the next piece.
            if (Int32At(bytes, 640) >= 0) {
                record = QB_keywords_settings_type32FromV4(bytes);
            } else {
                // The forms differ in length and begin at the same place, so each new attempt
                // first goes back to the start. Afterwards the stream stands right behind the form
                // that fitted.
                Stream.Seek(start);
                bytes = ReadUpTo(Stream, kKeywordsSettingsV5OldSize);
                if (bytes.size() != kKeywordsSettingsV5OldSize)
                    return false;
                // A 3 at byte 1184 settles it for the older version 5 form; any other value means
                // the current one, even though the document's version is below 5.
                if (Int32At(bytes, 1184) == 3) {
                    record = QB_keywords_settings_type32FromV5OLd(bytes);
                } else {
                    Stream.Seek(start);
                    bytes = ReadUpTo(Stream, kCurrentSize);
                    if (bytes.size() != kCurrentSize)
                        return false;
                    CopyRawBytes(record, bytes);
                }
            }
        } else {
            const std::string bytes = ReadUpTo(Stream, kCurrentSize);
            if (bytes.size() != kCurrentSize)
                return false;
            CopyRawBytes(record, bytes);
        }
    } catch (const std::exception&) {
        return false;
    }
    // The sign only marks the form on disc, so -500 becomes 500 again. The sum is done in 64 bits
    // because the lowest 32-bit value has no positive counterpart; it ends as INT32_MAX.
    const int64_t magnitude = std::llabs(static_cast<int64_t>(record.max_wanted()));
    record.Setmax_wanted(static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX)));
    ASett = record;
    return true;
}

// ---- Notes ---------------------------------------------------------------------------------------

void TQuillBenchholder::AddOneDuringMainComputationNote(UnicodeStringView aMessage) {
    if (!aMessage.empty())
        fNotes.Add(Tabbed(aMessage));
}

void TQuillBenchholder::AddATimingNote(TListType list) {
    // The type is used as an index into the table of times, so one outside the table gives no
    // note.
    if (list < 0 || list >= kProcessTimesCount)
        return;
    const TDateTime days = Global_process_times()[static_cast<std::size_t>(list)];
    // Times are kept in days, and a day has 86400000 milliseconds; adding 0.5 rounds to the
    // nearest one. 0.001 days make 86400 ms, which split into 1 minute, 26 seconds and 400 ms. A
    // negative time counts as 0.
    const int64_t total_ms = days > 0 ? static_cast<int64_t>(days * 86400000.0 + 0.5) : 0;
    const int64_t hours = total_ms / 3600000;
    const int64_t minutes = total_ms / 60000 % 60;
    const int64_t seconds = total_ms / 1000 % 60;
    const int64_t ms = total_ms % 1000;
    UnicodeString text;
    if (hours == 0 && minutes == 0 && seconds == 0) {
        // Up to 200 ms is not worth a line.
        if (ms <= 200)
            return;
        text = Format(_QBTookNMs, {ms});
    } else if (hours > 0 || minutes > 0) {
        // Hours are folded into the minutes: 1 hour, 5 minutes and 7 seconds read "65:07".
        text = Format(_QBTookX, {Format(u"%.2d:%.2d", {hours * 60 + minutes, seconds})});
    } else {
        // Milliseconds are dropped once there is a full second, so 1900 ms is still reported as
        // one second.
        text = seconds == 1 ? UnicodeString(_QBTookOneSecond) : Format(_QBTookNSeconds, {seconds});
    }
    fNotes.Add(u"\t" + list_type_as_string(list) + u" (" + text + u")");
}

// Starts the notes afresh, so anything added earlier, such as a timing or merge note, is lost;
// call this before those. The list type stands first without a tab, and the details follow with
// one.
void TQuillBenchholder::AddNotes(int32_t aNumber, UnicodeStringView aFilename, UnicodeStringView aMessage) {
    fNotes.Clear();
    fNotes.Add(list_type_as_string(fthis_list));
    if (batch_mode)
        fNotes.Add(u"# " + Decimal(aNumber));
    if (!aFilename.empty())
        fNotes.Add(Tabbed(aFilename));
    if (!aMessage.empty())
        fNotes.Add(Tabbed(aMessage));
    // AllFileHandledInfo describes the first file only. Once the files differ its flags no longer
    // hold for the whole set, so one general line takes their place.
    if (mixed_text_formats) {
        fNotes.Add(Tabbed(_QBMixedTextFormats));
    } else {
        // The flags are independent of each other, so a zipped text that came from UTF-8 gets a
        // line for each.
        if (AllFileHandledInfo.is_html())
            fNotes.Add(Tabbed(_QBHTML));
        if (AllFileHandledInfo.in_zip())
            fNotes.Add(Tabbed(_QBZippedText));
        if (AllFileHandledInfo.is_unicode())
            fNotes.Add(Tabbed(_QBUnicode));
        if (AllFileHandledInfo.utf8_signature())
            fNotes.Add(Tabbed(_QBUTF8));
        if (AllFileHandledInfo.from_utf8())
            fNotes.Add(Tabbed(Format(_QBConvertedTo, {_QBUnicode})));
    }
    const UnicodeString header_end = GetEndOfTextHeader();
    if (!header_end.empty())
        fNotes.Add(Tabbed(Format(_QBDocumentHeader, {header_end}) + u" (" +
                          Format(_QBCutInNTexts, {GetTimesEndOfTextHeaderCut()}) + u")"));
    textsett_rec32 current;
    GetTextSettings(current);
    if (current.ignore_tags_on())
        fNotes.Add(Tabbed(Format(_QBIgnoreTags, {IgnoreTag_TypeToString(current), GetIgnoreTagsSpan()})));
    // Takes the handler's list as a pointer to a member function, so that the missing handler is
    // dealt with in one place: the count is then 0.
    const auto tags = [this](auto member) -> int64_t {
        return TextTagHandler ? static_cast<int64_t>((TextTagHandler->*member)().size()) : 0;
    };
    if (GetTagsTranslateWanted())
        fNotes.Add(Tabbed(
            Format(_QBTagsToTranslateHandled, {tags(&TTextTagHandler::ArrayOfTranslationTagfileTags)})));
    if (GetTagsWanted())
        fNotes.Add(Tabbed(Format(_QBTagsToKeepHandled, {tags(&TTextTagHandler::ArrayOfTagfileTags)})));
    if (GetTagsExcludeWanted())
        fNotes.Add(
            Tabbed(Format(_QBTagsToExcludeHandled, {tags(&TTextTagHandler::ArrayOfTagFileExcludeTags)})));
    if (GetTextSelectingWithin())
        fNotes.Add(Tabbed(_QBSelectingWithin));
    if (GetTextSelectingAtAll())
        fNotes.Add(Tabbed(_QBSelectingBetween));
    // Kinds are numbered from 0, and a list that is not loaded gets no line even if a file name is
    // set for it.
    for (int32_t kind = 0; kind < kLemmatiserListKinds; ++kind)
        if (ListLoaded(current_tool, kind))
            fNotes.Add(Tabbed(
                Format(LemmaMatchStopFileTypeStr(kind), {GetLemmaMatchStopFilename(current_tool, kind)})));
    AddTextSettingsNotes(fNotes);
}

// ---- Timing --------------------------------------------------------------------------------------

void TQuillBenchholder::StartTiming() {
    fstart_time = Now();
}

TDateTime TQuillBenchholder::ElapsedTime(bool reset_time) {
    const TDateTime now = Now();
    // The clock is read once, and the same value ends this span and begins the next. With two
    // readings the time between them would belong to neither. The result is in days.
    const TDateTime elapsed = now - fstart_time;
    if (reset_time)
        fstart_time = now;
    return elapsed;
}

// ---- Batch ---------------------------------------------------------------------------------------

UnicodeString TQuillBenchholder::BatchFolderFor(int32_t n, int32_t out_of) const {
    // An empty result means that no root folder is set, which BatchSaveToTempDir treats as an
    // error.
    const TBatchProceduresRec& batch = BatchProcedures();
    if (batch.BatchRootFolder.empty())
        return {};
    UnicodeString folder = IncludeTrailingPathDelimiter(batch.BatchRootFolder);
    if (!batch.FolderAddonName.empty())
        folder += AcceptableFilename(batch.FolderAddonName) + u"/";
    if (out_of >= kBatchOutputsPerFolder &&
        (batch.mode == bm_no_batch || batch.mode == bm_one_file_individual_results))
        folder += Decimal(n / kBatchOutputsPerFolder) + u"/";
    return folder;
}

// Saves this document as one batch result. Its name is noted for the zip step only after a good
// save, so a result that failed is not looked for later.
bool TQuillBenchholder::BatchSaveToTempDir(UnicodeStringView OriginalSourceFilename, int32_t n,
                                           int32_t out_of, bool keep_extension) {
    fLastError.clear();
    const UnicodeString folder = BatchFolderFor(n, out_of);
    if (folder.empty()) {
        fLastError = Format(_QBCouldNotSaveXY, {OriginalSourceFilename, _QBNoFileName});
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(PathFromUnicode(folder), ec);
    // create_directories also returns false when the folder is already there, so its result is not
    // used. The error code and a look at the folder decide instead.
    if (ec || !std::filesystem::is_directory(PathFromUnicode(folder), ec)) {
        fLastError = Format(_QBCouldNotSaveXY, {folder, UTF8ToUnicode(ec.message())});
        return false;
    }
    const UnicodeString short_name = ExtractFileName(OriginalSourceFilename);
    const UnicodeString acceptable = AcceptableFilename(short_name);
    // The final name can differ from the source's name and extension, which is why this name, and
    // not the source's, is recorded below.
    const UnicodeString name = ForcedToBeNewFile(
        folder +
        (keep_extension ? acceptable : ChangeFileExt(acceptable, DefaultExtFromListType(fthis_list))));
    if (!SaveToFile(name, 0, 0))
        return false;
    BatchSavednames.Add(name);
    if (BatchProcedures().OnProgressing)
        BatchProcedures().OnProgressing(n);
    return true;
}

// Uses the same root and optional add-on folder as BatchFolderFor but no numbered sub-folder,
// since one archive gathers results from several of them. Without a root folder the result is
// empty.
UnicodeString TQuillBenchholder::BatchZipFullName(UnicodeStringView SuggestedShortZipname,
                                                  bool with_FolderAddonName) const {
    const TBatchProceduresRec& batch = BatchProcedures();
    if (batch.BatchRootFolder.empty())
        return {};
    UnicodeString name = IncludeTrailingPathDelimiter(batch.BatchRootFolder);
    if (with_FolderAddonName && !batch.FolderAddonName.empty())
        name += AcceptableFilename(batch.FolderAddonName) + u"/";
    return name + AcceptableFilename(ZipArchiveShortName(SuggestedShortZipname));
}

// Filenames supplies only the number announced to the progress handler. What goes into the archive
// is decided by BatchSavednames.
bool TQuillBenchholder::BatchZipFromTempDir(UnicodeStringView SuggestedShortZipname,
                                            bool with_FolderAddonName,
                                            const std::vector<UnicodeString>& Filenames) {
    fLastError.clear();
    ProgressObject().Hide();
    TBatchProceduresRec& batch = BatchProcedures();
    batch.ZipShortFilename = AcceptableFilename(ZipArchiveShortName(SuggestedShortZipname));
    const UnicodeString archive = BatchZipFullName(SuggestedShortZipname, with_FolderAddonName);
    // Reset before the first way out, so the count does not describe an earlier archive.
    fzips_added = 0;
    if (archive.empty()) {
        fLastError = Format(_QBCouldNotSaveXY, {batch.ZipShortFilename, _QBNoFileName});
        return false;
    }
    const UnicodeString base = IncludeTrailingPathDelimiter(batch.BatchRootFolder);
    if (batch.OnBatchFileNameAndMaxN)
        batch.OnBatchFileNameAndMaxN(batch.ZipShortFilename, _QBZipping,
                                     static_cast<int32_t>(Filenames.size()));

    bool ok = false;
    TZipFile zip;
    UnicodeString error;
    // The files in the archive: libzip reads them only when the archive is written (Close), so
    // they are reported done (and may be deleted by the handler) only after a good Close.
    std::vector<UnicodeString> zipped;
    if (zip.Open(archive, TZipFile::TOpenMode::zomReadWrite, &error)) {
        zip.SetArchiveComment(u"QBench Batch file " + DefaultExtFromListType(fthis_list), &error);
        // Exactly the results this batch saved: nothing else in the folder, never the archive.
        for (int32_t i = 0; i < BatchSavednames.Count(); ++i) {
            const UnicodeString& saved = BatchSavednames[i];
            if (saved == archive || !DriveAndFileExist(saved))
                continue;
            // Below the root folder the relative path is kept: with the root "/out/",
            // "/out/1/a.conc" becomes "1/a.conc", so equal names from different sub-folders do not
            // clash. A file from elsewhere goes in under its bare name.
            const UnicodeString entry =
                saved.compare(0, base.size(), base) == 0 ? saved.substr(base.size()) : ExtractFileName(saved);
            if (!IsSafeZipEntryName(entry))
                continue;
            UnicodeString comment;
            // The handler may fill in a comment before the file is added. The comment can be
            // attached only afterwards, because it needs the index that adding returns.
            if (batch.OnAddingToZip)
                batch.OnAddingToZip(&zip, entry, 0, comment);
            const int64_t index = zip.AddFromFile(entry, saved, &error);
            // A file that cannot be added is passed over and the rest go on; it is neither counted
            // nor reported as done.
            if (index < 0)
                continue;
            if (!comment.empty())
                zip.SetEntryComment(index, comment, &error);
            ++fzips_added;
            zipped.push_back(saved);
        }
        // Without a single entry the archive is given up, and ok stays false, so the call reports
        // a failure.
        if (fzips_added > 0) {
            ok = zip.Close(&error);
        } else {
            zip.Discard();
        }
    }
    if (ok && batch.OnZipProgress)
        for (const UnicodeString& saved : zipped) {
            bool cancel = false; // the archive is written: nothing left to cancel
            batch.OnZipProgress(&zip, saved, 100.0, TZipOperation::zoAdd, TZipProgressPhase::ppEnd, cancel);
        }
    if (!ok)
        fLastError = Format(_QBCouldNotSaveXY, {archive, error});
    last_batch_zip_Fullname = archive;
    // Emptied after a failed archive as well, so the next batch begins with its own results. The
    // saved files themselves are not removed here.
    BatchSavednames.Clear();
    return ok;
}

bool TQuillBenchholder::BatchZipFromTempDir(UnicodeStringView SuggestedShortZipname,
                                            bool with_FolderAddonName,
                                            const TSharedChosenFilesClass& DataToProcess) {
    // The other overload needs just the number of names, so the chosen source files serve for the
    // progress display and do not enter the archive themselves.
    std::vector<UnicodeString> names;
    names.reserve(static_cast<std::size_t>(DataToProcess.FileCount()));
    for (int32_t i = 0; i < DataToProcess.FileCount(); ++i)
        names.push_back(DataToProcess.FullFilename(i));
    return BatchZipFromTempDir(SuggestedShortZipname, with_FolderAddonName, names);
}

// ---- Report --------------------------------------------------------------------------------------

UnicodeString TQuillBenchholder::FilenamesInfoFilename() const {
    // Falls back from the folder last opened by this tool to its default folder and then to the
    // user's own.
    UnicodeString folder = GetLastOpenedFolder(current_tool);
    if (folder.empty())
        folder = GetDefaultFolder(current_tool);
    if (folder.empty())
        folder = UserReadWriteFolder();
    const UnicodeString stem = ChangeFileExt(ExtractFileName(fSuggestedFilename), u"");
    // The suggested name loses its folder and extension and gains the hour and minute: "a.conc" at
    // 14:05 gives "a(1405)_FileInfo.txt".
    return FilenameInFolder(folder, Format(u"%s(%s)_FileInfo.txt", {stem, FormatDateTime(u"hhnn", Now())}));
}

std::vector<UnicodeString> TQuillBenchholder::FilenamesInfoLines(const TSharedChosenFilesClass& DataToProcess,
                                                                 UnicodeStringView searchwords) const {
    // The files are sorted into three groups, but the number in front of each line is its place in
    // the whole choice. If files 1 and 3 had hits and 2 had none, the first group shows 1 and 3.
    std::vector<UnicodeString> found, not_found, not_wanted;
    for (int32_t i = 0; i < DataToProcess.FileCount(); ++i) {
        const TChosenFile_BaseRec rec = DataToProcess.GetFileRec(i);
        const UnicodeString full = DataToProcess.FullFilename(i);
        UnicodeString line = Decimal(i + 1) + u"\t";
        // Kind and word count are given only for wanted texts. A text without hits names the
        // search words, so its line makes sense alone.
        if (rec.wanted() == fwt_ok) {
            line += KindAsString(rec.kind()) + u"\t" + Format(_QBXWanted, {_QBTextFile}) + u"\t" +
                    Format(_QBNmanyWords, {rec.words()}) + u"\t";
            if (rec.hits() > 0) {
                found.push_back(line + Format(_QBNHits, {rec.hits(), full}));
            } else {
                not_found.push_back(line + Format(_QBXNotFound, {searchwords, full}));
            }
        } else {
            not_wanted.push_back(line + Format(_QBXNotWanted, {_QBTextFile, full}));
        }
    }
    std::vector<UnicodeString> lines;
    // A group without members gets no heading, so a report on no files at all is empty.
    const auto group = [&lines](UnicodeString heading, const std::vector<UnicodeString>& members) {
        if (members.empty())
            return;
        lines.push_back(std::move(heading));
        lines.insert(lines.end(), members.begin(), members.end());
    };
    group(Format(_QBNFound, {static_cast<int64_t>(found.size())}), found);
    group(Format(_QBNTextsNotFound, {Decimal(static_cast<int64_t>(not_found.size()))}), not_found);
    group(Format(_QBNTextsNotWanted, {Decimal(static_cast<int64_t>(not_wanted.size()))}), not_wanted);
    return lines;
}

bool TQuillBenchholder::CopyFilenamesInfoToNotepad(const TSharedChosenFilesClass& DataToProcess,
                                                   UnicodeStringView searchwords) {
    fLastError.clear();
    const UnicodeString name = FilenamesInfoFilename();
    UnicodeString text;
    for (const UnicodeString& line : FilenamesInfoLines(DataToProcess, searchwords))
        text += line + u"\r\n";
    UnicodeString error;
    // The report must be completely on disc before another program is asked to open it. A failed
    // write returns false without opening anything.
    if (!WriteFileAtomically(name, EncodeUTF16LEWithBOM(text), &error)) {
        fLastError = Format(_QBCouldNotSaveXY, {name, error});
        return false;
    }
    DialogService().OpenWithAssociatedProgram(name);
    return true;
}

// ---- Settings and helpers -----------------------------------------------------------------------

void TQuillBenchholder::UpdateAllFileHandledInfo(const TFileHandledRec& thisfile, bool first_file) {
    // The first file sets the standard and clears the mixed mark, so a run must begin with
    // first_file true. Later files are compared with that one; a single difference sets the mark,
    // and it stays set until the next run.
    if (first_file) {
        mixed_text_formats = false;
        AllFileHandledInfo = thisfile;
        return;
    }
    const TFileHandledRec& a = AllFileHandledInfo;
    if (a.is_html() != thisfile.is_html() || a.in_zip() != thisfile.in_zip() ||
        a.is_unicode() != thisfile.is_unicode() || a.from_utf8() != thisfile.from_utf8() ||
        a.utf8_signature() != thisfile.utf8_signature())
        mixed_text_formats = true;
}

// The lists keep a language id of their own, so it has to be passed on after each change, or they
// would go on working with the old language.
void TQuillBenchholder::SetTextSettings_Language(const fixed_lang_details_rec32& Value) {
    ftextsettings.SetLanguageDetails(Value);
    SetQBBaseListsLCIDToTextSettingsLCID();
}

void TQuillBenchholder::SetQBBaseListsLCIDToTextSettingsLCID() {
    for (int32_t i = 0; i < fQBBaseLists.Count(); ++i)
        if (TQBBaseList* list = fQBBaseLists.Items(i))
            list->SetLCID(ftextsettings.LCID());
}

void TQuillBenchholder::ApplyDefaultColumnVisibility(TGridHeaderList& list) {
    TDefaultColumnsRec columns;
    GetDefaultColumns(current_tool, columns);
    // Columns 0 and 1 keep their visibility, and nothing beyond column 20 is touched. With 30
    // columns the last one handled is 20, with 8 it is 7, and with 2 or fewer the loop does not
    // run.
    const int32_t last = std::min(20, list.Count() - 1);
    for (int32_t c = 2; c <= last; ++c) {
        // The heading is a local copy, so the change takes effect only through PutHeading.
        grid_head_type32 heading = list.GetHeading(c);
        heading.Setvisible(columns.visible(c));
        list.PutHeading(c, heading);
    }
}

bool TQuillBenchholder::SetProgressShowProc(
    TShowProgressNOutOfandMessageProc AShowProgressNOutOfandMessageProc) {
    ShowProgressNOutOfandMessageProc = std::move(AShowProgressNOutOfandMessageProc);
    return true;
}

int32_t TQuillBenchholder::Capitalised(UnicodeString& str) {
    // Text ends at the first zero character if there is one. What lies behind it is left alone,
    // and the returned length does not count it.
    const std::size_t nul = str.find(u'\0');
    const std::size_t length = nul == UnicodeString::npos ? str.size() : nul;
    // Upper-cased whole, one character to one, so that words differing only in case become one
    // and the places of the words in a line stay where they were.
    UppercaseInPlaceSimple(str.data(), length, ftextsettings.LCID());
    return static_cast<int32_t>(length);
}

void TQuillBenchholder::DudTextFile(const TChosenFileDetailsFullRec& D) {
    FailedToFind(nullptr, IncludeTrailingPathDelimiter(D.folder_name) + D.short_name);
}

// The log check comes first and is made even without tag handlers. Reloading needs both handlers,
// because the tag handler refills itself with the help of the translation list.
void TQuillBenchholder::ReCheckTags() {
    CheckWhetherLogging();
    if (TextTagHandler && TextTranslateTagHandler)
        TextTagHandler->ReloadTagLists(*TextTranslateTagHandler);
}

void TQuillBenchholder::CheckWhetherLogging() {
    const UnicodeString name = GetLogFilename();
    if (!name.empty())
        SetLogFilename(name);
    // Logging stays on only if the settings want it, a name is set and that file exists. This can
    // switch logging off but not on; UpdateSettingsFromTextbuf does that.
    if (LoggingIsOn() && !(GetLogging() && !name.empty() && DriveAndFileExist(name)))
        SetLoggingOn(false);
}

UnicodeString TQuillBenchholder::SelectingOrCuttingTextFiles() {
    // Begins with a blank that stays even when no selection is active. The records are numbered
    // from 1, and empty ones are skipped.
    UnicodeString result = u" ";
    const auto append_entries = [&result](UnicodeStringView title, auto get_record) {
        result += UnicodeString(title) + u": ";
        for (int32_t n = 1; n <= kTextSelectRecords; ++n) {
            TTextSelectRec record;
            get_record(n, record);
            if (!record.first().empty())
                result += record.first() + u",";
        }
        // The last comma turns into the blank that separates this part from the next: two entries
        // a and b give "a,b " after the title. Without entries the text already ends in the blank
        // after the colon.
        if (!result.empty() && result.back() == u',')
            result.back() = u' ';
    };
    if (GetTextSelectingAtAll())
        append_entries(_QBOnlyIf, [](int32_t n, TTextSelectRec& r) { GetTextSelectAtAllString(n, r); });
    if (GetTextSelectingWithin())
        append_entries(_QBParts, [](int32_t n, TTextSelectRec& r) { GetTextSelectWithinContext(n, r); });
    return result;
}

// ---- Cells ---------------------------------------------------------------------------------------

void TQuillBenchholder::AStatsFilenameDataRec(TQBBaseDataClass* AList, int32_t TheCol,
                                              drawgrid_data_rec& result, int32_t TheRow) {
    // Cleared first, so each early return below leaves an empty cell rather than what the caller's
    // record held before.
    result = drawgrid_data_rec{};
    auto* stats = dynamic_cast<TQBStatsList*>(AList);
    if (Global_Busy_Dont_Show_Data() != 0 || !stats)
        return;
    if (TheRow == 0) {
        result.heading = stats->OneGridHeading(TheCol);
        stats->TopRowDataRec(TheCol, result);
        return;
    }
    if (TheCol == 0) {
        stats->LeftmostColumnDataRec(TheRow, result);
        return;
    }
    // Row 0 is the heading, so entries begin in row 1. A list that is busy gives an empty cell,
    // since its entries may be changing.
    const int32_t index = TheRow - 1;
    if (index < 0 || index >= stats->Count() || stats->ListBusy())
        return;
    auto* entry = dynamic_cast<TStatsEntry*>(stats->GetEntry(index));
    if (!entry)
        return;
    result.main_word_column = TheCol == stats->MainWordColumn();
    result.kind = kCellText;
    // The file name is given whichever column was asked for; the column affects only the main-word
    // flag above.
    result.text = entry->FullFileName();
    // 0 stays 0: the text has no date.
    result.julian_date = entry->TextualDate();
    // The disc is asked each time a cell is filled, so a text that was removed meanwhile shows as
    // deleted.
    result.deleted = !DriveAndFileExist(result.text);
}

// Returns true when the cell belongs to the top row or left column and has been dealt with here.
// For a data cell it returns false and leaves result untouched for the caller to fill.
bool TQuillBenchholder::IsAColumnOrRowHeader(TQBBaseDataClass* AList, int32_t TheCol, int32_t TheRow,
                                             int32_t ColumnTotalRows, bool ShowingColTotals,
                                             drawgrid_data_rec& result) {
    if (TheRow > 0 && TheCol > 0)
        return false;
    result = drawgrid_data_rec{};
    // Still a header cell, so the answer is true, with an empty record to draw.
    if (!AList)
        return true;
    if (TheRow == 0) {
        result.heading = AList->OneGridHeading(TheCol);
        AList->TopRowDataRec(TheCol, result);
    }
    // Statistics lists number their rows in their own way and leave here, so the changes for
    // column totals below do not reach them.
    if (auto* stats = dynamic_cast<TQBStatsList*>(AList)) {
        if (TheRow > 0) {
            stats->LeftmostColumnDataRec(TheRow, result);
            result.kind = kCellText;
            // The overall rows come first and the numbering starts after them: with one such row,
            // row 1 is labelled as overall and row 2 shows 1.
            const int32_t overall_rows = stats->OverallCount();
            result.text = TheRow <= overall_rows ? UnicodeString(_QBOverall) : Decimal(TheRow - overall_rows);
        }
        return true;
    }
    if (TheRow > 0) {
        AList->LeftmostColumnDataRec(TheRow, result);
        // Total rows stand above the entries, so the number is lowered by their count: with 6
        // total rows a value of 7 becomes 1.
        result.value -= static_cast<float>(ColumnTotalRows);
        // The last test keeps the index inside the table of names, which may be shorter than the
        // number of total rows.
        if (ShowingColTotals && TheRow <= ColumnTotalRows && TheRow <= kColumnTotalsCount) {
            const UnicodeStringView name = TBaseDescriptivesStrings[static_cast<std::size_t>(TheRow - 1)];
            result.kind = kCellText;
            // The first five rows have fixed names. From the sixth on, the name is a pattern
            // filled with a running number and its total: row 7 of 8 gives 2 and 3.
            result.text = TheRow >= 6 ? Format(name, {TheRow - 5, ColumnTotalRows - 5}) : UnicodeString(name);
        }
    }
    // This applies to the top left corner as well, after its heading was set above, so the corner
    // agrees with the numbers below it.
    if (TheCol == 0) {
        result.heading.Setnumeric(true);
        result.heading.Setalignment(0);
    }
    return true;
}

} // namespace phrasel

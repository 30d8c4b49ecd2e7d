// Building the key-words database of a key-words document from key-words files
// (T_WholeKeywordsHolder::ComputeKWDatabase): each file, or each entry of a zip archive of them, is
// read into a temporary key-words document whose key words are added to the database as one
// text; at the end the database is finished (entries and associates) and the document becomes a
// database document.

#include <algorithm>
#include <string>

#include "framework/headings.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "wordlists/keywords_document.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

class TKeywordsDatabaseBuild {
public:
    explicit TKeywordsDatabaseBuild(T_WholeKeywordsHolder& doc) : fDoc(doc) {}

    bool Run(const std::vector<UnicodeString>& fnames);

private:
    std::unique_ptr<T_WholeKeywordsHolder> Temporary() const {
        return std::make_unique<T_WholeKeywordsHolder>(fDoc.OnGetCentreOfMainForm(), TOnMainListEntriesKnown{},
                                                       TOnFileInformation{}, kKeyWordListType, false, false,
                                                       fDoc.TextTagHandler, fDoc.TextTranslateTagHandler);
    }
    // Takes the key words of a document read in full.
    bool Add(T_WholeKeywordsHolder& temp);
    bool FileStep(const UnicodeString& name);
    bool ArchiveStep(const UnicodeString& name);
    int32_t Percent(int64_t n) const {
        const int64_t total = std::max(1, fDoc.fTotalTextsToProcess);
        return static_cast<int32_t>(std::clamp<int64_t>(n * 100 / total, 0, 100));
    }
    void Fail(UnicodeStringView message) {
        if (Global_run_without_error_messages())
            Global_FailureMessage() = UnicodeString(message);
        else
            ProgressObject().ShowError(message);
    }

    T_WholeKeywordsHolder& fDoc;
    QB_keywords_settings_type32 fSettings;
    int32_t fAdded = 0;
};

bool TKeywordsDatabaseBuild::Add(T_WholeKeywordsHolder& temp) {
    if (fSettings.min_frequency() == 0)
        fSettings = temp.KWs().Settings;
    MyYieldProcess();
    ++fAdded;
    ProgressObject().OverallPercent(Percent(fAdded));
    MyYieldProcess();
    return fDoc.fKWDBList->AddToDatabase(temp.KWs());
}

bool TKeywordsDatabaseBuild::FileStep(const UnicodeString& name) {
    if (panic_mode() != 0)
        return true;
    auto temp = Temporary();
    if (!DriveAndFileExist(name) || !temp->ReadWholeFromFile(name, kKeyWordsTool))
        return true;
    if (temp->KWs().KWStats().Count() < 1 ||
        temp->KWs().Count() < fDoc.fKWDBList->fSettings.min_keywords_in_list())
        return true;
    return Add(*temp);
}

bool TKeywordsDatabaseBuild::ArchiveStep(const UnicodeString& name) {
    TZipFile zip;
    UnicodeString error;
    if (!zip.Open(name, TZipFile::TOpenMode::zomRead, &error)) {
        Fail(error);
        return false;
    }
    ProgressObject().ProgressShortMessage(Format(_QBReadingS, {name}));
    const int64_t entries = zip.EntryCount();
    fDoc.fTotalTextsToProcess += static_cast<int32_t>(std::clamp<int64_t>(entries - 1, -1, INT32_MAX / 2));
    bool ok = entries > 0;
    for (int64_t i = 0; i < entries && ok && panic_mode() == 0; ++i) {
        ProgressObject().ThisPercent(static_cast<int32_t>(i * 100 / entries));
        const UnicodeString entry = zip.EntryName(i);
        ProgressObject().ProgressLongMessage(entry);
        MyYieldProcess();
        std::string bytes;
        if (!zip.ReadEntry(i, bytes, &error)) {
            Fail(error);
            return false;
        }
        if (bytes.empty())
            continue;
        auto temp = Temporary();
        TQBMemoryStream stream(std::move(bytes));
        // Only a whole key-words result may enter the database: another tool's file, a database
        // or a truncated header ends the build.
        if (!temp->StartReadFromStream(stream) || DiskFileType(temp->Check()) != kKeyWordListType) {
            Fail(Format(_QBNotAKeyWordsFileX, {name + u"/" + entry}));
            return false;
        }
        if (temp->ReadWholeFromStream(stream) &&
            temp->KWs().Count() >= fDoc.fKWDBList->fSettings.min_keywords_in_list()) {
            ok = Add(*temp);
        } else if (LoggingIsOn()) {
            AddToLogFile(Format(_QBNoValidWordlistWords, {name}));
        }
    }
    return ok;
}

bool TKeywordsDatabaseBuild::Run(const std::vector<UnicodeString>& fnames) {
    Global_Busy_Dont_Show_Data() = 1;
    struct TBusyEnd {
        ~TBusyEnd() { Global_Busy_Dont_Show_Data() = 0; }
    } busy_end;
    Global_FailureMessage().clear();
    fDoc.StartTiming();
    SetPanicMode(0);
    fDoc.fTotalTextsToProcess = static_cast<int32_t>(fnames.size());
    if (fnames.empty() || !fDoc.fKWDBList->BeganTheDatabase())
        return false;
    bool ok = true;
    for (size_t i = 0; i < fnames.size(); ++i) {
        ProgressObject().ProgressShortMessageOutOf(fnames[i], static_cast<int64_t>(i), fDoc.fTotalTextsToProcess);
        if (ok)
            ok = IsAZipFile(fnames[i]) ? ArchiveStep(fnames[i]) : FileStep(fnames[i]);
    }
    ProgressObject().ProgressShortMessageOutOf(Format(_QBComputingX, {_QBAssociates}), fAdded,
                                               fDoc.fTotalTextsToProcess);
    // A stop before the end is no finished database, and says so.
    if (ok && panic_mode() != 0) {
        Fail(_QBStoppedBeforeTheEnd);
        ok = false;
    }
    if (ok)
        ok = fDoc.fKWDBList->FinishedTheDatabase(fDoc.fKWDBList->fSettings.texts_added());
    if (ok) {
        // The database keeps its own statistics for its file; the key words get a copy.
        CopyStatsContents(fDoc.fKWList->KWStats(), *fDoc.fKWDBList->fStatsFileList);
        fDoc.fKWList->Settings = fSettings;
        fDoc.fKWDBList->SetGridHeadings(
            MakeGridHeaderList(kKWDBListType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
        fDoc.SetThisList(kKWDBListType);
        fDoc.AddNotes(0, u"", u"");
    }
    return ok;
}

bool T_WholeKeywordsHolder::ComputeKWDatabase(const std::vector<UnicodeString>& fnames) {
    if (!fKWList)
        fKWList = NewKeyWordList();
    TKeywordsDatabaseBuild build(*this);
    const bool ok = build.Run(fnames);
    RegisterBaseLists();
    return ok;
}

} // namespace phrasel

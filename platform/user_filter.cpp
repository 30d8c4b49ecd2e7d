/*
 * Loads filter libraries at run time and passes concordance lines or words through the one C
 * function looked up in each. Callers go through the Acquire functions, which share an already
 * open library per file name and function and otherwise call Open. A failed load answers null and
 * is reported. The holders' shared pointers alone decide how long a library stays loaded, so a
 * holder must keep its pointer for as long as it calls the filter.
 */
#include "platform/user_filter.h"

#include <dlfcn.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

UnicodeString LoaderReason() {
    // dlerror clears its message when it is read, so it is called once and the pointer kept.
    const char* reason = ::dlerror();
    return reason ? UTF8ToUnicode(reason) : UnicodeString(_QBUnknownError);
}

// A library is held per file name and function.
using TFilterKey = std::pair<UnicodeString, std::string>;

// The libraries open now; a library closes when its last holder goes.
std::map<TFilterKey, std::weak_ptr<TUserFilterLibrary>>& OpenFilters() {
    static std::map<TFilterKey, std::weak_ptr<TUserFilterLibrary>> filters;
    return filters;
}

// The file names and functions whose failure the user has been shown.
std::set<TFilterKey>& ReportedFailures() {
    static std::set<TFilterKey> reported;
    return reported;
}

void ReportFailure(const TFilterKey& key, const UnicodeString& message) {
    AddToLogFile(message);
    // Every failure reaches the log, but the box appears only when the key is new to the set; a
    // run that retries the same broken filter does not show it again.
    if (!ReportedFailures().insert(key).second)
        return;
    TDialogRequest request;
    request.Text = message;
    request.Type = TMsgDlgType::Warning;
    FormCentredMessageDlg(request);
}

} // namespace

TUserFilterLibrary::~TUserFilterLibrary() {
    if (fHandle)
        ::dlclose(fHandle);
}

std::unique_ptr<TUserFilterLibrary> TUserFilterLibrary::Open(UnicodeStringView file_name, UnicodeString* error,
                                                             std::string_view symbol_name) {
    // Every failing path ends here; error may be null when the caller wants no reason.
    auto fail = [&](UnicodeString reason) -> std::unique_ptr<TUserFilterLibrary> {
        if (error)
            *error = Format(_QBUserFilterUnusable, {file_name, reason});
        return nullptr;
    };
    if (file_name.empty())
        return fail(UnicodeString(u"no file name"));
    // A name without a slash would make the loader search its own folders; the settings name a
    // file, so it is always taken as a path.
    std::string path = PathFromUnicode(file_name).string();
    // For example "filter.so" becomes "./filter.so", which is looked up in the current folder.
    if (path.find('/') == std::string::npos)
        path = "./" + path;
    ::dlerror();
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the open
    // and not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(LoaderReason());
    ::dlerror();
    const std::string wanted(symbol_name);
    void* symbol = ::dlsym(handle, wanted.c_str());
    if (!symbol) {
        // The reason is fetched before dlclose, which may replace the loader's message.
        UnicodeString reason = LoaderReason();
        ::dlclose(handle);
        return fail(reason);
    }
    std::unique_ptr<TUserFilterLibrary> library(new TUserFilterLibrary());
    library->fHandle = handle;
    // The symbol name decides the function's type, so at most one of the two pointers is set. The
    // method whose pointer stays null lets its input through unchanged.
    if (wanted == kWordlistFilterSymbol)
        library->fChangeWord = reinterpret_cast<TWordlistChangeWord*>(symbol);
    else if (wanted == kUserFilterSymbol)
        library->fHandleLine = reinterpret_cast<THandleConcordanceLine*>(symbol);
    library->fFileName = UnicodeString(file_name);
    return library;
}

bool TUserFilterLibrary::KeepsLine(UnicodeStringView line, bool unicode, uint16_t codepage, uint16_t midpoint,
                                   uint16_t hit_length, uint32_t byte_position, uint32_t lcid,
                                   UnicodeStringView full_file_name) const {
    if (!fHandleLine)
        return true;
    // The filter takes NUL-terminated text and a view need not end in one, hence the copies here
    // and below.
    const UnicodeString name(full_file_name);
    int32_t answer = 0;
    if (unicode) {
        const UnicodeString text(line);
        answer = fHandleLine(text.c_str(), midpoint, hit_length, byte_position, lcid, kUserFilterUnicodeLine,
                             name.c_str());
    } else {
        const std::string text = ConvertedFromWideString(line, codepage);
        answer = fHandleLine(text.c_str(), midpoint, hit_length, byte_position, lcid, 0, name.c_str());
    }
    // A negative answer is the filter's own failure: the line is dropped like a refused one.
    return answer > 0;
}

bool TUserFilterLibrary::ChangeWord(UnicodeStringView word, bool unicode, uint16_t codepage, uint32_t lcid,
                                    UnicodeString* answer) const {
    if (!fChangeWord) {
        answer->assign(word);
        return true;
    }
    // The C function must not let an exception out; one that still comes through drops the word,
    // as no answer does.
    try {
        if (unicode) {
            const UnicodeString text(word);
            const auto* changed = static_cast<const char16_t*>(
                fChangeWord(text.c_str(), static_cast<int32_t>(lcid), kWordlistFilterUnicode));
            if (!changed)
                return false;
            // Copies the filter's text up to its NUL, so nothing of the library's memory is kept
            // after the call.
            answer->assign(changed);
        } else {
            const std::string text = ConvertedFromWideString(word, codepage);
            const auto* changed = static_cast<const char*>(fChangeWord(text.c_str(), static_cast<int32_t>(lcid), 0));
            if (!changed)
                return false;
            *answer = ConvertedToWideString(changed, codepage);
        }
        return true;
    } catch (...) {
        return false;
    }
}

std::shared_ptr<TUserFilterLibrary> AcquireUserFilterFromSettings(std::string_view symbol) {
    if (!GetUseUserFilter())
        return nullptr;
    return AcquireUserFilter(GetUserDLLFileName(), symbol);
}

std::shared_ptr<TUserFilterLibrary> AcquireUserFilter(UnicodeStringView file_name, std::string_view symbol) {
    auto& open = OpenFilters();
    const TFilterKey key{UnicodeString(file_name), std::string(symbol)};
    if (auto it = open.find(key); it != open.end()) {
        // An expired entry means the last holder has gone and the library was closed; it is
        // removed and the file opened afresh.
        if (auto library = it->second.lock())
            return library;
        open.erase(it);
    }
    UnicodeString error;
    std::shared_ptr<TUserFilterLibrary> library = TUserFilterLibrary::Open(file_name, &error, symbol);
    if (!library) {
        ReportFailure(key, error);
        return nullptr;
    }
    // A successful load forgets the earlier failure, so if the same filter breaks later the user
    // is told again.
    ReportedFailures().erase(key);
    // The map keeps only a weak pointer, which lets the library close while its entry remains.
    open[key] = library;
    return library;
}

void ResetUserFilterReportsForTests() {
    ReportedFailures().clear();
}

} // namespace phrasel

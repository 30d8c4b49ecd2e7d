#include "platform/user_filter.h"

#include <dlfcn.h>

#include <map>
#include <set>
#include <string>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

UnicodeString LoaderReason() {
    const char* reason = ::dlerror();
    return reason ? UTF8ToUnicode(reason) : UnicodeString(_QBUnknownError);
}

// The libraries open now, by file name; a library closes when its last holder goes.
std::map<UnicodeString, std::weak_ptr<TUserFilterLibrary>>& OpenFilters() {
    static std::map<UnicodeString, std::weak_ptr<TUserFilterLibrary>> filters;
    return filters;
}

// File names whose failure the user has been shown.
std::set<UnicodeString>& ReportedFailures() {
    static std::set<UnicodeString> reported;
    return reported;
}

void ReportFailure(UnicodeStringView file_name, const UnicodeString& message) {
    AddToLogFile(message);
    if (!ReportedFailures().insert(UnicodeString(file_name)).second)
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

std::unique_ptr<TUserFilterLibrary> TUserFilterLibrary::Open(UnicodeStringView file_name,
                                                             UnicodeString* error) {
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
    if (path.find('/') == std::string::npos)
        path = "./" + path;
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(LoaderReason());
    ::dlerror();
    void* symbol = ::dlsym(handle, kUserFilterSymbol);
    if (!symbol) {
        UnicodeString reason = LoaderReason();
        ::dlclose(handle);
        return fail(reason);
    }
    std::unique_ptr<TUserFilterLibrary> library(new TUserFilterLibrary());
    library->fHandle = handle;
    library->fFunction = reinterpret_cast<THandleConcordanceLine*>(symbol);
    library->fFileName = UnicodeString(file_name);
    return library;
}

bool TUserFilterLibrary::KeepsLine(UnicodeStringView line, bool unicode, uint16_t codepage, uint16_t midpoint,
                                   uint16_t hit_length, uint32_t byte_position, uint32_t lcid,
                                   UnicodeStringView full_file_name) const {
    if (!fFunction)
        return true;
    const UnicodeString name(full_file_name);
    int32_t answer = 0;
    if (unicode) {
        const UnicodeString text(line);
        answer = fFunction(text.c_str(), midpoint, hit_length, byte_position, lcid, kUserFilterUnicodeLine,
                           name.c_str());
    } else {
        const std::string text = ConvertedFromWideString(line, codepage);
        answer = fFunction(text.c_str(), midpoint, hit_length, byte_position, lcid, 0, name.c_str());
    }
    // A negative answer is the filter's own failure: the line is dropped like a refused one.
    return answer > 0;
}

std::shared_ptr<TUserFilterLibrary> AcquireUserFilterFromSettings() {
    if (!GetUseUserFilter())
        return nullptr;
    return AcquireUserFilter(GetUserDLLFileName());
}

std::shared_ptr<TUserFilterLibrary> AcquireUserFilter(UnicodeStringView file_name) {
    auto& open = OpenFilters();
    const UnicodeString key(file_name);
    if (auto it = open.find(key); it != open.end()) {
        if (auto library = it->second.lock())
            return library;
        open.erase(it);
    }
    UnicodeString error;
    std::shared_ptr<TUserFilterLibrary> library = TUserFilterLibrary::Open(file_name, &error);
    if (!library) {
        ReportFailure(file_name, error);
        return nullptr;
    }
    ReportedFailures().erase(key);
    open[key] = library;
    return library;
}

void ResetUserFilterReportsForTests() {
    ReportedFailures().clear();
}

} // namespace phrasel

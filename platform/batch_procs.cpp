/*
 * Keeps the batch record in a function-local static that callers share by reference, and derives
 * the archive's name from ZipShortFilename. Two of the record's events forward to an equally
 * static TDummy, so they can be called before a real handler is installed.
 */
#include "platform/batch_procs.h"

namespace phrasel {

void TDummy::Fred(UnicodeStringView, UnicodeStringView, int32_t) {}
void TDummy::Jim(int32_t) {}
void TDummy::Mary(TZipFile*, UnicodeStringView) {}

namespace {

TDummy& Dummy() {
    static TDummy dummy;
    return dummy;
}

TBatchProceduresRec FreshRecord() {
    TBatchProceduresRec r;
    // The lambdas keep this raw pointer, which stays valid because the dummy is static. The two
    // zip events start empty.
    TDummy* d = &Dummy();
    r.OnBatchFileNameAndMaxN = [d](UnicodeStringView name, UnicodeStringView process, int32_t max_to_do) {
        d->Fred(name, process, max_to_do);
    };
    r.OnProgressing = [d](int32_t n) { d->Jim(n); };
    return r;
}

} // namespace

UnicodeString ZipArchiveShortName(UnicodeStringView name) {
    size_t slash = name.find_last_of(u"/\\");
    UnicodeStringView base = slash == UnicodeStringView::npos ? name : name.substr(slash + 1);
    if (base.empty() || base == u"." || base == u"..")
        return u"batch.zip";
    UnicodeString result(base);
    // For example, "out/res.v1" gives "res.v1", "res" gives "res.zip" and ".res" gives ".res.zip".
    size_t dot = result.find_last_of(u'.');
    if (dot == UnicodeString::npos || dot == 0)
        result += u".zip"; // no extension (a leading dot marks a hidden name, not an extension)
    else if (dot + 1 == result.size())
        result += u"zip"; // a trailing dot: the extension is missing
    return result;
}

UnicodeString TBatchProceduresRec::ZipFilenameToUse() const {
    return ZipArchiveShortName(ZipShortFilename);
}

TBatchProceduresRec& BatchProcedures() {
    static TBatchProceduresRec record = FreshRecord();
    return record;
}

void ResetBatchProcedures() {
    // Assigning in place keeps references obtained earlier valid, though their handlers and
    // settings are replaced.
    BatchProcedures() = FreshRecord();
}

} // namespace phrasel

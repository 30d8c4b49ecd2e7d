/*
 * Puts text on the clipboard with a few tries, opens files or addresses through the desktop's
 * associated program, and computes points for two interleaved rings. The two file routines check
 * that a file exists and then hand it to OpenWithShell, which shows the error dialog itself, so a
 * caller need not report that failure again.
 */
#include "grid/output_helpers.h"

#include <cmath>
#include <numbers>
#include <thread>

#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/runtime.h"

namespace phrasel {

bool SetClipboardTextWithRetries(const TClipboardSetter& set, UnicodeStringView text, UnicodeString& error,
                                 std::chrono::milliseconds wait) {
    for (int32_t attempt = 0; attempt < kClipboardAttempts; ++attempt) {
        if (set(text))
            return true;
        MyYieldProcess();
        std::this_thread::sleep_for(wait);
    }
    // Written only after the last try has failed; on success the caller's error keeps its old
    // value.
    error = UnicodeString(_QBCannotSetClipboard);
    return false;
}

bool OpenWithShell(TTMSStylableForm* owner, UnicodeStringView file_or_address, UnicodeStringView what) {
    if (DialogService().OpenWithAssociatedProgram(file_or_address))
        return true;
    TDialogRequest request;
    request.Owner = owner;
    request.Type = TMsgDlgType::Error;
    request.Text = Format(_QBCannotOpenXWithY, {file_or_address, what});
    FormCentredMessageDlg(request);
    return false;
}

bool OpenExistingFile(TTMSStylableForm* owner, UnicodeStringView file_name) {
    if (file_name.empty())
        return false;
    if (DriveAndFileExist(file_name))
        return OpenWithShell(owner, file_name, _QBBrowserWord);
    const UnicodeString ext = ExtractFileExt(file_name);
    // The extension includes its dot, so ".htm" has four characters and the letters start at index
    // 1.
    if (ext.size() == 4 && (ext[1] == u'h' || ext[1] == u'H') && (ext[2] == u't' || ext[2] == u'T') &&
        (ext[3] == u'm' || ext[3] == u'M')) {
        // The case of the final letter picks the one added, which matters where file names are
        // case-sensitive: "a.htm" becomes "a.html", "A.HTM" becomes "A.HTML".
        const UnicodeString html = UnicodeString(file_name) + (ext[3] == u'M' ? u"L" : u"l");
        if (DriveAndFileExist(html))
            return OpenWithShell(owner, html, _QBBrowserWord);
    }
    return false;
}

bool OpenInTextEditor(TTMSStylableForm* owner, UnicodeStringView file_name) {
    if (!DriveAndFileExist(file_name)) {
        FailedToFind(owner, file_name);
        return false;
    }
    return OpenWithShell(owner, file_name, _QBTextEditorWord);
}

TPixelPoint RingPoint(int32_t i, int32_t count, double radius, TPixelPoint centre) {
    // A count of 0 would divide by zero, so it gives angle 0. With count 4 and radius 100, point 0
    // lies at (0, 100) from the centre and point 1 at (120, 0).
    const double angle = count == 0 ? 0.0 : i * 2.0 * std::numbers::pi / count;
    const double r = i % 2 != 0 ? radius * 6.0 / 5.0 : radius;
    return {centre.x + static_cast<int32_t>(std::lround(std::sin(angle) * r)),
            centre.y + static_cast<int32_t>(std::lround(std::cos(angle) * r))};
}

} // namespace phrasel

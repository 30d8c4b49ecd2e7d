#pragma once
// Small output routines of the grid's exports, the word cloud and the list windows: putting text
// on the clipboard with retries, opening a saved file (or page) with the desktop's program for it,
// and the points of the word cloud's rings. Files are opened only through the dialog service's
// desktop opener, never by a command line built from a name.

#include <chrono>
#include <cstdint>
#include <functional>

#include "grid/drawing_ops.h"
#include "platform/types.h"

namespace phrasel {

class TTMSStylableForm;

// One attempt to put text on the clipboard; false when the clipboard is held elsewhere.
using TClipboardSetter = std::function<bool(UnicodeStringView text)>;

inline constexpr int32_t kClipboardAttempts = 3;
inline constexpr std::chrono::milliseconds kClipboardRetryWait{150};

// Tries set up to kClipboardAttempts times, waiting kClipboardRetryWait (yielding) between tries;
// true once one succeeds, else false with error "Cannot set clipboard".
bool SetClipboardTextWithRetries(const TClipboardSetter& set, UnicodeStringView text, UnicodeString& error,
                                 std::chrono::milliseconds wait = kClipboardRetryWait);

// Opens a file or an address with the desktop's program for it; a failure is reported, naming what
// was to open it (what: _QBBrowserWord or _QBTextEditorWord). True when it opened.
bool OpenWithShell(TTMSStylableForm* owner, UnicodeStringView file_or_address,
                   UnicodeStringView what);

// Opens file_name when it exists; otherwise, when its extension is ".htm" (any case) and the name
// with "l" appended ("L" after ".HTM") exists, that one; otherwise nothing. True when one opened.
bool OpenExistingFile(TTMSStylableForm* owner, UnicodeStringView file_name);

// Opens a text file with the desktop's program for text; a missing file is reported.
bool OpenInTextEditor(TTMSStylableForm* owner, UnicodeStringView file_name);

// The point at angle i * 360 / count degrees on a ring of radius around centre, x by the sine and
// y by the cosine; odd points lie on a ring 6/5 as wide (the word cloud's two rings).
TPixelPoint RingPoint(int32_t i, int32_t count, double radius, TPixelPoint centre);

} // namespace phrasel

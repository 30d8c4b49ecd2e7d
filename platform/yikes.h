#pragma once
// The runtime's checkpoint routine Yikes: commands and steps that hand control back to the runtime
// with nothing of their own left to do call it (the window's commands 9 and 89, sentence-only and
// tag-string-only switched on over a grid). No caller relies on what it does: it notes the call in
// the log while logging is on, and does nothing else, so calling it is always safe.

namespace phrasel {

// The text of the log line each call adds.
inline constexpr char16_t kYikesLogLine[] = u"Yikes";

// Notes the call in the log (one line, kYikesLogLine) while logging is on; nothing otherwise.
// Never fails and never throws.
void Yikes() noexcept;

} // namespace phrasel

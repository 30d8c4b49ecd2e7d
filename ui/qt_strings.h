#pragma once
// Conversion between the program's UTF-16 text and QString, in one place. Both are UTF-16, so the
// conversion copies code units and never fails.

#include <QString>

#include "platform/types.h"

namespace phrasel {

inline QString ToQString(UnicodeStringView text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline UnicodeString FromQString(const QString& text) {
    return UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

} // namespace phrasel

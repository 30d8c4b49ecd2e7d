#pragma once
// File names built from outside text (search words, text names, archive names) and the small name
// operations the writers of result files share. Every name that the program makes from such text
// passes through AcceptableFilename, so that the file it names stays inside the folder chosen for
// it and is an ordinary, visible file.

#include <string_view>

#include "platform/types.h"

namespace phrasel {

// The most UTF-16 code units AcceptableFilename keeps, so that a name with an added suffix and
// extension stays well within the 255 bytes a folder entry may have.
inline constexpr size_t kAcceptableFilenameMaxChars = 120;

// One folder entry made from text: '/' and '\' (path separators), control characters (below
// U+0020, U+007F) and NUL become '_'; every run of two or more dots becomes one dot; leading
// dots, blanks and '-' are dropped (no hidden file, nothing read as an option); the result is cut
// to kAcceptableFilenameMaxChars without splitting a surrogate pair. Text that leaves nothing
// gives "_". The result never names a folder other than the one it is put in.
UnicodeString AcceptableFilename(UnicodeStringView text);

// folder with a trailing '/', then AcceptableFilename(name): a file that is always inside folder.
UnicodeString FilenameInFolder(UnicodeStringView folder, UnicodeStringView name);

// The part after the last '/' (the whole name when it has none).
UnicodeString ExtractFileName(UnicodeStringView name);
// The part up to and including the last '/' (empty when there is none).
UnicodeString ExtractFilePath(UnicodeStringView name);
// The extension of the name part, with its dot ("" when it has none; a name that only starts with
// a dot has none).
UnicodeString ExtractFileExt(UnicodeStringView name);
// The name with the extension of its name part replaced by ext (which carries its own dot; an
// empty ext removes the extension).
UnicodeString ChangeFileExt(UnicodeStringView name, UnicodeStringView ext);
// folder with exactly one trailing '/' added when it has none; an empty folder stays empty.
UnicodeString IncludeTrailingPathDelimiter(UnicodeStringView folder);

// name when no file or folder of that name exists, else the first of "stem (2).ext", "stem
// (3).ext", ... that does not exist.
UnicodeString ForcedToBeNewFile(UnicodeStringView name);

} // namespace phrasel

/*
 * Turns outside text into single folder entries and splits, joins and varies file names. Apart
 * from the existence test behind ForcedToBeNewFile, which asks the disk, the functions work on the
 * string alone and keep no state. ChangeFileExt and ForcedToBeNewFile both rely on ExtractFileExt
 * returning an exact tail of the name, so its length tells where the stem ends.
 */
#include "platform/filenames.h"

#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace phrasel {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool Exists(UnicodeStringView name) {
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link still counts as a taken
    // name.
    return std::filesystem::symlink_status(PathFromUnicode(name), ec).type() !=
           std::filesystem::file_type::not_found;
}

} // namespace

UnicodeString AcceptableFilename(UnicodeStringView text) {
    UnicodeString out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Separators are replaced before the tests for leading characters: "../a" loses both dots,
        // then '/' becomes '_', giving "_a".
        if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F)
            c = u'_';
        // A run of dots collapses to one, so ".." can never appear.
        if (c == u'.' && !out.empty() && out.back() == u'.')
            continue;
        // Nothing at the start that hides the file or reads as an option.
        if (out.empty() && (c == u'.' || c == u'-' || c == u' '))
            continue;
        out.push_back(c);
    }
    if (out.size() > kAcceptableFilenameMaxChars) {
        size_t keep = kAcceptableFilenameMaxChars;
        // If unit 119 is a high surrogate, its partner at 120 is about to be cut, so 119 units are
        // kept.
        if (IsHighSurrogate(out[keep - 1]))
            --keep;
        out.resize(keep);
    }
    if (out.empty())
        out = u"_";
    return out;
}

UnicodeString FilenameInFolder(UnicodeStringView folder, UnicodeStringView name) {
    return IncludeTrailingPathDelimiter(folder) + AcceptableFilename(name);
}

UnicodeString ExtractFileName(UnicodeStringView name) {
    const size_t slash = name.rfind(u'/');
    return UnicodeString(slash == UnicodeStringView::npos ? name : name.substr(slash + 1));
}

UnicodeString ExtractFilePath(UnicodeStringView name) {
    const size_t slash = name.rfind(u'/');
    return slash == UnicodeStringView::npos ? UnicodeString() : UnicodeString(name.substr(0, slash + 1));
}

UnicodeString ExtractFileExt(UnicodeStringView name) {
    const size_t slash = name.rfind(u'/');
    const size_t start = slash == UnicodeStringView::npos ? 0 : slash + 1;
    const size_t dot = name.rfind(u'.');
    // Rejects a dot in the folder part ("a.b/c": dot 1, start 4) and one that opens the name
    // (".rc": both 0).
    if (dot == UnicodeStringView::npos || dot <= start)
        return {};
    return UnicodeString(name.substr(dot));
}

UnicodeString ChangeFileExt(UnicodeStringView name, UnicodeStringView ext) {
    const size_t old_ext = ExtractFileExt(name).size();
    return UnicodeString(name.substr(0, name.size() - old_ext)) + UnicodeString(ext);
}

UnicodeString IncludeTrailingPathDelimiter(UnicodeStringView folder) {
    UnicodeString out(folder);
    // Without the empty test, no folder would turn into "/", the root.
    if (!out.empty() && out.back() != u'/')
        out.push_back(u'/');
    return out;
}

UnicodeString ForcedToBeNewFile(UnicodeStringView name) {
    if (!Exists(name))
        return UnicodeString(name);
    const UnicodeString ext = ExtractFileExt(name);
    // The stem keeps its folder, so "a/b.txt" is tried next as "a/b (2).txt".
    const UnicodeString stem(name.substr(0, name.size() - ext.size()));
    for (int32_t n = 2;; ++n) {
        UnicodeString candidate = stem + u" (";
        for (char c : std::to_string(n))
            candidate.push_back(static_cast<char16_t>(c));
        candidate += u")" + ext;
        if (!Exists(candidate))
            return candidate;
    }
}

} // namespace phrasel

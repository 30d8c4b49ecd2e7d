/*
 * Builds the filter texts of a tool's open and save dialogs and takes them apart again. Tools are
 * told apart by comparing the extensions that DefaultExtFromListType gives, so no second table of
 * list types is kept here. The open filter's text goes two ways: QtNameFilters makes the dialog's
 * list from it, and FilterIndexForExtension counts its parenthesised groups. The two numberings
 * agree as long as each description holds one such group and the patterns hold none.
 */
#include "ui/file_dialog_filters.h"

#include "documents/tool_document.h"
#include "platform/messages.h"
#include "platform/settings_library.h"

namespace phrasel {

TToolType ToolTypeFromListType(TListType type) {
    // A list type belongs to the tool whose results files carry its extension.
    const UnicodeString extension = DefaultExtFromListType(type);
    if (extension == DefaultExtFromListType(0))
        return kToolWordList;
    if (extension == DefaultExtFromListType(1))
        return kToolKeyWords;
    // All other list types count as concordance. kToolIndexUser is never an answer, so the loop in
    // OpenFilterForTool gathers nothing for that tool.
    return kToolConcordance;
}

UnicodeString ToolDefaultExtension(TToolType tool) {
    switch (tool) {
    case kToolWordList:
        return DefaultExtFromListType(0);
    case kToolKeyWords:
        return DefaultExtFromListType(1);
    case kToolIndexUser:
        return DefaultExtFromListType(23);
    default:
        return DefaultExtFromListType(10);
    }
}

UnicodeString CorrectedDefaultExt(UnicodeStringView extension) {
    // Strips a whole run of stars and dots, so "*.conc" and ".conc" both become "conc"; a text of
    // nothing else becomes empty.
    while (!extension.empty() && (extension.front() == u'*' || extension.front() == u'.'))
        extension.remove_prefix(1);
    return UnicodeString(extension);
}

UnicodeString SaveFilterForTool(TToolType tool) {
    const UnicodeString pattern = u"*" + ToolDefaultExtension(tool);
    UnicodeString filter = Format(_QBMainFiles, {ToolName(tool)});
    filter += u"(" + pattern + u")|" + pattern + u"|";
    filter += _QBAllFilesFilter;
    return filter;
}

UnicodeString OpenFilterForTool(TToolType tool) {
    UnicodeString pattern = u"*" + ToolDefaultExtension(tool);
    for (TListType type = 0; type <= kLastFilterListType; ++type) {
        if (ToolTypeFromListType(type) != tool)
            continue;
        const UnicodeString extension = DefaultExtFromListType(type);
        // List types can share an extension; one that is already in the pattern is not added
        // again.
        if (!extension.empty() && pattern.find(extension) == UnicodeString::npos)
            pattern += u";*" + extension;
    }
    if (tool == kToolIndexUser)
        pattern += u";*" + DefaultExtFromListType(23);
    UnicodeString filter = Format(_QBXFiles, {ToolName(tool)});
    filter += u"(" + pattern + u")|" + pattern + u"|";
    filter += _QBBatchFiles;
    filter += _QBTextAllFilesFilter;
    return filter;
}

int32_t FilterIndexForExtension(UnicodeStringView extension, UnicodeStringView filter) {
    int32_t group = 0;
    size_t start = 0;
    for (;;) {
        const size_t open = filter.find(u'(', start);
        if (open == UnicodeStringView::npos)
            break;
        const size_t close = filter.find(u')', open);
        if (close == UnicodeStringView::npos)
            break;
        ++group;
        // In "A (*.txt)|*.txt|B (*.conc)|*.conc" the extension ".conc" is not in "A (*.txt)" but
        // is in "|*.txt|B (*.conc)", which gives 2. An empty extension matches the first group.
        if (filter.substr(start, close + 1 - start).find(extension) != UnicodeStringView::npos)
            return group;
        start = close + 1;
    }
    return group + 1;
}

std::vector<UnicodeString> QtNameFilters(UnicodeStringView filter) {
    std::vector<UnicodeStringView> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        const size_t bar = filter.find(u'|', start);
        const size_t end = bar == UnicodeStringView::npos ? filter.size() : bar;
        parts.push_back(filter.substr(start, end - start));
        if (bar == UnicodeStringView::npos)
            break;
        start = bar + 1;
    }
    std::vector<UnicodeString> result;
    // Parts are taken in twos. A filter that ends in '|' leaves an empty last part without a
    // partner, which is dropped here.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        UnicodeStringView description = parts[i];
        // The description's own "(...)" is cut off because the patterns are put back in
        // parentheses below; otherwise they would show twice.
        if (const size_t open = description.rfind(u'('); open != UnicodeStringView::npos)
            description = description.substr(0, open);
        while (!description.empty() && description.back() == u' ')
            description.remove_suffix(1);
        UnicodeString patterns(parts[i + 1]);
        // Qt separates patterns by spaces, so "*.conc;*.txt" becomes "*.conc *.txt".
        for (char16_t& c : patterns)
            if (c == u';')
                c = u' ';
        result.push_back(UnicodeString(description) + u" (" + patterns + u")");
    }
    return result;
}

} // namespace phrasel

// Command sets: the sets of the list types and their application to the menu model.

#include "shell/command_sets.h"

#include <cassert>
#include <charconv>

#include "framework/headings.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"

namespace phrasel {

namespace {

// The base of every set of this tool.
constexpr std::string_view kBaseSet = "3, 8, 60..66, 69, 71, 80, 91, 144, 145, 161";

// A row replaces the base set instead of adding to it, so it must repeat the base commands its
// type needs. The text follows the syntax read by CommandSetOf.
struct TListTypeSet {
    TListType type;
    std::string_view commands;
};

// The sets of this tool's list types before the lemma step.
// clang-format off
constexpr TListTypeSet kListTypeSets[] = {
    {10, "0..6, 8, 10..16, 21, 22, 24, 26, 28..31, 33, 34, 37, 39, 40, 42, 44, 54, 58, 60..66, 69, 71, 73, 75, "
         "77..83, 85..87, 91, 95, 100, 101, 103, 110..112, 114, 117..121, 141..145, 161, 163..166, 176..178, "
         "180..184, 186, 194, 197, 198"},
    {5, "0..8, 10..16, 21, 22, 24..26, 28, 29, 33, 34, 37, 53, 54, 60..66, 69, 71, 78..83, 85, 91, 96..99, 103, "
        "110, 111, 114, 126, 127, 144, 145, 150, 155, 161, 164..166, 176..180, 184, 186, 193, 196, 198"},
    {12, "0..6, 8, 10..16, 21, 22, 24, 26, 28, 29, 33, 37, 39, 46, 54, 55, 58, 60..66, 69, 71, 78..83, 85, 91, "
         "103, 110, 111, 114, 144, 145, 161, 164..166, 176..178, 180, 184, 186, 198"},
    {14, "0..6, 8, 10..16, 21, 22, 24, 26, 28, 29, 33, 37, 54, 58, 60..66, 69, 71, 78..83, 85, 91, 103, 110, "
         "111, 144, 145, 150, 161, 164..166, 176..180, 184, 186, 198"},
    {13, "0..6, 8, 10..16, 21, 22, 24, 26, 28, 29, 33, 37, 42, 54, 58, 60..66, 69, 71, 78..83, 85, 91, 103, 110, "
         "111, 144, 145, 161, 164..166, 176..180, 184, 186, 194, 198"},
    {20, "0..6, 8, 10..16, 21, 22, 24, 26, 28, 29, 33, 37, 54, 58, 60..66, 69, 71, 78..83, 85, 91, 103, 110, "
         "111, 144, 145, 161, 164..166, 176..178, 180, 184, 186, 198"},
    {17, "0..6, 8, 16, 17, 21..24, 26, 28, 29, 33, 37, 40, 54, 58, 60..66, 69, 71, 78..83, 85, 91, 103, 110, "
         "111, 144, 145, 161, 164..166, 176..178, 180, 184, 186, 198"},
};
// clang-format on

// The lemma commands: "Mark", "Join rows", "Unjoin", "Unjoin all", "Unmark"; and "Join Clusters".
constexpr std::string_view kLemmaCommands = "18, 19, 20, 47, 167";
constexpr int32_t kJoinClusters = 48;
constexpr int32_t kShowRelatedTexts = 75;
constexpr int32_t kInsertTags = 73;
constexpr int32_t kMovingWindow = 151;
constexpr int32_t kRevertToIndex = 102;

// Tags of submenus are negative, so the range is tested before the cast, which would turn -1 into
// a huge index.
bool InSet(const TCommandSet& set, int32_t command) {
    return command >= 0 && command < kMenuCommands && set.test(static_cast<size_t>(command));
}

} // namespace

// Reads numbers and inclusive ranges: "3, 60..62" gives 3, 60, 61 and 62. The text may hold
// nothing but numbers, "..", commas and blanks, with no blank around the dots; the assert checks
// this in debug builds only.
TCommandSet CommandSetOf(std::string_view numbers) {
    TCommandSet set;
    const char* p = numbers.data();
    const char* end = p + numbers.size();
    auto skip = [&] {
        while (p < end && (*p == ' ' || *p == ','))
            ++p;
    };
    auto number = [&] {
        int32_t n = 0;
        auto [next, ec] = std::from_chars(p, end, n);
        assert(ec == std::errc());
        p = next;
        return n;
    };
    skip();
    while (p < end) {
        int32_t first = number();
        int32_t last = first;
        // The length test keeps p[1] inside the text, since a string_view need not end with a zero
        // character.
        if (end - p >= 2 && p[0] == '.' && p[1] == '.') {
            p += 2;
            last = number();
        }
        // A range written backwards, such as 5..3, adds nothing, and numbers outside the menu's
        // table are dropped without a message.
        for (int32_t n = first; n <= last; ++n)
            if (n >= 0 && n < kMenuCommands)
                set.set(static_cast<size_t>(n));
        skip();
    }
    return set;
}

bool KindOfDisplayHasRuler(grid_alternatives kind) {
    return kind == 2 || kind == 10 || kind == 16;
}

// The set is built on the first call and kept, so the text is parsed once and the returned
// reference stays valid while ApplyGridCommandSet asks for it item by item.
const TCommandSet& CheckableMenuItems() {
    // Display switches (ruler, uniform plot, bars, the tag colour chooser, tag hiding, sentence and
    // tag-string views, totals, percentages, padding and blanking of the search word, highlighting,
    // column widths) and the selecting and typing modes.
    static const TCommandSet set = CommandSetOf(
        "46, 55, 77, 80, 81, 87, 100, 101, 112, 114, 117..121, 131, 150, 166, 176..178, 181, 185, 196");
    return set;
}

const TCommandSet& CustomisableMenuTags() {
    static const TCommandSet set =
        CommandSetOf("0..26, 28..55, 59..66, 69, 70, 72, 77..87, 89..91, 95..104, 110..112, 114..121, 126, 127, "
                     "130, 131, 141..145, 150, 164..167, 175..184, 186, 194, 196..198");
    return set;
}

bool IsLemmatisableListType(TListType type) {
    return type == 0 || type == 1 || type == 5;
}

// Any type from 0 up to but not including kNoListType gives 0; a negative type or kNoListType
// gives 1, which makes ApplyGridCommandSet hide the save-as-list item.
int32_t ListTypeToFileDataType(TListType type) {
    return type >= 0 && type < kNoListType ? 0 : 1;
}

// Related types share the caption of one main type: 5 and 12 are both captioned as type 10, and 24
// as type 1. A type with no case, such as 17, uses its own name.
UnicodeString SaveAsListTypeCaption(TListType type) {
    switch (type) {
    case 5:
    case 10:
    case 12:
    case 13:
    case 14:
        return list_type_as_string(10);
    case 0:
    case 6:
    case 7:
    case 8:
    case 9:
    case 19:
        return list_type_as_string(0);
    case 1:
    case 11:
    case 18:
    case 24:
        return list_type_as_string(1);
    default:
        return list_type_as_string(type);
    }
}

// Typing in wins when both items are checked; 2 means that neither is.
int32_t KeyPressModeFromMenu() {
    if (GetMenuItemChecked(kCommandTypeIn))
        return 0;
    if (GetMenuItemChecked(kCommandSetCategories))
        return 1;
    return 2;
}

// The steps build on one another: base set or row, then the logging extra, then the lemma step,
// which has the last word on its commands. Type 0 has no row, so it gets the base set plus 18, 19,
// 20, 47 and 167; type 10 gets its row with those five and 48 taken out.
TCommandSet CommandSetOfListType(TListType list_type, grid_alternatives /*kind_of_display*/, bool logging) {
    TCommandSet set = CommandSetOf(kBaseSet);
    for (const auto& row : kListTypeSets)
        if (row.type == list_type)
            set = CommandSetOf(row.commands);
    if (logging)
        set.set(kCommandCauseACrash);
    const TCommandSet lemma = CommandSetOf(kLemmaCommands);
    if (IsLemmatisableListType(list_type)) {
        set |= lemma;
    } else {
        set &= ~lemma;
        set.reset(kJoinClusters);
    }
    return set;
}

// Works in two passes over the items: the first settles visibility, captions and click handlers,
// the second records what stayed visible and restores the check marks. A null grid is treated as
// kNoListType and so gets the base set. The answer tells whether a ruler item is visible, not
// whether the ruler is switched on.
bool ApplyGridCommandSet(TMainMenu& menu, const TCommandSetGrid* grid, bool has_media_tags,
                         TVisibleCommands& visible_out, const std::function<void(int32_t command)>& handler) {
    visible_out.fill(false);
    bool ruler = false;
    TMenuCheckStates checks;
    // Read once, so that the check marks of the second pass and the ruler at the end go by the
    // same states.
    GetAllMenuCheckStates(checks);
    const TListType list_type = grid ? grid->ListType : kNoListType;
    const grid_alternatives kind = grid ? grid->KindOfDisplay : kNoGridKind;
    const TCommandSet set = CommandSetOfListType(list_type, kind, GetLogging());

    menu.BeginUpdate();
    const std::vector<TMenuItem*> items = AllMainMenuItemsAsList(menu);
    for (TMenuItem* item : items) {
        bool visible = InSet(set, item->Tag);
        // A heading shows when at least one of its direct commands is in the set; separators don't
        // count. It asks the set and not sub->Visible, because the sub-items may not have been
        // worked out yet.
        if (item->Tag < 0)
            for (const auto& sub : item->Items)
                visible = visible || (!sub->IsSeparator && InSet(set, sub->Tag));
        item->Visible = visible;
        // The handler is copied into each item, because clicks come long after this call has
        // returned. The tag is read from the clicked item at that moment.
        item->OnClick = [handler](TMenuItem& sender) {
            if (handler)
                handler(sender.Tag);
        };
        switch (item->Tag) {
        case kCommandRuler:
            ruler = ruler || item->Visible;
            break;
        case kCommandToolSettings:
            if (item->Visible)
                item->Caption = Format(_QBXToolMainControllerSettings, {ToolName(kToolConcordance)});
            break;
        case kInsertTags:
        case kMovingWindow:
            item->Visible = item->Visible && Global_Reserved_For_Next_version;
            break;
        // The set alone isn't enough here: the item also needs a grid and media tags. Among the
        // sets above only the row of type 10 contains 75.
        case kShowRelatedTexts:
            item->Visible = item->Visible && grid != nullptr && has_media_tags;
            break;
        case kCommandSaveAsList:
            if (item->Visible) {
                item->Visible = ListTypeToFileDataType(list_type) == 0;
                item->Caption = SaveAsListTypeCaption(list_type);
            }
            break;
        case kRevertToIndex:
            item->Visible = false; // the word-list tool's item
            break;
        // Without an existing last file the item keeps the caption it had; its visibility is not
        // touched either way.
        case kCommandLastFile: {
            const UnicodeString last = GetLastFileName(kToolConcordance);
            if (!last.empty() && DriveAndFileExist(last))
                item->Caption = ExtractFileName(last);
            break;
        }
        default:
            break;
        }
    }
    // This has to be a pass of its own after the switch, which can still hide an item that the set
    // allowed. Skipping tags outside the table also keeps the index into visible_out in range. If
    // two items carry one tag, one visible item is enough.
    for (TMenuItem* item : items) {
        if (!item->Visible || item->Tag < 0 || item->Tag >= kMenuCommands)
            continue;
        visible_out[static_cast<size_t>(item->Tag)] = true;
        // Other items keep their Checked value, so a plain command never gains a check mark here.
        if (InSet(CheckableMenuItems(), item->Tag))
            item->Checked = checks.Checked(item->Tag);
    }
    menu.EndUpdate();

    // The grid is told even when the ruler item is unchecked, so that a ruler still showing is
    // taken away. The stored colours are fetched only when it is on; otherwise the defaults are
    // passed along.
    if (ruler && grid && KindOfDisplayHasRuler(grid->KindOfDisplay) && grid->ShowRuler) {
        TRulerAndPlotColoursRec colours = DefaultRulerAndPlotColours();
        const bool on = checks.Checked(kCommandRuler);
        if (on)
            GetRulerAndPlotColours(colours);
        grid->ShowRuler(on, colours);
    }
    return ruler;
}

} // namespace phrasel

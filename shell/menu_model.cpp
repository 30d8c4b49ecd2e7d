// The menu model: the main menu's tree, built with the program's captions and default shortcuts.

#include "shell/menu_model.h"

#include <cassert>

#include "platform/settings_store.h"

namespace phrasel {

namespace {

// Builds the tree from the top down: AddTop and Add append an item and return a reference to it,
// which the next calls use as their parent, so the order of the calls is the order on screen.
// Names are put together from captions and command numbers, and serve FindItem as keys. The two
// lookups and AllMainMenuItemsAsList share one recursive walk, WalkItems. Listeners hear of
// changes through OnChanged, which EndUpdate holds back until nested updates have all ended.
UnicodeString NameOfSubmenu(UnicodeStringView caption) {
    UnicodeString name = u"Menu";
    for (char16_t c : caption)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            name += c;
    return name;
}

// The number alone makes the name, so a command placed in two menus would give two items the same
// name.
UnicodeString CommandName(int32_t tag) {
    return u"Command" + IntText(tag);
}

// For shortcut texts written in this source. A text that can't be parsed stops a build with
// assertions; with NDEBUG the item just gets no shortcut.
TShortCut Keys(UnicodeStringView text) {
    auto shortcut = TextToShortCut(text);
    assert(shortcut);
    return shortcut.value_or(0);
}

void WalkItems(const std::vector<std::unique_ptr<TMenuItem>>& items, const std::function<bool(TMenuItem&)>& visit) {
    for (const auto& item : items) {
        if (!visit(*item))
            return;
        // Sub-items follow their parent and come before its next sibling, which gives
        // AllMainMenuItemsAsList its order.
        WalkItems(item->Items, visit);
    }
}

} // namespace

TMenuItem& TMenuItem::Add(UnicodeString name, int32_t tag, UnicodeString caption, TShortCut shortcut) {
    auto item = std::make_unique<TMenuItem>();
    item->Name = std::move(name);
    item->Tag = tag;
    item->Caption = std::move(caption);
    item->ShortCut = shortcut;
    // The raw pointer stays good because each item is allocated on its own: a growing Items vector
    // moves the owning pointers, not the items. For the same reason the returned reference
    // outlives later calls to Add.
    item->Parent = this;
    Items.push_back(std::move(item));
    return *Items.back();
}

TMenuItem& TMenuItem::AddSeparator() {
    // Numbers count from 1 within each parent and the parent's name goes in front, so File's
    // separators are "MenuFileSeparator1", "MenuFileSeparator2" and "MenuFileSeparator3".
    int32_t n = 1;
    for (const auto& sibling : Items)
        n += sibling->IsSeparator ? 1 : 0;
    TMenuItem& item = Add(Name + u"Separator" + IntText(n), 0, u"-");
    item.IsSeparator = true;
    return item;
}

TMenuItem& TMainMenu::AddTop(UnicodeString caption, int32_t tag) {
    auto item = std::make_unique<TMenuItem>();
    // Must come before the caption is moved away below. Parent is left null, which tells a top
    // menu from the items under it.
    item->Name = NameOfSubmenu(caption);
    item->Tag = tag;
    item->Caption = std::move(caption);
    Items.push_back(std::move(item));
    return *Items.back();
}

TMenuItem* TMainMenu::FindItem(UnicodeStringView name) const {
    TMenuItem* found = nullptr;
    WalkItems(Items, [&](TMenuItem& item) {
        if (item.Name == name)
            found = &item;
        return found == nullptr;
    });
    return found;
}

TMenuItem* TMainMenu::FindCommand(int32_t tag) const {
    TMenuItem* found = nullptr;
    WalkItems(Items, [&](TMenuItem& item) {
        // Separators have tag 0 as well, so without this test a search for 0 would meet File's
        // first separator instead of the "Search-word" submenu. Tag -1 is shared by many submenus
        // and "Fast Exit", so it identifies no single item.
        if (!item.IsSeparator && item.Tag == tag)
            found = &item;
        return found == nullptr;
    });
    return found;
}

void TMainMenu::EndUpdate() {
    assert(fUpdating > 0);
    // After two calls of BeginUpdate the first EndUpdate only lowers the count to 1; the second
    // reaches 0 and calls OnChanged, whether or not anything changed. The count is already 0 by
    // then, so a Changed() made inside the callback would call it again at once.
    if (--fUpdating == 0 && OnChanged)
        OnChanged();
}

// Tests the same macro that switches assert on and off. It is compiled here, so the answer follows
// this source's build setting, whoever asks.
bool DebugBuild() {
#ifdef NDEBUG
    return false;
#else
    return true;
#endif
}

// The shortcuts given here are only starting values: the data module overwrites those of all tags
// above 0 with the stored ones.
std::unique_ptr<TMainMenu> BuildMainMenu(bool with_crash_item) {
    auto menu = std::make_unique<TMainMenu>();
    // A command item; a submenu; a separator.
    auto C = [](TMenuItem& parent, int32_t tag, UnicodeStringView caption, UnicodeStringView keys = u"") -> TMenuItem& {
        // Without a key text the shortcut is 0 and Keys, with its assertion, is not called.
        return parent.Add(CommandName(tag), tag, UnicodeString(caption), keys.empty() ? 0 : Keys(keys));
    };
    auto S = [](TMenuItem& parent, UnicodeStringView caption, int32_t tag = kSubmenuTag) -> TMenuItem& {
        // The first four characters, "Menu", are cut from the submenu's part and the parent's name
        // goes in front: "Save &As" under File becomes "MenuFileSaveAs". The prefix keeps submenus
        // with equal captions in different menus apart.
        return parent.Add(parent.Name + NameOfSubmenu(caption).substr(4), tag, UnicodeString(caption));
    };

    TMenuItem& file = menu->AddTop(u"File", kTopMenuTag);
    C(file, 8, u"New...", u"Ctrl+N");
    C(file, 3, u"Open...", u"Ctrl+O");
    C(file, 146, u"Open Moving Window");
    C(file, 102, u"Revert to Index");
    C(file, 78, u"Merge with ...");
    C(file, 26, u"Close", u"Ctrl+W");
    C(file, 1, u"Save", u"Ctrl+F2");
    TMenuItem& save_as = S(file, u"Save &As");
    C(save_as, 2, u"Plain Text");
    C(save_as, 24, u"XML Text");
    C(save_as, 28, u"Excel spreadsheet");
    C(save_as, 184, u"Rich Text (RTF)");
    C(save_as, 74, u"Save statistics vertically");
    // While the caption is empty, BuildCustomisableMenuLists leaves the item out, so the lists
    // have to be built again once it has one.
    C(save_as, 79, u""); // the list type's name, set when a command set is applied
    C(file, 113, u"Export batch data");
    C(file, 175, u"Export data...");
    file.AddSeparator();
    C(file, 4, u"&Print...", u"Ctrl+P");
    C(file, 84, u"Page Setup");
    C(file, 5, u"Print Preview", u"F3");
    file.AddSeparator();
    C(file, 6, u"Find Files...");
    C(file, 89, u"Compare 2 wordlists");
    C(file, 90, u"Compare with a .txt file...");
    C(file, 95, u"Play media file...", u"Ctrl+M");
    file.AddSeparator();
    C(file, 161, u""); // the last file's name
    // Renamed because the data module attaches its handler by this name. The tag stays 91, so
    // FindCommand still finds the item, while the name "Command91" does not exist.
    C(file, 91, u"Exit", u"Alt+X").Name = u"Exit1";
    // Added directly because it has no command number. With tag -1 it gets no stored shortcut and
    // can't enter the customisable lists.
    file.Add(u"FastExit1", kSubmenuTag, u"Fast Exit");
    // Placed last in File, so the items before it keep their positions with or without it.
    if (with_crash_item)
        C(file, 56, u"Cause a Crash");

    TMenuItem& edit = menu->AddTop(u"Edit", kTopMenuTag);
    C(edit, 82, u"&Undo", u"Ctrl+U");
    C(edit, 83, u"&Redo");
    edit.AddSeparator();
    TMenuItem& set_column = S(edit, u"Set column");
    C(set_column, 54, u"Clear");
    C(set_column, 180, u"Edit", u"Ctrl+Alt+E");
    C(edit, 22, u"Copy", u"Ctrl+C");
    TMenuItem& deleting = S(edit, u"Deleting");
    C(deleting, 12, u"Delete");
    C(deleting, 13, u"Delete to end");
    C(deleting, 85, u"Delete If ...");
    C(deleting, 21, u"Reduce to N ...");
    C(deleting, 198, u"Reverse-delete");
    TMenuItem& restore = S(edit, u"Restore deleted");
    C(restore, 14, u"Restore");
    C(restore, 15, u"Restore to end");
    C(edit, 73, u"Insert tags");
    TMenuItem& joining = S(edit, u"Joining");
    C(joining, 19, u"Join rows", u"F4");
    C(joining, 104, u"Auto-Join");
    C(joining, 20, u"Unjoin", u"Ctrl+F4");
    C(joining, 47, u"Unjoin all");
    C(joining, 48, u"Join Clusters");
    TMenuItem& marking = S(edit, u"Marking");
    C(marking, 18, u"Mark", u"Alt+F5");
    C(marking, 167, u"Unmark", u"Shift+Alt+F5");
    C(edit, 10, u"Resort", u"F6");
    TMenuItem& sorts = S(edit, u"Other sorts");
    C(sorts, 96, u"Alphabetical");
    C(sorts, 99, u"Case sensitive");
    C(sorts, 126, u"Prefix");
    C(sorts, 127, u"Suffix");
    C(sorts, 97, u"Reverse word", u"Ctrl+F6");
    C(sorts, 98, u"Word length", u"Ctrl+Shift+F6");
    C(edit, 11, u"Zap", u"Ctrl+Z");
    edit.AddSeparator();
    C(edit, 23, u"Edit data");
    C(edit, 16, u"Find...");
    C(edit, 57, u"Find again", u"Ctrl+F3");
    C(edit, 165, u"Find deleted", u"Alt+D");
    C(edit, 17, u"Search + Replace");
    C(edit, 86, u"Remove duplicates");
    edit.AddSeparator();
    C(edit, 164, u"Change language");

    TMenuItem& view = menu->AddTop(u"View", kTopMenuTag);
    C(view, 38, u"Filenames");
    C(view, 40, u"Source text", u"F7");
    C(view, 70, u"Load Keywords");
    view.AddSeparator();
    C(view, 29, u"Layout", u"Ctrl+L");
    C(view, 30, u"Grow", u"F8");
    C(view, 31, u"Shrink", u"Ctrl+F8");
    C(view, 166, u"Auto column width");
    C(view, 32, u"Auto row height", u"Ctrl+Shift+F8");
    C(view, 195, u"Freeze columns...");
    C(view, 33, u"Refresh", u"F5");
    C(view, 77, u"Tag List (colours)");
    TMenuItem& tag_hiding = S(view, u"Tag hiding");
    C(tag_hiding, 100, u"Tag file tags");
    C(tag_hiding, 117, u"Undefined ones");
    C(tag_hiding, 118, u"Sentences");
    C(tag_hiding, 119, u"Paragraphs");
    C(tag_hiding, 120, u"Headings");
    C(tag_hiding, 121, u"Sections");
    C(view, 101, u"Sentence only");
    C(view, 112, u"Tag string only");
    // The explicit 0 replaces the usual -1. It still fails the "above 0" tests of the data module,
    // so no shortcut is loaded for this submenu.
    TMenuItem& search_word = S(view, u"Search-word", 0);
    C(search_word, 181, u"Blanking");
    C(search_word, 87, u"Padding");
    C(search_word, 182, u"Move left");
    C(search_word, 183, u"Move right");
    C(search_word, 197, u"To centre");
    C(view, 150, u"Highlight selected collocate");
    C(view, 114, u"Column Totals");
    C(view, 92, u"Dice coefficients");
    C(view, 196, u"Show as %");
    C(view, 75, u"Show related txts");
    C(view, 186, u"Play");
    view.AddSeparator();
    C(view, 46, u"Ruler");
    C(view, 55, u"Uniform plot");
    C(view, 80, u"Status bar");
    C(view, 131, u"Find Unusual Toolbar");
    C(view, 81, u"Main Toolbar");

    // Compute and Help have tags of their own, so each can be found by tag, unlike the top menus
    // that share -2.
    TMenuItem& compute = menu->AddTop(u"Compute", kComputeMenuTag);
    C(compute, 50, u"Concordance");
    C(compute, 49, u"KeyWords");
    C(compute, 51, u"WordList");
    compute.AddSeparator();
    C(compute, 52, u"New column");
    C(compute, 130, u"Align");
    C(compute, 132, u"Alignment term-match");
    C(compute, 45, u"Associates");
    C(compute, 43, u"Clumps");
    C(compute, 42, u"Clusters");
    C(compute, 194, u"Colour categories...");
    C(compute, 160, u"Concgrams");
    // View has a "Filenames" too (38). Names made from numbers keep the two items apart:
    // "Command38" and "Command163".
    C(compute, 163, u"Filenames");
    C(compute, 155, u"Follow collocate");
    TMenuItem& lemmas = S(compute, u"Lemmas");
    C(lemmas, 25, u"Lemma matches");
    C(lemmas, 193, u"Save lemma-file");
    C(compute, 41, u"Links");
    C(compute, 7, u"Matches");
    C(compute, 151, u"Moving window");
    TMenuItem& modify = S(compute, u"Modify Source Texts");
    C(modify, 141, u"Set");
    C(modify, 142, u"Search-phrase");
    C(modify, 143, u"Undo modifications");
    C(compute, 53, u"Relationships");
    C(compute, 44, u"Patterns");
    C(compute, 39, u"Plot");
    C(compute, 34, u"Collocates", u"F10");
    C(compute, 37, u"Summary statistics");
    C(compute, 58, u"Timeline");
    C(compute, 162, u"Tokens");
    C(compute, 179, u"Word Cloud");

    TMenuItem& settings = menu->AddTop(u"Settings", kTopMenuTag);
    C(settings, 69, u"Choose texts", u"F11");
    C(settings, 66, u"Specific to this Tool");
    TMenuItem& selecting = S(settings, u"Selecting Rows");
    C(selecting, 185, u"Ctrl required");
    TMenuItem& typing = S(settings, u"Typing Mode");
    // These three must keep consecutive numbers: SetCommandChecked treats everything from
    // kCommandTypeIn to kCommandEditingData as one exclusive group.
    C(typing, 176, u"type-in");
    C(typing, 177, u"set categories");
    C(typing, 178, u"editing data");
    settings.AddSeparator();
    C(settings, 60, u"Colours");
    C(settings, 61, u"Font");
    C(settings, 72, u"Index");
    C(settings, 62, u"Language");
    C(settings, 63, u"Folders");
    C(settings, 65, u"Stop-, Lemma- && Matchlists");
    C(settings, 64, u"Tags");
    settings.AddSeparator();
    C(settings, 71, u"Customise");

    TMenuItem& windows = menu->AddTop(u"Windows", kTopMenuTag);
    C(windows, 110, u"Tile Vertically");
    C(windows, 111, u"Tile Horizontally");

    TMenuItem& help = menu->AddTop(u"Help", kHelpMenuTag);
    C(help, 144, u"QuillBench Help", u"F1");
    C(help, 103, u"Context Help");
    help.AddSeparator();
    C(help, 145, u"About and Memory", u"F9");
    return menu;
}

// Top menus and submenus are in the list as well, so callers that want commands must filter by
// Tag. The pointers allow changes even though the menu is const, because const does not reach
// through the owning pointers.
std::vector<TMenuItem*> AllMainMenuItemsAsList(const TMainMenu& AMainMenu) {
    std::vector<TMenuItem*> list;
    WalkItems(AMainMenu.Items, [&](TMenuItem& item) {
        if (!item.IsSeparator)
            list.push_back(&item);
        return true;
    });
    return list;
}

UnicodeString StripHotKeys(UnicodeStringView caption) {
    UnicodeString text;
    text.reserve(caption.size());
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            // Pairs are taken from the left, and a single '&' is dropped even at the end:
            // "&&&Print" gives "&Print". Strip a caption only once, since a second pass would take
            // the '&' that "&&" left behind: "A && B" becomes "A & B", then loses its '&'.
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                text += u'&';
                ++i;
            }
            continue;
        }
        text += caption[i];
    }
    return text;
}

} // namespace phrasel

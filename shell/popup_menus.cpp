// The popup menus of the main window: their items, captions and shortcuts.

#include "shell/popup_menus.h"

namespace phrasel {

// The members point at items inside this object's own menus, so a copy would point into the object
// it was made from; that is why copying is deleted. Add's second argument becomes the item's Tag.
TWindowPopupMenus::TWindowPopupMenus() {
    PopupMenuSourceText.Name = u"PopupMenuSourceText";
    PopupMenuSourceText.Tag = kTopMenuTag;
    PopupSave = &PopupMenuSourceText.Add(u"PopupSave", 0, u"Save");
    PopupPrint = &PopupMenuSourceText.Add(u"PopupPrint", 0, u"Print");
    PopupCopy1 = &PopupMenuSourceText.Add(u"PopupCopy1", 0, u"Copy ");
    Next1 = &PopupMenuSourceText.Add(u"Next1", 0, u"next", scCtrl | u'N');
    Previous1 = &PopupMenuSourceText.Add(u"Previous1", 0, u"previous", scCtrl | u'P');
    PopupGreyTags = &PopupMenuSourceText.Add(u"PopupGreyTags", 0, u"grey markup");
    Removemarkup1 = &PopupMenuSourceText.Add(u"Removemarkup1", 0, u"clear markup");

    PopupMenuStatusBar.Name = u"PopupMenuStatusBar";
    PopupMenuStatusBar.Tag = kTopMenuTag;
    // The tags 0, 1 and 2 are read as modes, so they must stay with their captions if the items
    // are reordered.
    ElMenuItem3 = &PopupMenuStatusBar.Add(u"ElMenuItem3", 0, u"Find");
    ElMenuItem2 = &PopupMenuStatusBar.Add(u"ElMenuItem2", 1, u"Set");
    ElMenuItem1 = &PopupMenuStatusBar.Add(u"ElMenuItem1", 2, u"Edit");

    PopupMenuLastFile.Name = u"PopupMenuLastFile";
    PopupMenuLastFile.Tag = kTopMenuTag;
    // The tag here is a command number, neither 0 nor a key-press mode.
    Lastfile1 = &PopupMenuLastFile.Add(u"Lastfile1", kCommandLastFile, u"Last file");
}

} // namespace phrasel

/*
 * Saves and restores a form's controls through one recursive walk, the flag "reading" choosing the
 * direction. WalkFormState goes down the object tree, hands each named control to WalkControl, and
 * that passes it to the helper for its kind, so both directions sit side by side and must use the
 * same keys. Sections are named by object name alone, without the containers around them, so names
 * have to be unique in the whole form or two controls share a section.
 */
#include "ui/form_state_walker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTextEdit>

#include "platform/files.h"
#include "platform/settings_library.h"
#include "ui/file_name_edit.h"
#include "ui/qt_strings.h"

namespace phrasel {

namespace {

// The longest text of a floating-point spin edit that is restored (the length of 2147483646).
constexpr int kMaxFloatSpinText = 10;

std::vector<UnicodeString> FromQStrings(const QStringList& list) {
    std::vector<UnicodeString> out;
    out.reserve(static_cast<size_t>(list.size()));
    for (const QString& s : list)
        out.push_back(FromQString(s));
    return out;
}

QStringList ToQStrings(const std::vector<UnicodeString>& list) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const UnicodeString& s : list)
        out.push_back(ToQString(s));
    return out;
}

UnicodeString Decimal(int n) {
    const std::string digits = std::to_string(n);
    return UnicodeString(digits.begin(), digits.end());
}

// A button kept by its named group.
bool KeptByItsGroup(const QAbstractButton* button) {
    return button->group() && !button->group()->objectName().isEmpty();
}

// The stored numbers are positions in the group's button list. A change in the order of the
// buttons makes existing files tick other buttons.
void WalkButtonGroup(QButtonGroup* group, TMyIniFile& ini, const UnicodeString& name, bool reading) {
    const QList<QAbstractButton*> buttons = group->buttons();
    if (group->exclusive()) {
        if (reading) {
            // A missing or out-of-range index changes nothing, so the group keeps the button it
            // was designed with.
            const int32_t i = ini.ReadInteger(name, u"i", -1);
            if (i >= 0 && i < buttons.size())
                buttons[i]->setChecked(true);
        } else {
            // With no button checked, checkedButton() is null, which is not in the list, and
            // indexOf gives the -1 that reading ignores.
            ini.WriteInteger(name, u"i", static_cast<int32_t>(buttons.indexOf(group->checkedButton())));
        }
        return;
    }
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const UnicodeString key = u"checked" + Decimal(static_cast<int>(i));
        if (reading)
            buttons[i]->setChecked(ini.ReadBool(name, key, false));
        else
            ini.WriteBool(name, key, buttons[i]->isChecked());
    }
}

void WalkDate(QDateTimeEdit* edit, TMyIniFile& ini, const UnicodeString& name, bool reading) {
    if (!reading) {
        // One fixed form, whatever the locale.
        ini.WriteString(name, u"text", FromQString(edit->date().toString(Qt::ISODate)));
        return;
    }
    const QString text = ToQString(ini.ReadString(name, u"text", u""));
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid()) // the form of older files: the user's short date format
        date = QLocale().toDate(text, QLocale::ShortFormat);
    // A missing or unreadable date leaves the edit's own date in place.
    if (date.isValid())
        edit->setDate(date);
}

void WalkCombo(QComboBox* combo, TMyIniFile& ini, const UnicodeString& name, bool reading) {
    // Items keep the stored order: typed entries no longer go in alphabetically.
    if (combo->insertPolicy() == QComboBox::InsertAlphabetically)
        combo->setInsertPolicy(QComboBox::InsertAtTop);
    if (reading) {
        std::vector<UnicodeString> items;
        ini.ReadMultiString(name, items);
        // Stored items replace the designed ones and are not merged with them. The index is
        // applied after the items are in, since it is checked against their count.
        combo->clear();
        combo->addItems(ToQStrings(items));
        const int32_t i = ini.ReadInteger(name, u"i", -1);
        if (i >= 0 && i < combo->count())
            combo->setCurrentIndex(i);
        return;
    }
    if (combo->isEditable()) {
        // The history: what was typed becomes an item, as the combo does when Enter is pressed.
        const QString typed = combo->currentText();
        // The comparison minds case, so "Word" is added even when "word" is in the list. This
        // happens before the items are gathered, so the typed text is saved with them, at index 0.
        if (!typed.isEmpty() && combo->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            combo->insertItem(0, typed);
            combo->setCurrentIndex(0);
        }
    }
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i));
    ini.WriteMultiString(name, FromQStrings(items));
    ini.WriteInteger(name, u"i", combo->currentIndex());
}

// Used for saving only, by both kinds of memo; ReadMemoLines is its counterpart and joins the
// lines with line feeds, the same character the callers split on.
void WalkMemoLines(QStringList lines, TMyIniFile& ini, const UnicodeString& name) {
    ini.WriteMultiStringMax(name, FromQStrings(lines), kMemoLinesKept);
}

QString ReadMemoLines(const TMyIniFile& ini, const UnicodeString& name) {
    std::vector<UnicodeString> lines;
    ini.ReadMultiString(name, lines);
    return ToQStrings(lines).join(u'\n');
}

// Paths are compressed on the way out and expanded on the way in, in the list of files as well as
// in "text". Only a file edit with multiple selection has the list; a folder edit has "text"
// alone, whatever its MultiSelect says.
void WalkPathEdit(TFileNameEdit* edit, TMyIniFile& ini, const UnicodeString& name, bool reading) {
    const bool is_a_file = !edit->IsFolderEdit();
    const bool several = is_a_file && edit->MultiSelect();
    if (!reading) {
        if (several) {
            std::vector<UnicodeString> files;
            for (const QString& f : edit->FileNames())
                files.push_back(CompressAppDrive(FromQString(f)));
            ini.WriteMultiString(name, files);
        }
        ini.WriteString(name, u"text", CompressAppDrive(FromQString(edit->text())));
        return;
    }
    if (several)
        for (const UnicodeString& line : ini.ReadSectionValues(name)) {
            const size_t eq = line.find(u'=');
            const UnicodeStringView key = UnicodeStringView(line).substr(0, eq);
            // Accepts only list entries such as "[v0]=...", four characters being the shortest
            // key, and so passes over "text" in the same section.
            if (eq == UnicodeString::npos || key.size() < 4 || key.substr(0, 2) != u"[v" ||
                key.back() != u']')
                continue;
            int32_t index = 0;
            // For "[v12]", five characters long, this takes the two characters from position 2,
            // "12". The number only proves that the key is a list entry; the names are added in
            // the order of the section's lines, not sorted by it.
            if (!TryIniInteger(key.substr(2, key.size() - 3), index))
                continue;
            edit->FileNames().push_back(
                ToQString(ExpandAppDrive(UnicodeStringView(line).substr(eq + 1), true)));
        }
    edit->setText(ToQString(ExpandAppDrive(ini.ReadString(name, u"text", u""), is_a_file)));
}

void WalkLineEdit(QLineEdit* edit, TMyIniFile& ini, const UnicodeString& name, bool reading) {
    // Must stay ahead of the other branches, so that no hidden text is written by them. On
    // reading, the field is left as it is.
    if (edit->echoMode() != QLineEdit::Normal) {
        // A password field is never written to the file; what an older file holds is dropped.
        if (!reading)
            ini.EraseSection(name);
        return;
    }
    // A path edit is a QLineEdit too, so it has to be recognised before the plain text case. The
    // class has no Q_OBJECT macro, hence dynamic_cast and not qobject_cast.
    if (auto* path = dynamic_cast<TFileNameEdit*>(edit)) {
        WalkPathEdit(path, ini, name, reading);
        return;
    }
    if (reading)
        edit->setText(ToQString(ini.ReadString(name, u"text", u"")));
    else
        ini.WriteString(name, u"text", FromQString(edit->text()));
}

// Saves or restores one named control; false when the object is a container to walk into.
bool WalkControl(QObject* object, TMyIniFile& ini, const UnicodeString& name, bool reading) {
    if (auto* group = qobject_cast<QButtonGroup*>(object)) {
        WalkButtonGroup(group, ini, name, reading);
    } else if (auto* date = qobject_cast<QDateTimeEdit*>(object)) {
        WalkDate(date, ini, name, reading);
    } else if (auto* check = qobject_cast<QCheckBox*>(object)) {
        // A box in a named group is skipped here because WalkButtonGroup keeps it when the walk
        // reaches the group. On its own, a box without a stored key is read as unticked, whatever
        // its design.
        if (!KeptByItsGroup(check)) {
            if (reading)
                check->setChecked(ini.ReadBool(name, u"checked", false));
            else
                ini.WriteBool(name, u"checked", check->isChecked());
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(object)) {
        // Without a stored value 0 is set, which the spin box moves into its own range.
        if (reading)
            spin->setValue(ini.ReadInteger(name, u"value", 0));
        else
            ini.WriteInteger(name, u"value", spin->value());
    } else if (auto* radio = qobject_cast<QRadioButton*>(object)) {
        if (!KeptByItsGroup(radio)) {
            if (reading)
                radio->setChecked(ini.ReadBool(name, u"checked", false));
            else
                ini.WriteBool(name, u"checked", radio->isChecked());
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(object)) {
        WalkCombo(combo, ini, name, reading);
    } else if (auto* float_spin = qobject_cast<QDoubleSpinBox*>(object)) {
        if (reading) {
            const QString text = ToQString(ini.ReadString(name, u"text", u""));
            bool ok = false;
            // The text was saved by cleanText, without prefix and suffix and in the widget's
            // locale, so it is parsed with that same locale. "123456.789" has ten characters and
            // is restored; "1234567.891" has eleven and leaves the value alone, as does text that
            // is no number.
            const double value = float_spin->locale().toDouble(text, &ok);
            if (text.size() <= kMaxFloatSpinText && ok)
                float_spin->setValue(value);
        } else {
            ini.WriteString(name, u"text", FromQString(float_spin->cleanText()));
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(object)) {
        if (reading)
            plain->setPlainText(ReadMemoLines(ini, name));
        else
            WalkMemoLines(plain->toPlainText().split(u'\n'), ini, name);
    } else if (auto* rich = qobject_cast<QTextEdit*>(object)) {
        if (reading)
            rich->setPlainText(ReadMemoLines(ini, name));
        else
            WalkMemoLines(rich->toPlainText().split(u'\n'), ini, name);
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        WalkLineEdit(edit, ini, name, reading);
    } else {
        return false;
    }
    return true;
}

// Wider than the list in WalkControl: a push button counts as a control here although nothing is
// saved for it. Whatever this accepts is not walked into, which keeps the inner line edits of spin
// boxes and editable combo boxes from being saved as controls of their own.
bool IsControl(QObject* object) {
    return qobject_cast<QButtonGroup*>(object) || qobject_cast<QAbstractButton*>(object) ||
           qobject_cast<QAbstractSpinBox*>(object) || qobject_cast<QComboBox*>(object) ||
           qobject_cast<QPlainTextEdit*>(object) || qobject_cast<QTextEdit*>(object) ||
           qobject_cast<QLineEdit*>(object);
}

} // namespace

// Works on QObject and not QWidget because button groups are plain objects among the children. A
// group is therefore kept only if it has a parent inside the walked tree.
void WalkFormState(QObject* component, TMyIniFile& ini, bool reading) {
    if (!component)
        return;
    // A copy: restoring a combo box makes and frees objects of its own, never of its parent.
    const QObjectList children = component->children();
    for (QObject* child : children) {
        if (qobject_cast<QAbstractItemView*>(child))
            continue; // list boxes are neither kept nor walked into
        const QString name = child->objectName();
        if (IsControl(child)) {
            if (!name.isEmpty())
                WalkControl(child, ini, FromQString(name), reading);
            continue;
        }
        WalkFormState(child, ini, reading);
    }
}

void ReadFormStateFromIni(QWidget* form, UnicodeStringView file_name) {
    // Without this test a first run would walk an empty file, and the fallback values would untick
    // check boxes and empty combo boxes.
    if (!DriveAndFileExist(file_name))
        return;
    TMyIniFile ini(file_name);
    WalkFormState(form, ini, true);
}

bool SaveFormStateToIni(QWidget* form, UnicodeStringView file_name, UnicodeString* error) {
    // Opened on the existing file, so that sections the walk does not touch stay in it when
    // UpdateFile writes.
    TMyIniFile ini(file_name);
    WalkFormState(form, ini, false);
    return ini.UpdateFile(error);
}

void ApplySharedSettingsToForm(QWidget* form) {
    if (!form)
        return;
    const uint8_t option = GetOpenAndSaveDialogOption();
    for (QLabel* label : form->findChildren<QLabel*>())
        label->setAutoFillBackground(false);
    // findChildren searches all levels, so path edits in nested containers are reached; the cast
    // passes over ordinary line edits.
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
        if (auto* path = dynamic_cast<TFileNameEdit*>(edit))
            path->SetDialogOption(option);
}

} // namespace phrasel

#pragma once
// The form-state walker: saves the state of a form's controls into a form-state INI file
// (shell/form_state_ini.h) and restores it, each control in a section named after its object
// name. docs/formats.md, "Form-state INI files", lists what each kind of control keeps.
//
// The walk visits the children of a widget in order. A control without an object name is not
// kept; a container (any widget the table below does not name) is walked into, named or not.
// Item views (list boxes) are neither kept nor walked into. The buttons of a named button group
// are kept by their group, not one by one.
//
//   control                       keys
//   QButtonGroup, non-exclusive   "checked0", "checked1", ... (one per button, in group order)
//   QButtonGroup, exclusive       "i" (the checked button's index, -1 for none)
//   QDateTimeEdit                 "text": the date as yyyy-MM-dd (the locale's short form is read too)
//   QCheckBox, QRadioButton       "checked"
//   QSpinBox                      "value"
//   QDoubleSpinBox                "text" (restored only when at most 10 characters)
//   QComboBox                     its items as a list ("[v0]", "[v1]", ...), then "i"
//   TFileNameEdit                 "text" in the app_drive$ form; with several files also the list
//   QPlainTextEdit, QTextEdit     the first 50 lines as a list
//   QLineEdit                     "text"; a password edit is never kept
//
// A combo box that inserts typed entries alphabetically is switched to inserting them at the top,
// so that its items keep the stored order; on saving, an editable combo's typed text first
// becomes its first item (its history).
//
// Also ApplySharedSettingsToForm, which forms call while they are made.

#include <QObject>
#include <QWidget>

#include "platform/types.h"
#include "shell/form_state_ini.h"

namespace phrasel {

// The lines a memo keeps.
inline constexpr int32_t kMemoLinesKept = 50;

// Saves (reading false) or restores (reading true) the state of the controls below component.
void WalkFormState(QObject* component, TMyIniFile& ini, bool reading);
// Restores a form from the file when it exists; otherwise the form keeps its designed state.
void ReadFormStateFromIni(QWidget* form, UnicodeStringView file_name);
// Saves a form into the file, keeping the sections of other controls that the file holds;
// false with a message naming the file when it can't be written.
bool SaveFormStateToIni(QWidget* form, UnicodeStringView file_name, UnicodeString* error = nullptr);

// Applies the suite's shared settings to a form's controls: labels draw no background of their
// own, and every path edit gets the open-and-save dialog option. (Keyboard layouts and dead keys
// are the desktop's input methods' business here.)
void ApplySharedSettingsToForm(QWidget* form);

} // namespace phrasel

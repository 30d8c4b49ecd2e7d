#pragma once
// An edit that holds a path: a file name, several file names, or a folder name. The form-state
// walker keeps its path in the "app_drive$" form; ApplySharedSettingsToForm gives it the suite's
// open-and-save dialog option, which it keeps for the dialog that chooses its path.

#include <cstdint>

#include <QLineEdit>
#include <QStringList>

namespace phrasel {

class TFileNameEdit : public QLineEdit {
public:
    enum class TPathKind : uint8_t { kFile, kFolder };

    explicit TFileNameEdit(TPathKind kind, QWidget* parent = nullptr) : QLineEdit(parent), fKind(kind) {}

    TPathKind Kind() const { return fKind; }
    bool IsFolderEdit() const { return fKind == TPathKind::kFolder; }
    // A file-name edit may let the user choose several files; they are listed in FileNames().
    bool MultiSelect() const { return fMultiSelect; }
    void SetMultiSelect(bool multi) { fMultiSelect = multi; }
    QStringList& FileNames() { return fFileNames; }
    const QStringList& FileNames() const { return fFileNames; }
    // The settings library's open-and-save dialog option, passed through as it is given.
    uint8_t DialogOption() const { return fDialogOption; }
    void SetDialogOption(uint8_t option) { fDialogOption = option; }

private:
    TPathKind fKind;
    bool fMultiSelect = false;
    QStringList fFileNames;
    uint8_t fDialogOption = 0;
};

} // namespace phrasel

// Tests of the form-state walker: saving a form's controls into a form-state INI file and
// restoring them into a freshly made form.

#include "ui/form_state_walker.h"

#include <filesystem>
#include <memory>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_library.h"
#include "ui/file_name_edit.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

// The tests fill one form, save it to an INI file and read that file into a second, newly made
// form, or write odd values into the file by hand and read those. Controls are matched by object
// name, and each named control that is kept has a section of that name. Reading must cope with
// missing files, unusable values and sections that belong to other forms. The fixture empties its
// folder before each test, so no stored state carries over.
std::string Narrow(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// A form with one control of every kind the walker keeps; its designed state differs from what
// the tests save.
struct TTestForm {
    // Must stay the first member: the initialisers below use it as parent, and it owns all of the
    // controls, so the plain pointers need no deleting.
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QFrame* panel = new QFrame(form.get()); // an unnamed container: walked into
    QComboBox* combo = new QComboBox(panel);
    QComboBox* history = new QComboBox(panel);
    QCheckBox* check = new QCheckBox(form.get());
    QSpinBox* spin = new QSpinBox(form.get());
    QDoubleSpinBox* float_spin = new QDoubleSpinBox(form.get());
    QLineEdit* edit = new QLineEdit(form.get());
    // Gets no object name in the constructor, so there is no section that its text could be kept
    // under.
    QLineEdit* unnamed = new QLineEdit(form.get());
    QLineEdit* password = new QLineEdit(form.get());
    QPlainTextEdit* memo = new QPlainTextEdit(form.get());
    QDateEdit* date = new QDateEdit(form.get());
    TFileNameEdit* file = new TFileNameEdit(TFileNameEdit::TPathKind::kFile, form.get());
    TFileNameEdit* folder = new TFileNameEdit(TFileNameEdit::TPathKind::kFolder, form.get());
    TFileNameEdit* files = new TFileNameEdit(TFileNameEdit::TPathKind::kFile, form.get());
    QListWidget* list = new QListWidget(form.get());
    // A button group is no widget, and its buttons are children of the form, so the group's state
    // has to be found apart from the widget tree.
    QButtonGroup* radios = new QButtonGroup(form.get());
    QButtonGroup* checks = new QButtonGroup(form.get());
    QRadioButton* radio[3];
    QCheckBox* check_item[2];

    TTestForm() {
        combo->setObjectName("ElCombo1");
        combo->addItems({"designed"});
        history->setObjectName("History1");
        history->setEditable(true);
        // With this policy Qt sorts items as they are inserted, which would change the stored
        // order unless the restoring code guards against it.
        history->setInsertPolicy(QComboBox::InsertAlphabetically);
        check->setObjectName("CheckBox1");
        spin->setObjectName("SpinEdit1");
        spin->setRange(-100, 100);
        float_spin->setObjectName("FloatSpin1");
        // Wide enough to hold the eleven-digit number used in the bad-values test, so its refusal
        // there cannot come from the range.
        float_spin->setRange(-1e12, 1e12);
        float_spin->setDecimals(2);
        // Fixes the decimal point, so the box's text does not depend on the machine's locale.
        float_spin->setLocale(QLocale::c());
        edit->setObjectName("Edit1");
        password->setObjectName("Password1");
        password->setEchoMode(QLineEdit::Password);
        memo->setObjectName("Memo1");
        date->setObjectName("Date1");
        date->setDate(QDate(2000, 1, 1));
        file->setObjectName("FileEdit1");
        folder->setObjectName("FolderEdit1");
        files->setObjectName("FilesEdit1");
        files->SetMultiSelect(true);
        list->setObjectName("ListBox1");
        list->addItems({"x", "y"});
        radios->setObjectName("RadioGroup1");
        radios->setExclusive(true);
        checks->setObjectName("CheckGroup1");
        // Several boxes may be ticked at once, so one stored index would not be enough, as it is
        // for the radio group.
        checks->setExclusive(false);
        for (int i = 0; i < 3; ++i) {
            radio[i] = new QRadioButton(form.get());
            radio[i]->setObjectName(QString("Radio%1").arg(i));
            radios->addButton(radio[i]);
        }
        // The first button is the designed choice, so a restored third button shows that the value
        // came from the file.
        radio[0]->setChecked(true);
        for (int i = 0; i < 2; ++i) {
            check_item[i] = new QCheckBox(form.get());
            check_item[i]->setObjectName(QString("Item%1").arg(i));
            checks->addButton(check_item[i]);
        }
    }
};

class FormStateWalkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder = UserReadWriteFolder() + u"walker-test/";
        std::error_code ec;
        // The error code form is used because the folder does not exist on a first run, and that
        // is no failure.
        fs::remove_all(PathFromUnicode(fFolder), ec);
        // The "texts" subfolder has to exist, since stored paths are checked against the disk when
        // they are read back.
        fs::create_directories(PathFromUnicode(fFolder + u"texts"));
        fFile = fFolder + UnicodeString(kRecentColourCategoriesIni);
    }
    UnicodeString fFolder;
    UnicodeString fFile;
};

TEST_F(FormStateWalkerTest, RoundTripOfEveryControl) {
    const QString texts = ToQString(fFolder + u"texts/");
    // Makes one.txt a real file, while a.txt and two.txt below are left missing.
    ASSERT_TRUE(WriteFileAtomically(fFolder + u"texts/one.txt", "x"));
    {
        TTestForm saved;
        saved.combo->clear();
        saved.combo->addItems({"pear", "apple", "fig"});
        saved.combo->setCurrentIndex(1);
        saved.history->addItems({"zebra", "ant"});
        // Typed text that is not among the items; saving puts it in front of them, giving kiwi,
        // zebra, ant.
        saved.history->setEditText("kiwi");
        saved.check->setChecked(true);
        saved.spin->setValue(-42);
        saved.float_spin->setValue(3.25);
        // The outer blanks are lost on the way: the restored text is "some text".
        saved.edit->setText("  some text  ");
        saved.unnamed->setText("not kept");
        saved.password->setText("secret");
        saved.date->setDate(QDate(2024, 3, 15));
        saved.file->setText(texts + "a.txt"); // missing, in an existing folder
        saved.folder->setText(texts);
        saved.files->FileNames() = {texts + "one.txt", "/elsewhere/two.txt"};
        saved.files->setText(texts);
        saved.radio[2]->setChecked(true);
        saved.check_item[1]->setChecked(true);
        saved.list->setCurrentRow(1);
        // Ten lines more than the walker keeps, so that the cut to 50 shows both in the file and
        // in the restored memo.
        QStringList sixty;
        for (int i = 0; i < 60; ++i)
            sixty << QString("line %1").arg(i);
        saved.memo->setPlainText(sixty.join('\n'));
        UnicodeString error;
        ASSERT_TRUE(SaveFormStateToIni(saved.form.get(), fFile, &error)) << Narrow(error);
    }

    const TMyIniFile ini(fFile);
    // Three items and the chosen one: four lines.
    EXPECT_EQ(ini.ReadSectionValues(u"ElCombo1"),
              (std::vector<UnicodeString>{u"[v0]=pear", u"[v1]=apple", u"[v2]=fig", u"i=1"}));
    EXPECT_FALSE(ini.SectionExists(u"Password1"));
    EXPECT_FALSE(ini.SectionExists(u"ListBox1"));
    EXPECT_FALSE(ini.SectionExists(u"Radio0")); // kept by its group
    // The date is stored in ISO form, which reads the same under every locale.
    EXPECT_EQ(Narrow(ini.ReadString(u"Date1", u"text", u"")), "2024-03-15");
    // rfind with position 0 tests for a prefix: the folder is stored behind a marker and not as a
    // plain absolute path.
    EXPECT_EQ(ini.ReadString(u"FolderEdit1", u"text", u"").rfind(kAppDriveMarker, 0), 0u);
    std::vector<UnicodeString> memo;
    ini.ReadMultiString(u"Memo1", memo);
    EXPECT_EQ(memo.size(), 50u);

    TTestForm restored;
    ReadFormStateFromIni(restored.form.get(), fFile);
    EXPECT_EQ(restored.combo->count(), 3);
    EXPECT_EQ(restored.combo->itemText(0), "pear");
    EXPECT_EQ(restored.combo->itemText(2), "fig");
    EXPECT_EQ(restored.combo->currentIndex(), 1);
    // The sorting combo keeps the stored order; the typed text became its first item.
    ASSERT_EQ(restored.history->count(), 3);
    EXPECT_EQ(restored.history->itemText(0), "kiwi");
    EXPECT_EQ(restored.history->itemText(1), "zebra");
    EXPECT_EQ(restored.history->itemText(2), "ant");
    EXPECT_EQ(restored.history->currentIndex(), 0);
    EXPECT_TRUE(restored.check->isChecked());
    EXPECT_EQ(restored.spin->value(), -42);
    EXPECT_DOUBLE_EQ(restored.float_spin->value(), 3.25);
    EXPECT_EQ(restored.edit->text(), "some text");
    EXPECT_EQ(restored.unnamed->text(), "");
    EXPECT_EQ(restored.password->text(), "");
    EXPECT_EQ(restored.date->date(), QDate(2024, 3, 15));
    // The file a.txt does not exist but its folder does, so the box falls back to the folder.
    EXPECT_EQ(restored.file->text(), texts);
    EXPECT_EQ(restored.folder->text(), texts);
    // The list of several files comes back whole, including the name that does not exist.
    EXPECT_EQ(restored.files->FileNames(), (QStringList{texts + "one.txt", "/elsewhere/two.txt"}));
    EXPECT_TRUE(restored.radio[2]->isChecked());
    EXPECT_FALSE(restored.check_item[0]->isChecked());
    EXPECT_TRUE(restored.check_item[1]->isChecked());
    EXPECT_EQ(restored.memo->toPlainText().split('\n').size(), 50);
    EXPECT_EQ(restored.list->count(), 2);
    // The chosen row of a list box is not kept, so the new form has no current row.
    EXPECT_EQ(restored.list->currentRow(), -1);
}

// Not every control reacts alike: most keep what they had, but the spin box falls to 0 and the
// folder box ends up empty.
TEST_F(FormStateWalkerTest, BadStoredValuesLeaveTheDesignedState) {
    TMyIniFile ini(fFile);
    // The group has three buttons, so index 7 matches none and the designed first button stays.
    ini.WriteInteger(u"RadioGroup1", u"i", 7);
    // An item that itself looks like an index line, to show that the real index is told apart by
    // its place behind the items.
    ini.WriteMultiString(u"ElCombo1", {u"a", u"i=5"});
    ini.WriteInteger(u"ElCombo1", u"i", 9);
    // The number is valid and within the box's range, but it is still turned down, so the 1.5 set
    // below remains.
    ini.WriteString(u"FloatSpin1", u"text", u"12345678901");
    ini.WriteString(u"Date1", u"text", u"not a date");
    ini.WriteString(u"SpinEdit1", u"value", u"many");
    ini.WriteString(u"FolderEdit1", u"text", u"app_drive$no/such/folder/");
    ini.WriteString(u"Password1", u"text", u"from an old file");
    ASSERT_TRUE(ini.UpdateFile());

    TTestForm form;
    // Neither this nor the 9 below is the control's default, so a value left alone can be told
    // from one that was reset.
    form.float_spin->setValue(1.5);
    form.spin->setValue(9);
    ReadFormStateFromIni(form.form.get(), fFile);
    EXPECT_TRUE(form.radio[0]->isChecked());
    // The item "i=5" stays; only the index line behind it is dropped, and 9 is out of range.
    ASSERT_EQ(form.combo->count(), 2);
    EXPECT_EQ(form.combo->itemText(1), "i=5");
    EXPECT_EQ(form.combo->currentIndex(), 0);
    EXPECT_DOUBLE_EQ(form.float_spin->value(), 1.5);
    EXPECT_EQ(form.date->date(), QDate(2000, 1, 1));
    // Text that is no number reads as 0, which replaces the 9.
    EXPECT_EQ(form.spin->value(), 0);
    EXPECT_EQ(form.folder->text(), "");
    EXPECT_EQ(form.password->text(), "");

    // Saving drops the password that the old file held.
    ASSERT_TRUE(SaveFormStateToIni(form.form.get(), fFile));
    EXPECT_FALSE(TMyIniFile(fFile).SectionExists(u"Password1"));
}

// Only month and day are checked, because a short date may carry a two-digit year that is read
// back into another century.
TEST_F(FormStateWalkerTest, DateInTheLocalesShortFormIsReadToo) {
    TMyIniFile ini(fFile);
    ini.WriteString(u"Date1", u"text",
                    FromQString(QLocale().toString(QDate(2019, 11, 5), QLocale::ShortFormat)));
    ASSERT_TRUE(ini.UpdateFile());
    TTestForm form;
    ReadFormStateFromIni(form.form.get(), fFile);
    EXPECT_EQ(form.date->date().month(), 11);
    EXPECT_EQ(form.date->date().day(), 5);
}

TEST_F(FormStateWalkerTest, SavingKeepsOtherFormsSectionsAndAMissingFileChangesNothing) {
    TTestForm absent;
    ReadFormStateFromIni(absent.form.get(), fFolder + u"absent.ini");
    EXPECT_EQ(absent.combo->itemText(0), "designed");

    // Written before the form is saved, so the save has to merge into a file that already holds a
    // section it does not know.
    TMyIniFile other(fFile);
    other.WriteString(u"OtherForm_Edit", u"text", u"kept");
    ASSERT_TRUE(other.UpdateFile());
    TTestForm form;
    form.edit->setText("first");
    ASSERT_TRUE(SaveFormStateToIni(form.form.get(), fFile));
    form.edit->setText("second");
    // The second save must replace the first one's value under the same key.
    ASSERT_TRUE(SaveFormStateToIni(form.form.get(), fFile));
    const TMyIniFile ini(fFile);
    EXPECT_EQ(Narrow(ini.ReadString(u"OtherForm_Edit", u"text", u"")), "kept");
    EXPECT_EQ(Narrow(ini.ReadString(u"Edit1", u"text", u"")), "second");
}

// Both controls sit inside a panel, so the settings reach them only if the walk goes below the
// form's direct children.
TEST_F(FormStateWalkerTest, SharedSettingsReachLabelsAndPathEditsInsidePanels) {
    QWidget form;
    auto* panel = new QFrame(&form);
    auto* label = new QLabel("a label", panel);
    label->setAutoFillBackground(true);
    auto* edit = new TFileNameEdit(TFileNameEdit::TPathKind::kFile, panel);
    // One more than the shared option, so the two differ and the final check cannot pass by
    // chance.
    edit->SetDialogOption(static_cast<uint8_t>(GetOpenAndSaveDialogOption() + 1));
    ApplySharedSettingsToForm(&form);
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(edit->DialogOption(), GetOpenAndSaveDialogOption());
}

} // namespace
} // namespace phrasel

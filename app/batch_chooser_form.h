#pragma once
// "Batch" (TFormBatchChoose): the window over TBatchChooseModel (shell/batch_chooser.h), which
// holds every rule. A list of the results in a batch archive (or of texts) with the status bar
// below it; a double-click opens the entry, the plus and minus keys (main keyboard or numeric
// pad, and pad 4 and 6) step back and forward through the list, opening as they go. It stays on
// top of the main window. Made once; the caller sets OnOpenBatchFile on the model first.

#include <cstdint>
#include <functional>
#include <vector>

#include "shell/batch_chooser.h"
#include "ui/stylable_form.h"

class QListWidget;
class QStatusBar;

namespace phrasel {

class TFormBatchChoose : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormBatchChoose(QWidget* parent = nullptr);

    // Lists the archive and shows the window; throws EBatchArchiveError when it can't be read.
    bool OpenAZipAndChoose(UnicodeStringView zip_file);
    bool ShowListOfTextsAndChoose(const std::vector<UnicodeString>& List);
    bool DeletedCurrentFromZip();
    // Shows the model in the controls.
    void Refresh();

    TBatchChooseModel& Model() { return fModel; }
    std::function<void(int32_t)> OnHelp;

    QListWidget* ListBox1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // The chooser's code of a key of the list (the numeric pad told apart); 0 for any other key.
    static int32_t StepKeyCode(int key, bool keypad);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowAndRaise();

    TBatchChooseModel fModel;
    bool fRefreshing = false;
};

} // namespace phrasel

#pragma once
// The "Print Preview" window of a result grid: one recorded page at a time, scaled by a zoom,
// panned by dragging, with page forward and back, portrait and landscape, monochrome or colour,
// header and footer editing and print. The window draws nothing of the grid: the grid records
// each page into the window's picture (BeginPage, PrepareBlankPage, drawing, SaveToAStream), and
// every command that needs a new page goes to the grid through a TBaseHandler.

#include <QPicture>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/settings_records.h"
#include "ui/stylable_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QTabWidget;
class QToolButton;

namespace phrasel {

// Receives the preview's commands: 256 forward one page, 257 back one page, 258 render the
// current page again, 259 print, 1340 help.
class TBaseHandler {
public:
    virtual ~TBaseHandler() = default;
    virtual void HandleCommand(int32_t code) = 0;
};

class TPreviewPageView;

class TQBFormPrintPreview : public TTMSStylableForm {
    Q_OBJECT
public:
    // Edits info (the grid's print information) in place and calls changed after every change.
    TQBFormPrintPreview(TQBPrinter_rec& info, std::function<void(const TQBPrinter_rec&)> changed,
                        QWidget* parent = nullptr);
    ~TQBFormPrintPreview() override;

    TBaseHandler* CellHandler = nullptr;
    // Recomputes the print information's sizes from its margins (by default
    // SetPrinterSizesToMargins); the grid's side also sets its printer from them.
    std::function<void(TQBPrinter_rec&)> ApplyMargins;
    // The printer's name for the caption.
    QString PrinterName;

    // Recording a page: opens a painter on a fresh picture (the grid draws on it), the empty page
    // (paper hatched in silver, the printable area white), and the end of the page, which keeps it.
    QPainter* BeginPage();
    void PrepareBlankPage();
    void SaveToAStream();
    bool AnythingToShow() const { return fAnythingToShow; }
    const QPicture& Page() const { return fPage; }

    // The printer's name and the orientation.
    QString PrinterAndOrientation() const;

    // The zoom shared by every preview (50 at first).
    static int32_t SharedZoom();
    static void SetSharedZoom(int32_t zoom);
    int32_t PageFitsPercent() const { return fPageFitsPercent; }
    // The image's position in its view and its lowest left and top.
    QPoint ImagePosition() const;
    QPoint LowestImagePosition() const { return QPoint(fLX, fLY); }

    // The controls, for tests and the screenshots.
    QComboBox* ZoomList() const { return fZoomList; }
    QTabWidget* Pages() const { return fPages; }
    QLineEdit* HeaderEdit() const { return fHeaderEdit; }
    QLineEdit* FooterEdit() const { return fFooterEdit; }
    QCheckBox* HeaderShow() const { return fHeaderShow; }
    QCheckBox* FooterShow() const { return fFooterShow; }
    QToolButton* Button(int32_t index) const;
    // The buttons in order: 100%, fit to page, back, forward, portrait, landscape, monochrome,
    // print, help.
    static constexpr int32_t kButtons = 9;
    QWidget* PageView() const;

    // Shows the stored page at the current zoom (also every repaint).
    void ShowTheMetafile();
    // What a drag on the image does: press at a point, move with the left button down.
    void PressAt(const QPoint& p);
    void DragTo(const QPoint& p);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void Send(int32_t code);
    void SendRender();
    void ZoomChanged();
    void SelectZoomItemAndApply(int32_t item);
    void StoreHeaderAndFooter();
    void EnterInEdit(bool header);
    void SetOrientation(uint8_t orientation);
    void ToggleMonochrome();
    void SettingsChanged();
    void RecomputeFit();
    void ImageToCorner();
    void RememberRect();

    TQBPrinter_rec& fInfo;
    std::function<void(const TQBPrinter_rec&)> fChanged;
    QPicture fPage;
    std::unique_ptr<QPicture> fRecording;
    std::unique_ptr<QPainter> fCanvas;
    bool fAnythingToShow = false;
    bool fBusy = true;
    int32_t fPageFitsPercent = 100;
    int32_t fLX = 0;
    int32_t fLY = 0;
    QPoint fPress;
    QComboBox* fZoomList = nullptr;
    QTabWidget* fPages = nullptr;
    QWidget* fScrollBox = nullptr;
    TPreviewPageView* fImage = nullptr;
    QLineEdit* fHeaderEdit = nullptr;
    QLineEdit* fFooterEdit = nullptr;
    QCheckBox* fHeaderShow = nullptr;
    QCheckBox* fFooterShow = nullptr;
    QToolButton* fButtons[kButtons] = {};
};

} // namespace phrasel

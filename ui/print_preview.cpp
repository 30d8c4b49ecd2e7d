/*
 * Shows one recorded page in a window and turns its controls into changes of the shared print
 * record or commands to CellHandler. A page arrives by BeginPage, drawing and SaveToAStream, which
 * stores the picture and sizes the image widget from the paper and the zoom; painting then
 * stretches the picture to that widget. A setting is written to fInfo first, then reported through
 * fChanged, and then a render command asks for a new recording. Until the first showEvent has
 * filled the controls, fBusy holds back zoom changes and render commands. Zoom and window
 * rectangle are kept outside the object, so the next preview starts with them.
 */
#include "ui/print_preview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "grid/grid_printing.h"
#include "platform/messages.h"
#include "ui/place_form.h"
#include "ui/qt_strings.h"

namespace phrasel {
namespace {

// In percent. SetSharedZoom keeps it from 1 to 1000.
int32_t gSharedZoom = 50;
// The last rectangle of a preview window, once one was shown.
std::optional<QRect> gLastRect;

const char* const kButtonHints[TQBFormPrintPreview::kButtons] = {
    "100%", "fit to page", "back 1 page", "forward 1 page", "portrait", "landscape", "monochrome or colour",
    "print", "help"};
const char* const kButtonTexts[TQBFormPrintPreview::kButtons] = {
    "100%", "Fit", "< Back", "Forward >", "Portrait", "Landscape", "Colour", "Print", "Help"};
// Indexes into fButtons, kButtonTexts and kButtonHints: the three must keep the same order.
enum : int32_t { kB100, kBFit, kBBack, kBForward, kBPortrait, kBLandscape, kBMono, kBPrint, kBHelp };

QRect QtRectOf(const TPixelRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

} // namespace

// The page image: the stored page drawn at the zoom; presses and drags pan it.
class TPreviewPageView : public QWidget {
public:
    TPreviewPageView(TQBFormPrintPreview& form, QWidget* parent) : QWidget(parent), fForm(form) {
        setCursor(Qt::OpenHandCursor);
        setToolTip(QStringLiteral("drag the image"));
    }
    // The page's size in its own pixels.
    QSize PageSize;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!fForm.AnythingToShow() || PageSize.isEmpty())
            return;
        // The zoom is not applied here but follows from the widget's size: a page of 800 x 1000 in
        // a widget of 400 x 500 is drawn at 0.5. Resizing the widget is therefore all that zooming
        // takes.
        painter.scale(static_cast<double>(width()) / PageSize.width(), static_cast<double>(height()) / PageSize.height());
        painter.drawPicture(0, 0, fForm.Page());
    }
    void mousePressEvent(QMouseEvent* e) override { fForm.PressAt(e->position().toPoint()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton)
            fForm.DragTo(e->position().toPoint());
    }

private:
    TQBFormPrintPreview& fForm;
};

// info is held by reference and must outlive the window. The controls get its header, footer and
// colour values only in showEvent.
TQBFormPrintPreview::TQBFormPrintPreview(TQBPrinter_rec& info, std::function<void(const TQBPrinter_rec&)> changed,
                                         QWidget* parent)
    : TTMSStylableForm(parent, Qt::Window), fInfo(info), fChanged(std::move(changed)) {
    setWindowTitle(QStringLiteral("Print Preview"));
    setObjectName(QStringLiteral("PrintPreview"));
    // The owner may replace this after construction; the call further down in this constructor
    // still uses the default.
    ApplyMargins = [](TQBPrinter_rec& r) { SetPrinterSizesToMargins(r); };

    auto* top = new QHBoxLayout;
    fZoomList = new QComboBox(this);
    for (const UnicodeString& item : PreviewZoomItems())
        fZoomList->addItem(ToQString(item));
    top->addWidget(fZoomList);
    for (int32_t i = 0; i < kButtons; ++i) {
        fButtons[i] = new QToolButton(this);
        fButtons[i]->setText(QString::fromUtf8(kButtonTexts[i]));
        fButtons[i]->setToolTip(QString::fromUtf8(kButtonHints[i]));
        top->addWidget(fButtons[i]);
    }
    fButtons[kBMono]->setCheckable(true);
    top->addStretch(1);

    fPages = new QTabWidget(this);
    fScrollBox = new QWidget;
    fScrollBox->setAutoFillBackground(true);
    QPalette grey = fScrollBox->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    fScrollBox->setPalette(grey);
    fImage = new TPreviewPageView(*this, fScrollBox);
    fPages->addTab(fScrollBox, QStringLiteral("preview"));
    fPages->setTabToolTip(0, QStringLiteral("drag the image"));

    auto* hf = new QWidget;
    auto* hf_layout = new QVBoxLayout(hf);
    // Builds one tab section and hands its field and check box back through the two references,
    // which are the form's members.
    auto group = [&](const QString& title, QLineEdit*& edit, QCheckBox*& show) {
        auto* box = new QGroupBox(title, hf);
        auto* column = new QVBoxLayout(box);
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(box);
        edit->setMaxLength(static_cast<int>(TQBPrinter_rec::kHeaderFooterChars) - 1);
        show = new QCheckBox(QStringLiteral("Show"), box);
        row->addWidget(edit, 1);
        row->addWidget(show);
        column->addLayout(row);
        // What the text prints as, placeholders filled in, so "<page number>" says what it does.
        auto* prints = new QLabel(box);
        prints->setObjectName(title + QStringLiteral("PrintsAs"));
        column->addWidget(prints);
        // edit is a reference parameter that ends with this call, so the handler, which runs
        // later, captures a copy of the pointer. The label stays blank until the text first
        // changes.
        QLineEdit* the_edit = edit;
        connect(edit, &QLineEdit::textChanged, prints, [prints, the_edit] {
            prints->setText(ToQString(
                Format(_QBOnPageOneThisPrintsX, {HeaderOrFooterText(FromQString(the_edit->text()), 1, 1)})));
        });
        hf_layout->addWidget(box);
    };
    group(QStringLiteral("Header"), fHeaderEdit, fHeaderShow);
    group(QStringLiteral("Footer"), fFooterEdit, fFooterShow);
    hf_layout->addStretch(1);
    fPages->addTab(hf, QStringLiteral("header && footer"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(fPages, 1);

    // Set before the signals are connected, so choosing the starting entry does not count as a
    // zoom change.
    fZoomList->setCurrentIndex(PreviewZoomItemFor(gSharedZoom));
    fPageFitsPercent = gSharedZoom;
    ApplyMargins(fInfo);

    connect(fZoomList, &QComboBox::currentIndexChanged, this, [this](int) { ZoomChanged(); });
    connect(fButtons[kB100], &QToolButton::clicked, this, [this] { SelectZoomItemAndApply(PreviewZoomItemFor(100)); });
    connect(fButtons[kBFit], &QToolButton::clicked, this, [this] { SelectZoomItemAndApply(0); });
    connect(fButtons[kBBack], &QToolButton::clicked, this, [this] { Send(kPreviewCommandBack); });
    connect(fButtons[kBForward], &QToolButton::clicked, this, [this] { Send(kPreviewCommandForward); });
    connect(fButtons[kBPortrait], &QToolButton::clicked, this, [this] { SetOrientation(0); });
    connect(fButtons[kBLandscape], &QToolButton::clicked, this, [this] { SetOrientation(1); });
    connect(fButtons[kBMono], &QToolButton::clicked, this, [this] { ToggleMonochrome(); });
    connect(fButtons[kBPrint], &QToolButton::clicked, this, [this] { Send(kPreviewCommandPrint); });
    connect(fButtons[kBHelp], &QToolButton::clicked, this, [this] { Send(kPreviewHelpContext); });
    // Text typed without Enter is stored when the user goes back to the preview tab.
    connect(fPages, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            StoreHeaderAndFooter();
    });
    // clicked comes only from the user, not from setChecked. With toggled, showEvent would store
    // the fields before it had filled them from fInfo.
    connect(fHeaderShow, &QCheckBox::clicked, this, [this] { StoreHeaderAndFooter(); });
    connect(fFooterShow, &QCheckBox::clicked, this, [this] { StoreHeaderAndFooter(); });
    connect(fHeaderEdit, &QLineEdit::returnPressed, this, [this] { EnterInEdit(true); });
    connect(fFooterEdit, &QLineEdit::returnPressed, this, [this] { EnterInEdit(false); });
}

TQBFormPrintPreview::~TQBFormPrintPreview() {
    RememberRect();
    // A page may still be under way; its painter is ended while the picture it draws on exists.
    if (fCanvas)
        fCanvas->end();
}

int32_t TQBFormPrintPreview::SharedZoom() {
    return gSharedZoom;
}

void TQBFormPrintPreview::SetSharedZoom(int32_t zoom) {
    gSharedZoom = std::clamp(zoom, 1, 1000);
}

QToolButton* TQBFormPrintPreview::Button(int32_t index) const {
    return index >= 0 && index < kButtons ? fButtons[index] : nullptr;
}

QWidget* TQBFormPrintPreview::PageView() const {
    return fImage;
}

QPoint TQBFormPrintPreview::ImagePosition() const {
    return fImage->pos();
}

// ---- Recording a page ----

QPainter* TQBFormPrintPreview::BeginPage() {
    // An unfinished page is dropped. Its painter must end before the next line frees its picture.
    // The form owns the painter it returns, which is good until SaveToAStream or the next
    // BeginPage.
    if (fCanvas)
        fCanvas->end();
    fRecording = std::make_unique<QPicture>();
    fCanvas = std::make_unique<QPainter>(fRecording.get());
    return fCanvas.get();
}

void TQBFormPrintPreview::PrepareBlankPage() {
    if (!fCanvas)
        return;
    const TPixelRect paper = PaperPixels(fInfo);
    // One pixel larger on each side, so the silver outline lies outside the printable area: a
    // printable left of 75 puts the line at 74.
    TPixelRect area{fInfo.printable_pixels(0) - 1, fInfo.printable_pixels(1) - 1, fInfo.printable_pixels(2) + 1,
                    fInfo.printable_pixels(3) + 1};
    const QColor silver(0xC0, 0xC0, 0xC0);
    fCanvas->setPen(silver);
    fCanvas->setBrush(QBrush(silver, Qt::DiagCrossPattern));
    // The hatch brush paints only its lines, so the white beneath must come first.
    fCanvas->fillRect(QtRectOf(paper), Qt::white);
    // With a pen one pixel wide, drawRect covers one pixel more than the width and height it is
    // given; the adjustment keeps the line on the paper.
    fCanvas->drawRect(QtRectOf(paper).adjusted(0, 0, -1, -1));
    fCanvas->setBrush(Qt::white);
    fCanvas->drawRect(QtRectOf(area));
    // Leaves the painter without a fill, so outlines drawn next on the page do not cover what is
    // under them.
    fCanvas->setBrush(Qt::NoBrush);
}

void TQBFormPrintPreview::SaveToAStream() {
    if (fCanvas) {
        // The recording is complete only after end(), so the copy comes after it. Without an open
        // page, the stored one stays and is just shown again.
        fCanvas->end();
        fCanvas.reset();
        fPage = *fRecording;
        fAnythingToShow = fPage.size() > 0;
    }
    fRecording.reset();
    ShowTheMetafile();
}

QString TQBFormPrintPreview::PrinterAndOrientation() const {
    const UnicodeString text =
        Format(_QBPrinternameAndPortraitOrLandScape,
               {FromQString(PrinterName), fInfo.orientation() == 1 ? _QBLandscape : _QBPortrait});
    return ToQString(text);
}

// ---- Showing ----

void TQBFormPrintPreview::ShowTheMetafile() {
    const TPixelRect paper = PaperPixels(fInfo);
    fImage->PageSize = QSize(paper.Width(), paper.Height());
    // Rounded to the nearest pixel: a paper width of 827 at 50 percent is 413.5 and becomes 414.
    // At least one pixel remains at the smallest zoom.
    const int32_t w = std::max(1, static_cast<int32_t>(std::lround(gSharedZoom * paper.Width() / 100.0)));
    const int32_t h = std::max(1, static_cast<int32_t>(std::lround(gSharedZoom * paper.Height() / 100.0)));
    fImage->resize(w, h);
    fImage->setVisible(fAnythingToShow);
    // The lowest positions are 0 when the image fits, otherwise minus the part that overhangs: an
    // image 1000 wide in a box of 600 can go to -400. The position is then held between that and
    // 0, so zooming out leaves no gap at the right or bottom of a larger image.
    fLX = std::min(0, fScrollBox->width() - w);
    fLY = std::min(0, fScrollBox->height() - h);
    fImage->move(std::clamp(fImage->x(), fLX, 0), std::clamp(fImage->y(), fLY, 0));
    fImage->update();
}

void TQBFormPrintPreview::ImageToCorner() {
    fImage->move(0, 0);
    ShowTheMetafile();
}

void TQBFormPrintPreview::RecomputeFit() {
    // The fit goes by height alone. The paper's height is turned into millimetres first: 1100
    // pixels at 96 per inch are about 291 mm.
    fPageFitsPercent = PreviewFitPercent(fScrollBox->height(), PaperPixels(fInfo).Height() * 25.4 / std::max(1, fInfo.pixels_per_inch()),
                                         fInfo.pixels_per_inch());
}

void TQBFormPrintPreview::PressAt(const QPoint& p) {
    fPress = p;
}

// Points are relative to the image, which moves with the drag, so fPress stays as it was. Pressed
// at x = 100 and dragged to 120, the image moves by 20 and the pointer is over its 100 again.
// Storing p as the new press point would break this.
void TQBFormPrintPreview::DragTo(const QPoint& p) {
    const QPoint now = fImage->pos();
    const int32_t x = PreviewPanned(now.x(), now.x() + p.x() - fPress.x(), fLX);
    const int32_t y = PreviewPanned(now.y(), now.y() + p.y() - fPress.y(), fLY);
    fImage->move(x, y);
}

void TQBFormPrintPreview::showEvent(QShowEvent* event) {
    TTMSStylableForm::showEvent(event);
    // A remembered rectangle wins. Otherwise the window gets at least 820 x 760 and is placed
    // beside the active window, and the result is remembered at once.
    if (gLastRect) {
        setGeometry(*gLastRect);
    } else {
        resize(std::max(width(), 820), std::max(height(), 760));
        QWidget* main = QApplication::activeWindow();
        if (main != nullptr && main != this)
            PlaceFormBeside(this, main);
        gLastRect = geometry();
    }
    setWindowTitle(PrinterAndOrientation());
    fHeaderShow->setChecked(fInfo.header_shown());
    fFooterShow->setChecked(fInfo.footer_shown());
    fHeaderEdit->setText(ToQString(fInfo.header_text()));
    fFooterEdit->setText(ToQString(fInfo.footer_text()));
    fButtons[kBMono]->setChecked(fInfo.monochrome());
    fButtons[kBMono]->setText(fInfo.monochrome() ? QStringLiteral("Mono") : QStringLiteral("Colour"));
    RecomputeFit();
    fPages->setCurrentIndex(0);
    ImageToCorner();
    // The controls now match fInfo, so zoom changes and render commands may go out. It is not set
    // again, so a second show runs with them enabled.
    fBusy = false;
}

void TQBFormPrintPreview::resizeEvent(QResizeEvent* event) {
    TTMSStylableForm::resizeEvent(event);
    // Only the fit percentage follows the new size; the shared zoom stays until an entry is
    // chosen.
    RecomputeFit();
    ImageToCorner();
}

void TQBFormPrintPreview::closeEvent(QCloseEvent* event) {
    RememberRect();
    TTMSStylableForm::closeEvent(event);
}

bool TQBFormPrintPreview::event(QEvent* event) {
    const bool handled = TTMSStylableForm::event(event);
    // Each activation asks for the page again, so the first recording is requested once the window
    // is shown and becomes active.
    if (event->type() == QEvent::WindowActivate)
        SendRender();
    return handled;
}

void TQBFormPrintPreview::RememberRect() {
    // A hidden window is skipped. After a close, the rectangle saved by closeEvent therefore
    // stands when the destructor runs.
    if (isVisible())
        gLastRect = geometry();
}

// ---- Commands ----

void TQBFormPrintPreview::Send(int32_t code) {
    if (CellHandler)
        CellHandler->HandleCommand(code);
}

void TQBFormPrintPreview::SendRender() {
    if (!fBusy)
        Send(kPreviewCommandRender);
}

void TQBFormPrintPreview::ZoomChanged() {
    if (fBusy)
        return;
    // The fit percentage is passed along because the list's fit entry has no number of its own.
    SetSharedZoom(PreviewZoomOfItem(FromQString(fZoomList->currentText()), fPageFitsPercent));
    ImageToCorner();
    update();
}

void TQBFormPrintPreview::SelectZoomItemAndApply(int32_t item) {
    {
        // Blocked so that ZoomChanged runs exactly once. Choosing the entry already current sends
        // no signal, yet Fit must still apply a percentage that a resize has changed.
        const QSignalBlocker quiet(fZoomList);
        fZoomList->setCurrentIndex(item);
    }
    ZoomChanged();
}

// The order matters: the sizes are worked out first, so fChanged receives them, and the render
// command comes last, so the page is recorded with the new settings.
void TQBFormPrintPreview::SettingsChanged() {
    if (ApplyMargins)
        ApplyMargins(fInfo);
    if (fChanged)
        fChanged(fInfo);
    SendRender();
}

void TQBFormPrintPreview::StoreHeaderAndFooter() {
    fInfo.Setheader_text(FromQString(fHeaderEdit->text()));
    fInfo.Setfooter_text(FromQString(fFooterEdit->text()));
    // Show ticked over an empty field is stored as not shown.
    fInfo.Setheader_shown(fHeaderShow->isChecked() && !fHeaderEdit->text().isEmpty());
    fInfo.Setfooter_shown(fFooterShow->isChecked() && !fFooterEdit->text().isEmpty());
    SettingsChanged();
}

// Stores only the field in which Enter was pressed. Whether it is shown follows from its text
// alone, and the margins are not applied again.
void TQBFormPrintPreview::EnterInEdit(bool header) {
    QLineEdit* edit = header ? fHeaderEdit : fFooterEdit;
    const UnicodeString text = FromQString(edit->text());
    if (header) {
        fInfo.Setheader_text(text);
        fInfo.Setheader_shown(!text.empty());
    } else {
        fInfo.Setfooter_text(text);
        fInfo.Setfooter_shown(!text.empty());
    }
    if (fChanged)
        fChanged(fInfo);
    SendRender();
}

void TQBFormPrintPreview::SetOrientation(uint8_t orientation) {
    fInfo.Setorientation(orientation);
    SettingsChanged();
    setWindowTitle(PrinterAndOrientation());
    // Comes after SettingsChanged, as the image is sized from the paper that ApplyMargins has just
    // updated.
    ShowTheMetafile();
    update();
}

void TQBFormPrintPreview::ToggleMonochrome() {
    fInfo.Setmonochrome(!fInfo.monochrome());
    // The click has already flipped the checkable button; this sets it to what the record holds,
    // so the two cannot drift apart.
    fButtons[kBMono]->setChecked(fInfo.monochrome());
    fButtons[kBMono]->setText(fInfo.monochrome() ? QStringLiteral("Mono") : QStringLiteral("Colour"));
    SettingsChanged();
    update();
}

} // namespace phrasel

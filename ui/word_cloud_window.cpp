// The word-cloud window and its options dialog (see word_cloud_window.h).

#include "ui/word_cloud_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/collocates.h"
#include "engine/patterns.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "ui/clipboard_text.h"
#include "ui/grid_widget.h"
#include "ui/language_font.h"
#include "ui/qt_strings.h"
#include "ui/word_cloud_output.h"

namespace phrasel {

namespace {

// Goes through TDrawColour so that the red, green and blue parts are taken from the stored value
// in one place; QColor wants them separately.
QColor QtColourOf(TColor stored) {
    const TDrawColour c = DrawColourOf(stored);
    return QColor(c.Red(), c.Green(), c.Blue());
}

QRgb RgbOf(TDrawColour c) {
    return qRgb(c.Red(), c.Green(), c.Blue());
}

// TPixelRect is turned into left, top, width and height, because QRect's own right and bottom are
// inclusive and would come out one pixel off if copied across.
QRect QtRectOf(const TPixelRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The screen's pixels per inch (96 without a screen).
int32_t ScreenPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int32_t dpi = screen ? static_cast<int32_t>(screen->logicalDotsPerInch()) : 0;
    return dpi > 0 ? dpi : 96;
}

// Draws only the outline of a word's shape, with no brush, so the page colour stays visible behind
// the text. A background value without a case of its own draws nothing.
void PaintShape(QPainter& painter, const TWordCloud& cloud, const TCloudWord& word) {
    const QRect box = QtRectOf(word.box);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QtColourOf(cloud.pencolour));
    switch (cloud.background) {
    case TWordCloudBackground::Frame:
        // A one-pixel pen covers one pixel more than the rectangle's width and height, so the size
        // is cut by one to keep the outline inside the word's box.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        break;
    case TWordCloudBackground::RoundedRect:
        painter.drawRoundedRect(box.adjusted(0, 0, -1, -1), 4, 4);
        break;
    case TWordCloudBackground::Circle: {
        // The shorter side widened equally at both ends (sides are multiples of 8 pixels).
        const int32_t side = std::max(box.width(), box.height());
        // A box 40 wide and 24 high gets a side of 40: its left stays where it is and its top
        // moves up by (40 - 24) / 2 = 8, so the circle keeps the centre of the box.
        const QRect square(box.left() - (side - box.width()) / 2, box.top() - (side - box.height()) / 2, side, side);
        painter.drawEllipse(square.adjusted(0, 0, -1, -1));
        break;
    }
    case TWordCloudBackground::Ellipse:
        // The ellipse is drawn slightly larger than the box: with the pen's extra pixel it reaches
        // 2 pixels beyond every side, so a box 40 wide gets an outline 44 wide.
        painter.drawEllipse(box.adjusted(-2, -2, 1, 1));
        break;
    default:
        break;
    }
}

} // namespace

// Paints in layers: page colour, page frame, then for each word its shape and its text on top. It
// draws from the positions already stored in the cloud, so the layout has to be done first. The
// painter's state is saved and put back for the caller.
void PaintWordCloud(QPainter& painter, const TWordCloud& cloud) {
    painter.save();
    // Without smoothing, the outlines and the page keep their exact colours. ReplaceColour matches
    // exact values, so blended edge pixels would be left behind; the text is smoothed and does
    // have such pixels.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(0, 0, cloud.horiz_pixels, cloud.vert_pixels), QtColourOf(cloud.scrollbox_background_colour));
    painter.setPen(QtColourOf(cloud.pencolour));
    painter.setBrush(Qt::NoBrush);
    const TPixelRect frame = cloud.FramingRect();
    painter.drawRect(QRect(frame.left, frame.top, frame.Width() - 1, frame.Height() - 1));
    for (const TCloudWord& word : cloud.Words()) {
        PaintShape(painter, cloud, word);
        const QFont font = QtFontOf(cloud.FontOf(word));
        painter.setFont(font);
        painter.setPen(QtColourOf(cloud.wordcolour));
        const QFontMetrics metrics(font);
        const QString text = ToQString(word.text);
        if (word.vertical) {
            // A quarter turn clockwise: the text's top lies along the right of its place.
            painter.save();
            // The origin is moved first and the turn is made about it, so the text is drawn from
            // (0, ascent) in turned coordinates. The inner save and restore keep the turn from
            // carrying over to the next word.
            painter.translate(word.origin.x, word.origin.y);
            painter.rotate(90);
            painter.drawText(QPoint(0, metrics.ascent()), text);
            painter.restore();
        } else {
            // Qt draws text from its baseline, while the word's origin is the top of its place, so
            // the ascent is added.
            painter.drawText(QPoint(word.origin.x, word.origin.y + metrics.ascent()), text);
        }
    }
    painter.restore();
}

// ---- The picture ---------------------------------------------------------------------------------

TWordCloudPicture::TWordCloudPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WordCloudPicture"));
    // Without tracking, Qt sends move events only while a button is held down, and the label would
    // not follow a plain hover.
    setMouseTracking(true);
}

void TWordCloudPicture::SetPictureSize(int32_t width, int32_t height, QColor background) {
    // A width or height of 0 or less becomes 1, since a QImage without any pixels is null and
    // could not be painted on. Format_RGB32 gives each pixel 32 bits, which ReplaceColour depends
    // on when it walks a line as QRgb values.
    fImage = QImage(std::max(1, width), std::max(1, height), QImage::Format_RGB32);
    // Point sizes on the picture as on the screen, whose metrics the layout measured with.
    const int dots_per_metre = static_cast<int>(std::lround(ScreenPixelsPerInch() / 0.0254));
    // At 96 pixels per inch this is 96 / 0.0254, rounded to 3780 dots per metre.
    fImage.setDotsPerMeterX(dots_per_metre);
    fImage.setDotsPerMeterY(dots_per_metre);
    fImage.fill(background);
    // The saved pixels belong to the previous picture. Dropping them makes RestoreSavedArea do
    // nothing until SaveArea is called again.
    fSaved = QImage();
    setFixedSize(fImage.size());
    update();
}

// There is one saved area at a time: a second call replaces the first, so an area has to be put
// back before another is saved.
void TWordCloudPicture::SaveArea(const TPixelRect& rect) {
    fSaved = CopyCanvasAreaToBitmap(rect.left, rect.top, rect.Width(), fImage, rect.Height());
}

// The rectangle should be the one given to SaveArea, because the saved pixels carry no position of
// their own. Without saved pixels the call does nothing.
void TWordCloudPicture::RestoreSavedArea(const TPixelRect& rect) {
    if (fSaved.isNull())
        return;
    QPainter painter(&fImage);
    DrawBitmapAt(QtRectOf(rect), fSaved, painter);
    // The painter is ended before the repaint is asked for, so the image is no longer being drawn
    // on when paintEvent reads it.
    painter.end();
    update(QtRectOf(rect));
}

// Recolours in place each pixel of the area that has exactly the old colour; blended pixels at the
// edges of smoothed text keep their colour.
void TWordCloudPicture::ReplaceColour(const TPixelRect& rect, TDrawColour from, TDrawColour to) {
    // Cutting the area to the image keeps the loops inside the pixel buffer. An area wholly
    // outside gives an empty rectangle, whose bottom lies above its top, so the loops do not run.
    const QRect area = QtRectOf(rect).intersected(fImage.rect());
    const QRgb old_colour = RgbOf(from);
    const QRgb new_colour = RgbOf(to);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(fImage.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if ((line[x] & 0x00FFFFFF) == (old_colour & 0x00FFFFFF))
                line[x] = new_colour;
    }
    // Only the changed area is repainted.
    update(area);
}

void TWordCloudPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, fImage);
}

// The position is relative to this widget, and the image is drawn at its top left corner, so
// widget coordinates are picture coordinates even when the view is scrolled.
void TWordCloudPicture::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMoveAt) {
        const QPoint p = event->position().toPoint();
        OnMouseMoveAt(p.x(), p.y());
    }
    QWidget::mouseMoveEvent(event);
}

// ---- The window ----------------------------------------------------------------------------------

TFormWordCloud::TFormWordCloud(QWidget* parent) : TTMSStylableForm(parent) {
    setObjectName(QStringLiteral("FormWordCloud"));
    setWindowTitle(QStringLiteral("Word Cloud"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    ButtonPrint = new QPushButton(QStringLiteral("Print"), this);
    ButtonPrint->setObjectName(QStringLiteral("ButtonPrint"));
    ButtonCopy = new QPushButton(QStringLiteral("Copy"), this);
    ButtonCopy->setObjectName(QStringLiteral("ButtonCopy"));
    ButtonRefresh = new QPushButton(QStringLiteral("Refresh"), this);
    ButtonRefresh->setObjectName(QStringLiteral("ButtonRefresh"));
    buttons->addWidget(ButtonPrint);
    buttons->addWidget(ButtonCopy);
    buttons->addWidget(ButtonRefresh);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto* body = new QHBoxLayout;
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    // Made without a parent because setWidget hands it to the scroll area, which then owns and
    // deletes it.
    fPicture = new TWordCloudPicture;
    ScrollBox->setWidget(fPicture);
    ScrollBox->setAlignment(Qt::AlignCenter);
    body->addWidget(ScrollBox, 1);
    LabelEntry = new QLabel(this);
    LabelEntry->setObjectName(QStringLiteral("LabelEntry"));
    LabelEntry->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelEntry->setWordWrap(true);
    LabelEntry->setFixedWidth(220);
    body->addWidget(LabelEntry);
    layout->addLayout(body, 1);

    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    ApplyLanguageFontToComponents(this, LanguageFontOf(text_settings), colours.font_text());
    GetPrinterInfo(fPrintInfo);
    // The page's size from the printer's page area, or an A4 page when there is none.
    const TTextSize page = WordCloudPageSize(fPrintInfo, ScreenPixelsPerInch());
    // The word getter is empty at this point; ComputeTheCloud puts in the real one before it asks
    // for a layout.
    cloud = std::make_unique<TWordCloud>(page.width, page.height, 2, std::numeric_limits<int32_t>::max(),
                                         TWordCloudWordGetNext{});
    fPicture->SetPictureSize(page.width, page.height, Qt::white);
    // The handler uses cloud, so it is set after the cloud has been made.
    fPicture->OnMouseMoveAt = [this](int32_t x, int32_t y) { PictureMouseMove(x, y); };

    connect(ButtonPrint, &QPushButton::clicked, this, [this] { PrintClick(); });
    connect(ButtonCopy, &QPushButton::clicked, this, [this] { CopyClick(); });
    connect(ButtonRefresh, &QPushButton::clicked, this, [this] { RefreshClick(); });
    resize(900, 700);
}

TFormWordCloud::~TFormWordCloud() = default;

// Runs the whole path from list to screen: read the settings, give the cloud its getter and
// limits, lay out, size the picture to the result, paint, then centre the view. RefreshClick comes
// through here as well, so nothing may be assumed to be fresh from the constructor.
void TFormWordCloud::ComputeTheCloud(TQBBaseDataClass* Alist, UnicodeStringView aCaption, int32_t ATotalCount,
                                     int32_t AmaxFreq, int32_t aMinFreq,
                                     TWordCloudWordGetNext AWordCloudWordGetNext) {
    setWindowTitle(ToQString(aCaption));
    BaseList = Alist;
    // Lists such as the detailed-consistency list hand out their words by moving this cursor on.
    // Without the reset, a second cloud of the same list would start where the first one stopped.
    if (BaseList)
        BaseList->nextWordCloudNum = 0;
    TWordCloudSettingsRec settings;
    GetWordCloudSettings(settings);
    cloud->background = static_cast<TWordCloudBackground>(settings.background_shape());
    cloud->words_alternately_vertical = settings.alternately_vertical();
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    // An empty font name in the settings leaves the cloud with the font name it already had.
    if (!text_settings.font_name().empty())
        cloud->font_name = text_settings.font_name();
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    cloud->scrollbox_background_colour = colours.cloud_background();
    cloud->pencolour = colours.cloud_pen();
    cloud->wordcolour = colours.cloud_word();
    cloud->shapefillcolour = colours.cloud_shape_fill();
    // Qt keeps override cursors on a stack, so this call needs exactly one restoreOverrideCursor,
    // made near the end. An early return added in between would leave the wait cursor showing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cloud->SetOnWordCloudWordGetNext(std::move(AWordCloudWordGetNext));
    cloud->SetMaxWordFreq(AmaxFreq);
    cloud->SetMinWordFreq(aMinFreq);
    // The window's measurer and the picture both use the screen's font metrics.
    const TQtTextMeasurer measurer;
    fLastLayout = cloud->DisplayTheWords(measurer, ResortAfterLoading, ATotalCount);
    // Sized from the cloud after the layout and before the painting, because this call replaces
    // the image and fills it with the page colour.
    fPicture->SetPictureSize(cloud->horiz_pixels, cloud->vert_pixels, QtColourOf(cloud->scrollbox_background_colour));
    {
        // The block ends the painter before the widget is asked to repaint from the same image.
        QPainter painter(&fPicture->Image());
        PaintWordCloud(painter, *cloud);
    }
    fPicture->update();
    LabelEntry->clear();
    // The view on the middle of the page, where the most frequent words are.
    QScrollBar* h = ScrollBox->horizontalScrollBar();
    QScrollBar* v = ScrollBox->verticalScrollBar();
    // A bar running from 0 to 600 is set to 300; a bar with nothing to scroll has equal ends and
    // stays where it is.
    h->setValue((h->minimum() + h->maximum()) / 2);
    v->setValue((v->minimum() + v->maximum()) / 2);
    QApplication::restoreOverrideCursor();
    // The request to re-sort holds for one layout only; a later Refresh does not re-sort unless
    // the flag is set again.
    ResortAfterLoading = false;
}

// The hit test gets the picture itself, through its TWordCloudPixels side, so that it can save,
// recolour and restore pixels there. A result above 0 is the word's source number, which counts
// from 1; 0 or less means that no word was hit.
void TFormWordCloud::PictureMouseMove(int32_t x, int32_t y) {
    const int32_t source = cloud->ItemAt(*fPicture, x, y);
    if (source > 0 && BaseList) {
        UnicodeString details = BaseList->EntryDetailsAsString(source);
        // The entry's details come as one line with tabs, and each tab becomes a line break for
        // the narrow label.
        std::replace(details.begin(), details.end(), u'\t', u'\n');
        LabelEntry->setText(ToQString(details));
    } else {
        LabelEntry->clear();
    }
    // With the Qt hook installed this may process pending events, another mouse move among them,
    // so it comes last, when the label is already settled.
    MyYieldProcess();
}

void TFormWordCloud::CopyClick() {
    // The highlight is drawn into the image itself, so it is taken off first or it would be copied
    // along with the words.
    cloud->TryToClearAnyHighlightedRect(*fPicture);
    CopyWordCloudPicture(this, fPicture->Image());
}

void TFormWordCloud::PrintClick() {
    // As for copying, the highlight has to leave the image before it is printed. The window title,
    // which is the caption of the cloud, becomes the name of the print job.
    cloud->TryToClearAnyHighlightedRect(*fPicture);
    PrintWordCloudPicture(this, fPicture->Image(), windowTitle());
}

void TFormWordCloud::RefreshClick() {
    // Before the first ComputeTheCloud with a list there is nothing to lay out again.
    if (!BaseList)
        return;
    // Reuses the caption, the frequency limits and the getter of the last cloud, but asks the list
    // for its count again, so a list that has grown or shrunk is shown as it now is.
    ComputeTheCloud(BaseList, FromQString(windowTitle()), BaseList->Count(), cloud->MaxWordFreq(),
                    cloud->MinWordFreq(), cloud->OnWordCloudWordGetNext());
}

// ---- The options dialog --------------------------------------------------------------------------

bool CloudTakesDataColumn(TListType type) {
    return type == kCollocateListType || type == kPatternsListType;
}

// For a patterns list, index 0 becomes 1 and index 3 stays 3; for a collocate list, 0 stays 0.
void ApplyCloudDataColumn(TQBBaseDataClass& list, TListType type, int32_t index) {
    if (type == kPatternsListType)
        list.cloudDataCol = std::max(1, index);
    else if (type == kCollocateListType)
        list.cloudDataCol = index;
}

TFormWordCloudOptions::TFormWordCloudOptions(QWidget* parent) : TTMSStylableForm(parent, Qt::Dialog) {
    setObjectName(QStringLiteral("FormWordCloudOptions"));
    setWindowTitle(QStringLiteral("Word Cloud Options"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    ListBoxColumns = new QListWidget(this);
    ListBoxColumns->setObjectName(QStringLiteral("ListBoxColumns"));
    layout->addWidget(ListBoxColumns, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    layout->addLayout(buttons);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { close(); });
    // A double click on a column does the same as choosing it and pressing OK.
    connect(ListBoxColumns, &QListWidget::itemDoubleClicked, this, [this] { OKClick(); });
    resize(340, 320);
}

// Has to run before Execute, since OKClick needs the list. It may be called again for another
// list, because the box is emptied first. Rows are added in the order of the headings, so a row
// number is also a heading index.
void TFormWordCloudOptions::Setup(TQBBaseDataClass* Alist, TListType Alisttype) {
    list = Alist;
    listtype = Alisttype;
    ListBoxColumns->clear();
    if (list)
        for (const UnicodeString& caption : list->AllCurrentHeadings())
            ListBoxColumns->addItem(ToQString(u"  " + caption));
    // A stored column outside the present headings is passed over, and no row is chosen here.
    if (list && list->cloudDataCol >= 0 && list->cloudDataCol < ListBoxColumns->count())
        ListBoxColumns->setCurrentRow(list->cloudDataCol);
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    ApplyLanguageFontToComponents(this, LanguageFontOf(text_settings), colours.font_text());
    setWindowTitle(ToQString(_QBChooseColumnForData));
}

// The list is changed only after both checks have passed; a false result leaves the dialog open
// and the list as it was.
bool TFormWordCloudOptions::OKClick() {
    const int32_t index = ListBoxColumns->currentRow();
    if (index < 0 || !list)
        return false;
    // Trimming removes the two blanks that Setup put before the caption.
    const UnicodeString column = FromQString(ListBoxColumns->item(index)->text().trimmed());
    if (!DataFromColumnCQ(this, column))
        return false;
    ApplyCloudDataColumn(*list, listtype, index);
    // Set before the loop is told to stop, because Execute returns this flag once the loop has
    // ended. Outside Execute there is no loop and the dialog is just hidden.
    fAccepted = true;
    if (fLoop)
        fLoop->quit();
    hide();
    return true;
}

// Shows the dialog and runs a local event loop, so the caller waits here until OKClick or
// closeEvent ends the loop.
bool TFormWordCloudOptions::Execute() {
    // Cleared on each run, so that cancelling after an earlier OK does not report the earlier
    // choice.
    fAccepted = false;
    QEventLoop loop;
    fLoop = &loop;
    show();
    loop.exec();
    // The loop lives on this function's stack, so the pointer must not outlast it; closeEvent and
    // OKClick test it before use.
    fLoop = nullptr;
    hide();
    return fAccepted;
}

// Cancel and the window's close button both end here. The loop stops with fAccepted still false,
// so Execute reports that no column was taken.
void TFormWordCloudOptions::closeEvent(QCloseEvent* event) {
    if (fLoop)
        fLoop->quit();
    event->accept();
}

} // namespace phrasel

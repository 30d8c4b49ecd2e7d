#pragma once
// The word-cloud window and its options dialog, over the headless layout of grid/word_cloud.h.
//   TWordCloudPicture      the page-sized picture: a QImage the cloud is painted into, shown in
//                          a scroll box; it keeps the pixels the hit test saves and puts back
//   TFormWordCloud         the window: the picture, Print, Copy and Refresh, and a label showing
//                          the entry under the mouse
//   TFormWordCloudOptions  the modal "Word Cloud Options" dialog choosing the list's data column

#include <cstdint>
#include <functional>
#include <memory>

#include <QImage>
#include <QWidget>

#include "framework/result_list_base.h"
#include "grid/word_cloud.h"
#include "platform/settings_records.h"
#include "ui/stylable_form.h"

class QLabel;
class QListWidget;
class QPainter;
class QPushButton;
class QScrollArea;
class QEventLoop;

namespace phrasel {

// Paints the placed words of a cloud: the page in the background colour, the frame round it, and
// each word's background shape and text.
void PaintWordCloud(QPainter& painter, const TWordCloud& cloud);

class TWordCloudPicture : public QWidget, public TWordCloudPixels {
public:
    explicit TWordCloudPicture(QWidget* parent = nullptr);

    QImage& Image() { return fImage; }
    // A new, blank picture of that size.
    void SetPictureSize(int32_t width, int32_t height, QColor background);

    // Told of every mouse move over the picture, in picture pixels.
    std::function<void(int32_t x, int32_t y)> OnMouseMoveAt;

    // TWordCloudPixels
    void SaveArea(const TPixelRect& rect) override;
    void RestoreSavedArea(const TPixelRect& rect) override;
    void ReplaceColour(const TPixelRect& rect, TDrawColour from, TDrawColour to) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage fImage;
    QImage fSaved;
};

class TFormWordCloud : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormWordCloud(QWidget* parent = nullptr);
    ~TFormWordCloud() override;

    // Shows a cloud of the list: the settings, colours and font are read again, the words laid out
    // and painted, and the view centred on the page.
    void ComputeTheCloud(TQBBaseDataClass* Alist, UnicodeStringView aCaption, int32_t ATotalCount, int32_t AmaxFreq,
                         int32_t aMinFreq, TWordCloudWordGetNext AWordCloudWordGetNext);

    // The mouse at (x, y) of the picture: the entry under it into the label, or an empty label.
    void PictureMouseMove(int32_t x, int32_t y);
    void CopyClick();
    void PrintClick();
    void RefreshClick();

    TWordCloud& Cloud() { return *cloud; }
    TWordCloudPicture& Picture() { return *fPicture; }
    const TCloudLayoutResult& LastLayout() const { return fLastLayout; }

    TQBBaseDataClass* BaseList = nullptr;
    bool ResortAfterLoading = false;

    QPushButton* ButtonPrint = nullptr;
    QPushButton* ButtonCopy = nullptr;
    QPushButton* ButtonRefresh = nullptr;
    QLabel* LabelEntry = nullptr;
    QScrollArea* ScrollBox = nullptr;

private:
    std::unique_ptr<TWordCloud> cloud;
    TWordCloudPicture* fPicture = nullptr;
    TQBPrinter_rec fPrintInfo;
    TCloudLayoutResult fLastLayout;
};

// True when the list's cloud takes its values from the list's data column (collocates, patterns),
// so that choosing a column means something; other lists are not offered the choice.
bool CloudTakesDataColumn(TListType type);
// The chosen column (an index of the list's headings) as the list's cloud data column: at least 1
// for a patterns list, as chosen for a collocate list; other lists are left alone.
void ApplyCloudDataColumn(TQBBaseDataClass& list, TListType type, int32_t index);

class TFormWordCloudOptions : public TTMSStylableForm {
    Q_OBJECT
public:
    explicit TFormWordCloudOptions(QWidget* parent = nullptr);

    // Fills the list box with the list's heading captions, each indented by two blanks.
    void Setup(TQBBaseDataClass* Alist, TListType Alisttype);
    // Shows the dialog modally; true when OK took a column.
    bool Execute();
    // OK: with a column chosen and confirmed, it becomes the list's cloud data column and the
    // dialog closes accepting; otherwise nothing happens.
    bool OKClick();

    TQBBaseDataClass* list = nullptr;
    TListType listtype = 0;

    QListWidget* ListBoxColumns = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QEventLoop* fLoop = nullptr;
    bool fAccepted = false;
};

} // namespace phrasel

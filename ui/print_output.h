#pragma once
// Printing recorded pages on a printer (or a PDF file through QPrinter). A page is a QPicture
// drawn in layout pixels, the screen's logical pixels in which the grid and the word cloud measure
// their text; the printer is set to the same resolution, so a text measured on screen takes the
// same room on paper and the PDF keeps vector text.
//
//   FallBackToA4WhenUnusable  no printer or a paper height of 0: A4 portrait instead
//   UseLayoutResolution       one printer pixel = one layout pixel
//   PrintableLayoutRect       the printable area in those pixels
//   PrintPages / PrintPicture / PrintImage   a job of one sheet per page

#include <QImage>
#include <QPageLayout>
#include <QPicture>
#include <QRect>

#include <vector>

#include "platform/types.h"

class QFont;
class QPrinter;
class QString;
class QWidget;

namespace phrasel {

// The logical pixels per inch of layout (what a QPicture records in, and the screen's fonts use).
int LayoutPixelsPerInch();

// Whether a page layout has paper to print on: valid, with a paper width and height above 0.
bool PaperIsUsable(const QPageLayout& layout);

// A4 portrait when the printer has no usable paper (PaperIsUsable is false). True when it
// changed the printer.
bool FallBackToA4WhenUnusable(QPrinter& printer);

// Sets the printer's resolution to LayoutPixelsPerInch().
void UseLayoutResolution(QPrinter& printer);

// The printable area (paper less margins) in the printer's device pixels, from (0, 0).
QRect PrintableLayoutRect(const QPrinter& printer);

// How a page is placed in the printable area, from its top left: Natural draws it at its own size
// (scaled down to fit when larger, never up); Fit scales it up or down to fill the area, keeping
// its proportions; Paper takes the page as drawn in paper coordinates, its (0, 0) the paper's
// corner, one to one (what lies outside the printable area is cut off).
enum class TPagePlacement : uint8_t { Natural = 0, Fit = 1, Paper = 2 };

// Prints the pages in order, one sheet each, after FallBackToA4WhenUnusable and
// UseLayoutResolution. An empty list prints nothing and succeeds. False with the reason when the
// job could not start or the printer reported an error (the job is aborted then).
bool PrintPages(QPrinter& printer, const std::vector<QPicture>& pages, TPagePlacement placement,
                UnicodeString& error);
bool PrintPicture(QPrinter& printer, const QPicture& page, TPagePlacement placement, UnicodeString& error);
// The image at one image pixel per layout pixel (Natural) or fitted.
bool PrintImage(QPrinter& printer, const QImage& image, TPagePlacement placement, UnicodeString& error);

// A plain text printed on as many sheets as it takes, its lines wrapped to the printable width, in
// font, the title as the document's name; false with the reason as PrintPages.
bool PrintText(QPrinter& printer, const QString& title, const QString& text, const QFont& font, UnicodeString& error);
// The text in a print preview window (owner's child) whose print button prints it as PrintText.
void PrintTextWithPreview(QWidget* owner, const QString& title, const QString& text, const QFont& font);

} // namespace phrasel

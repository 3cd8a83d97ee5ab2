/*
 * Draws one page of one sheet with the program's own BallotSheetPainter into a white 8-bit grey
 * QImage. The image is sized from the layout's millimetres at the given dpi, then copied out as a
 * cv::Mat.
 */
#include "SheetRender.h"

#include "BallotSheet.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace scangen {

cv::Mat renderSheetPage(BallotSheetPainter& sheets, int sheet, int pageIndex, double dpi)
{
    const SheetLayout& layout = sheets.layout();
    const double pxPerMm = dpi / 25.4;
    QImage image(static_cast<int>(std::lround(layout.pageWidth * pxPerMm)),
                 static_cast<int>(std::lround(layout.pageHeight * pxPerMm)),
                 QImage::Format_Grayscale8);
    // Dots per metre is dpi / 0.0254, so anything the painter sizes in physical units comes out at
    // the requested resolution.
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        sheets.drawPage(painter, sheet, pageIndex);
    }
    // The view shares the image's buffer, using its padded bytesPerLine as the stride. The clone
    // copies the pixels because the QImage is freed on return.
    const cv::Mat view(image.height(), image.width(), CV_8UC1, image.bits(),
                       static_cast<size_t>(image.bytesPerLine()));
    return view.clone();
}

} // namespace scangen

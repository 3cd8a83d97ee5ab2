#pragma once

#include <opencv2/core.hpp>

class BallotSheetPainter;

namespace scangen {

// Page pageIndex (from 0) of sheet number `sheet`, drawn by the program's own sheet printer on
// white paper at `dpi`, as 8-bit grey.
cv::Mat renderSheetPage(BallotSheetPainter& sheets, int sheet, int pageIndex, double dpi);

} // namespace scangen

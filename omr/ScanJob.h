#pragma once

#include "PageReader.h"
#include "PageSource.h"
#include "SheetAssembly.h"

#include <atomic>
#include <functional>
#include <vector>

namespace omr {

struct ScanProgress
{
    int pagesRead = 0;
    int pagesTotal = 0;
    int sheets = 0; // distinct sheet numbers read so far
    int doubts = 0; // doubtful rows and refused pages so far
};

struct ScanOutcome
{
    std::vector<PageReading> pages; // in the order the pages were given
    std::vector<SheetReading> sheets;
    bool cancelled = false;
};

// Reads every page on `threads` threads (0: one a core). `progress`, when given, is called
// after each page, one call at a time, from the reading threads. Setting `cancel` stops the
// reading after the pages in hand; the outcome then says so and holds no sheets.
ScanOutcome readScans(const std::vector<PageRef>& pages, const SurveySheets& survey,
                      const std::atomic<bool>& cancel,
                      const std::function<void(const ScanProgress&)>& progress = {},
                      int threads = 0);

} // namespace omr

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
    // The most pages being decoded or read at once: one a thread at most. What is kept of a page
    // afterwards is its reading, with pictures of its doubtful rows only, never the page image.
    int peakPagesInFlight = 0;
};

// The most threads a reading takes, however many cores the machine has: each holds a page image
// (an A3 page at 600 dpi is 70 MB of grey, several times that while it is decoded), and more
// than this reads faster than pages can be fed to a scanner anyway.
inline constexpr int kMostScanThreads = 4;

// Reads every page on `threads` threads (0: one a core; never more than kMostScanThreads).
// `progress`, when given, is called after each page, one call at a time, from the reading
// threads. Setting `cancel` stops the reading: the pages in hand are given up between their
// costly steps, and a page being decoded at once; the outcome then says so and holds no sheets.
ScanOutcome readScans(const std::vector<PageRef>& pages, const SurveySheets& survey,
                      const std::atomic<bool>& cancel,
                      const std::function<void(const ScanProgress&)>& progress = {},
                      int threads = 0);

} // namespace omr

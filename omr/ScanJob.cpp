/*
 * Reads a list of pages on a pool of threads, each claiming the next page index from a shared
 * counter and loading it with its own PageLoader. Each result is stored at its page's index, so
 * the order matches the input whichever thread finishes first. Progress counts are kept under one
 * mutex and reported after every page. Once cancel is set, the workers stop and no sheets are
 * assembled.
 */
#include "ScanJob.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

namespace omr {

ScanOutcome readScans(const std::vector<PageRef>& pages, const SurveySheets& survey,
                      const std::atomic<bool>& cancel,
                      const std::function<void(const ScanProgress&)>& progress, int threads)
{
    ScanOutcome outcome;
    outcome.pages.resize(pages.size());
    // A count of zero or less means one thread per hardware thread, at least one, since
    // hardware_concurrency may report 0. There are never more threads than pages: 16 threads for 3
    // pages become 3.
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::clamp(threads, 1, kMostScanThreads);
    threads = std::max(1, std::min<int>(threads, static_cast<int>(pages.size())));

    std::atomic<size_t> next{0};
    std::mutex mutex;
    ScanProgress state;
    state.pagesTotal = static_cast<int>(pages.size());
    std::set<int> sheetsSeen;
    // Pages being decoded or read, counted to show they never outnumber the threads.
    std::atomic<int> inFlight{0};
    std::atomic<int> peakInFlight{0};
    struct InFlight
    {
        std::atomic<int>& count;
        std::atomic<int>& peak;
        InFlight(std::atomic<int>& c, std::atomic<int>& p) : count(c), peak(p)
        {
            // fetch_add returns the old count, so adding one counts this page; the loop raises the
            // peak only while it is lower, retrying when another thread changed it first.
            const int now = count.fetch_add(1) + 1;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
        }
        ~InFlight() { --count; }
    };

    const auto work = [&] {
        // Each thread has its own loader, because a loader keeps files open and belongs to one
        // thread at a time.
        PageLoader loader(&cancel);
        for (;;) {
            if (cancel.load())
                return;
            const size_t i = next.fetch_add(1);
            if (i >= pages.size())
                return;
            PageReading reading;
            try {
                const InFlight page(inFlight, peakInFlight);
                reading = readPage(loader.load(pages[i]), pages[i], survey, &cancel);
            } catch (const PageError& e) {
                reading.source = pages[i];
                reading.refused = true;
                reading.reason = e.what();
            } catch (const std::exception&) {
                reading.source = pages[i];
                reading.refused = true;
                reading.reason = "无法读取图像文件";
            }
            if (cancel.load())
                return; // a page given up is not reported
            std::lock_guard lock(mutex);
            ++state.pagesRead;
            if (reading.refused)
                ++state.doubts;
            else {
                sheetsSeen.insert(reading.code.sheet);
                state.doubts += reading.doubtCount();
            }
            state.sheets = static_cast<int>(sheetsSeen.size());
            outcome.pages[i] = std::move(reading);
            // The callback runs with the mutex held, so calls never overlap, but a slow callback
            // holds up every worker.
            if (progress)
                progress(state);
        }
    };
    std::vector<std::thread> pool;
    // The calling thread works as well, so 4 threads start 3 more.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();

    outcome.peakPagesInFlight = peakInFlight.load();
    if (cancel.load()) {
        outcome.cancelled = true;
        return outcome;
    }
    outcome.sheets = assembleSheets(outcome.pages, survey.candidateCount);
    return outcome;
}

} // namespace omr

#include "ScanJob.h"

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
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::max(1, std::min<int>(threads, static_cast<int>(pages.size())));

    std::atomic<size_t> next{0};
    std::mutex mutex;
    ScanProgress state;
    state.pagesTotal = static_cast<int>(pages.size());
    std::set<int> sheetsSeen;

    const auto work = [&] {
        PageLoader loader;
        for (;;) {
            if (cancel.load())
                return;
            const size_t i = next.fetch_add(1);
            if (i >= pages.size())
                return;
            PageReading reading;
            try {
                reading = readPage(loader.load(pages[i]), pages[i], survey);
            } catch (const PageError& e) {
                reading.source = pages[i];
                reading.refused = true;
                reading.reason = e.what();
            } catch (const std::exception&) {
                reading.source = pages[i];
                reading.refused = true;
                reading.reason = "无法读取图像文件";
            }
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
            if (progress)
                progress(state);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();

    if (cancel.load()) {
        outcome.cancelled = true;
        return outcome;
    }
    outcome.sheets = assembleSheets(outcome.pages, survey.candidateCount);
    return outcome;
}

} // namespace omr

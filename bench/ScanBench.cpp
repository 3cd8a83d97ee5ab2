// Reading scanned ballot sheets: pages per second on every core, from PNG files at 200 dpi made
// by the test generator (sheets from the program's own printer, marked and distorted), decoding
// included.

#include "BallotSheet.h"
#include "ScanGenerator.h"
#include "ScanJob.h"
#include "SheetRender.h"
#include "SurveySheets.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <thread>

namespace {

struct ScanFixture
{
    std::unique_ptr<QTemporaryDir> dir;
    std::vector<omr::PageRef> pages;
    omr::SurveySheets survey;
};

// Twenty candidates by five options on one A4 page, as a typical evaluation sheet.
const ScanFixture& fixture(int dpi)
{
    static std::map<int, ScanFixture> fixtures;
    ScanFixture& f = fixtures[dpi];
    if (f.dir)
        return f;
    std::vector<std::string> candidates, options;
    for (int i = 1; i <= 20; ++i)
        candidates.push_back("Candidate " + std::to_string(i));
    for (int i = 1; i <= 5; ++i)
        options.push_back("Option " + std::to_string(i));
    f.survey = omr::surveySheets(candidates, options);
    BallotSheetPainter painter(candidates, options, QStringLiteral("Bench"));
    f.dir = std::make_unique<QTemporaryDir>();
    std::mt19937 random(7);
    constexpr int kSheets = 16;
    for (int sheet = 1; sheet <= kSheets; ++sheet) {
        cv::Mat page = scangen::renderSheetPage(painter, sheet, 0, dpi);
        const scangen::SheetPlan plan = scangen::randomPlan(20, 5, 0.02, 0.0, random);
        for (const auto& row : plan.rows)
            scangen::drawMarks(page, f.survey.pages[0], dpi, row, random);
        const cv::Mat scan = scangen::distort(page, scangen::randomDistortion(random), dpi, random);
        const std::string file = f.dir->filePath(QString("sheet%1.png").arg(sheet)).toStdString();
        cv::imwrite(file, scan);
        f.pages.push_back({file, 0});
    }
    return f;
}

void BM_ReadScansEveryCore(benchmark::State& state)
{
    const ScanFixture& f = fixture(static_cast<int>(state.range(0)));
    const std::atomic<bool> cancel{false};
    // The processor time of every thread: on a busy machine the wall clock says little, and
    // the pages a second two idle cores manage is 2000 / cpu_ms_per_page at best.
    const auto processCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec + t.tv_nsec / 1e9;
    };
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCpu();
        const omr::ScanOutcome outcome = omr::readScans(f.pages, f.survey, cancel);
        cpu += processCpu() - before;
        benchmark::DoNotOptimize(outcome.sheets.size());
    }
    const auto pages = state.iterations() * static_cast<int64_t>(f.pages.size());
    state.SetItemsProcessed(pages);
    state.counters["cpu_ms_per_page"] = 1000 * cpu / static_cast<double>(pages);
    state.counters["threads"] = std::thread::hardware_concurrency();
}
BENCHMARK(BM_ReadScansEveryCore)
    ->Arg(150)
    ->Arg(200)
    ->Arg(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 取消 while pages that are slow to decode are being read (A3 at 600 dpi, 70 MB of grey each,
// from PNG and TIFF): the time from the flag being set, range(0) ms after the reading began, to
// readScans returning. The goal is under a second.
void BM_CancelLatency(benchmark::State& state)
{
    static std::unique_ptr<QTemporaryDir> dir;
    static std::vector<omr::PageRef> pages;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        std::mt19937 random(3);
        cv::Mat page(9921, 7016, CV_8UC1);
        cv::randu(page, cv::Scalar(200), cv::Scalar(255));
        for (int i = 0; i < 4; ++i) {
            const std::string file =
                dir->filePath(QString("a3-%1.%2").arg(i).arg(i % 2 ? "tif" : "png")).toStdString();
            cv::imwrite(file, page);
            pages.push_back({file, 0});
        }
    }
    const omr::SurveySheets& survey = fixture(200).survey;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        std::thread reader(
            [&] { benchmark::DoNotOptimize(omr::readScans(pages, survey, cancel)); });
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        const auto set = std::chrono::steady_clock::now();
        cancel = true;
        reader.join();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - set).count());
    }
}
BENCHMARK(BM_CancelLatency)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(2500)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The sheets are drawn by the sheet printer, which needs a QGuiApplication.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

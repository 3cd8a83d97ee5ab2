// Measures how well scans are read: makes ballot sheets with the program's own printer, marks
// them as voters would, puts them through what a scanner does, reads them back and counts
// against the truth. Prints the figures that docs/performance.md quotes.
//
//     tallyvox-scan-accuracy [--sheets N] [--seed S] [--unclear P] [--double P]
//                            [--candidates C] [--options O] [--threads T]

#include "BallotSheet.h"
#include "PageReader.h"
#include "ScanGenerator.h"
#include "SheetAssembly.h"
#include "SheetRender.h"
#include "SurveySheets.h"

#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

// Read from the command line by parse; threads 0 means one thread per hardware thread, and twice
// is set by --double.
struct Options
{
    int sheets = 200;
    unsigned seed = 1;
    double unclear = 0.0;
    double twice = 0.0;
    int candidates = 20;
    int options = 5;
    int threads = 0;
};

// Each sheet fills a Tally of its own, then adds it into the shared one under the mutex.
struct Tally
{
    long pages = 0;
    long refused = 0;
    long boxes = 0;
    long boxesWrong = 0; // a clear mark read empty, or an empty box read marked
    long boxesUncertain = 0;
    long sheets = 0;
    long sheetsAdded = 0;
    long sheetsAddedWrong = 0;
    long sheetsReview = 0;
    long wellMarked = 0;
    long wellMarkedAdded = 0;
    long unclearRows = 0;
    long unclearRowsGuessed = 0; // decided without a doubt
    double readSeconds = 0;
    // What was measured of the marked box, by kind of mark (the last: empty boxes), less the
    // page's empty level for the darkness.
    std::vector<omr::BoxMeasure> measuresOf[8];
    // Pages counted by resolution, indexed as kDpis.
    long pagesAt[3] = {};
};

// A sheet's number picks its resolution as sheet % 3, so sheet 7 is scanned at 200 dpi and every
// page of one sheet shares a resolution.
constexpr double kDpis[] = {150, 200, 300};

void measureSheet(const Options& options, int sheet, BallotSheetPainter& painter,
                  const omr::SurveySheets& survey, Tally& tally, std::mutex& mutex)
{
    // Seeded from the run's seed and the sheet's number, so a sheet gets the same marks and scan
    // faults whichever thread takes it and in whatever order: seed 1, sheet 5 gives 1000008.
    std::mt19937 random(options.seed * 1000003u + static_cast<unsigned>(sheet));
    const scangen::SheetPlan plan = scangen::randomPlan(options.candidates, options.options,
                                                        options.unclear, options.twice, random);
    std::vector<omr::PageReading> readings;
    Tally local;
    for (int p = 0; p < painter.pageCount(); ++p) {
        const int dpiIndex = sheet % 3;
        cv::Mat page = scangen::renderSheetPage(painter, sheet, p, kDpis[dpiIndex]);
        // The marks of every row go to each page, together with that page's layout from
        // survey.pages[p].
        std::vector<scangen::Mark> marks;
        for (const auto& row : plan.rows)
            marks.insert(marks.end(), row.begin(), row.end());
        scangen::drawMarks(page, survey.pages[p], kDpis[dpiIndex], marks, random);
        const scangen::Distortion distortion = scangen::randomDistortion(random);
        const cv::Mat scan = scangen::distort(page, distortion, kDpis[dpiIndex], random);
        // Only readPage is timed, not rendering, marking or distortion.
        const auto start = std::chrono::steady_clock::now();
        omr::PageReading reading = omr::readPage(omr::toGrey8(scan), {"", p}, survey);
        local.readSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++local.pages;
        ++local.pagesAt[dpiIndex];
        if (reading.refused) {
            ++local.refused;
            // When TALLYVOX_SCAN_DUMP names a folder, the refused scan is written there as
            // refused-<sheet>-<page>.png, pages counted from 1.
            if (const char* dump = std::getenv("TALLYVOX_SCAN_DUMP"))
                cv::imwrite(std::string(dump) + "/refused-" + std::to_string(sheet) + "-" +
                                std::to_string(p + 1) + ".png",
                            scan);
            std::fprintf(stderr, "sheet %d page %d refused (%s): %s\n", sheet, p + 1,
                         reading.reason.c_str(), distortion.describe().c_str());
        }
        for (const omr::CandidateReading& row : reading.candidates) {
            const auto& marksHere = plan.rows[row.candidate];
            for (size_t i = 0; i < row.options.size(); ++i) {
                // The mark planned in this box, if any; with several marks on one option, the last
                // found is kept.
                const scangen::Mark* mark = nullptr;
                for (const auto& m : marksHere)
                    if (m.option == row.options[i])
                        mark = &m;
                ++local.boxes;
                const omr::BoxState state = row.states[i];
                if (state == omr::BoxState::Uncertain)
                    ++local.boxesUncertain;
                omr::BoxMeasure measure = row.measures[i];
                // Darkness is taken relative to the page's empty level and strength is worked out
                // again from that adjusted measure and the page's thresholds.
                measure.darkness -= reading.thresholds.empty;
                measure.strength = omr::inkStrength(measure, reading.thresholds);
                // Boxes of rows with a single mark are filed by the kind of that mark; unmarked
                // boxes go to slot 7 whatever their row holds, and marked boxes in rows with two
                // or more marks are left out.
                if (mark && marksHere.size() == 1)
                    local.measuresOf[static_cast<int>(mark->kind)].push_back(measure);
                else if (!mark)
                    local.measuresOf[7].push_back(measure);
                // Only a clear mark read empty or an empty box read marked counts as wrong;
                // unclear marks may be read either way, and Uncertain is never counted wrong.
                const bool clear = mark && scangen::isClearMark(mark->kind);
                if ((clear && state == omr::BoxState::Empty) ||
                    (!mark && state == omr::BoxState::Marked)) {
                    ++local.boxesWrong;
                    std::fprintf(stderr, "sheet %d candidate %d option %d: %s read %s (%.3f)\n",
                                 sheet, row.candidate + 1, row.options[i],
                                 mark ? scangen::markName(mark->kind) : "empty",
                                 state == omr::BoxState::Empty ? "empty" : "marked", row.scores[i]);
                }
            }
            // A row holding one mark that gives no expected choice is an unclear row; it counts as
            // guessed when the reader decided it with no doubt.
            if (plan.expectedChoice(row.candidate) < 0 && marksHere.size() == 1) {
                ++local.unclearRows;
                if (row.decision.doubt == omr::Doubt::None)
                    ++local.unclearRowsGuessed;
            }
        }
        readings.push_back(std::move(reading));
    }
    // The sheet is added only when its pages assemble into exactly one sheet and that sheet is
    // sure; anything else goes to review.
    const auto sheets = omr::assembleSheets(readings, options.candidates);
    local.sheets = 1;
    // A sheet with no mark at all goes to a person (as "空白"): it is not one to add unasked.
    const bool blank = std::all_of(plan.rows.begin(), plan.rows.end(),
                                   [](const auto& row) { return row.empty(); });
    const bool well = plan.isWellMarked() && !blank;
    local.wellMarked = well ? 1 : 0;
    bool added = sheets.size() == 1 && sheets.front().isSure();
    if (added) {
        local.sheetsAdded = 1;
        local.wellMarkedAdded = well ? 1 : 0;
        // Every candidate's choice is checked, so one sheet can print several lines yet is counted
        // wrong once.
        for (int c = 0; c < options.candidates; ++c) {
            if (sheets.front().choices[c] != plan.expectedChoice(c)) {
                local.sheetsAddedWrong = 1;
                std::fprintf(stderr, "sheet %d added wrong: candidate %d read %d, marked %d\n",
                             sheet, c + 1, sheets.front().choices[c], plan.expectedChoice(c));
            }
        }
    } else {
        local.sheetsReview = 1;
        // For a well-marked sheet that still went to review, each doubted row's scores and the
        // page's empty and marked thresholds are printed to show why.
        if (well) {
            for (const auto& reading : readings)
                for (const auto& row : reading.candidates)
                    if (row.decision.doubt != omr::Doubt::None) {
                        std::fprintf(stderr, "sheet %d (well marked) candidate %d %s:", sheet,
                                     row.candidate + 1, omr::doubtText(row.decision.doubt));
                        for (double score : row.scores)
                            std::fprintf(stderr, " %.3f", score);
                        std::fprintf(stderr, " (empty %.3f, marked from %.3f)\n",
                                     reading.thresholds.lower, reading.thresholds.upper);
                    }
        }
    }

    // The lock is held only for the merge, so pages are made and read in parallel.
    std::lock_guard lock(mutex);
    tally.pages += local.pages;
    tally.refused += local.refused;
    tally.boxes += local.boxes;
    tally.boxesWrong += local.boxesWrong;
    tally.boxesUncertain += local.boxesUncertain;
    tally.sheets += local.sheets;
    tally.sheetsAdded += local.sheetsAdded;
    tally.sheetsAddedWrong += local.sheetsAddedWrong;
    tally.sheetsReview += local.sheetsReview;
    tally.wellMarked += local.wellMarked;
    tally.wellMarkedAdded += local.wellMarkedAdded;
    tally.unclearRows += local.unclearRows;
    tally.unclearRowsGuessed += local.unclearRowsGuessed;
    tally.readSeconds += local.readSeconds;
    for (int i = 0; i < 3; ++i)
        tally.pagesAt[i] += local.pagesAt[i];
    for (int i = 0; i < 8; ++i)
        tally.measuresOf[i].insert(tally.measuresOf[i].end(), local.measuresOf[i].begin(),
                                   local.measuresOf[i].end());
}

// Sorts each field of the measures and prints five points of it; at(q) takes index q times the
// count, capped at the last: with 200 boxes the 1%, median and 99% are the 3rd, 101st and 199th
// values.
void printSpread(const char* name, const std::vector<omr::BoxMeasure>& measures)
{
    // Returning on no measures keeps v.front() and v.back() from reading an empty vector.
    if (measures.empty())
        return;
    std::printf("  %-8s %7zu boxes:\n", name, measures.size());
    // field is a pointer to a BoxMeasure member, read through m.*field and turned into double.
    const auto line = [&](const char* what, auto field) {
        std::vector<double> v;
        for (const omr::BoxMeasure& m : measures)
            v.push_back(static_cast<double>(m.*field));
        std::sort(v.begin(), v.end());
        const auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * v.size()))]; };
        std::printf("    %-9s min %.3f  1%% %.3f  median %.3f  99%% %.3f  max %.3f\n", what,
                    v.front(), at(0.01), at(0.5), at(0.99), v.back());
    };
    line("darkness", &omr::BoxMeasure::darkness);
    line("strength", &omr::BoxMeasure::strength);
    line("spread", &omr::BoxMeasure::spread);
    line("crossings", &omr::BoxMeasure::crossings);
}

// Arguments are read in name and value pairs; a lone last argument is ignored, a value that is not
// a number reads as 0 through atoi or atof, and an unknown name ends the program with status 2.
Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--sheets")
            options.sheets = std::atoi(value);
        else if (name == "--seed")
            options.seed = static_cast<unsigned>(std::atoi(value));
        else if (name == "--unclear")
            options.unclear = std::atof(value);
        else if (name == "--double")
            options.twice = std::atof(value);
        else if (name == "--candidates")
            options.candidates = std::atoi(value);
        else if (name == "--options")
            options.options = std::atoi(value);
        else if (name == "--threads")
            options.threads = std::atoi(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            std::exit(2);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication takes Qt's own arguments out of argc and argv before parse reads the rest.
    QGuiApplication app(argc, argv);
    const Options options = parse(argc, argv);

    std::vector<std::string> candidates, optionNames;
    for (int c = 1; c <= options.candidates; ++c)
        candidates.push_back("Candidate " + std::to_string(c));
    for (int o = 1; o <= options.options; ++o)
        optionNames.push_back("Option " + std::to_string(o));
    const omr::SurveySheets survey = omr::surveySheets(candidates, optionNames);

    Tally tally;
    std::mutex mutex;
    // Sheets are numbered from 1 and handed out by fetch_add, so each number goes to one thread
    // only.
    std::atomic<int> next{1};
    const int threads = options.threads > 0
                            ? options.threads
                            : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // Each thread builds its own painter, which measureSheet uses for its pages, so none is
        // shared between threads.
        pool.emplace_back([&] {
            BallotSheetPainter painter(candidates, optionNames, QStringLiteral("Accuracy"));
            // A thread stops at the first number past options.sheets; with --sheets 0 none is
            // read.
            for (int sheet; (sheet = next.fetch_add(1)) <= options.sheets;)
                measureSheet(options, sheet, painter, survey, tally, mutex);
        });
    }
    for (auto& t : pool)
        t.join();
    // Wall time covers making, marking and distorting the pages as well as reading them.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("sheets %ld (%d candidates x %d options, %d page(s) each), pages %ld "
                "(150/200/300 dpi: %ld/%ld/%ld), refused %ld\n",
                tally.sheets, options.candidates, options.options,
                static_cast<int>(survey.pages.size()), tally.pages, tally.pagesAt[0],
                tally.pagesAt[1], tally.pagesAt[2], tally.refused);
    std::printf("boxes read %ld, wrong %ld, uncertain %ld\n", tally.boxes, tally.boxesWrong,
                tally.boxesUncertain);
    std::printf("sheets added %ld, added with a wrong choice %ld, sent to review %ld\n",
                tally.sheetsAdded, tally.sheetsAddedWrong, tally.sheetsReview);
    // The percentage is guarded against no well-marked sheets: 0 is printed then.
    std::printf("well-marked sheets %ld, added without review %ld (%.2f %%)\n", tally.wellMarked,
                tally.wellMarkedAdded,
                tally.wellMarked ? 100.0 * tally.wellMarkedAdded / tally.wellMarked : 0.0);
    std::printf("rows with an unclear mark %ld, decided without review %ld\n", tally.unclearRows,
                tally.unclearRowsGuessed);
    std::printf("what was measured of the boxes (darkness above the page's empty level):\n");
    printSpread("empty", tally.measuresOf[7]);
    for (int i = 0; i < 7; ++i)
        printSpread(scangen::markName(static_cast<scangen::MarkKind>(i)), tally.measuresOf[i]);
    // Read time is summed over all threads, so the figure per page is what one core spends: 40 s
    // of reading over 800 pages gives 50 ms.
    std::printf("reading alone: %.1f ms a page on one core; whole run %.1f s on %d threads\n",
                tally.pages ? 1000.0 * tally.readSeconds / tally.pages : 0.0, wall, threads);
    // The exit status is 1 when any sheet was added with a wrong choice or any box was read wrong,
    // else 0.
    return tally.sheetsAddedWrong == 0 && tally.boxesWrong == 0 ? 0 : 1;
}

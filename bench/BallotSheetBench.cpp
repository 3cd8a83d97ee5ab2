// Writing ballot sheets as one PDF, as `tallyvox-cli forms` does: the arguments are the number
// of sheets, candidates and options. Reported: wall-clock time, sheets per second, and the
// size of the file per sheet.

#include "BallotSheet.h"
#include "Charset.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Each name is the stem turned from UTF-8 into GB18030 followed by its number, so a count of 3
// gives the stem's GB18030 bytes with 1, 2 and 3 appended; a count of 0 gives an empty list.
std::vector<std::string> names(const char* stem, int count)
{
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i)
        out.push_back(utf8ToGb18030(stem) + std::to_string(i));
    return out;
}

void BM_BallotSheetsPdf(benchmark::State& state)
{
    const int sheets = static_cast<int>(state.range(0));
    const auto candidates = names("候选人", static_cast<int>(state.range(1)));
    const auto options = names("选项", static_cast<int>(state.range(2)));
    // The temporary folder and the PDF in it are removed when the function returns, after the size
    // is read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sheets.pdf"));
    for (auto _ : state) {
        BallotSheetPainter painter(candidates, options, QStringLiteral("年度民主测评表"));
        writeBallotSheetsPdf(path, painter, 1, sheets);
    }
    // kIsRate divides by the measured time, wall-clock here through UseRealTime: 10000 sheets
    // written in 4 seconds report 2500.
    state.counters["sheets_per_second"] =
        benchmark::Counter(static_cast<double>(sheets) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    // The file left by the last iteration, whose size is shared out over its sheets.
    state.counters["bytes_per_sheet"] =
        static_cast<double>(QFileInfo(path).size()) / static_cast<double>(sheets);
}
BENCHMARK(BM_BallotSheetsPdf)
    ->Args({10000, 30, 5})
    ->Args({100, 200, 50})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is chosen only when no platform is set, so one given by the user stays.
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

// Saving and opening big surveys: 200 candidates and 50 options, with the ballot count as the
// argument. Opening is everything the Open command does with the file: the header check, the
// file check, the reading and the counting. The peak of heap memory while opening is reported
// as a multiple of the file's size.

#include "BallotRecord.h"
#include "Charset.h"
#include "Counting.h"
#include "Errors.h"
#include "FileIo.h"
#include "HeapCounter.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyTable.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdlib.h>

namespace {

// Every benchmark in this file uses the same survey size; only the ballot count comes from the
// argument. kCandidates sets the length of each ballot's choice list, and kOptions + 1 bounds each
// random choice.
constexpr int kCandidates = 200;
constexpr int kOptions = 50;

// The tally table and the document it is laid out for. surveyOf builds one per ballot count and
// keeps it until the program ends.
struct Survey
{
    TallyTable table;
    SurveyDocument doc;
};

class BenchFolder
{
public:
    // mkdtemp replaces the XXXXXX in place. If it fails, path_ stays empty and file() returns the
    // bare name, which is relative to the working directory.
    BenchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tallyvox-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    // Deletes the folder together with every survey saved in it. Errors are ignored, and nothing
    // is removed when creation failed.
    ~BenchFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A function-local static, so the folder is made on first use and removed when the program exits,
// after all benchmarks have run.
const BenchFolder& folder()
{
    static BenchFolder folder;
    return folder;
}

// Builds the survey for a given ballot count only once. BM_SaveSurvey and BM_OpenSurvey with the
// same argument share the object and its fileName, so Open reads the file that Save writes. The
// generator is seeded with the ballot count, so each size gets the same ballots on every run.
Survey& surveyOf(int ballots)
{
    static std::map<int, std::unique_ptr<Survey>> surveys;
    auto& s = surveys[ballots];
    if (!s) {
        s = std::make_unique<Survey>();
        std::vector<std::string> candidates;
        std::vector<std::string> options;
        // Names are stored GB18030-encoded, as the document text is.
        for (int i = 1; i <= kCandidates; ++i)
            candidates.push_back(utf8ToGb18030("候选人") + std::to_string(i));
        for (int j = 1; j <= kOptions; ++j)
            options.push_back(utf8ToGb18030("选项") + std::to_string(j));
        s->doc.candidates = candidates;
        s->doc.options = options;
        resetDocument(s->doc);
        s->doc.openPassword = "open";
        s->doc.modifyPassword = utf8ToGb18030("修改");
        layOutTallyTable(s->table, candidates, options, s->doc.colWidth, s->doc.rowHeight);
        std::mt19937 random(ballots);
        std::vector<std::int32_t> choices(kCandidates);
        s->doc.ballots.reserve(ballots);
        for (int b = 1; b <= ballots; ++b) {
            for (auto& choice : choices)
                choice = static_cast<std::int32_t>(random() % (kOptions + 1));
            // Ballots are numbered from 1 in the order they were generated.
            s->doc.ballots.push_back(formatBallotRecord(b, choices));
        }
        s->doc.fileName = folder().file("survey-" + std::to_string(ballots) + ".svy");
    }
    return *s;
}

void BM_SaveSurvey(benchmark::State& state)
{
    Survey& s = surveyOf(static_cast<int>(state.range(0)));
    // Each iteration overwrites the same file at s.doc.fileName.
    for (auto _ : state)
        saveSurveyFile(s.doc);
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(s.doc.fileName)) / 1e6;
    // Items are counted as ballots written.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenSurvey(benchmark::State& state)
{
    const int ballots = static_cast<int>(state.range(0));
    std::string path;
    {
        Survey& s = surveyOf(ballots);
        // Saves once before timing, so the file exists even when BM_OpenSurvey runs without
        // BM_SaveSurvey having run first.
        saveSurveyFile(s.doc);
        path = s.doc.fileName;
    }
    const double fileSize = static_cast<double>(std::filesystem::file_size(path));
    double peakRatio = 0;
    for (auto _ : state) {
        // before is the heap already live, such as the cached Survey, so the ratio counts only
        // what opening adds. For example, a 10 MB file whose opening peaks 35 MB above before
        // gives 3.5.
        HeapCounter::resetPeak();
        const std::size_t before = HeapCounter::current();
        {
            TallyTable table;
            SurveyDocument doc;
            // The passwords are read from the file itself, so the check runs without any prompt.
            const std::optional<Passwords> stored = readFilePasswords(path);
            if (!stored || !verifySurveyFile(path, *stored)) {
                state.SkipWithError("the saved survey does not pass its checks");
                break;
            }
            doc.canModify = true;
            loadSurveyFile(path, *stored, doc);
            layOutTallyTable(table, doc.candidates, doc.options, doc.colWidth, doc.rowHeight);
            countBallots(doc, table);
            if (static_cast<int>(doc.ballots.size()) != ballots) {
                state.SkipWithError("wrong number of ballots");
                break;
            }
            // Reads one cell so that the counting cannot be optimised away.
            benchmark::DoNotOptimize(table.cell(kOptions + 1, 1));
        }
        // The largest ratio over all iterations is the one reported.
        peakRatio = std::max(peakRatio, (HeapCounter::peak() - before) / fileSize);
    }
    state.counters["file_MB"] = fileSize / 1e6;
    state.counters["peak_heap_per_file_size"] = peakRatio;
    state.SetItemsProcessed(state.iterations() * ballots);
}

} // namespace

BENCHMARK(BM_SaveSurvey)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSurvey)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

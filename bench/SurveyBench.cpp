// Saving and opening big surveys: 200 candidates and 50 options, with the ballot count as the
// argument. Opening is everything the Open command does with the file: the header check, the
// file check, the reading and the counting. The peak of heap memory while opening is reported
// as a multiple of the file's size.

#include "BallotRecord.h"
#include "Charset.h"
#include "ComVar.h"
#include "FileOp.h"
#include "HeapCounter.h"
#include "TallyTable.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdlib.h>

namespace {

constexpr int kCandidates = 200;
constexpr int kOptions = 50;

struct Survey
{
    TallyTable table;
    TSurveyDocument doc;
};

class BenchFolder
{
public:
    BenchFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tallyvox-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

const BenchFolder& Folder()
{
    static BenchFolder folder;
    return folder;
}

Survey& SurveyOf(int ballots)
{
    static std::map<int, std::unique_ptr<Survey>> surveys;
    auto& s = surveys[ballots];
    if (!s) {
        s = std::make_unique<Survey>();
        std::vector<std::string> candidates;
        std::vector<std::string> options;
        for (int i = 1; i <= kCandidates; ++i)
            candidates.push_back(Utf8ToGb18030("候选人") + std::to_string(i));
        for (int j = 1; j <= kOptions; ++j)
            options.push_back(Utf8ToGb18030("选项") + std::to_string(j));
        s->doc.Candidates = candidates;
        s->doc.Options = options;
        ResetDocument(s->doc);
        s->doc.Table = &s->table;
        s->doc.OpenPassword = "open";
        s->doc.ModifyPassword = Utf8ToGb18030("修改");
        LayOutTallyTable(s->table, candidates, options, s->doc.ColWidth, s->doc.RowHeight);
        std::mt19937 random(ballots);
        std::vector<std::int32_t> choices(kCandidates);
        s->doc.Ballots.reserve(ballots);
        for (int b = 1; b <= ballots; ++b) {
            for (auto& choice : choices)
                choice = static_cast<std::int32_t>(random() % (kOptions + 1));
            s->doc.Ballots.push_back(FormatBallotRecord(b, choices));
        }
        s->doc.FileName = Folder().File("survey-" + std::to_string(ballots) + ".svy");
    }
    return *s;
}

void BM_SaveSurvey(benchmark::State& state)
{
    Survey& s = SurveyOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        SaveSurveyFile(s.doc);
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(s.doc.FileName)) / 1e6;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenSurvey(benchmark::State& state)
{
    const int ballots = static_cast<int>(state.range(0));
    std::string path;
    {
        Survey& s = SurveyOf(ballots);
        SaveSurveyFile(s.doc);
        path = s.doc.FileName;
    }
    const double fileSize = static_cast<double>(std::filesystem::file_size(path));
    double peakRatio = 0;
    for (auto _ : state) {
        HeapCounter::ResetPeak();
        const std::size_t before = HeapCounter::Current();
        {
            TallyTable table;
            TSurveyDocument doc;
            doc.Table = &table;
            std::string open, modify;
            if (!ReadFilePasswords(path, open, modify) || !VerifySurveyFile(path, open, modify)) {
                state.SkipWithError("the saved survey does not pass its checks");
                break;
            }
            doc.CanModify = true;
            LoadSurveyFile(path, open, modify, doc);
            LayOutTallyTable(table, doc.Candidates, doc.Options, doc.ColWidth, doc.RowHeight);
            CountBallots(doc);
            if (static_cast<int>(doc.Ballots.size()) != ballots) {
                state.SkipWithError("wrong number of ballots");
                break;
            }
            benchmark::DoNotOptimize(table.Cell(kOptions + 1, 1));
        }
        peakRatio = std::max(peakRatio, (HeapCounter::Peak() - before) / fileSize);
    }
    state.counters["file_MB"] = fileSize / 1e6;
    state.counters["peak_heap_per_file_size"] = peakRatio;
    state.SetItemsProcessed(state.iterations() * ballots);
}

} // namespace

BENCHMARK(BM_SaveSurvey)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSurvey)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The recovery journal: what one keyed ballot costs (enciphering its line, appending it and
// flushing it to disk) when the journal already holds N ballots of 200 candidates, and what
// starting a journal costs, which happens once after an open or a save, at the first change.
// The journal lives in the temporary folder ($TMPDIR, else /tmp): put that on the disk the
// user's data folder is on for a figure that means something.

#include "RecoveryJournal.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdlib.h>

namespace {

constexpr int kCandidates = 200;
constexpr int kOptions = 50;

class JournalFolder
{
public:
    JournalFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tallyvox-journal-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~JournalFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

std::string ballotRecord(int number, std::mt19937& random)
{
    std::string record = std::to_string(number);
    for (int i = 0; i < kCandidates; ++i)
        record += '-' + std::to_string(random() % (kOptions + 1));
    return record;
}

JournalDocument documentOf(int ballots)
{
    JournalDocument doc;
    doc.fileName = "/home/user/survey.svy";
    doc.openPassword = "open";
    doc.modifyPassword = "modify";
    doc.colWidth = 65;
    doc.rowHeight = 35;
    for (int i = 1; i <= kCandidates; ++i)
        doc.candidates.push_back("candidate " + std::to_string(i));
    for (int j = 1; j <= kOptions; ++j)
        doc.options.push_back("option " + std::to_string(j));
    std::mt19937 random(ballots);
    for (int n = 1; n <= ballots; ++n)
        doc.ballots.push_back(ballotRecord(n, random));
    return doc;
}

void BM_JournalAddBallot(benchmark::State& state)
{
    const int ballots = static_cast<int>(state.range(0));
    JournalFolder folder;
    const std::unique_ptr<RecoveryJournal> journal =
        RecoveryJournal::create(folder.path(), documentOf(ballots));
    std::mt19937 random(1);
    int number = ballots;
    for (auto _ : state)
        journal->addBallot(ballotRecord(++number, random));
    journal->remove();
    state.counters["ballots_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_JournalAddBallot)->Arg(10)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JournalStart(benchmark::State& state)
{
    JournalFolder folder;
    const JournalDocument doc = documentOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        RecoveryJournal::create(folder.path(), doc)->remove();
}
BENCHMARK(BM_JournalStart)->Arg(10)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

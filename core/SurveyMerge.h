#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct SurveyDocument;

// Putting together the surveys of several clerks: each keys part of one stack into a copy of the
// same survey, and the ballots of their files are appended to one document. Files are only put
// together when their candidates and options are the same, in the same order: a ballot's
// choices mean something only against the names it was keyed under.

// The first place where two surveys' names differ: candidates are compared before options.
struct NameMismatch
{
    enum class List
    {
        Candidates,
        Options
    } list;
    std::size_t index = 0;             // 0-based place in the list
    std::optional<std::string> ours;   // nothing: our list ends before index
    std::optional<std::string> theirs; // nothing: their list ends before index
};

std::optional<NameMismatch> findNameMismatch(const SurveyDocument& ours,
                                             const SurveyDocument& theirs);

// The message for a refused file (GB18030), naming the file and the first name that differs,
// e.g. 文件“B.svy”的候选人和投票项目与本文档不同：第 3 个候选人是“张三”，本文档中是“李四”。
// fileLabel names the refused file, ourLabel the survey it was held against ("本文档", or a
// file's name in quotes); both are GB18030.
std::string nameMismatchMessage(const NameMismatch& mismatch, std::string_view fileLabel,
                                std::string_view ourLabel);

// The input that stopped a merge and where its names differ.
struct MergeRefusal
{
    std::size_t input = 0; // index into the inputs
    NameMismatch mismatch;
};

// Appends the ballots of every input, in the order given, to doc's ballots and sets modified
// and tallyStale, when every input has doc's names. Otherwise answers the first input that
// differs and changes nothing at all. The appended records keep their own numbers; ballots are
// renumbered by position when the document is saved. Merging no inputs changes nothing.
std::optional<MergeRefusal> mergeSurveys(SurveyDocument& doc,
                                         const std::vector<const SurveyDocument*>& inputs);

// The same file twice: the same device and inode (a link, another spelling of the path, or the
// path itself). False when either cannot be looked at.
bool sameFile(const std::string& a, const std::string& b);

// Ballots merged twice look alike. Both compare ballots by their choices (the numbers are
// renumbered on save):
// - the same ballots, in the same order, and at least one;
bool sameBallots(const std::vector<std::string>& a, const std::vector<std::string>& b);
// - every ballot of input already stands in doc, in order, one after another (a merge done
//   before appended them so), and there is at least one.
bool ballotsAlreadyIn(const std::vector<std::string>& doc, const std::vector<std::string>& input);

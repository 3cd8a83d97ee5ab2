/*
 * Finds the first place where two surveys' candidate or option names differ, turns that difference
 * into a GB18030 message, and appends the ballots of several surveys to one document only when
 * every input has the document's names. The merge checks all inputs before it touches the
 * document. It then builds the new ballots and ledger in local values and moves them in at the
 * end. The remaining helpers tell whether two paths are one file, and whether ballot lists match
 * when compared only by the text from each record's first dash onward.
 */
#include "SurveyMerge.h"

#include "Charset.h"
#include "SurveyDocument.h"

#include <algorithm>
#include <iterator>
#include <sys/stat.h>

namespace {

// Past the end of a list this gives nothing, so a shorter list differs from a longer one at the
// first extra place.
std::optional<std::string> nameAt(const std::vector<std::string>& names, std::size_t index)
{
    if (index < names.size())
        return names[index];
    return std::nullopt;
}

std::optional<NameMismatch> findListMismatch(NameMismatch::List list,
                                             const std::vector<std::string>& ours,
                                             const std::vector<std::string>& theirs)
{
    // The loop runs to the longer length, so a list that is a prefix of the other still gives a
    // mismatch: ours {A,B} and theirs {A,B,C} give index 2, ours nothing, theirs "C".
    const std::size_t count = std::max(ours.size(), theirs.size());
    for (std::size_t i = 0; i < count; ++i) {
        auto our = nameAt(ours, i);
        auto their = nameAt(theirs, i);
        if (our != their)
            return NameMismatch{list, i, std::move(our), std::move(their)};
    }
    return std::nullopt;
}

} // namespace

std::optional<NameMismatch> findNameMismatch(const SurveyDocument& ours,
                                             const SurveyDocument& theirs)
{
    // Options are compared only when every candidate matches, so a message never names an option
    // while the candidates differ.
    if (auto mismatch =
            findListMismatch(NameMismatch::List::Candidates, ours.candidates, theirs.candidates))
        return mismatch;
    return findListMismatch(NameMismatch::List::Options, ours.options, theirs.options);
}

std::string nameMismatchMessage(const NameMismatch& mismatch, std::string_view fileLabel,
                                std::string_view ourLabel)
{
    // Every literal is written in UTF-8 and converted, while the labels and names are inserted
    // unchanged, so the pieces must already share GB18030 for the message to read as one text.
    const auto gb = [](std::string_view utf8) { return utf8ToGb18030(utf8); };
    const std::string quoteOpen = gb("“");
    const std::string quoteClose = gb("”");
    // The 0-based index becomes the ordinal the user sees: index 2 reads "第 3".
    const std::string what =
        gb("第 ") + std::to_string(mismatch.index + 1) +
        gb(mismatch.list == NameMismatch::List::Candidates ? " 个候选人" : " 个投票项目");

    std::string message = gb("文件") + quoteOpen + std::string(fileLabel) + quoteClose +
                          gb("的候选人和投票项目与") + std::string(ourLabel) + gb("不同：");
    // Both present means two names at one place. Only ours means the file's list ended early
    // ("没有"). Otherwise the file has an extra name ("多出"), and value_or guards the case where
    // neither is set.
    if (mismatch.ours && mismatch.theirs) {
        message += what + gb("是") + quoteOpen + *mismatch.theirs + quoteClose + gb("，") +
                   std::string(ourLabel) + gb("中是") + quoteOpen + *mismatch.ours + quoteClose;
    } else if (mismatch.ours) {
        message += gb("没有") + what + quoteOpen + *mismatch.ours + quoteClose;
    } else {
        message += gb("多出") + what + quoteOpen + mismatch.theirs.value_or("") + quoteClose;
    }
    return message + gb("。");
}

std::optional<MergeRefusal> mergeSurveys(SurveyDocument& doc,
                                         const std::vector<const SurveyDocument*>& inputs)
{
    // This first pass refuses before anything is written, and it sums the incoming ballots so the
    // buffers below can be sized once.
    std::size_t added = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (auto mismatch = findNameMismatch(doc, *inputs[i]))
            return MergeRefusal{i, std::move(*mismatch)};
        added += inputs[i]->ballots.size();
    }
    if (inputs.empty())
        return std::nullopt;
    // Copied aside first and moved in after room was made: running out of memory leaves the
    // ballots as they were, and an input may be doc itself.
    std::vector<std::string> appended;
    appended.reserve(added);
    // count starts at doc's ballot count and grows by each input's size, so each input's ledger is
    // appended after every ballot before it. With doc at 10 and inputs of 4 and 3, the offsets
    // passed are 10 and then 14.
    BallotLedger ledger = doc.ledger;
    std::size_t count = doc.ballots.size();
    for (const SurveyDocument* input : inputs) {
        appended.insert(appended.end(), input->ballots.begin(), input->ballots.end());
        // Each ballot brings the facts kept for it.
        ledger.append(input->ledger, count);
        count += input->ballots.size();
    }
    // The room is reserved before the ledger is replaced, so a failed allocation here still leaves
    // doc unchanged, and the moves that follow cannot reallocate.
    doc.ballots.reserve(doc.ballots.size() + added);
    doc.ledger = std::move(ledger);
    std::move(appended.begin(), appended.end(), std::back_inserter(doc.ballots));
    doc.modified = true;
    doc.tallyStale = true;
    return std::nullopt;
}

// stat follows symbolic links, so a link and its target match. Two missing paths give false, not
// true.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first
    {
    };
    struct stat second
    {
    };
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

// The view keeps the dash itself: for "7-1-2" it is "-1-2", so records differing only in their
// leading number compare equal. A record without a dash yields an empty view.
std::string_view choicesOf(std::string_view record)
{
    const std::size_t dash = record.find('-');
    return dash == std::string_view::npos ? std::string_view() : record.substr(dash);
}

bool sameChoices(const std::string& a, const std::string& b)
{
    return choicesOf(a) == choicesOf(b);
}

} // namespace

bool sameBallots(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // The four-iterator std::equal also requires equal lengths. Two empty lists give false because
    // of the emptiness test.
    return !a.empty() && std::equal(a.begin(), a.end(), b.begin(), b.end(), sameChoices);
}

bool ballotsAlreadyIn(const std::vector<std::string>& doc, const std::vector<std::string>& input)
{
    // std::search would find an empty pattern at the start of any list, so an empty input is
    // answered false here.
    if (input.empty())
        return false;
    return std::search(doc.begin(), doc.end(), input.begin(), input.end(), sameChoices) !=
           doc.end();
}

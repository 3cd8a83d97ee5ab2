/*
 * Turns the rows a user typed into candidate and option lists and vets them before a survey is
 * made. collectNames trims rows and drops blank ones, and findRepeatedName points at the first
 * duplicate. checkSurveyNames applies the count limits and then the per-name saving test. It turns
 * the first failure into a NameProblem that says which list needs attention.
 */
#include "NameRules.h"

#include "Fields.h"

#include <set>

std::vector<std::string> collectNames(const std::vector<std::string>& rawNames)
{
    std::vector<std::string> names;
    for (const std::string& raw : rawNames) {
        const std::string_view name = trim(raw);
        // A row of only whitespace trims to empty and is skipped, so blank rows between names
        // leave no gap in the result.
        if (!name.empty())
            names.emplace_back(name);
    }
    return names;
}

std::optional<std::size_t> findRepeatedName(const std::vector<std::string>& rawNames)
{
    // The answer is a position in rawNames, blank rows included. For example, {"A", "", " A "}
    // answers 2: the blank row is never inserted, but it still counts as a position.
    std::set<std::string_view> seen;
    for (std::size_t at = 0; at < rawNames.size(); ++at) {
        const std::string_view name = trim(rawNames[at]);
        if (!name.empty() && !seen.insert(name).second)
            return at;
    }
    return std::nullopt;
}

bool nameSurvivesSaving(std::string_view name)
{
    // An empty name passes, since it holds none of the five bytes.
    return name.find_first_of("-'\"\r\n") == std::string_view::npos;
}

std::string unsafeNameMessage(std::string_view name)
{
    // 名称“ ... ”中含有“-”、引号或换行，保存后无法原样读回，请修改该名称。
    std::string message = "\xC3\xFB\xB3\xC6\xA1\xB0";
    // The name is spliced in as raw bytes between the two literal parts, so it must already be
    // GB18030 like them.
    message += name;
    message += "\xA1\xB1\xD6\xD0\xBA\xAC\xD3\xD0\xA1\xB0-\xA1\xB1\xA1\xA2\xD2\xFD\xBA\xC5\xBB\xF2"
               "\xBB\xBB\xD0\xD0\xA3\xAC\xB1\xA3\xB4\xE6\xBA\xF3\xCE\xDE\xB7\xA8\xD4\xAD\xD1\xF9"
               "\xB6\xC1\xBB\xD8\xA3\xAC\xC7\xEB\xD0\xDE\xB8\xC4\xB8\xC3\xC3\xFB\xB3\xC6\xA1\xA3";
    return message;
}

std::optional<NameProblem> checkSurveyNames(const std::vector<std::string>& candidates,
                                            const std::vector<std::string>& options)
{
    using List = NameProblem::List;
    // Both count checks come before any name check. An oversized list is therefore reported by its
    // size even when it also holds an unsafe name, and an empty candidate list is reported before
    // too few options.
    if (candidates.empty())
        return NameProblem{List::Candidates, std::string(kNoCandidatesMessage)};
    if (options.size() < 2)
        return NameProblem{List::Options, std::string(kTooFewOptionsMessage)};
    if (candidates.size() > kMaxCandidates)
        return NameProblem{List::Candidates, std::string(kTooManyCandidatesMessage)};
    if (options.size() > kMaxOptions)
        return NameProblem{List::Options, std::string(kTooManyOptionsMessage)};
    for (const std::string& name : candidates) {
        if (!nameSurvivesSaving(name))
            return NameProblem{List::Candidates, unsafeNameMessage(name)};
    }
    for (const std::string& name : options) {
        if (!nameSurvivesSaving(name))
            return NameProblem{List::Options, unsafeNameMessage(name)};
    }
    return std::nullopt;
}

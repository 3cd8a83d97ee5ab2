#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rules for the candidate and option names of a new survey. All texts are GB18030 bytes.

inline constexpr std::size_t kMaxCandidates = 200;
inline constexpr std::size_t kMaxOptions = 50;

// 侯选人名单不能为空！ (侯 as the message has always been worded; every other text says 候选人)
inline constexpr std::string_view kNoCandidatesMessage =
    "\xBA\xEE\xD1\xA1\xC8\xCB\xC3\xFB\xB5\xA5\xB2\xBB\xC4\xDC\xCE\xAA\xBF\xD5\xA3\xA1";
// 投票项目不能少于两项！
inline constexpr std::string_view kTooFewOptionsMessage =
    "\xCD\xB6\xC6\xB1\xCF\xEE\xC4\xBF\xB2\xBB\xC4\xDC\xC9\xD9\xD3\xDA\xC1\xBD\xCF\xEE\xA3\xA1";
// 候选人名单不能多于200人！
inline constexpr std::string_view kTooManyCandidatesMessage =
    "\xBA\xF2\xD1\xA1\xC8\xCB\xC3\xFB\xB5\xA5\xB2\xBB\xC4\xDC\xB6\xE0\xD3\xDA"
    "200"
    "\xC8\xCB\xA3\xA1";
// 投票项目不能多于50项！
inline constexpr std::string_view kTooManyOptionsMessage =
    "\xCD\xB6\xC6\xB1\xCF\xEE\xC4\xBF\xB2\xBB\xC4\xDC\xB6\xE0\xD3\xDA"
    "50"
    "\xCF\xEE\xA3\xA1";

// The names as entered, one per row: each trimmed of bytes 0..32 at both ends, empty ones
// dropped. Order and duplicates are kept.
std::vector<std::string> collectNames(const std::vector<std::string>& rawNames);

// The position of the first name that repeats an earlier one in the list, compared trimmed as
// collectNames keeps them (empty ones never count); nothing when every name is different.
std::optional<std::size_t> findRepeatedName(const std::vector<std::string>& rawNames);

// The names of a survey are stored on one line each, joined by "-" without escaping, so a name
// holding "-", a quote, CR or LF would come back cut or merged when the document is reopened.
bool nameSurvivesSaving(std::string_view name);

// 名称“NAME”中含有“-”、引号或换行，保存后无法原样读回，请修改该名称。
std::string unsafeNameMessage(std::string_view name);

struct NameProblem
{
    enum class List
    {
        Candidates,
        Options
    } list; // where the focus goes
    std::string message;
};

// Checks collected names in this order: no candidates; fewer than two options; more than
// kMaxCandidates candidates or kMaxOptions options; then the first name that would not survive
// saving (candidates first, then options). Nothing when the names are fine.
std::optional<NameProblem> checkSurveyNames(const std::vector<std::string>& candidates,
                                            const std::vector<std::string>& options);

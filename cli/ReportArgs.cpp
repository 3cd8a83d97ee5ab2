/*
 * Turns the report options on the command line into ReportSettings for one survey. Texts arrive as
 * UTF-8 and are converted to GB18030 before the parsers see them, and an option reference may be a
 * name or a number. The settings are built in an order the checks depend on. Weights come before
 * the sort and before rules or honours that use the score. Rates come before the rules and honours
 * that use them. --decide comes last and is checked against everything gathered so far. Every bad
 * value raises ReportArgError with a UTF-8 reason.
 */
#include "ReportArgs.h"

#include "Charset.h"
#include "DecisionMargin.h"
#include "Fields.h"

#include <algorithm>

namespace {

constexpr std::string_view kScoreSort = "综合得分";
constexpr std::string_view kStrokeSort = "姓氏笔画";

// The round trip proves the conversion lost nothing: any text that does not come back unchanged is
// refused.
std::string argumentText(const std::string& utf8, std::string_view option)
{
    std::string gb = utf8ToGb18030(utf8);
    if (gb18030ToUtf8(gb) != utf8)
        throw ReportArgError{std::string(option) + " 的参数不是有效的 UTF-8 文本"};
    return gb;
}

// findOption matches the GB18030 name or a number; for a survey with four options the message
// offers 1 to 4.
int optionNamed(const std::vector<std::string>& options, const std::string& utf8,
                std::string_view option)
{
    const auto found = findOption(options, argumentText(utf8, option));
    if (!found) {
        throw ReportArgError{std::string(option) + "：没有名为“" + utf8 +
                             "”的投票项目（可写名称或序号 1 到 " + std::to_string(options.size()) +
                             "）"};
    }
    return *found;
}

// Digits only: a count of ballots or candidates.
std::optional<std::int32_t> wholeNumber(std::string_view text)
{
    // Only digits pass, so "-1", "+3", " 3" and empty text are refused before tryStrToInt.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return tryStrToInt(text);
}

// An absent option gives nullopt. A present one must be a whole number, so --issued with an empty
// value is an error.
std::optional<std::int64_t> count(const ParsedArgs& args, std::string_view option)
{
    const auto text = args.value(option);
    if (!text)
        return std::nullopt;
    const auto value = wholeNumber(*text);
    if (!value)
        throw ReportArgError{std::string(option) + " 需要一个不小于 0 的整数"};
    return *value;
}

} // namespace

bool hasReportSettings(const ParsedArgs& args)
{
    // Thirteen options are checked; --title is not among them.
    for (const char* option :
         {"--sort", "--weights", "--quota", "--issued", "--returned", "--rate", "--exclude",
          "--rule", "--honours", "--expected", "--present", "--quorum", "--decide"})
        if (args.has(option))
            return true;
    return false;
}

ReportSettings reportSettingsFromArgs(const ParsedArgs& args,
                                      const std::vector<std::string>& options,
                                      std::size_t candidateCount)
{
    ReportSettings settings;
    if (const auto title = args.value("--title"))
        settings.title = argumentText(*title, "--title");

    // Parsed before --sort, because a sort by score needs the weights; the count of weights must
    // equal the count of options.
    if (const auto weights = args.value("--weights")) {
        const auto parsed = parseWeights(argumentText(*weights, "--weights"));
        if (!parsed)
            throw ReportArgError{"--weights：权重应为数字（-1000 到 1000），用逗号隔开"};
        if (parsed->size() != options.size()) {
            throw ReportArgError{"--weights 需要 " + std::to_string(options.size()) +
                                 " 个权重（每个投票项目一个），给出了 " +
                                 std::to_string(parsed->size()) + " 个"};
        }
        settings.weights = *parsed;
    }

    if (const auto sort = args.value("--sort")) {
        // The keywords apply only when no option has that name; an option named 综合得分 is sorted by
        // as an option.
        if (*sort == kStrokeSort && !findOption(options, utf8ToGb18030(*sort))) {
            settings.sort = ReportSort{ReportSort::By::Strokes, 0, {}};
        } else if (*sort == kScoreSort && !findOption(options, utf8ToGb18030(*sort))) {
            if (settings.weights.empty())
                throw ReportArgError{"--sort 综合得分 需要同时给出 --weights"};
            settings.sort = ReportSort{ReportSort::By::Score, 0};
        } else {
            settings.sort =
                ReportSort{ReportSort::By::Option, optionNamed(options, *sort, "--sort")};
        }
    }

    for (const std::string& quota : args.values("--quota")) {
        // Split at the last '=', so an option name may contain '='. The limit is capped at the
        // candidate count: 优秀=50 with 12 candidates keeps 12.
        const std::size_t equals = quota.rfind('=');
        const auto limit = equals == std::string::npos
                               ? std::nullopt
                               : wholeNumber(std::string_view(quota).substr(equals + 1));
        if (!limit)
            throw ReportArgError{"--quota 应写成 投票项目=人数，如 --quota 优秀=3"};
        settings.quotas.push_back({optionNamed(options, quota.substr(0, equals), "--quota"),
                                   static_cast<int>(std::min<std::int64_t>(
                                       *limit, static_cast<std::int64_t>(candidateCount)))});
    }

    settings.issued = count(args, "--issued");
    settings.returned = count(args, "--returned");
    settings.expected = count(args, "--expected");
    settings.present = count(args, "--present");
    if (const auto quorum = args.value("--quorum")) {
        settings.quorum = parseThreshold(argumentText(*quorum, "--quorum"));
        if (!settings.quorum)
            throw ReportArgError{"--quorum 应写成比例，如 2/3、66.7% 或 0.5"};
    }

    // Parsed before rules and honours, whose parsers look rates up in settings.rates; a second
    // rate with the same name is refused.
    for (const std::string& rate : args.values("--rate")) {
        const auto parsed = parseRate(argumentText(rate, "--rate"), options);
        if (!parsed)
            throw ReportArgError{
                "--rate 应写成 名称=投票项目+投票项目，如 称职以上率=优秀+称职；“" + rate +
                "”不是这样"};
        for (const RateDefinition& defined : settings.rates)
            if (defined.name == parsed->name)
                throw ReportArgError{"--rate：比率“" + rate + "”的名称重复"};
        settings.rates.push_back(*parsed);
    }
    for (const std::string& option : args.values("--exclude"))
        settings.excluded.push_back(optionNamed(options, option, "--exclude"));
    for (const std::string& rule : args.values("--rule")) {
        const auto parsed = parseRule(argumentText(rule, "--rule"), options, settings.rates);
        // A rule on the composite score needs --weights, which were parsed above.
        if (!parsed || (parsed->figure.kind == FigureRef::Kind::Score && settings.weights.empty()))
            throw ReportArgError{
                "--rule 应写成 比率或项目<阈值:结论，如 \"称职以上率<2/3:不称职\"（比率须先用 "
                "--rate 定义，综合得分须给出 --weights）；“" +
                rule + "”不是这样"};
        settings.rules.push_back(*parsed);
    }
    if (const auto honours = args.value("--honours")) {
        const auto parsed =
            parseHonours(argumentText(*honours, "--honours"), options, settings.rates);
        if (!parsed || (parsed->figure.kind == FigureRef::Kind::Score && settings.weights.empty()))
            throw ReportArgError{"--honours 应写成 名称:前K:依据 或 名称:前K%:依据，如 "
                                 "优秀:前3:综合得分（综合得分须给出 --weights）"};
        settings.honours = *parsed;
    }
    // decidedOutcomeProblem checks each --decide against the settings gathered above. Repeats are
    // kept once, so giving top:3 twice adds one outcome.
    for (const std::string& decide : args.values("--decide")) {
        const auto parsed = parseDecidedOutcome(argumentText(decide, "--decide"));
        if (!parsed)
            throw ReportArgError{"--decide 应写成 top:K、rule:结论 或 honours；“" + decide +
                                 "”不是这样"};
        if (const auto problem = decidedOutcomeProblem(settings, *parsed))
            throw ReportArgError{"--decide " + decide + "：" + gb18030ToUtf8(*problem)};
        if (std::find(settings.decided.begin(), settings.decided.end(), *parsed) ==
            settings.decided.end())
            settings.decided.push_back(*parsed);
    }
    return settings;
}

/*
 * Plans a recheck from the command line. planRecheck checks --confidence and --seed, then opens
 * the survey and builds the report that the decision rests on. It derives the plan from the
 * report's decision margin and prints the plan, the status and the pull list. recheckPlanCommand
 * only prints; the PDF command reuses the returned plan, title and sheet codes.
 */
#include "RecheckCommand.h"

#include "Charset.h"
#include "CliArgs.h"
#include "CliSupport.h"
#include "DecisionMargin.h"
#include "RecheckRecord.h"
#include "TallyReport.h"
#include "TextTable.h"

#include <filesystem>
#include <ostream>

PlannedRecheck planRecheck(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    const auto confidenceArg = args.value("--confidence");
    if (!confidenceArg)
        throw Failure{kExitUsage, "缺少 --confidence P，如 --confidence 95"};
    const auto confidence = parseConfidence(*confidenceArg);
    if (!confidence)
        throw Failure{kExitUsage, "--confidence 应为大于 0、小于 100 的百分数，如 95 或 99.5"};
    PlannedRecheck planned;
    std::string seed;
    // A given seed must pass isValidSeed. Without one, a seed is drawn, and seedDrawn makes the
    // plan lines say so.
    if (const auto given = args.value("--seed")) {
        if (!isValidSeed(*given))
            throw Failure{kExitUsage, "--seed 应为 1 到 20 位数字"};
        seed = *given;
    } else {
        seed = randomSeed();
        planned.seedDrawn = true;
    }

    OpenedSurvey survey;
    openSurvey(args.positionals[0], args, err, survey, false);
    const SurveyDocument& doc = survey.doc();
    ReportSettings settings = reportSettingsFor(args, doc, err);
    if (settings.decided.empty())
        throw Failure{kExitUsage, "没有作为结论的结果：请用 --decide 给出（如 --decide top:3 或 "
                                  "--decide rule:不称职），或先在报告设置中选定"};
    if (settings.sort && settings.sort->by == ReportSort::By::Strokes)
        settings.sort.reset(); // the order of strokes decides nothing
    planned.title = settings.title.empty()
                        ? utf8ToGb18030(std::filesystem::path(args.positionals[0]).stem().string())
                        : settings.title;
    // Copied before settings is moved into surveyReport; recheckStatusText compares this copy with
    // the kept recheck.
    const ReportSettings kept = settings;
    const TallyReport report = surveyReport(doc, std::move(settings));
    // Any ballot may be the one read wrong, a malformed one too: all of them are drawn from.
    planned.plan =
        makeRecheckPlan(decisionMargin(report), static_cast<std::int64_t>(doc.ballots.size()),
                        *confidence, std::move(seed));

    for (const std::string& line : recheckPlanLines(planned.plan, planned.seedDrawn))
        out << printable(gb18030ToUtf8(line)) << '\n';
    // The status line is printed only when recheckStatusText returns some text.
    if (const std::string status = recheckStatusText(keptRecheck(doc), doc.ballots, kept);
        !status.empty())
        out << printable(gb18030ToUtf8(status)) << '\n';
    const std::vector<PullRow> rows =
        recheckPullRows(planned.plan, sheetCodesOf(doc.ledger, doc.ballots.size()));
    planned.sheetCodes = sheetCodesOf(doc.ledger, doc.ballots.size());
    if (!rows.empty()) {
        out << "抽取清单（按抽出的次序）：\n";
        for (const PullRow& row : rows) {
            // Each row gives its place in the drawing order, the sheet's position in the survey,
            // and the sheet's code when it has one.
            out << row.order << "\t第 " << row.position << " 张";
            if (!row.sheetCode.empty())
                out << "\t" << printable(gb18030ToUtf8(row.sheetCode));
            out << '\n';
        }
    }
    return planned;
}

int recheckPlanCommand(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    // The returned plan is discarded; this command only prints.
    planRecheck(args, out, err);
    return kExitOk;
}

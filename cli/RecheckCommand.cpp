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
    const TallyReport report = surveyReport(doc, std::move(settings));
    planned.plan =
        makeRecheckPlan(decisionMargin(report), report.ballots, *confidence, std::move(seed));

    for (const std::string& line : recheckPlanLines(planned.plan, planned.seedDrawn))
        out << printable(gb18030ToUtf8(line)) << '\n';
    if (const auto kept = keptRecheck(doc); kept && kept->complete() && !kept->differing.empty() &&
                                            kept->ballotsDigest == ballotsDigest(doc.ballots)) {
        out << "上次抽样复核（种子 " << kept->seed << "）发现 " << kept->differing.size()
            << " 张选票有差错：请改正后全部复核，或以新的种子扩大抽样\n";
    }
    const std::vector<PullRow> rows = recheckPullRows(planned.plan);
    if (!rows.empty()) {
        out << "抽取清单（按抽出的次序）：\n";
        for (const PullRow& row : rows) {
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
    planRecheck(args, out, err);
    return kExitOk;
}

/*
 * Carries one sampled recheck from start to finish. It refuses when no outcome is marked as
 * decided or when the survey is unsaved or modified. Otherwise it builds the tally report to get
 * the decision margin and asks the dialog for a plan. The drawn positions are keyed again in the
 * ballot window. What was checked is recorded with the seed, the sample, the differing positions
 * and a digest of the ballots, kept with the session, and reported in one of three messages. The
 * dialog is created once in the constructor and reused for each run.
 */
#include "Rechecker.h"

#include "BallotWindow.h"
#include "Charset.h"
#include "DecisionMargin.h"
#include "Prompter.h"
#include "RecheckDialog.h"
#include "RecheckRecord.h"
#include "ReportPrinter.h"
#include "SurveyFolder.h"
#include "SurveySession.h"

#include <QDateTime>

namespace {

// The caption of every message box here, the same as the dialog's title.
const QString kCaption = QStringLiteral("抽样复核");

QString text(const std::string& gb)
{
    return QString::fromStdString(gb18030ToUtf8(gb));
}

QString decidedLabels(const ReportSettings& settings)
{
    QStringList labels;
    for (const DecidedOutcome& outcome : settings.decided)
        labels << text(decidedOutcomeLabel(outcome));
    return labels.join(QStringLiteral("，"));
}

} // namespace

// Parented to the window, as is the dialog, so both are deleted with it.
Rechecker::Rechecker(Prompter& prompter, QWidget* window)
    : QObject(window), prompter_(prompter), dialog_(new RecheckDialog(prompter, window))
{
    dialog_->setObjectName("recheckDialog");
}

std::optional<BallotChecking::Summary> Rechecker::run(SurveySession& session, BallotWindow& ballots,
                                                      const std::string& clerk)
{
    const SurveyDocument& doc = session.document();
    // A copy, so changing the sort below leaves the session's settings untouched.
    ReportSettings settings = session.reportSettings();
    if (settings.decided.empty()) {
        prompter_.information(kCaption,
                              QStringLiteral("还没有选定作为结论的结果：请在“打印报告”的设置中，"
                                             "于“作为结论”一栏写明（如 前3名、不称职、名单），"
                                             "再来抽样复核。"));
        return std::nullopt;
    }
    // A survey that has never been saved (no file name) or has unsaved changes is refused, because
    // the record is kept together with the saved ballots.
    if (doc.fileName.empty() || doc.modified) {
        prompter_.information(kCaption, QStringLiteral("请先保存文档，再抽样复核：复核的结果与"
                                                       "保存的选票一起保留。"));
        return std::nullopt;
    }
    if (settings.sort && settings.sort->by == ReportSort::By::Strokes)
        settings.sort.reset(); // the order of strokes decides nothing
    const TallyReport report = ReportPrinter::reportOf(doc, settings);
    // The request carries the ballot count, the decided labels joined by "，", the status line of
    // the recheck kept earlier, and one sheet code per ballot position.
    RecheckRequest request{surveyName(doc),
                           decisionMargin(report),
                           static_cast<std::int64_t>(doc.ballots.size()),
                           decidedLabels(settings),
                           text(recheckStatusText(keptRecheck(session), doc.ballots, settings)),
                           sheetCodesOf(doc.ledger, doc.ballots.size())};
    const std::optional<RecheckPlan> plan = dialog_->ask(request);
    if (!plan)
        return std::nullopt;

    // The plan's positions are copied into ints for the ballot window.
    const std::vector<int> positions(plan->positions.begin(), plan->positions.end());
    const BallotChecking::Summary summary = ballots.recheck(positions);
    // If no ballot was keyed again, nothing is recorded or kept and the caller gets nothing.
    if (summary.checked == 0) {
        prompter_.information(kCaption, QStringLiteral("没有复核任何选票。"));
        return std::nullopt;
    }
    RecheckRecord record;
    record.seed = plan->seed;
    record.confidence = plan->confidence;
    // A plan without a margin value is recorded as margin 0.
    record.margin = plan->margin.value_or(0);
    record.sampleSize = plan->sampleSize;
    record.positions = plan->positions;
    record.checked = summary.checked;
    for (const BallotChecking::Differed& differed : summary.differed)
        record.differing.push_back(differed.position);
    record.decided = decidedText(settings.decided);
    // Records the ballots' digest at the moment of the recheck, next to its result.
    record.ballotsDigest = ballotsDigest(session.ballots());
    record.clerk = clerk;
    record.time =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    // Kept even when incomplete or when ballots differed; the messages below say whether the
    // report can claim the recheck.
    keepRecheck(session, record);

    // confidenceText gives UTF-8, which goes through GB18030 only because text() expects that
    // encoding.
    const QString confidence = text(utf8ToGb18030(confidenceText(plan->confidence)));
    // Three outcomes: no differences; the sample was not finished (for example, 20 of 25 leaves
    // 5); or finished with differing ballots.
    if (record.clean()) {
        prompter_.information(kCaption, QStringLiteral("抽样复核 %1 张，未发现差错（置信度 %2）。"
                                                       "报告将写明这一点。")
                                            .arg(record.checked)
                                            .arg(confidence));
    } else if (!record.complete()) {
        prompter_.information(kCaption, QStringLiteral("复核了 %1 张，还差 %2 张没有复核：抽样"
                                                       "复核没有做完，报告不能写明抽样复核。")
                                            .arg(record.checked)
                                            .arg(record.sampleSize - record.checked));
    } else {
        prompter_.information(kCaption,
                              QStringLiteral("抽样复核 %1 张，发现 %2 张与原录入不一致。请改正后"
                                             "以新的种子扩大抽样，或全部复核（“核对选票”从第 1 "
                                             "张起）；报告不能写明抽样复核。")
                                  .arg(record.checked)
                                  .arg(record.differing.size()));
    }
    // Returned in every case that gets this far, including differences, so the caller can list the
    // ballots that differed.
    return summary;
}

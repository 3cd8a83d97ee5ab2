/*
 * Drives the recheck action of the main window from start to end. init writes a fresh 20-ballot
 * survey for each case and clears the scripted prompter. Each case opens the survey through that
 * prompter, while ModalAnswers answers the window's own dialogs in the order they were pushed.
 * cleanup fails the case if any answer of either kind was left unused. After the recheck the case
 * saves, reads back the kept record and builds the report, to see whether the report claims the
 * recheck.
 */
#include "BallotTrail.h"
#include "BallotWindow.h"
#include "Charset.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "RecheckPlan.h"
#include "RecheckRecord.h"
#include "ReportRules.h"
#include "ScriptedPrompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "TallyReport.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

// "抽样复核" from the menu: the plan from the decision kept in the report settings, the drawn
// ballots keyed blind, the result kept with the survey and claimed by the report only when the
// recheck found nothing.
class RecheckTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aCleanRecheckIsKeptAndClaimedByTheReport_data();
    void aCleanRecheckIsKeptAndClaimedByTheReport();
    void nothingDecidedMeansNoRecheck();

private:
    QString path_;
    QTemporaryDir dir_;
    // Reset in init, so answers and records from one case never reach the next.
    ScriptedPrompter prompter_;
    ModalAnswers answers_;
};

namespace {

// 20 ballots of 甲 and 乙: 甲 优秀 on 18, 乙 on 2. The first place holds until 8 ballots are
// wrong; at 95 % that takes 6 ballots.
std::vector<std::string> stack()
{
    std::vector<std::string> ballots;
    for (int k = 1; k <= 20; ++k)
        ballots.push_back(std::to_string(k) + (k <= 18 ? "-1-2" : "-2-1"));
    return ballots;
}

} // namespace

void RecheckTest::init()
{
    QVERIFY(dir_.isValid());
    SurveyDocument file;
    // Names are stored as GB18030 bytes, as the report reads them.
    file.candidates = {utf8ToGb18030("甲"), utf8ToGb18030("乙")};
    file.options = {utf8ToGb18030("优秀"), utf8ToGb18030("称职"), utf8ToGb18030("不称职")};
    resetDocument(file);
    path_ = dir_.filePath("survey.svy");
    file.fileName = QFile::encodeName(path_).toStdString();
    file.ballots = stack();
    saveSurveyFile(file);
    // Without this, a record kept by the previous data row would be read back as this case's.
    QFile::remove(path_ + ".tvc"); // what an earlier case kept with the survey
    prompter_ = ScriptedPrompter();
}

void RecheckTest::cleanup()
{
    QVERIFY2(prompter_.finished(), "a scripted answer was not used");
    QVERIFY2(answers_.finished(), "a dialog answer was not used");
}

void RecheckTest::aCleanRecheckIsKeptAndClaimedByTheReport_data()
{
    QTest::addColumn<bool>("keyedWrong");
    QTest::newRow("no difference") << false;
    QTest::newRow("one ballot keyed otherwise") << true;
}

void RecheckTest::aCleanRecheckIsKeptAndClaimedByTheReport()
{
    QFETCH(bool, keyedWrong);
    SurveySession session;
    const SurveyDocument& doc = session.document();
    MainWindow main(session, prompter_);
    main.show();
    prompter_.answerOpenFile(path_);
    child<QAction>(main, "openAction")->trigger();
    ReportSettings settings;
    settings.sort = ReportSort{ReportSort::By::Option, 0, {}};
    // A decided outcome gives the recheck a conclusion to protect; without one the action only
    // says that none was chosen, as nothingDecidedMeansNoRecheck checks.
    settings.decided = {DecidedOutcome{DecidedOutcome::Kind::Top, 1, {}}};
    session.setReportSettings(settings);

    // Drawing with the same seed the test types below gives the positions, in order, that the
    // ballot window must visit.
    const std::vector<std::int64_t> drawn = drawBallots("7", 20, 6);
    answers_.push([](QDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("抽样复核"));
        QVERIFY(child<QLabel>(dialog, "decisionLabel")
                    ->text()
                    .contains(QStringLiteral("至少 8 张选票有误才可能改变结论")));
        // The start button stays disabled until a seed is entered.
        QVERIFY(!child<QPushButton>(dialog, "startRecheckButton")->isEnabled()); // no seed yet
        QTest::keyClicks(child<QLineEdit>(dialog, "seedEdit"), "7");
        QVERIFY(child<QPlainTextEdit>(dialog, "planText")
                    ->toPlainText()
                    .contains(QStringLiteral("抽样：6 张")));
        QCOMPARE(child<QListWidget>(dialog, "pullList")->count(), 6);
        QTest::mouseClick(child<QPushButton>(dialog, "startRecheckButton"), Qt::LeftButton);
    });
    answers_.push([&](QDialog& dialog) {
        auto& ballots = static_cast<BallotWindow&>(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("抽样复核"));
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            QCOMPARE(ballots.currentPosition(), static_cast<int>(drawn[k]));
            // Each drawn ballot is keyed again as stack() made it: "12" for positions 1 to 18,
            // "21" for 19 and 20.
            std::string keys = drawn[k] <= 18 ? "12\r" : "21\r";
            // With keyedWrong the third drawn ballot is keyed "33", which differs in both
            // candidates whichever position was drawn; keepButton then accepts the difference.
            if (keyedWrong && k == 2)
                keys = "33\r";
            typeOnNumberPad(dialog, keys);
            if (keyedWrong && k == 2)
                QTest::mouseClick(child<QPushButton>(dialog, "keepButton"), Qt::LeftButton);
        }
    });
    if (keyedWrong) {
        // Only a differing keying opens the list of differing ballots, here with one entry.
        answers_.push([](QDialog& dialog) {
            QCOMPARE(child<QListWidget>(dialog, "differedList")->count(), 1);
            QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
        });
    }
    prompter_.expectInformation();
    child<QAction>(main, "recheckAction")->trigger();
    QVERIFY(answers_.finished());
    QCOMPARE(prompter_.lastAsked().text,
             keyedWrong
                 ? QStringLiteral("抽样复核 6 张，发现 1 张与原录入不一致。请改正后以新的"
                                  "种子扩大抽样，或全部复核（“核对选票”从第 1 张起）；报告"
                                  "不能写明抽样复核。")
                 : QStringLiteral("抽样复核 6 张，未发现差错（置信度 95%）。报告将写明这一点。"));

    // Kept with the survey (the checks went into the ballots' trail, so it is saved with them):
    // what the report says follows from it.
    QVERIFY(keptRecheck(session).has_value());
    // The record is checked in the session first, then read back from the saved document.
    session.save(doc.fileName);
    const std::optional<RecheckRecord> kept = keptRecheck(doc);
    QVERIFY(kept);
    QCOMPARE(kept->seed, std::string("7"));
    QCOMPARE(kept->positions, drawn);
    QCOMPARE(kept->clean(), !keyedWrong);
    TallyReport report = makeTallyReport(
        doc.candidates, doc.options, readReportBallots(doc.ballots, 2), session.reportSettings());
    report.recheck = recheckClaim(kept, doc.ballots, report.settings);
    std::string paragraphs;
    for (const std::string& paragraph : decisionParagraphs(report))
        paragraphs += gb18030ToUtf8(paragraph);
    QVERIFY(paragraphs.find("结论裕度：至少 8 张选票有误才可能改变结论") != std::string::npos);
    QCOMPARE(paragraphs.find("抽样复核 6 张，未发现差错（置信度 95%）") != std::string::npos,
             !keyedWrong);

    // Every ballot drawn has the recheck in its trail, with its result.
    const std::vector<TrailEvent> trail = trailOf(doc.ledger, static_cast<std::size_t>(drawn[2]));
    QVERIFY(!trail.empty());
    QCOMPARE(trail.front().action, TrailEvent::Action::Rechecked);
    // "33" against either original gives a difference in both candidates, hence 2.
    QCOMPARE(trail.front().differing, keyedWrong ? 2 : 0);

    // Once a ballot changes, the recheck no longer stands for the stack.
    session.replaceBallot(20, {1, 1});
    QVERIFY(!recheckClaim(kept, doc.ballots, report.settings));
}

void RecheckTest::nothingDecidedMeansNoRecheck()
{
    SurveySession session;
    MainWindow main(session, prompter_);
    main.show();
    prompter_.answerOpenFile(path_);
    child<QAction>(main, "openAction")->trigger();
    // The action is enabled as soon as a survey is open; without a decided outcome it only shows
    // the information below.
    QVERIFY(child<QAction>(main, "recheckAction")->isEnabled());
    prompter_.expectInformation();
    child<QAction>(main, "recheckAction")->trigger();
    QVERIFY(prompter_.lastAsked().text.contains(QStringLiteral("还没有选定作为结论的结果")));
}

QTEST_MAIN(RecheckTest)
#include "RecheckTest.moc"

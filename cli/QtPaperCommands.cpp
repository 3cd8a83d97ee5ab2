/*
 * Carries out the paper commands with Qt. run makes sure a QGuiApplication exists, then sends
 * forms, scan, export and recheck-plan to their own routines and every other command to the report
 * writer. The routines here check their options and refuse an existing output file before they
 * open a survey. Errors travel as Failure exceptions that carry an exit code and a message. A
 * SheetLayoutError from drawing becomes a usage Failure. The PDFs are stamped with the date from
 * today().
 */
#include "QtPaperCommands.h"

#include "BallotSheet.h"
#include "BallotTrail.h"
#include "Charset.h"
#include "CliArgs.h"
#include "CliSupport.h"
#include "DurableWrite.h"
#include "FormsPdf.h"
#include "PullListPdf.h"
#include "RecheckCommand.h"
#include "ReportArgs.h"
#include "ReportPdf.h"
#include "ScanCommand.h"
#include "ScanReview.h"
#include "SheetCode.h"
#include "SheetCodes.h"
#include "SheetLayout.h"
#include "StrokeOrder.h"
#include "SurveyMerge.h"
#include "TallyReport.h"

#include <QGuiApplication>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>

namespace {

// Said after every print run: the codes carry no order, and the stacks must not either.
constexpr char kShuffleNote[] =
    "每张选票印有随机编号，文件中的选票也是随机排列的；发出前请把整叠选票打乱，"
    "收回后扫描前也请再打乱一次，这样谁也无法从编号或顺序认出投票人。";

// Qt's warnings about the session it runs in (no runtime folder, no fonts cache) mean nothing
// to a user of the command line; real failures reach the command as errors.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Only critical and fatal messages are printed, with the program's name; warnings, info and
    // debug messages are dropped.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "tallyvox-cli: %s\n", message.toLocal8Bit().constData());
}

// tm_year counts years from 1900 and tm_mon runs from 0 to 11, hence the +1900 and the +1.
ReportDate today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// reportSettingsFor takes the settings from the arguments or from those kept with the survey. A
// stroke sort also needs the candidates' order by strokes, so strokeOrder is computed only when
// that sort is chosen.
ReportSettings settingsFor(const ParsedArgs& args, const SurveyDocument& doc, std::ostream& err)
{
    ReportSettings settings = reportSettingsFor(args, doc, err);
    if (settings.sort && settings.sort->by == ReportSort::By::Strokes)
        settings.sort->strokeOrder = strokeOrder(doc.candidates);
    return settings;
}

// One --group NAME=FILE:WEIGHT.
struct GroupArg
{
    std::string name; // UTF-8
    std::string path;
    int weight = 0;
};

// Splits at the first '=' and the last ':', so a path may contain colons: "领导=lead.svy:30" gives
// the name 领导, the path lead.svy and the weight 30. colon > equals + 1 keeps the path non-empty. A
// bad weight clears the name, so every malformed form ends in the same usage message.
GroupArg groupArg(const std::string& text)
{
    const std::size_t equals = text.find('=');
    const std::size_t colon = text.rfind(':');
    GroupArg group;
    if (equals != std::string::npos && colon != std::string::npos && colon > equals + 1) {
        group.name = text.substr(0, equals);
        group.path = text.substr(equals + 1, colon - equals - 1);
        try {
            group.weight = numberArgument(text.substr(colon + 1), "--group", 0, 100);
        } catch (const Failure&) {
            group.name.clear();
        }
    }
    if (group.name.empty() || group.path.empty())
        throw Failure{kExitUsage, "--group 应写成 组名=文件:权重，如 --group 领导=lead.svy:30；“" +
                                      text + "”不是这样"};
    return group;
}

// Several voter groups' files with the same names, reported together.
TallyReport groupedReport(const ParsedArgs& args, std::ostream& err)
{
    std::vector<GroupArg> groups;
    for (const std::string& text : args.values("--group"))
        groups.push_back(groupArg(text));
    int minimum = kDefaultMinGroupBallots;
    if (const auto text = args.value("--min-group"))
        minimum = numberArgument(*text, "--min-group", 0, 1000000);
    // The weights must add up to exactly 100, for example 30 and 70. With no groups the total is 0
    // and is refused, so surveys[0] exists below.
    int total = 0;
    for (const GroupArg& group : groups)
        total += group.weight;
    if (total != 100)
        throw Failure{kExitUsage, "--group 的权重之和应为 100，现在是 " + std::to_string(total)};

    // Sized up front, so openSurvey fills each OpenedSurvey in place and none of them moves while
    // later groups open.
    std::vector<OpenedSurvey> surveys(groups.size());
    std::vector<GroupBallots> ballots;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        openSurvey(groups[g].path, args, err, surveys[g], false);
        const SurveyDocument& doc = surveys[g].doc();
        // Each later file is compared with the first, so the names must match in every group; the
        // error names both paths.
        if (g > 0) {
            if (const auto mismatch = findNameMismatch(surveys[0].doc(), doc))
                throw nameMismatchFailure(*mismatch, groups[g].path, groups[0].path);
        }
        ballots.push_back(
            {argumentText(groups[g].name, "--group"), groups[g].weight,
             readReportBallots(doc.ballots, static_cast<int>(doc.candidates.size()), &doc.ledger)});
    }
    // The first group's candidates, options and settings serve the whole report; settings kept
    // with the other files are not read.
    const SurveyDocument& first = surveys[0].doc();
    ReportSettings settings = settingsFor(args, first, err);
    if (!args.has("--title"))
        settings.title = utf8ToGb18030("分组汇总");
    return makeGroupedReport(first.candidates, first.options, ballots, std::move(settings),
                             minimum);
}

int writeReport(const ParsedArgs& args, std::ostream& err)
{
    // The PDF path is the last positional. It is refused before any survey opens; with --group the
    // surveys come from the groups.
    const std::string& outPath = args.positionals.back();
    refuseExistingUnlessForced(args, outPath);
    if (args.has("--group")) {
        writeReportPdf(groupedReport(args, err), today(), QString::fromStdString(outPath));
        return kExitOk;
    }
    OpenedSurvey survey;
    openSurvey(args.positionals[0], args, err, survey, true);
    ReportSettings settings = settingsFor(args, survey.doc(), err);
    // With neither --title nor a kept title, the survey file's stem names the report: "考核/部门.svy"
    // gives 部门.
    if (!args.has("--title") && settings.title.empty())
        settings.title = utf8ToGb18030(std::filesystem::path(args.positionals[0]).stem().string());
    const TallyReport report = surveyReport(survey.doc(), std::move(settings));
    writeReportPdf(report, today(), QString::fromStdString(outPath));
    return kExitOk;
}

int writeForms(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    const std::string& path = args.positionals[0];
    const std::string& outPath = args.positionals[1];
    const std::optional<std::string> sheetsText = args.value("--sheets");
    if (!sheetsText)
        throw Failure{kExitUsage, "请用 --sheets 给出选票的张数（1 到 " +
                                      std::to_string(kMaxSheetCount) + "）"};
    const int sheets = numberArgument(*sheetsText, "--sheets", 1, kMaxSheetCount);
    if (args.has("--first"))
        throw Failure{kExitUsage, "选票印的是随机编号，没有起始编号：请去掉 --first"};
    const std::optional<std::string> titleText = args.value("--title");
    // The title is only validated here; the UTF-8 text goes on unchanged, because writeFormsPdf
    // takes UTF-8.
    if (titleText)
        argumentText(*titleText, "--title");
    // The document's name: its file name without the extension.
    const std::string title = titleText ? *titleText : std::filesystem::path(path).stem().string();
    refuseExistingUnlessForced(args, outPath);

    const long long maxPages =
        numberArgument(args.value("--max-pages").value_or(std::to_string(kDefaultMaxSheetPages)),
                       "--max-pages", 1, std::numeric_limits<int>::max());

    OpenedSurvey survey;
    openSurvey(path, args, err, survey, false);
    try {
        // The pages are said before anything is drawn; a run over the limit is refused.
        const int perSheet = formsPagesPerSheet(survey.doc().candidates, survey.doc().options);
        // The product is taken in long long so that it cannot overflow int. For example, 3 pages a
        // sheet and 200 sheets make 600 pages; with a limit of 500 the run is refused, and the
        // message suggests --max-pages 600.
        const long long pages = static_cast<long long>(perSheet) * sheets;
        if (pages > maxPages) {
            throw Failure{kExitUsage,
                          "每张选票 " + std::to_string(perSheet) + " 页，" +
                              std::to_string(sheets) + " 张共 " + std::to_string(pages) +
                              " 页，超过 " + std::to_string(maxPages) +
                              " 页的上限；确要印这么多时请加 --max-pages " + std::to_string(pages)};
        }
        // Flushed so that the count shows before the drawing starts.
        out << "每张选票 " << perSheet << " 页，共 " << pages << " 页\n" << std::flush;
        // The codes are kept beside the survey before anything is drawn (modify rights needed).
        if (!survey.doc().canModify)
            throw Failure{kExitUsage, "打印选票需要修改权限：请用 --password 给出修改权限密码"};
        checkWritableTarget(outPath); // no codes are drawn for a file that cannot be written
        // startPrintRun issues one code per sheet only after the page limit, the modify right and
        // the target check have passed.
        const PrintRun run = startPrintRun(survey.session, static_cast<std::size_t>(sheets));
        writeFormsPdf(survey.doc().candidates, survey.doc().options, title, run, outPath);
        out << kShuffleNote << '\n';
    } catch (const SheetLayoutError& e) {
        // Layout errors carry GB18030 text, for example a name too long for a page; it is
        // converted to UTF-8 for the usage failure.
        throw Failure{kExitUsage, gb18030ToUtf8(e.what())};
    }
    return kExitOk;
}

// Appends the sheets read without doubt to a copy of the survey; every doubt is told.
int scanSheets(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    // --out is required, and both output files are refused before the survey opens or any image is
    // read.
    const std::optional<std::string> outPath = args.value("--out");
    if (!outPath)
        throw Failure{kExitUsage, "缺少 --out OUT.svy"};
    refuseExistingUnlessForced(args, *outPath);
    const std::optional<std::string> reviewPath = args.value("--review-csv");
    if (reviewPath)
        refuseExistingUnlessForced(args, *reviewPath);

    OpenedSurvey survey;
    openSurvey(args.positionals[0], args, err, survey, false);
    const SurveyDocument& doc = survey.doc();
    if (!doc.canModify)
        throw Failure{kExitUsage,
                      "文档以只读方式打开，不能添加选票：请用 --password 给出修改权限密码"};
    const std::vector<std::string> images(args.positionals.begin() + 1, args.positionals.end());
    ScanSummary summary;
    try {
        summary = readScanFiles(survey.session, images, reviewPath, err);
    } catch (const SheetLayoutError& e) {
        // A survey whose sheets cannot be printed has no sheets to read.
        throw Failure{kExitUsage, gb18030ToUtf8(e.what())};
    }
    // Ledger events are numbered from the first new ballot: with 40 ballots already held, the
    // sheets read now start at 41. This must run before appendBallots raises the count.
    addReadEvents(summary.facts, summary.ballots.size(), survey.session.ledger(),
                  survey.session.ballotCount() + 1, clerkName(args), trailTime());
    survey.session.appendBallots(summary.ballots, summary.facts);
    survey.session.saveAs(*outPath);
    out << scanSummaryLine(summary) << '\n';
    // The sure ballots are saved either way; any sheet left for review or any refused page turns
    // the exit code into kExitReview.
    return summary.review > 0 || summary.refused > 0 ? kExitReview : kExitOk;
}

// The plan printed as recheck-plan prints it, and its pull list written as a PDF.
int writeRecheckPlan(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    const std::string outPath = *args.value("--pdf");
    refuseExistingUnlessForced(args, outPath);
    const PlannedRecheck planned = planRecheck(args, out, err);
    // The PDF repeats the printed plan lines and lists the sheets to pull in drawing order, with
    // their codes.
    const PullList list{planned.title, recheckPlanLines(planned.plan, planned.seedDrawn),
                        recheckPullRows(planned.plan, planned.sheetCodes), today()};
    writePullListPdf(list, QString::fromStdString(outPath));
    return kExitOk;
}

} // namespace

// Defined here, where QGuiApplication is a complete type, because std::unique_ptr needs the full
// type to destroy app_.
QtPaperCommands::QtPaperCommands() = default;
QtPaperCommands::~QtPaperCommands() = default;

void QtPaperCommands::ensureApplication()
{
    // Returns when this object already made the application or another QCoreApplication exists,
    // since Qt allows only one per process.
    if (app_ || QCoreApplication::instance())
        return;
    // The command line shows no window, so Qt's offscreen platform serves unless the caller
    // chose another; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    // Static, because QGuiApplication needs argc and argv to stay valid for its whole lifetime.
    static int argc = 1;
    static char name[] = "tallyvox-cli";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
}

int QtPaperCommands::run(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    ensureApplication();
    // Dispatch by command name; any name not listed here is taken as the report command.
    if (args.command->name == "forms")
        return writeForms(args, out, err);
    if (args.command->name == "scan")
        return scanSheets(args, out, err);
    if (args.command->name == "export")
        return exportSurvey(args, out, err, &strokeOrder);
    if (args.command->name == "recheck-plan")
        return writeRecheckPlan(args, out, err);
    return writeReport(args, err);
}

#include "QtPaperCommands.h"

#include "Charset.h"
#include "CliArgs.h"
#include "CliSupport.h"
#include "ReportArgs.h"
#include "ReportPdf.h"
#include "TallyReport.h"

#include <QGuiApplication>

#include <ctime>
#include <filesystem>

namespace {

ReportDate today()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int writeReport(const ParsedArgs& args, std::ostream& err)
{
    const std::string& outPath = args.positionals[1];
    refuseExistingUnlessForced(args, outPath);
    OpenedSurvey survey;
    openSurvey(args.positionals[0], args, err, survey, true);
    ReportSettings settings;
    try {
        settings = reportSettingsFromArgs(args, survey.doc.options, survey.doc.candidates.size());
    } catch (const ReportArgError& e) {
        throw Failure{kExitUsage, e.reason};
    }
    if (!args.has("--title"))
        settings.title = utf8ToGb18030(std::filesystem::path(args.positionals[0]).stem().string());
    const TallyReport report = surveyReport(survey.doc, std::move(settings));
    writeReportPdf(report, today(), QString::fromStdString(outPath));
    return kExitOk;
}

} // namespace

QtPaperCommands::QtPaperCommands() = default;
QtPaperCommands::~QtPaperCommands() = default;

void QtPaperCommands::ensureApplication()
{
    if (app_ || QCoreApplication::instance())
        return;
    // The command line shows no window, so Qt's offscreen platform serves unless the caller
    // chose another; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tallyvox-cli";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
}

int QtPaperCommands::run(const ParsedArgs& args, std::ostream&, std::ostream& err)
{
    ensureApplication();
    return writeReport(args, err);
}

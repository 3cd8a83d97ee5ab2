/*
 * Steps shared by the cli commands. Arguments are converted from UTF-8 to the GB18030 text the
 * documents hold, and an existing output is refused unless forced. A document is opened through
 * the password step, answered from --password. Numbers are parsed, and report settings and reports
 * are built. Problems raise Failure with an exit code and a UTF-8 message. openSurvey runs
 * checkOpening first, because the passwords and modify rights it returns are what loadSurveyFile
 * and canModify use.
 */
#include "CliSupport.h"

#include "BallotTrail.h"
#include "Charset.h"
#include "CliArgs.h"
#include "Counting.h"
#include "Errors.h"
#include "Fields.h"
#include "PasswordStep.h"
#include "RecheckRecord.h"
#include "ReportArgs.h"
#include "ReportRules.h"
#include "SurveyFile.h"
#include "SurveyMerge.h"
#include "TallyReport.h"
#include "TextTable.h"

#include <charconv>
#include <ctime>
#include <filesystem>
#include <ostream>

namespace {

constexpr std::string_view kNotSurveyMessage = "非预期的文件格式！";

// The password step answered from the command line: the entry is --password; the question
// whether to enter the modify password is answered Yes exactly when an entry was given.
class ArgumentAsker : public PasswordAsker
{
public:
    ArgumentAsker(std::string entry, std::ostream& err) : entry_(std::move(entry)), err_(err) {}

    std::string askPassword() override { return entry_; }
    // A blank or whitespace-only --password answers No. Any other entry answers Yes.
    bool askWhetherToEnterModifyPassword() override { return !trim(entry_).empty(); }
    void tell(const std::string& message) override
    {
        // Messages arrive as GB18030 and are converted to UTF-8 for the terminal.
        err_ << printable(gb18030ToUtf8(message)) << '\n';
    }

private:
    std::string entry_;
    std::ostream& err_;
};

} // namespace

// An argument as the program's GB18030 text. Malformed UTF-8 would turn into "?" on the way and
// could then match or set a different password or name, so it is refused.
std::string argumentText(const std::string& utf8, std::string_view what)
{
    std::string gb = utf8ToGb18030(utf8);
    // A round trip that does not give back the same bytes means some input had no faithful
    // conversion.
    if (gb18030ToUtf8(gb) != utf8)
        throw Failure{kExitUsage, std::string(what) + " 的参数不是有效的 UTF-8 文本"};
    return gb;
}

void refuseExistingUnlessForced(const ParsedArgs& args, const std::string& path)
{
    std::error_code ec;
    // A folder is never replaced, --force or not: said as the file error it would give.
    if (std::filesystem::is_directory(std::filesystem::status(path, ec)))
        throw Failure{kExitFileError, "Cannot create file \"" + path + "\". Is a directory"};
    // symlink_status makes a link count as existing even when its target is missing.
    if (!args.has("--force") && std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        throw Failure{kExitUsage, "文件“" + path + "”已存在；要覆盖它请加 --force"};
}

void warnIfOpenElsewhere(const std::string& path, std::ostream& err)
{
    // Only a warning is given; the command still goes on.
    if (const std::optional<LockHolder> holder = SurveySession::heldElsewhere(path)) {
        err << "警告：文件“" << printable(path) << "”已在另一个正在运行的 Tallyvox 中打开（主机 "
            << printable(holder->host) << "，进程 " << holder->processId
            << "），它再保存时会提示文件已被改动\n";
    }
}

// The header check, the password step and the file check of opening a document. Raises Failure
// when it would not open.
OpeningCheck checkOpening(const std::string& path, const ParsedArgs& args, std::ostream& err)
{
    // With no --password given, the entry is empty, which the asker treats as No to entering the
    // modify password.
    const std::string entry = argumentText(args.value("--password").value_or(""), "--password");
    ArgumentAsker asker(entry, err);
    OpeningCheck check;
    try {
        check = checkSurveyOpening(path, asker);
    } catch (const DamagedSurveyError& e) {
        throw Failure{kExitNotSurvey, gb18030ToUtf8(e.what())};
    }
    // A refused password leaves with its exit code and an empty message.
    if (check.outcome == OpeningOutcome::Refused)
        throw Failure{kExitWrongPassword, ""};
    if (check.outcome == OpeningOutcome::NotSurvey)
        throw Failure{kExitNotSurvey, std::string(kNotSurveyMessage)};
    return check;
}

void openSurvey(const std::string& path, const ParsedArgs& args, std::ostream& err,
                OpenedSurvey& survey, bool count)
{
    const OpeningCheck check = checkOpening(path, args, err);
    SurveyDocument read;
    // Set before loading, from the rights the password step granted.
    read.canModify = check.modifyRights;
    loadSurveyFile(path, check.passwords, read);
    survey.session.load(std::move(read));
    const SurveyDocument& doc = survey.doc();
    survey.table.setCell(0, 0, std::string(kCornerText));
    layOutTallyTable(survey.table, doc.candidates, doc.options, doc.colWidth, doc.rowHeight);
    // With count false, the table is laid out with names but no counts are filled in.
    if (count)
        countBallots(doc, survey.table);
}

int numberArgument(const std::string& text, std::string_view option, int min, int max)
{
    int value = 0;
    // from_chars rejects leading spaces and "+". The end check rejects trailing text such as
    // "12a", and out-of-range input sets an error. "0" with min 1 fails the range test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw Failure{kExitUsage, std::string(option) + " 应是 " + std::to_string(min) + " 到 " +
                                      std::to_string(max) + " 之间的整数，而不是“" + text + "”"};
    return value;
}

TallyReport surveyReport(const SurveyDocument& doc, ReportSettings settings)
{
    const int candidates = static_cast<int>(doc.candidates.size());
    TallyReport report = makeTallyReport(doc.candidates, doc.options,
                                         readReportBallots(doc.ballots, candidates, &doc.ledger),
                                         std::move(settings));
    // Uses report.settings, because settings was moved into the report.
    report.recheck = recheckClaim(keptRecheck(doc), doc.ballots, report.settings);
    return report;
}

Failure nameMismatchFailure(const NameMismatch& mismatch, const std::string& path,
                            const std::string& firstPath)
{
    const std::string firstLabel = utf8ToGb18030("“" + firstPath + "”");
    return {kExitUsage,
            gb18030ToUtf8(nameMismatchMessage(mismatch, utf8ToGb18030(path), firstLabel))};
}

ReportSettings reportSettingsFor(const ParsedArgs& args, const SurveyDocument& doc,
                                 std::ostream& err)
{
    ReportSettings settings;
    // When no report options are given, the settings saved in the document are used. If they
    // cannot be read, the message is printed and default settings stay. --title below overrides
    // the title in both cases.
    if (!hasReportSettings(args)) {
        try {
            settings = keptReportSettings(doc);
        } catch (const TallyError& e) {
            err << printable(gb18030ToUtf8(e.what())) << '\n';
        }
    } else {
        try {
            settings = reportSettingsFromArgs(args, doc.options, doc.candidates.size());
        } catch (const ReportArgError& e) {
            throw Failure{kExitUsage, e.reason};
        }
    }
    if (const auto title = args.value("--title"))
        settings.title = argumentText(*title, "--title");
    return settings;
}

std::string clerkName(const ParsedArgs& args)
{
    if (const auto clerk = args.value("--clerk"))
        return argumentText(*clerk, "--clerk");
    // Used when --clerk is not given.
    return systemUserName();
}

std::string trailTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Uses local time, to the minute; the 16-character result fits the 32-byte buffer.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

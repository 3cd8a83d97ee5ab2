/*
 * Carries out the commands of tallyvox-cli that need neither Qt nor ICU, and passes the rest on.
 * runCli parses the arguments, answers help and version, and otherwise dispatches through run,
 * which first sends whatever needsCompanion claims to the PaperCommands it was given. Commands
 * refuse by raising Failure, and runCli turns each kind of exception into a message on err and an
 * exit code. Surveys are read through openSurvey or readAlike, changed only through a
 * SurveySession, and saved after warnIfOpenElsewhere.
 */
#include "Commands.h"

#include "BallotLedger.h"
#include "BallotLines.h"
#include "BallotRecord.h"
#include "BallotTrail.h"
#include "Charset.h"
#include "CliArgs.h"
#include "CliSupport.h"
#include "Counting.h"
#include "Csv.h"
#include "Errors.h"
#include "Fields.h"
#include "FileIo.h"
#include "NameRules.h"
#include "PasswordStep.h"
#include "RecheckCommand.h"
#include "ReportArgs.h"
#include "SheetCodes.h"
#include "SurveyCompare.h"
#include "SurveyDocument.h"
#include "SurveyFile.h"
#include "SurveyMerge.h"
#include "SurveyOpening.h"
#include "TallyReport.h"
#include "TallyTable.h"
#include "TallyWorkbook.h"
#include "TextTable.h"
#include "TrailCommand.h"
#include "Version.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <optional>
#include <ostream>

namespace {

constexpr std::size_t kMaxPasswordChars = 8; // as the window's password fields allow

// A password to store: trimmed like the window's fields, at most 8 characters.
std::string newPassword(const std::string& utf8, std::string_view option)
{
    // Trimming comes first, so surrounding spaces neither count toward the limit nor get stored.
    const std::string trimmed(trim(utf8));
    // Converted before the length check, so malformed UTF-8 is refused as bad usage even when it
    // is also too long.
    const std::string gb = argumentText(trimmed, option);
    std::size_t chars = 0;
    // Counts UTF-8 lead bytes only, because continuation bytes have the top bits 10. For example,
    // two Chinese characters are six bytes but count 2; an empty value counts 0 and comes back as
    // an empty password.
    for (const char ch : trimmed)
        chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    if (chars > kMaxPasswordChars) {
        throw Failure{kExitUsage, std::string(option) + " 的密码不能超过 " +
                                      std::to_string(kMaxPasswordChars) + " 个字符"};
    }
    return gb;
}

int showSurvey(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    const std::string& path = args.positionals[0];
    OpenedSurvey survey;
    // Opened with count true, so the table printed below is the counted one.
    openSurvey(path, args, err, survey, true);
    const SurveyDocument& doc = survey.doc();
    out << "文件：" << printable(path) << '\n'
        << "权限：" << (doc.canModify ? "可修改" : "只读") << '\n'
        << "选票数：" << doc.ballots.size() << '\n'
        << "列宽：" << doc.colWidth << '\n'
        << "行高：" << doc.rowHeight << '\n'
        << '\n';
    // Row by row, a name wider than the terminal cut: a huge name in a small file must not make
    // every row of the table as wide.
    writeAligned(
        out, survey.table.colCount(), survey.table.rowCount(),
        [&](int c, int r) { return gb18030ToUtf8(survey.table.cell(c, r)); }, terminalColumns());
    return kExitOk;
}

bool hasExtension(const std::string& path, std::string_view extension)
{
    // extension() keeps the dot and is empty for a path without one; lowering its case lets
    // ".XLSX" match ".xlsx".
    std::string actual = std::filesystem::path(path).extension().string();
    for (char& ch : actual)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return actual == extension;
}

int verifySurvey(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    // Only the opening checks run, and the ballots are never loaded; any refusal, a wrong password
    // included, leaves as a raised Failure before anything is printed.
    const bool modifyRights = checkOpening(args.positionals[0], args, err).modifyRights;
    out << (modifyRights ? "可以打开（可修改）" : "可以打开（只读）") << '\n';
    return kExitOk;
}

int saveSurveyAs(const ParsedArgs& args, std::ostream&, std::ostream& err)
{
    const std::string& newPath = args.positionals[1];
    // The target and the new passwords are checked before the survey is opened, so bad usage is
    // refused without going through the password step.
    refuseExistingUnlessForced(args, newPath);
    const auto setOpen = args.value("--set-open-password");
    const auto setModify = args.value("--set-modify-password");
    const std::string newOpen = setOpen ? newPassword(*setOpen, "--set-open-password") : "";
    const std::string newModify = setModify ? newPassword(*setModify, "--set-modify-password") : "";

    OpenedSurvey survey;
    // Not counted, since only the session is saved and the table goes unused.
    openSurvey(args.positionals[0], args, err, survey, false);
    const SurveyDocument& doc = survey.doc();
    // Changing passwords needs modify rights, but a plain copy may be saved from a read-only
    // opening.
    if ((setOpen || setModify) && !doc.canModify)
        throw Failure{kExitUsage,
                      "文档以只读方式打开，不能更改密码：请用 --password 给出修改权限密码"};
    // A password that was not given keeps the document's current value rather than being cleared.
    if (setOpen || setModify)
        survey.session.setPasswords(setOpen ? newOpen : doc.openPassword,
                                    setModify ? newModify : doc.modifyPassword);
    warnIfOpenElsewhere(newPath, err);
    survey.session.saveAs(newPath);
    return kExitOk;
}

std::vector<std::string> nameArguments(const ParsedArgs& args, std::string_view option)
{
    std::vector<std::string> names;
    for (const std::string& value : args.values(option))
        names.push_back(argumentText(value, option));
    return collectNames(names);
}

int newSurvey(const ParsedArgs& args, std::ostream&, std::ostream& err)
{
    const std::string& newPath = args.positionals[0];
    refuseExistingUnlessForced(args, newPath);
    std::vector<std::string> candidates = nameArguments(args, "--candidate");
    std::vector<std::string> options = nameArguments(args, "--option");
    // Names are checked before the passwords and the ballots file, so a bad name list is reported
    // first; the problem text is GB18030 and is turned back into UTF-8.
    if (const auto problem = checkSurveyNames(candidates, options))
        throw Failure{kExitUsage, gb18030ToUtf8(problem->message)};
    const std::string open =
        newPassword(args.value("--open-password").value_or(""), "--open-password");
    const std::string modify =
        newPassword(args.value("--modify-password").value_or(""), "--modify-password");

    std::vector<std::vector<std::int32_t>> ballots;
    if (const auto ballotsPath = args.value("--ballots")) {
        try {
            // Parsed against the numbers of candidates and options given on this command line.
            ballots =
                parseBallotLines(readWholeFile(*ballotsPath), static_cast<int>(candidates.size()),
                                 static_cast<int>(options.size()));
        } catch (const BallotLineError& e) {
            // A line error becomes bad usage that names the ballots file and the line number.
            throw Failure{kExitUsage, "选票文件“" + *ballotsPath + "”第 " + std::to_string(e.line) +
                                          " 行有误：" + e.reason};
        }
    }

    SurveySession session;
    session.newSurvey(std::move(candidates), std::move(options));
    session.setPasswords(open, modify);
    // One event, with one time and one clerk, is written into the trail of every keyed ballot.
    const TrailEvent keyed{TrailEvent::Action::Keyed, trailTime(), clerkName(args), {}};
    // ballotCount() + 1 is the position the ballot is about to take, so the first ballot's trail
    // is set for position 1, the second for 2.
    for (const std::vector<std::int32_t>& choices : ballots)
        session.addBallot(choices,
                          withTrailEvent(session.ledger(), session.ballotCount() + 1, keyed));
    warnIfOpenElsewhere(newPath, err);
    session.saveAs(newPath);
    return kExitOk;
}

// A survey read for merging or comparing; with first, refused unless it has the same names.
void readAlike(const std::string& path, const ParsedArgs& args, std::ostream& err,
               SurveyDocument& doc, const SurveyDocument* first, const std::string& firstPath)
{
    OpeningCheck check;
    try {
        // Several files share one --password, so a silent wrong-password refusal alone would not
        // say which file failed; any other Failure is rethrown as it is.
        check = checkOpening(path, args, err);
    } catch (const Failure& failure) {
        // Of several files, the one whose password was wrong is named.
        if (failure.code == kExitWrongPassword && failure.message.empty())
            throw Failure{kExitWrongPassword, "文件“" + path + "”的密码不正确"};
        throw;
    }
    // Loaded with the passwords the check accepted, and its rights are taken from the same check.
    loadSurveyFile(path, check.passwords, doc);
    doc.canModify = check.modifyRights;
    // Its ballots bring the facts kept for them (their sheets).
    if (const std::string note = readKeptLedger(doc); !note.empty())
        err << printable(path) << "：" << printable(gb18030ToUtf8(note)) << '\n';
    // Only later files are matched against the first; the first file's names are taken as given.
    if (first) {
        if (const auto mismatch = findNameMismatch(*first, doc))
            throw nameMismatchFailure(*mismatch, path, firstPath);
    }
}

// An input whose ballots are another input's, or already stand in order in what is merged
// before it, is most likely a copy merged twice; two clerks keying one stack is the rare case,
// and --allow-same says so.
void refuseRepeatedBallots(const std::vector<SurveyDocument>& inputs,
                           const std::vector<std::string>& inPaths)
{
    // before holds the ballots of all earlier inputs, in order. Input 0 is only ever compared
    // against and never checked itself, and inputs must not be empty.
    std::vector<std::string> before = inputs[0].ballots;
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        const std::vector<std::string>& ballots = inputs[i].ballots;
        const std::string count = std::to_string(ballots.size());
        // Every earlier input is tried, so with inputs A, B and C, a C equal to A is caught even
        // when B differs.
        for (std::size_t j = 0; j < i; ++j) {
            if (sameBallots(inputs[j].ballots, ballots))
                throw Failure{kExitUsage, "文件“" + inPaths[i] + "”的选票与“" + inPaths[j] +
                                              "”的完全相同（" + count +
                                              " 票），可能是同一个文件的副本；确是同样的选票"
                                              "录入了两次时，请加 --allow-same"};
        }
        if (ballotsAlreadyIn(before, ballots))
            throw Failure{kExitUsage, "文件“" + inPaths[i] + "”的 " + count +
                                          " 张选票已全部按顺序出现在它前面的文件中，可能已经合并"
                                          "过；确要再合并时，请加 --allow-same"};
        // Appended after the checks, so an input is never tested against its own ballots.
        before.insert(before.end(), ballots.begin(), ballots.end());
    }
}

bool hasPasswords(const SurveyDocument& doc)
{
    return !doc.openPassword.empty() || !doc.modifyPassword.empty();
}

// Ballots of a protected input written to an output without passwords: said, naming the input,
// so that the output's passwords can be set.
void warnOfPasswordsLost(const std::vector<SurveyDocument>& inputs,
                         const std::vector<std::string>& inPaths, const SurveyDocument& output,
                         const std::string& outPath, std::ostream& err)
{
    // Nothing is said once the output has either password. Otherwise only the first protected
    // input is named, and the warning is written once.
    if (hasPasswords(output))
        return;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (hasPasswords(inputs[i])) {
            err << "警告：文件“" << printable(inPaths[i]) << "”设有密码，合并结果“"
                << printable(outPath)
                << "”却没有密码；可用 --out-open-password、--out-modify-password 设置\n";
            return;
        }
    }
}

int mergeSurveyFiles(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    const std::string& outPath = args.positionals[0];
    refuseExistingUnlessForced(args, outPath);
    // Every positional after OUT is an input; each later path is compared with each earlier one.
    const std::vector<std::string> inPaths(args.positionals.begin() + 1, args.positionals.end());
    // One file named twice (or through a link) would count its ballots twice.
    for (std::size_t i = 1; i < inPaths.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (sameFile(inPaths[i], inPaths[j]))
                throw Failure{kExitUsage, "文件“" + inPaths[i] + "”与“" + inPaths[j] +
                                              "”是同一个文件，不能合并两次"};
        }
    }
    // Each file is checked as it is read, so that a file with other names stops the command
    // before the files after it are opened.
    std::vector<SurveyDocument> inputs(inPaths.size());
    for (std::size_t i = 0; i < inPaths.size(); ++i) {
        // Each input after the first is matched against inputs[0]'s names. inputs was sized once
        // beforehand, so the pointer to inputs[0] stays valid.
        readAlike(inPaths[i], args, err, inputs[i], i == 0 ? nullptr : &inputs[0], inPaths[0]);
        // The output carries the first file's passwords: adding ballots under them changes that
        // document, which takes its modify rights, as merging in the window does.
        if (i == 0 && !inputs[0].canModify) {
            throw Failure{kExitUsage, "文件“" + inPaths[0] +
                                          "”以只读方式打开，不能合并：请用 --password "
                                          "给出修改权限密码"};
        }
    }
    if (!args.has("--allow-same"))
        refuseRepeatedBallots(inputs, inPaths);
    // A sheet read into two inputs would be counted twice, whatever --allow-same says.
    std::vector<const BallotLedger*> ledgers;
    for (const SurveyDocument& input : inputs)
        ledgers.push_back(&input.ledger);
    // repeated->first and repeated->second index inputs, and so inPaths. The ledger pointers stay
    // valid because inputs is not resized from here on.
    if (const std::optional<RepeatedSheet> repeated = findRepeatedSheet(ledgers))
        throw Failure{kExitUsage, "文件“" + inPaths[repeated->first] + "”和“" +
                                      inPaths[repeated->second] + "”中都有编号为 " +
                                      repeated->code + " 的选票，同一张选票不能计两次，没有合并"};
    // Every ballot merged says which file it came from, in its trail.
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        // The first input's ballots get no Merged event, since the output is loaded from that
        // document.
        const TrailEvent merged{TrailEvent::Action::Merged, trailTime(), clerkName(args),
                                argumentText(inPaths[i], "IN.svy")};
        // Positions are 1-based, as in newSurvey's ledger.
        for (std::size_t position = 1; position <= inputs[i].ballots.size(); ++position)
            inputs[i].ledger.set(position, withTrailEvent(inputs[i].ledger, position, merged));
    }
    const auto outOpen = args.value("--out-open-password");
    const auto outModify = args.value("--out-modify-password");
    // The output's passwords are checked only now, after every input has gone through its password
    // step.
    const std::string newOpen = outOpen ? newPassword(*outOpen, "--out-open-password") : "";
    const std::string newModify = outModify ? newPassword(*outModify, "--out-modify-password") : "";
    SurveySession merged;
    merged.load(inputs[0]);
    // A password not given keeps the first input's, which the output already carries from load.
    if (outOpen || outModify) {
        merged.setPasswords(outOpen ? newOpen : inputs[0].openPassword,
                            outModify ? newModify : inputs[0].modifyPassword);
    }
    // Warned before merging, against the passwords the output will be saved with.
    warnOfPasswordsLost(inputs, inPaths, merged.document(), outPath, err);
    std::vector<const SurveyDocument*> rest;
    for (std::size_t i = 1; i < inputs.size(); ++i)
        rest.push_back(&inputs[i]);
    // refusal->input indexes rest, which starts at inputs[1]; hence the + 1 when naming the file.
    if (const auto refusal = merged.merge(rest))
        throw nameMismatchFailure(refusal->mismatch, inPaths[refusal->input + 1], inPaths[0]);
    warnIfOpenElsewhere(outPath, err);
    merged.saveAs(outPath);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        out << printable(inPaths[i]) << "：" << inputs[i].ballots.size() << " 票\n";
    out << "共 " << merged.ballotCount() << " 票，已写入 " << printable(outPath) << '\n';
    return kExitOk;
}

int compareSurveyFiles(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    const std::string& pathA = args.positionals[0];
    SurveyDocument a;
    SurveyDocument b;
    // A is read with no names to match, and B must then have A's names.
    readAlike(pathA, args, err, a, nullptr, pathA);
    readAlike(args.positionals[1], args, err, b, &a, pathA);
    const std::vector<BallotDifference> differences = compareBallots(a, b);
    const auto text = [&](const BallotDifference& d, bool ours) {
        // ours selects side A (true) or B (false), and the option names are always taken from A.
        return printable(gb18030ToUtf8(differenceText(d, ours, a.options)));
    };
    for (const BallotDifference& d : differences) {
        out << "第 " << d.ballot << " 票";
        // The sheet's code, so the paper can be pulled.
        if (const std::optional<std::string> paper = paperOf(a.ledger, d.ballot))
            out << "（编号 " << *paper << "）";
        // A difference without a candidate index is written with no name.
        if (d.candidate)
            out << ' ' << printable(gb18030ToUtf8(a.candidates[*d.candidate]));
        out << "：A=" << text(d, true) << " B=" << text(d, false) << '\n';
    }
    if (differences.empty()) {
        out << "两份文件一致（" << a.ballots.size() << " 票）\n";
        return kExitOk;
    }
    // kExitDiffer tells the caller that the keyings differ, after the list and the totals are
    // written.
    out << "共 " << differences.size() << " 处不同（A 有 " << a.ballots.size() << " 票，B 有 "
        << b.ballots.size() << " 票）\n";
    return kExitDiffer;
}

int run(const ParsedArgs& args, std::ostream& out, std::ostream& err, PaperCommands& paper)
{
    // needsCompanion is asked first, so export and recheck-plan go to the companion when their
    // options require it.
    const std::string_view name = args.command->name;
    if (needsCompanion(args))
        return paper.run(args, out, err);
    if (name == "show")
        return showSurvey(args, out, err);
    if (name == "export")
        return exportSurvey(args, out, err, nullptr);
    if (name == "verify")
        return verifySurvey(args, out, err);
    if (name == "save-as")
        return saveSurveyAs(args, out, err);
    if (name == "merge")
        return mergeSurveyFiles(args, out, err);
    if (name == "compare")
        return compareSurveyFiles(args, out, err);
    if (name == "recheck-plan")
        return recheckPlanCommand(args, out, err);
    if (name == "trail")
        return trailCommand(args, out, err);
    // Any name not matched above runs newSurvey.
    return newSurvey(args, out, err);
}

} // namespace

bool isPaperCommand(std::string_view name)
{
    return name == "report" || name == "forms" || name == "scan";
}

bool needsCompanion(const ParsedArgs& args)
{
    // args.value gives an optional, which compares false when --sort is absent, so a plain export
    // stays here.
    return isPaperCommand(args.command->name) ||
           (args.command->name == "export" && args.value("--sort") == "姓氏笔画") ||
           (args.command->name == "recheck-plan" && args.has("--pdf"));
}

int exportSurvey(const ParsedArgs& args, std::ostream&, std::ostream& err, StrokeOrdering strokes)
{
    const std::string& outPath = args.positionals[1];
    // Only an .xlsx extension, in any case, makes a workbook; any other name is written as CSV.
    const bool workbook = hasExtension(outPath, ".xlsx");
    const std::string encodingName = args.value("--encoding").value_or("gb18030");
    // All option checks come before refusing an existing OUT and before opening, so usage errors
    // are reported without a password step.
    if (workbook && args.has("--encoding"))
        throw Failure{kExitUsage, "--encoding 只用于 CSV 文件；Excel 工作簿不需要它"};
    if (encodingName != "gb18030" && encodingName != "utf-8")
        throw Failure{kExitUsage, "--encoding 只能是 gb18030 或 utf-8"};
    if (args.has("--valid-only") && !args.has("--quota"))
        throw Failure{kExitUsage, "--valid-only 需要同时给出 --quota：没有限额时全部选票都有效"};
    refuseExistingUnlessForced(args, outPath);
    OpenedSurvey survey;
    openSurvey(args.positionals[0], args, err, survey, true);
    // Worked out even for a plain CSV, so settings that do not fit are refused there too.
    ReportSettings settings = reportSettingsFor(args, survey.doc(), err);
    if (settings.sort && settings.sort->by == ReportSort::By::Strokes) {
        // Kept with the survey, the stroke order is worked out only by the companion; without
        // it the survey's order stands, and the workbook says no other.
        if (strokes)
            settings.sort->strokeOrder = strokes(survey.doc().candidates);
        else
            settings.sort.reset();
    }
    const CsvEncoding encoding =
        encodingName == "utf-8" ? CsvEncoding::Utf8WithBom : CsvEncoding::Gb18030;
    if (workbook) {
        writeTallyWorkbook(surveyReport(survey.doc(), std::move(settings)), outPath);
    } else if (args.has("--valid-only")) {
        // The table of the valid ballots, laid out as the window's table.
        const TallyReport report = surveyReport(survey.doc(), std::move(settings));
        // countReport recounts the opened table from the report, so the CSV holds the valid
        // ballots only; without --valid-only the table is written as it was opened.
        countReport(report, survey.table);
        writeCsvFile(survey.table, outPath, encoding);
    } else {
        writeCsvFile(survey.table, outPath, encoding);
    }
    return kExitOk;
}

int runCli(const std::vector<std::string>& argList, std::ostream& out, std::ostream& err,
           PaperCommands& paper)
{
    try {
        const ParsedArgs args = parseArgs(argList);
        // Help is answered before version; with both given, only the usage is printed, that of the
        // command when one was named.
        if (args.help) {
            out << (args.command ? std::string(args.command->usage) : programUsage());
            return kExitOk;
        }
        if (args.version) {
            out << "tallyvox-cli " << kVersion << '\n';
            return kExitOk;
        }
        return run(args, out, err, paper);
    } catch (const UsageError& e) {
        err << "tallyvox-cli: " << printable(e.reason) << '\n'
            << (e.command ? std::string(e.command->usage) : programUsage());
        return kExitUsage;
    } catch (const Failure& e) {
        if (!e.message.empty())
            err << printable(e.message) << '\n';
        return e.code;
    } catch (const FileError& e) {
        // File errors arrive as GB18030 and are converted before printing, as in the damage and
        // tally handlers below.
        err << printable(gb18030ToUtf8(e.what())) << '\n';
        return kExitFileError;
    } catch (const DamagedSurveyError& e) {
        // The file changed between its check and its reading.
        err << printable(gb18030ToUtf8(e.what())) << '\n';
        return kExitNotSurvey;
    } catch (const std::bad_alloc&) {
        err << "内存不足\n";
        return kExitNoMemory;
    } catch (const TallyError& e) {
        // Counting met a choice that is not a number, or the document changed under us.
        err << printable(gb18030ToUtf8(e.what())) << '\n';
        return kExitDamaged;
    } catch (const std::exception& e) {
        // The last handler: anything not matched above is reported as a document that cannot be
        // counted.
        err << "tallyvox-cli: " << printable(e.what()) << '\n';
        return kExitDamaged;
    }
}

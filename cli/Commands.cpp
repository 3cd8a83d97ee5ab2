#include "Commands.h"

#include "BallotLines.h"
#include "BallotRecord.h"
#include "Charset.h"
#include "CliArgs.h"
#include "ComVar.h"
#include "Csv.h"
#include "Fields.h"
#include "FileOp.h"
#include "NameRules.h"
#include "PasswordStep.h"
#include "TallyTable.h"
#include "TextTable.h"

#include <filesystem>
#include <ostream>

namespace {

constexpr std::string_view kNotSurveyMessage = "非预期的文件格式！";
constexpr std::size_t kMaxPasswordChars = 8; // as the window's password fields allow

// A refusal with its exit code; the message (UTF-8) may be empty when it was told already.
struct Failure
{
    int code;
    std::string message;
};

// An argument as the program's GB18030 text. Malformed UTF-8 would turn into "?" on the way and
// could then match or set a different password or name, so it is refused.
std::string ArgumentText(const std::string& utf8, std::string_view what)
{
    std::string gb = Utf8ToGb18030(utf8);
    if (Gb18030ToUtf8(gb) != utf8)
        throw Failure{kExitUsage, std::string(what) + " 的参数不是有效的 UTF-8 文本"};
    return gb;
}

// A password to store: trimmed like the window's fields, at most 8 characters.
std::string NewPassword(const std::string& utf8, std::string_view option)
{
    const std::string trimmed(Trim(utf8));
    const std::string gb = ArgumentText(trimmed, option);
    std::size_t chars = 0;
    for (const char ch : trimmed)
        chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    if (chars > kMaxPasswordChars) {
        throw Failure{kExitUsage, std::string(option) + " 的密码不能超过 " +
                                      std::to_string(kMaxPasswordChars) + " 个字符"};
    }
    return gb;
}

void RefuseExistingUnlessForced(const ParsedArgs& args, const std::string& path)
{
    std::error_code ec;
    if (!args.Has("--force") && std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        throw Failure{kExitUsage, "文件“" + path + "”已存在；要覆盖它请加 --force"};
}

// The password step answered from the command line: the entry is --password; the question
// whether to enter the modify password is answered Yes exactly when an entry was given.
class ArgumentAsker : public PasswordAsker
{
public:
    ArgumentAsker(std::string entry, std::ostream& err) : entry_(std::move(entry)), err_(err) {}

    std::string AskPassword() override { return entry_; }
    bool AskWhetherToEnterModifyPassword() override { return !Trim(entry_).empty(); }
    void Tell(const std::string& message) override
    {
        err_ << Printable(Gb18030ToUtf8(message)) << '\n';
    }

private:
    std::string entry_;
    std::ostream& err_;
};

// A document read from a file, with its table laid out as the main window lays it out.
struct OpenedSurvey
{
    OpenedSurvey() { doc.Table = &table; }
    OpenedSurvey(const OpenedSurvey&) = delete;
    OpenedSurvey& operator=(const OpenedSurvey&) = delete;

    TSurveyDocument doc;
    TallyTable table;
};

// The header check, the password step and the file check of opening a document. Answers
// whether it opens with modify rights; raises Failure when it would not open.
bool CheckOpening(const std::string& path, const ParsedArgs& args, std::ostream& err,
                  std::string& storedOpen, std::string& storedModify)
{
    const std::string entry = ArgumentText(args.Value("--password").value_or(""), "--password");
    if (!ReadFilePasswords(path, storedOpen, storedModify))
        throw Failure{kExitNotSurvey, std::string(kNotSurveyMessage)};
    ArgumentAsker asker(entry, err);
    const PasswordStepResult step = RunPasswordStep(storedOpen, storedModify, asker);
    if (!step.GoOn)
        throw Failure{kExitWrongPassword, ""};
    if (!VerifySurveyFile(path, storedOpen, storedModify))
        throw Failure{kExitNotSurvey, std::string(kNotSurveyMessage)};
    return step.ModifyRights;
}

void OpenSurvey(const std::string& path, const ParsedArgs& args, std::ostream& err,
                OpenedSurvey& survey, bool count)
{
    std::string storedOpen;
    std::string storedModify;
    survey.doc.CanModify = CheckOpening(path, args, err, storedOpen, storedModify);
    LoadSurveyFile(path, storedOpen, storedModify, survey.doc);
    survey.table.SetCell(0, 0, std::string(kCornerText));
    LayOutTallyTable(survey.table, survey.doc.Candidates, survey.doc.Options, survey.doc.ColWidth,
                     survey.doc.RowHeight);
    if (count)
        CountBallots(survey.doc);
}

int Show(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    const std::string& path = args.positionals[0];
    OpenedSurvey survey;
    OpenSurvey(path, args, err, survey, true);
    const TSurveyDocument& doc = survey.doc;
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < survey.table.RowCount(); ++r) {
        auto& row = rows.emplace_back();
        for (int c = 0; c < survey.table.ColCount(); ++c)
            row.push_back(Gb18030ToUtf8(survey.table.Cell(c, r)));
    }
    out << "文件：" << Printable(path) << '\n'
        << "权限：" << (doc.CanModify ? "可修改" : "只读") << '\n'
        << "选票数：" << doc.Ballots.size() << '\n'
        << "列宽：" << doc.ColWidth << '\n'
        << "行高：" << doc.RowHeight << '\n'
        << '\n'
        << FormatAligned(rows);
    return kExitOk;
}

int Export(const ParsedArgs& args, std::ostream&, std::ostream& err)
{
    const std::string& outPath = args.positionals[1];
    RefuseExistingUnlessForced(args, outPath);
    OpenedSurvey survey;
    OpenSurvey(args.positionals[0], args, err, survey, true);
    WriteCsvFile(survey.table, outPath);
    return kExitOk;
}

int Verify(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    std::string storedOpen;
    std::string storedModify;
    const bool modifyRights =
        CheckOpening(args.positionals[0], args, err, storedOpen, storedModify);
    out << (modifyRights ? "可以打开（可修改）" : "可以打开（只读）") << '\n';
    return kExitOk;
}

int SaveAs(const ParsedArgs& args, std::ostream&, std::ostream& err)
{
    const std::string& newPath = args.positionals[1];
    RefuseExistingUnlessForced(args, newPath);
    const auto setOpen = args.Value("--set-open-password");
    const auto setModify = args.Value("--set-modify-password");
    const std::string newOpen = setOpen ? NewPassword(*setOpen, "--set-open-password") : "";
    const std::string newModify = setModify ? NewPassword(*setModify, "--set-modify-password") : "";

    OpenedSurvey survey;
    OpenSurvey(args.positionals[0], args, err, survey, false);
    TSurveyDocument& doc = survey.doc;
    if ((setOpen || setModify) && !doc.CanModify)
        throw Failure{kExitUsage,
                      "文档以只读方式打开，不能更改密码：请用 --password 给出修改权限密码"};
    if (setOpen)
        doc.OpenPassword = newOpen;
    if (setModify)
        doc.ModifyPassword = newModify;
    doc.FileName = newPath;
    SaveSurveyFile(doc);
    return kExitOk;
}

std::vector<std::string> NameArguments(const ParsedArgs& args, std::string_view option)
{
    std::vector<std::string> names;
    for (const std::string& value : args.Values(option))
        names.push_back(ArgumentText(value, option));
    return CollectNames(names);
}

int New(const ParsedArgs& args, std::ostream&, std::ostream&)
{
    const std::string& newPath = args.positionals[0];
    RefuseExistingUnlessForced(args, newPath);
    TSurveyDocument doc;
    doc.Candidates = NameArguments(args, "--candidate");
    doc.Options = NameArguments(args, "--option");
    if (const auto problem = CheckSurveyNames(doc.Candidates, doc.Options))
        throw Failure{kExitUsage, Gb18030ToUtf8(problem->message)};
    const std::string open =
        NewPassword(args.Value("--open-password").value_or(""), "--open-password");
    const std::string modify =
        NewPassword(args.Value("--modify-password").value_or(""), "--modify-password");

    std::vector<std::vector<std::int32_t>> ballots;
    if (const auto ballotsPath = args.Value("--ballots")) {
        try {
            ballots = ParseBallotLines(ReadWholeFile(*ballotsPath),
                                       static_cast<int>(doc.Candidates.size()),
                                       static_cast<int>(doc.Options.size()));
        } catch (const BallotLineError& e) {
            throw Failure{kExitUsage, "选票文件“" + *ballotsPath + "”第 " + std::to_string(e.line) +
                                          " 行有误：" + e.reason};
        }
    }

    ResetDocument(doc);
    doc.OpenPassword = open;
    doc.ModifyPassword = modify;
    doc.FileName = newPath;
    for (std::size_t i = 0; i < ballots.size(); ++i)
        doc.Ballots.push_back(FormatBallotRecord(static_cast<std::int32_t>(i + 1), ballots[i]));
    TallyTable table;
    table.SetCell(0, 0, std::string(kCornerText));
    LayOutTallyTable(table, doc.Candidates, doc.Options, doc.ColWidth, doc.RowHeight);
    doc.Table = &table;
    SaveSurveyFile(doc);
    return kExitOk;
}

int Run(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    const std::string_view name = args.command->name;
    if (name == "show")
        return Show(args, out, err);
    if (name == "export")
        return Export(args, out, err);
    if (name == "verify")
        return Verify(args, out, err);
    if (name == "save-as")
        return SaveAs(args, out, err);
    return New(args, out, err);
}

} // namespace

int RunCli(const std::vector<std::string>& argList, std::ostream& out, std::ostream& err)
{
    try {
        const ParsedArgs args = ParseArgs(argList);
        if (args.help) {
            out << (args.command ? std::string(args.command->usage) : ProgramUsage());
            return kExitOk;
        }
        return Run(args, out, err);
    } catch (const UsageError& e) {
        err << "tallyvox-cli: " << Printable(e.reason) << '\n'
            << (e.command ? std::string(e.command->usage) : ProgramUsage());
        return kExitUsage;
    } catch (const Failure& e) {
        if (!e.message.empty())
            err << Printable(e.message) << '\n';
        return e.code;
    } catch (const EFileError& e) {
        err << Printable(e.what()) << '\n';
        return kExitFileError;
    } catch (const Exception& e) {
        // Counting met a choice that is not a number, or the document changed under us.
        err << Printable(Gb18030ToUtf8(e.what())) << '\n';
        return kExitDamaged;
    } catch (const std::exception& e) {
        err << "tallyvox-cli: " << Printable(e.what()) << '\n';
        return kExitDamaged;
    }
}

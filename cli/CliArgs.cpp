/*
 * Holds the command table of tallyvox-cli and reads argument lists against it. commandSpecs gives
 * each command's positionals, accepted options and usage text. findCommand looks a command up by
 * name, and programUsage joins the usage texts into the program's help. parseArgs takes the first
 * argument as the command, sorts the rest into positionals and option values by that command's
 * OptionSpecs, and checks the positional count. It raises UsageError carrying the command whose
 * usage should be shown. ParsedArgs::value and values then read the collected options.
 */
#include "CliArgs.h"

#include <algorithm>

namespace {

// Specs shared by several commands: --password takes a value, and --force is a flag that takes
// none.
const OptionSpec kPassword{"--password"};
const OptionSpec kForce{"--force", false};

// The report's settings, which export takes too, so that its workbook counts as the report does.
std::vector<OptionSpec> withReportOptions(std::vector<OptionSpec> own)
{
    // Entries marked true, true take a value and may be repeated, as in --quota or --rule. All the
    // others take one value, given at most once.
    const std::vector<OptionSpec> report = {
        {"--title"},
        {"--sort"},
        {"--weights"},
        {"--quota", true, true},
        {"--issued"},
        {"--returned"},
        {"--rate", true, true},
        {"--exclude", true, true},
        {"--rule", true, true},
        {"--honours"},
        {"--expected"},
        {"--present"},
        {"--quorum"},
        {"--decide", true, true},
    };
    // Inserts before the last element, so own must not be empty. Every caller here passes kForce
    // last.
    own.insert(own.end() - 1, report.begin(), report.end()); // before --force
    return own;
}

} // namespace

const std::vector<CommandSpec>& commandSpecs()
{
    // Built once, on the first call. The order here is the order of commands in programUsage. The
    // trailing true on merge and scan sets lastRepeats, so IN.svy and IMAGE may be given several
    // times. On report, false, "--group" sets replacesFirst, so giving --group drops FILE from the
    // required positionals.
    static const std::vector<CommandSpec> commands = {
        {"show",
         {"FILE"},
         {kPassword},
         "用法：tallyvox-cli show FILE [--password TEXT]\n"
         "    显示调查文档的概况（文件、是否只读、选票数、列宽、行高）和统计表。\n"},
        {"export",
         {"FILE", "OUT"},
         withReportOptions({kPassword, {"--encoding"}, {"--valid-only", false}, kForce}),
         "用法：tallyvox-cli export FILE OUT.csv|OUT.xlsx [--encoding gb18030|utf-8]\n"
         "          [--valid-only] [报告的选项] [--password TEXT] [--force]\n"
         "    把统计表导出为 CSV 文件，或（OUT 以 .xlsx 结尾时）Excel 工作簿。\n"
         "    --encoding：CSV 的编码，gb18030（默认，与窗口程序的默认导出完全相同）\n"
         "    或 utf-8（带 BOM，供 LibreOffice、其他系统上的 Excel 和脚本使用）。\n"
         "    CSV 是全部选票的统计表；加 --valid-only 并给出 --quota 时，只统计有效票。\n"
         "    工作簿与报告一致：“统计表”（全部选票的票数）、“有效票”（有限额时）、“比率”\n"
         "    （各项占有效票的比率）、“得分与结论”（有比率、权重或规则时）、“废票”（有限额时）；\n"
         "    报告的选项（--sort、--weights、--quota、--rate、--exclude、--rule、--honours 等，\n"
         "    见 report --help）决定这些数字。OUT 已存在时需加 --force 才会覆盖。\n"},
        {"report",
         {"FILE", "OUT.pdf"},
         withReportOptions({kPassword, {"--group", true, true}, {"--min-group"}, kForce}),
         "用法：tallyvox-cli report FILE OUT.pdf [--password TEXT] [--title TEXT] [--sort OPTION]\n"
         "          [--weights W1,W2,...] [--quota OPTION=K]... [--issued N] [--returned N]\n"
         "          [--rate NAME=OPTION+OPTION]... [--exclude OPTION]... [--rule RULE]...\n"
         "          [--honours LIST] [--expected N] [--present N] [--quorum T]\n"
         "          [--decide top:K|rule:结论|honours]... [--force]\n"
         "       tallyvox-cli report --group NAME=FILE:WEIGHT... [--min-group N] [其余选项] "
         "OUT.pdf\n"
         "    把统计结果写成 PDF 报告（A4 纵向，嵌入字体）：标题、打印日期、票数，每个候选人\n"
         "    各投票项目的票数和占选票数的比率、未选、合计，得票分布图，签名栏。\n"
         "    --title：标题，默认为文档的文件名（不含扩展名）。\n"
         "    --sort：按某投票项目（名称或序号）的票数从高到低排列候选人，或写“综合得分”，\n"
         "    或写“姓氏笔画”（按姓名的笔画数排列）。\n"
         "    --weights：每个投票项目一个权重，如 1,0.8,0.6,0；报告加上“综合得分”和“名次”。\n"
         "    --quota：如 优秀=3：每张选票中该项目最多给 3 人，超出的选票为废票，不计入统计。\n"
         "    --issued、--returned：发出票数和收回票数。\n"
         "    --rate：比率，如 称职以上率=优秀+称职（可给多个）。\n"
         "    --exclude：不计入比率分母的项目，如 不了解（可给多个）。\n"
         "    --rule：结论规则，如 \"称职以上率<2/3:不称职\" 或 \"不称职>1/3:不称职\"；比较可用\n"
         "    < <= > >=，阈值可写 2/3、66.7% 或 0.5。\n"
         "    --honours：按名额评定，如 优秀:前3:综合得分 或 优秀:前15%:称职以上率；名额处\n"
         "    并列的人全部列出，不替您取舍。\n"
         "    --expected、--present：应到人数、实到人数；--quorum：参评率须达到的比例，如 2/3。\n"
         "    --decide：作为结论的结果（可给多个）：top:K（排序的前 K 名）、rule:结论（如\n"
         "    rule:不称职，给出该结论的规则）或 honours（--honours 的名单）；报告写出结论裕度，\n"
         "    即至少几张选票有误才可能改变这些结论。\n"
         "    --group：分组汇总，如 --group 领导=lead.svy:30 --group "
         "职工=staff.svy:70；各组文件的\n"
         "    候选人和投票项目必须相同，权重（百分数）之和必须为 100；--min-group：各组至少\n"
         "    有几张有效票才单独列出各组的数字（默认 5），否则只列合计。\n"
         "    OUT.pdf 已存在时需加 --force 才会覆盖。\n",
         false,
         "--group"},
        {"verify",
         {"FILE"},
         {kPassword},
         "用法：tallyvox-cli verify FILE [--password TEXT]\n"
         "    检查文件头、密码和整个文件；文档可以打开时退出码为 0。\n"},
        {"save-as",
         {"FILE", "NEW.svy"},
         {kPassword, {"--set-open-password"}, {"--set-modify-password"}, kForce},
         "用法：tallyvox-cli save-as FILE NEW.svy [--password TEXT]\n"
         "          [--set-open-password TEXT] [--set-modify-password TEXT] [--force]\n"
         "    读入 FILE 并另存为 NEW.svy（选票重新编号，密码不变，除非另行设置）。\n"
         "    更改密码需要修改权限；设置为空文本即取消该密码。NEW.svy 已存在时需加 --force。\n"},
        {"new",
         {"NEW.svy"},
         {{"--candidate", true, true},
          {"--option", true, true},
          {"--open-password"},
          {"--modify-password"},
          {"--ballots"},
          {"--clerk"},
          kForce},
         "用法：tallyvox-cli new NEW.svy --candidate NAME... --option NAME...\n"
         "          [--open-password TEXT] [--modify-password TEXT] [--ballots FILE]\n"
         "          [--clerk NAME] [--force]\n"
         "    新建调查文档。每个 --candidate 给出一个侯选人，每个 --option 给出一个投票项目\n"
         "    （1 到 200 个侯选人，2 到 50 个投票项目；名称中不能有“-”、引号或换行）。\n"
         "    --ballots FILE：每个非空行一张选票，依次为各侯选人的选择，用“-”连接，\n"
         "    如 2-0-1；0 表示未选，其余为投票项目的序号。NEW.svy 已存在时需加 --force。\n"
         "    --clerk：录入员的姓名，记入每张选票的记录（默认为系统的用户名）。\n"},
        {"merge",
         {"OUT.svy", "IN.svy"},
         {kPassword,
          kForce,
          {"--allow-same", false},
          {"--clerk"},
          {"--out-open-password"},
          {"--out-modify-password"}},
         "用法：tallyvox-cli merge OUT.svy IN.svy... [--password TEXT] [--force] [--allow-same]\n"
         "          [--out-open-password TEXT] [--out-modify-password TEXT] [--clerk NAME]\n"
         "    把几位录入员各自录入的调查文档合并为 OUT.svy：依次取各 IN.svy 的全部选票。\n"
         "    各文件的侯选人和投票项目必须与第一个文件完全相同（顺序也相同）。\n"
         "    OUT.svy 沿用第一个文件的密码和行高列宽；第一个文件须能以修改权限打开。\n"
         "    --password 用于每一个输入文件。OUT.svy 已存在时需加 --force。\n"
         "    同一个文件（或指向它的链接）不能给出两次；选票与另一输入完全相同，或已全部\n"
         "    按顺序出现在前面的文件中的输入，只在加 --allow-same 时合并。\n"
         "    --out-open-password、--out-modify-password：OUT.svy 的密码（不给则沿用第一个\n"
         "    文件的）；有输入文件设了密码而 OUT.svy 没有密码时会给出警告。\n"
         "    合并进来的每张选票的记录写明来自哪个文件、由谁（--clerk，默认为系统的用户名）\n"
         "    合并。\n",
         true},
        {"compare",
         {"A.svy", "B.svy"},
         {kPassword},
         "用法：tallyvox-cli compare A.svy B.svy [--password TEXT]\n"
         "    逐张比对同一叠选票的两份录入（按选票的位置），每处不同列出一行：\n"
         "    第 K 票 NAME：A=OPTION B=OPTION。两份一致时退出码为 0，不一致时为 6。\n"},
        {"recheck-plan",
         {"FILE"},
         withReportOptions({kPassword, {"--confidence"}, {"--seed"}, {"--pdf"}, kForce}),
         "用法：tallyvox-cli recheck-plan FILE [报告的选项] --confidence P [--seed N]\n"
         "          [--pdf OUT.pdf] [--password TEXT] [--force]\n"
         "    抽样复核的计划：由 --decide 给出的结论（不给报告的选项时用文档保存的报告设置）\n"
         "    算出结论裕度，再算出要抽取复核的选票张数：假如有裕度那么多张选票有误，抽出的\n"
         "    选票中至少有一张有误的把握不低于 P%（不放回抽样，超几何分布的精确值）。\n"
         "    --seed：抽签的种子（1 到 20 位数字）；不给时由系统的随机源产生并打印出来。\n"
         "    第 k 次抽签取文本“种子:k”的 SHA-256 值，作为无符号整数除以尚未抽出的选票数，\n"
         "    余数 i 即选出尚未抽出的选票中（按位置排）第 i+1 张；用别的工具也能照样重做。\n"
         "    列出要抽出的选票（抽出的次序、位置）；--pdf 另写一份可打印的抽取清单。\n"},
        {"trail",
         {"FILE"},
         {kPassword, {"--ballot"}, {"--clerks", false}},
         "用法：tallyvox-cli trail FILE [--ballot N] [--clerks] [--password TEXT]\n"
         "    列出每张选票（或第 N 张）的记录：由谁、在何时录入、从哪份扫描读入、核对或抽样\n"
         "    复核的结果、改正、从哪个文件合并；最后列出删除的选票。\n"
         "    --clerks：各录入员录入的选票数，核对和抽样复核发现的不一致，每千行差错率。\n"},
        {"forms",
         {"FILE", "OUT.pdf"},
         {{"--sheets"}, {"--first"}, {"--title"}, kPassword, kForce, {"--max-pages"}},
         "用法：tallyvox-cli forms FILE OUT.pdf --sheets N [--title TEXT]\n"
         "          [--password TEXT] [--force] [--max-pages P]\n"
         "    把调查的选票写成一个 PDF 文件，打印后填写，可由扫描读回：N 张（1 到 10000），\n"
         "    每张印一个随机编号（如“编号 K7Q2”），文件中的选票随机排列；编号记在调查旁的\n"
         "    FILE.tvc 中，以后不再使用，所以需要修改权限。标题默认是文档名。\n"
         "    一页放不下的选票接着印在后面几页上。\n"
         "    OUT.pdf 已存在时需加 --force 才会覆盖。写之前先说每张选票占几页、共几页；\n"
         "    共计超过 P 页（默认 100000）时不写，需加 --max-pages 放宽上限。\n"},
        {"scan",
         {"FILE", "IMAGE"},
         {{"--out"}, kPassword, {"--review-csv"}, kForce, {"--clerk"}},
         "用法：tallyvox-cli scan FILE IMAGE... --out OUT.svy [--password TEXT]\n"
         "          [--review-csv REVIEW.csv] [--force] [--clerk NAME]\n"
         "    读取扫描的选票（PNG、JPEG、TIFF、PDF 文件或文件夹），把每张读得确定的完整选票\n"
         "    按选票编号的次序添加到 FILE 的选票之后，写成 OUT.svy（需要修改权限）。\n"
         "    每张选票的编号、扫描文件和页记在 OUT.svy 旁的 OUT.svy.tvc 中：以前读入过的编号\n"
         "    在以后每次读入时都算“重复”。每张选票的记录写明由谁（--clerk，默认为系统的\n"
         "    用户名）从哪份扫描读入。\n"
         "    有疑问的选票不添加：每个疑问写入标准错误和 REVIEW.csv（UTF-8，带 BOM：\n"
         "    文件、页、选票、候选人、原因“多选”“模糊”“缺页”“重复”）。\n"
         "    全部添加时退出码为 0；有待核的选票或被拒绝的页面时为 7（OUT.svy 照样写出）。\n"
         "    OUT.svy 或 REVIEW.csv 已存在时需加 --force。\n",
         true},
    };
    return commands;
}

// A linear search by exact name. The pointer returned refers into the static table and stays valid
// for the program's life; the result is nullptr for an unknown name.
const CommandSpec* findCommand(std::string_view name)
{
    const auto& commands = commandSpecs();
    const auto it = std::find_if(commands.begin(), commands.end(),
                                 [name](const CommandSpec& c) { return c.name == name; });
    return it == commands.end() ? nullptr : &*it;
}

std::string programUsage()
{
    std::string usage = "用法：tallyvox-cli COMMAND [参数...]\n"
                        "不打开窗口而查看、导出、检查、另存、新建、合并和比对调查文档（.svy），\n"
                        "写出报告，打印选票，读取扫描的选票。\n\n"
                        "命令：\n";
    // Only the leading 用法： of each usage text is removed, so each command's first line sits under
    // 命令： with two spaces of indent. Continuation lines keep their own indentation.
    constexpr std::string_view kUsagePrefix = "用法：";
    for (const CommandSpec& command : commandSpecs()) {
        std::string_view text = command.usage;
        if (text.starts_with(kUsagePrefix))
            text.remove_prefix(kUsagePrefix.size());
        usage += "  ";
        usage += text;
    }
    usage += "\n每个命令都可加 --help 查看其用法；tallyvox-cli --version 显示版本号。\n"
             "退出码：0 成功；1 用法错误或输入被拒绝；2 不是调查文档；3 密码错误；\n"
             "        4 文件无法读写；5 文档已损坏，无法统计；6 比对的两份文件不一致；\n"
             "        7 扫描录入有待核的选票或被拒绝的页面；8 内存不足。\n";
    return usage;
}

// Returns the last value given. A map entry is only created just before a value is pushed, so
// back() never sees an empty list.
std::optional<std::string> ParsedArgs::value(std::string_view option) const
{
    const auto it = options.find(option);
    if (it == options.end())
        return std::nullopt;
    return it->second.back();
}

// Returns a copy of the values in the order given, or an empty list when the option is absent.
std::vector<std::string> ParsedArgs::values(std::string_view option) const
{
    const auto it = options.find(option);
    return it == options.end() ? std::vector<std::string>{} : it->second;
}

ParsedArgs parseArgs(const std::vector<std::string>& args)
{
    ParsedArgs parsed;
    // A null command means the error is shown with the program's usage rather than a command's.
    if (args.empty())
        throw UsageError{"缺少命令", nullptr};
    // Program-level --help and --version are recognised only as the first argument. After a
    // command, --help is handled in the loop below.
    if (args[0] == "--help" || args[0] == "-h") {
        parsed.help = true;
        return parsed;
    }
    if (args[0] == "--version") {
        parsed.version = true;
        return parsed;
    }
    parsed.command = findCommand(args[0]);
    if (!parsed.command)
        throw UsageError{"未知的命令“" + args[0] + "”", nullptr};
    const CommandSpec& command = *parsed.command;

    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Arguments not starting with "-", a lone "-", and everything after "--" are positionals.
        // So after "--", a file named like an option can be passed.
        if (optionsEnded || !arg.starts_with("-") || arg == "-") {
            parsed.positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Returns at once, before the positional count check, so "show --help" works without FILE.
        // Options seen before it have already been validated.
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
            return parsed;
        }
        // The name runs up to the first "=". For example, "--title=a=b" gives the name --title and
        // the value "a=b".
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Single-dash arguments such as "-x" are looked up like any other and reported as unknown
        // options.
        const auto known = std::find_if(command.options.begin(), command.options.end(),
                                        [&](const OptionSpec& o) { return o.name == name; });
        if (known == command.options.end())
            throw UsageError{"未知的选项“" + name + "”", &command};
        std::string value;
        // A flag written with "=value" is refused rather than having the value ignored.
        if (!known->takesValue) {
            if (equals != std::string::npos)
                throw UsageError{"选项“" + name + "”不带参数", &command};
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even when it starts with "-". For example,
            // "--password -x" sets the password to "-x".
            value = args[++i];
        } else {
            throw UsageError{"选项“" + name + "”缺少参数", &command};
        }
        auto& values = parsed.options[name];
        // The entry was just created by operator[], so values is empty here on an option's first
        // appearance.
        if (!values.empty() && !known->repeatable)
            throw UsageError{"选项“" + name + "”只能给出一次", &command};
        values.push_back(std::move(value));
    }
    const std::size_t given = parsed.positionals.size();
    // The bool from has() subtracts 0 or 1. For example, report with --group wants only OUT.pdf.
    const std::size_t wanted = command.positionals.size() - (!command.replacesFirst.empty() &&
                                                             parsed.has(command.replacesFirst));
    if (given < wanted)
        throw UsageError{"缺少参数", &command};
    // lastRepeats allows extra positionals but does not lower the minimum. Merge still needs
    // OUT.svy and at least one IN.svy.
    if (given > wanted && !command.lastRepeats)
        throw UsageError{"多余的参数", &command};
    return parsed;
}

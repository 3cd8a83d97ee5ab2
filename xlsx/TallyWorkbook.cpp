/*
 * Builds an xlsx workbook from a tally report with libxlsxwriter, one worksheet per part of the
 * report, in a temporary file. writeTallyWorkbook creates the temporary file, opens a
 * WorkbookWriter on it, calls the five sheet writers in the order the sheets appear, closes the
 * workbook, and only then reads the temporary file back and writes it to the destination. The
 * writer shares three cell formats created in its constructor. Report texts pass through utf8
 * before they are written, since libxlsxwriter takes UTF-8 strings.
 */
#include "TallyWorkbook.h"

#include "Charset.h"
#include "Errors.h"
#include "FileIo.h"
#include "TallyReport.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <xlsxwriter.h>

namespace {

// A temporary file that is removed again, whatever happens.
class TempFile
{
public:
    // mkstemp replaces XXXXXX with a unique suffix and creates the file, so the name cannot
    // collide; the descriptor is closed at once because libxlsxwriter opens the path itself.
    TempFile()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tallyvox-xlsx-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            throw FileError("Cannot create a temporary file in \"" +
                            std::filesystem::temp_directory_path().string() + "\".");
        ::close(fd);
        path_ = pattern;
    }
    // Runs on every exit from writeTallyWorkbook, including when a writer step throws.
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string utf8(const std::string& gb)
{
    return gb18030ToUtf8(gb);
}

// Width of a column in characters for the longest of its texts (a Chinese character counts two).
double columnWidth(const std::vector<std::string>& utf8Texts)
{
    // Starting at 8 means a column is never narrower than 8 + 2 = 10 characters; the cap makes 60
    // + 2 the widest.
    std::size_t widest = 8;
    for (const std::string& text : utf8Texts) {
        std::size_t width = 0;
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
            // The UTF-8 lead byte gives the sequence length, and any multibyte character counts as
            // two columns: "ab" plus two three-byte characters gives 2 + 2 + 2 = 6, so the minimum
            // 8 wins and the result is 10.
            const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
            width += length == 1 ? 1 : 2;
            i += length;
        }
        widest = std::max(widest, width);
    }
    return static_cast<double>(std::min<std::size_t>(widest, 60)) + 2;
}

class WorkbookWriter
{
public:
    // The three formats belong to the workbook and are released with it when it is closed.
    WorkbookWriter(const TallyReport& report, const std::string& path)
        : report_(report), workbook_(workbook_new(path.c_str()))
    {
        if (!workbook_)
            throw FileError("Cannot create file \"" + path + "\".");
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
        share_ = workbook_add_format(workbook_);
        format_set_num_format(share_, "0.0%");
        score_ = workbook_add_format(workbook_);
        format_set_num_format(score_, "0.0");
    }
    // Closes the workbook when a sheet writer throws before close is called; after close the
    // pointer is null and nothing happens here.
    ~WorkbookWriter()
    {
        if (workbook_)
            workbook_close(workbook_);
    }
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Every ballot read, valid or not, as the window's table counts them.
    void writeCounts()
    {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, "统计表");
        writeHeadings(sheet, {"统计表"}, {"合计"});
        for (std::size_t i = 0; i < report_.lines.size(); ++i) {
            const CandidateLine& line = report_.lines[i];
            // Row 0 is the heading row, so line i goes to row i + 1; column 0 holds the name and
            // the counts start in column 1.
            const auto row = static_cast<lxw_row_t>(i + 1);
            writeName(sheet, row, line);
            lxw_col_t col = 1;
            std::int64_t total = 0;
            for (const std::int64_t count : line.allCounts) {
                worksheet_write_number(sheet, row, col++, static_cast<double>(count), nullptr);
                total += count;
            }
            // 合计 is the sum of the line's allCounts, written in the column after the last option.
            worksheet_write_number(sheet, row, col, static_cast<double>(total), nullptr);
        }
    }

    // The valid ballots under the quota, as the report counts them.
    void writeValidCounts()
    {
        if (report_.settings.quotas.empty())
            return;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, "有效票");
        // The table starts below the settings paragraphs and a blank row, so every row here is
        // offset by top.
        const lxw_row_t top = writeSettings(sheet);
        writeHeadings(sheet, {"有效票"}, {"合计"}, top);
        for (std::size_t i = 0; i < report_.lines.size(); ++i) {
            const CandidateLine& line = report_.lines[i];
            const auto row = static_cast<lxw_row_t>(top + i + 1);
            writeName(sheet, row, line);
            lxw_col_t col = 1;
            for (const std::int64_t count : line.counts)
                worksheet_write_number(sheet, row, col++, static_cast<double>(count), nullptr);
            // This 合计 column is line.marked from the report, not a sum of the counts written
            // before it.
            worksheet_write_number(sheet, row, col, static_cast<double>(line.marked), nullptr);
        }
    }

    // Each option's share as the report gives it: of the valid ballots less those giving an
    // excluded option; a grouped report's combined shares.
    void writeShares()
    {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, "比率");
        const bool grouped = report_.grouped();
        writeHeadings(sheet, {"比率"},
                      grouped ? std::vector<std::string>{}
                              : std::vector<std::string>{"未选", "合计"});
        // A zero total leaves the cell empty instead of dividing by zero.
        const auto share = [&](lxw_row_t row, lxw_col_t col, std::int64_t count,
                               std::int64_t total) {
            if (total > 0) {
                worksheet_write_number(sheet, row, col,
                                       static_cast<double>(count) / static_cast<double>(total),
                                       share_);
            }
        };
        for (std::size_t i = 0; i < report_.lines.size(); ++i) {
            const CandidateLine& line = report_.lines[i];
            const auto row = static_cast<lxw_row_t>(i + 1);
            writeName(sheet, row, line);
            lxw_col_t col = 1;
            for (std::size_t j = 0; j < line.counts.size(); ++j, ++col) {
                // shares may be shorter than counts or hold empty entries; those cells stay blank,
                // but col still advances so each option keeps its column.
                if (j < line.shares.size() && line.shares[j])
                    worksheet_write_number(sheet, row, col, line.shares[j]->toDouble(), share_);
            }
            // A grouped report gets no 未选 or 合计 columns, matching the headings written above.
            if (grouped)
                continue;
            share(row, col++, line.unmarked, report_.valid);
            share(row, col, line.marked, report_.valid);
        }
        // Heading at row 0 and lines at rows 1 to n put the footer at n + 2, leaving row n + 1
        // blank.
        const auto footRow = static_cast<lxw_row_t>(report_.lines.size() + 2);
        worksheet_write_string(sheet, footRow, 0,
                               report_.settings.quotas.empty() ? "选票数" : "有效票数", bold_);
        worksheet_write_number(sheet, footRow, 1, static_cast<double>(report_.valid), nullptr);
    }

    // The rates, 综合得分 and 名次, the verdicts of the rules and the honour list, when the
    // report has any of them.
    void writeDecisions()
    {
        const ReportSettings& s = report_.settings;
        // The sheet is added only when at least one of its column groups would appear.
        if (s.rates.empty() && !report_.hasScore() && s.rules.empty() && !s.honours)
            return;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, "得分与结论");
        const lxw_row_t top = writeSettings(sheet);
        std::vector<std::string> headings = {"候选人"};
        for (const RateDefinition& rate : s.rates)
            headings.push_back(utf8(rate.name));
        if (report_.hasScore()) {
            headings.emplace_back("综合得分");
            headings.emplace_back("名次");
        }
        if (!s.rules.empty())
            headings.emplace_back("结论");
        if (s.honours)
            headings.push_back(utf8(s.honours->label));
        // Headings are built in the order the columns are filled below: rates, then 综合得分 and 名次,
        // then 结论, then the honour label.
        writeHeadingRow(sheet, top, headings);
        for (std::size_t i = 0; i < report_.lines.size(); ++i) {
            const CandidateLine& line = report_.lines[i];
            const auto row = static_cast<lxw_row_t>(top + i + 1);
            writeName(sheet, row, line);
            lxw_col_t col = 1;
            for (const std::optional<Fraction>& rate : line.rates) {
                if (rate)
                    worksheet_write_number(sheet, row, col, rate->toDouble(), share_);
                ++col;
            }
            if (report_.hasScore()) {
                if (line.scoreTenths) {
                    worksheet_write_number(sheet, row, col,
                                           static_cast<double>(*line.scoreTenths) / 10, score_);
                    worksheet_write_number(sheet, row, col + 1, line.rank, nullptr);
                }
                // Both score columns are skipped even when this line has no score, so later
                // columns stay under their headings.
                col += 2;
            }
            if (!s.rules.empty()) {
                std::string verdict;
                for (const std::string& flag : line.flags)
                    verdict += (verdict.empty() ? "" : "、") + utf8(flag);
                worksheet_write_string(sheet, row, col++, verdict.c_str(), nullptr);
            }
            // The column exists whenever the settings ask for an honour list, but marks are
            // written only when the report holds one.
            if (s.honours && report_.honours) {
                const auto in = [&](const std::vector<int>& list) {
                    return std::find(list.begin(), list.end(), line.candidate) != list.end();
                };
                // chosen is checked before tied, so a candidate in both lists is marked 是.
                const char* mark = in(report_.honours->chosen) ? "是"
                                   : in(report_.honours->tied) ? "并列待定"
                                                               : "";
                worksheet_write_string(sheet, row, col, mark, nullptr);
            }
        }
    }

    // The invalid ballots by their numbers, when a quota makes any ballot invalid.
    void writeInvalid()
    {
        if (report_.settings.quotas.empty())
            return;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, "废票");
        const lxw_row_t top = writeSettings(sheet);
        writeHeadingRow(sheet, top, {"废票编号", "选票编号"});
        // invalidPapers is read only up to its own size, so a shorter list leaves the remaining
        // second-column cells empty.
        for (std::size_t k = 0; k < report_.invalidNumbers.size(); ++k) {
            const auto row = static_cast<lxw_row_t>(top + k + 1);
            worksheet_write_number(sheet, row, 0, report_.invalidNumbers[k], nullptr);
            // The code of the sheet it was read from, so the paper can be pulled.
            if (k < report_.invalidPapers.size() && !report_.invalidPapers[k].empty())
                worksheet_write_string(sheet, row, 1, report_.invalidPapers[k].c_str(), nullptr);
        }
    }

    // Closes the workbook, which writes the file. Answers libxlsxwriter's error.
    lxw_error close()
    {
        // workbook_close also frees the workbook, so the pointer is cleared to keep the destructor
        // from closing it again.
        const lxw_error error = workbook_close(workbook_);
        workbook_ = nullptr;
        return error;
    }

private:
    // The report's settings, a paragraph to a row at the top of the sheet, then a blank row;
    // answers the row the table starts at.
    lxw_row_t writeSettings(lxw_worksheet* sheet)
    {
        lxw_row_t row = 0;
        // find(...) != 0 drops only a paragraph that starts with the given text; one where it is
        // absent or appears later is kept.
        for (const std::string& paragraph : reportIntroParagraphs(report_, {}))
            if (paragraph.find("\xB4\xF2\xD3\xA1\xC8\xD5\xC6\xDA") != 0) // not 打印日期
                worksheet_write_string(sheet, row++, 0, utf8(paragraph).c_str(), nullptr);
        // The + 1 leaves one blank row; with no paragraphs written the table starts at row 1.
        return row + 1;
    }

    void writeHeadings(lxw_worksheet* sheet, const std::vector<std::string>& corner,
                       const std::vector<std::string>& after, lxw_row_t top = 0)
    {
        std::vector<std::string> headings = corner;
        for (const std::string& option : report_.options)
            headings.push_back(utf8(option));
        headings.insert(headings.end(), after.begin(), after.end());
        writeHeadingRow(sheet, top, headings);
    }

    void writeHeadingRow(lxw_worksheet* sheet, lxw_row_t top,
                         const std::vector<std::string>& headings)
    {
        for (std::size_t c = 0; c < headings.size(); ++c) {
            worksheet_write_string(sheet, top, static_cast<lxw_col_t>(c), headings[c].c_str(),
                                   bold_);
            // Option and trailing columns are sized from their heading alone; column 0 is sized
            // below from the corner heading and every candidate name.
            if (c > 0) {
                worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                     columnWidth({headings[c]}), nullptr);
            }
        }
        std::vector<std::string> names = {headings.front()};
        for (const std::string& name : report_.candidates)
            names.push_back(utf8(name));
        worksheet_set_column(sheet, 0, 0, columnWidth(names), nullptr);
        // Freezing below the heading row and right of column 0 keeps headings and names visible
        // while scrolling.
        worksheet_freeze_panes(sheet, top + 1, 1);
    }

    void writeName(lxw_worksheet* sheet, lxw_row_t row, const CandidateLine& line)
    {
        // write_string: a text cell whatever it holds, so "=..." never becomes a formula.
        const std::string name = utf8(report_.candidates[static_cast<std::size_t>(line.candidate)]);
        worksheet_write_string(sheet, row, 0, name.c_str(), bold_);
    }

    const TallyReport& report_;
    lxw_workbook* workbook_;
    lxw_format* bold_ = nullptr;
    lxw_format* share_ = nullptr;
    lxw_format* score_ = nullptr;
};

} // namespace

void writeTallyWorkbook(const TallyReport& report, const std::string& path)
{
    // temp is declared before writer, so it is destroyed after it: the workbook is closed before
    // the temporary file is removed.
    const TempFile temp;
    WorkbookWriter writer(report, temp.path());
    writer.writeCounts();
    writer.writeValidCounts();
    writer.writeShares();
    writer.writeDecisions();
    writer.writeInvalid();
    // A failed close throws before the destination is touched, so nothing is written to path.
    if (const lxw_error error = writer.close(); error != LXW_NO_ERROR) {
        throw FileError("Cannot create file \"" + path + "\". " + lxw_strerror(error));
    }
    // Only after a successful close is the finished temporary file read whole and handed to
    // writeFileAtomically.
    writeFileAtomically(path, readWholeFile(temp.path()));
}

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
    std::size_t widest = 8;
    for (const std::string& text : utf8Texts) {
        std::size_t width = 0;
        for (std::size_t i = 0; i < text.size();) {
            const auto byte = static_cast<unsigned char>(text[i]);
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
    WorkbookWriter(const TallyReport& report, const std::string& path)
        : report_(report), workbook_(workbook_new(path.c_str()))
    {
        if (!workbook_)
            throw FileError("Cannot create file \"" + path + "\".");
        bold_ = workbook_add_format(workbook_);
        format_set_bold(bold_);
        share_ = workbook_add_format(workbook_);
        format_set_num_format(share_, "0.0%");
    }
    ~WorkbookWriter()
    {
        if (workbook_)
            workbook_close(workbook_);
    }
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    void writeCounts()
    {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, "统计表");
        writeHeadings(sheet, {"统计表"}, {"合计"});
        for (std::size_t i = 0; i < report_.lines.size(); ++i) {
            const CandidateLine& line = report_.lines[i];
            const auto row = static_cast<lxw_row_t>(i + 1);
            writeName(sheet, row, line);
            lxw_col_t col = 1;
            for (const std::int64_t count : line.counts)
                worksheet_write_number(sheet, row, col++, static_cast<double>(count), nullptr);
            worksheet_write_number(sheet, row, col, static_cast<double>(line.marked), nullptr);
        }
    }

    void writeShares()
    {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, "比率");
        writeHeadings(sheet, {"比率"}, {"未选", "合计"});
        const auto share = [&](lxw_row_t row, lxw_col_t col, std::int64_t count) {
            if (report_.valid > 0) {
                worksheet_write_number(
                    sheet, row, col,
                    static_cast<double>(count) / static_cast<double>(report_.valid), share_);
            }
        };
        for (std::size_t i = 0; i < report_.lines.size(); ++i) {
            const CandidateLine& line = report_.lines[i];
            const auto row = static_cast<lxw_row_t>(i + 1);
            writeName(sheet, row, line);
            lxw_col_t col = 1;
            for (const std::int64_t count : line.counts)
                share(row, col++, count);
            share(row, col++, line.unmarked);
            share(row, col, line.marked);
        }
        const auto footRow = static_cast<lxw_row_t>(report_.lines.size() + 2);
        worksheet_write_string(sheet, footRow, 0, "选票数", bold_);
        worksheet_write_number(sheet, footRow, 1, static_cast<double>(report_.valid), nullptr);
    }

    // Closes the workbook, which writes the file. Answers libxlsxwriter's error.
    lxw_error close()
    {
        const lxw_error error = workbook_close(workbook_);
        workbook_ = nullptr;
        return error;
    }

private:
    void writeHeadings(lxw_worksheet* sheet, const std::vector<std::string>& corner,
                       const std::vector<std::string>& after)
    {
        std::vector<std::string> headings = corner;
        for (const std::string& option : report_.options)
            headings.push_back(utf8(option));
        headings.insert(headings.end(), after.begin(), after.end());
        for (std::size_t c = 0; c < headings.size(); ++c) {
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), headings[c].c_str(), bold_);
            if (c > 0) {
                worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                     columnWidth({headings[c]}), nullptr);
            }
        }
        std::vector<std::string> names = {corner.front()};
        for (const std::string& name : report_.candidates)
            names.push_back(utf8(name));
        worksheet_set_column(sheet, 0, 0, columnWidth(names), nullptr);
        worksheet_freeze_panes(sheet, 1, 1);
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
};

} // namespace

void writeTallyWorkbook(const TallyReport& report, const std::string& path)
{
    const TempFile temp;
    WorkbookWriter writer(report, temp.path());
    writer.writeCounts();
    writer.writeShares();
    if (const lxw_error error = writer.close(); error != LXW_NO_ERROR) {
        throw FileError("Cannot create file \"" + path + "\". " + lxw_strerror(error));
    }
    writeFileAtomically(path, readWholeFile(temp.path()));
}

#pragma once

#include <string>

struct TallyReport;

// Writes an Excel workbook of the report, agreeing with the printed report: the sheet "统计表"
// as the main window shows the table (every ballot read; the option names along the bold heading
// row, the candidates down the bold heading column, a number for every count and the "合计");
// with a quota, "有效票" with the valid ballots only; "比率" with each option's share as the
// report gives it, "未选" and "合计"; with rates, weights, rules or an honour list, "得分与结论";
// with a quota, "废票" by number. The sheets beyond the first two name the report's settings at
// the top. Names are always text cells, even one that starts with "=". Replaces the file
// safely; raises FileError when it cannot be written.
void writeTallyWorkbook(const TallyReport& report, const std::string& path);

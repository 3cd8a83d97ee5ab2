#pragma once

#include <string>

struct TallyReport;

// Writes an Excel workbook of the report: the sheet "统计表" as the main window shows the table
// (the option names along the bold heading row, the candidates down the bold heading column, a
// number for every count and the "合计"), and the sheet "比率" with each option's share of the
// ballots, "未选" and "合计", as the printed report gives them. Names are always text cells,
// even one that starts with "=". Pass a report without a sort or a quota for the counts of the
// table. Replaces the file safely; raises FileError when it cannot be written.
void writeTallyWorkbook(const TallyReport& report, const std::string& path);

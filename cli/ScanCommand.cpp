/*
 * Reads scanned ballot images against a survey's sheets for the scan command. readScanFiles lists
 * the pages, reads them and refuses sheets the ledger already holds. It then counts the outcome
 * into a ScanSummary and reports every failure and doubt on err. The review CSV is built alongside
 * the messages and written only at the end. scanSummaryLine turns the summary into one line.
 */
#include "ScanCommand.h"

#include "Charset.h"
#include "Csv.h"
#include "FileIo.h"
#include "ScanJob.h"
#include "ScanLedger.h"
#include "ScanReview.h"
#include "SurveySession.h"
#include "SurveySheets.h"
#include "TextTable.h"

#include <atomic>
#include <ostream>

namespace {

// Quoted as the table export quotes, formulas kept as text.
std::string csvField(const std::string& text)
{
    std::string field;
    appendCsvCell(field, text);
    return field;
}

// Pages are counted from 1 here; refused pages are passed as index + 1.
std::string where(const std::string& file, int page)
{
    return "“" + printable(file) + "”第 " + std::to_string(page) + " 页";
}

} // namespace

ScanSummary readScanFiles(const SurveySession& session, const std::vector<std::string>& images,
                          const std::optional<std::string>& reviewCsv, std::ostream& err)
{
    const std::vector<std::string>& candidates = session.document().candidates;
    const omr::SurveySheets survey = omr::surveySheetsOf(session);
    const omr::PageList list = omr::listPages(images);
    // Never set, so the reading always runs to the end.
    const std::atomic<bool> cancel{false};
    omr::ScanOutcome outcome = omr::readScans(list.pages, survey, cancel);
    // A sheet read into the survey before, in any run, is not added again.
    omr::refuseSheetsInLedger(outcome, session);

    ScanSummary summary;
    summary.pages = static_cast<int>(list.pages.size());
    summary.sheets = static_cast<int>(outcome.sheets.size());
    summary.review = omr::doubtfulSheetCount(outcome);
    // The refused count covers both the pages the reader refused and the files that could not be
    // listed.
    summary.refused = omr::refusedPageCount(outcome) + static_cast<int>(list.failures.size());
    summary.ballots = omr::sureBallots(outcome);
    summary.facts = omr::scannedSheetFacts(outcome, omr::sheetsToAdd(outcome, {}));

    for (const omr::FileFailure& failure : list.failures)
        err << "“" << printable(failure.file) << "”：" << failure.reason << '\n';
    for (const omr::PageReading& page : outcome.pages)
        if (page.refused)
            err << where(page.source.file, page.source.index + 1) << "：" << page.reason << '\n';

    // A UTF-8 byte order mark, a header row, and CRLF at the end of every row.
    std::string csv = "\xEF\xBB\xBF文件,页,选票,候选人,原因\r\n";
    for (const omr::ReviewLine& line : omr::reviewLines(outcome)) {
        // A candidate index outside the list, such as -1, leaves the cell empty and keeps the
        // candidate out of the message.
        const std::string candidate =
            line.candidate >= 0 && line.candidate < static_cast<int>(candidates.size())
                ? gb18030ToUtf8(candidates[line.candidate])
                : "";
        const std::string reason = omr::doubtText(line.reason);
        // A page number of 0 leaves the page cell empty and keeps the file and page out of the
        // message.
        csv += csvField(line.file) + "," + (line.page > 0 ? std::to_string(line.page) : "") + "," +
               omr::sheetName(line.sheet) + "," + csvField(candidate) + "," + reason + "\r\n";
        err << (line.page > 0 ? where(line.file, line.page) + "，" : std::string()) << "选票 "
            << omr::sheetName(line.sheet);
        if (!candidate.empty())
            err << "，候选人“" << printable(candidate) << "”";
        err << "：" << reason;
        if (line.reason == omr::Doubt::MissingPage)
            err << "（第 " << line.missingPage << " 页没有扫描）";
        else if (line.reason == omr::Doubt::Blank)
            err << "（没有任何标记）";
        err << '\n';
    }
    for (const std::string& note : omr::scanNotes(outcome, survey))
        err << note << '\n';
    // The file is written only when asked for, after everything has been reported on err.
    if (reviewCsv)
        writeFileAtomically(*reviewCsv, csv);
    return summary;
}

std::string scanSummaryLine(const ScanSummary& summary)
{
    return "读取 " + std::to_string(summary.pages) + " 页，选票 " + std::to_string(summary.sheets) +
           " 张，添加 " + std::to_string(summary.ballots.size()) + " 张，待核 " +
           std::to_string(summary.review) + " 张，拒绝 " + std::to_string(summary.refused) + " 页";
}

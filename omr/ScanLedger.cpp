#include "ScanLedger.h"

#include "Errors.h"
#include "ScanReview.h"
#include "Sha256.h"
#include "SheetCode.h"
#include "SheetCodes.h"
#include "SurveySession.h"
#include "SurveySheets.h"

#include <map>

namespace omr {

std::vector<BallotFacts> scannedSheetFacts(const ScanOutcome& outcome,
                                           const std::vector<int>& sheets)
{
    std::map<std::string, std::string> hashes; // a file's hash, found once
    std::vector<BallotFacts> facts;
    for (const int index : sheets) {
        const SheetReading& sheet = outcome.sheets.at(static_cast<std::size_t>(index));
        const PageReading& page = outcome.pages.at(static_cast<std::size_t>(sheet.pages.front()));
        auto hash = hashes.find(page.source.file);
        if (hash == hashes.end()) {
            std::string text = "-"; // a file that cannot be read again: the page is still named
            try {
                text = toHex(sha256OfFile(page.source.file));
            } catch (const TallyError&) {
            }
            hash = hashes.emplace(page.source.file, text).first;
        }
        facts.push_back(
            {{kSheetFact, formatSheetFact({sheetFactLabel(sheet.sheet), page.source.index + 1,
                                           hash->second, page.source.file})}});
    }
    return facts;
}

SurveySheets surveySheetsOf(const SurveySession& session)
{
    const SurveyDocument& doc = session.document();
    SurveySheets survey = surveySheets(doc.candidates, doc.options);
    survey.identity = surveyIdentity(session).value_or("");
    return survey;
}

void refuseSheetsInLedger(ScanOutcome& outcome, const SurveySession& session,
                          const std::set<int>& alsoAdded)
{
    std::set<int> added = codedSheetsInLedger(session.ledger());
    added.insert(alsoAdded.begin(), alsoAdded.end());
    refuseSheetsAddedBefore(outcome, added);
}

std::vector<std::string> scanNotes(const ScanOutcome& outcome, const SurveySheets& survey)
{
    std::vector<std::string> notes;
    for (const SheetReading& sheet : outcome.sheets) {
        const bool repeatedSame =
            std::none_of(sheet.doubts.begin(), sheet.doubts.end(),
                         [](const SheetDoubt& d) { return d.reason == Doubt::CopiesDiffer; });
        if (sheet.repeatedPages > 0 && repeatedSame && !sheet.isIncompleteOrDuplicate())
            notes.push_back("选票 " + sheetName(sheet.sheet) + "：扫描了不止一次，各份读得相同，" +
                            "只添加一次");
    }
    if (survey.identity.empty()) {
        const bool coded =
            std::any_of(outcome.pages.begin(), outcome.pages.end(),
                        [](const PageReading& p) { return !p.refused && p.code.version >= 3; });
        if (coded)
            notes.push_back("本调查旁没有选票编号的记录（随调查保存的 .tvc 文件不在或不能用），"
                            "只按候选人和投票项目的名称认出本调查的选票");
    }
    return notes;
}

} // namespace omr

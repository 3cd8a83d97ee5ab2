/*
 * Turns a scan's outcome into what the survey keeps and tells of it. The sheet facts record, for
 * each sheet to be added, its label, the page of its first page within its file, and that file's
 * SHA-256. findScanFile later uses that hash to find the file again, at its kept path or below the
 * survey's folder. The rest read the session: surveySheetsOf gives the reader its layouts and
 * identity, refuseSheetsInLedger marks sheets already in the ledger, and scanNotes uses the
 * identity to tell whether coded sheets were told apart by names alone.
 */
#include "ScanLedger.h"

#include "Errors.h"
#include "ScanReview.h"
#include "Sha256.h"
#include "SheetCode.h"
#include "SheetCodes.h"
#include "SurveySession.h"
#include "SurveySheets.h"

#include <cctype>
#include <filesystem>
#include <map>

namespace omr {

std::vector<BallotFacts> scannedSheetFacts(const ScanOutcome& outcome,
                                           const std::vector<int>& sheets)
{
    // Keyed by file path, so a file holding many sheets is hashed once, however many of its pages
    // are added.
    std::map<std::string, std::string> hashes; // a file's hash, found once
    std::vector<BallotFacts> facts;
    for (const int index : sheets) {
        const SheetReading& sheet = outcome.sheets.at(static_cast<std::size_t>(index));
        // Only the sheet's first page, the lowest page number since assembly sorts them, names the
        // file and page; at() throws for an index outside the outcome.
        const PageReading& page = outcome.pages.at(static_cast<std::size_t>(sheet.pages.front()));
        auto hash = hashes.find(page.source.file);
        if (hash == hashes.end()) {
            // If hashing throws TallyError the "-" is still cached, so an unreadable file is not
            // tried again for later sheets.
            std::string text = "-"; // a file that cannot be read again: the page is still named
            try {
                text = toHex(sha256OfFile(page.source.file));
            } catch (const TallyError&) {
            }
            hash = hashes.emplace(page.source.file, text).first;
        }
        // The page is kept counting from 1, so the first page of a file is page 1.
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
    // With no identity this is empty, which scanNotes takes to mean coded sheets are recognised by
    // candidate and option names only.
    survey.identity = surveyIdentity(session).value_or("");
    return survey;
}

void refuseSheetsInLedger(ScanOutcome& outcome, const SurveySession& session,
                          const std::set<int>& alsoAdded)
{
    // A set, so a sheet both in the ledger and in alsoAdded is refused once.
    std::set<int> added = codedSheetsInLedger(session.ledger());
    added.insert(alsoAdded.begin(), alsoAdded.end());
    refuseSheetsAddedBefore(outcome, added);
}

std::vector<std::string> scanNotes(const ScanOutcome& outcome, const SurveySheets& survey)
{
    std::vector<std::string> notes;
    for (const SheetReading& sheet : outcome.sheets) {
        // Copies that read alike leave no CopiesDiffer doubt; any such doubt means the copies
        // differed and the sheet goes to a person instead.
        const bool repeatedSame =
            std::none_of(sheet.doubts.begin(), sheet.doubts.end(),
                         [](const SheetDoubt& d) { return d.reason == Doubt::CopiesDiffer; });
        // Noted only for sheets still to be added, not for ones missing a page, duplicated or
        // added before.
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

std::optional<std::string> findScanFile(const std::string& factText, const std::string& surveyPath)
{
    const std::optional<SheetFact> fact = parseSheetFact(factText);
    if (!fact)
        return std::nullopt;
    const auto sameContent = [&](const std::string& path) {
        try {
            // Any file that cannot be hashed counts as a different file rather than ending the
            // search.
            return toHex(sha256OfFile(path)) == fact->hash;
        } catch (const TallyError&) {
            return false;
        }
    };
    if (sameContent(fact->file))
        return fact->file;
    // Moved or renamed: look beside the survey, a few levels down, among files of the scan
    // kinds (a file's content is hashed only when its kind fits).
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::path(surveyPath).parent_path();
    // A bare file name has an empty parent, so the current directory is searched; the error_code
    // form reports failure through error instead of throwing.
    fs::recursive_directory_iterator it(folder.empty() ? fs::path(".") : folder,
                                        fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // depth 0 is the folder's own entries, so entries up to three folders below are looked at;
        // deeper ones are skipped and not descended into.
        if (it.depth() > 3) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(error))
            continue;
        std::string extension = it->path().extension().string();
        // Lowered so ".PNG" or ".Tif" match the kinds below.
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        static const std::set<std::string> kinds = {".png",  ".jpg", ".jpeg", ".tif",
                                                    ".tiff", ".pdf", ".bmp"};
        // The first file in iteration order with the kept hash is returned.
        if (kinds.count(extension) && sameContent(it->path().string()))
            return it->path().string();
    }
    return std::nullopt;
}

} // namespace omr

/*
 * Builds the reader's picture of a survey's sheets from its candidate and option names. The sheet
 * is laid out for the current layout version and again for each earlier code version down to the
 * oldest, skipping any version that cannot lay out these names. Each layout page becomes a
 * PageTemplate of corner markers, code areas, row bands and boxes in millimetres. pagesOf then
 * picks the templates for the version a page's code names, and parsePageCode reads such codes.
 */
#include "SurveySheets.h"

#include "SheetCode.h"
#include "SheetLayout.h"

namespace omr {
namespace {

RectMm toRect(const MmRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

std::vector<PageTemplate> templatesOf(const SheetLayout& layout)
{
    std::vector<PageTemplate> pages;
    for (const SheetPage& sheetPage : layout.pages) {
        PageTemplate page;
        page.widthMm = layout.pageWidth;
        page.heightMm = layout.pageHeight;
        // Four registration corners, taken in the order the layout stores them.
        for (int corner = 0; corner < 4; ++corner)
            page.registration[corner] = toRect(sheetPage.markers[corner]);
        for (const MmRect& code : sheetPage.codes)
            page.qrCodes.push_back(toRect(code));
        for (const SheetRow& row : sheetPage.rows) {
            const int candidate = static_cast<int>(row.candidate);
            page.candidates.push_back(candidate);
            page.rowBands.push_back(toRect(row.band));
            // Boxes are paired with columns by position; boxes or columns past the shorter of the
            // two are dropped.
            for (size_t i = 0; i < row.boxes.size() && i < sheetPage.columns.size(); ++i) {
                // The option is counted from 1 because choice 0 means no mark.
                page.boxes.push_back({candidate, static_cast<int>(sheetPage.columns[i].option) + 1,
                                      toRect(row.boxes[i])});
            }
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

} // namespace

std::optional<PageCode> parsePageCode(const std::string& text)
{
    const auto code = parseSheetCode(text);
    // Text that is not a sheet code gives nothing; otherwise its six fields are carried over as
    // they are.
    if (!code)
        return std::nullopt;
    return PageCode{code->version, code->fingerprint, code->sheet,
                    code->page,    code->pageCount,   code->identity};
}

const std::vector<PageTemplate>* SurveySheets::pagesOf(int wanted) const
{
    // The current version is checked first, then the earlier ones; a version never laid out, such
    // as one whose layout failed, gives nullptr.
    if (wanted == version)
        return &pages;
    for (const SheetVersion& v : earlier)
        if (v.version == wanted)
            return &v.pages;
    return nullptr;
}

SurveySheets surveySheets(const std::vector<std::string>& candidates,
                          const std::vector<std::string>& options)
{
    SurveySheets survey;
    survey.fingerprint = surveyFingerprint(candidates, options);
    survey.candidateCount = static_cast<int>(candidates.size());
    survey.optionCount = static_cast<int>(options.size());
    survey.version = kSheetLayoutVersion;
    survey.pages = templatesOf(layOutSheet(candidates, options));
    // Sheets printed before keep reading. A name that no page of an earlier layout could hold
    // was never printed with it.
    for (int version = kSheetLayoutVersion - 1; version >= kOldestSheetCodeVersion; --version) {
        try {
            survey.earlier.push_back(
                {version, templatesOf(layOutSheet(candidates, options, kA4Paper, version))});
        } catch (const SheetLayoutError&) {
        }
    }
    return survey;
}

} // namespace omr

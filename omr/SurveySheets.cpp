#include "SurveySheets.h"

#include "SheetCode.h"
#include "SheetLayout.h"

namespace omr {
namespace {

RectMm toRect(const MmRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

} // namespace

std::optional<PageCode> parsePageCode(const std::string& text)
{
    const auto code = parseSheetCode(text);
    if (!code)
        return std::nullopt;
    return PageCode{code->fingerprint, code->sheet, code->page, code->pageCount};
}

SurveySheets surveySheets(const std::vector<std::string>& candidates,
                          const std::vector<std::string>& options)
{
    SurveySheets survey;
    survey.fingerprint = surveyFingerprint(candidates, options);
    survey.candidateCount = static_cast<int>(candidates.size());
    survey.optionCount = static_cast<int>(options.size());
    const SheetLayout layout = layOutSheet(candidates, options);
    for (const SheetPage& sheetPage : layout.pages) {
        PageTemplate page;
        page.widthMm = layout.pageWidth;
        page.heightMm = layout.pageHeight;
        for (int corner = 0; corner < 4; ++corner)
            page.registration[corner] = toRect(sheetPage.markers[corner]);
        for (const MmRect& code : sheetPage.codes)
            page.qrCodes.push_back(toRect(code));
        for (const SheetRow& row : sheetPage.rows) {
            const int candidate = static_cast<int>(row.candidate);
            page.candidates.push_back(candidate);
            page.rowBands.push_back(toRect(row.band));
            for (size_t i = 0; i < row.boxes.size() && i < sheetPage.columns.size(); ++i) {
                page.boxes.push_back({candidate, static_cast<int>(sheetPage.columns[i].option) + 1,
                                      toRect(row.boxes[i])});
            }
        }
        survey.pages.push_back(std::move(page));
    }
    return survey;
}

} // namespace omr

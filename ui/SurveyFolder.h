#pragma once

#include <QString>

struct SurveyDocument;

// The folder of the survey's file; empty for a survey not saved yet.
QString surveyFolder(const SurveyDocument& doc);
// The survey's file name without its extension; "未命名" for a survey not saved yet.
QString surveyName(const SurveyDocument& doc);
// What an export or a print offers first: a file named after the survey with that extension, in
// the survey's folder ("年度评优.csv" beside "年度评优.svy"; "未命名.csv" when not saved yet).
QString fileBesideSurvey(const SurveyDocument& doc, const QString& extension);

// While it lives, Qt's print dialog offers to print to a PDF file in the survey's folder, named
// after the printer's document name: the dialog starts that file name in the current folder
// (when that lies in the user's home folder), so the current folder is the survey's meanwhile.
class PrintToFileFolder
{
public:
    explicit PrintToFileFolder(const SurveyDocument& doc);
    ~PrintToFileFolder();
    PrintToFileFolder(const PrintToFileFolder&) = delete;
    PrintToFileFolder& operator=(const PrintToFileFolder&) = delete;

private:
    QString previous_;
};

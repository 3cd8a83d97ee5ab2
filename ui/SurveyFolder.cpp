/*
 * Derives the paths an export or print offers from the survey's stored file name. An empty name
 * stands for an unsaved survey: no folder and the name "未命名". PrintToFileFolder saves the current
 * folder, switches to the survey's folder while it lives, and restores the saved one when
 * destroyed.
 */
#include "SurveyFolder.h"

#include "SurveyDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QFileInfo surveyFile(const SurveyDocument& doc)
{
    // QFile::decodeName turns the stored bytes into a QString with the local 8-bit file-name
    // encoding.
    return QFileInfo(QFile::decodeName(QByteArray::fromStdString(doc.fileName)));
}
} // namespace

QString surveyFolder(const SurveyDocument& doc)
{
    return doc.fileName.empty() ? QString() : surveyFile(doc).absolutePath();
}

QString surveyName(const SurveyDocument& doc)
{
    // completeBaseName drops only the last extension, so "a.b.svy" gives "a.b".
    return doc.fileName.empty() ? QStringLiteral("未命名") : surveyFile(doc).completeBaseName();
}

QString fileBesideSurvey(const SurveyDocument& doc, const QString& extension)
{
    const QString name = surveyName(doc) + QLatin1Char('.') + extension;
    const QString folder = surveyFolder(doc);
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

// The previous folder is saved even when the survey has no folder, so the destructor's restore is
// harmless then.
PrintToFileFolder::PrintToFileFolder(const SurveyDocument& doc) : previous_(QDir::currentPath())
{
    const QString folder = surveyFolder(doc);
    if (!folder.isEmpty())
        QDir::setCurrent(folder);
}

PrintToFileFolder::~PrintToFileFolder()
{
    QDir::setCurrent(previous_);
}

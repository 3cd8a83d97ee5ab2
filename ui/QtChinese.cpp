/*
 * Puts Qt's own texts and dates into Chinese. installQtChinese sets the default locale, loads Qt's
 * qtbase Chinese catalogue when it is found, and installs QtGapsTranslator after it to supply the
 * few texts in its fixed table. useChineseDates sets the time locale unless LC_ALL is set.
 */
#include "QtChinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

#include <cstring>

QString QtGapsTranslator::translate(const char* context, const char* sourceText,
                                    const char* disambiguation, int n) const
{
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    struct Gap
    {
        const char* context;
        const char* source;
        const char* text;
    };
    static const Gap gaps[] = {
        {"QAbstractFileIconProvider", "Folder", "文件夹"},
        {"QAbstractFileIconProvider", "File", "文件"},
        {"QAbstractFileIconProvider", "Drive", "驱动器"},
        {"QLocale", "%n byte(s)", "%n 字节"},
    };
    // An empty QString tells Qt that no translation was found, so the text falls through.
    if (!context || !sourceText)
        return {};
    // Both context and source must match byte for byte; disambiguation and n play no part in the
    // lookup.
    for (const Gap& gap : gaps)
        if (std::strcmp(context, gap.context) == 0 && std::strcmp(sourceText, gap.source) == 0)
            return QString::fromUtf8(gap.text);
    return {};
}

bool installQtChinese(QCoreApplication& app, QTranslator& catalogue, QtGapsTranslator& gaps)
{
    // The file dialog names file types in the default locale's words ("纯文本文档").
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const bool found =
        catalogue.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found)
        app.installTranslator(&catalogue);
    // Installed last, so asked first: it answers only the texts the catalogue lacks.
    app.installTranslator(&gaps);
    // The result reports only whether the catalogue loaded; the gaps translator is installed
    // either way.
    return found;
}

void useChineseDates()
{
    // LC_ALL, when set, overrides LC_TIME, so LC_TIME is set only when LC_ALL is empty.
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_TIME", "zh_CN.UTF-8");
}

/*
 * Finds the recovery folder under the generic data location and lists its files by name. It reads
 * one journal's document from a copy named copy.tmp, which is reopened and then removed before the
 * result is checked.
 */
#include "JournalFiles.h"

#include "RecoveryJournal.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString recoveryFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath("Tallyvox/recovery");
}

QStringList journalFiles()
{
    return QDir(recoveryFolder()).entryList(QDir::Files, QDir::Name);
}

JournalDocument journaled(const QString& name)
{
    const QString copy = QDir(recoveryFolder()).filePath("copy.tmp");
    // QFile::copy will not overwrite an existing file, so a copy.tmp left from an earlier call is
    // removed first.
    QFile::remove(copy);
    if (!QFile::copy(QDir(recoveryFolder()).filePath(name), copy))
        qFatal("journal not copied");
    std::optional<RecoveryJournal::Recovered> found =
        RecoveryJournal::reopen(QFile::encodeName(copy).toStdString());
    QFile::remove(copy);
    if (!found)
        qFatal("journal copy locked");
    return found->document;
}

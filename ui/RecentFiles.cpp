/*
 * Keeps the recent-file list under one settings key. files() cleans what it reads by dropping
 * empty entries and duplicates and keeping at most kMaxFiles. add and remove rework that cleaned
 * list, and store writes it back and syncs it to disk straight away.
 */
#include "RecentFiles.h"

#include <QFileInfo>
#include <QSettings>

namespace {

const QString kKey = QStringLiteral("recentFiles");

QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

RecentFiles::RecentFiles(QSettings& settings) : settings_(settings) {}

QStringList RecentFiles::files() const
{
    QStringList files = settings_.value(kKey).toStringList();
    files.removeAll(QString());
    // removeDuplicates keeps the first copy of each path, so the newest position of a file wins.
    files.removeDuplicates();
    return files.mid(0, kMaxFiles);
}

void RecentFiles::add(const QString& path)
{
    const QString file = absolute(path);
    QStringList list = files();
    list.removeAll(file);
    list.prepend(file);
    store(list.mid(0, kMaxFiles));
}

void RecentFiles::remove(const QString& path)
{
    QStringList list = files();
    list.removeAll(absolute(path));
    store(list);
}

void RecentFiles::store(const QStringList& files)
{
    settings_.setValue(kKey, files);
    settings_.sync();
}

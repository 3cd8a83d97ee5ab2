#pragma once

#include <QStringList>

class QSettings;

// The surveys opened or saved last, newest first, kept in the program's settings so that the
// "最近打开的文件" menu survives a restart.
class RecentFiles
{
public:
    static constexpr int kMaxFiles = 8;

    // Reads and writes the list in `settings`, which must outlive this object.
    explicit RecentFiles(QSettings& settings);

    QStringList files() const;
    // Puts the file (made absolute) first, dropping an older entry for it and the oldest beyond
    // kMaxFiles.
    void add(const QString& path);
    void remove(const QString& path);

private:
    void store(const QStringList& files);

    QSettings& settings_;
};

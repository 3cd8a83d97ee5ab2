#pragma once

#include <QTranslator>

class QCoreApplication;

// The texts Qt's own dialogs show that qtbase's Chinese catalogue (qt6-translations-l10n 6.4)
// leaves in English: the file dialog's "Folder", "File" and "Drive" in its type column and
// "%n byte(s)" in its size column.
class QtGapsTranslator : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

// Qt's own dialogs (file, print, page set-up, print preview, the buttons of message boxes)
// speak Chinese like the rest of the program: qtbase's Chinese catalogue, found where Qt keeps
// its translations, the gaps it leaves, and Chinese (China) as the default locale, in whose words
// the file dialog names the types of files. False when the catalogue was not found.
bool installQtChinese(QCoreApplication& app, QTranslator& catalogue, QtGapsTranslator& gaps);

// Before the application is made: Qt's dialogs write dates in the system's locale, so they are
// written in Chinese whatever locale the desktop runs in (LC_TIME only, which nothing but date
// formatting reads; an LC_ALL that is set decides everything and is left alone).
void useChineseDates();

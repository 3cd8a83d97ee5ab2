#include "Prompter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

std::optional<QString> RunFileDialog(QWidget* owner, const FileDialogOptions& options, bool saving)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(ToQtNameFilters(options.Filter));
    dialog.setDefaultSuffix(options.DefaultExt);
    if (!options.FileName.isEmpty())
        dialog.selectFile(options.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return WithDefaultExtension(dialog.selectedFiles().constFirst(), options.DefaultExt);
}
} // namespace

QStringList ToQtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        result << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    return result;
}

QString WithDefaultExtension(const QString& path, const QString& ext)
{
    if (ext.isEmpty() || path.isEmpty() || QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + ext;
}

void QtPrompter::Message(const QString& text, const QString& caption)
{
    ShowBox(owner_, QMessageBox::NoIcon, caption, text);
}

void QtPrompter::Error(const QString& text, const QString& caption)
{
    ShowBox(owner_, QMessageBox::Critical, caption, text);
}

void QtPrompter::Information(const QString& caption, const QString& text)
{
    ShowBox(owner_, QMessageBox::Information, caption, text);
}

bool QtPrompter::AskYesNo(const QString& text, bool yesIsDefault, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    owner_);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

Answer QtPrompter::AskYesNoCancel(const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner_);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> QtPrompter::OpenFileName(const FileDialogOptions& options)
{
    return RunFileDialog(owner_, options, false);
}

std::optional<QString> QtPrompter::SaveFileName(const FileDialogOptions& options)
{
    return RunFileDialog(owner_, options, true);
}

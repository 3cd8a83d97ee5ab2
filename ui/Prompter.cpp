/*
 * Answers Prompter's questions with Qt message boxes, an input dialog and a QFileDialog set up
 * here. Filters arrive as "description|pattern" pairs; toQtNameFilters turns them into Qt's
 * "description (patterns)" form, and filterIndexOf maps the name the dialog reports back to a pair
 * index. runFileDialog sets the starting filter and file or folder, keeps the default suffix in
 * step with the filter picked, and returns the paths with the final filter index.
 * runSingleFileDialog keeps the first path and adds the chosen filter's extension when the name
 * lacks one. Every box is parented to owner_, which may be null.
 */
#include "Prompter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

namespace {
void showBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    // exec blocks until the single OK button or the close box dismisses the box.
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

// Qt sizes the file list's columns for English: the Chinese dates ("2026/12/13 09:38") and
// types get the room they need, and the name takes what is left.
void fitDetailColumns(QFileDialog& dialog)
{
    // When the dialog has no tree view with this name, the columns are left as Qt sized them.
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    // Column 0 holds the name and takes the width the other columns leave over.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

struct FileDialogResult
{
    QStringList paths; // empty when cancelled
    int filterIndex = 0;
};

// Declared ahead because runFileDialog uses it before its definition.
QString chosenExtension(const FileDialogOptions& options, int chosen);

// The filter the dialog names: with their details hidden, Qt names a filter without its
// patterns ("Excel" for "Excel (*.xlsx)").
int filterIndexOf(const QStringList& filters, const QString& shown)
{
    // With filters {"Excel (*.xlsx)", "CSV (*.csv)"} and shown "CSV", the second entry starts with
    // "CSV (" and 1 is returned; a name that matches no entry falls back to 0.
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (filters[i] == shown || filters[i].startsWith(shown + QStringLiteral(" (")))
            return static_cast<int>(i);
    return 0;
}

FileDialogResult runFileDialog(QWidget* owner, const FileDialogOptions& options,
                               QFileDialog::FileMode mode)
{
    QFileDialog dialog(owner);
    // AnyFile is the save mode here; the other modes open existing files.
    dialog.setAcceptMode(mode == QFileDialog::AnyFile ? QFileDialog::AcceptSave
                                                      : QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = toQtNameFilters(options.filter);
    dialog.setNameFilters(filters);
    // Index 0 is the dialog's default already, and an index past the list is ignored.
    if (options.filterIndex > 0 && options.filterIndex < filters.size())
        dialog.selectNameFilter(filters[options.filterIndex]);
    // A name typed without an extension takes the chosen filter's, so that choosing the
    // workbook filter writes a workbook.
    dialog.setDefaultSuffix(chosenExtension(options, std::max(0, options.filterIndex)));
    // The lambda captures dialog, options and filters by reference; all of them live until exec
    // returns.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
        dialog.setDefaultSuffix(chosenExtension(options, filterIndexOf(filters, chosen)));
    });
    // A trailing "/" marks a folder to start in; any other non-empty name is preselected as a
    // file.
    if (options.fileName.endsWith(QLatin1Char('/')))
        dialog.setDirectory(options.fileName);
    else if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    fitDetailColumns(dialog);
    // A cancel returns an empty path list with filter index 0.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return {dialog.selectedFiles(), filterIndexOf(filters, dialog.selectedNameFilter())};
}

// A filter of one pattern "*.ext" gives its extension to a name typed without one.
QString chosenExtension(const FileDialogOptions& options, int chosen)
{
    const QStringList parts = options.filter.split(QLatin1Char('|'));
    // For "CSV|*.csv|Text|*.txt;*.log", chosen 0 reads "*.csv" and gives "csv"; chosen 1 reads
    // "*.txt;*.log", whose ";" marks several patterns, so defaultExt is used.
    if (2 * chosen + 1 < parts.size() && parts[2 * chosen + 1].startsWith(QStringLiteral("*.")) &&
        !parts[2 * chosen + 1].contains(QLatin1Char(';')))
        return parts[2 * chosen + 1].mid(2);
    return options.defaultExt;
}

std::optional<SaveChoice> runSingleFileDialog(QWidget* owner, const FileDialogOptions& options,
                                              QFileDialog::FileMode mode)
{
    const FileDialogResult result = runFileDialog(owner, options, mode);
    if (result.paths.isEmpty())
        return std::nullopt;
    // The extension is added here as well as through the dialog's default suffix;
    // withDefaultExtension leaves a name that already has a dot unchanged.
    return SaveChoice{withDefaultExtension(result.paths.constFirst(),
                                           chosenExtension(options, result.filterIndex)),
                      result.filterIndex};
}
} // namespace

QStringList toQtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // A trailing odd part without a pattern is dropped, and ";" becomes a space:
    // "Text|*.txt;*.log" gives "Text (*.txt *.log)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        result << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    return result;
}

QString withDefaultExtension(const QString& path, const QString& ext)
{
    // Any dot in the file name counts, so "v1.2" stays as it is, while dots in folder names are
    // not looked at.
    if (ext.isEmpty() || path.isEmpty() || QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QLatin1Char('.') + ext;
}

void QtPrompter::message(const QString& text, const QString& caption)
{
    showBox(owner_, QMessageBox::NoIcon, caption, text);
}

void QtPrompter::error(const QString& text, const QString& caption)
{
    showBox(owner_, QMessageBox::Critical, caption, text);
}

void QtPrompter::information(const QString& caption, const QString& text)
{
    showBox(owner_, QMessageBox::Information, caption, text);
}

bool QtPrompter::askYesNo(const QString& text, bool yesIsDefault, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    owner_);
    box.setDefaultButton(yesIsDefault ? QMessageBox::Yes : QMessageBox::No);
    // Escape and the close box both answer No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

Answer QtPrompter::askYesNoCancel(const QString& text, const QString& caption)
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

std::optional<int> QtPrompter::choose(const QString& text, const QStringList& choices,
                                      const QString& caption)
{
    // The box starts with no standard buttons; each choice is added with the accept role in the
    // order given.
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner_);
    std::vector<QPushButton*> buttons;
    for (const QString& choice : choices)
        buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
    if (!buttons.empty())
        box.setDefaultButton(buttons.front());
    box.exec();
    // clickedButton is not among the added buttons after Escape or the close box, so nothing is
    // returned then.
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    if (chosen == buttons.end())
        return std::nullopt;
    return static_cast<int>(chosen - buttons.begin());
}

std::optional<QString> QtPrompter::askText(const QString& caption, const QString& label,
                                           const QString& value)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(owner_, caption, label, QLineEdit::Normal, value, &ok);
    // ok stays false when the input dialog is cancelled.
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtPrompter::openFileName(const FileDialogOptions& options)
{
    const auto chosen = runSingleFileDialog(owner_, options, QFileDialog::ExistingFile);
    // Only the path is passed on; the filter index is dropped.
    return chosen ? std::optional<QString>(chosen->path) : std::nullopt;
}

std::optional<QString> QtPrompter::saveFileName(const FileDialogOptions& options)
{
    const auto chosen = runSingleFileDialog(owner_, options, QFileDialog::AnyFile);
    return chosen ? std::optional<QString>(chosen->path) : std::nullopt;
}

QStringList QtPrompter::openFileNames(const FileDialogOptions& options)
{
    // Several paths may come back; the list is empty when the dialog is cancelled.
    return runFileDialog(owner_, options, QFileDialog::ExistingFiles).paths;
}

std::optional<QString> QtPrompter::existingFolder(const QString& start)
{
    const QString chosen =
        QFileDialog::getExistingDirectory(owner_, QStringLiteral("选择文件夹"), start);
    // An empty string from the folder dialog means it was cancelled.
    return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen);
}

std::optional<SaveChoice> QtPrompter::saveFileChoice(const FileDialogOptions& options)
{
    return runSingleFileDialog(owner_, options, QFileDialog::AnyFile);
}

#pragma once

#include "Prompter.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QListWidget;
class QPushButton;

// "扫描录入": the scan files and folders to read, gathered from file and folder dialogs or
// dropped from a file manager. Every run starts with an empty list, so that a stack read once is
// not read again by accident.
class ScanSourcesDialog : public QDialog
{
    Q_OBJECT

public:
    // `files` are the file dialog's options, kept between runs (the last file chosen).
    ScanSourcesDialog(Prompter& prompter, FileDialogOptions& files, QWidget* parent = nullptr);

    // The chosen files and folders in the order added, or nothing when cancelled.
    std::optional<QStringList> ask();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void addFiles();
    void addFolder();
    void removeSelected();
    void add(const QStringList& paths);
    void updateButtons();

    Prompter& prompter_;
    FileDialogOptions& files_;
    QString lastFolder_;
    QListWidget* sourceList_;
    QPushButton* removeButton_;
    QPushButton* readButton_;
};

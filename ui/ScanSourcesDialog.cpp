/*
 * Collects the scan files and folders to read, then hands their paths back in the order they were
 * added. Each run of ask empties the list, runs the dialog modally and reads back the path stored
 * in each row. Paths come from addFiles (a file dialog that picks several files), from addFolder
 * (a folder dialog) or from a drop. All of them pass through add, which skips a path that is
 * already listed. updateButtons keeps the read button enabled only while the list has a row, and
 * the remove button only while a row is selected.
 */
#include "ScanSourcesDialog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

ScanSourcesDialog::ScanSourcesDialog(Prompter& prompter, FileDialogOptions& files, QWidget* parent)
    : QDialog(parent), prompter_(prompter), files_(files)
{
    setWindowTitle(QStringLiteral("扫描录入"));
    // Without this, Qt never calls dragEnterEvent or dropEvent for this dialog.
    setAcceptDrops(true);

    auto* intro = new QLabel(QStringLiteral("要读取的扫描文件和文件夹（PNG、JPEG、TIFF、PDF；"
                                            "文件夹中的这些文件都会读取）："),
                             this);
    intro->setWordWrap(true);
    sourceList_ = new QListWidget(this);
    sourceList_->setObjectName("sourceList");
    sourceList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sourceList_->setMinimumSize(420, 180);
    intro->setBuddy(sourceList_);

    auto* addFilesButton = new QPushButton(QStringLiteral("添加文件(&F)..."), this);
    addFilesButton->setObjectName("addFilesButton");
    auto* addFolderButton = new QPushButton(QStringLiteral("添加文件夹(&D)..."), this);
    addFolderButton->setObjectName("addFolderButton");
    removeButton_ = new QPushButton(QStringLiteral("移除(&R)"), this);
    removeButton_->setObjectName("removeButton");
    // These buttons must not turn into the default while they have focus, so Enter keeps reaching
    // the read button, which is the only default.
    for (QPushButton* button : {addFilesButton, addFolderButton, removeButton_})
        button->setAutoDefault(false);
    connect(addFilesButton, &QPushButton::clicked, this, &ScanSourcesDialog::addFiles);
    connect(addFolderButton, &QPushButton::clicked, this, &ScanSourcesDialog::addFolder);
    connect(removeButton_, &QPushButton::clicked, this, &ScanSourcesDialog::removeSelected);
    connect(sourceList_, &QListWidget::itemSelectionChanged, this,
            &ScanSourcesDialog::updateButtons);
    auto* side = new QVBoxLayout;
    side->addWidget(addFilesButton);
    side->addWidget(addFolderButton);
    side->addWidget(removeButton_);
    side->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(sourceList_, 1);
    middle->addLayout(side);

    readButton_ = new QPushButton(QStringLiteral("开始读取"), this);
    readButton_->setObjectName("readButton");
    readButton_->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setAutoDefault(false);
    connect(readButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(readButton_);
    buttons->addWidget(cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
}

std::optional<QStringList> ScanSourcesDialog::ask()
{
    // Starting empty means ask returns only what was chosen in this run, even when the same dialog
    // object is reused.
    sourceList_->clear();
    updateButtons();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList chosen;
    for (int row = 0; row < sourceList_->count(); ++row)
        chosen << sourceList_->item(row)->data(Qt::UserRole).toString();
    return chosen;
}

void ScanSourcesDialog::addFiles()
{
    const QStringList chosen = prompter_.openFileNames(files_);
    if (chosen.isEmpty())
        return;
    // The last chosen file is stored in the shared options, so the next file dialog opens beside
    // it. addFolder also uses its folder as a starting point.
    files_.fileName = chosen.constLast();
    add(chosen);
}

void ScanSourcesDialog::addFolder()
{
    // A folder picked earlier in this dialog takes precedence; otherwise the folder dialog opens
    // in the folder of the last chosen file.
    const QString start =
        !lastFolder_.isEmpty() ? lastFolder_ : QFileInfo(files_.fileName).absolutePath();
    const std::optional<QString> chosen = prompter_.existingFolder(start);
    if (!chosen)
        return;
    lastFolder_ = *chosen;
    add({*chosen});
}

void ScanSourcesDialog::removeSelected()
{
    // Deleting a QListWidgetItem also takes it out of its list. The selection then changes, but
    // the buttons are updated here anyway.
    qDeleteAll(sourceList_->selectedItems());
    updateButtons();
}

void ScanSourcesDialog::add(const QStringList& paths)
{
    for (const QString& path : paths) {
        // A file or folder listed twice would have its sheets read twice.
        bool listed = false;
        // The match is on the path text exactly as it was given.
        for (int row = 0; row < sourceList_->count() && !listed; ++row)
            listed = sourceList_->item(row)->data(Qt::UserRole).toString() == path;
        if (listed)
            continue;
        // Whether the path is a folder is decided once, when it is added, and only changes the
        // text that is shown.
        const bool folder = QFileInfo(path).isDir();
        auto* item = new QListWidgetItem(folder ? QStringLiteral("%1（文件夹）").arg(path) : path,
                                         sourceList_);
        item->setData(Qt::UserRole, path);
    }
    // Called once after the whole batch, so a drop of many paths updates the buttons only once.
    updateButtons();
}

void ScanSourcesDialog::updateButtons()
{
    readButton_->setEnabled(sourceList_->count() > 0);
    removeButton_->setEnabled(!sourceList_->selectedItems().isEmpty());
}

void ScanSourcesDialog::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepting only drags that carry URLs keeps plain text drops from showing a drop cursor.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ScanSourcesDialog::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // URLs that are not local files are dropped without any message; only local paths reach
        // add.
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    add(paths);
    event->acceptProposedAction();
}

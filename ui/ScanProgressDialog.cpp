/*
 * Runs omr::readScans on a worker thread while a modal dialog shows its progress. The worker
 * reports each step through queued calls, so label updates and the final done() run on the GUI
 * thread. cancel_ is the only dialog state the worker reads. run joins the thread before it
 * returns the outcome the worker filled.
 */
#include "ScanProgressDialog.h"

#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <thread>

ScanProgressDialog::ScanProgressDialog(QWidget* parent)
    : QDialog(parent), pagesLabel_(new QLabel(this)), sheetsLabel_(new QLabel(this)),
      doubtsLabel_(new QLabel(this)), progressBar_(new QProgressBar(this)),
      cancelButton_(new QPushButton("取消", this))
{
    setObjectName("scanProgressDialog");
    setWindowTitle("扫描录入");
    pagesLabel_->setObjectName("pagesLabel");
    sheetsLabel_->setObjectName("sheetsLabel");
    doubtsLabel_->setObjectName("doubtsLabel");
    progressBar_->setObjectName("progressBar");
    cancelButton_->setObjectName("cancelButton");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pagesLabel_);
    layout->addWidget(progressBar_);
    layout->addWidget(sheetsLabel_);
    layout->addWidget(doubtsLabel_);
    layout->addWidget(cancelButton_, 0, Qt::AlignRight);
    setMinimumWidth(360);
    connect(cancelButton_, &QPushButton::clicked, this, &ScanProgressDialog::reject);
}

std::optional<omr::ScanOutcome> ScanProgressDialog::run(const std::vector<omr::PageRef>& pages,
                                                        const omr::SurveySheets& survey)
{
    // Both flags are reset on each run, so a dialog reused after a cancelled scan starts fresh.
    cancel_ = false;
    finished_ = false;
    cancelButton_->setEnabled(true);
    cancelButton_->setText("取消");
    showProgress({0, static_cast<int>(pages.size()), 0, 0});

    omr::ScanOutcome outcome;
    // outcome, pages and survey are captured by reference; the join below keeps them alive until
    // the worker has ended.
    std::thread reader([&] {
        outcome = omr::readScans(pages, survey, cancel_, [this](const omr::ScanProgress& p) {
            QMetaObject::invokeMethod(
                this, [this, p] { showProgress(p); }, Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            this,
            [this] {
                finished_ = true;
                // The result is Rejected when Cancel was pressed, so run reports nothing even if
                // the reading had already completed.
                done(cancel_ ? QDialog::Rejected : QDialog::Accepted);
            },
            Qt::QueuedConnection);
    });
    // The dialog closes only once the reading has stopped.
    while (!finished_)
        exec();
    reader.join();
    // Either flag is enough: the reader may report that it stopped early, or Cancel may have
    // arrived after it had read every page.
    if (outcome.cancelled || cancel_)
        return std::nullopt;
    return outcome;
}

void ScanProgressDialog::reject()
{
    // While reading goes on, Esc, the close button and Cancel only raise the flag; the dialog
    // stays open until the worker's final queued call closes it.
    if (finished_) {
        QDialog::reject();
        return;
    }
    cancel_ = true;
    cancelButton_->setEnabled(false);
    cancelButton_->setText("正在取消…");
}

void ScanProgressDialog::showProgress(const omr::ScanProgress& progress)
{
    pagesLabel_->setText(
        QString("已读 %1 / %2 页").arg(progress.pagesRead).arg(progress.pagesTotal));
    // A range of at least 1 keeps an empty page list from turning the bar into Qt's busy
    // indicator, which is what a 0-to-0 range shows.
    progressBar_->setRange(0, std::max(1, progress.pagesTotal));
    progressBar_->setValue(progress.pagesRead);
    sheetsLabel_->setText(QString("选票：%1 张").arg(progress.sheets));
    doubtsLabel_->setText(QString("待核：%1 处").arg(progress.doubts));
}

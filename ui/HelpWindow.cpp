#include "HelpWindow.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tallyvox 帮助"));
    setWindowFlags(Qt::Window);
    setModal(false);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName("helpBrowser");
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    // Addresses outside the guide go to the system, which may or may not have a browser.
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (!url.isLocalFile() && !url.isRelative())
            QDesktopServices::openUrl(url);
    });

    auto* back = new QPushButton(QStringLiteral("后退"), this);
    back->setObjectName("backButton");
    back->setEnabled(false);
    auto* forward = new QPushButton(QStringLiteral("前进"), this);
    forward->setObjectName("forwardButton");
    forward->setEnabled(false);
    auto* home = new QPushButton(QStringLiteral("目录"), this);
    home->setObjectName("homeButton");
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName("closeButton");
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(home, &QPushButton::clicked, browser_, &QTextBrowser::home);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addWidget(home);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);
    resize(820, 640);
}

void HelpWindow::showPage(const QUrl& page)
{
    browser_->setSearchPaths({QFileInfo(page.toLocalFile()).absolutePath()});
    if (browser_->source() != page)
        browser_->setSource(page);
    show();
    raise();
    activateWindow();
}

/*
 * Shows the bundled local HTML guide in a QTextBrowser with back, forward, contents and close
 * buttons, and narrows any picture wider than the page to the page's width. Fitting runs when a
 * page is shown and, through an event filter on the browser's viewport, on each resize. Each
 * picture's natural size is read from its file once and cached by path. Setting image formats lays
 * the page out again and can resize the viewport, so fitPictures refuses to nest and repeats a
 * pass at most three times.
 */
#include "HelpWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tallyvox 帮助"));
    // A top-level window of its own that leaves the main window usable while the guide is open.
    setWindowFlags(Qt::Window);
    setModal(false);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName("helpBrowser");
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);
    // Addresses outside the guide go to the system, which may or may not have a browser.
    connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only an address that is neither a local file nor relative, such as an http link, is
        // handed to the desktop.
        if (!url.isLocalFile() && !url.isRelative())
            QDesktopServices::openUrl(url);
    });

    // A page shown, or the page's room changed: the pictures are fitted to it.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { fitPictures(); });
    // Resizes of the viewport reach eventFilter, which refits the pictures to the new width.
    browser_->viewport()->installEventFilter(this);

    auto* back = new QPushButton(QStringLiteral("后退"), this);
    back->setObjectName("backButton");
    // Back and forward start disabled and then follow the browser's backwardAvailable and
    // forwardAvailable signals.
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
    // Relative pictures and links resolve against the page's folder; this is set on every call.
    browser_->setSearchPaths({QFileInfo(page.toLocalFile()).absolutePath()});
    // The page is loaded only when it differs from the one shown, so showing the same page again
    // does not reload it.
    if (browser_->source() != page)
        browser_->setSource(page);
    show();
    raise();
    activateWindow();
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == browser_->viewport() && event->type() == QEvent::Resize)
        fitPictures();
    // The event always goes on to its normal handling; the filter only watches.
    return QDialog::eventFilter(watched, event);
}

// The name is resolved against the current page's address; anything that is not a local file
// answers an invalid size. Only valid sizes are cached, so an unreadable file is tried again on
// the next pass.
QSize HelpWindow::pictureSize(const QString& name)
{
    const QUrl url = browser_->source().resolved(QUrl(name));
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    const auto known = pictureSizes_.constFind(path);
    if (known != pictureSizes_.constEnd())
        return *known;
    const QSize size = QImageReader(path).size();
    if (size.isValid())
        pictureSizes_.insert(path, size);
    return size;
}

void HelpWindow::fitPictures()
{
    if (fitting_) {
        // The formats set below lay the page out again, which may resize the viewport (a scroll
        // bar comes or goes): fitted once more for the new room, a few times at most.
        refitWanted_ = true;
        return;
    }
    fitting_ = true;
    // Three passes at most, ending early when a pass left no resize behind.
    for (int round = 0; round < 3; ++round) {
        refitWanted_ = false;
        fitPicturesOnce();
        if (!refitWanted_)
            break;
    }
    fitting_ = false;
}

void HelpWindow::fitPicturesOnce()
{
    QTextDocument* doc = browser_->document();
    // The room inside the page's margins, less the picture's one-pixel border on either side.
    const int room =
        static_cast<int>(browser_->viewport()->width() - 2 * doc->documentMargin()) - 4;
    struct Fit
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    // Changes are gathered during the walk and applied after it, since setting a format while
    // iterating would alter the fragments being walked.
    std::vector<Fit> fits;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QSize natural = pictureSize(image.name());
            // Pictures of unknown size are left alone, as is every picture when there is no room
            // at all.
            if (natural.isEmpty() || room <= 0)
                continue;
            const int width = std::min(natural.width(), room);
            // Height keeps the proportion by integer division: 1600 x 900 in a room of 788 gives
            // 788 x 443 (709200 / 1600 = 443.25); a 300 x 200 picture keeps 300 x 200.
            const int height = natural.height() * width / natural.width();
            // A picture already at the wanted size gets no new format, so a pass that changes
            // nothing causes no layout and the loop ends.
            if (int(image.width()) == width && int(image.height()) == height)
                continue;
            image.setWidth(width);
            image.setHeight(height);
            fits.push_back({fragment.position(), fragment.length(), image});
        }
    }
    // Each fit selects its fragment's span and replaces that span's character format with the
    // resized image format.
    for (const Fit& fit : fits) {
        QTextCursor cursor(doc);
        cursor.setPosition(fit.position);
        cursor.setPosition(fit.position + fit.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(fit.format);
    }
}

#pragma once

#include <QDialog>
#include <QHash>
#include <QSize>
#include <QUrl>

class QTextBrowser;

// The user guide shown inside the program, for machines where the system has nothing to open
// it with: the bundled pages in a browser of their own, links and pictures working.
class HelpWindow : public QDialog
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the page (a local file) and brings the window to the front.
    void showPage(const QUrl& page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // QTextBrowser draws a picture at its own size whatever the page's style says: a picture
    // wider than the page is given the page's width (and its height in proportion), so nothing
    // is cut and no scroll bar runs sideways; a narrow one keeps its own size.
    void fitPictures();
    void fitPicturesOnce();
    // The size of the picture file the page names; empty when it cannot be read.
    QSize pictureSize(const QString& name);

    QTextBrowser* browser_;
    QHash<QString, QSize> pictureSizes_; // by file path
    bool fitting_ = false;
    bool refitWanted_ = false;
};

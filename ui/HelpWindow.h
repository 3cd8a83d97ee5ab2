#pragma once

#include <QDialog>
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

private:
    QTextBrowser* browser_;
};

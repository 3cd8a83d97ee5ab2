// The window program's part in the killed-while-keying test, run as a child process offscreen
// over the data folder that XDG_DATA_HOME names.
//
//   recovery_keying_child key SAVE_PATH STEP...
//     builds the main window and runs the steps through the window's own commands and the
//     ballot window's buttons, printing a line as each returns ("new", "added N", "deleted P",
//     "changed P", "passwords", "metrics", "saved"), then "ready", and waits to be killed.
//     Steps: new, add (the next ballot, KeyedSurvey's choices), delete:P, change:P (every
//     candidate option 1, confirmed), passwords:OPEN:MODIFY, metrics:WIDTH:HEIGHT, save (to
//     SAVE_PATH), stop:N (the next write to disk, the journal's in these scripts, stops after N
//     bytes, prints "stalled" and waits to be killed).
//   recovery_keying_child recover OUT_PATH [PASSWORD]
//     builds the main window as at start and offers what was left behind, printing each
//     question ("asked TEXT", CR LF written as \r\n) and answering Yes; a restored document is
//     saved to OUT_PATH with Save As ("restored"), else "nothing". Then "done".

#include "DurableWrite.h"
#include "Guard.h"
#include "KeyedSurvey.h"
#include "MainWindow.h"
#include "ModalAnswers.h"
#include "RecoveryJournal.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "TallyTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

[[noreturn]] void waitToBeKilled()
{
    for (;;)
        ::pause();
}

// Answers every question Yes and the save dialog with the path given; says what it was asked
// when told to.
class AnsweringPrompter : public Prompter
{
public:
    bool echo = false;
    QString savePath;

    void message(const QString& text, const QString&) override { say("message " + text); }
    void error(const QString& text, const QString&) override { say("error " + text); }
    void information(const QString&, const QString& text) override { say("message " + text); }
    bool askYesNo(const QString& text, bool, const QString&) override
    {
        if (echo)
            say("asked " + QString(text).replace("\r\n", "\\r\\n"));
        return true;
    }
    Answer askYesNoCancel(const QString& text, const QString&) override
    {
        say("unexpected " + text);
        return Answer::Cancel;
    }
    std::optional<QString> openFileName(const FileDialogOptions&) override { return {}; }
    std::optional<QString> saveFileName(const FileDialogOptions&) override { return savePath; }
    std::optional<SaveChoice> saveFileChoice(const FileDialogOptions&) override
    {
        return savePath.isEmpty() ? std::nullopt
                                  : std::optional<SaveChoice>(SaveChoice{savePath, 0});
    }
};

QString arg(const QString& step, int i)
{
    return step.section(':', i, i);
}

class Keying
{
public:
    Keying(MainWindow& window, ModalAnswers& answers) : window_(window), answers_(answers) {}

    void run(const QString& step)
    {
        if (step == "new")
            return newSurvey();
        if (step == "add")
            return inBallotWindow([this](QDialog& w) { add(w); });
        if (step.startsWith("delete:"))
            return inBallotWindow([&](QDialog& w) { remove(w, arg(step, 1).toInt()); });
        if (step.startsWith("change:"))
            return inBallotWindow([&](QDialog& w) { change(w, arg(step, 1).toInt()); });
        if (step.startsWith("passwords:"))
            return passwords(arg(step, 1), arg(step, 2));
        if (step.startsWith("metrics:"))
            return metrics(arg(step, 1).toInt(), arg(step, 2).toInt());
        if (step == "save") {
            action("saveAction")->trigger();
            return say("saved");
        }
        if (step.startsWith("stop:")) {
            DurableWriteTesting::setWriteFault(DurableWriteTesting::WriteFault{
                static_cast<std::size_t>(arg(step, 1).toInt()), 0, [] {
                    say("stalled");
                    waitToBeKilled();
                }});
            return;
        }
        say("unknown step " + step);
    }

private:
    QAction* action(const char* name) { return child<QAction>(window_, name); }

    void newSurvey()
    {
        answers_.push([](QDialog& dialog) {
            auto* candidates = child<QTableWidget>(dialog, "candidateGrid");
            auto* options = child<QTableWidget>(dialog, "optionGrid");
            int row = 0;
            for (const std::string& name : KeyedSurvey::kCandidates)
                candidates->setItem(row++, 0, new QTableWidgetItem(QString::fromStdString(name)));
            row = 0;
            for (const std::string& name : KeyedSurvey::kOptions)
                options->setItem(row++, 0, new QTableWidgetItem(QString::fromStdString(name)));
            QTest::mouseClick(child<QAbstractButton>(dialog, "createButton"), Qt::LeftButton);
        });
        action("newAction")->trigger();
        say("new");
    }

    void inBallotWindow(const std::function<void(QDialog&)>& steps)
    {
        answers_.push([steps](QDialog& window) {
            steps(window);
            QTest::mouseClick(child<QAbstractButton>(window, "closeButton"), Qt::LeftButton);
        });
        action("ballotsAction")->trigger();
    }

    static StringGrid* grid(QDialog& window) { return child<StringGrid>(window, "ballotGrid"); }

    static void clickCell(QDialog& window, int col, int row)
    {
        const PixelRect r = grid(window)->cellRect(col, row);
        QTest::mouseClick(grid(window)->viewport(), Qt::LeftButton, {},
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    }

    static void click(QDialog& window, const char* button)
    {
        QTest::mouseClick(child<QAbstractButton>(window, button), Qt::LeftButton);
    }

    static void goTo(QDialog& window, int position)
    {
        child<QLineEdit>(window, "goToEdit")->setText(QString::number(position));
        click(window, "goToButton");
    }

    void add(QDialog& window)
    {
        const int number = ballotNumber(window);
        const std::vector<std::int32_t> choices = KeyedSurvey::choices(number);
        for (int k = 1; k <= static_cast<int>(choices.size()); ++k)
            if (choices[k - 1] > 0)
                clickCell(window, choices[k - 1], k);
        click(window, "addButton");
        say(QStringLiteral("added %1").arg(number));
    }

    void remove(QDialog& window, int position)
    {
        goTo(window, position);
        click(window, "deleteButton");
        say(QStringLiteral("deleted %1").arg(position));
    }

    void change(QDialog& window, int position)
    {
        goTo(window, position);
        const TallyTable& cells = *grid(window)->model();
        const std::vector<std::int32_t> wanted = KeyedSurvey::changedChoices();
        for (int k = 1; k <= static_cast<int>(wanted.size()); ++k)
            if (cells.cell(wanted[k - 1], k).empty())
                clickCell(window, wanted[k - 1], k);
        click(window, "confirmButton");
        say(QStringLiteral("changed %1").arg(position));
    }

    // The number the ballot being keyed will have: its position, the count plus one.
    static int ballotNumber(QDialog& window)
    {
        auto* status = child<QLabel>(window, "statusLabel");
        // " 已添加 N 票，当前位置：P"
        return status->text().section(QStringLiteral("："), 1, 1).toInt();
    }

    void passwords(const QString& open, const QString& modify)
    {
        answers_.push([=](QDialog& dialog) {
            child<QLineEdit>(dialog, "openEdit")->insert(open);
            child<QLineEdit>(dialog, "openAgainEdit")->insert(open);
            child<QLineEdit>(dialog, "modifyEdit")->insert(modify);
            child<QLineEdit>(dialog, "modifyAgainEdit")->insert(modify);
            QTest::mouseClick(child<QAbstractButton>(dialog, "okButton"), Qt::LeftButton);
        });
        action("passwordsAction")->trigger();
        say("passwords");
    }

    void metrics(int width, int height)
    {
        answers_.push([=](QDialog& dialog) {
            child<QSpinBox>(dialog, "colWidthEdit")->setValue(width);
            child<QSpinBox>(dialog, "rowHeightEdit")->setValue(height);
            QTest::mouseClick(child<QAbstractButton>(dialog, "okButton"), Qt::LeftButton);
        });
        action("gridMetricsAction")->trigger();
        say("metrics");
    }

    MainWindow& window_;
    ModalAnswers& answers_;
};

} // namespace

int main(int argc, char** argv)
{
    TallyApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || (args[1] != "key" && args[1] != "recover")) {
        std::fprintf(stderr, "usage: %s key SAVE_PATH STEP... | recover OUT_PATH [PASSWORD]\n",
                     argv[0]);
        return 2;
    }
    AnsweringPrompter prompter;
    prompter.savePath = args[2];
    app.setPrompter(&prompter);
    ModalAnswers answers;
    SurveySession session{recoveryJournalFolder()};
    MainWindow window(session, prompter);
    window.show();

    if (args[1] == "key") {
        Keying keying(window, answers);
        for (const QString& step : args.mid(3))
            keying.run(step);
        say("ready");
        waitToBeKilled();
    }

    prompter.echo = true;
    if (args.size() > 3) { // the password a protected journal asks for
        const QString password = args[3];
        answers.push([password](QDialog& prompt) {
            child<QLineEdit>(prompt, "passwordEdit")->insert(password);
            prompt.accept();
        });
    }
    if (window.offerRecovery()) {
        say("restored");
        child<QAction>(window, "saveAsAction")->trigger();
    } else {
        say("nothing");
    }
    say("done");
    app.setPrompter(nullptr);
    return 0;
}

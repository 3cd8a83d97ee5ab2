/*
 * Tests the prompters both ways they are built. QtPrompter is checked against real modal dialogs:
 * each test queues a zero-delay timer that inspects and closes the dialog, then makes the blocking
 * call. ScriptedPrompter is checked as a queue of answers scripted beforehand that records every
 * question it gets. The pure helpers are checked too: one turns a pipe-separated filter string
 * into Qt name filters, the other adds a default extension. The timer must be queued before the
 * call, since the call only returns once its dialog is closed.
 */
#include "Prompter.h"

#include "QtChinese.h"
#include "ScriptedPrompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>

#include <functional>

namespace {
// Runs inspect on the message box once it is showing, then presses key on it.
void whenBoxShows(const std::function<void(QMessageBox&)>& inspect, Qt::Key key)
{
    // The zero-delay timer fires only once the blocking call has entered the dialog's modal loop,
    // so activeModalWidget is the box by then; if it is not, QVERIFY fails the test and returns
    // from the lambda before inspect runs.
    QTimer::singleShot(0, [inspect, key] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        inspect(*box);
        QTest::keyClick(box, key);
    });
}
} // namespace

class PrompterTest : public QObject
{
    Q_OBJECT

private slots:
    // Descriptions and patterns alternate. Semicolons between patterns become spaces, so
    // "A|*.a;*.b|B|*.c" gives "A (*.a *.b)" and "B (*.c)". A description that already shows a
    // pattern still gets Qt's suffix, and a last description with no patterns is dropped.
    void filtersAndDefaultExtension_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("qtFilters");
        QTest::newRow("one pair") << "逗号分隔（*.CSV）|*.csv"
                                  << QStringList{"逗号分隔（*.CSV） (*.csv)"};
        QTest::newRow("two pairs, several patterns")
            << "A|*.a;*.b|B|*.c" << QStringList{"A (*.a *.b)", "B (*.c)"};
        QTest::newRow("dangling description") << "A|*.a|B" << QStringList{"A (*.a)"};
    }
    void filtersAndDefaultExtension()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, qtFilters);
        QCOMPARE(toQtNameFilters(filter), qtFilters);
    }

    void defaultExtensionOnlyForNamesWithout()
    {
        // The extension is added only when the file name itself has none: the dot in "/tmp.d"
        // belongs to a folder and does not count, and an empty extension leaves any name as it is.
        QCOMPARE(withDefaultExtension("/tmp/a", "svy"), QString("/tmp/a.svy"));
        QCOMPARE(withDefaultExtension("/tmp/a.txt", "svy"), QString("/tmp/a.txt"));
        QCOMPARE(withDefaultExtension("/tmp.d/a", "svy"), QString("/tmp.d/a.svy"));
        QCOMPARE(withDefaultExtension("/tmp/a", ""), QString("/tmp/a"));
    }

    // Escape never answers Yes: it is No in a Yes/No question and Cancel in the save question.
    void messageBoxesHaveTheirIconsButtonsAndEscape()
    {
        QtPrompter prompter;
        whenBoxShows(
            [](QMessageBox& box) {
                QCOMPARE(box.icon(), QMessageBox::Question);
                QCOMPARE(box.windowTitle(), QString("Tallyvox"));
                // With yesIsDefault false the default button is No, so Enter would answer No as
                // well.
                QCOMPARE(box.defaultButton(), box.button(QMessageBox::No));
            },
            Qt::Key_Escape);
        QVERIFY(!prompter.askYesNo("q?", false));

        whenBoxShows([](QMessageBox& box) { QCOMPARE(box.icon(), QMessageBox::Question); },
                     Qt::Key_Enter);
        // Enter presses the default button, which is Yes when yesIsDefault is true.
        QVERIFY(prompter.askYesNo("q?", true));

        whenBoxShows(
            [](QMessageBox& box) {
                QCOMPARE(box.standardButtons(),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            },
            Qt::Key_Escape);
        QCOMPARE(prompter.askYesNoCancel("save?"), Answer::Cancel);

        whenBoxShows(
            [](QMessageBox& box) {
                QCOMPARE(box.icon(), QMessageBox::NoIcon);
                QCOMPARE(box.standardButtons(), QMessageBox::Ok);
                QCOMPARE(box.text(), QString("侯选人名单不能为空！"));
            },
            Qt::Key_Enter);
        // A plain message has no icon and only Ok, and shows its text unchanged.
        prompter.message("侯选人名单不能为空！");

        whenBoxShows([](QMessageBox& box) { QCOMPARE(box.icon(), QMessageBox::Critical); },
                     Qt::Key_Enter);
        // An error is the same box with the Critical icon.
        prompter.error("bad");
    }

    // The dialog for several files lets several existing files be chosen, and answers nothing
    // when cancelled.
    void openFileNamesTakesSeveralFiles()
    {
        QTemporaryDir dir;
        // The file must exist, because the dialog is in ExistingFiles mode.
        QFile file(dir.filePath("a.svy"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QtPrompter prompter;
        const FileDialogOptions options{"F|*.svy", "svy", dir.filePath("a.svy")};
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
            static_cast<QDialog*>(dialog)->accept(); // as its Open button does
        });
        // Accepting the dialog untouched returns the file named in the options, which it starts
        // with selected.
        QCOMPARE(prompter.openFileNames(options), QStringList{dir.filePath("a.svy")});

        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->reject();
        });
        // Cancelling gives an empty list, not an error.
        QCOMPARE(prompter.openFileNames(options), QStringList());

        ScriptedPrompter scripted;
        scripted.answerOpenFiles({"/tmp/a.svy", "/tmp/b.svy"});
        // Scripted answers are used in the order given: the first call gets both paths, the second
        // the empty list.
        scripted.answerOpenFiles({});
        QCOMPARE(scripted.openFileNames(options), (QStringList{"/tmp/a.svy", "/tmp/b.svy"}));
        QCOMPARE(scripted.openFileNames(options), QStringList());
        QCOMPARE(scripted.lastAsked().kind, ScriptedPrompter::Kind::OpenFiles);
    }

    // The filter chosen in the dialog is told (Qt names it without its patterns), and a name
    // typed without an extension takes that filter's: the workbook filter gives a workbook.
    void aBareNameTakesTheChosenFiltersExtension()
    {
        QTemporaryDir dir;
        QtPrompter prompter;
        // Two filters share *.csv, so the extension alone cannot tell which one was chosen;
        // filterIndex 2 preselects the third pair, Excel.
        FileDialogOptions options{"CSV|*.csv|CSV UTF-8|*.csv|Excel|*.xlsx", "csv",
                                  dir.filePath("result")};
        options.filterIndex = 2; // the workbook, as chosen the last time
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            static_cast<QDialog*>(dialog)->accept();
        });
        const auto chosen = prompter.saveFileChoice(options);
        QVERIFY(chosen);
        QCOMPARE(chosen->filterIndex, 2);
        // The bare name "result" takes the chosen filter's extension, giving result.xlsx rather
        // than the csv default.
        QCOMPARE(chosen->path, dir.filePath("result.xlsx"));
    }

    // Qt's own dialogs speak Chinese once the program's translations are in: qtbase's catalogue
    // (the labels) and the texts it lacks (a folder's type in the file dialog).
    void qtsOwnDialogsSpeakChinese()
    {
        // The default locale and both translators are put back at the end, so the tests that
        // follow see Qt's untranslated texts.
        const QLocale before;
        QTranslator catalogue;
        QtGapsTranslator gaps;
        QVERIFY2(installQtChinese(*qApp, catalogue, gaps), "qtbase's Chinese catalogue not found");
        QTemporaryDir dir;
        // A subfolder and a plain text file give the model one row of each type to check.
        QVERIFY(QDir(dir.path()).mkpath("sub/inner"));
        const QString sub = dir.filePath("sub");
        QFile notes(sub + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("x\n");
        notes.close();
        QTimer::singleShot(0, [sub] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // A name ending in "/" starts the dialog in that folder.
            QCOMPARE(dialog->directory().absolutePath(), sub);
            QCOMPARE(dialog->findChild<QLabel*>("lookInLabel")->text(), QString("查找范围："));
            // The dates and types get the room they need.
            QHeaderView* header = dialog->findChild<QTreeView*>("treeView")->header();
            // Column 3 is the modification date, as its header text below shows.
            QCOMPARE(header->sectionResizeMode(3), QHeaderView::ResizeToContents);
            auto* model = dialog->findChild<QFileSystemModel*>();
            QVERIFY(model);
            // QTRY_COMPARE polls because QFileSystemModel fills in its rows asynchronously; column
            // 2 is the type.
            QTRY_COMPARE(model->index(sub + "/inner", 2).data().toString(), QString("文件夹"));
            QCOMPARE(model->index(sub + "/notes.txt", 2).data().toString(), QString("纯文本文档"));
            QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QString("修改日期"));
            dialog->reject();
        });
        QtPrompter prompter;
        // A rejected single-file dialog answers nullopt.
        QCOMPARE(prompter.openFileName({"F|*.svy", "svy", sub + "/"}), std::nullopt);
        // Labels of the platform theme, such as the message box buttons, come from the same
        // catalogue.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString("是(&Y)"));
        QCoreApplication::removeTranslator(&gaps);
        QCoreApplication::removeTranslator(&catalogue);
        QLocale::setDefault(before);
    }

    void scriptedPrompterAnswersInOrderAndRecords()
    {
        // Each call must match the next scripted kind in order: a save question, then a save file,
        // then a message.
        ScriptedPrompter prompter;
        prompter.answerYesNoCancel(Answer::No);
        prompter.answerSaveFile(QString("/tmp/x.svy"));
        prompter.expectMessage();
        QCOMPARE(prompter.askYesNoCancel("save?"), Answer::No);
        QCOMPARE(prompter.saveFileName({"F|*.svy", "svy", {}}),
                 std::optional<QString>("/tmp/x.svy"));
        prompter.message("done", "Cap");
        QVERIFY(prompter.finished());
        // asked records every question, the message included, with its file options, caption and
        // text.
        QCOMPARE(prompter.asked().size(), size_t(3));
        QCOMPARE(prompter.asked()[1].file.defaultExt, QString("svy"));
        QCOMPARE(prompter.lastAsked().caption, QString("Cap"));
        QCOMPARE(prompter.lastAsked().text, QString("done"));
    }

    // An unexpected question fails the test and is answered in the safest way.
    void scriptedPrompterFailsOnTheUnexpected()
    {
        ScriptedPrompter prompter;
        prompter.answerYesNo(true);
        QEXPECT_FAIL("", "a save question where a Yes/No question was scripted", Continue);
        // A save question meets a scripted Yes/No answer. The mismatch is an expected failure, the
        // call answers Cancel, and the Yes/No answer stays queued.
        QCOMPARE(prompter.askYesNoCancel("save?"), Answer::Cancel);
        QVERIFY(prompter.askYesNo("q")); // the scripted answer is still waiting
        QEXPECT_FAIL("", "nothing scripted", Continue);
        // With nothing scripted the call fails as expected and answers nullopt.
        QCOMPARE(prompter.openFileName({}), std::nullopt);
        // The unexpected questions are recorded as well, so all three appear.
        QCOMPARE(prompter.asked().size(), size_t(3));
    }
};

QTEST_MAIN(PrompterTest)
#include "PrompterTest.moc"

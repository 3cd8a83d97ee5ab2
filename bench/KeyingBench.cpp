// Keyed entry in the ballot window over a survey of 200 candidates and 50 options, offscreen:
// the time from a number key to the repainted grid, and from Enter to the next ballot shown
// and painted. Every figure is the median of the repetitions. The window opens as large as the
// offscreen screen (800 x 600) allows; the second size is what a full-HD screen gives it, where
// about four times as many cells are painted.

#include "BallotWindow.h"
#include "Prompter.h"
#include "StringGrid.h"
#include "SurveyDocument.h"
#include "SurveySession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int kCandidates = 200;
constexpr int kOptions = 50;

// Answers every question with its default; keyed entry asks none unless a ballot is blank.
class SilentPrompter : public Prompter
{
public:
    using Prompter::askYesNo;
    using Prompter::askYesNoCancel;
    using Prompter::error;
    using Prompter::message;
    void message(const QString&, const QString&) override {}
    void error(const QString&, const QString&) override {}
    void information(const QString&, const QString&) override {}
    bool askYesNo(const QString&, bool yesIsDefault, const QString&) override
    {
        return yesIsDefault;
    }
    Answer askYesNoCancel(const QString&, const QString&) override { return Answer::No; }
    std::optional<QString> openFileName(const FileDialogOptions&) override { return {}; }
    std::optional<QString> saveFileName(const FileDialogOptions&) override { return {}; }
    std::optional<SaveChoice> saveFileChoice(const FileDialogOptions&) override { return {}; }
};

struct Window
{
    SurveySession session; // keeps no journal: the keying itself is measured
    const SurveyDocument& doc = session.document();
    SilentPrompter prompter;
    std::unique_ptr<BallotWindow> window;
    StringGrid* grid = nullptr;

    // A width and height of 0 keep the size the window opens with.
    explicit Window(const benchmark::State& state)
    {
        SurveyDocument survey;
        for (int k = 1; k <= kCandidates; ++k)
            survey.candidates.push_back("c" + std::to_string(k));
        for (int k = 1; k <= kOptions; ++k)
            survey.options.push_back("o" + std::to_string(k));
        survey.colWidth = 65;
        survey.rowHeight = 35;
        survey.canModify = true;
        session.load(std::move(survey));
        window = std::make_unique<BallotWindow>(prompter, session);
        window->show();
        if (state.range(0) > 0)
            window->resize(int(state.range(0)), int(state.range(1)));
        QCoreApplication::processEvents();
        grid = window->findChild<StringGrid*>(QStringLiteral("ballotGrid"));
    }

    // Sends the key as the number pad does and paints the grid before returning.
    void key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeypadModifier);
        QCoreApplication::sendEvent(grid, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::KeypadModifier);
        QCoreApplication::sendEvent(grid, &release);
        grid->viewport()->repaint();
    }
};

void keyToRepaintedGrid(benchmark::State& state)
{
    Window w(state);
    int keyed = 0;
    for (auto _ : state) {
        // Two digits a candidate: "2", "7" marks option 27 and moves on.
        w.key(keyed % 2 == 0 ? Qt::Key_2 : Qt::Key_7);
        if (++keyed == 2 * kCandidates) {
            state.PauseTiming();
            w.key(Qt::Key_Enter);
            keyed = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(keyToRepaintedGrid)
    ->ArgNames({"width", "height"})
    ->Args({0, 0})
    ->Args({1912, 1006})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void enterToNextBallot(benchmark::State& state)
{
    Window w(state);
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < kCandidates; ++k) {
            QKeyEvent one(QEvent::KeyPress, Qt::Key_1, Qt::KeypadModifier);
            QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier);
            QCoreApplication::sendEvent(w.grid, &one);
            QCoreApplication::sendEvent(w.grid, &five);
        }
        state.ResumeTiming();
        w.key(Qt::Key_Enter);
    }
    state.counters["ballots"] = static_cast<double>(w.doc.ballots.size());
}
BENCHMARK(enterToNextBallot)
    ->ArgNames({"width", "height"})
    ->Args({0, 0})
    ->Args({1912, 1006})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The window opens at the size it takes for the survey, not at one a user left behind.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

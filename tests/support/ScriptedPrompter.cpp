/*
 * Each Prompter call builds a Question and passes it to take(), which records it and pops the
 * front Step only when the Step's kind matches. The call then turns that Step into its return
 * value. On a mismatch or an empty script the test is failed through QTest::qFail, and the call
 * returns its cancelling value: false, Cancel, nullopt or an empty list. kindName supplies the
 * readable kind names used in the failure messages.
 */
#include "ScriptedPrompter.h"

#include <QTest>

const char* kindName(ScriptedPrompter::Kind kind)
{
    switch (kind) {
    case ScriptedPrompter::Kind::Message:
        return "message";
    case ScriptedPrompter::Kind::Error:
        return "error box";
    case ScriptedPrompter::Kind::Information:
        return "information box";
    case ScriptedPrompter::Kind::YesNo:
        return "Yes/No question";
    case ScriptedPrompter::Kind::YesNoCancel:
        return "Yes/No/Cancel question";
    case ScriptedPrompter::Kind::OpenFile:
        return "open dialog";
    case ScriptedPrompter::Kind::SaveFile:
        return "save dialog";
    case ScriptedPrompter::Kind::OpenFiles:
        return "open dialog for several files";
    case ScriptedPrompter::Kind::Folder:
        return "folder dialog";
    case ScriptedPrompter::Kind::Choice:
        return "question of several buttons";
    }
    // Reached only for a value outside the listed enumerators, since every enumerator returns
    // above.
    return "?";
}

std::optional<ScriptedPrompter::Step> ScriptedPrompter::take(Question question)
{
    // The question is recorded before the check, so asked() and lastAsked() include unexpected
    // questions too.
    asked_.push_back(question);
    // Only the kind is matched; caption, text and options are left for tests to check through
    // asked(). A mismatched step stays queued, so finished() remains false.
    if (script_.empty() || script_.front().kind != question.kind) {
        const QString expected =
            script_.empty() ? QStringLiteral("nothing") : QString(kindName(script_.front().kind));
        // For example, a Yes/No question asked while an error is queued reads: unexpected Yes/No
        // question "…" (the script expected error box).
        const QString message = QStringLiteral("unexpected %1 \"%2\" (the script expected %3)")
                                    .arg(kindName(question.kind), question.text, expected);
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        return std::nullopt;
    }
    Step step = std::move(script_.front());
    script_.pop_front();
    return step;
}

void ScriptedPrompter::message(const QString& text, const QString& caption)
{
    // message and error take text before caption while information takes caption first; each
    // stores them into the caption and text fields accordingly.
    take({Kind::Message, caption, text, false, {}});
}

void ScriptedPrompter::error(const QString& text, const QString& caption)
{
    take({Kind::Error, caption, text, false, {}});
}

void ScriptedPrompter::information(const QString& caption, const QString& text)
{
    take({Kind::Information, caption, text, false, {}});
}

bool ScriptedPrompter::askYesNo(const QString& text, bool yesIsDefault, const QString& caption)
{
    const auto step = take({Kind::YesNo, caption, text, yesIsDefault, {}});
    // Only a step holding Answer::Yes counts as yes; a missing step gives false.
    return step && step->answer == Answer::Yes;
}

Answer ScriptedPrompter::askYesNoCancel(const QString& text, const QString& caption)
{
    const auto step = take({Kind::YesNoCancel, caption, text, false, {}});
    // A missing step answers Cancel; otherwise the scripted answer passes through unchanged.
    return step ? step->answer : Answer::Cancel;
}

std::optional<int> ScriptedPrompter::choose(const QString& text, const QStringList& choices,
                                            const QString& caption)
{
    // The offered choices are kept in the question so tests can check the buttons offered.
    const auto step = take({Kind::Choice, caption, text, false, {}, choices});
    if (!step)
        return std::nullopt;
    // A scripted index outside the offered buttons fails the test instead of being returned, for
    // example index 2 with two choices; a scripted nullopt (Escape) passes through.
    if (step->choice && (*step->choice < 0 || *step->choice >= choices.size())) {
        QTest::qFail(
            qPrintable(QStringLiteral("no choice %1 in \"%2\"").arg(*step->choice).arg(text)),
            __FILE__, __LINE__);
        return std::nullopt;
    }
    return step->choice;
}

std::optional<QString> ScriptedPrompter::openFileName(const FileDialogOptions& options)
{
    const auto step = take({Kind::OpenFile, {}, {}, false, options});
    return step ? step->path : std::nullopt;
}

std::optional<QString> ScriptedPrompter::saveFileName(const FileDialogOptions& options)
{
    const auto step = take({Kind::SaveFile, {}, {}, false, options});
    return step ? step->path : std::nullopt;
}

QStringList ScriptedPrompter::openFileNames(const FileDialogOptions& options)
{
    const auto step = take({Kind::OpenFiles, {}, {}, false, options});
    return step ? step->paths : QStringList();
}

std::optional<QString> ScriptedPrompter::existingFolder(const QString& start)
{
    // The start folder travels in the options' fileName, so tests see it in the recorded
    // question's file field.
    FileDialogOptions where;
    where.fileName = start;
    const auto step = take({Kind::Folder, {}, {}, false, where});
    return step ? step->path : std::nullopt;
}

std::optional<SaveChoice> ScriptedPrompter::saveFileChoice(const FileDialogOptions& options)
{
    // This takes a SaveFile step, the same kind as saveFileName, so answerSaveFile scripts both; a
    // step without a path is a cancelled dialog, and its filter index is dropped.
    const auto step = take({Kind::SaveFile, {}, {}, false, options});
    if (!step || !step->path)
        return std::nullopt;
    return SaveChoice{*step->path, step->filterIndex};
}

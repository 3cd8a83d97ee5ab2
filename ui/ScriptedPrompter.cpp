/*
 * Answers Prompter calls in tests from a queue of scripted steps. Every override packs its
 * arguments into a Question and passes it to Take. Take records the question in asked_ and pops
 * the front step only when that step's kind matches. Otherwise Take reports a test failure and
 * returns nothing, and the override falls back to No, Cancel or no path. KindName supplies the
 * words used in that failure message.
 */
#include "ScriptedPrompter.h"

#include <QTest>

const char* KindName(ScriptedPrompter::Kind kind)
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
    }
    // Reached only by a value that matches none of the enumerators.
    return "?";
}

std::optional<ScriptedPrompter::Step> ScriptedPrompter::Take(Question question)
{
    asked_.push_back(question);
    // A question of the wrong kind leaves the front step queued, so Finished stays false
    // afterwards.
    if (script_.empty() || script_.front().kind != question.kind) {
        const QString expected =
            script_.empty() ? QStringLiteral("nothing") : QString(KindName(script_.front().kind));
        const QString message = QStringLiteral("unexpected %1 \"%2\" (the script expected %3)")
                                    .arg(KindName(question.kind), question.text, expected);
        // qFail only records the failure and returns, so the command under test carries on with
        // the fallback answer.
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        return std::nullopt;
    }
    Step step = std::move(script_.front());
    script_.pop_front();
    return step;
}

void ScriptedPrompter::Message(const QString& text, const QString& caption)
{
    Take({Kind::Message, caption, text, false, {}});
}

void ScriptedPrompter::Error(const QString& text, const QString& caption)
{
    Take({Kind::Error, caption, text, false, {}});
}

void ScriptedPrompter::Information(const QString& caption, const QString& text)
{
    Take({Kind::Information, caption, text, false, {}});
}

bool ScriptedPrompter::AskYesNo(const QString& text, bool yesIsDefault, const QString& caption)
{
    const auto step = Take({Kind::YesNo, caption, text, yesIsDefault, {}});
    // With no matching step, the question counts as answered No, even when yesIsDefault is true.
    return step && step->answer == Answer::Yes;
}

Answer ScriptedPrompter::AskYesNoCancel(const QString& text, const QString& caption)
{
    const auto step = Take({Kind::YesNoCancel, caption, text, false, {}});
    // Without a step the answer is Cancel. A scripted step returns whatever answer was queued,
    // including Cancel.
    return step ? step->answer : Answer::Cancel;
}

std::optional<QString> ScriptedPrompter::OpenFileName(const FileDialogOptions& options)
{
    const auto step = Take({Kind::OpenFile, {}, {}, false, options});
    // A queued step can also carry nullopt, which stands for a cancelled dialog, just as a missing
    // step does.
    return step ? step->path : std::nullopt;
}

std::optional<QString> ScriptedPrompter::SaveFileName(const FileDialogOptions& options)
{
    const auto step = Take({Kind::SaveFile, {}, {}, false, options});
    return step ? step->path : std::nullopt;
}

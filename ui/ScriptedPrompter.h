#pragma once

#include "Prompter.h"

#include <deque>
#include <optional>
#include <vector>

// A Prompter for tests: answers from a queue, keeps every question asked, and fails the running
// Qt test when a question comes that the script did not expect (answering it with No, Cancel or
// a cancelled dialog so the command under test stops safely).
class ScriptedPrompter : public Prompter
{
public:
    enum class Kind
    {
        Message,
        Error,
        Information,
        YesNo,
        YesNoCancel,
        OpenFile,
        SaveFile
    };

    struct Question
    {
        Kind kind;
        QString caption;
        QString text;           // the message text; empty for file dialogs
        bool yesIsDefault;      // YesNo only
        FileDialogOptions file; // file dialogs only
    };

    // Queue the next expected question and its answer.
    void ExpectMessage() { Queue({Kind::Message}); }
    void ExpectError() { Queue({Kind::Error}); }
    void ExpectInformation() { Queue({Kind::Information}); }
    void AnswerYesNo(bool yes) { Queue({Kind::YesNo, yes ? Answer::Yes : Answer::No}); }
    void AnswerYesNoCancel(Answer answer) { Queue({Kind::YesNoCancel, answer}); }
    void AnswerOpenFile(std::optional<QString> path) { Queue({Kind::OpenFile, {}, path}); }
    void AnswerSaveFile(std::optional<QString> path) { Queue({Kind::SaveFile, {}, path}); }

    const std::vector<Question>& Asked() const { return asked_; }
    const Question& LastAsked() const { return asked_.back(); }
    // True when every queued answer has been used.
    bool Finished() const { return script_.empty(); }

    void Message(const QString& text, const QString& caption = kAppTitle) override;
    void Error(const QString& text, const QString& caption = kAppTitle) override;
    void Information(const QString& caption, const QString& text) override;
    bool AskYesNo(const QString& text, bool yesIsDefault = true,
                  const QString& caption = kAppTitle) override;
    Answer AskYesNoCancel(const QString& text, const QString& caption = kAppTitle) override;
    std::optional<QString> OpenFileName(const FileDialogOptions& options) override;
    std::optional<QString> SaveFileName(const FileDialogOptions& options) override;

private:
    struct Step
    {
        Kind kind;
        Answer answer = Answer::Cancel;
        std::optional<QString> path = std::nullopt;
    };

    void Queue(Step step) { script_.push_back(std::move(step)); }
    // Records the question and takes the next step; nullopt (and a test failure) when the
    // script expected something else or nothing.
    std::optional<Step> Take(Question question);

    std::deque<Step> script_;
    std::vector<Question> asked_;
};

const char* KindName(ScriptedPrompter::Kind kind);

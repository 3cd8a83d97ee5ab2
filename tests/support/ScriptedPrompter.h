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
        SaveFile,
        OpenFiles,
        Folder,
        Choice
    };

    struct Question
    {
        Kind kind;
        QString caption;
        QString text;             // the message text; empty for file dialogs
        bool yesIsDefault;        // YesNo only
        FileDialogOptions file;   // file dialogs only
        QStringList choices = {}; // Choice only
    };

    // Queue the next expected question and its answer.
    void expectMessage() { queue({Kind::Message}); }
    void expectError() { queue({Kind::Error}); }
    void expectInformation() { queue({Kind::Information}); }
    void answerYesNo(bool yes) { queue({Kind::YesNo, yes ? Answer::Yes : Answer::No}); }
    void answerYesNoCancel(Answer answer) { queue({Kind::YesNoCancel, answer}); }
    void answerOpenFile(std::optional<QString> path) { queue({Kind::OpenFile, {}, path}); }
    // A save dialog; `filterIndex` is the filter chosen, for the dialogs that ask for one.
    void answerSaveFile(std::optional<QString> path, int filterIndex = 0)
    {
        queue({Kind::SaveFile, {}, path, {}, filterIndex});
    }
    // An empty list: the dialog was cancelled.
    void answerOpenFiles(QStringList paths) { queue({Kind::OpenFiles, {}, {}, paths}); }
    void answerFolder(std::optional<QString> path) { queue({Kind::Folder, {}, path}); }
    // A question of several buttons: the index of the one pressed, or nothing for Escape.
    void answerChoice(std::optional<int> index) { queue({Kind::Choice, {}, {}, {}, 0, index}); }

    const std::vector<Question>& asked() const { return asked_; }
    const Question& lastAsked() const { return asked_.back(); }
    // True when every queued answer has been used.
    bool finished() const { return script_.empty(); }

    using Prompter::askYesNo;
    using Prompter::askYesNoCancel;
    using Prompter::error;
    using Prompter::message;
    void message(const QString& text, const QString& caption) override;
    void error(const QString& text, const QString& caption) override;
    void information(const QString& caption, const QString& text) override;
    bool askYesNo(const QString& text, bool yesIsDefault, const QString& caption) override;
    Answer askYesNoCancel(const QString& text, const QString& caption) override;
    using Prompter::choose;
    std::optional<int> choose(const QString& text, const QStringList& choices,
                              const QString& caption) override;
    std::optional<QString> openFileName(const FileDialogOptions& options) override;
    std::optional<QString> saveFileName(const FileDialogOptions& options) override;
    QStringList openFileNames(const FileDialogOptions& options) override;
    std::optional<QString> existingFolder(const QString& start) override;
    std::optional<SaveChoice> saveFileChoice(const FileDialogOptions& options) override;

private:
    struct Step
    {
        Kind kind;
        Answer answer = Answer::Cancel;
        std::optional<QString> path = std::nullopt;
        QStringList paths = {};
        int filterIndex = 0;
        std::optional<int> choice = std::nullopt;
    };

    void queue(Step step) { script_.push_back(std::move(step)); }
    // Records the question and takes the next step; nullopt (and a test failure) when the
    // script expected something else or nothing.
    std::optional<Step> take(Question question);

    std::deque<Step> script_;
    std::vector<Question> asked_;
};

const char* kindName(ScriptedPrompter::Kind kind);

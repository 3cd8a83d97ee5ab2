#pragma once

#include <QString>

#include <optional>

class QWidget;

// The application's title: the caption of plain messages and error boxes.
inline const QString kAppTitle = QStringLiteral("Tallyvox");

enum class Answer
{
    Yes,
    No,
    Cancel
};

struct FileDialogOptions
{
    QString Filter; // "description|pattern", pairs joined by "|": "逗号分隔（*.CSV）|*.csv"
    QString DefaultExt; // added to a chosen name without an extension: "csv"
    QString FileName;   // the name the dialog starts with; empty for none
};

// Every modal question the program asks goes through here, so that commands can be run without
// a blocking dialog in tests.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // A plain message: no icon, one OK button.
    virtual void Message(const QString& text, const QString& caption = kAppTitle) = 0;
    // An error box: error icon, one OK button.
    virtual void Error(const QString& text, const QString& caption = kAppTitle) = 0;
    // An information box: information icon, one OK button.
    virtual void Information(const QString& caption, const QString& text) = 0;
    // Question icon, Yes and No; Escape or closing the box answers No.
    virtual bool AskYesNo(const QString& text, bool yesIsDefault = true,
                          const QString& caption = kAppTitle) = 0;
    // Question icon, Yes, No and Cancel in that order; Escape or closing the box is Cancel.
    virtual Answer AskYesNoCancel(const QString& text, const QString& caption = kAppTitle) = 0;
    // The chosen full path, or nothing when cancelled. Opening: the file must exist.
    virtual std::optional<QString> OpenFileName(const FileDialogOptions& options) = 0;
    // Saving: asks before overwriting an existing file.
    virtual std::optional<QString> SaveFileName(const FileDialogOptions& options) = 0;
};

// Real message boxes and file dialogs, owned by a window.
class QtPrompter : public Prompter
{
public:
    explicit QtPrompter(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }

    void Message(const QString& text, const QString& caption = kAppTitle) override;
    void Error(const QString& text, const QString& caption = kAppTitle) override;
    void Information(const QString& caption, const QString& text) override;
    bool AskYesNo(const QString& text, bool yesIsDefault = true,
                  const QString& caption = kAppTitle) override;
    Answer AskYesNoCancel(const QString& text, const QString& caption = kAppTitle) override;
    std::optional<QString> OpenFileName(const FileDialogOptions& options) override;
    std::optional<QString> SaveFileName(const FileDialogOptions& options) override;

private:
    QWidget* owner_;
};

// "desc|*.a|desc2|*.b" as a list of Qt name filters ("desc (*.a)").
QStringList ToQtNameFilters(const QString& filter);
// Adds ".ext" to a path whose file name has no extension.
QString WithDefaultExtension(const QString& path, const QString& ext);

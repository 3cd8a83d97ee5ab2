#pragma once

#include <QString>
#include <QStringList>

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
    QString filter; // "description|pattern", pairs joined by "|": "逗号分隔（*.CSV）|*.csv"
    QString defaultExt;  // added to a chosen name without an extension: "csv"
    QString fileName;    // the name the dialog starts with; a folder ending in "/" to start in it
    int filterIndex = 0; // the filter the dialog starts with (0-based pair of `filter`)
};

// A name chosen in a save dialog and the filter it was chosen under.
struct SaveChoice
{
    QString path;
    int filterIndex = 0;
};

// Every modal question the program asks goes through here, so that commands can be run without
// a blocking dialog in tests. The overloads without a caption use the program's title.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // A plain message: no icon, one OK button.
    virtual void message(const QString& text, const QString& caption) = 0;
    void message(const QString& text) { message(text, kAppTitle); }
    // An error box: error icon, one OK button.
    virtual void error(const QString& text, const QString& caption) = 0;
    void error(const QString& text) { error(text, kAppTitle); }
    // An information box: information icon, one OK button.
    virtual void information(const QString& caption, const QString& text) = 0;
    // Question icon, Yes and No; Escape or closing the box answers No.
    virtual bool askYesNo(const QString& text, bool yesIsDefault, const QString& caption) = 0;
    bool askYesNo(const QString& text, bool yesIsDefault = true)
    {
        return askYesNo(text, yesIsDefault, kAppTitle);
    }
    // Question icon, Yes, No and Cancel in that order; Escape or closing the box is Cancel.
    virtual Answer askYesNoCancel(const QString& text, const QString& caption) = 0;
    Answer askYesNoCancel(const QString& text) { return askYesNoCancel(text, kAppTitle); }
    // Question icon and one button per choice, in the order given, the first the default; the
    // index chosen, or nothing for Escape or closing the box. A prompter that offers no such
    // question answers nothing.
    virtual std::optional<int> choose(const QString& text, const QStringList& choices,
                                      const QString& caption)
    {
        Q_UNUSED(text);
        Q_UNUSED(choices);
        Q_UNUSED(caption);
        return std::nullopt;
    }
    std::optional<int> choose(const QString& text, const QStringList& choices)
    {
        return choose(text, choices, kAppTitle);
    }
    // A line of text, starting from value; nothing when cancelled. A prompter that offers no such
    // question answers value as it is.
    virtual std::optional<QString> askText(const QString& caption, const QString& label,
                                           const QString& value)
    {
        Q_UNUSED(caption);
        Q_UNUSED(label);
        return value;
    }
    // The chosen full path, or nothing when cancelled. Opening: the file must exist.
    virtual std::optional<QString> openFileName(const FileDialogOptions& options) = 0;
    // Saving: asks before overwriting an existing file.
    virtual std::optional<QString> saveFileName(const FileDialogOptions& options) = 0;
    // Opening several existing files at once: the chosen full paths in the order chosen, or an
    // empty list when cancelled. A prompter that offers no such dialog asks for one file.
    virtual QStringList openFileNames(const FileDialogOptions& options)
    {
        const std::optional<QString> one = openFileName(options);
        return one ? QStringList{*one} : QStringList{};
    }
    // An existing folder, starting at `start`; nothing when cancelled. A prompter that offers no
    // such dialog answers nothing.
    virtual std::optional<QString> existingFolder(const QString& start)
    {
        Q_UNUSED(start);
        return std::nullopt;
    }
    // Saving where the filter chosen matters (a format or an encoding); a name typed without an
    // extension takes the chosen filter's.
    virtual std::optional<SaveChoice> saveFileChoice(const FileDialogOptions& options) = 0;
};

// Real message boxes and file dialogs, owned by a window.
class QtPrompter : public Prompter
{
public:
    explicit QtPrompter(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }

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
    std::optional<QString> askText(const QString& caption, const QString& label,
                                   const QString& value) override;
    std::optional<int> choose(const QString& text, const QStringList& choices,
                              const QString& caption) override;
    std::optional<QString> openFileName(const FileDialogOptions& options) override;
    std::optional<QString> saveFileName(const FileDialogOptions& options) override;
    QStringList openFileNames(const FileDialogOptions& options) override;
    std::optional<QString> existingFolder(const QString& start) override;
    std::optional<SaveChoice> saveFileChoice(const FileDialogOptions& options) override;

private:
    QWidget* owner_;
};

// "desc|*.a|desc2|*.b" as a list of Qt name filters ("desc (*.a)").
QStringList toQtNameFilters(const QString& filter);
// Adds ".ext" to a path whose file name has no extension.
QString withDefaultExtension(const QString& path, const QString& ext);

#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class Prompter;
class QPushButton;
class QTableWidget;

// The names of a new survey as GB18030 bytes: trimmed, empty rows dropped, checked.
struct SurveyNames
{
    std::vector<std::string> candidates;
    std::vector<std::string> options;
};

// The dialog in which a new survey is defined: candidate names on the left, voting option names
// on the right, one name per row. "新建" closes it when the names pass the checks; otherwise it
// tells why and stays open.
class NewSurveyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewSurveyDialog(Prompter& prompter, QWidget* parent = nullptr);

    // Shows the dialog with empty lists; the names on "新建", nothing when cancelled.
    std::optional<SurveyNames> ask();
    // The names read at the last accepted "新建", as ask() hands them back.
    const SurveyNames& names() const { return names_; }

    // The names as typed in a grid, one per row, converted to the program's GB18030 bytes.
    static std::vector<std::string> rawNames(const QTableWidget& grid);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void clearNames();
    void create();

    Prompter& prompter_;
    SurveyNames names_;
    QTableWidget* candidateGrid_;
    QTableWidget* optionGrid_;
    QPushButton* createButton_;
    QPushButton* cancelButton_;
};

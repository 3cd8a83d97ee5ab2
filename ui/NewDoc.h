#pragma once

#include "ComVar.h"

#include <QDialog>

#include <string>
#include <vector>

class Prompter;
class QLabel;
class QPushButton;
class QTableWidget;

// The dialog in which a new survey is defined: candidate names in SG1, voting option names in
// SG2, one name per row. On "新建" it refills the document's Candidates and Options and closes
// with OK when the names pass the checks; otherwise it tells why and stays open.
class TNewDocumentFrm : public QDialog
{
public:
    explicit TNewDocumentFrm(Prompter& prompter, QWidget* parent = nullptr,
                             TSurveyDocument& doc = SurveyDocument);

    QLabel* Label4 = nullptr;
    QTableWidget* SG1 = nullptr; // candidates, 200 rows
    QLabel* L1 = nullptr;
    QTableWidget* SG2 = nullptr; // options, 50 rows
    QPushButton* NBtn = nullptr;
    QPushButton* Button3 = nullptr;

    // The names as typed in a grid, one per row, converted to the program's GB18030 bytes.
    static std::vector<std::string> RawNames(const QTableWidget& grid);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void FormActivate();
    void NBtnClick();
    void Button3Click();

    Prompter& prompter_;
    TSurveyDocument& doc_;
};

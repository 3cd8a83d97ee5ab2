/*
 * Shows the 抽样复核 dialog and rebuilds the plan each time the seed or the confidence changes. ask
 * loads a request, clears the seed, the drawn flag and the remembered PDF name, then runs the
 * dialog modally. replan rebuilds plan_, the plan text and the pull list, and enables print, PDF
 * and start only when the plan has positions. printList and exportList build the same PullList
 * from plan_ and request_, one for a print preview and one for a PDF file. Text from the planning
 * functions arrives in GB18030 and is converted for display.
 */
#include "RecheckDialog.h"

#include "Charset.h"
#include "Guard.h"
#include "Prompter.h"
#include "PullListPdf.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Turns GB18030 bytes from the planning code into a QString by way of UTF-8.
QString text(const std::string& gb)
{
    return QString::fromStdString(gb18030ToUtf8(gb));
}

// Today's date, which is stamped on the printed or exported pull list.
ReportDate today()
{
    const QDate date = QDate::currentDate();
    return {date.year(), date.month(), date.day()};
}

} // namespace

RecheckDialog::RecheckDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter)
{
    setWindowTitle(QStringLiteral("抽样复核"));
    decisionLabel_ = new QLabel(this);
    decisionLabel_->setObjectName("decisionLabel");
    decisionLabel_->setWordWrap(true);
    confidenceSpin_ = new QDoubleSpinBox(this);
    confidenceSpin_->setObjectName("confidenceSpin");
    // The range 50 to 99.9 with one decimal matches the one-decimal text that replan hands to
    // parseConfidence.
    confidenceSpin_->setRange(50, 99.9);
    confidenceSpin_->setDecimals(1);
    confidenceSpin_->setValue(95);
    confidenceSpin_->setSuffix(QStringLiteral(" %"));
    confidenceSpin_->setMaximumWidth(110);
    seedEdit_ = new QLineEdit(this);
    seedEdit_->setObjectName("seedEdit");
    // Allows only digits, at most 20. An empty field is accepted while typing, and replan then
    // shows the prompt to enter a seed.
    seedEdit_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), this));
    seedEdit_->setPlaceholderText(QStringLiteral("监票人给出的数字，或按“随机产生”"));
    drawButton_ = new QPushButton(QStringLiteral("随机产生(&D)"), this);
    drawButton_->setObjectName("drawSeedButton");
    auto* seedRow = new QHBoxLayout;
    seedRow->addWidget(seedEdit_, 1);
    seedRow->addWidget(drawButton_);

    planText_ = new QPlainTextEdit(this);
    planText_->setObjectName("planText");
    planText_->setReadOnly(true);
    planText_->setMinimumSize(520, 150);
    pullList_ = new QListWidget(this);
    pullList_->setObjectName("pullList");
    // Left-to-right wrapping lays the pull entries out in rows instead of one per line.
    pullList_->setFlow(QListView::LeftToRight);
    pullList_->setWrapping(true);
    pullList_->setMinimumHeight(110);

    printButton_ = new QPushButton(QStringLiteral("打印清单(&P)..."), this);
    printButton_->setObjectName("printPullListButton");
    pdfButton_ = new QPushButton(QStringLiteral("导出 PDF..."), this);
    pdfButton_->setObjectName("pdfPullListButton");
    auto* buttons = new QDialogButtonBox(this);
    startButton_ = buttons->addButton(QStringLiteral("开始复核(&S)"), QDialogButtonBox::AcceptRole);
    startButton_->setObjectName("startRecheckButton");
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName("closeButton");
    buttons->addButton(printButton_, QDialogButtonBox::ActionRole);
    buttons->addButton(pdfButton_, QDialogButtonBox::ActionRole);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("置信度"), confidenceSpin_);
    form->addRow(QStringLiteral("种子"), seedRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(decisionLabel_);
    layout->addLayout(form);
    layout->addWidget(planText_);
    layout->addWidget(new QLabel(QStringLiteral("抽取清单（按抽出的次序）："), this));
    layout->addWidget(pullList_);
    layout->addWidget(buttons);

    connect(drawButton_, &QPushButton::clicked, this, &RecheckDialog::drawSeed);
    // Any typed edit means the seed is no longer the drawn one. textEdited is not emitted for
    // setText, so the flag set by drawSeed survives its own setText.
    connect(seedEdit_, &QLineEdit::textEdited, this, [this] {
        seedDrawn_ = false;
        replan();
    });
    connect(confidenceSpin_, &QDoubleSpinBox::valueChanged, this, &RecheckDialog::replan);
    // Writing the PDF may fail (a full disk): said in the error box, the dialog stays.
    connect(printButton_, &QPushButton::clicked, this,
            [this] { runGuarded(prompter_, [this] { printList(); }); });
    connect(pdfButton_, &QPushButton::clicked, this,
            [this] { runGuarded(prompter_, [this] { exportList(); }); });
    // Accept only closes the dialog; ask checks plan_ itself afterwards.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

std::optional<RecheckPlan> RecheckDialog::ask(const RecheckRequest& request)
{
    // Kept so that replan, printList and exportList can read the margin, ballot count, title and
    // sheet codes while the dialog runs.
    request_ = request;
    QString decision = QStringLiteral("作为结论：%1\n%2")
                           .arg(request.decided, text(marginParagraph(request.margin)));
    if (!request.lastRecheck.isEmpty())
        decision += QLatin1Char('\n') + request.lastRecheck;
    decisionLabel_->setText(decision);
    // Each call starts without a seed, so the first replan shows the seed prompt instead of a
    // stale plan. When no recheck is needed, it shows that message instead.
    seedEdit_->clear();
    seedDrawn_ = false;
    // Forgetting the last PDF name makes the save dialog suggest one from the new title.
    pdfName_.clear();
    replan();
    seedEdit_->setFocus(); // the 监票人 gives the seed first
    // Returns nothing when the dialog is closed, and also when there is no plan or the plan has no
    // positions, so the caller never gets an empty plan.
    if (exec() != QDialog::Accepted || !plan_ || plan_->positions.empty())
        return std::nullopt;
    return plan_;
}

void RecheckDialog::drawSeed()
{
    seedEdit_->setText(QString::fromStdString(randomSeed()));
    seedDrawn_ = true;
    replan();
}

void RecheckDialog::replan()
{
    const std::string seed = seedEdit_->text().toStdString();
    // The spin value is written with one decimal (95 becomes "95.0") and parsed. If parsing fails,
    // confidence stays empty and the seed prompt is shown.
    const auto confidence =
        parseConfidence(QString::number(confidenceSpin_->value(), 'f', 1).toStdString());
    // Dropped first so that every branch below leaves plan_ empty unless a new plan is made; the
    // buttons at the end follow that.
    plan_.reset();
    pullList_->clear();
    // When the margin has no ballot count, no misread ballot can change the decision, so no plan
    // is made.
    if (!request_.margin.ballots) {
        planText_->setPlainText(QStringLiteral("选票再怎样读错也不会改变结论，无需抽样复核。"));
    } else if (!isValidSeed(seed) || !confidence) {
        planText_->setPlainText(QStringLiteral("请输入种子（1 到 20 位数字），或按“随机产生”。"));
    } else {
        plan_ = makeRecheckPlan(request_.margin, request_.ballots, *confidence, seed);
        QStringList lines;
        // seedDrawn_ lets the plan lines tell a drawn seed from a typed one.
        for (const std::string& line : recheckPlanLines(*plan_, seedDrawn_))
            lines << text(line);
        planText_->setPlainText(lines.join(QLatin1Char('\n')));
        // Each row shows the draw order and the ballot position, plus the sheet code in
        // parentheses when there is one. For example, order 1, position 37, code A12 shows as "1.
        // 第 37 张（A12）".
        for (const PullRow& row : recheckPullRows(*plan_, request_.sheetCodes)) {
            QString item = QStringLiteral("%1. 第 %2 张").arg(row.order).arg(row.position);
            if (!row.sheetCode.empty())
                item += QStringLiteral("（%1）").arg(text(row.sheetCode));
            pullList_->addItem(item);
        }
    }
    // A plan with no positions counts as no plan, so print, PDF and start stay disabled.
    const bool ready = plan_ && !plan_->positions.empty();
    for (QPushButton* button : {printButton_, pdfButton_, startButton_})
        button->setEnabled(ready);
}

void RecheckDialog::printList()
{
    // Returns quietly when no plan exists; the button is disabled in that case anyway.
    if (!plan_)
        return;
    // The title is converted back to GB18030 to match the encoding of the plan lines and rows in
    // PullList.
    const PullList list{utf8ToGb18030(request_.title.toStdString()),
                        recheckPlanLines(*plan_, seedDrawn_),
                        recheckPullRows(*plan_, request_.sheetCodes), today()};
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(request_.title + QStringLiteral(" 抽样复核抽取清单"));
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName("pullListPreview");
    preview.setWindowTitle(QStringLiteral("打印抽取清单"));
    // The lambda captures list by reference. That is valid because preview.exec() runs modally
    // inside this function. Each repaint of the preview prints the list again.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&](QPrinter* target) { printPullList(list, *target); });
    preview.exec();
}

void RecheckDialog::exportList()
{
    if (!plan_)
        return;
    // The filter is given as label|pattern with pdf as the default extension. The suggested name
    // is the last one chosen since ask, or else the title plus " 抽取清单.pdf".
    FileDialogOptions options{QStringLiteral("PDF 文件（*.PDF）|*.pdf"), QStringLiteral("pdf"),
                              pdfName_.isEmpty() ? request_.title + QStringLiteral(" 抽取清单.pdf")
                                                 : pdfName_};
    const std::optional<QString> chosen = prompter_.saveFileName(options);
    if (!chosen)
        return;
    // Remembered before writing, so the same name is offered again even if the write fails.
    pdfName_ = *chosen;
    // Built the same way as in printList, so the PDF and the printed list match.
    const PullList list{utf8ToGb18030(request_.title.toStdString()),
                        recheckPlanLines(*plan_, seedDrawn_),
                        recheckPullRows(*plan_, request_.sheetCodes), today()};
    writePullListPdf(list, *chosen);
}

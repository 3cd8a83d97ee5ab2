#include "GridMetricsDialog.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

LenientSpinBox::LenientSpinBox(int minimum, int maximum, int maxLength, QWidget* parent)
    : QSpinBox(parent)
{
    setRange(minimum, maximum);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    lineEdit()->setMaxLength(maxLength);
    // The field is 21 pixels high, which SimSun's digits fit. A taller fallback CJK font would
    // cut the digits off at the bottom; the field only ever holds digits, so it takes the
    // desktop's general font at the same size instead.
    if (QFontMetrics(font()).height() > 14) {
        QFont digits = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        digits.setPointSize(font().pointSize());
        setFont(digits);
    }
}

int LenientSpinBox::typedValue() const
{
    return valueFromText(cleanText());
}

QValidator::State LenientSpinBox::validate(QString& input, int&) const
{
    // Anything made of a sign and digits may be typed; what it means is decided on reading.
    const QString text = input.trimmed();
    int i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (i == text.size())
        return QValidator::Intermediate;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

int LenientSpinBox::valueFromText(const QString& text) const
{
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    if (!ok)
        return minimum();
    return static_cast<int>(std::clamp<qlonglong>(number, minimum(), maximum()));
}

GridMetricsDialog::GridMetricsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("单元格设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(323, 201);

    auto* colLabel = new QLabel(QStringLiteral("列宽"), this);
    colLabel->move(56, 48);
    colWidthEdit_ = new LenientSpinBox(40, 200, 45, this);
    colWidthEdit_->setObjectName("colWidthEdit");
    colWidthEdit_->setGeometry(56, 64, 65, 21);
    auto* rowLabel = new QLabel(QStringLiteral("行高"), this);
    rowLabel->move(192, 48);
    rowHeightEdit_ = new LenientSpinBox(18, 100, 20, this);
    rowHeightEdit_->setObjectName("rowHeightEdit");
    rowHeightEdit_->setGeometry(192, 64, 65, 21);

    auto* okButton = new QPushButton(QStringLiteral("确定"), this);
    okButton->setObjectName("okButton");
    okButton->setGeometry(80, 128, 75, 25);
    okButton->setDefault(true);
    auto* cancelButton = new QPushButton(QStringLiteral("取消"), this);
    cancelButton->setObjectName("cancelButton");
    cancelButton->setGeometry(168, 128, 75, 25);
    cancelButton->setAutoDefault(false);
    // Esc closes a dialog with Cancel already.
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    colWidthEdit_->setFocus();
}

std::optional<GridMetrics> GridMetricsDialog::ask(GridMetrics current)
{
    colWidthEdit_->setValue(current.colWidth);
    rowHeightEdit_->setValue(current.rowHeight);
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return GridMetrics{colWidthEdit_->typedValue(), rowHeightEdit_->typedValue()};
}

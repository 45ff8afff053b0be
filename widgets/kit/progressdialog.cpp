/*
 * Shows the progress of a task with a status line, a bar and buttons for cancelling and
 * confirming. Progress arrives either as a ratio, shown in percent, or as a pair of byte counts,
 * shown as amounts. Both end in applyValue, which leaves the bar alone when the result does not
 * fit its range. The dialog does no work itself and reports the buttons through signals.
 */
#include "widgets/kit/progressdialog.h"

#include "core/applicationconfigmanager.h"
#include "widgets/kit/plaintext.h"

#include "ui_progressdialog.h"

#include <QDebug>
#include <QtMath>

#include <cmath>
#include <limits>

namespace {

// Lines of the status before it is elided (the whole text is its tool tip).
const int kStatusLines = 4;

// Sets the bar's value when the computed value is a number inside its range.
void applyValue(QProgressBar *bar, double value)
{
    // NaN and infinity have no int value, and neither has a number too large for one; both checks
    // come before the conversion. In a range of 0 to 100, 57.9 gives 57 and 100.4 gives 100, while
    // 101 leaves the bar where it was.
    if (!std::isfinite(value))
        return;
    const double truncated = std::trunc(value);
    if (truncated < bar->minimum() || truncated > bar->maximum())
        return;
    bar->setValue(int(truncated));
}

} // namespace

ProgressDialog::ProgressDialog(const QString &title, int minimum, int maximum, QWidget *parent)
    : Widget(parent)
    , ui(new Ui::ProgressDialog)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
    ui->setupUi(this);
    // The status line often quotes a server's text: never read as markup,
    // and never wider than the window.
    PlainText::setText(ui->labelStatus, QString(), kStatusLines);
    // Hidden unless a caller asks for it; sits left of the cancel button.
    m_confirmButton = new QPushButton(QStringLiteral("确认"), this);
    m_confirmButton->setObjectName(QStringLiteral("pushButtonConfirm"));
    m_confirmButton->setVisible(false);
    // Inserting at the cancel button's index moves that button one place to the right.
    ui->horizontalLayout_2->insertWidget(ui->horizontalLayout_2->indexOf(ui->pushButtonCancel), m_confirmButton);
    connect(m_confirmButton, &QPushButton::clicked, this, &Widget::confirmed);
    setupFrame(38, false, true, true, false);
    setTopLevelStrategy(AlawysTop);
    setWindowTitle(title);
    ui->progressBar->setRange(minimum, maximum);
    // Bound to pressed, so cancelling takes effect when the button goes down, not on release.
    connect(ui->pushButtonCancel, &QPushButton::pressed, this, &ProgressDialog::canceled);
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    const QString language = ApplicationConfigManager::instance()
                                 ->getData(QStringLiteral("appLanguage"), false, QStringLiteral("chinese"))
                                 .toString();
    if (language == QLatin1String("english"))
        ui->pushButtonCancel->setText(QStringLiteral("Cancel"));
}

ProgressDialog::~ProgressDialog()
{
    delete ui;
}

QString ProgressDialog::byteCountText(qulonglong count)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    double x = double(count);
    int k = 0;
    // Steps of 1000, ending at TB. A count of exactly 1000 stays 1000B, 1500 becomes 1.5KB, and
    // 1234567 becomes 1.23457MB with the six significant digits used below.
    while (k < 4 && x > 1000.0) {
        x /= 1000.0;
        ++k;
    }
    return QString::number(x, 'g', 6) + QLatin1String(units[k]);
}

void ProgressDialog::setValue(double ratio)
{
    QProgressBar *bar = ui->progressBar;
    // Restores the percentage after byte counts were shown.
    bar->setFormat(QStringLiteral("%p%"));
    // The ratio is a share of the bar's current range: 0.25 in a range of 0 to 200 gives 50.
    applyValue(bar, bar->minimum() + double(bar->maximum() - bar->minimum()) * ratio);
}

void ProgressDialog::setValue(qulonglong value, qulonglong total)
{
    QProgressBar *bar = ui->progressBar;
    if (value == 0 && total == 0) {
        qWarning() << "ProgressDialog::setValue: value and total is both zero";
        return;
    }
    // The largest value stands for an unknown total: a range of 0 to 0 turns the bar into a busy
    // indicator, and only the amount so far is given.
    if (total == std::numeric_limits<qulonglong>::max()) {
        bar->setRange(0, 0);
        bar->setFormat(byteCountText(value));
        return;
    }
    // Leaves the busy state again by going back to the range given to the constructor.
    bar->setRange(m_minimum, m_maximum);
    bar->setFormat(byteCountText(value) + QLatin1Char('/') + byteCountText(total));
    // A count without a total updates the text but not the bar, as the share below would divide by
    // zero.
    if (total == 0)
        return;
    // For example, 50 of 200 bytes in a range of 0 to 100 sets 25.
    applyValue(bar, m_minimum + (double(value) / double(total)) * double(m_maximum - m_minimum));
}

void ProgressDialog::setText(const QString &text)
{
    PlainText::setText(ui->labelStatus, text, kStatusLines);
}

void ProgressDialog::setRange(int minimum, int maximum)
{
    ui->progressBar->setRange(minimum, maximum);
}

void ProgressDialog::setCancelButtonVisible(bool visible)
{
    ui->pushButtonCancel->setVisible(visible);
}

void ProgressDialog::setCancelButtonDisabled(bool disabled)
{
    ui->pushButtonCancel->setDisabled(disabled);
}

void ProgressDialog::setConfirmButtonVisible(bool visible)
{
    m_confirmButton->setVisible(visible);
    // Return confirms once the button is enabled.
    m_confirmButton->setDefault(visible);
}

void ProgressDialog::setConfirmButtonDisabled(bool disabled)
{
    m_confirmButton->setDisabled(disabled);
}

// Enables the button without showing it; visibility is set separately.
void ProgressDialog::enableConfirmButton()
{
    m_confirmButton->setEnabled(true);
}

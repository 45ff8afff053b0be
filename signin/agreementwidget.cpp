/*
 * Shows the registration terms: the constructor builds the form, then replaces its text with the
 * file's, unless the file cannot be opened or the codec is missing.
 */
#include "signin/agreementwidget.h"

#include "ui_agreementwidget.h"

#include <QDebug>
#include <QFile>
#include <QTextCodec>

AgreementWidget::AgreementWidget(QWidget *parent)
    : Widget(parent)
    , ui(new Ui::AgreementWidget)
{
    ui->setupUi(this);
    setupFrame(50, true, true, true, false);
    loadAgreementFile();
}

AgreementWidget::~AgreementWidget()
{
    delete ui;
}

void AgreementWidget::setText(const QString &text)
{
    ui->textBrowserAgreement->setText(text);
}

void AgreementWidget::loadAgreementFile()
{
    QFile file(QStringLiteral("agreement/agreement.txt"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = file.readAll();
    file.close();
    // Text after the first NUL is dropped: "ab\0cd" shows as "ab". Without a NUL indexOf() gives
    // -1 and nothing is cut.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    // The file's own codec only; the process-wide locale codec stays as it is.
    QTextCodec *codec = QTextCodec::codecForName("GB2312");
    if (!codec) {
        qWarning() << "AgreementWidget::loadAgreementFile: No GB2312 codec, the built-in terms stay";
        return;
    }
    ui->textBrowserAgreement->setText(codec->toUnicode(bytes));
}

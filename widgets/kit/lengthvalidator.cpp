#include "widgets/kit/lengthvalidator.h"

#include <QTextCodec>

namespace {

// The panels store texts in GBK, so lengths are counted there whatever the
// process's own locale encoding is (UTF-8 would count three per Chinese
// character instead of two).
QTextCodec *panelCodec()
{
    static QTextCodec *const codec = [] {
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        if (!gbk)
            qWarning("LengthValidator: no GBK codec; lengths are counted in the locale encoding");
        return gbk;
    }();
    return codec;
}

} // namespace

LengthValidator::LengthValidator(uint minimum, uint maximum, QObject *parent)
    : QValidator(parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
{
}

QValidator::State LengthValidator::validate(QString &input, int &) const
{
    QTextCodec *codec = panelCodec();
    const uint n = uint(codec ? codec->fromUnicode(input).size() : input.toLocal8Bit().size());
    if (n < m_minimum)
        return Intermediate;
    if (n > m_maximum)
        return Invalid;
    return Acceptable;
}

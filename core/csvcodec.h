#pragma once

#include "ostrel_core_export.h"

#include "core/interfacetextfilecodec.h"

// CSV with "," between fields, "\r\n" after every row and every field
// quoted on output. Decoding accepts "\r\n", "\n" and "\r" as line ends,
// quoted and unquoted fields; a quoted field that is never closed is
// dropped together with its row.
class OSTREL_CORE_EXPORT CSVCodec : public InterfaceTextFileCodec
{
public:
    CSVCodec();
    ~CSVCodec() override;

    QString coding(const QList<QStringList> &rows) override;
    QList<QStringList> decoding(const QString &text) override;

private:
    QString m_separator;
    QString m_lineEnd;
    QString m_quote;
};

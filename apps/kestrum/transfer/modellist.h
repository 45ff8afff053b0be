#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The model list "modle.dat": GBK text lines; records (lines holding ";")
// between a line "begin" and a line "end", or the end of the file.
namespace ModelList {

const char FileName[] = "modle.dat";

// False when the file does not open.
bool readRecords(const QString &path, QList<QStringList> *records);
// The first record of that model; its first field holding "*" split at "*"
// (empty parts dropped) must give two numbers.
bool screenSize(const QList<QStringList> &records, const QString &model, int *width, int *height);

} // namespace ModelList

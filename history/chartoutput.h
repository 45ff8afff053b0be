#pragma once

#include <QList>
#include <QPair>
#include <QPointF>
#include <QStringList>

class QPixmap;
class QPrinter;
class QWidget;

// What a chart gives out: its picture as a file or on a printed page, and its
// points as a CSV table. The dialogs' texts are the chart view's.
class ChartOutput
{
public:
    // Asks for a picture file, starting in the folder the last picture of the
    // process went to; empty when the user cancels.
    static QString pictureFile(QWidget *parent);
    // Draws the picture centred on the printer's page, keeping its aspect.
    static void paint(QPrinter *printer, const QPixmap &picture);
    // A header ("时间" or "序号", then the series' names) and one row a distinct
    // x of any series, in ascending order: the x as a time of day (dateTime)
    // or a number, then each series' y at that x, empty where it has none.
    static QList<QStringList> table(const QList<QPair<QString, QList<QPointF>>> &series, bool dateTime);
    // Asks for a CSV file, starting at the last export's, and writes the
    // rows there; the file chosen becomes the next start.
    static void exportTable(QWidget *parent, const QList<QStringList> &rows);
};

#pragma once

#include "ostrel_screen_export.h"

#include <QPoint>
#include <QWidget>

#include <memory>

class LayoutWidgetPrivate;
class QMimeData;

// One tile of the layout area: a grid holding one device's viewer. In
// layout mode its views are swapped with other tiles' by drag and drop; it
// can flash its window title.
class OSTREL_SCREEN_EXPORT LayoutWidget : public QWidget
{
    Q_OBJECT
public:
    static const char *const MimeFormat;

    explicit LayoutWidget(QWidget *parent = nullptr);
    ~LayoutWidget() override;

    void addWidget(QWidget *widget, int row, int column, Qt::Alignment alignment = Qt::Alignment());
    bool replaceWidget(QWidget *from, QWidget *to);
    QList<QWidget *> widgets() const;
    QWidget *widgetAt(const QPoint &point) const;
    // (row, column), or (-1, -1) when the widget is not in the grid.
    QPoint positionOf(QWidget *widget) const;
    QWidget *findWidgetByTitle(const QString &title) const;
    void updateDragIndicate(const QPoint &point);
    void clearDragIndicate();

    // The drag payload: this process's token, the tile's and the widget's
    // ids in the registry of live tiles and widgets.
    QByteArray dragPayload(QWidget *widget) const;
    // The payload's tile and widget, when it is this process's and both live.
    static bool readPayload(const QMimeData *data, LayoutWidget **tile, QWidget **widget);

public slots:
    void showTitle(int msec);
    void showTitle();
    void activeWidget();
    void checkActive();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool acceptsPayload(const QMimeData *data) const;

    std::unique_ptr<LayoutWidgetPrivate> d;
};

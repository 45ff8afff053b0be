#pragma once

#include "ostrel_screen_export.h"

#include <QMdiArea>

#include <memory>

class LayoutWidget;
class MdiAreaPrivate;

// The layout window's area: one tile per sub-window, found by window title;
// grid arrangement, proportional scaling and layout template files.
class OSTREL_SCREEN_EXPORT MdiArea : public QMdiArea
{
    Q_OBJECT
public:
    // Template files hold at most this many sub-windows.
    static const int MaxTemplateWindows = 256;

    explicit MdiArea(QWidget *parent = nullptr);
    ~MdiArea() override;

    QMdiSubWindow *addWidget(QWidget *widget, Qt::WindowFlags flags = Qt::WindowFlags(), bool replace = false);
    bool autoLayout();
    bool readLayout(const QString &fileName);
    bool writeLayout(const QString &fileName);
    QList<LayoutWidget *> layoutWidgets(QMdiArea::WindowOrder order = QMdiArea::CreationOrder) const;
    QWidget *findWidgetByTitle(const QString &title) const;
    LayoutWidget *findLayoutWidget(const QString &title) const;
    static QMdiSubWindow *getParentSubWindow(QWidget *widget);

public slots:
    void highLightCurrentWindow();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QMdiSubWindow *addTile(LayoutWidget *tile, Qt::WindowFlags flags);

    std::unique_ptr<MdiAreaPrivate> d;
};

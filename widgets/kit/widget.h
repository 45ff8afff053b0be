#pragma once

#include "ostrel_widgets_export.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class QAction;
class QPushButton;
class WidgetPrivate;

// Base of the program's windows and dialogs: a QDialog that draws its own
// frame (shadow, rounded corners, title strip and title buttons), can be
// dragged by its body and resized by its border, keeps its geometry per
// signed-in user, follows a stay-on-top policy and can refuse to open twice.
class OSTREL_WIDGETS_EXPORT Widget : public QDialog
{
    Q_OBJECT

public:
    enum TopLevelStrategy { Normal = 0, TopWhenActive = 1, TopMost = 2, AlawysTop = 3 };
    Q_ENUM(TopLevelStrategy)

    // What show() does when another open top-level Widget has the same class
    // and window title.
    enum ShowMode { Plain = 0, KeepExisting = 1, ReplaceExisting = 2 };
    Q_ENUM(ShowMode)

    // Border region bits of the hit test.
    enum Region { RegionNone = 0, RegionTop = 1, RegionLeft = 2, RegionRight = 4, RegionBottom = 8, RegionInside = 16 };

    explicit Widget(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Widget() override;

    void setupFrame(int frameHeadHeight, bool closeAndMinimize = true, bool frameless = true,
                    bool shadow = true, bool maximize = false);
    void setShadowStyle(int padding, int radius, const QColor &background, const QColor &shadow);
    bool installFrameHead(int height, bool grow = true);
    void installCloseAndMinimizeButtons();
    void installMaximizeButton();
    void setMinimizeButtonEnabled(bool enabled);
    void setMovable(bool movable);

    using QWidget::addAction;
    void addAction(QAction *action, QObject *receiver, const char *member);

    void setTopLevelStrategy(TopLevelStrategy strategy);
    TopLevelStrategy topLevelStrategy() const;

    void saveGeometryBy(const QString &key = QString());
    bool restoreGeometryBy(const QString &key = QString());
    void setAutoSaveGeometry(bool on);
    QString geometryKey() const;

    void setTitleTag(const QString &tag, const QString &format);
    QString titleTag() const;

    const char *className() const;

    static QList<Widget *> findWidgets(const QString &title, const char *className = nullptr, bool exact = true);
    static Widget *findWidget(const QString &title, const char *className = nullptr, bool exact = true);
    static QList<Widget *> findTopLevelWidgets(const QString &title, const char *className = nullptr, bool exact = true);
    static QList<Widget *> findWidgetsByTag(const QString &tag, const char *className = nullptr, bool exact = true);
    static Widget *findWidgetByTag(const QString &tag, const char *className = nullptr, bool exact = true);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void confirmed();

public slots:
    int exec(bool deleteOnClose, bool restoreGeometry);
    int exec(bool deleteOnClose) { return exec(deleteOnClose, false); }
    int exec() override { return exec(false, false); }
    virtual bool show(bool deleteOnClose, bool restoreGeometry, Widget::ShowMode mode);
    bool show(bool deleteOnClose, bool restoreGeometry) { return show(deleteOnClose, restoreGeometry, Plain); }
    bool show(bool deleteOnClose) { return show(deleteOnClose, false, Plain); }
    bool show() { return show(false, false, Plain); }
    virtual void exit();
    void enableResize(bool enable);
    void enableResize() { enableResize(true); }
    void changedMaxNormalSize();

protected:
    Widget(WidgetPrivate &d, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // The private object, of the subclass's private class when it made one.
    WidgetPrivate *d_func() const { return d.get(); }

private:
    std::unique_ptr<WidgetPrivate> d;

    void onFinished(int result);

    friend class WidgetPrivate;
    Q_DISABLE_COPY(Widget)
};

#pragma once

#include "ostrel_screen_export.h"

#include <QMainWindow>

#include <memory>

class LayoutMainWindowPrivate;
class MdiArea;
class QMdiSubWindow;

// The window that shows the screens of several panels side by side, one
// tile per device: control mode operates the views, layout mode moves the
// sub-windows and swaps views between tiles.
class OSTREL_SCREEN_EXPORT LayoutMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit LayoutMainWindow(QWidget *parent = nullptr);
    ~LayoutMainWindow() override;

    bool addView(QWidget *view);
    QWidget *findWidget(const QString &title) const;
    int currentViewMode() const;
    void applyViewMode(const int &mode);
    bool readSettings();
    void writeSettings();
    MdiArea *mdiArea() const;
    // Releases every live-value slot mapping of the tunnel kit.
    static void removeLocalMappings();

signals:
    void subWindowActivated(QMdiSubWindow *window);

public slots:
    void startLayoutMode(bool on);
    void startLayoutMode();
    void startControlMode(bool on);
    void startControlMode();
    bool autoLayout();
    void saveLayout();
    void loadLayout();
    void exitFullScreen();
    void fullScreen();
    void closeCurrent();
    void closeAll();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();

    std::unique_ptr<LayoutMainWindowPrivate> d;
};

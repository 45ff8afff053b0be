#pragma once

#include "widgets/kit/widget.h"

namespace Ui {
class MainWindow;
}

namespace Updater {

// The updater's window class: a message line above a progress bar. The
// program defines it but shows the progress dialog instead.
class MainWindow : public Widget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

private:
    Ui::MainWindow *ui;
};

} // namespace Updater

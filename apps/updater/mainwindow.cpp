#include "apps/updater/mainwindow.h"

#include "ui_mainwindow.h"

namespace Updater {

MainWindow::MainWindow(QWidget *parent)
    : Widget(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this); // also connects slots by name
    setupFrame(38);
}

MainWindow::~MainWindow()
{
    delete ui;
}

} // namespace Updater

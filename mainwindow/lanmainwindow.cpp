#include "mainwindow/lanmainwindow.h"

LANMainWindow::LANMainWindow(QWidget *parent)
    : MainWindow(parent)
{
}

LANMainWindow::~LANMainWindow() = default;

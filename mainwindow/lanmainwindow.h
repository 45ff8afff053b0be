#pragma once

#include "mainwindow/mainwindow.h"

class LANMainWindow : public MainWindow
{
    Q_OBJECT

public:
    explicit LANMainWindow(QWidget *parent = nullptr);
    ~LANMainWindow() override;

    Type type() const override { return LAN; }
};

#pragma once

#include <QDialog>

namespace Ui {
class SimulateDlg;
}

// The simulator page: starts the panel simulator on a project file.
class SimulateDlg : public QDialog
{
    Q_OBJECT
public:
    explicit SimulateDlg(QWidget *parent = nullptr);
    ~SimulateDlg() override;

    // The simulator program: the setting "simulatorProgram", by default
    // "Simulator.exe" in the program folder.
    static QString simulatorProgram();
    // Unpacks a chosen package into its ".vlm" file; false (the user told)
    // when the package did not open or was refused: nothing is to start.
    bool prepareSimulationFile();
    // Unpacks a compiled project package; false when nothing was unpacked,
    // *opened false when the package did not open (the user was told).
    bool unpackCompiledProject(const QString &source, const QString &target, bool *opened = nullptr);
    void retranslate();
    Ui::SimulateDlg *form() const { return ui; }

    QString projectPath;
    QString connectionText;

public slots:
    void getComStr(const QString &text);
    void on_btnFind_clicked();
    void on_btnOnline_clicked();
    void on_btnOffline_clicked();
    void on_btnExit_clicked();

private:
    bool startSimulator(const QStringList &arguments);
    void warn(const QString &text);

    Ui::SimulateDlg *ui;
};

#pragma once

#include <QDialog>

#include <functional>

namespace Ui {
class LinkDlg;
class NetDlg;
class ComDlg;
}
class QAbstractButton;
class QLineEdit;
class QRadioButton;

// The panel's IP address and port.
class NetDlg : public QDialog
{
    Q_OBJECT
public:
    explicit NetDlg(QWidget *parent = nullptr);
    ~NetDlg() override;
    QLineEdit *lineEditIP() const;
    QLineEdit *lineEditPort() const;
    void retranslate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Ui::NetDlg *ui;
};

// The link choice (USB or network) embedded in every transfer page.
class LinkDlg : public QDialog
{
    Q_OBJECT
public:
    explicit LinkDlg(QWidget *parent = nullptr);
    ~LinkDlg() override;

    QRadioButton *btnUSB() const;
    QRadioButton *btnNet() const;
    NetDlg *netDlg() const { return m_netDlg; }
    int type() const { return m_type; }
    void retranslate();

    // The link file ".\config.bin" (relative to the working folder).
    static QString linkFilePath();
    // Fills this panel from the link file as the pages do at construction
    // when the program was started without a link; emits through sendType.
    void readLinkFile(const std::function<void(int)> &sendType);
    // Link settings as a page hands them to its thread: false when neither
    // choice is ticked (the thread keeps its own).
    bool linkSettings(int *type, QString *ip, QString *port) const;

public slots:
    void receiveComInfo(int type, const QString &address, const QString &port);
    void receiveComInfo(int type, const QString &address);
    void receiveComInfo(int type);
    void refreshDlg(QAbstractButton *button);
    void setType(int type);
    void setModel(const QString &model);
    void setVersion(int version);
    void on_btnSet_clicked();

private:
    void newNetDlg();

    Ui::LinkDlg *ui;
    NetDlg *m_netDlg = nullptr;
    qint32 m_type = 0;
};

// The connection of the panel simulator.
class ComDlg : public QDialog
{
    Q_OBJECT
public:
    explicit ComDlg(QWidget *parent = nullptr);
    ~ComDlg() override;

signals:
    void sendComStr(const QString &text);

public slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

private:
    Ui::ComDlg *ui;
};

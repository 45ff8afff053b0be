/*
 * Lets a user enter or edit a camera and reports the result by signal rather than by a return
 * value. A caller creates the dialog, may prefill it with setData(), connects sendAddVideo and
 * then shows it.
 */
#pragma once

#include "widgets/kit/widget.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The dialog in which one camera is entered: its name, its address and its
// kind (the maker's own P2P camera or any RTMP camera).
class VideoAddDeviceDlg : public Widget
{
    Q_OBJECT

public:
    explicit VideoAddDeviceDlg(QWidget *parent = nullptr);
    ~VideoAddDeviceDlg() override;

    void setData(const QString &name, const QString &data, bool velmora);
    // Follows a click on a kind button at once, while name() and data() change only with setData()
    // or an accepted OK.
    bool isVelmora() const { return m_velmora; }
    QString name() const { return m_name; }
    QString data() const { return m_data; }

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QLineEdit *lineEdit_2() const { return m_lineEdit2; }
    QLabel *labelVelmora() const { return m_labelVelmora; }
    QLabel *label_2() const { return m_label2; }
    QToolButton *toolButtonVelmora() const { return m_toolButtonVelmora; }
    QToolButton *toolButtonOther() const { return m_toolButtonOther; }
    QPushButton *pushButtonOK() const { return m_pushButtonOK; }
    QPushButton *pushButtonCancel() const { return m_pushButtonCancel; }

signals:
    // Sent on OK, and only with a name and an address that are not empty.
    void sendAddVideo(const QString &name, const QString &data, bool velmora);

public slots:
    // These names are looked up at run time from the object names, so the two must change
    // together.
    void on_toolButtonVelmora_clicked();
    void on_toolButtonOther_clicked();
    void on_pushButtonOK_clicked();
    void on_pushButtonCancel_clicked();

private:
    void markKind(bool velmora);

    bool m_velmora = true;
    QString m_name;
    QString m_data;
    QLineEdit *m_lineEdit = nullptr;
    QLineEdit *m_lineEdit2 = nullptr;
    QToolButton *m_toolButtonVelmora = nullptr;
    QLabel *m_labelVelmora = nullptr;
    QToolButton *m_toolButtonOther = nullptr;
    QLabel *m_label2 = nullptr;
    QPushButton *m_pushButtonOK = nullptr;
    QPushButton *m_pushButtonCancel = nullptr;
};

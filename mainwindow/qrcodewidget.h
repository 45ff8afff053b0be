#pragma once

#include "widgets/kit/widget.h"

class QLabel;
class QPushButton;
class QRadioButton;

// The window that shows the cloud's share or hand-over code as a QR image,
// lets the sharing user pick the role the code grants and fetch a new code
// for it, saves the image and opens the share list of the device.
class QRCodeWidget : public Widget
{
    Q_OBJECT

public:
    explicit QRCodeWidget(QWidget *parent = nullptr);
    ~QRCodeWidget() override;

    // The device service's window: titled, the code drawn, for a share the
    // permission and the first serial number set; shown with delete-on-close
    // unless the permission is 5. Returns the window shown, or null.
    static QRCodeWidget *open(const QString &title, const QString &code, bool transfer, int permission,
                              const QString &deviceSn);

    void drawQRCode(const QString &text);
    // 2: visitor only; 4: user and visitor; 5: the window closes; other: every role.
    void setPermission(int code);
    int permission() const { return m_permission; }
    void setDeviceSn(const QString &sn);
    QString deviceSn() const { return m_deviceSn; }
    // The role of the checked button: 0 user, 2 administrator, 3 visitor.
    int roleCode() const;
    void slotGetQr();

    QLabel *labelQRCodeImage() const { return m_labelImage; }
    QPushButton *shareControl() const { return m_shareControl; }
    QRadioButton *radioButtonShare() const { return m_radioShare; }
    QRadioButton *radioButtonManager() const { return m_radioManager; }
    QRadioButton *radioButtonObserver() const { return m_radioObserver; }

public slots:
    void saveQRCode();
    void on_shareControl_clicked();
    void on_radioButtonShare_clicked();
    void on_radioButtonManager_clicked();
    void on_radioButtonObserver_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The contents keep their places about the middle (the share button at
    // the right) when the window grows for a long title.
    void placeContents();

    QLabel *m_labelImage = nullptr;
    QPushButton *m_shareControl = nullptr;
    QRadioButton *m_radioShare = nullptr;
    QRadioButton *m_radioManager = nullptr;
    QRadioButton *m_radioObserver = nullptr;
    QWidget *m_roles = nullptr;
    int m_permission = 0;
    QString m_deviceSn;
};

#pragma once

#include "widgets/kit/widget.h"

#include <QJsonObject>

class QTableWidget;

// The list of the users a device is shared with; a row's "Delete" button
// withdraws that user's share and reloads the list.
class shareDeviceDelete : public Widget
{
    Q_OBJECT

public:
    explicit shareDeviceDelete(QWidget *parent = nullptr);
    ~shareDeviceDelete() override;

    void setDeviceSn(const QString &sn) { m_deviceSn = sn; }
    QString deviceSn() const { return m_deviceSn; }

    void loadShareList(const QString &sn);
    void showShareList(const QJsonObject &reply);

    QTableWidget *tableWidget() const { return m_table; }

    // Column 0 of a user: "null" when empty; the 5th to 8th characters
    // replaced by "****" when longer than 9 characters.
    static QString maskCellphone(const QString &cellphone);

public slots:
    void OnBtnclicked();

private:
    QTableWidget *m_table = nullptr;
    QString m_deviceSn;
};

/*
 * Fills a table with the users who share a device and removes one of them on request.
 * loadShareList() asks the service and hands the reply to showShareList(), which rebuilds the
 * rows, each with a Delete button. A click finds its row, reads the user id back from the table
 * text and asks for the unbind; a successful answer loads the list again. setDeviceSn() has to be
 * called before a button is used, as loadShareList() does not store its argument.
 */
#include "mainwindow/sharedevicedelete.h"

#include "cloud/deviceapi.h"
#include "core/jsonparser.h"
#include "core/userinfo.h"

#include <QDebug>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace {
QString orNull(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("null") : text;
}
} // namespace

shareDeviceDelete::shareDeviceDelete(QWidget *parent)
    : Widget(parent)
{
    setObjectName(QStringLiteral("shareDeviceDelete"));
    setWindowTitle(QStringLiteral("Form"));
    resize(575, 382);
    setMinimumSize(400, 200);
    setMaximumSize(600, 400);
    m_table = new QTableWidget(5, 0, this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setGeometry(30, 20, 511, 281);
    setupFrame(50, true, true, true, false);
}

shareDeviceDelete::~shareDeviceDelete() = default;

QString shareDeviceDelete::maskCellphone(const QString &cellphone)
{
    if (cellphone.isEmpty())
        return QStringLiteral("null");
    if (cellphone.size() > 9) {
        QString masked = cellphone;
        // Works on positions 4 to 7, so 13812345678 becomes 1381****678. The length test above
        // leaves at least two characters readable after the stars.
        masked.replace(4, 4, QStringLiteral("****"));
        return masked;
    }
    return cellphone;
}

void shareDeviceDelete::loadShareList(const QString &sn)
{
    // A reply after the window closed is dropped.
    QPointer<shareDeviceDelete> self(this);
    DeviceAPI::shareList(
        sn,
        [self](const QJsonObject &reply) {
            if (self && self->isVisible())
                self->showShareList(reply);
        },
        FunFailedAct());
}

void shareDeviceDelete::showShareList(const QJsonObject &reply)
{
    const QList<UserInfo> users = JsonParser::toObjectList<UserInfo>(reply, QStringLiteral("list"));
    if (users.isEmpty()) {
        // With no users left the rows go, while the columns and headers of an earlier list stay.
        m_table->setRowCount(0);
        return;
    }
    m_table->setColumnCount(5);
    m_table->setHorizontalHeaderLabels({QStringLiteral("usr"), QStringLiteral("email"), QStringLiteral("ID"),
                                        QStringLiteral("nickName"), QStringLiteral("Operate")});
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Going through zero rows drops the old items and Delete buttons, so nothing of a former list
    // stays behind.
    m_table->setRowCount(0);
    m_table->setRowCount(users.size());
    for (int row = 0; row < users.size(); ++row) {
        const UserInfo &user = users.at(row);
        // Same order as the headers. OnBtnclicked() reads the id from column 2, so moving it means
        // changing both places.
        const QStringList texts{maskCellphone(user.cellphone()), orNull(user.email()), QString::number(user.id()),
                                orNull(user.nickname()), QString()};
        for (int column = 0; column < 5; ++column) {
            auto *item = new QTableWidgetItem(texts.at(column));
            item->setTextAlignment(Qt::AlignCenter);
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_table->setItem(row, column, item);
        }
        auto *button = new QPushButton(QStringLiteral("Delete"));
        connect(button, &QPushButton::clicked, this, &shareDeviceDelete::OnBtnclicked);
        // The table takes ownership of the button and places it in its viewport, which the
        // position lookup in OnBtnclicked() relies on.
        m_table->setCellWidget(row, 4, button);
    }
}

void shareDeviceDelete::OnBtnclicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // pos() is relative to the viewport, as indexAt() expects, so the row is found by where the
    // button is now, even after scrolling.
    const QModelIndex index = m_table->indexAt(button->pos());
    if (!index.isValid())
        return;
    const QTableWidgetItem *idItem = m_table->item(index.row(), 2);
    if (!idItem)
        return;
    bool ok = false;
    const qint64 user = idItem->text().toLongLong(&ok, 10);
    // No user field would unbind the device from the account itself.
    if (!ok || user < 0) {
        qWarning().noquote() << "shareDeviceDelete::OnBtnclicked: Not a user id" << idItem->text();
        return;
    }
    QPointer<shareDeviceDelete> self(this);
    DeviceAPI::deviceUnbind(
        m_deviceSn, user,
        [self](const QJsonObject &) {
            // The row stays until the service has answered with success; the reload then shows the
            // remaining users.
            if (self && self->isVisible())
                self->loadShareList(self->m_deviceSn);
        },
        FunFailedAct());
}

/*
 * Scripts a CloudServer from a plain list of devices and a map of groups, then reads back what the
 * server was asked and what a TreeWidget shows. List replies are built from the public fields when
 * a request arrives, so a change a test makes to them is in the next listing. The request filters
 * read the same server's record, while the row helpers at the end look only at the tree.
 */
#pragma once

// The account the device tree tests sign in to: a device list paged 20 at a
// time, a group list and empty alarm counts on the local cloud server; every
// other path answers with success.

#include "tests/support/cloudserver.h"

#include "cloud/clientrequest.h"
#include "core/deviceinfo.h"
#include "devicetree/treewidget.h"
#include "devicetree/treeitem.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QStringList>
#include <QTreeWidgetItemIterator>

namespace TreeTest {

struct Device
{
    // Filled by position in fill(), so sn, name and groupId have to stay the first three members,
    // in this order; the remaining ones then take their defaults.
    QString sn;
    QString name;
    int groupId = 0;
    int status = 1;
    int bindStatus = 1;
    bool top = false;
};

class Account
{
public:
    // The two list handlers capture this, so the account must stay alive and in place for as long
    // as the server may still answer a request.
    explicit Account(CloudServer &server)
        : m_server(server)
    {
        server.setDefaultHandler([](const CloudRequest &) { return CloudReply::ok2(); });
        server.setHandler("inter/listDevice", [this](const CloudRequest &r) { return page(r); });
        server.setHandler("inter/listGroup", [this](const CloudRequest &) { return groupList(); });
        server.setReply("inter/alarmSummary", CloudReply::ok2());
    }

    // Replaces the whole list. Serials are padded to five digits and names are not: index 7 gives
    // SN00007 and Panel 7, so as plain text the serials sort in number order, but Panel 10 comes
    // before Panel 2.
    void fill(int count, int groupId = 0)
    {
        devices.clear();
        for (int i = 0; i < count; ++i)
            devices.append({QStringLiteral("SN%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("Panel %1").arg(i),
                            groupId});
    }

    CloudReply page(const CloudRequest &r) const
    {
        const int number = r.fields.value("page").toInt();
        const int size = r.fields.value("pageSize").toInt();
        QJsonArray list;
        // Pages count from 0: with 45 devices and a size of 20, page 2 holds indexes 40 to 44 and
        // page 3 is empty. A negative page fails the i >= 0 test and gives an empty list too,
        // still as a success.
        for (int i = number * size; i >= 0 && i < qMin(devices.size(), (number + 1) * size); ++i) {
            const Device &d = devices.at(i);
            list.append(QJsonObject{{"sn", d.sn},
                                    {"name", d.name},
                                    {"status", d.status},
                                    {"groupId", d.groupId},
                                    {"bindStatus", d.bindStatus},
                                    {"sort", d.top ? 1 : 0}});
        }
        return CloudReply::ok2(QJsonObject{{"list", list}});
    }

    CloudReply groupList() const
    {
        QJsonArray list;
        for (auto it = groups.constBegin(); it != groups.constEnd(); ++it)
            list.append(QJsonObject{{"id", it.key()}, {"name", it.value()}, {"isTop", 0}});
        return CloudReply::ok2(QJsonObject{{"list", list}});
    }

    // The requests to a path, in order.
    QList<CloudRequest> requestsTo(const QString &path) const
    {
        QList<CloudRequest> list;
        for (const CloudRequest &r : m_server.requests())
            if (r.path == path)
                list << r;
        return list;
    }

    // The requests other than the pollers' and the group list's.
    QList<CloudRequest> actions() const
    {
        QList<CloudRequest> list;
        for (const CloudRequest &r : m_server.requests())
            if (r.path != QLatin1String("inter/listDevice") && r.path != QLatin1String("inter/alarmSummary") &&
                r.path != QLatin1String("inter/listGroup"))
                list << r;
        return list;
    }

    QList<Device> devices;
    QMap<int, QString> groups;

private:
    CloudServer &m_server;
};

inline DeviceInfo record(const QString &sn, const QString &name, const QString &group = QString(), int status = 1,
                         bool top = false, int warnings = 0, int bindStatus = 1)
{
    DeviceInfo d;
    d.setDeviceSn(sn);
    d.setDeviceName(name);
    d.setGroupName(group);
    d.setDeviceStatus(status);
    d.setIsTop(top);
    d.setWarningNum(warnings);
    d.setBindStatus(bindStatus);
    return d;
}

// The keys of the tree's rows in the order they are shown (group rows left out).
inline QStringList shownKeys(const TreeWidget &tree)
{
    // The iterator below yields plain widget items, so this maps them back to row keys; items
    // missing from it, such as group rows, are passed over.
    QHash<QTreeWidgetItem *, QString> keys;
    for (TreeItem *row : tree.getItems())
        if (row && row->treeWidgetItem())
            keys.insert(row->treeWidgetItem(), row->key());
    QStringList order;
    // The iterator takes only a non-const tree, which is just read here. Given no flags, it also
    // visits hidden rows and those in collapsed groups, each parent before its children.
    for (QTreeWidgetItemIterator it(const_cast<TreeWidget *>(&tree)); *it; ++it)
        if (keys.contains(*it))
            order << keys.value(*it);
    return order;
}

// The keys shown inside one group row, in order.
inline QStringList keysInGroup(const TreeWidget &tree, const QString &group)
{
    QStringList keys;
    for (const QString &key : shownKeys(tree)) {
        TreeItem *row = tree.findItem(key);
        if (row && tree.groupNameOf(row) == group)
            keys << key;
    }
    return keys;
}

} // namespace TreeTest

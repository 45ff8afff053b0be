/*
 * A dialog for browsing device addresses, backed by a table model that offers reading but no
 * editing. The dialog keeps a list of service records beside the one model it exposes, and two
 * combo box slots react when the selection changes. The model has its own row list, given at
 * construction or replaced through setRows.
 */
#pragma once

#include "addressconfig.h"

#include <QAbstractTableModel>
#include <QDialog>

namespace Ui {
class ServiceList;
}

// The address rows of one device model.
class DataTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    DataTable(const QList<AddressRecord> &rows, QObject *parent);
    explicit DataTable(QObject *parent);
    ~DataTable() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRows(const QList<AddressRecord> &rows);
    void refresh();
    void loadHeaderLabels();

private:
    QList<AddressRecord> m_rows;
    QStringList m_labels;
};

// The address browser page.
class ServiceList : public QDialog
{
    Q_OBJECT
public:
    explicit ServiceList(QWidget *parent = nullptr);
    ~ServiceList() override;

    // The language switch: data from the new file, headers retranslated.
    void reload();
    void retranslate();
    Ui::ServiceList *form() const { return ui; }
    // Returned by reference: the list belongs to the dialog, so the reference must not outlive it.
    const QList<ServiceRecord> &services() const { return m_services; }
    DataTable *model() const { return m_model; }

public slots:
    void on_cBSrv_currentIndexChanged(int index);
    void on_cBType_currentIndexChanged(int index);

private:
    Ui::ServiceList *ui;
    QList<ServiceRecord> m_services;
    DataTable *m_model = nullptr;
};

/*
 * Shows the addresses of a chosen service and device type in a table. The selection cascades
 * through signals: a new service refills the type box, and the type that becomes current there
 * fills the table. The boxes and m_services are tied together by position, so box index i stands
 * for entry i of the list. DataTable holds its own rows and header labels, and a change to either
 * needs refresh() before the view shows it.
 */
#include "servicelist.h"

#include "kestrum.h"

#include "ui_servicelist.h"

DataTable::DataTable(const QList<AddressRecord> &rows, QObject *parent)
    : QAbstractTableModel(parent)
    , m_rows(rows)
{
    loadHeaderLabels();
}

DataTable::DataTable(QObject *parent)
    : QAbstractTableModel(parent)
{
    loadHeaderLabels();
}

DataTable::~DataTable() = default;

int DataTable::rowCount(const QModelIndex &) const
{
    return m_rows.size();
}

int DataTable::columnCount(const QModelIndex &) const
{
    // Must agree with the cases in data().
    return 5;
}

QVariant DataTable::data(const QModelIndex &index, int role) const
{
    // The row check covers an index made before setRows brought in a shorter list.
    if (!index.isValid() || index.model() != this || role != Qt::DisplayRole || index.row() >= m_rows.size())
        return QVariant();
    const AddressRecord &r = m_rows.at(index.row());
    switch (index.column()) {
    case 0: return r.name;
    case 1: return r.type;
    case 2: return r.format;
    case 3: return r.range;
    case 4: return r.description;
    default: return QVariant();
    }
}

QVariant DataTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // value() gives an empty string for a section without a label, for instance when no main
    // dialog existed.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_labels.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Does not notify the views: refresh() has to follow.
void DataTable::setRows(const QList<AddressRecord> &rows)
{
    m_rows = rows;
}

void DataTable::refresh()
{
    beginResetModel();
    endResetModel();
}

void DataTable::loadHeaderLabels()
{
    Kestrum *main = Kestrum::instance();
    m_labels = main ? main->addressHeaderLabels() : QStringList();
}

ServiceList::ServiceList(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::ServiceList)
{
    ui->setupUi(this);
    Kestrum *main = Kestrum::instance();
    if (main)
        main->loadAddressConfig(Kestrum::addressConfigFile(), m_services);
    // With no services read, the boxes keep what the form put in them.
    if (m_services.isEmpty())
        return;
    ui->cBSrv->clear();
    ui->cBType->clear();
    // Adding the first item makes it current, which already runs the service slot; m_services must
    // be loaded by then.
    for (int i = 0; i < m_services.size(); ++i)
        ui->cBSrv->addItem(m_services.at(i).name, i);
    const QString model = main ? main->currentModel : QString();
    // The first word of the model picks the service, ignoring case: "ABC 12" selects "abc". If
    // none matches, "Modbus" is tried, and without that the index is -1 and nothing is selected.
    const QString word = model.section(QLatin1Char(' '), 0, 0);
    int current = -1;
    for (int i = 0; i < ui->cBSrv->count() && current < 0; ++i) {
        if (ui->cBSrv->itemText(i).compare(word, Qt::CaseInsensitive) == 0)
            current = i;
    }
    if (current < 0)
        current = ui->cBSrv->findText(QStringLiteral("Modbus"), Qt::MatchExactly | Qt::MatchCaseSensitive);
    ui->cBSrv->setCurrentIndex(current);
}

ServiceList::~ServiceList()
{
    // Created without a parent, and a view does not own its model, so it is deleted here.
    delete m_model;
    delete ui;
}

void ServiceList::on_cBSrv_currentIndexChanged(int index)
{
    ui->cBType->clear();
    if (index < 0 || index >= m_services.size())
        return;
    const QList<DeviceModelRecord> &models = m_services.at(index).models;
    // The first item added becomes current and so fills the table. The item data joins both
    // positions: service 2, type 0 gives "2@0".
    for (int j = 0; j < models.size(); ++j)
        ui->cBType->addItem(models.at(j).name, QStringLiteral("%1@%2").arg(index).arg(j));
}

void ServiceList::on_cBType_currentIndexChanged(int index)
{
    // Clearing the type box also arrives here; the table then keeps its rows until a type is
    // chosen.
    if (ui->cBType->count() == 0)
        return;
    const int service = ui->cBSrv->currentIndex();
    if (service < 0 || service >= m_services.size() || index < 0
        || index >= m_services.at(service).models.size())
        return;
    const QList<AddressRecord> rows = m_services.at(service).models.at(index).addresses;
    // The model is created on the first selection and reused afterwards, so the view stays
    // attached to it.
    if (m_model) {
        m_model->setRows(rows);
        m_model->refresh();
        ui->tableView->resizeColumnsToContents();
        return;
    }
    m_model = new DataTable(rows, nullptr);
    ui->tableView->setModel(m_model);
    ui->tableView->resizeColumnsToContents();
    ui->tableView->show();
}

// The boxes are not refilled, so their current positions are applied to the list just read. The
// address files of both languages therefore need the same order of services and types.
void ServiceList::reload()
{
    if (Kestrum *main = Kestrum::instance())
        main->loadAddressConfig(Kestrum::addressConfigFile(), m_services);
    on_cBType_currentIndexChanged(ui->cBType->currentIndex());
    if (m_model) {
        // Labels first, then the reset that makes the view read them.
        m_model->loadHeaderLabels();
        m_model->refresh();
    }
}

void ServiceList::retranslate()
{
    // The combo boxes keep their texts.
    ui->retranslateUi(this);
}

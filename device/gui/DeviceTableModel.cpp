/*
 * Presents a tab's RowStore as an item model for the table view. Cell texts are read from the
 * store on each request. The column-0 check states and the values of every other role (tool tips,
 * colours, marks) are kept here. The store's signals shape the model: an appended row is inserted
 * after the rows already known, a cleared store resets the model and drops all checks and extras,
 * and a changed text becomes a dataChanged for that one cell. The tab's TabPolicy decides whether
 * rows can be ticked, which column is the status column, and what the header titles are.
 */
#include "device/gui/DeviceTableModel.h"

#include <QCoreApplication>

namespace quillon::device {
namespace {

// Packs a cell and a role into one hash key: the role fills the low 32 bits, the column's low 8
// bits sit at bit 32, and the row starts at bit 40. For example, row 3, column 2 and role r give
// (3 << 40) | (2 << 32) | r.
quint64 extraKey(int row, int column, int role)
{
    return static_cast<quint64>(static_cast<quint32>(row)) << 40 | static_cast<quint64>(column & 0xFF) << 32 |
           static_cast<quint32>(role);
}

} // namespace

DeviceTableModel::DeviceTableModel(RowStore *store, const TabPolicy &policy, QObject *parent)
    : QAbstractTableModel(parent), m_store(store), m_policy(policy)
{
    connect(store, &RowStore::rowAppended, this, &DeviceTableModel::appendRow);
    connect(store, &RowStore::cleared, this, &DeviceTableModel::clearRows);
    connect(store, &RowStore::cellTextChanged, this,
            [this](int row, int column, const QString &) { cellChanged(row, column); });
}

int DeviceTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DeviceTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant DeviceTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return m_store->cellText(row, column);
    case Qt::CheckStateRole:
        if (column == 0 && m_policy.checkableRows)
            return m_checked.value(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::UserRole:
        // Column 0 names the row's record in the store by its row index.
        return column == 0 ? QVariant(row) : QVariant();
    case Qt::ToolTipRole:
        // The status cell's tool tip is its whole text (a cell may cut it) unless it has one.
        if (column == m_policy.statusColumn && !m_extra.contains(extraKey(row, column, role)))
            return m_store->cellText(row, column);
        return m_extra.value(extraKey(row, column, role));
    default:
        return m_extra.value(extraKey(row, column, role));
    }
}

bool DeviceTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        index.column() != kNumberColumn || !m_policy.checkableRows)
        return false;
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags DeviceTableModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kNumberColumn && m_policy.checkableRows)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QCoreApplication::translate("DeviceTable", m_policy.columns[static_cast<size_t>(section)].title);
}

bool DeviceTableModel::isChecked(int row) const
{
    return m_policy.checkableRows && m_checked.value(row);
}

void DeviceTableModel::setChecked(int row, bool checked)
{
    // Nothing happens for a policy without check boxes, for a row the view does not know yet, or
    // for an unchanged state, so no needless dataChanged is sent.
    if (!m_policy.checkableRows || row < 0 || row >= m_rows || m_checked[row] == checked)
        return;
    m_checked[row] = checked;
    const QModelIndex cell = index(row, kNumberColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void DeviceTableModel::setCellData(int row, int column, int role, const QVariant &value)
{
    if (row < 0 || row >= m_rows || column < 0 || column >= kColumnCount)
        return;
    // No value takes the cell back to what it shows without one.
    if (value.isValid())
        m_extra.insert(extraKey(row, column, role), value);
    else
        m_extra.remove(extraKey(row, column, role));
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {role});
}

void DeviceTableModel::appendRow(int row)
{
    // Rows are appended one by one, in order, on this thread.
    beginInsertRows({}, row, row);
    // Rows arrive as 0, 1, 2 and so on, so row + 1 is the new count; the new row starts unticked.
    m_rows = row + 1;
    m_checked.resize(m_rows);
    m_checked[row] = false;
    endInsertRows();
}

void DeviceTableModel::clearRows()
{
    beginResetModel();
    m_rows = 0;
    m_checked.clear();
    // Extras are keyed by row, so they go with the rows; kept, they would give a new search's rows
    // the old rows' tool tips and colours.
    m_extra.clear();
    endResetModel();
}

void DeviceTableModel::cellChanged(int row, int column)
{
    // A change to a row the view has not been told about yet is skipped; its text is read from the
    // store once the row is inserted.
    if (row < 0 || row >= m_rows || column < 0 || column >= kColumnCount)
        return;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

} // namespace quillon::device

#pragma once

// The item model of a tab's device table: a view over the tab's RowStore. Texts come from
// the store; what only the screen needs (check boxes, tool tips, colours) is kept here.
// GUI thread only; the store tells it about new rows, a cleared table and changed cells.

#include "device/RowStore.h"
#include "device/TabPolicy.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QVector>

namespace quillon::device {

class DeviceTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    DeviceTableModel(RowStore *store, const TabPolicy &policy, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Column 0's check box (rows of tabs whose policy has checkable rows).
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    // A value of a role other than the text and the check box (tool tip, background, marks).
    void setCellData(int row, int column, int role, const QVariant &value);

private slots:
    void appendRow(int row);
    void clearRows();
    void cellChanged(int row, int column);

private:
    RowStore *m_store;
    const TabPolicy &m_policy;
    int m_rows = 0; // the rows the view knows; the store may be ahead within one slot call
    QVector<bool> m_checked;
    QHash<quint64, QVariant> m_extra; // (row, column, role) -> value
};

} // namespace quillon::device

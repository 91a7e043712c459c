#pragma once

// The one result channel of a device's steps. The steps of a run (IP change, OEMID,
// configuration import, package) see the tab's rows through a StepRows bound to the device's
// outcome: a text written to the device's row in one of its result cells also becomes the
// outcome's last text, and an ending sets the kind, the SDK code and the row text together.
// So a step cannot change the row and leave the outcome behind: the final line and the
// report show what the row shows.

#include "device/DeviceOutcome.h"
#include "device/RowAccess.h"
#include "device/TabPolicy.h"

#include <QList>

#include <utility>

namespace quillon::device {

class StepRows : public RowAccess
{
public:
    // `columns`: the cells whose texts are the device's result texts (resultColumns(tab)); the
    // first is where setText and end write. The outcome's row names the device's row.
    StepRows(RowAccess &rows, DeviceOutcome &outcome, QList<int> columns)
        : m_rows(rows), m_outcome(outcome), m_columns(std::move(columns))
    {
    }

    // Writes the text into the first result cell and the outcome.
    void setText(const QString &text) { SetCellText(m_outcome.row, m_columns.value(0, -1), text); }
    // Ends the device: kind, SDK code and the row text (unless empty: the row's last text
    // stands) in one step.
    void end(OutcomeKind kind, int sdkCode, const QString &text = {})
    {
        m_outcome.kind = kind;
        m_outcome.sdkCode = sdkCode;
        if (!text.isEmpty())
            setText(text);
    }

    void SetCellText(int row, int column, const QString &text) override
    {
        if (row == m_outcome.row && m_columns.contains(column))
            m_outcome.statusText = text;
        m_rows.SetCellText(row, column, text);
    }
    bool ReadRowRecord(int row, int column, DEV_INFO *out) const override
    {
        return m_rows.ReadRowRecord(row, column, out);
    }
    void ClearRowLogin(int row) override { m_rows.ClearRowLogin(row); }
    bool UpdateRowRecord(int row, const std::function<void(DEV_INFO &)> &change) override
    {
        return m_rows.UpdateRowRecord(row, change);
    }

private:
    RowAccess &m_rows;
    DeviceOutcome &m_outcome;
    const QList<int> m_columns;
};

// The cells that carry a device's result texts: the describe cell first (where the steps'
// results go; the status cell in the upgrade and logo tabs), then the status cell and the cell
// a failed IP change writes.
inline QList<int> resultColumns(TabKind kind)
{
    const TabPolicy &policy = tabPolicy(kind);
    QList<int> columns{policy.describeColumn};
    for (const int column : {policy.statusColumn, policy.ipChangeFailureColumn}) {
        if (!columns.contains(column))
            columns.append(column);
    }
    return columns;
}

} // namespace quillon::device

/*
 * Keeps each row's record and cell texts under one table lock and delivers text changes as signals
 * on the owner thread. Owner-thread writes emit at once, after first flushing waiting texts. Other
 * threads queue their texts by write sequence, replacing any waiting text for the same cell, and
 * post a single flush. The listener lock is always taken before the table lock.
 */
#include "device/RowStore.h"

namespace quillon::device {

namespace {
uint32_t cellKey(int row, int column)
{
    // SetCellText rejects columns above 0xFF, so keys never collide. For example, row 3, column 5
    // gives key 0x305.
    return static_cast<uint32_t>(row) << 8 | (static_cast<uint32_t>(column) & 0xFFu);
}

bool validRow(int row)
{
    // Checks bounds only. Rows past m_rowCount still pass here and are caught by the null-record
    // or row-count checks.
    return row >= 0 && row < kMaxRows;
}
} // namespace

RowStore::RowStore(QObject *parent) : QObject(parent), m_ownerThread(std::this_thread::get_id()) {}

RowStore::~RowStore() = default;

int RowStore::appendRecord(const DEV_INFO &record, const QStringList &texts)
{
    int row = -1;
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        // A full table returns -1 and emits nothing.
        if (m_rowCount >= kMaxRows)
            return -1;
        row = m_rowCount++;
        auto copy = std::make_unique<DEV_INFO>(record);
        // The copy's nIndex is forced to its row, whatever the caller's record held.
        copy->nIndex = row;
        m_records[static_cast<size_t>(row)] = std::move(copy);
        m_texts[static_cast<size_t>(row)] = texts;
    }
    // The signal is emitted after the lock is released, so a handler that reads the store does not
    // block on the non-recursive mutex.
    emit rowAppended(row);
    return row;
}

QString RowStore::cellText(int row, int column) const
{
    if (!validRow(row))
        return {};
    std::lock_guard<std::mutex> lock(m_tableMutex);
    // `value()` gives an empty string for a column that was never written.
    return m_texts[static_cast<size_t>(row)].value(column);
}

QStringList RowStore::rowTexts(int row) const
{
    if (!validRow(row))
        return {};
    std::lock_guard<std::mutex> lock(m_tableMutex);
    return m_texts[static_cast<size_t>(row)];
}

void RowStore::setListener(CellTextListener *listener)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_listener = listener;
}

std::vector<int32_t> RowStore::clear()
{
    // Texts still waiting belong to rows that are about to go.
    {
        // Waiting texts are dropped first, so a flush already posted emits nothing for rows that
        // are going away.
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.clear();
        m_pendingCells.clear();
    }
    std::vector<int32_t> handles;
    {
        std::lock_guard<std::mutex> lock(m_tableMutex);
        // Handles are only collected here, so no SDK logout runs while the table lock is held.
        for (int row = 0; row < m_rowCount; ++row) {
            auto &record = m_records[static_cast<size_t>(row)];
            if (record && record->lLoginID > 0)
                handles.push_back(record->lLoginID);
            record.reset();
            m_texts[static_cast<size_t>(row)].clear();
        }
        m_rowCount = 0;
    }
    emit cleared();
    return handles;
}

int RowStore::rowCount() const
{
    std::lock_guard<std::mutex> lock(m_tableMutex);
    return m_rowCount;
}

void RowStore::setRowLogin(int row, int32_t handle)
{
    UpdateRowRecord(row, [handle](DEV_INFO &record) { record.lLoginID = handle; });
}

void RowStore::SetCellText(int row, int column, const QString &text)
{
    if (!validRow(row) || column < 0 || column > 0xFF)
        return;
    {
        // Held across both the store write and the listener call, so the listener hears texts in
        // the same order the store took them.
        std::lock_guard<std::mutex> order(m_listenerMutex);
        {
            std::lock_guard<std::mutex> lock(m_tableMutex);
            // A text for a row not yet appended is not stored, but the listener and the signal
            // still get it.
            if (row < m_rowCount) {
                QStringList &cells = m_texts[static_cast<size_t>(row)];
                while (cells.size() <= column)
                    cells.append(QString());
                cells[column] = text;
            }
        }
        if (m_listener)
            m_listener->cellTextWritten(row, column, text);
    }
    if (onOwnerThread()) {
        // Texts written earlier by workers go first, so the row keeps its written order.
        flushPendingTexts();
        emit cellTextChanged(row, column, text);
        return;
    }
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        const uint32_t key = cellKey(row, column);
        // For example, writes A to (1,2), B to (1,3), then C to (1,2) leave B followed by C
        // waiting.
        const auto waiting = m_pendingCells.find(key);
        if (waiting != m_pendingCells.end())
            m_pending.erase(waiting->second);
        const uint64_t sequence = m_nextSequence++;
        m_pending.emplace(sequence, PendingText{row, column, text});
        m_pendingCells[key] = sequence;
        // Only the first write since the last flush posts. Later writes ride on that pending call.
        if (!m_flushPosted) {
            m_flushPosted = true;
            post = true;
        }
    }
    // Posted by name: the queued call carries no data; the texts stay behind our own lock.
    if (post)
        QMetaObject::invokeMethod(this, "flushPendingTexts", Qt::QueuedConnection);
}

void RowStore::flushPendingTexts()
{
    std::map<uint64_t, PendingText> texts;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        // The batch is swapped out under the lock and emitted without it. A write arriving during
        // emission starts a new batch and posts its own flush.
        texts.swap(m_pending);
        m_pendingCells.clear();
        m_flushPosted = false;
    }
    for (const auto &entry : texts)
        emit cellTextChanged(entry.second.row, entry.second.column, entry.second.text);
}

bool RowStore::ReadRowRecord(int row, int, DEV_INFO *out) const
{
    if (!validRow(row) || !out)
        return false;
    // The column is ignored, and the copy is made under the lock.
    std::lock_guard<std::mutex> lock(m_tableMutex);
    const auto &record = m_records[static_cast<size_t>(row)];
    if (!record)
        return false;
    *out = *record;
    return true;
}

void RowStore::ClearRowLogin(int row)
{
    UpdateRowRecord(row, [](DEV_INFO &record) { record.lLoginID = 0; });
}

bool RowStore::UpdateRowRecord(int row, const std::function<void(DEV_INFO &)> &change)
{
    if (!validRow(row))
        return false;
    std::lock_guard<std::mutex> lock(m_tableMutex);
    auto &record = m_records[static_cast<size_t>(row)];
    if (!record)
        return false;
    // The change runs under the table lock, so it must not call back into the store.
    change(*record);
    return true;
}

} // namespace quillon::device

#pragma once

// The records of one tab's device table and the hand-over of cell texts to the thread that
// owns the table. GUI-free: the table widget listens to cellTextChanged and applies the text.

#include "device/DevInfo.h"
#include "device/RowAccess.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quillon::device {

class RowStore : public QObject, public RowAccess
{
    Q_OBJECT

public:
    // Lives on the thread that owns the table (the GUI thread); cell texts are delivered there.
    explicit RowStore(QObject *parent = nullptr);
    ~RowStore() override;

    // Owner thread only. Appends a record as the next row; its nIndex becomes the row index.
    // Returns the row, or -1 when the table already holds kMaxRows rows.
    int appendRecord(const DEV_INFO &record);
    // Owner thread only. Removes every record and returns the login handles (> 0) they held,
    // so that the caller logs them out without holding the table lock.
    std::vector<int32_t> clear();
    int rowCount() const;
    // Sets the row's stored login handle (the credential change stores failures too).
    void setRowLogin(int row, int32_t handle);

    // RowAccess: callable from any thread.
    void SetCellText(int row, int column, const QString &text) override;
    bool ReadRowRecord(int row, int column, DEV_INFO *out) const override;
    void ClearRowLogin(int row) override;
    bool UpdateRowRecord(int row, const std::function<void(DEV_INFO &)> &change) override;

    // Owner thread only: applies every text still waiting (also done by any owner-thread write).
    Q_INVOKABLE void flushPendingTexts();

signals:
    // Emitted on the owner thread, per row in the order the texts were written.
    void cellTextChanged(int row, int column, const QString &text);

private:
    struct PendingText
    {
        int row;
        int column;
        QString text;
    };

    bool onOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }

    const std::thread::id m_ownerThread;

    // The table lock: records and the row count.
    mutable std::mutex m_tableMutex;
    std::array<std::unique_ptr<DEV_INFO>, kMaxRows> m_records;
    int m_rowCount = 0;

    // Texts written off the owner thread and not applied yet. A newer text for a cell that is
    // still waiting replaces the older one and moves to the end, so the applied texts of a row
    // are always in written order and a burst to one cell costs one update.
    std::mutex m_pendingMutex;
    std::map<uint64_t, PendingText> m_pending;        // by write sequence
    std::unordered_map<uint32_t, uint64_t> m_pendingCells; // (row, column) -> sequence
    uint64_t m_nextSequence = 0;
    bool m_flushPosted = false;
};

} // namespace quillon::device

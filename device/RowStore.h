#pragma once

// The rows of one tab's device table: each row's record and the current text of every cell,
// readable from any thread, and the hand-over of text changes to the thread that owns the
// table. GUI-free: the table model is a view over this store (rowAppended, cleared and
// cellTextChanged tell it what changed); quillonctl listens to it the same way.

#include "device/DevInfo.h"
#include "device/RowAccess.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quillon::device {

// Hears every cell text as it is written, on the writing thread, in the order the store took
// the texts (no merging). Must not call back into the store.
class CellTextListener
{
public:
    virtual ~CellTextListener() = default;
    virtual void cellTextWritten(int row, int column, const QString &text) = 0;
};

class RowStore : public QObject, public RowAccess
{
    Q_OBJECT

public:
    // Lives on the thread that owns the table (the GUI thread); cell texts are delivered there.
    explicit RowStore(QObject *parent = nullptr);
    ~RowStore() override;

    // Owner thread only. Appends a record as the next row with its first cell texts; its
    // nIndex becomes the row index. Returns the row, or -1 when the table already holds
    // kMaxRows rows. Emits rowAppended.
    int appendRecord(const DEV_INFO &record, const QStringList &texts = {});
    // Owner thread only. Removes every row and returns the login handles (> 0) they held, so
    // that the caller logs them out without holding the table lock. Emits cleared.
    std::vector<int32_t> clear();
    int rowCount() const;

    // Any thread: the cell's current text (the last one written), empty for no such cell.
    QString cellText(int row, int column) const;
    QStringList rowTexts(int row) const;
    // One listener at most; null removes it. Set it before texts are written.
    void setListener(CellTextListener *listener);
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
    // Emitted on the owner thread, per row in the order the texts were written; a burst of
    // texts to one cell may arrive as its last text only.
    void cellTextChanged(int row, int column, const QString &text);
    void rowAppended(int row);
    void cleared();

private:
    struct PendingText
    {
        int row;
        int column;
        QString text;
    };

    bool onOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }

    const std::thread::id m_ownerThread;

    // The table lock: records, cell texts and the row count.
    mutable std::mutex m_tableMutex;
    std::array<std::unique_ptr<DEV_INFO>, kMaxRows> m_records;
    std::array<QStringList, kMaxRows> m_texts;
    int m_rowCount = 0;

    // Orders the store's texts and the listener's calls alike; taken before the table lock.
    std::mutex m_listenerMutex;
    CellTextListener *m_listener = nullptr;

    // Texts written off the owner thread and not applied yet. A newer text for a cell that is
    // still waiting replaces the older one and moves to the end, so the applied texts of a row
    // are always in written order and a burst to one cell costs one update.
    std::mutex m_pendingMutex;
    std::map<uint64_t, PendingText> m_pending;             // by write sequence
    std::unordered_map<uint32_t, uint64_t> m_pendingCells; // (row, column) -> sequence
    uint64_t m_nextSequence = 0;
    bool m_flushPosted = false;
};

} // namespace quillon::device

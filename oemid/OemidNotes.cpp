/*
 * Keeps one note per row in a function-local static map, and every access locks the same mutex so
 * that workers and the GUI thread can share it.
 */
#include "oemid/OemidNotes.h"

#include <QHash>

#include <mutex>

namespace quillon::oemid {
namespace {

struct Notes
{
    std::mutex mutex;
    QHash<int, QString> byRow;
};

Notes &notes()
{
    static Notes instance;
    return instance;
}

} // namespace

void OemidNotes::set(int row, const QString &text)
{
    std::lock_guard<std::mutex> lock(notes().mutex);
    notes().byRow.insert(row, text);
}

QString OemidNotes::get(int row)
{
    std::lock_guard<std::mutex> lock(notes().mutex);
    // A row with no note yields an empty string.
    return notes().byRow.value(row);
}

void OemidNotes::clear()
{
    std::lock_guard<std::mutex> lock(notes().mutex);
    notes().byRow.clear();
}

} // namespace quillon::oemid

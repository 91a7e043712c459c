#pragma once

#include <QString>

namespace quillon::oemid {

// oemidNotes: the process-wide map from row index to the OEMID result text of the current
// upgrade run. Written by the upgrade workers' OEMID step, read by the transfer callbacks,
// emptied by the GUI thread when a run starts; guarded by a lock of its own.
class OemidNotes
{
public:
    static void set(int row, const QString &text);
    // The note of the row, or an empty text.
    static QString get(int row);
    static void clear();
};

} // namespace quillon::oemid

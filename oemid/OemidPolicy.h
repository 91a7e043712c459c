#pragma once

// What differs between the tabs in the OEMID steps (reading, writing, factory records,
// upload): cells, result forms, message forms. The steps themselves are written once.

#include "device/TabKind.h"

#include <QString>

namespace quillon::oemid {

struct OemidPolicy
{
    TabKind kind;
    const char *context;       // translation context of the tab's texts
    bool logsIn;               // the read logs in itself (OEMID tab); else the worker did
    bool detailedReadErrors;   // "err 1/2/3 %1" instead of a bare "err"
    bool successWithValue;     // "Set OEMID Success(%1)"
    const char *readErrorText; // untranslated "%1 %2" prefix when the read value holds "err"
    bool recordErrorInRow;     // record file failure: row text "%1 Err %2" (else a box)
    bool programBoxes;         // upload boxes: the program's box titled "Tips" (logo tab)
};

const OemidPolicy &oemidPolicy(TabKind kind);

// The cells of the OEMID steps come from the tab's TabPolicy: a read OEMID and the results of
// the write and of the provisioning rule go to its describe column, the read-back value to its
// status column.
int oemidResultColumn(TabKind kind);
int oemidVerifyColumn(TabKind kind);

// The text translated in the tab's context.
QString tabText(TabKind kind, const char *sourceText);

} // namespace quillon::oemid

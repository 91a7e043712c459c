#pragma once

// The factory record upload of a tab, off the GUI thread: the window stays live while the
// records are posted (thousands of records, or a server that holds each connection open,
// take minutes). The tab's button is disabled and its bar moves until the run has ended; the
// run's boxes are shown on the GUI thread, in the run's order, while the run waits for them.

#include "oemid/RecordUpload.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <thread>

class QAbstractButton;
class QProgressBar;

namespace quillon::oemid {

class UploadTask : public QObject
{
    Q_OBJECT

public:
    // How a tab shows one of the run's boxes (title and text as the run gives them).
    using ShowBox = std::function<void(const QString &title, const QString &text)>;

    UploadTask(QProgressBar *bar, QAbstractButton *button, ShowBox showBox, QObject *parent);
    // Waits for a running upload to file its records (its boxes are no longer shown).
    ~UploadTask() override;

    // Starts the run; false while one is running.
    bool start(const UploadOptions &options);
    bool running() const { return m_thread.joinable() && !m_done; }

signals:
    void finished(const quillon::oemid::UploadResult &result);

private:
    void finish(const UploadResult &result);

    QPointer<QProgressBar> m_bar;
    QPointer<QAbstractButton> m_button;
    ShowBox m_showBox;
    std::thread m_thread;
    std::atomic<bool> m_done{true};
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_threadExited{true};
};

} // namespace quillon::oemid

#include "oemid/gui/UploadTask.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressBar>
#include <QThread>

#include <chrono>

namespace quillon::oemid {
namespace {

// Runs on the upload's thread; everything it shows goes to the task's thread.
class MarshallingObserver : public UploadObserver
{
public:
    MarshallingObserver(UploadTask *task, QPointer<QProgressBar> bar, UploadTask::ShowBox showBox,
                        const std::atomic<bool> &closing)
        : m_task(task), m_bar(std::move(bar)), m_showBox(std::move(showBox)), m_closing(closing)
    {
    }

    void progress(int done, int total) override
    {
        QPointer<QProgressBar> bar = m_bar;
        QMetaObject::invokeMethod(
            m_task,
            [bar, done, total] {
                if (!bar)
                    return;
                bar->setOrientation(Qt::Horizontal);
                bar->setRange(0, total);
                bar->setValue(done);
            },
            Qt::QueuedConnection);
    }

    // The run goes on only after the box was answered, as it did on the GUI thread.
    void inform(const QString &title, const QString &text) override
    {
        if (m_closing)
            return;
        const UploadTask::ShowBox show = m_showBox;
        QMetaObject::invokeMethod(
            m_task, [show, title, text] { show(title, text); }, Qt::BlockingQueuedConnection);
    }

private:
    UploadTask *m_task;
    QPointer<QProgressBar> m_bar;
    UploadTask::ShowBox m_showBox;
    const std::atomic<bool> &m_closing;
};

} // namespace

UploadTask::UploadTask(QProgressBar *bar, QAbstractButton *button, ShowBox showBox, QObject *parent)
    : QObject(parent), m_bar(bar), m_button(button), m_showBox(std::move(showBox))
{
}

UploadTask::~UploadTask()
{
    m_closing = true;
    // A box the run waits for is dropped with its event, which releases the run; a box asked
    // for just now is dropped on the next turn.
    while (m_thread.joinable() && !m_threadExited) {
        QCoreApplication::removePostedEvents(this);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QCoreApplication::removePostedEvents(this);
    if (m_thread.joinable())
        m_thread.join();
    if (!m_done)
        QApplication::restoreOverrideCursor();
}

bool UploadTask::start(const UploadOptions &options)
{
    if (!m_done)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_done = false;
    m_threadExited = false;
    if (m_button)
        m_button->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_thread = std::thread([this, options] {
        MarshallingObserver observer(this, m_bar, m_showBox, m_closing);
        const UploadResult result = uploadFactoryRecords(options, observer);
        if (!m_closing)
            QMetaObject::invokeMethod(
                this, [this, result] { finish(result); }, Qt::QueuedConnection);
        m_threadExited = true;
    });
    return true;
}

void UploadTask::finish(const UploadResult &result)
{
    m_done = true;
    if (m_thread.joinable())
        m_thread.join();
    // The bar keeps its range (an empty range would make it a busy indicator) and shows 0.
    if (m_bar)
        m_bar->setValue(0);
    if (m_button)
        m_button->setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (QWidget *grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    emit finished(result);
}

} // namespace quillon::oemid

#pragma once
// Waits for an engine worker so that ThreadSanitizer sees everything it wrote. Qt orders the end of
// QThread::wait() after the thread's end with a QMutex, which a Qt built without ThreadSanitizer does not
// show it; a wait() that found the thread already gone made each later read of the worker's results a
// reported race. The worker's finished() signal, sent on its own thread as it ends, passes a std::mutex
// that the waiter takes after wait().

#include <QDeadlineTimer>
#include <QObject>
#include <QThread>

#include <mutex>

class WorkerEnd {
public:
    // Before the worker starts.
    explicit WorkerEnd(QThread& worker) : worker_(worker) {
        QObject::connect(
            &worker, &QThread::finished, &context_, [this] { std::lock_guard ended(mutex_); },
            Qt::DirectConnection);
    }
    // True when the worker ended within ms.
    bool wait(int ms) {
        if (!worker_.wait(QDeadlineTimer(ms)))
            return false;
        std::lock_guard seen(mutex_);
        return true;
    }

private:
    QThread& worker_;
    QObject context_; // ends the connection with this
    std::mutex mutex_;
};

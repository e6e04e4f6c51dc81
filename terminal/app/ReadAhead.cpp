/*
 * Runs a worker thread that reads into a fixed pool of Depth + 1 buffers while the reader consumes
 * earlier results through take(). Buffers cycle from free_ to the worker, into done_ in read
 * order, and to the reader as taken_. They return to free_ on the reader's next take(). One mutex
 * and one condition variable guard and announce every step.
 */
#include "ReadAhead.h"

#include <pthread.h>

namespace halvic {

ReadAhead::ReadAhead(Read read, int size) : read_(std::move(read)), size_(size) {}

ReadAhead::~ReadAhead() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        running_ = false;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAhead::run(int more) {
    {
        std::lock_guard lock(mutex_);
        if (buffers_.empty()) {
            // Allocated on the first run() only, so a buffer handed out by take() stays valid
            // across later runs.
            buffers_.assign(Depth + 1, std::vector<uint8_t>(static_cast<size_t>(size_)));
            for (int i = 0; i <= Depth; ++i)
                free_.push_back(i);
        }
        more_ = more;
        running_ = true;
    }
    if (!thread_.joinable())
        thread_ = std::thread([this] { work(); });
    else
        changed_.notify_all();
}

void ReadAhead::stop() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool ReadAhead::take(Chunk& chunk) {
    std::unique_lock lock(mutex_);
    // Keeps waiting while a read is in progress even after stop(), so that read's result is
    // delivered rather than lost.
    changed_.wait(lock, [this] { return !done_.empty() || !(running_ || reading_); });
    // The buffer handed out last is freed only now, because the reader uses its bytes until this
    // call.
    if (taken_ >= 0) {
        free_.push_back(taken_);
        taken_ = -1;
        changed_.notify_all();
    }
    if (done_.empty())
        return false;
    const Done done = done_.front();
    done_.pop_front();
    taken_ = done.buffer;
    chunk = {buffers_[static_cast<size_t>(done.buffer)].data(), done.result};
    return true;
}

void ReadAhead::work() {
    // Named apart from the reader that started it: tools and tests look for the reader by name.
    ::pthread_setname_np(::pthread_self(), "halvic-readahd");
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || (running_ && !free_.empty()); });
        if (quit_)
            return;
        const int buffer = free_.back();
        free_.pop_back();
        reading_ = true;
        // The lock is released around the read so take() and stop() do not block behind it.
        lock.unlock();
        const int result = read_(buffers_[static_cast<size_t>(buffer)].data(), size_);
        lock.lock();
        reading_ = false;
        done_.push_back({buffer, result});
        // A read that brought little: the flood has eased, and the reader's own reads take over.
        if (result < more_)
            running_ = false;
        changed_.notify_all();
    }
}

} // namespace halvic

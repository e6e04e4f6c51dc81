/*
 * Turns COMMTIMEOUTS-style limits into read plans and write deadlines, then reads and writes on a
 * non-blocking descriptor, sleeping in ppoll only after EAGAIN. readPlanned and writeLimited move
 * as many bytes as the descriptor takes. They then compute the next wake time and call waitFor,
 * which also watches an optional wake descriptor. mayGoOn folds each wait's outcome into the
 * IoResult: a time-out ends a call as success with a short count, while a wake or an error sets a
 * flag. drainOutput polls the driver's output queue every 2 ms.
 */
#include "tty_io.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace comm::tty {

namespace {

// Limits at or above this many milliseconds become no limit, and waitFor caps each single sleep at
// it.
constexpr uint64_t kMaxMillis = 0x7FFFFFFFull; // about 24 days: beyond that means "no limit"

// Example: multiplier 10, n 50 and constant 100 give 600 ms; a sum reaching kMaxMillis gives
// nullopt, which callers treat as waiting without a deadline.
std::optional<Millis> saturated(uint64_t ms) {
    if (ms >= kMaxMillis)
        return std::nullopt;
    return Millis(ms);
}

enum class Wait { Ready, Timeout, Woken, Error };

// Waits for events on fd until the deadline (unset: for ever), or until wakeFd is readable.
Wait waitFor(int fd, short events, int wakeFd, std::optional<Clock::time_point> deadline) {
    // An interrupted ppoll, or one that woke without a decisive event, loops back and recomputes
    // the time left from the fixed deadline instead of restarting a full timeout.
    for (;;) {
        timespec timeout{};
        if (deadline) {
            auto left = *deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return Wait::Timeout;
            // Rounded up so ppoll does not wake just short of the deadline and loop on a tiny
            // remainder; capped to keep tv_sec in range.
            const auto ns = std::min<int64_t>(std::chrono::ceil<std::chrono::nanoseconds>(left).count(),
                                              int64_t(kMaxMillis) * 1000000);
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
        }
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        int r = ::ppoll(fds, wakeFd >= 0 ? 2 : 1, deadline ? &timeout : nullptr, nullptr);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return Wait::Error;
        }
        if (r == 0)
            continue; // the deadline check above decides
        // The wake descriptor is checked first, so a wake wins even when the line is also ready;
        // it is not drained here.
        if (wakeFd >= 0 && (fds[1].revents & POLLIN))
            return Wait::Woken;
        if (fds[0].revents & POLLNVAL) {
            errno = EBADF;
            return Wait::Error;
        }
        if (fds[0].revents & events)
            return Wait::Ready;
        // Hang-up or error counts only when the asked-for event is absent, so bytes still buffered
        // at a hang-up are read first.
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            errno = EIO;
            return Wait::Error;
        }
    }
}

// Folds the outcome of a wait into the result; true when the read or write may go on.
bool mayGoOn(Wait wait, IoResult& result) {
    switch (wait) {
    case Wait::Ready:
        return true;
    case Wait::Timeout:
        return false;
    case Wait::Woken:
        result.woken = true;
        return false;
    case Wait::Error:
        result.failed = true;
        return false;
    }
    return false;
}

// An unset time point means no limit, so it loses to any set one; two unset stay unset.
std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a,
                                          std::optional<Clock::time_point> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

} // namespace

// Example: interval 20, multiplier 10, constant 100 and n 50 give a 600 ms total and a 20 ms
// interval; firstByte and collect are never set here.
ReadPlan planFor(const CommTimeouts& t, uint32_t n) {
    ReadPlan plan;
    const uint32_t interval = t.ReadIntervalTimeout;
    const uint32_t multiplier = t.ReadTotalTimeoutMultiplier;
    const uint32_t constant = t.ReadTotalTimeoutConstant;
    if (interval == kMaxDword && multiplier == 0 && constant == 0) {
        plan.immediate = true;
        return plan;
    }
    if (interval == kMaxDword && multiplier == kMaxDword && constant > 0 && constant < kMaxDword) {
        plan.returnOnFirstChunk = true;
        plan.total = Millis(constant);
        return plan;
    }
    if (multiplier != 0 || constant != 0)
        plan.total = saturated(uint64_t(multiplier) * n + constant);
    if (interval != 0 && interval != kMaxDword)
        plan.interval = Millis(interval);
    return plan;
}

// Example: 8 data bits, no parity and 1 stop bit at 9600 baud make 10 bits per character and 3125
// µs; at 115200 baud it rounds up to 261 µs. A baud of 0 counts as 1.
Micros quietGapFor(const TtyLineSettings& line) {
    constexpr uint64_t kCharacters = 3;
    const uint64_t bits = 1u + line.dataBits + (line.parity != 0 ? 1u : 0u) + line.stopBits;
    const uint64_t baud = std::max<uint32_t>(line.baud, 1);
    // Not rounded to whole ms: at fast rates that made every read that had bytes (a key's echo)
    // wait a millisecond for a gap of a few dozen microseconds.
    return Micros((kCharacters * bits * 1000000 + baud - 1) / baud);
}

std::optional<Millis> writeLimitFor(const CommTimeouts& t, uint32_t n) {
    if (t.WriteTotalTimeoutMultiplier == 0 && t.WriteTotalTimeoutConstant == 0)
        return std::nullopt;
    return saturated(uint64_t(t.WriteTotalTimeoutMultiplier) * n + t.WriteTotalTimeoutConstant);
}

IoResult readPlanned(int fd, void* buffer, size_t n, const ReadPlan& plan, int wakeFd) {
    IoResult result;
    auto* out = static_cast<unsigned char*>(buffer);
    const auto start = Clock::now();
    std::optional<Clock::time_point> totalEnd, firstAt, lastAt;
    if (plan.total)
        totalEnd = start + *plan.total;
    while (result.count < n) {
        ssize_t r = ::read(fd, out + result.count, n - result.count);
        if (r > 0) {
            result.count += static_cast<size_t>(r);
            lastAt = Clock::now();
            if (!firstAt)
                firstAt = lastAt;
            continue; // take what else is buffered before deciding
        }
        if (r == 0) { // a tty read of 0 in raw mode is a hang-up
            errno = EIO;
            result.failed = true;
            return result;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            result.failed = true;
            return result;
        }
        // immediate returns even with zero bytes; returnOnFirstChunk returns only once something
        // came, and otherwise keeps waiting up to total.
        if (plan.immediate || (result.count > 0 && plan.returnOnFirstChunk))
            return result;
        std::optional<Clock::time_point> wakeAt = totalEnd;
        // firstByte applies only until a byte arrives; after that, interval restarts from the
        // newest byte and collect runs from the first.
        if (!firstAt && plan.firstByte)
            wakeAt = earliest(wakeAt, start + *plan.firstByte);
        if (firstAt) {
            if (plan.interval)
                wakeAt = earliest(wakeAt, *lastAt + *plan.interval);
            if (plan.collect)
                wakeAt = earliest(wakeAt, *firstAt + *plan.collect);
        }
        if (!mayGoOn(waitFor(fd, POLLIN, wakeFd, wakeAt), result))
            return result;
    }
    return result;
}

// A zero limit puts the deadline at now, so the first EAGAIN ends the call with what fitted; a
// write returning 0 is handled like EAGAIN.
IoResult writeLimited(int fd, const void* buffer, size_t n, std::optional<Millis> limit, int wakeFd) {
    IoResult result;
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::optional<Clock::time_point> end;
    if (limit)
        end = Clock::now() + *limit;
    while (result.count < n) {
        ssize_t r = ::write(fd, in + result.count, n - result.count);
        if (r > 0) {
            result.count += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN) {
            result.failed = true;
            return result;
        }
        if (!mayGoOn(waitFor(fd, POLLOUT, wakeFd, end), result))
            return result;
    }
    return result;
}

} // namespace comm::tty

namespace comm::tty {

bool drainOutput(int fd, std::optional<Millis> limit, int wakeFd) {
    const auto end = limit ? std::optional(Clock::now() + *limit) : std::nullopt;
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
            return true;
        if (end && Clock::now() >= *end)
            return false;
        // The queue gives no wake-up when it empties: look again shortly.
        pollfd p{wakeFd, POLLIN, 0};
        // Also serves as the 2 ms sleep: with no wake descriptor, poll gets zero entries and can
        // only time out.
        if (::poll(&p, wakeFd >= 0 ? 1 : 0, 2) > 0)
            return false;
    }
}

} // namespace comm::tty

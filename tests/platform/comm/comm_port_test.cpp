/*
 * Tests a serial-port layer that offers a Win32-style comm interface (Dcb state, CommTimeouts,
 * purge, modem status) over a pseudo-terminal. The pure planning functions (planFor,
 * writeLimitFor, quietGapFor) are checked through parameterized tables of inputs and expected
 * results. CommPortTest then opens a Port on the slave side of a fresh PtyPair for each test,
 * while the test or a peer thread writes to or reads from the master side, and reads and writes
 * are timed against their limits. Later tests cover port names resolved through the BREL_PORT_MAP
 * file, an installed opener, an installed LineControl and the rejection of out-of-range line
 * settings.
 */
#include "comm_port.h"
#include "line_control.h"
#include "pty_helpers.h"
#include "pty_pair.h"
#include "tty_device.h"
#include "tty_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using comm::CommTimeouts;
using comm::Dcb;
using comm::kMaxDword;
using namespace ptytest;

namespace {

// Waits until the slave side holds n unread bytes.
bool waitPending(int slaveFd, int n) {
    // Polls FIONREAD for up to two seconds, yielding between tries. Callers use it so that bytes
    // written to the master are known to have reached the slave before a timed or immediate read
    // starts. It returns false on time-out, and also when the ioctl keeps failing.
    auto end = Clock::now() + 2s;
    int have = 0;
    while (Clock::now() < end) {
        if (::ioctl(slaveFd, FIONREAD, &have) == 0 && have >= n)
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Members are destroyed in reverse order of declaration, so port is closed before pty, whose slave
// path it opened, is torn down.
class CommPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before its body runs, with the errno text showing why
        // the open failed.
        port = comm::openPort(pty.slavePath());
        ASSERT_TRUE(port) << strerror(errno);
    }
    // The buffer is sized to n and then cut to the count actually read. The boolean result goes to
    // ok separately, because a read that times out returns true with zero bytes.
    std::string readPort(uint32_t n, bool* ok = nullptr) {
        std::string buf(n, '\0');
        uint32_t got = 0;
        bool r = port->read(buf.data(), n, &got);
        if (ok)
            *ok = r;
        buf.resize(got);
        return buf;
    }
    // Fields go into CommTimeouts in the order read interval, read multiplier, read constant,
    // write multiplier, write constant, as the plan tables below bear out. The write defaults give
    // a 100 ms write limit whatever the count (0 × n + 100).
    void setTimeouts(uint32_t i, uint32_t m, uint32_t c, uint32_t wm = 0, uint32_t wc = 100) {
        ASSERT_TRUE(port->setTimeouts(CommTimeouts{i, m, c, wm, wc}));
    }

    comm::PtyPair pty;
    std::unique_ptr<comm::Port> port;
};

using comm::tty::Micros;
using comm::tty::Millis;
// An empty optional, which the plan uses to mean that the wait has no limit of that kind.
const auto kNoLimit = std::optional<Millis>();

// One planFor case: the timeouts and requested byte count go in, the expected plan fields come
// out, and name becomes the gtest case name.
struct PlanRow {
    const char* name;
    CommTimeouts t;
    uint32_t n;
    bool immediate, firstChunk;
    std::optional<Millis> total, interval;
};

class ReadPlanRules : public testing::TestWithParam<PlanRow> {};

TEST_P(ReadPlanRules, CommTimeoutRules) {
    const PlanRow& c = GetParam();
    auto plan = comm::tty::planFor(c.t, c.n);
    EXPECT_EQ(plan.immediate, c.immediate);
    EXPECT_EQ(plan.returnOnFirstChunk, c.firstChunk);
    EXPECT_EQ(plan.total, c.total);
    EXPECT_EQ(plan.interval, c.interval);
    // No row in the table limits collect or firstByte, so every case checks that both stay
    // unlimited.
    EXPECT_EQ(plan.collect, kNoLimit);
    EXPECT_EQ(plan.firstByte, kNoLimit);
}

// Totals are multiplier × count + constant. IntervalAndTotal gives 10 × 20 + 100 = 300 ms;
// LongIntervalAndTotal gives 50 × 20 + 3500 = 4500 ms; MaxIntervalWithTotalHasNoGapLimit gives 10
// × 20 + 200 = 400 ms. With MAXDWORD in both interval and multiplier, only the constant (500)
// bounds the wait for the first chunk.
INSTANTIATE_TEST_SUITE_P(
    Timeouts, ReadPlanRules,
    testing::Values(
        PlanRow{
            "MaxIntervalAloneReturnsAtOnce", {kMaxDword, 0, 0, 0, 0}, 20, true, false, kNoLimit, kNoLimit},
        PlanRow{"MaxIntervalAndMultiplierWaitForTheFirstChunk",
                {kMaxDword, kMaxDword, 500, 0, 0},
                20,
                false,
                true,
                Millis(500),
                kNoLimit},
        PlanRow{"IntervalAndTotal", {20, 10, 100, 0, 0}, 20, false, false, Millis(300), Millis(20)},
        PlanRow{"LongIntervalAndTotal", {550, 50, 3500, 0, 0}, 20, false, false, Millis(4500), Millis(550)},
        // MAXDWORD interval: no gap limit
        PlanRow{"MaxIntervalWithTotalHasNoGapLimit",
                {kMaxDword, 10, 200, 0, 0},
                20,
                false,
                false,
                Millis(400),
                kNoLimit},
        // Win32: wait for the whole count
        PlanRow{"AllZeroWaitsForTheWholeCount", {0, 0, 0, 0, 0}, 20, false, false, kNoLimit, kNoLimit},
        PlanRow{"IntervalAlone", {30, 0, 0, 0, 0}, 5, false, false, kNoLimit, Millis(30)},
        // beyond any real wait: no total limit
        PlanRow{
            "MaxMultiplierHasNoTotalLimit", {0, kMaxDword, 0, 0, 0}, 4, false, false, kNoLimit, kNoLimit}),
    [](const testing::TestParamInfo<PlanRow>& i) { return std::string(i.param.name); });

} // namespace

TEST(ReadPlan, WriteLimitIsMultiplierTimesCountPlusConstant) {
    // 10 ms × 20 bytes + 100 ms = 300 ms. When both write fields are zero the result is no limit
    // at all (nullopt), not a zero limit.
    EXPECT_EQ(comm::tty::writeLimitFor({0, 0, 0, 10, 100}, 20), comm::tty::Millis(300));
    EXPECT_EQ(comm::tty::writeLimitFor({0, 0, 0, 0, 0}, 20), std::nullopt);
}

namespace {

// One quietGapFor case: baud, framing, and the expected gap in whole microseconds.
struct GapRow {
    const char* name;
    uint32_t baud;
    uint8_t dataBits, parity, stopBits;
    Micros gap;
};

class QuietGap : public testing::TestWithParam<GapRow> {};

// A character is 1 start bit plus data, parity and stop bits, and the gap is three characters. For
// 9600 8N1 that is 3 × 10 = 30 bits, and 30 / 9600 s = 3125 us.
TEST_P(QuietGap, IsThreeCharacterTimes) {
    const GapRow& c = GetParam();
    comm::TtyLineSettings line;
    line.baud = c.baud;
    line.dataBits = c.dataBits;
    line.parity = c.parity;
    line.stopBits = c.stopBits;
    EXPECT_EQ(comm::tty::quietGapFor(line), c.gap) << c.baud << " baud";
}

// 1200 7E2: (1 + 7 + 1 + 2) × 3 = 33 bits, giving 27500 us. 50 baud 5N1: 7 × 3 = 21 bits, giving
// 420000 us. 115200 8N1: 30 / 115200 s = 260.4 us, rounded up to 261. At baud 0 the expected 30 s
// equals 30 bits at 1 baud.
INSTANTIATE_TEST_SUITE_P(
    Rates, QuietGap,
    testing::Values(GapRow{"Baud9600_8N1", 9600, 8, 0, 1, Micros(3125)},  // 30 bits
                    GapRow{"Baud1200_8N1", 1200, 8, 0, 1, Micros(25000)}, // 30 bits
                    GapRow{"Baud1200_7E2", 1200, 7, 2, 2, Micros(27500)}, // 11-bit characters: 33 bits
                    GapRow{"Baud300_8N1", 300, 8, 0, 1, Micros(100000)},  // 30 bits
                    GapRow{"Baud50_5N1", 50, 5, 0, 1, Micros(420000)},    // 21 bits
                    GapRow{"Baud115200_RoundedUp", 115200, 8, 0, 1, Micros(261)}, // 260.4 us
                    GapRow{"Baud921600_RoundedUp", 921600, 8, 0, 1, Micros(33)},  // 32.6 us
                    // a broken rate never divides by zero
                    GapRow{"BrokenRateZero", 0, 8, 0, 1, Micros(30000000)}),
    [](const testing::TestParamInfo<GapRow>& i) { return std::string(i.param.name); });

} // namespace

// With interval 100 ms, multiplier 0 and constant 3000 ms, "abc" and "def" arrive 10 ms apart,
// inside the interval. The 600 ms silence that follows exceeds the 100 ms gap, so the read ends
// with "abcdef" long before its total. "ghi" stays on the line for the next read.
TEST_F(CommPortTest, IntervalCutsTheReadAfterTheFirstByte) {
    setTimeouts(100, 0, 3000);
    std::thread peer([&] {
        put(pty.master(), "abc");
        std::this_thread::sleep_for(10ms);
        put(pty.master(), "def");
        std::this_thread::sleep_for(600ms);
        put(pty.master(), "ghi");
    });
    auto start = Clock::now();
    bool ok = false;
    EXPECT_EQ(readPort(20, &ok), "abcdef");
    long ms = msSince(start);
    EXPECT_TRUE(ok);
    // The read cannot end sooner than one interval after the last byte, so it takes at least 100
    // ms. It must also end before the 600 ms pause is over.
    EXPECT_GE(ms, 100);
    EXPECT_LT(ms, 600);
    peer.join();
    EXPECT_EQ(readPort(3), "ghi");
}

TEST_F(CommPortTest, TotalDeadlineIsMultiplierTimesCountPlusConstant) {
    // With no data the read waits out its whole 300 ms total and still reports success with
    // nothing read.
    setTimeouts(20, 10, 100); // 20 bytes: 300 ms
    auto start = Clock::now();
    bool ok = false;
    EXPECT_EQ(readPort(20, &ok), "");
    long ms = msSince(start);
    EXPECT_TRUE(ok) << "a time-out is a successful read";
    EXPECT_GE(ms, 300);
    EXPECT_LT(ms, 600);

    // A steady trickle never trips the interval, but the total still ends the read.
    setTimeouts(100, 0, 200);
    // Atomic because the peer thread polls the flag while the test thread sets it.
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        while (!stop) {
            put(pty.master(), "x");
            std::this_thread::sleep_for(20ms);
        }
    });
    start = Clock::now();
    std::string got = readPort(1000);
    ms = msSince(start);
    // The flag is set only after the elapsed time is taken and before join, because the peer loops
    // until it sees stop.
    stop = true;
    peer.join();
    EXPECT_GE(ms, 200);
    EXPECT_LT(ms, 500);
    EXPECT_GE(got.size(), 3u);
    EXPECT_LT(got.size(), 30u);
}

TEST_F(CommPortTest, ImmediateReturnAndBufferedBytes) {
    // A MAXDWORD interval with zero multiplier and constant returns at once with whatever is
    // buffered, even when nothing is.
    setTimeouts(kMaxDword, 0, 0);
    auto start = Clock::now();
    EXPECT_EQ(readPort(20), "");
    EXPECT_LT(msSince(start), 50);
    put(pty.master(), "hello");
    // Without this wait the immediate read could run before the five bytes cross the pty and
    // return fewer of them.
    ASSERT_TRUE(waitPending(pty.slave(), 5));
    EXPECT_EQ(readPort(20), "hello");

    // Enough buffered for the whole count: no waiting at all, even with long limits.
    setTimeouts(5000, 100, 5000);
    put(pty.master(), "0123456789");
    ASSERT_TRUE(waitPending(pty.slave(), 10));
    start = Clock::now();
    EXPECT_EQ(readPort(10), "0123456789");
    // The whole count is already buffered, so the read returns at once despite its 5000 ms limits.
    EXPECT_LT(msSince(start), 50);
}

TEST_F(CommPortTest, WaitsUpToTheConstantForTheFirstByte) {
    // A MAXDWORD interval and multiplier with constant 400 wait up to 400 ms for a first byte. The
    // read then returns as soon as one chunk is in.
    setTimeouts(kMaxDword, kMaxDword, 400);
    auto start = Clock::now();
    EXPECT_EQ(readPort(20), "");
    long ms = msSince(start);
    EXPECT_GE(ms, 400);
    EXPECT_LT(ms, 700);

    std::thread peer([&] {
        std::this_thread::sleep_for(100ms);
        put(pty.master(), "OK");
    });
    start = Clock::now();
    EXPECT_EQ(readPort(20), "OK");
    ms = msSince(start);
    peer.join();
    // The peer writes after 100 ms; the 90 ms lower bound leaves room for timer slack.
    EXPECT_GE(ms, 90);
    EXPECT_LT(ms, 350) << "returns as soon as a byte is in";
}

TEST_F(CommPortTest, WriteStopsAtItsDeadline) {
    // The write constant is 100 and the write multiplier 0, so the write limit is 100 ms for any
    // size.
    setTimeouts(kMaxDword, 0, 0, 0, 100);
    std::string big(256 * 1024, 'w'); // more than a pty holds while nobody reads
    uint32_t written = 0;
    auto start = Clock::now();
    // Nobody reads the master, so the write fills the pty and blocks until its deadline. It then
    // returns true with only part of the buffer written.
    EXPECT_TRUE(port->write(big.data(), uint32_t(big.size()), &written));
    long ms = msSince(start);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
    EXPECT_GE(ms, 100);
    EXPECT_LT(ms, 400);
}

TEST_F(CommPortTest, PurgeDropsInputOnlyAndNeverOutput) {
    // The input is made to reach the slave before the purge, so the purge has something to drop.
    put(pty.master(), "stale OK");
    ASSERT_TRUE(waitPending(pty.slave(), 8));
    uint32_t written = 0;
    ASSERT_TRUE(port->write("at\r\n", 4, &written));
    EXPECT_EQ(written, 4u);
    // Even with the TX flags set, the four bytes already written still reach the master. Only the
    // unread input is dropped, which the immediate read below confirms.
    EXPECT_TRUE(port->purge(comm::PurgeRxClear | comm::PurgeTxClear | comm::PurgeTxAbort));
    setTimeouts(kMaxDword, 0, 0);
    EXPECT_EQ(readPort(20), "");
    EXPECT_EQ(take(pty.master(), 4), "at\r\n");
}

TEST_F(CommPortTest, ExclusiveInThisProcessAndInAChild) {
    // errno is cleared first so that the EBUSY check reflects this failed open and nothing
    // earlier.
    errno = 0;
    EXPECT_FALSE(comm::openPort(pty.slavePath()));
    EXPECT_EQ(errno, EBUSY);
    int excl = 0;
    // TIOCGEXCL reads the exclusive flag of the tty itself, so the pair's own slave fd shows what
    // the port set.
    ASSERT_EQ(::ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code: 0 when refused with EBUSY, 1 when the open
    // succeeded, 2 for any other error. _exit skips atexit handlers and stdio flushing, so gtest's
    // state is not torn down in the child.
    if (child == 0) {
        auto other = comm::openPort(pty.slavePath());
        ::_exit(other ? 1 : (errno == EBUSY ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child must be refused with EBUSY";

    // Closing clears TIOCEXCL, so later openers that are not root get in too, and frees the lock.
    port.reset();
    ASSERT_EQ(::ioctl(pty.slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    EXPECT_TRUE(comm::openPort(pty.slavePath()));
}

TEST_F(CommPortTest, StateKeepsFieldsTheCallerLeftAlone) {
    Dcb dcb;
    ASSERT_TRUE(port->getState(dcb));
    // A fresh pty's termios reports 38400, which getState turns into BaudRate.
    EXPECT_EQ(dcb.BaudRate, 38400u) << "derived from the new pty's termios";
    dcb.BaudRate = 57600;
    dcb.ByteSize = 7;
    dcb.Parity = comm::EvenParity;
    dcb.StopBits = comm::TwoStopBits;
    dcb.fOutxDsrFlow = true;
    dcb.fParity = true;
    dcb.fRtsControl = comm::LineHandshake;
    dcb.fDtrControl = comm::LineHandshake;
    dcb.XonChar = 0x21;
    // Every field set here must come back unchanged through getState, including fields such as
    // fOutxDsrFlow and XonChar.
    ASSERT_TRUE(port->setState(dcb));
    Dcb back;
    ASSERT_TRUE(port->getState(back));
    EXPECT_EQ(back, dcb);

    termios t{};
    ASSERT_EQ(::tcgetattr(pty.master(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B57600));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    // The master's termios shows the applied speed and two stop bits. CRTSCTS must stay clear even
    // though RTS is in handshake mode.
    EXPECT_FALSE(t.c_cflag & CRTSCTS) << "handshake RTS must not hold our output for CTS";

    // A record the device cannot take fails and leaves the last good one in place.
    Dcb bad = dcb;
    // A rejected setState must leave the last accepted Dcb in place, so the following getState
    // still equals dcb.
    bad.StopBits = comm::One5StopBits;
    EXPECT_FALSE(port->setState(bad));
    ASSERT_TRUE(port->getState(back));
    EXPECT_EQ(back, dcb);
}

TEST_F(CommPortTest, RatesWithAndWithoutAConstant) {
    // The rates include values with a standard termios speed constant (300, 9600, 115200) and
    // values without one (7200, 14400, 250000). Each one must read back exactly through getSpeed
    // on the master.
    for (uint32_t baud : {300u, 115200u, 14400u, 7200u, 250000u, 9600u}) {
        Dcb dcb;
        ASSERT_TRUE(port->getState(dcb));
        dcb.BaudRate = baud;
        // Stop bits are reset to one on every pass, so CSTOPB must be clear after each setState.
        dcb.StopBits = comm::OneStopBit;
        ASSERT_TRUE(port->setState(dcb)) << baud;
        uint32_t seen = 0;
        ASSERT_TRUE(comm::tty::getSpeed(pty.master(), &seen));
        EXPECT_EQ(seen, baud);
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.master(), &t), 0);
        EXPECT_FALSE(t.c_cflag & CSTOPB);
    }
}

TEST_F(CommPortTest, PtyReportsCtsAndDsrOnly) {
    // The status is preset to 0xFFFF so that any bit the call fails to clear would show in the
    // comparison.
    uint32_t status = 0xFFFF;
    ASSERT_TRUE(port->getModemStatus(&status));
    EXPECT_EQ(status, uint32_t(comm::MsCtsOn | comm::MsDsrOn));
    Dcb dcb;
    ASSERT_TRUE(port->getState(dcb));
    dcb.fDtrControl = comm::LineDisable; // a device without lines ignores DTR/RTS
    dcb.fRtsControl = comm::LineDisable;
    EXPECT_TRUE(port->setState(dcb));
}

TEST_F(CommPortTest, MasterClosingMidReadFailsTheRead) {
    // The 5000 ms constant would keep the read waiting, so only the hang-up can end it within the
    // 2000 ms bound.
    setTimeouts(0, 0, 5000);
    // ok starts true so that the check can see the read report failure.
    bool ok = true;
    std::string got;
    auto start = Clock::now();
    std::thread reader([&] { got = readPort(20, &ok); });
    put(pty.master(), "ab"); // the read may or may not have taken these before the hang-up
    pty.closeMaster();
    reader.join();
    EXPECT_FALSE(ok);
    EXPECT_LT(msSince(start), 2000);
}

namespace {

// A fake LineControl. getLines reports lines, which starts with carrier detect set. setLines ORs
// in raise and then clears drop from raised. Each settings record passed to settingsApplied is
// kept in order.
class RecordingLines : public comm::LineControl {
public:
    bool getLines(int, int* bits) override {
        *bits = lines;
        return true;
    }
    bool setLines(int, int raise, int drop) override {
        raised |= raise;
        raised &= ~drop;
        return true;
    }
    void settingsApplied(int, const comm::TtyLineSettings& s) override { applied.push_back(s); }
    int lines = TIOCM_CAR;
    int raised = 0;
    std::vector<comm::TtyLineSettings> applied;
};

} // namespace

// Installed for the slave path, the control receives the settings once per setState. RTS enable
// raises RTS and DTR disable leaves DTR down. Modem status then maps TIOCM_CAR to MsRlsdOn alone;
// after the control is removed, the pty's own CTS and DSR report returns.
TEST_F(CommPortTest, InstalledLineControlSeesSettingsAndDrivesLines) {
    auto lines = std::make_shared<RecordingLines>();
    comm::setLineControl(pty.slavePath(), lines);
    Dcb dcb;
    ASSERT_TRUE(port->getState(dcb));
    dcb.BaudRate = 2400;
    dcb.ByteSize = 7;
    dcb.Parity = comm::MarkParity;
    dcb.fRtsControl = comm::LineEnable;
    dcb.fDtrControl = comm::LineDisable;
    ASSERT_TRUE(port->setState(dcb));
    ASSERT_EQ(lines->applied.size(), 1u);
    EXPECT_EQ(lines->applied[0], (comm::TtyLineSettings{2400, 7, 3, 1, false, false}));
    EXPECT_EQ(lines->raised, TIOCM_RTS);
    uint32_t status = 0;
    ASSERT_TRUE(port->getModemStatus(&status));
    EXPECT_EQ(status, uint32_t(comm::MsRlsdOn));
    comm::setLineControl(pty.slavePath(), nullptr);
    ASSERT_TRUE(port->getModemStatus(&status));
    EXPECT_EQ(status, uint32_t(comm::MsCtsOn | comm::MsDsrOn));
}

// A pty drops data bits and parity; a change of nothing else must still be taken and told.
TEST_F(CommPortTest, FramingOnlyChangeIsTakenOnAPty) {
    auto lines = std::make_shared<RecordingLines>();
    comm::setLineControl(pty.slavePath(), lines);
    Dcb dcb;
    ASSERT_TRUE(port->getState(dcb));
    dcb.BaudRate = 9600;
    ASSERT_TRUE(port->setState(dcb));
    const struct {
        uint8_t bytes;
        uint8_t parity;
    } framings[] = {{7, comm::EvenParity}, {8, comm::EvenParity}, {7, comm::NoParity}, {8, comm::NoParity}};
    // Each framing differs from the one before only in data bits or parity. Every setState must
    // still pass the new framing to settingsApplied.
    for (const auto& f : framings) {
        SCOPED_TRACE(testing::Message() << int(f.bytes) << " bits, parity " << int(f.parity));
        dcb.ByteSize = f.bytes;
        dcb.Parity = f.parity;
        ASSERT_TRUE(port->setState(dcb));
        EXPECT_EQ(lines->applied.back(), (comm::TtyLineSettings{9600, f.bytes, f.parity, 1, false, false}));
    }
    comm::setLineControl(pty.slavePath(), nullptr);
}

TEST(CommPortOpen, NamesThroughTheMapAndNamesThatMapToNothing) {
    comm::PtyPair pty;
    char dir[] = "/tmp/commmap-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    std::string map = std::string(dir) + "/ports.conf";
    std::ofstream(map) << "COM42=" << pty.slavePath() << "\nCOM7=/nonexistent/tty\n";
    ::setenv("BREL_PORT_MAP", map.c_str(), 1);

    auto port = comm::openPort("\\\\.\\COM42");
    ASSERT_TRUE(port);
    uint32_t written = 0;
    ASSERT_TRUE(port->write("ping", 4, &written));
    EXPECT_EQ(take(pty.master(), 4), "ping");
    port.reset();
    port = comm::openPort("\\\\.\\\\.\\COM42"); // the seven-character prefix of COM100 and up
    EXPECT_TRUE(port);

    // A name mapped to a missing path, a name not in the map, an unknown name and a bare prefix
    // all fail with ENOENT.
    for (const char* name : {"COM7", "COM300", "bogus", "\\\\.\\"}) {
        errno = 0;
        EXPECT_FALSE(comm::openPort(name)) << name;
        EXPECT_EQ(errno, ENOENT) << name;
    }
    errno = 0;
    // A regular file is refused with ENOTTY instead of being opened as a port.
    EXPECT_FALSE(comm::openPort(map)) << "a plain file is no port";
    EXPECT_EQ(errno, ENOTTY);

    ::unsetenv("BREL_PORT_MAP");
    std::remove(map.c_str());
    ::rmdir(dir);
}

TEST(CommPortOpen, BadMapsAndFilesInAPortsPlaceFailWithoutHanging) {
    comm::PtyPair pty;
    char dir[] = "/tmp/commmap-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    const std::string folder = dir;
    const std::string map = folder + "/ports.conf";
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("../ttyUSB9", (folder + "/usb-Gone-if00").c_str()), 0); // a vanished device
    std::ofstream(map) << "COM1=" << pty.slavePath() << "\nCOM2=ttyUSB0\nCOM3=" << fifo << "\nCOM4=" << folder
                       << "/usb-Gone-if00\n";
    ::setenv("BREL_PORT_MAP", map.c_str(), 1);

    struct Case {
        const char* name;
        int err;
        const char* warning;
    } cases[] = {
        {"COM2", ENOENT, "line 2: \"COM2=ttyUSB0\" is not COMn=/device/path: COM2 will not open"},
        {"COM3", ENOTTY, ""}, // a FIFO with no writer: an open would wait for ever
        {"COM4", ENOENT, ""},
    };
    for (const auto& c : cases) {
        // Stderr is captured around each open so that the warning printed for that name can be
        // searched for.
        testing::internal::CaptureStderr();
        errno = 0;
        EXPECT_FALSE(comm::openPort(c.name)) << c.name;
        EXPECT_EQ(errno, c.err) << c.name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.warning), std::string::npos) << c.name;
    }
    EXPECT_TRUE(comm::openPort("COM1"));

    // The map itself a FIFO: no port opens, not even one the map would not have named.
    ::setenv("BREL_PORT_MAP", fifo.c_str(), 1);
    // When the map itself is a FIFO, every open fails with the "not a regular file" message,
    // including COM9, which no map line names.
    for (const char* name : {"COM1", "COM9"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(comm::openPort(name)) << name;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be read (not a regular file)"),
                  std::string::npos);
    }
    ::unsetenv("BREL_PORT_MAP");
    std::filesystem::remove_all(folder);
}

TEST(CommPortOpen, PermissionHintNamesTheDevicesGroup) {
    // For an existing path, the hint adds the device's owning group and the command that joins it.
    // For a missing path, only the bare message remains.
    EXPECT_EQ(
        comm::tty::permissionHint("/dev/null"),
        "/dev/null: permission denied: the user is not in the device's group \"root\" (sudo usermod -aG root "
        "$USER, then log in again)");
    EXPECT_EQ(comm::tty::permissionHint("/nonexistent/tty"), "/nonexistent/tty: permission denied");
}

// The installed opener receives each name exactly as given and replaces the normal open for it.
// Once an empty function is installed, normal opening returns, so the nonexistent path fails.
TEST(CommPortOpen, InstalledOpenerStandsInForEveryName) {
    struct Scripted : comm::Port {
        bool getState(Dcb&) override { return true; }
        bool setState(const Dcb&) override { return true; }
        bool getTimeouts(CommTimeouts&) override { return true; }
        bool setTimeouts(const CommTimeouts&) override { return true; }
        bool purge(uint32_t) override { return true; }
        bool read(void*, uint32_t, uint32_t* got) override { return *got = 0, true; }
        bool write(const void*, uint32_t n, uint32_t* w) override { return *w = n, true; }
        bool getModemStatus(uint32_t* s) override { return *s = comm::MsRlsdOn, true; }
    };
    std::vector<std::string> names;
    comm::setPortOpener([&](const std::string& name) -> std::unique_ptr<comm::Port> {
        names.push_back(name);
        return std::make_unique<Scripted>();
    });
    EXPECT_TRUE(comm::openPort("\\\\.\\COM99"));
    comm::setPortOpener({});
    EXPECT_EQ(names, std::vector<std::string>{"\\\\.\\COM99"});
    EXPECT_FALSE(comm::openPort("/nonexistent/tty"));
}

TEST(TtyDevice, PseudoTerminalsAndSettingsOutOfRange) {
    comm::PtyPair pty;
    // The pty slave counts as a pseudo-terminal; /dev/null does not.
    EXPECT_TRUE(comm::tty::isPseudoTerminal(pty.slave()));
    int null = ::open("/dev/null", O_RDWR);
    ASSERT_GE(null, 0);
    EXPECT_FALSE(comm::tty::isPseudoTerminal(null));
    ::close(null);

    termios before{}, after{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
    // Nine data bits, parity 5, three stop bits and baud 0 must each be NotTaken with EINVAL. The
    // before and after termios show that none of them changed the speed or c_cflag.
    for (comm::TtyLineSettings bad :
         {comm::TtyLineSettings{9600, 9, 0, 1}, comm::TtyLineSettings{9600, 8, 5, 1},
          comm::TtyLineSettings{9600, 8, 0, 3}, comm::TtyLineSettings{0, 8, 0, 1}}) {
        errno = 0;
        EXPECT_EQ(comm::tty::applyLineSettings(pty.slave(), bad), comm::tty::ApplyResult::NotTaken);
        EXPECT_EQ(errno, EINVAL);
    }
    ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

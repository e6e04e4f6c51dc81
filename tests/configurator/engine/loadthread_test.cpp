// The operation worker's jobs against the simulated modem on a virtual line, and its reading of the
// modem's model and version.
#include "Loadthread.h"
#include "sim_link.h"
#include "worker_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using enginetest::settingsAt;
using enginetest::VirtualLink;
using testing::Contains;
using testing::IsEmpty;
using testing::Not;

namespace {

// Each case starts from a model of "Old" and an empty version and build. A case that leaves a
// field alone therefore shows its starting value. The cases expect 1 when an accepted model and
// its version mark are found, -1 for an ERROR reply, and 0 for an empty reply, a model string that
// is not accepted, or a mark starting past the 60th character. The -1 and 0 cases keep all three
// starting values.
TEST(ApVersionReply, ModelVersionAndBuild) {
    struct Case {
        const char* reply;
        int found;
        const char* version;
        const char* build;
        const char* model; // the model before is "Old"
    };
    // The build keeps only its leading digits, so "77x" gives "77". A reply with no " build" part
    // leaves the build empty. The model is replaced only when a version was read.
    const Case cases[] = {
        {"at*apver\r\r\nBREL Q8690I v2.0.3 build 1234\r\nOK\r\n", 1, "2.0.3", "1234", "Q8690I"},
        {"\r\nBREL Q8630 v2.1.0 build 77x\r\n", 1, "2.1.0", "77", "Q8630"},
        {"\r\nBREL Q8690I v2.0.3\r\nOK", 1, "2.0.3", "", "Q8690I"},
        // Nothing between " v" and the line end: known, but no version and the model unchanged.
        {"\r\nBREL Q8630 v\r\nbuild 5", 1, "", "5", "Old"},
        // Twelve characters without a blank: cut there, and no build.
        {"BREL Q8690I v1234567890123 build 9", 1, "123456789012", "", "Q8690I"},
        // A reply that stops inside the version keeps what came.
        {"BREL Q8690I v2.0", 1, "2.0", "", "Q8690I"},
        {"\r\nERROR\r\n", -1, "", "", "Old"},
        {"\r\nBREL Q8690 v2.0.3\r\n", 0, "", "", "Old"},
        {"", 0, "", "", "Old"},
        // The version mark must start within the first 60 characters.
        {"..........................................................BREL Q8630 v2", 0, "", "", "Old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // A fresh info for every case keeps one case's fields from carrying over into the next.
        ApVersionInfo info{"", "", "Old"};
        EXPECT_EQ(ParseApVersion(c.reply, info), c.found);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.build, c.build);
        EXPECT_EQ(info.model, c.model);
    }
}

// What the worker asks of the windows beyond the recording view's calls.
class LoadView : public enginetest::RecordingView {
public:
    // Each call is logged as a short text in the order it arrives. Tests can then check both the
    // order of the worker's window calls and which one came last.
    void setStatusTitle(const std::string& t) override { add("title " + t); }
    void setProgressMax(int m) override { add("max " + std::to_string(m)); }
    void endStatusModal() override { add("end status"); }
    void setMainCheck(MainCheck box, bool ticked) override {
        add("check " + std::to_string(static_cast<int>(box)) + (ticked ? " on" : " off"));
    }
    void restoreFactoryValues() override { add("factory"); }

    // Returns a copy taken under the lock, so the test thread never reads the vector while the
    // worker thread appends to it.
    std::vector<std::string> extra() {
        std::lock_guard l(m_);
        return calls_;
    }

private:
    // The worker calls the overrides from its own thread, so every append takes the same mutex
    // that extra() takes.
    void add(std::string s) {
        std::lock_guard l(m_);
        calls_.push_back(std::move(s));
    }
    std::mutex m_;
    std::vector<std::string> calls_;
};

class LoadJobs : public VirtualLink {
protected:
    // The view is installed before any job runs, so every window call the worker makes lands in
    // this LoadView.
    void SetUp() override { setEngineView(view); }

    // Starts the modem, opens the link at the index and runs the job to its end.
    int run(LoadJobFlags flags, q86sim::Scenario s, int baudIndex = 9) {
        // The modem scenario is started before the port opens. The link settings come from the
        // baud index: 9 by default, and 5 in the restore test against a 9600 modem. OpRead is
        // copied from the read flag before open().
        startModem(std::move(s));
        LinkSettings l = linkAt(baudIndex);
        l.OpRead = flags.read;
        EXPECT_EQ(open(l), 1);
        // The worker stays in the fixture after run() returns, so tests can still read apInfo()
        // and job(). "Old" is the model the worker starts with, and a refused model query leaves
        // it in place.
        worker = std::make_unique<LoadThread>(flags, "Old");
        WorkerEnd end(*worker);
        worker->start();
        // If the worker does not end within 30 s, the failure is recorded and the result is still
        // read and returned.
        EXPECT_TRUE(end.wait(30000));
        return worker->result();
    }
    // The commands the simulated modem received, in the order it received them.
    std::vector<std::string> sent() { return modem->commandTexts(); }
    // Needs an exact match against a whole command text; a prefix does not count.
    bool sentCommand(const std::string& c) {
        const auto log = sent();
        return std::find(log.begin(), log.end(), c) != log.end();
    }

    std::shared_ptr<LoadView> view = std::make_shared<LoadView>();
    std::unique_ptr<LoadThread> worker;
};

// Each helper sets exactly one job flag on otherwise default flags.
LoadJobFlags apply() {
    LoadJobFlags f;
    f.apply = true;
    return f;
}
LoadJobFlags read() {
    LoadJobFlags f;
    f.read = true;
    return f;
}
LoadJobFlags restore() {
    LoadJobFlags f;
    f.restore = true;
    return f;
}

struct EarlyEnd {
    const char* name;
    LoadJobFlags flags;
    std::function<void(q86sim::Scenario&)> setup;
    // The worker result the case expects after it ends early.
    int code;
};

class EarlyEndOfApplyOrRestore : public LoadJobs, public testing::WithParamInterface<EarlyEnd> {};

TEST_P(EarlyEndOfApplyOrRestore, LeavesItsCodeAndEndsTheStatusWindow) {
    const EarlyEnd& c = GetParam();
    q86sim::Scenario s;
    c.setup(s);
    EXPECT_EQ(run(c.flags, s), c.code);
    // The status window must be closed as the last window call, even when the job gives up.
    EXPECT_EQ(view->extra().back(), "end status");
    // Nothing of the settings is touched after an early end.
    EXPECT_THAT(view->extra(), Not(Contains("factory")));
    EXPECT_FALSE(sentCommand("at*config"));
    EXPECT_FALSE(sentCommand("at*default"));
}

// The expected codes are -2 for a modem that never answers, -3 when the carrier comes up on the
// escape, and -4 when the model query fails. The restore case fails the model query with a version
// reply whose model string is not accepted, not with an ERROR reply.
INSTANTIATE_TEST_SUITE_P(
    LoadJobs, EarlyEndOfApplyOrRestore,
    testing::Values(
        EarlyEnd{"SilentModem", apply(), [](q86sim::Scenario& s) { s.mute = true; }, -2},
        EarlyEnd{"TunnelComesUpOnTheEscape", apply(), [](q86sim::Scenario& s) { s.dcdOnEscape = true; }, -3},
        EarlyEnd{"ModelRefused", apply(),
                 [](q86sim::Scenario& s) { s.replyOverride["at*apver"] = "\r\nERROR\r\n"; }, -4},
        EarlyEnd{"ModelRefusedRestore", restore(),
                 [](q86sim::Scenario& s) { s.replyOverride["at*apver"] = "\r\nBREL Q8690 v2\r\n"; }, -4}),
    [](const testing::TestParamInfo<EarlyEnd>& info) { return info.param.name; });

TEST_F(LoadJobs, ModelErrorIsAskedOnceOnly) {
    // The model's line follows the ERROR after the first attempt's reads are over (two reads of at
    // most 600 ms at 115200) but within a second attempt's: only a second attempt would see it.
    q86sim::Scenario s;
    // The ERROR reaches the worker first. The model's line is held back 900 ms past the error's
    // last byte, which is after two 600 ms reads would have ended.
    const std::string error = "\r\nERROR\r\n";
    s.replyOverride["at*apver"] = error + "\r\nBREL Q8690I v2.0.3 build 1234\r\n";
    s.splits.push_back({"at*apver", error.size(), 900});
    EXPECT_EQ(run(read(), s), -4);
    const auto log = sent();
    // The query is sent once, and it is the last command, so the job stops right after the
    // refusal.
    EXPECT_EQ(std::count(log.begin(), log.end(), "at*apver"), 1);
    EXPECT_EQ(log.back(), "at*apver");
    EXPECT_EQ(worker->apInfo().model, "Old");
}

TEST_F(LoadJobs, ReadingAnEchoOffModemTurnsEchoOnForTheReportAndOffAgain) {
    q86sim::Scenario s;
    // The modem starts at 115200 with echo off and a known first value, so the read has something
    // to copy.
    s.initialSettings = settingsAt(115200);
    s.initialSettings->echo = false;
    s.initialSettings->values[0] = "Pump 4";
    EXPECT_EQ(run(read(), s), 1);
    const auto log = sent();
    // ate1 must come before at*report and ate0 after it. The echo is switched on only for the
    // report.
    const auto ate1 = std::find(log.begin(), log.end(), "ate1");
    const auto report = std::find(log.begin(), log.end(), "at*report");
    const auto ate0 = std::find(log.begin(), log.end(), "ate0");
    ASSERT_NE(ate1, log.end());
    ASSERT_NE(report, log.end());
    ASSERT_NE(ate0, log.end());
    EXPECT_LT(ate1, report);
    EXPECT_LT(report, ate0);
    // The modem was not in a data call, so the worker must not send ato to go back on line.
    EXPECT_FALSE(sentCommand("ato"));
    EXPECT_FALSE(modem->active().echo);
    EXPECT_THAT(view->extra(), Contains("check 3 on")); // echo disabled in the window
    EXPECT_EQ(worker->apInfo().model, "Q8690I");
    EXPECT_EQ(worker->apInfo().version, "2.0.3");
    // Exactly one set of settings is handed to the window, and its first value is the one the
    // modem held.
    ASSERT_EQ(ui.applied.size(), 1u);
    EXPECT_EQ(ui.applied[0].at(0), "Pump 4");
}

TEST_F(LoadJobs, ReadingAnEchoOffModemWhoseReportFailsStillTurnsEchoOff) {
    q86sim::Scenario s;
    s.initialSettings = settingsAt(115200);
    s.initialSettings->echo = false;
    // The modem answers the report with this text in place of a report, which makes the read
    // return -1.
    s.reportRefusal = "\r\nEnter SMS text\r\n";
    EXPECT_EQ(run(read(), s), -1);
    // Echo is switched off again even though the report failed. The echo box in the window is not
    // ticked, because no report was taken.
    EXPECT_TRUE(sentCommand("ate0"));
    EXPECT_FALSE(modem->active().echo);
    EXPECT_THAT(view->extra(), Not(Contains("check 3 on")));
}

TEST_F(LoadJobs, ReadingAModemOnLineReturnsItOnLine) {
    q86sim::Scenario s;
    // A data call with a 1 ms guard time keeps the escape short. After the read, ato puts the
    // modem back on line with the carrier up and no hang-up.
    s.connection = q86sim::Connection::DataCall;
    s.guardMs = 1;
    EXPECT_EQ(run(read(), s), 1);
    EXPECT_TRUE(sentCommand("ato"));
    EXPECT_FALSE(sentCommand("ath"));
    EXPECT_TRUE(modem->dcd());
}

TEST_F(LoadJobs, RestoreBringsModemAndPortToTheFactoryLine) {
    q86sim::Scenario s;
    // The modem starts at 9600 with a stored value, and the port opens at index 5 to match it.
    s.initialSettings = settingsAt(9600);
    s.initialSettings->values[0] = "Gate 2";
    EXPECT_EQ(run(restore(), s, 5), 1);
    // After the restore, both the modem and the port's line are at 115200, 8 data bits, no parity,
    // 1 stop bit, and the stored value is cleared.
    EXPECT_EQ(modem->line(), (q86sim::LineSetting{115200, 8, q86sim::ParityNone, 1}));
    EXPECT_EQ(modem->stored().values[0], "");
    // The restore counts 6 progress steps. Its last two window calls are the factory values, then
    // closing the status window.
    EXPECT_EQ(view->progress, 6);
    const auto extra = view->extra();
    ASSERT_GE(extra.size(), 2u);
    EXPECT_EQ(extra[extra.size() - 2], "factory");
    EXPECT_EQ(extra.back(), "end status");
}

TEST_F(LoadJobs, RestoreWithoutTheReadyLineAfterSetupOkFails) {
    q86sim::Scenario s;
    // Chatter in place of the ready line, so that the wait for it reads its budget out quickly.
    std::string chatter = "\r\nSetup OK\r\n";
    // 150 pairs of unsolicited lines, 300 lines in all, with no ready line among them.
    for (int line = 0; line < 150; ++line)
        chatter += "+WIND: 4\r\n+WIND: 7\r\n";
    s.replyOverride["at*default"] = chatter;
    // As the modem's own reset: nothing until the command's own answer has been waited out.
    s.splits.push_back({"at*default", 2, 3000});
    EXPECT_EQ(run(restore(), s), -1);
    EXPECT_FALSE(sentCommand("at&w"));
    EXPECT_THAT(view->extra(), Not(Contains("factory")));
    // The restore stops after its fourth progress step. It neither saves with at&w nor resets the
    // window.
    EXPECT_EQ(view->progress, 4);
}

struct HangUps {
    const char* name;
    LoadJobFlags flags;
    // How many ath commands the job is expected to send in all.
    long hangUps;
};

class AnEchoedEscapeWithTheCarrierOn : public LoadJobs, public testing::WithParamInterface<HangUps> {};

// The restore hangs up once more with its tunnel stop.
TEST_P(AnEchoedEscapeWithTheCarrierOn, HangsUpFirst) {
    const HangUps& c = GetParam();
    q86sim::Scenario s;
    s.connection = q86sim::Connection::DataCall;
    // The carrier stays on after the escape, so the worker must hang up before it asks for the
    // model.
    s.carrierInCommandMode = true;
    EXPECT_EQ(run(c.flags, s), 1);
    const auto log = sent();
    // A read hangs up once, and a restore twice.
    EXPECT_EQ(std::count(log.begin(), log.end(), "ath"), c.hangUps);
    const auto ath = std::find(log.begin(), log.end(), "ath");
    // The first ath must come before at*apver.
    EXPECT_LT(ath, std::find(log.begin(), log.end(), "at*apver"));
    EXPECT_FALSE(modem->dcd());
}

INSTANTIATE_TEST_SUITE_P(LoadJobs, AnEchoedEscapeWithTheCarrierOn,
                         testing::Values(HangUps{"Read", read(), 1}, HangUps{"Restore", restore(), 2}),
                         [](const testing::TestParamInfo<HangUps>& info) { return info.param.name; });

TEST_F(LoadJobs, ReadingEndsWhenTheTunnelComesUpDuringTheProbe) {
    q86sim::Scenario s;
    // The carrier comes up as soon as the probe "at" is sent. The read then ends with -3 before
    // the model query or the report.
    s.dcdOnCommand = "at";
    EXPECT_EQ(run(read(), s), -3);
    EXPECT_FALSE(sentCommand("at*apver"));
    EXPECT_FALSE(sentCommand("at*report"));
    EXPECT_EQ(view->extra().back(), "end status");
}

struct StatusFrame {
    const char* name;
    LoadJobFlags flags;
    // Only the "max" and "title" calls, in the order they were made.
    std::vector<std::string> frame; // title and maximum
    // The expected first and last status texts. An empty list checks nothing at that end.
    std::vector<std::string> first, last;
    int progress;
    bool mute; // the apply's frame is shown before it finds the modem silent
    int code;
};

class StatusWindowOf : public LoadJobs, public testing::WithParamInterface<StatusFrame> {};

TEST_P(StatusWindowOf, TitlesTextsAndProgress) {
    const StatusFrame& c = GetParam();
    q86sim::Scenario s;
    s.mute = c.mute;
    EXPECT_EQ(run(c.flags, s), c.code);
    std::vector<std::string> frame;
    for (const std::string& e : view->extra())
        if (e.rfind("max ", 0) == 0 || e.rfind("title ", 0) == 0)
            frame.push_back(e);
    EXPECT_EQ(frame, c.frame);
    const auto statuses = view->logOf("status ");
    // There must be at least as many status lines as the first and last lists together, so the two
    // slices below stay inside the log.
    ASSERT_GE(statuses.size(), c.first.size() + c.last.size());
    EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + long(c.first.size())), c.first);
    EXPECT_EQ(std::vector<std::string>(statuses.end() - long(c.last.size()), statuses.end()), c.last);
    EXPECT_EQ(view->progress, c.progress);
}

// The apply shows a maximum of 47 and gives up with -2 at progress 0 on the muted modem. The read
// runs all 30 of its steps. The restore sets no title or maximum and ends at 6.
INSTANTIATE_TEST_SUITE_P(
    LoadJobs, StatusWindowOf,
    testing::Values(
        StatusFrame{"Apply",
                    apply(),
                    {"max 47", "title Apply new settings to modem"},
                    {"status Initial...", "status Checking modem status"},
                    {},
                    0,
                    true,
                    -2},
        StatusFrame{"Read",
                    read(),
                    {"max 30", "title Get settings from modem"},
                    {"status Initial...", "status Start..."},
                    {"status Finish!!"},
                    30,
                    false,
                    1},
        StatusFrame{
            "Restore", restore(), {}, {"status Beginning...", "status Restoring..."}, {}, 6, false, 1}),
    [](const testing::TestParamInfo<StatusFrame>& info) { return info.param.name; });

TEST_F(LoadJobs, NoJobSendsAndShowsNothing) {
    // Flags with nothing set give 0 and Job::None. The worker sends no command and makes no window
    // call of either kind.
    EXPECT_EQ(run(LoadJobFlags{}, q86sim::Scenario{}), 0);
    EXPECT_EQ(worker->job(), LoadThread::Job::None);
    EXPECT_THAT(sent(), IsEmpty());
    EXPECT_THAT(view->extra(), IsEmpty());
    EXPECT_THAT(view->log(), IsEmpty());
}

TEST(LoadJobChoice, FirstFlagInOrderWins) {
    // All four flags are set, and then one is cleared at a time. This shows the precedence
    // Upgrade, then Apply, then Read, then Restore.
    LoadJobFlags all{true, true, true, true};
    EXPECT_EQ(LoadThread(all).job(), LoadThread::Job::Upgrade);
    all.upgrade = false;
    EXPECT_EQ(LoadThread(all).job(), LoadThread::Job::Apply);
    all.apply = false;
    EXPECT_EQ(LoadThread(all).job(), LoadThread::Job::Read);
    all.read = false;
    EXPECT_EQ(LoadThread(all).job(), LoadThread::Job::Restore);
}

} // namespace

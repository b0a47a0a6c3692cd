// The built LV2 and VST3, loaded by a host of our own, with every C library call their process
// function makes on the audio thread counted (CallCounter). While the host automates every
// parameter, toggles POWER and IN (and, LV2, its own bypass port), and rolls, moves and retimes
// the transport, the plug-in must allocate nothing and enter the kernel for nothing, and POWER and IN
// must lock no more than any other parameter does: what remains is the framework's own per-block
// and per-change locking, which every parameter pays alike.
//
// Then again with the plug-in's editor open, as musicians automate (the VST3's view attached to a
// window of the host's, the LV2's UI in one), the test's main thread running the editor's events
// as a host's UI thread does: the same, and no lock beyond those of the run with it closed.
//
//   QUORVANE_RT_LV2, QUORVANE_RT_VST3   other bundles to load (an earlier build, for comparison)
//   QUORVANE_RT_TRACE                   print where each counted call came from

#include "CallCounter.h"
#include "HostWindow.h"
#include "TestHost.h"
#include "tools/TemporaryHome.h"
#include "tools/BrokenPipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace quorvane::rt;

namespace
{
struct Format
{
    const char* name;
    const char* bundle;
    const char* override;
    std::unique_ptr<TestHost> (*load) (const std::string&, std::string&);
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

struct Segment
{
    std::string name;
    const Parameter* automated = nullptr;
    Counts counts {};
    /** How many parameter changes it makes depends on when the plug-in's message thread moves IN
        or POWER between blocks, so its lock count differs from one run to the next. */
    bool racesTheMirror = false;
};

/** Runs blocks on the calling thread (the host's audio thread) and adds up what each segment's
    process calls made. Between blocks it pauses briefly, as a host's audio callback does, so the
    plug-in's message thread runs alongside. */
class Session
{
public:
    explicit Session (TestHost& h) : host (h) {}

    void run (const std::string& name, int blocks, const std::function<void (int)>& prepare, const Parameter* automated = nullptr)
    {
        Segment segment { name, automated, {} };
        for (int b = 0; b < blocks; ++b)
        {
            prepare (b);
            add (segment.counts, block());
        }
        segments.push_back (segment);
    }

    /** Blocks for a while, so that what the plug-in's message thread has pending settles. */
    void runBlocks (int count, Counts& counts)
    {
        for (int b = 0; b < count; ++b)
            add (counts, block());
    }

    /** Blocks until the plug-in reports `value` for a parameter; false after ten seconds without. */
    bool runUntilReported (size_t index, float value, Counts& counts)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (std::chrono::steady_clock::now() < end)
        {
            add (counts, block());
            if (host.reported (index) == value)
                return true;
        }
        return false;
    }

    Counts block()
    {
        host.setTransport (transport);
        const auto counts = host.processBlock();
        if (transport.playing)
        {
            transport.samples += TestHost::blockSize;
            transport.ppq += TestHost::blockSize / TestHost::sampleRate * transport.bpm / 60.0;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return counts;
    }

    static void add (Counts& sum, const Counts& c)
    {
        for (size_t i = 0; i < numCalls; ++i)
            sum[i] += c[i];
    }

    TestHost& host;
    Transport transport;
    std::vector<Segment> segments;
};

std::string table (const std::vector<Segment>& segments)
{
    std::string text;
    for (const auto& s : segments)
        text += s.name + "\n    allocations: " + describe (s.counts, Kind::allocation) + "\n    locks: "
                + describe (s.counts, Kind::lock) + "\n    system calls: " + describe (s.counts, Kind::systemCall) + "\n";
    return text;
}

/** The schedule, played on a thread of its own as a host's audio thread is (only its process
    calls are counted), while the calling thread runs the editor's events when it is open. */
std::vector<Segment> play (TestHost& host, size_t power, size_t in, bool editorOpen, bool& mirrorReachedHost)
{
    constexpr int blocks = 32;
    const auto& params = host.parameters();
    std::vector<Segment> segments;
    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        Session s (host);

        // Not checked: on a thread's first blocks the C library gives the framework's VST3
        // wrapper its thread-local storage (one malloc, from __tls_get_addr, on the first
        // parameter change), once per thread for the life of the thread.
        s.run ("first blocks on a new audio thread (not checked)", 2, [&] (int)
        {
            for (size_t p = 0; p < params.size(); ++p)
                host.setParameter (p, params[p].low);
        });
        s.run ("quiet", blocks, [] (int) {});
        for (size_t p = 0; p < params.size(); ++p)
        {
            s.run ("automating " + params[p].name, blocks,
                   [&] (int b) { host.setParameter (p, b % 2 == 0 ? params[p].high : params[p].low); }, &params[p]);
            // Whether its first change is one depends on whether the mirror pass after the
            // segment before has run yet (seen under emulation: 94 locks in one run, 96 in the other).
            s.segments.back().racesTheMirror = params[p].power || params[p].in;
        }
        s.run ("POWER and IN moved together", blocks, [&] (int b)
        {
            host.setParameter (power, b % 2 == 0 ? params[power].high : params[power].low);
            host.setParameter (in, b % 3 == 0 ? params[in].high : params[in].low);
        });
        s.segments.back().racesTheMirror = true;

        s.transport.playing = true;
        s.run ("transport rolling", blocks, [] (int) {});
        s.run ("tempo changing", blocks, [&] (int b) { s.transport.bpm = 60.0 + 17.0 * (b % 9); });
        if (host.setLongBlocks (true))
        {
            // Run in slices of the bound, each with its own position.
            const auto p = (size_t) std::distance (params.begin(), std::find_if (params.begin(), params.end(), [] (const auto& q)
                                                                                 { return q.isPlainKnob(); }));
            s.run ("blocks four times the bound and more, automated", blocks,
                   [&] (int b) { host.setParameter (p, b % 2 == 0 ? params[p].high : params[p].low); });
            host.setLongBlocks (false);
        }
        s.run ("transport jumping and stopping", blocks, [&] (int b)
        {
            s.transport.ppq = (b * 37 % 64) / 3.0;
            s.transport.samples = b * 48000;
            s.transport.playing = b % 4 != 3;
        });
        s.transport.playing = false;

        if (host.hasHostBypass())
        {
            s.run ("host bypass (enabled port)", blocks, [&] (int b) { host.setHostBypass (b % 2 == 0); });
            host.setHostBypass (false);
        }

        // The mirror still reaches the host: with IN on and POWER off set by the host and settled,
        // POWER on turns IN off and POWER off turns it on again, each told to the host anew. It
        // runs on the plug-in's message thread, which is the host's UI thread while the editor is open.
        Segment mirror { "until the host heard IN follow POWER", nullptr, {}, true };
        host.setParameter (in, params[in].high);
        host.setParameter (power, params[power].low);
        // Settled means a second of audio: the editor's writes of the segments before (the host
        // overwriting some as it played them) are past the time in which the plug-in takes a port
        // value equal to one of them for its echo.
        s.runBlocks ((int) TestHost::sampleRate / TestHost::blockSize, mirror.counts);
        host.forgetReports();
        mirrorReachedHost = true;
        for (const auto powerOn : { true, false })
        {
            host.setParameter (power, powerOn ? params[power].high : params[power].low);
            mirrorReachedHost = mirrorReachedHost && s.runUntilReported (in, powerOn ? params[in].low : params[in].high, mirror.counts);
        }
        s.segments.push_back (mirror);
        segments = std::move (s.segments);
        done.store (true);
    });
    while (editorOpen && ! done.load())
        host.idleEditor();
    audio.join();
    return segments;
}

/** No allocation and no system call in any checked segment; POWER and IN lock, per lock call, no
    more than the cheapest other parameter of the plug-in's own (the wrapper's program parameter
    has fewer listeners). */
void check (const std::vector<Segment>& segments, const std::string& run)
{
    for (const auto& s : std::vector<Segment> (segments.begin() + 1, segments.end()))
    {
        EXPECT_EQ (total (s.counts, Kind::allocation), 0u) << run << ", " << s.name << ": " << describe (s.counts, Kind::allocation);
        EXPECT_EQ (total (s.counts, Kind::systemCall), 0u) << run << ", " << s.name << ": " << describe (s.counts, Kind::systemCall);
    }

    Counts cheapest;
    cheapest.fill (UINT64_MAX);
    for (const auto& s : segments)
        if (s.automated != nullptr && s.automated->isPlainKnob())
            for (size_t c = 0; c < numCalls; ++c)
                cheapest[c] = std::min (cheapest[c], s.counts[c]);
    for (const auto& s : segments)
    {
        if (s.automated == nullptr || ! (s.automated->power || s.automated->in))
            continue;
        for (size_t c = 0; c < numCalls; ++c)
        {
            if (kindOf ((Call) c) != Kind::lock)
                continue;
            EXPECT_LE (s.counts[c], cheapest[c]) << run << ", " << s.name << ": " << nameOf ((Call) c);
        }
    }
}

class AudioThread : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (AudioThread, AutomationTransportAndHostBypassAllocateNothingAndLockNoMoreForPowerAndInWithTheEditorClosedOrOpen)
{
    const auto& format = GetParam();
    const auto* override = std::getenv (format.override);
    std::string error;
    auto host = format.load (override != nullptr ? override : format.bundle, error);
    ASSERT_NE (host, nullptr) << error;

    const auto& params = host->parameters();
    const auto power = (size_t) (std::find_if (params.begin(), params.end(), [] (auto& p) { return p.power; }) - params.begin());
    const auto in = (size_t) (std::find_if (params.begin(), params.end(), [] (auto& p) { return p.in; }) - params.begin());
    ASSERT_LT (power, params.size()) << "no POWER parameter";
    ASSERT_LT (in, params.size()) << "no IN parameter";

    bool closedMirror = false, openMirror = false;
    const auto closed = play (*host, power, in, false, closedMirror);
    std::printf ("%s, editor closed, blocks of %d samples:\n%s", format.name, TestHost::blockSize, table (closed).c_str());
    printTraces();
    EXPECT_TRUE (closedMirror) << "editor closed: POWER moved by the host never switched IN, as far as the host heard";
    check (closed, "editor closed");

    ASSERT_TRUE (host->openEditor (error)) << error;
    const auto open = play (*host, power, in, true, openMirror);
    host->closeEditor();
    std::printf ("%s, editor open:\n%s", format.name, table (open).c_str());
    printTraces();
    EXPECT_TRUE (openMirror) << "editor open: POWER moved by the host never switched IN, as far as the host heard";
    check (open, "editor open");

    // Segment by segment, the open editor adds no lock: it reads what runs on its own thread.
    // POWER's and IN's own segments race the mirror, so they are held instead to the cheapest
    // other parameter of the same run (check above), which is held to its closed-editor count here.
    ASSERT_EQ (open.size(), closed.size());
    for (size_t i = 1; i < open.size(); ++i)
    {
        if (open[i].racesTheMirror)
            continue;
        for (size_t c = 0; c < numCalls; ++c)
        {
            if (kindOf ((Call) c) != Kind::lock)
                continue;
            EXPECT_LE (open[i].counts[c], closed[i].counts[c]) << open[i].name << ": " << nameOf ((Call) c);
        }
    }
}

// After a restore the host hears, in the next blocks' output changes, only the values that differ
// from what it holds: hosts writing automation in touch or latch modes record every value they hear.
TEST (Vst3Restore, ReportsOnlyTheValuesTheHostDoesNotHold)
{
    std::string error;
    const auto* override = std::getenv ("QUORVANE_RT_VST3");
    auto host = loadVst3 (override != nullptr ? override : QUORVANE_TEST_VST3, error);
    ASSERT_NE (host, nullptr) << error;
    const auto& params = host->parameters();
    const auto knob = (size_t) (std::find_if (params.begin(), params.end(), [] (auto& p) { return p.isPlainKnob(); })
                                - params.begin());
    ASSERT_LT (knob, params.size());

    for (int b = 0; b < 4; ++b)
        host->processBlock();
    const auto saved = host->saveState();
    ASSERT_FALSE (saved.empty());

    // The host automates one knob away from the saved state and shows it, then restores.
    host->setParameter (knob, params[knob].high);
    host->hostHolds (knob, params[knob].high);
    for (int b = 0; b < 4; ++b)
        host->processBlock();
    host->forgetReports();
    ASSERT_TRUE (host->restoreState (saved));
    for (int b = 0; b < 4; ++b)
        host->processBlock();

    EXPECT_TRUE (host->reported (knob).has_value()) << params[knob].name << " went back without the host hearing it";
    for (size_t i = 0; i < params.size(); ++i)
    {
        if (i == knob || params[i].wrapper)
            continue;
        EXPECT_FALSE (host->reported (i).has_value()) << params[i].name << " was reported though the host held it";
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBundles, AudioThread,
                          testing::Values (Format { "LV2", QUORVANE_TEST_LV2, "QUORVANE_RT_LV2", loadLv2 },
                                           Format { "VST3", QUORVANE_TEST_VST3, "QUORVANE_RT_VST3", loadVst3 }),
                          [] (const auto& info) { return std::string (info.param.name); });

int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    testing::InitGoogleTest (&argc, argv);
    internWindowManagerAtoms();
    const quorvane::tools::TemporaryHome home;
    return home.isValid() ? RUN_ALL_TESTS() : 1;
}

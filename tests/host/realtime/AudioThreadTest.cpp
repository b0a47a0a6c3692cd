// The built LV2 and VST3, loaded by a host of our own, with every C library call their process
// function makes on the audio thread counted (CallCounter). While the host automates every
// parameter, toggles POWER and IN (and, LV2, its own bypass port), and rolls, moves and retimes
// the transport, the plug-in must allocate nothing and enter the kernel for nothing, and POWER and IN
// must lock no more than any other parameter does: what remains is the framework's own per-block
// and per-change locking, which every parameter pays alike.
//
//   QUORVANE_RT_LV2, QUORVANE_RT_VST3   other bundles to load (an earlier build, for comparison)
//   QUORVANE_RT_TRACE                   print where each counted call came from

#include "CallCounter.h"
#include "TestHost.h"
#include "tools/TemporaryHome.h"
#include "tools/BrokenPipes.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    void runFor (std::chrono::milliseconds duration, Counts& counts)
    {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end)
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

class AudioThread : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (AudioThread, AutomationTransportAndHostBypassAllocateNothingAndLockNoMoreForPowerAndIn)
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

    constexpr int blocks = 32;
    std::vector<Segment> segments;
    bool mirrorReachedHost = true;

    // A thread of its own, as a host's audio thread is; only its process calls are counted.
    std::thread audio ([&]
    {
        Session s (*host);

        // Not checked: on a thread's first blocks the C library gives the framework's VST3
        // wrapper its thread-local storage (one malloc, from __tls_get_addr, on the first
        // parameter change), once per thread for the life of the thread.
        s.run ("first blocks on a new audio thread (not checked)", 2, [&] (int)
        {
            for (size_t p = 0; p < params.size(); ++p)
                host->setParameter (p, params[p].low);
        });
        s.run ("quiet", blocks, [] (int) {});
        for (size_t p = 0; p < params.size(); ++p)
            s.run ("automating " + params[p].name, blocks,
                   [&] (int b) { host->setParameter (p, b % 2 == 0 ? params[p].high : params[p].low); }, &params[p]);
        s.run ("POWER and IN moved together", blocks, [&] (int b)
        {
            host->setParameter (power, b % 2 == 0 ? params[power].high : params[power].low);
            host->setParameter (in, b % 3 == 0 ? params[in].high : params[in].low);
        });

        s.transport.playing = true;
        s.run ("transport rolling", blocks, [] (int) {});
        s.run ("tempo changing", blocks, [&] (int b) { s.transport.bpm = 60.0 + 17.0 * (b % 9); });
        s.run ("transport jumping and stopping", blocks, [&] (int b)
        {
            s.transport.ppq = (b * 37 % 64) / 3.0;
            s.transport.samples = b * 48000;
            s.transport.playing = b % 4 != 3;
        });
        s.transport.playing = false;

        if (host->hasHostBypass())
        {
            s.run ("host bypass (enabled port)", blocks, [&] (int b) { host->setHostBypass (b % 2 == 0); });
            host->setHostBypass (false);
        }

        // The mirror still reaches the host: with IN on and POWER off set by the host and settled,
        // POWER on turns IN off and POWER off turns it on again, each told to the host anew.
        Segment mirror { "until the host heard IN follow POWER", nullptr, {} };
        host->setParameter (in, params[in].high);
        host->setParameter (power, params[power].low);
        s.runFor (std::chrono::milliseconds (100), mirror.counts);
        host->forgetReports();
        for (const auto powerOn : { true, false })
        {
            host->setParameter (power, powerOn ? params[power].high : params[power].low);
            mirrorReachedHost = mirrorReachedHost && s.runUntilReported (in, powerOn ? params[in].low : params[in].high, mirror.counts);
        }
        s.segments.push_back (mirror);
        segments = std::move (s.segments);
    });
    audio.join();

    std::printf ("%s, %d blocks of %d samples per segment:\n%s", format.name, blocks, TestHost::blockSize, table (segments).c_str());
    printTraces();

    EXPECT_TRUE (mirrorReachedHost) << "POWER moved by the host never switched IN, as far as the host heard";

    for (const auto& s : std::vector<Segment> (segments.begin() + 1, segments.end()))
    {
        EXPECT_EQ (total (s.counts, Kind::allocation), 0u) << s.name << ": " << describe (s.counts, Kind::allocation);
        EXPECT_EQ (total (s.counts, Kind::systemCall), 0u) << s.name << ": " << describe (s.counts, Kind::systemCall);
    }

    // Per lock call, what the cheapest other parameter of the plug-in's own costs bounds what
    // POWER and IN may (the wrapper's program parameter has fewer listeners).
    Counts cheapest;
    cheapest.fill (UINT64_MAX);
    for (const auto& s : segments)
        if (s.automated != nullptr && ! s.automated->power && ! s.automated->in && ! s.automated->wrapper)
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
            EXPECT_LE (s.counts[c], cheapest[c]) << s.name << ": " << nameOf ((Call) c);
        }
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
    const quorvane::tools::TemporaryHome home;
    return home.isValid() ? RUN_ALL_TESTS() : 1;
}

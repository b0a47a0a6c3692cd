// The VST3 side, written against the format's interfaces only: the module's factory makes the
// component and its controller, the host connects them, and process() gets parameter changes
// and the transport in fixed-size structures of ours, so nothing on the host's side of the call
// allocates or locks. The editor opens in a window of ours, with the run loop a Linux host lends
// the view through its frame: the thread that attached the view polls what the plug-in registers.

#include "HostWindow.h"
#include "TestHost.h"

#include "tests/host/Vst3HostObjects.h"

#include <pluginterfaces/gui/iplugview.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
namespace Linux
{
    DEF_CLASS_IID (IRunLoop)
    DEF_CLASS_IID (IEventHandler)
    DEF_CLASS_IID (ITimerHandler)
} // namespace Linux
} // namespace Steinberg

namespace quorvane::rt
{
namespace
{
using namespace Steinberg;
using quorvane::test::vst3::answer;
using quorvane::test::vst3::HostApplication;

// Turns a UTF-16 title into plain chars. Units from 128 up become '?', one for each unit, so a
// surrogate pair gives two.
std::string narrow (const Vst::String128 text)
{
    std::string s;
    // A String128 may use all 128 units and have no terminator, so the bound is needed as well as
    // the zero test.
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        s += text[i] < 128 ? (char) text[i] : '?';
    return s;
}

/** A state in memory, as a host keeps one in its session. */
class StateStream final : public IBStream
{
public:
    StateStream() = default;
    explicit StateStream (std::vector<char> data) : bytes (std::move (data)) {}

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto n = std::min ((size_t) std::max (numBytes, 0), bytes.size() - std::min (position, bytes.size()));
        std::memcpy (buffer, bytes.data() + position, n);
        position += n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        const auto n = (size_t) std::max (numBytes, 0);
        if (bytes.size() < position + n)
            bytes.resize (position + n);
        std::memcpy (bytes.data() + position, buffer, n);
        position += n;
        if (numBytesWritten != nullptr)
            *numBytesWritten = (int32) n;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
        if (base + pos < 0)
            return kResultFalse;
        position = (size_t) (base + pos);
        if (result != nullptr)
            *result = (int64) position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos != nullptr)
            *pos = (int64) position;
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return answer (this, iid, obj); }
    QUORVANE_VST3_HOST_OBJECT

    std::vector<char> bytes;
    size_t position = 0;
};

/** What the controller tells the host from the plug-in's message thread. */
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    // Fixed storage, so record() needs no allocation. findParameters() refuses a plug-in with more
    // parameters than this.
    static constexpr size_t capacity = 64;

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        record (id, value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return answer (this, iid, obj); }
    QUORVANE_VST3_HOST_OBJECT

    /** Lock-free: the plug-in calls in from its own threads. */
    void record (Vst::ParamID id, double value)
    {
        // An id that findParameters() did not list matches nothing and is dropped.
        for (size_t i = 0; i < numIds; ++i)
            if (ids[i] == id)
            {
                // The value goes in before the flag, so a reader that finds the flag set does not
                // pick up the value from before the report.
                values[i].store ((float) value);
                seen[i].store (true);
            }
    }

    // Slot i belongs to params[i] of the host; ids, values and seen all share that index.
    std::array<Vst::ParamID, capacity> ids {};
    size_t numIds = 0;
    std::array<std::atomic<float>, capacity> values {};
    std::array<std::atomic<bool>, capacity> seen {};
};

class ValueQueue final : public Vst::IParamValueQueue
{
public:
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return numPoints; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= numPoints)
            return kResultFalse;
        offset = points[(size_t) index].offset;
        value = points[(size_t) index].value;
        return kResultTrue;
    }
    tresult PLUGIN_API addPoint (int32 offset, Vst::ParamValue value, int32& index) override
    {
        if (numPoints >= (int32) points.size())
            return kResultFalse;
        index = numPoints++;
        points[(size_t) index] = { offset, value };
        return kResultTrue;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return answer (this, iid, obj); }
    QUORVANE_VST3_HOST_OBJECT

    Vst::ParamID id = 0;
    // Setting this to 0 empties the queue; the old points stay behind it, out of reach of
    // getPoint().
    int32 numPoints = 0;
    struct Point
    {
        int32 offset;
        Vst::ParamValue value;
    };
    std::array<Point, 16> points {};
};

class ParameterChanges final : public Vst::IParameterChanges
{
public:
    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (index = 0; index < count; ++index)
            if (queues[(size_t) index].id == id)
                return &queues[(size_t) index];
        if (count >= (int32) queues.size())
            return nullptr;
        index = count++;
        queues[(size_t) index].id = id;
        queues[(size_t) index].numPoints = 0;
        return &queues[(size_t) index];
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return answer (this, iid, obj); }
    QUORVANE_VST3_HOST_OBJECT

    int32 count = 0;
    // As many queues as ComponentHandler has slots, so all the parameters can change in one block.
    std::array<ValueQueue, 64> queues {};
};

/** The editor's frame and the host's run loop: descriptors and timers the plug-in registers are
    served on the thread that calls turn(), which is the one that attached the view. */
class PlugFrame final : public IPlugFrame,
                        public Linux::IRunLoop
{
public:
    explicit PlugFrame (HostWindow& w) : window (w) {}

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        window.resize (newSize->getWidth(), newSize->getHeight());
        view->onSize (newSize);
        return kResultTrue;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr || fd < 0)
            return kInvalidArgument;
        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (auto& h) { return h.handler == handler; }),
                        handlers.end());
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr || milliseconds == 0)
            return kInvalidArgument;
        const auto interval = std::chrono::milliseconds (milliseconds);
        timers.push_back ({ handler, interval, std::chrono::steady_clock::now() + interval });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (auto& t) { return t.handler == handler; }),
                      timers.end());
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            *obj = static_cast<Linux::IRunLoop*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    QUORVANE_VST3_HOST_OBJECT

    /** Waits up to `timeoutMs` for a registered descriptor to be readable, calls the handlers of
        those that are, then the timers that are due. A handler may register and unregister. */
    void turn (int timeoutMs)
    {
        window.drain();
        std::vector<pollfd> fds;
        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });
        if (::poll (fds.data(), (nfds_t) fds.size(), timeoutMs) > 0)
            for (const auto& fd : fds)
                if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    for (const auto& h : std::vector<Handler> (handlers))
                        if (h.fd == fd.fd)
                            h.handler->onFDIsSet (fd.fd);

        const auto now = std::chrono::steady_clock::now();
        for (const auto& t : std::vector<Timer> (timers))
        {
            auto found = std::find_if (timers.begin(), timers.end(), [&t] (auto& u) { return u.handler == t.handler; });
            if (found == timers.end() || found->due > now)
                continue;
            found->due = now + found->interval;
            t.handler->onTimer();
        }
    }

    size_t numHandlers() const noexcept { return handlers.size(); }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    HostWindow& window;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

class Vst3Host final : public TestHost
{
public:
    ~Vst3Host() override
    {
        closeEditor();
        if (processor != nullptr)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (processor != nullptr)
            processor->release();
    }

    bool load (const std::string& bundle, std::string& error)
    {
        if (! plugin.load (bundle, &hostApplication, &handler, error))
            return false;
        component = plugin.component;
        controller = plugin.controller;
        if (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk)
            return fail (error, "the component processes no audio");

        if (! findParameters (error))
            return false;

        Vst::SpeakerArrangement stereo[] { Vst::SpeakerArr::kStereo };
        if (processor->setBusArrangements (stereo, 1, stereo, 1) != kResultTrue)
            return fail (error, "stereo in and out refused");
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
            return fail (error, "the plug-in refused to start");
        processor->setProcessing (true);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            inputs[ch] = audio[ch].data();
            outputs[ch] = audio[2 + ch].data();
        }
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inputs.data();
        outBus.channelBuffers32 = outputs.data();
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &inChanges;
        data.outputParameterChanges = &outChanges;
        data.processContext = &context;
        context.sampleRate = sampleRate;
        context.timeSigNumerator = context.timeSigDenominator = 4;
        return true;
    }

    void setParameter (size_t index, float value) override
    {
        int32 queueIndex = 0, pointIndex = 0;
        // The change sits at offset 0, the block's first sample. A second call for the same
        // parameter before the block adds another point to its queue; if there is no room, the
        // change is dropped.
        if (auto* queue = inChanges.addParameterData (handler.ids[index], queueIndex))
            queue->addPoint (0, value, pointIndex);
    }

    void setTransport (const Transport& t) override
    {
        using C = Vst::ProcessContext;
        // The flags tell the plug-in which fields to believe. Tempo and position stay valid while
        // stopped; playing alone varies.
        context.state = (t.playing ? C::kPlaying : 0) | C::kTempoValid | C::kProjectTimeMusicValid | C::kBarPositionValid
                        | C::kTimeSigValid;
        context.tempo = t.bpm;
        context.projectTimeMusic = t.ppq;
        // Start of the current bar in quarter notes: at 9.5, 9.5 / 4 = 2.375 is cut to 2, giving
        // 8.
        context.barPositionMusic = (double) (int64_t) (t.ppq / 4.0) * 4.0;
        context.projectTimeSamples = t.samples;
    }

    bool openEditor (std::string& error) override
    {
        if (! window.open (800, 400, error))
            return false;
        view = controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return fail (error, "the controller made no editor view");
        if (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
            return fail (error, "the view does not embed in an X11 window");
        view->setFrame (&frame);
        ViewRect size {};
        if (view->getSize (&size) == kResultOk)
            window.resize (size.getWidth(), size.getHeight());
        if (view->attached (reinterpret_cast<void*> (window.id()), kPlatformTypeX11EmbedWindowID) != kResultOk)
            return fail (error, "the view did not attach to the window");
        attached = true;
        // Its events come to this thread only through the run loop; without it the framework
        // keeps a message thread of its own.
        return frame.numHandlers() > 0 || fail (error, "the view registered nothing with the host's run loop");
    }

    void idleEditor() override
    {
        if (attached)
            frame.turn (2);
    }

    void closeEditor() override
    {
        if (view == nullptr)
            return;
        if (attached)
            view->removed();
        attached = false;
        view->setFrame (nullptr);
        view->release();
        view = nullptr;
    }

    std::optional<float> reported (size_t index) override
    {
        // Nothing since the last forgetReports() gives nullopt, which differs from a reported 0.
        if (! handler.seen[index].load())
            return std::nullopt;
        return handler.values[index].load();
    }

    void forgetReports() override
    {
        // Clearing the flags is enough: reported() does not look at a value whose flag is down.
        for (auto& seen : handler.seen)
            seen.store (false);
    }

    std::vector<char> saveState() override
    {
        StateStream stream;
        return component->getState (&stream) == kResultOk ? stream.bytes : std::vector<char> {};
    }

    bool restoreState (const std::vector<char>& state) override
    {
        // The controller has nothing to say about it (the framework's answers "not implemented").
        StateStream forComponent (state), forController (state);
        if (component->setState (&forComponent) != kResultOk)
            return false;
        controller->setComponentState (&forController);
        return true;
    }

    void hostHolds (size_t index, float value) override { controller->setParamNormalized (handler.ids[index], value); }

protected:
    void beforeRun() override
    {
        // Emptied before the block, so afterRun() finds just what this block's process() added.
        outChanges.count = 0;
        for (size_t ch = 0; ch < 2; ++ch)
            fillInput (audio[ch].data(), (int) ch);
    }

    void run() override { processor->process (data); }

    void afterRun() override
    {
        // Without this the same changes would be sent again with the next block.
        inChanges.count = 0;
        for (int32 i = 0; i < outChanges.count; ++i)
        {
            auto& queue = outChanges.queues[(size_t) i];
            int32 offset = 0;
            Vst::ParamValue value = 0;
            // The last point is the value the parameter ends the block with: points 0.2 then 0.8
            // record 0.8.
            if (queue.getPoint (queue.numPoints - 1, offset, value) == kResultTrue)
                handler.record (queue.id, value);
        }
    }

private:
    // Fills params and handler.ids side by side, so one index serves both for the host's whole
    // life.
    bool findParameters (std::string& error)
    {
        const auto count = controller->getParameterCount();
        // The ids array has 64 slots, so a count of 65 would write past its end. The sign is
        // tested before the cast to size_t.
        if (count <= 0 || (size_t) count > ComponentHandler::capacity)
            return fail (error, "unexpected parameter count " + std::to_string (count));
        for (int32 i = 0; i < count; ++i)
        {
            Vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            const auto title = narrow (info.title);
            const auto power = (info.flags & Vst::ParameterInfo::kIsBypass) != 0;
            // VST3 parameters run from 0 to 1, so automation swings between the ends. Power and
            // wrapper come from flags, but the IN button is known by its exact title.
            params.push_back ({ title, 0.0f, 1.0f, power, title == "Tremolo", (info.flags & Vst::ParameterInfo::kIsProgramChange) != 0 });
            handler.ids[handler.numIds++] = info.id;
        }
        return true;
    }

    HostApplication hostApplication { "Quorvane test host" };
    ComponentHandler handler;
    quorvane::test::vst3::ConnectedPlugin plugin;
    Vst::IComponent* component = nullptr;       // the plug-in's, as loaded
    Vst::IEditController* controller = nullptr; // the plug-in's, as loaded
    Vst::IAudioProcessor* processor = nullptr;

    HostWindow window;
    PlugFrame frame { window };
    IPlugView* view = nullptr;
    bool attached = false;

    std::array<std::array<float, blockSize>, 4> audio {};
    std::array<float*, 2> inputs {}, outputs {};
    Vst::AudioBusBuffers inBus {}, outBus {};
    ParameterChanges inChanges, outChanges;
    Vst::ProcessContext context {};
    Vst::ProcessData data {};
};
} // namespace

// On failure the half-loaded host is destroyed here, which runs its cleanup, and error keeps the
// reason.
std::unique_ptr<TestHost> loadVst3 (const std::string& bundle, std::string& error)
{
    auto host = std::make_unique<Vst3Host>();
    if (! host->load (bundle, error))
        return nullptr;
    return host;
}
} // namespace quorvane::rt

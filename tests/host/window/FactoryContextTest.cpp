// The plug-in's factory and the host's context. Hosts hand the factory a context before they make
// an instance (the framework's own hosting gives each instance a context of its own, with the
// requests it queues for that instance): the context must go with the instances made with it,
// not live on in the factory after them.

#include <gtest/gtest.h>
#include "tests/host/Vst3HostObjects.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using namespace Steinberg;

/** A host context that counts the references the plug-in holds to it. */
class CountedContext final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 text) override
    {
        text[0] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        const auto result = quorvane::test::vst3::answer (this, iid, obj);
        if (result == kResultOk)
            addRef();
        return result;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++references; }
    uint32 PLUGIN_API release() override { return (uint32) --references; }

    std::atomic<int> references { 0 };
};

} // namespace

TEST (Vst3Factory, KeepsNoHoldOnTheHostsContextOnceTheInstancesMadeWithItHaveGone)
{
    CountedContext context;
    quorvane::test::vst3::IgnoringComponentHandler handler;
    quorvane::test::vst3::ConnectedPlugin plugin;
    std::string error;
    ASSERT_TRUE (plugin.load (QUORVANE_TEST_VST3, &context, &handler, error, &context)) << error;
    EXPECT_GT (context.references.load(), 0) << "the instances hold the context they were made with";

    plugin.close();
    // Whatever the instances release on their way out may go on the plug-in's own thread.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (context.references.load() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (context.references.load(), 0) << "the factory still holds the context of instances that have gone";
}

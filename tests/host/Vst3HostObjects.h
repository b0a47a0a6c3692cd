/*
 * Loads a VST3 bundle through dlopen and its exported entry points, has its factory make a
 * component and a controller, and supplies the host-side objects those two are given. A caller
 * makes the host objects first, passes them to load() as plain pointers, then works through the
 * public component and controller until close() or the destructor. load() stops at its first
 * failure and leaves what it has obtained in the members, so teardown checks each pointer and
 * serves a half-made instance as well as a full one.
 */
#pragma once

// What our own VST3 hosts share: the plug-in sees the format's interfaces only, none of the
// framework, and the host's objects live as long as the host.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <dlfcn.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace quorvane::test::vst3
{
/** Host objects count no references: each outlives every plug-in object that holds it. */
#define QUORVANE_VST3_HOST_OBJECT                                                                                     \
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }                                                      \
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

// Shared queryInterface for host classes with a single interface. Interface is deduced as the
// concrete class, whose iid is the one inherited from its VST3 base. The one address answers for
// both ids because there is a single line of inheritance; a class with a second interface base
// would need its own cast per id.
template <typename Interface>
Steinberg::tresult answer (Interface* self, const Steinberg::TUID iid, void** obj)
{
    using namespace Steinberg;
    if (FUnknownPrivate::iidEqual (iid, Interface::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

class HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    // Keeps the pointer, not a copy, so the text must outlive this object; a string literal does.
    explicit HostApplication (const char* hostName) : name (hostName) {}

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 text) override
    {
        // Stops at index 127 at the latest, leaving room for the terminator: a 200-character name
        // is cut to 127 characters plus the zero. Each char is widened by itself, so the name
        // should be plain ASCII.
        size_t i = 0;
        for (; name[i] != 0 && i + 1 < 128; ++i)
            text[i] = (Steinberg::char16) name[i];
        text[i] = 0;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        // A plug-in that asks the host for message or attribute objects gets none and has to
        // manage without them.
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answer (this, iid, obj); }
    QUORVANE_VST3_HOST_OBJECT

private:
    const char* name;
};

/** A host's component handler that takes every edit and request and does nothing with them. */
class IgnoringComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override { return answer (this, iid, obj); }
    QUORVANE_VST3_HOST_OBJECT
};

/** The bundle's audio component and its controller, made by its factory, initialised and connected
    as a host does, and torn down as hosts do when the instance goes. */
class ConnectedPlugin
{
public:
    ConnectedPlugin() = default;
    // The members are owned references, and a copy would release them a second time.
    ConnectedPlugin (const ConnectedPlugin&) = delete;
    ConnectedPlugin& operator= (const ConnectedPlugin&) = delete;

    ~ConnectedPlugin()
    {
        // The instance goes before the factory and the factory before ModuleExit, since each step
        // still runs code that the next one shuts down.
        close();
        if (factory != nullptr)
            factory->release();
        if (module != nullptr)
            if (auto* exit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit")))
                exit();
        // The module stays loaded: the framework inside keeps threads of its own until the process ends.
    }

    /** Disconnects, terminates and releases the component and controller, as hosts do when the
        instance goes; the factory stays. */
    void close()
    {
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        // Released one by one, because load() can fail with only one of the two found.
        for (auto* unknown : std::initializer_list<Steinberg::FUnknown*> { componentPoint, controllerPoint })
            if (unknown != nullptr)
                unknown->release();
        // Cleared pointers make a second close() do nothing, as when the destructor follows an
        // explicit call.
        componentPoint = controllerPoint = nullptr;
        if (controller != nullptr)
        {
            // The controller lets go of the handler before it terminates. It also goes before the
            // component, the reverse of the order in which load() initialised them.
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
            controller = nullptr;
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
            component = nullptr;
        }
    }

    /** False with `error` set when the bundle gives no connected component and controller. A
        `factoryContext` is handed to the factory before it makes them, as hosts do. */
    bool load (const std::string& bundle, Steinberg::FUnknown* host, Steinberg::Vst::IComponentHandler* handler,
               std::string& error, Steinberg::FUnknown* factoryContext = nullptr)
    {
        using namespace Steinberg;
        auto folder = bundle;
        // With a trailing slash left on, the name taken below would be empty.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        // Without any slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the
        // name.
        const auto name = folder.substr (folder.rfind ('/') + 1);
#if defined(__aarch64__)
        const std::string architecture = "aarch64-linux";
#else
        const std::string architecture = "x86_64-linux";
#endif
        // On x86-64, "/tmp/Foo.vst3/" becomes "/tmp/Foo.vst3/Contents/x86_64-linux/Foo.so".
        const auto binary = folder + "/Contents/" + architecture + "/" + name.substr (0, name.rfind (".vst3")) + ".so";
        // RTLD_NOW makes unresolved symbols fail here, where dlerror can name them, and not at
        // some later call.
        module = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            return fail (error, std::string ("cannot load ") + binary + ": " + dlerror());

        auto* entry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
        auto* getFactory = reinterpret_cast<IPluginFactory* (*) ()> (dlsym (module, "GetPluginFactory"));
        // The short-circuit order matters: the module is entered, with its dlopen handle, before
        // it is asked for its factory.
        if (entry == nullptr || getFactory == nullptr || ! entry (module) || (factory = getFactory()) == nullptr)
            return fail (error, "no VST3 entry points in " + binary);

        if (factoryContext != nullptr)
        {
            IPluginFactory3* withContext = nullptr;
            if (factory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&withContext)) != kResultOk
                || withContext == nullptr)
                return fail (error, "the factory takes no host context");
            withContext->setHostContext (factoryContext);
            // Gives back only the reference queryInterface added; the factory member keeps its
            // own.
            withContext->release();
        }

        // Takes the first audio effect class that yields a component; other categories, such as
        // controllers, are passed over, and a failed creation moves on to the next class.
        for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }
        if (component == nullptr || component->initialize (host) != kResultOk)
            return fail (error, "no audio component");

        // The component names its controller's class, so a plug-in without a separate controller
        // class fails here.
        TUID controllerId {};
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (host) != kResultOk)
            return fail (error, "no edit controller");

        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));
        if (componentPoint == nullptr || controllerPoint == nullptr)
            return fail (error, "component and controller cannot be connected");
        // Each side is told of the other, and only once both are initialised.
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
        controller->setComponentHandler (handler);
        return true;
    }

    // Owned here: callers use these two but must not release them, and both are null again after
    // close().
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;

private:
    static bool fail (std::string& error, std::string message)
    {
        error = std::move (message);
        return false;
    }

    void* module = nullptr;
    // One reference, held until the destructor, which is why close() can leave the factory in
    // place.
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
};
} // namespace quorvane::test::vst3

// The LV2 side: Debian's lilv loads the bundle; the plug-in's run() is called directly, with the
// parameters on their control ports and the transport sent as atoms, as a DAW sends them. The
// editor is the bundle's own UI in a window of ours, driven by its idle interface.

#include "HostWindow.h"
#include "TestHost.h"
#include "tests/host/lv2probe/Lv2State.h"
#include "tests/host/lv2probe/Lv2Ui.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace quorvane::rt
{
namespace
{
/** URIDs for the host and the plug-in; the plug-in may map from its own threads. */
class UridMap
{
public:
    // Gives the same string the same id each time by a linear search, appending it when it is new.
    // An id is the string's index in uris, so entries may never be removed or reordered. With only
    // the placeholder present, the first URI mapped gets 1 and the next new one 2.
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Starts at 1 because LV2 reserves URID 0 for "not mapped"; the placeholder in slot 0
        // keeps that id from being handed out.
        for (size_t i = 1; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i;
        uris.emplace_back (uri);
        return (LV2_URID) (uris.size() - 1);
    }

    const char* unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // An id that was never given out yields null instead of reading past the table.
        return urid < uris.size() ? uris[urid].c_str() : nullptr;
    }

    // The C callbacks carry no state of their own, so the handle is this object's address. The map
    // must therefore stay where it was built for as long as a plug-in holds the features.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); } };

private:
    std::mutex mutex;
    std::vector<std::string> uris { "" };
};

// For nodes the caller owns. Nodes lilv only lends, such as a port's symbol, must not be put in a
// Node, or they would be freed twice.
struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

class Lv2Host final : public TestHost
{
public:
    ~Lv2Host() override
    {
        closeEditor();
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        if (world != nullptr)
            lilv_world_free (world);
    }

    bool load (const std::string& bundlePath, std::string& error)
    {
        world = lilv_world_new();
        auto path = bundlePath;
        // LV2 bundle URIs end in a slash; without it, lilv would resolve the bundle's files
        // against the parent directory.
        if (path.empty() || path.back() != '/')
            path += '/';
        Node bundle (lilv_new_file_uri (world, nullptr, path.c_str()));
        lilv_world_load_bundle (world, bundle.get());

        // Loading a bundle returns no status, so a bad path shows up here as a count of zero.
        const auto* plugins = lilv_world_get_all_plugins (world);
        if (lilv_plugins_size (plugins) != 1)
            return fail (error, "expected one plug-in in " + bundlePath);
        plugin = lilv_plugins_get (plugins, lilv_plugins_begin (plugins));

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
            return fail (error, "the plug-in could not be instantiated");

        if (! connectPorts (error))
            return false;

        lilv_instance_activate (instance);
        return true;
    }

    // The plug-in reads the cell at its next run. The index counts parameters, not ports, and
    // parameterPorts translates it; it is not range-checked.
    void setParameter (size_t index, float value) override { controls[parameterPorts[index]] = value; }

    // Appends one time:Position object to the sequence for the next block. The metre is fixed at
    // 4/4: a ppq of 9.5 gives bar 2 and bar beat 9.5 - 2 * 4 = 1.5.
    void setTransport (const Transport& t) override
    {
        const auto beatsPerBar = 4.0;
        const auto bar = (int64_t) (t.ppq / beatsPerBar);
        event (timePosition);
        lv2_atom_forge_key (&forge, timeFrame);
        lv2_atom_forge_long (&forge, t.samples);
        lv2_atom_forge_key (&forge, timeSpeed);
        lv2_atom_forge_float (&forge, t.playing ? 1.0f : 0.0f);
        lv2_atom_forge_key (&forge, timeBpm);
        lv2_atom_forge_float (&forge, (float) t.bpm);
        lv2_atom_forge_key (&forge, timeBar);
        lv2_atom_forge_long (&forge, bar);
        lv2_atom_forge_key (&forge, timeBarBeat);
        lv2_atom_forge_float (&forge, (float) (t.ppq - (double) bar * beatsPerBar));
        lv2_atom_forge_key (&forge, timeBeatsPerBar);
        lv2_atom_forge_float (&forge, (float) beatsPerBar);
        lv2_atom_forge_key (&forge, timeBeatUnit);
        lv2_atom_forge_int (&forge, 4);
        lv2_atom_forge_key (&forge, timeBeat);
        lv2_atom_forge_double (&forge, t.ppq);
        // Closes the object so its final size is in place before beforeRun() closes the sequence
        // around it.
        lv2_atom_forge_pop (&forge, &object);
    }

    bool hasHostBypass() const override { return enabledConnected; }
    // The port means "enabled", the opposite of bypass, hence the inversion.
    void setHostBypass (bool bypassed) override { enabled = bypassed ? 0.0f : 1.0f; }

    // An LV2 host hears what the plug-in changes by itself only through its editor, and not at all
    // with it closed (tests/host/Lv2PortTest.cpp checks the editor's path): the value is what the
    // plug-in's saved state says runs.
    std::optional<float> reported (size_t index) override
    {
        const auto values = quorvane::lv2::savedValues (instance, features.data());
        // Saved values are looked up by the port symbol that connectPorts() stored as the name; a
        // parameter missing from the state gives no value.
        const auto it = values.find (params[index].name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }

    // Nothing to forget: reported() reads the state afresh on each call.
    void forgetReports() override {}

    bool openEditor (std::string& error) override
    {
        if (! window.open (800, 400, error))
            return false;

        auto found = quorvane::lv2::findUi (plugin, RTLD_NOW | RTLD_LOCAL);
        uiLibrary = found.library;
        uiDescriptor = found.descriptor;
        if (uiDescriptor == nullptr)
            return fail (error, found.error);

        LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
        LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> (window.id()) };
        LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* uiFeatures[] { &mapF, &unmapF, &instanceAccess, &parent, &idleFeature, nullptr };
        LV2UI_Widget widget = nullptr;
        ui = uiDescriptor->instantiate (uiDescriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin)), found.bundle.c_str(),
                                        uiWrite, this, &widget, uiFeatures);
        if (ui == nullptr)
            return fail (error, "the UI did not open");
        uiIdle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
        return uiIdle != nullptr || fail (error, "the UI has no idle interface");
    }

    void idleEditor() override
    {
        if (ui == nullptr || uiIdle == nullptr)
            return;
        window.drain();
        uiIdle->idle (ui);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    bool setLongBlocks (bool on) override
    {
        frames = (uint32_t) (on ? longBlockSize : blockSize);
        return true;
    }

    void closeEditor() override
    {
        if (ui != nullptr)
            uiDescriptor->cleanup (ui);
        ui = nullptr;
        uiIdle = nullptr;
    }

protected:
    void beforeRun() override
    {
        // With no transport set for this block, an empty sequence is still written, so the plug-in
        // finds a valid atom header on its input port.
        if (! open)
            beginSequence();
        lv2_atom_forge_pop (&forge, &sequence);
        open = false;

        // An LV2 host announces an output atom port's capacity in its header: 16384 bytes less the
        // 8-byte header is 16376. This is redone for each block because the plug-in overwrites the
        // header with what it wrote.
        auto* outAtom = reinterpret_cast<LV2_Atom*> (out.data());
        outAtom->type = map.map (LV2_ATOM__Chunk);
        outAtom->size = (uint32_t) (out.size() - sizeof (LV2_Atom));
        for (size_t ch = 0; ch < 2; ++ch)
            fillInput (audio[ch].data(), (int) ch);
    }

    void run() override { lilv_instance_run (instance, frames); }

    // What the UI wrote during the block reaches the ports before the next, as a host delivers
    // it; the automation the host plays is written after it, so it wins where both touch a port.
    void afterRun() override
    {
        std::memset (in.data(), 0, in.size());
        for (auto& write : uiWrites)
            if (write.pending.exchange (false) && write.cell != nullptr)
                *write.cell = write.value.load();
    }

private:
    // The UI writes the plug-in's own changes (IN following POWER) to the host's ports, which the
    // plug-in must tell from the host's own changes however late they come back.
    static void uiWrite (LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* value)
    {
        auto& host = *static_cast<Lv2Host*> (self);
        if (protocol != 0 || size != sizeof (float) || port >= host.uiWrites.size())
            return;
        host.uiWrites[port].value.store (*static_cast<const float*> (value));
        host.uiWrites[port].pending.store (true);
    }

    void beginSequence()
    {
        lv2_atom_forge_init (&forge, &map.mapFeature);
        lv2_atom_forge_set_buffer (&forge, in.data(), in.size());
        // Unit 0 means event times count in frames.
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        open = true;
    }

    /** Starts an object event of this type at the block's first frame. */
    void event (LV2_URID type)
    {
        if (! open)
            beginSequence();
        // Within a sequence each event's time stamp must come directly before its body.
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, type);
    }

    bool connectPorts (std::string& error)
    {
        Node audioPort (lilv_new_uri (world, LV2_CORE__AudioPort));
        Node atomPort (lilv_new_uri (world, LV2_ATOM__AtomPort));
        Node controlPort (lilv_new_uri (world, LV2_CORE__ControlPort));
        Node inputPort (lilv_new_uri (world, LV2_CORE__InputPort));
        Node designationKey (lilv_new_uri (world, LV2_CORE__designation));
        Node enabledDesignation (lilv_new_uri (world, LV2_CORE_PREFIX "enabled"));

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        controls.assign (numPorts, 0.0f);
        uiWrites = std::vector<UiWrite> (numPorts);
        std::vector<float> minimum (numPorts), maximum (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), controls.data());
        size_t audioIn = 0, audioOut = 0;
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const auto isInput = lilv_port_is_a (plugin, port, inputPort.get());
            if (lilv_port_is_a (plugin, port, audioPort.get()))
            {
                auto& next = isInput ? audioIn : audioOut;
                if (next >= 2)
                    return fail (error, "more than two audio ports each way");
                lilv_instance_connect_port (instance, i, audio[(isInput ? 0 : 2) + next++].data());
            }
            else if (lilv_port_is_a (plugin, port, atomPort.get()))
            {
                lilv_instance_connect_port (instance, i, isInput ? in.data() : out.data());
            }
            else if (lilv_port_is_a (plugin, port, controlPort.get()))
            {
                auto* cell = &controls[i];
                if (auto* designation = lilv_port_get (plugin, port, designationKey.get()))
                {
                    if (lilv_node_equals (designation, enabledDesignation.get()))
                    {
                        cell = &enabled;
                        enabledConnected = true;
                    }
                    lilv_node_free (designation);
                }
                else if (isInput)
                {
                    const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                    params.push_back ({ symbol, minimum[i], maximum[i], symbol == "masterBypass", symbol == "tremoloOn", false });
                    parameterPorts.push_back (i);
                }
                lilv_instance_connect_port (instance, i, cell);
                uiWrites[i].cell = cell;
            }
            else
            {
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }
        if (audioIn != 2 || audioOut != 2)
            return fail (error, "expected stereo audio in and out");
        if (params.empty())
            return fail (error, "the plug-in has no control ports for its parameters");
        return true;
    }

    // Declared before the options, features and URIDs below, whose initialisers call map();
    // members are built in declaration order.
    UridMap map;
    int32_t maxBlock = blockSize;
    // The plug-in receives a pointer to maxBlock, not its value. The zeroed second entry ends the
    // list.
    LV2_Options_Option options[2] {
        { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapF { LV2_URID__map, &map.mapFeature };
    LV2_Feature unmapF { LV2_URID__unmap, &map.unmapFeature };
    LV2_Feature optionsF { LV2_OPTIONS__options, options };
    LV2_Feature boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The null entry ends the list, as LV2 requires.
    std::array<const LV2_Feature*, 5> features { &mapF, &unmapF, &optionsF, &boundedF, nullptr };

    // Mapped once at construction, so setTransport() needs no string lookups for its keys.
    const LV2_URID timePosition = map.map (LV2_TIME__Position);
    const LV2_URID timeFrame = map.map (LV2_TIME__frame);
    const LV2_URID timeSpeed = map.map (LV2_TIME__speed);
    const LV2_URID timeBpm = map.map (LV2_TIME__beatsPerMinute);
    const LV2_URID timeBar = map.map (LV2_TIME__bar);
    const LV2_URID timeBarBeat = map.map (LV2_TIME__barBeat);
    const LV2_URID timeBeatsPerBar = map.map (LV2_TIME__beatsPerBar);
    const LV2_URID timeBeatUnit = map.map (LV2_TIME__beatUnit);
    const LV2_URID timeBeat = map.map (LV2_TIME__beat);

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    static constexpr int longBlockSize = 4 * blockSize + 37;
    uint32_t frames = blockSize;
    std::array<std::array<float, longBlockSize>, 4> audio {};
    alignas (8) std::array<uint8_t, 16384> in {};
    alignas (8) std::array<uint8_t, 16384> out {};
    std::vector<float> controls;
    /** The UI's last write to each port, until the audio thread delivers it. */
    struct UiWrite
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> pending { false };
        float* cell = nullptr; // the port's buffer, for control ports
    };
    std::vector<UiWrite> uiWrites;
    float enabled = 1.0f;
    bool enabledConnected = false;

    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequence {}, object {};
    // True while in holds an unfinished sequence, which lets several events share one block.
    bool open = false;

    std::vector<uint32_t> parameterPorts; // by parameter, the index of its control port

    HostWindow window;
    void* uiLibrary = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* uiIdle = nullptr;
};
} // namespace

// Returns null on failure, with the reason in error; otherwise the caller owns a host that is
// already activated.
std::unique_ptr<TestHost> loadLv2 (const std::string& bundle, std::string& error)
{
    auto host = std::make_unique<Lv2Host>();
    if (! host->load (bundle, error))
        return nullptr;
    return host;
}
} // namespace quorvane::rt

// The LV2 side: Debian's lilv loads the bundle; the plug-in's run() is called directly, with
// parameters, patch:Get and the transport sent as atoms, as a DAW sends them.

#include "TestHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace quorvane::rt
{
namespace
{
/** URIDs for the host and the plug-in; the plug-in may map from its own threads. */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        for (size_t i = 1; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i;
        uris.emplace_back (uri);
        return (LV2_URID) (uris.size() - 1);
    }

    const char* unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return urid < uris.size() ? uris[urid].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID u) { return static_cast<UridMap*> (h)->unmap (u); } };

private:
    std::mutex mutex;
    std::vector<std::string> uris { "" };
};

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
        if (path.empty() || path.back() != '/')
            path += '/';
        Node bundle (lilv_new_file_uri (world, nullptr, path.c_str()));
        lilv_world_load_bundle (world, bundle.get());

        const auto* plugins = lilv_world_get_all_plugins (world);
        if (lilv_plugins_size (plugins) != 1)
            return fail (error, "expected one plug-in in " + bundlePath);
        plugin = lilv_plugins_get (plugins, lilv_plugins_begin (plugins));

        instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
        if (instance == nullptr)
            return fail (error, "the plug-in could not be instantiated");

        if (! connectPorts (error) || ! findParameters (error))
            return false;

        lilv_instance_activate (instance);
        return true;
    }

    void setParameter (size_t index, float value) override
    {
        event (patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, parameterUrids[index]);
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }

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
        lv2_atom_forge_pop (&forge, &object);
    }

    bool hasValueRequests() const override { return true; }
    void requestValues() override
    {
        event (patchGet);
        lv2_atom_forge_pop (&forge, &object);
    }

    bool hasHostBypass() const override { return enabledConnected; }
    void setHostBypass (bool bypassed) override { enabled = bypassed ? 0.0f : 1.0f; }

    std::optional<float> reported (size_t index) override
    {
        const auto& value = reports[index];
        if (! value.seen)
            return std::nullopt;
        return value.value;
    }

    void forgetReports() override { reports.assign (reports.size(), {}); }

protected:
    void beforeRun() override
    {
        if (! open)
            beginSequence();
        lv2_atom_forge_pop (&forge, &sequence);
        open = false;

        auto* outAtom = reinterpret_cast<LV2_Atom*> (out.data());
        outAtom->type = map.map (LV2_ATOM__Chunk);
        outAtom->size = (uint32_t) (out.size() - sizeof (LV2_Atom));
        for (size_t ch = 0; ch < 2; ++ch)
            fillInput (audio[ch].data(), (int) ch);
    }

    void run() override { lilv_instance_run (instance, (uint32_t) blockSize); }

    void afterRun() override
    {
        std::memset (in.data(), 0, in.size());
        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (out.data());
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            if (! lv2_atom_forge_is_object_type (&forge, ev->body.type))
                continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            if (obj->body.otype != patchSet)
                continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (obj, patchProperty, &property, patchValue, &value, 0);
            if (property == nullptr || value == nullptr || value->type != atomFloat)
                continue;
            const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
            for (size_t i = 0; i < parameterUrids.size(); ++i)
                if (parameterUrids[i] == urid)
                    reports[i] = { true, reinterpret_cast<const LV2_Atom_Float*> (value)->body };
        }
    }

private:
    void beginSequence()
    {
        lv2_atom_forge_init (&forge, &map.mapFeature);
        lv2_atom_forge_set_buffer (&forge, in.data(), in.size());
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        open = true;
    }

    /** Starts an object event of this type at the block's first frame. */
    void event (LV2_URID type)
    {
        if (! open)
            beginSequence();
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
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, controls.data());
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
                lilv_instance_connect_port (instance, i, cell);
            }
            else
            {
                lilv_instance_connect_port (instance, i, nullptr);
            }
        }
        if (audioIn != 2 || audioOut != 2)
            return fail (error, "expected stereo audio in and out");
        return true;
    }

    bool findParameters (std::string& error)
    {
        Node writable (lilv_new_uri (world, LV2_PATCH__writable));
        Node minimum (lilv_new_uri (world, LV2_CORE__minimum));
        Node maximum (lilv_new_uri (world, LV2_CORE__maximum));
        auto* found = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), writable.get(), nullptr);
        LILV_FOREACH (nodes, i, found)
        {
            const auto* node = lilv_nodes_get (found, i);
            const std::string uri = lilv_node_as_uri (node);
            Node low (lilv_world_get (world, node, minimum.get(), nullptr));
            Node high (lilv_world_get (world, node, maximum.get(), nullptr));
            const auto id = uri.substr (uri.rfind (':') + 1);
            params.push_back ({ id, low != nullptr ? lilv_node_as_float (low.get()) : 0.0f,
                                high != nullptr ? lilv_node_as_float (high.get()) : 1.0f, id == "masterBypass", id == "tremoloOn", false });
            parameterUrids.push_back (map.map (uri.c_str()));
        }
        lilv_nodes_free (found);
        reports.assign (params.size(), {});
        if (params.empty())
            return fail (error, "the plug-in lists no writable parameters");
        return true;
    }

    UridMap map;
    int32_t maxBlock = blockSize;
    LV2_Options_Option options[2] {
        { LV2_OPTIONS_INSTANCE, 0, map.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map.map (LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapF { LV2_URID__map, &map.mapFeature };
    LV2_Feature unmapF { LV2_URID__unmap, &map.unmapFeature };
    LV2_Feature optionsF { LV2_OPTIONS__options, options };
    LV2_Feature boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::array<const LV2_Feature*, 5> features { &mapF, &unmapF, &optionsF, &boundedF, nullptr };

    const LV2_URID patchSet = map.map (LV2_PATCH__Set);
    const LV2_URID patchGet = map.map (LV2_PATCH__Get);
    const LV2_URID patchProperty = map.map (LV2_PATCH__property);
    const LV2_URID patchValue = map.map (LV2_PATCH__value);
    const LV2_URID atomFloat = map.map (LV2_ATOM__Float);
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

    std::array<std::array<float, blockSize>, 4> audio {};
    alignas (8) std::array<uint8_t, 16384> in {};
    alignas (8) std::array<uint8_t, 16384> out {};
    std::vector<float> controls;
    float enabled = 1.0f;
    bool enabledConnected = false;

    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequence {}, object {};
    bool open = false;

    std::vector<LV2_URID> parameterUrids;
    struct Report
    {
        bool seen = false;
        float value = 0.0f;
    };
    std::vector<Report> reports;
};
} // namespace

std::unique_ptr<TestHost> loadLv2 (const std::string& bundle, std::string& error)
{
    auto host = std::make_unique<Lv2Host>();
    if (! host->load (bundle, error))
        return nullptr;
    return host;
}
} // namespace quorvane::rt

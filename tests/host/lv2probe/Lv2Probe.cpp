// A minimal LV2 host on Debian's lilv, with no framework code in between: it talks to the plug-in
// through its ports only, as a DAW does, and prints what the plug-in reports.
//   quorvane_lv2_probe <bundle folder>
// Output: one "<phase> <parameter> <value>" line for every patch:Set the plug-in sends, where the
// phases are: start (first blocks), get-all (after patch:Get for every property), get-one (after
// patch:Get for tremoloCrossover), program (after restoring the "Quarter Pulse" preset), restore
// (after a stored state is restored over host-set values), mirror (after the host sets Bypass).

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<std::string> uris { "" };

LV2_URID map (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 1; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i;
    uris.emplace_back (uri);
    return (LV2_URID) (uris.size() - 1);
}

const char* unmap (LV2_URID_Unmap_Handle, LV2_URID urid) { return urid < uris.size() ? uris[urid].c_str() : nullptr; }

constexpr uint32_t blockSize = 256;
constexpr size_t atomCapacity = 16384;

struct Host
{
    LV2_URID_Map mapFeature { nullptr, map };
    LV2_URID_Unmap unmapFeature { nullptr, unmap };
    int32_t maxBlock = (int32_t) blockSize;
    LV2_Options_Option options[2] {
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
          map (nullptr, LV2_ATOM__Int), &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapF { LV2_URID__map, &mapFeature };
    LV2_Feature unmapF { LV2_URID__unmap, &unmapFeature };
    LV2_Feature optionsF { LV2_OPTIONS__options, options };
    LV2_Feature boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapF, &unmapF, &optionsF, &boundedF, nullptr };

    const LV2_URID patchSet = map (nullptr, LV2_PATCH__Set);
    const LV2_URID patchGet = map (nullptr, LV2_PATCH__Get);
    const LV2_URID patchProperty = map (nullptr, LV2_PATCH__property);
    const LV2_URID patchValue = map (nullptr, LV2_PATCH__value);
    const LV2_URID atomChunk = map (nullptr, LV2_ATOM__Chunk);
    const LV2_URID atomFloat = map (nullptr, LV2_ATOM__Float);

    std::string pluginUri;
    LilvInstance* instance = nullptr;

    float audio[4][blockSize] {};
    alignas (8) uint8_t in[atomCapacity] {};
    alignas (8) uint8_t out[atomCapacity] {};
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequence {};

    LV2_URID property (const std::string& id) { return map (nullptr, (pluginUri + ":" + id).c_str()); }

    /** Starts the input sequence of the next block. */
    void beginInput()
    {
        lv2_atom_forge_init (&forge, &mapFeature);
        lv2_atom_forge_set_buffer (&forge, in, sizeof (in));
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
    }

    void sendGet (const char* id)
    {
        beginInput();
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, patchGet);
        if (id != nullptr)
        {
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, property (id));
        }
        lv2_atom_forge_pop (&forge, &object);
        lv2_atom_forge_pop (&forge, &sequence);
    }

    void sendSet (const char* id, float value)
    {
        beginInput();
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, patchSet);
        lv2_atom_forge_key (&forge, patchProperty);
        lv2_atom_forge_urid (&forge, property (id));
        lv2_atom_forge_key (&forge, patchValue);
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
        lv2_atom_forge_pop (&forge, &sequence);
    }

    /** Runs one block with whatever input was forged (none otherwise) and prints the reports. */
    void run (const char* phase)
    {
        auto* inSeq = reinterpret_cast<LV2_Atom_Sequence*> (in);
        if (inSeq->atom.type == 0)
        {
            beginInput();
            lv2_atom_forge_pop (&forge, &sequence);
        }
        auto* outAtom = reinterpret_cast<LV2_Atom*> (out);
        outAtom->type = atomChunk;
        outAtom->size = (uint32_t) (sizeof (out) - sizeof (LV2_Atom));

        lilv_instance_run (instance, blockSize);
        std::memset (in, 0, sizeof (in));

        const auto* seq = reinterpret_cast<const LV2_Atom_Sequence*> (out);
        LV2_ATOM_SEQUENCE_FOREACH (seq, ev)
        {
            if (! lv2_atom_forge_is_object_type (&forge, ev->body.type))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&ev->body);
            if (object->body.otype != patchSet)
                continue;
            const LV2_Atom* prop = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, patchProperty, &prop, patchValue, &value, 0);
            if (prop == nullptr || value == nullptr || value->type != atomFloat)
                continue;
            std::string uri = unmap (nullptr, reinterpret_cast<const LV2_Atom_URID*> (prop)->body);
            std::printf ("%s %s %.9g\n", phase, uri.substr (uri.rfind (':') + 1).c_str(),
                         (double) reinterpret_cast<const LV2_Atom_Float*> (value)->body);
        }
    }

    /** Blocks with pauses between, so work the plug-in defers to its message thread lands. */
    void settle (const char* phase, int blocks = 10)
    {
        for (int i = 0; i < blocks; ++i)
        {
            run (phase);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }
};

const void* getPortValue (const char*, void*, uint32_t* size, uint32_t* type)
{
    *size = 0;
    *type = 0;
    return nullptr;
}

void setPortValue (const char*, void*, const void*, uint32_t, uint32_t) {}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <bundle folder>\n", argv[0]);
        return 2;
    }

    auto* world = lilv_world_new();
    std::string bundlePath = argv[1];
    if (bundlePath.back() != '/')
        bundlePath += '/';
    auto* bundle = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle (world, bundle);

    const auto* plugins = lilv_world_get_all_plugins (world);
    if (lilv_plugins_size (plugins) != 1)
    {
        std::fprintf (stderr, "expected one plug-in in %s\n", argv[1]);
        return 1;
    }
    const auto* plugin = lilv_plugins_get (plugins, lilv_plugins_begin (plugins));

    auto host = std::make_unique<Host>();
    host->pluginUri = lilv_node_as_uri (lilv_plugin_get_uri (plugin));
    host->instance = lilv_plugin_instantiate (plugin, 48000.0, host->features);
    if (host->instance == nullptr)
    {
        std::fprintf (stderr, "could not instantiate\n");
        return 1;
    }

    for (uint32_t i = 0; i < 4; ++i)
        lilv_instance_connect_port (host->instance, i, host->audio[i]);
    lilv_instance_connect_port (host->instance, 4, host->in);
    lilv_instance_connect_port (host->instance, 5, host->out);
    lilv_instance_connect_port (host->instance, 6, &host->latency);
    lilv_instance_connect_port (host->instance, 7, &host->freeWheeling);
    lilv_instance_connect_port (host->instance, 8, &host->enabled);
    lilv_instance_activate (host->instance);

    host->settle ("start", 3);

    host->sendGet (nullptr);
    host->run ("get-all");

    host->sendGet ("tremoloCrossover");
    host->run ("get-one");

    // A factory program, as a host loads the plug-in's presets.
    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* label = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
    auto* presets = lilv_plugin_get_related (plugin, presetClass);
    LilvState* program = nullptr;
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world, preset);
        auto* name = lilv_world_get (world, preset, label, nullptr);
        if (name != nullptr && std::strcmp (lilv_node_as_string (name), "Quarter Pulse") == 0)
            program = lilv_state_new_from_world (world, &host->mapFeature, preset);
        lilv_node_free (name);
    }
    if (program == nullptr)
    {
        std::fprintf (stderr, "no preset \"Quarter Pulse\"\n");
        return 1;
    }
    lilv_state_restore (program, host->instance, setPortValue, nullptr, 0, host->features);
    host->settle ("program");

    // A stored state restored over values the host set since.
    host->sendSet ("tremoloSync", 0.0f);
    host->settle ("host-set", 3);
    auto* stored = lilv_state_new_from_instance (plugin, host->instance, &host->mapFeature, nullptr, nullptr, nullptr,
                                                 nullptr, getPortValue, nullptr, 0, host->features);
    host->sendSet ("tremoloSync", 1.0f);
    host->run ("host-set");
    host->sendSet ("tremoloDepth", 10.0f);
    host->settle ("host-set", 3);
    lilv_state_restore (stored, host->instance, setPortValue, nullptr, 0, host->features);
    host->settle ("restore");

    host->sendSet ("masterBypass", 1.0f);
    host->settle ("mirror");

    lilv_state_free (stored);
    lilv_state_free (program);
    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);
    lilv_instance_deactivate (host->instance);
    lilv_instance_free (host->instance);
    lilv_node_free (bundle);
    lilv_world_free (world);
    return 0;
}

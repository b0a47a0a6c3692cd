// A minimal LV2 host on Debian's lilv, with no framework code in between: it talks to the plug-in
// through its ports, restores presets and states as lilv-based hosts do, and can open the
// plug-in's own UI in an X11 window, whose port writes it takes as a host does.
//   quorvane_lv2_probe <bundle folder> [int32|int64|long]  < script
// The optional word is the form of the block-length option it instantiates with (atom:Int in 4
// bytes, atom:Int in 8 bytes, atom:Long), or "bare": a host that offers the map only, no options,
// and leaves the atom ports unconnected. The script, one command a line:
//   block [n]                   run n blocks (default 1), calling the UI's idle after each if open
//   set <symbol> <value>        write a control port, as the host's own controls do
//   preset <label|URI> [state]  restore a factory preset, port values included; "state": the
//                               plug-in's part only, the host ignoring the port values
//   save <name>                 keep the state as a host saves it (port values and the plug-in's)
//   restore <name> [state|late] restore a kept state; "state" as for presets; "late": the
//                               plug-in's part, then activate, then write the port values (as
//                               hosts do that write them through their own controls)
//   render <in> <out> [frames]  run a file of stereo 32-bit float frames (interleaved, native
//                               order) through the plug-in in blocks of that many frames (256
//                               unless given; at most 8192), into <out>
//   transport <bpm>             from now on every block starts with the position of a transport
//                               rolling from beat 0 (in 4/4) at that tempo, as hosts send it
//   editor                      open the plug-in's UI
// The UI's port writes, and a user at its window:
//   uidelay <n>                 from now on the UI's port writes reach the port buffers n blocks
//                               after they are made (0, the default: at once), in order
//   uihold                      keep the UI's port writes from the port buffers from now on...
//   uirelease                   ...until this: then the kept ones reach them one per block
//   uiignore <symbol>           from now on the UI's writes to that port never reach it (a host
//                               that keeps its own control there)
//   toggle <symbol> <x> <y>     click the UI at (x, y), fractions of its width and height, and
//                               call its idle (no blocks run) until <symbol> runs another value
//   drag <symbol> <x> <y> <dy> <steps>
//                               press at (x, y), move up by dy (a fraction of the height) in
//                               steps and back down the same way, waiting at each step as toggle
//                               does for <symbol> to run another value and then running 2 blocks
//                               (so the UI writes it), and release
//   settle                      run blocks until the UI's port writes have all reached the port
//                               buffers and every control input holds what the plug-in runs
//   report <phase>              print "<phase> <symbol> <host value> <running value>" for every
//                               control input; the running values come from the plug-in's own
//                               saved state ("enabled" runs as the opposite of masterBypass)
//   describe                    print the plug-in's "type <class URI>" lines, then each control
//                               input as lilv reads it: "port <index> <symbol> <minimum> <maximum>
//                               <default> <name>", then "property <symbol> <property URI>",
//                               "point <symbol> <value> <label>" lines in lilv's order, and
//                               "unit <symbol> <lv2:symbol> <units:symbol> <units:render>" (the
//                               unit's resource in place of any missing) for a port with a unit
// Exit 0 when every command ran, 1 otherwise (with the reason on stderr).
//   quorvane_lv2_probe <bundle folder> teardown <rounds> [seed]
// makes, uses and frees that many instances, each as a host does when a musician adds, tries and
// removes the plug-in: blocks with every control moving, a factory preset restored between two of
// them, the UI opened and perhaps closed, and the instance freed at once or up to 600 ms later.

#include "Lv2State.h"
#include "Lv2Ui.h"
#include "tools/BrokenPipes.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/time/time.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <limits>
#include <map>
#include <atomic>
#include <random>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

void internWindowManagerAtoms(); // tools/BareDisplay.cpp

namespace
{
// Index in this table is the URID. Slot 0 is a filler because LV2 reserves 0 for "no URID".
// Entries are only appended, so a number once given out keeps its meaning for the whole run.
std::vector<std::string> uris { "" };

// Looks the URI up by linear search and appends it when it is new. The first call, for atom:Int in
// instantiate(), gets 1, the second, for the block-length key, gets 2, and asking for either again
// returns the same number. The handle is unused, so the probe's own calls pass null.
LV2_URID map (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 1; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i;
    uris.emplace_back (uri);
    return (LV2_URID) (uris.size() - 1);
}

// Inverse of map(). A number past the end of the table gives null.
const char* unmap (LV2_URID_Unmap_Handle, LV2_URID urid) { return urid < uris.size() ? uris[urid].c_str() : nullptr; }

constexpr uint32_t blockSize = 256;
constexpr uint32_t maxRenderFrames = 8192;
// Bytes in each event buffer, the atom header included.
constexpr size_t atomCapacity = 16384;

struct Host
{
    LV2_URID_Map mapFeature { nullptr, map };
    LV2_URID_Unmap unmapFeature { nullptr, unmap };
    int32_t maxBlock32 = (int32_t) blockSize;
    int64_t maxBlock64 = (int64_t) blockSize;
    LV2_Options_Option options[2] {};
    LV2_Feature mapF { LV2_URID__map, &mapFeature };
    LV2_Feature unmapF { LV2_URID__unmap, &unmapFeature };
    LV2_Feature optionsF { LV2_OPTIONS__options, options };
    LV2_Feature boundedF { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] { &mapF, &unmapF, &optionsF, &boundedF, nullptr };
    bool bare = false; // features: the map only; the atom ports left unconnected

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    float audio[4][maxRenderFrames] {};
    // Atoms must start on a 64-bit boundary, hence the alignment of both event buffers.
    alignas (8) uint8_t in[atomCapacity] {};
    alignas (8) uint8_t out[atomCapacity] {};
    // Connected by symbol and kept out of controlPorts, so scripts can't set these two and reports
    // don't list them.
    float latency = 0.0f, freeWheeling = 0.0f;
    std::map<std::string, uint32_t> controlPorts; // symbol → index, control inputs
    // The plug-in reads its control ports straight from these elements, so the vector must not be
    // resized after the ports are connected. Slots of other kinds of port exist but are connected
    // to nothing.
    std::vector<float> controls;                  // by port index
    // Owned here: save() frees a state it replaces, and the destructor frees the rest.
    std::map<std::string, LilvState*> kept;

    // The plug-in's UI, when open.
    Display* display = nullptr;
    Window window = 0;
    void* uiLibrary = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* uiIdle = nullptr;
    Window uiWidget = 0;

    // The UI's port writes on their way to the port buffers, oldest first.
    struct UiWrite
    {
        uint32_t port;
        float value;
        uint64_t dueBlock;
    };
    static constexpr auto held = std::numeric_limits<uint64_t>::max();
    std::deque<UiWrite> uiWrites;
    std::vector<uint32_t> uiIgnored; // ports
    uint64_t blocksRun = 0, uiDelay = 0;
    int64_t framesRun = 0;
    double transportBpm = 0.0; // 0: no position sent
    bool holdingUiWrites = false;

    // Also runs after a failed or partial start, so each part is checked for null. The order
    // matters: the UI holds the instance's handle and sits in a window of this display, so it goes
    // before both, and the world goes last because the plug-in description belongs to it.
    ~Host()
    {
        for (auto& [name, state] : kept)
            lilv_state_free (state);
        if (ui != nullptr)
            uiDescriptor->cleanup (ui);
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        if (display != nullptr)
            XCloseDisplay (display);
        if (world != nullptr)
            lilv_world_free (world);
    }

    bool instantiate (const std::string& bundlePath, const std::string& optionForm)
    {
        const auto intType = map (nullptr, LV2_ATOM__Int);
        const auto key = map (nullptr, LV2_BUF_SIZE__maxBlockLength);
        if (optionForm == "int32")
            options[0] = { LV2_OPTIONS_INSTANCE, 0, key, sizeof (int32_t), intType, &maxBlock32 };
        else if (optionForm == "int64")
            options[0] = { LV2_OPTIONS_INSTANCE, 0, key, sizeof (int64_t), intType, &maxBlock64 };
        else if (optionForm == "long")
            options[0] = { LV2_OPTIONS_INSTANCE, 0, key, sizeof (int64_t), map (nullptr, LV2_ATOM__Long), &maxBlock64 };
        else if (optionForm == "bare")
        {
            bare = true;
            features[1] = nullptr;
        }
        else
            return fail ("unknown option form " + optionForm);

        world = lilv_world_new();
        auto* bundle = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        const auto* plugins = lilv_world_get_all_plugins (world);
        if (lilv_plugins_size (plugins) != 1)
            return fail ("expected one plug-in in " + bundlePath);
        plugin = lilv_plugins_get (plugins, lilv_plugins_begin (plugins));

        instance = lilv_plugin_instantiate (plugin, 48000.0, features);
        if (instance == nullptr)
            return fail ("could not instantiate with the block length as " + optionForm);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
        controls.assign (numPorts, 0.0f);

        auto* control = lilv_new_uri (world, LV2_CORE__ControlPort);
        auto* input = lilv_new_uri (world, LV2_CORE__InputPort);
        auto* audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
        uint32_t audioIndex = 0;
        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, i);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            if (lilv_port_is_a (plugin, port, audioPort))
                lilv_instance_connect_port (instance, i, audio[audioIndex++ % 4]);
            else if (symbol == "in" || symbol == "out")
            {
                if (! bare)
                    lilv_instance_connect_port (instance, i, symbol == "in" ? in : out);
            }
            else if (symbol == "latency")
                lilv_instance_connect_port (instance, i, &latency);
            else if (symbol == "freeWheeling")
                lilv_instance_connect_port (instance, i, &freeWheeling);
            else if (lilv_port_is_a (plugin, port, control) && lilv_port_is_a (plugin, port, input))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                controlPorts[symbol] = i;
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }
        lilv_node_free (audioPort);
        lilv_node_free (input);
        lilv_node_free (control);

        lilv_instance_activate (instance);
        return true;
    }

    // Returns false so that a caller can report and give up in one statement.
    static bool fail (const std::string& reason)
    {
        std::cerr << reason << "\n";
        return false;
    }

    /** One block with an empty input sequence; the audio is whatever the buffers hold. */
    void run (uint32_t frames = blockSize)
    {
        if (bare)
        {
            deliverUiWrites();
            lilv_instance_run (instance, frames);
            ++blocksRun;
            framesRun += frames;
            return;
        }

        LV2_Atom_Forge forge;
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_init (&forge, &mapFeature);
        lv2_atom_forge_set_buffer (&forge, in, sizeof (in));
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (transportBpm > 0.0)
        {
            const auto beat = (double) framesRun / 48000.0 * transportBpm / 60.0;
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, map (nullptr, LV2_TIME__Position));
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__frame));
            lv2_atom_forge_long (&forge, framesRun);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__speed));
            lv2_atom_forge_float (&forge, 1.0f);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__beatsPerMinute));
            lv2_atom_forge_float (&forge, (float) transportBpm);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__beat));
            lv2_atom_forge_double (&forge, beat);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__beatUnit));
            lv2_atom_forge_int (&forge, 4);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (&forge, 4.0f);
            lv2_atom_forge_key (&forge, map (nullptr, LV2_TIME__bar));
            lv2_atom_forge_long (&forge, (int64_t) std::floor (beat / 4.0));
            lv2_atom_forge_pop (&forge, &object);
        }
        lv2_atom_forge_pop (&forge, &sequence);

        auto* outAtom = reinterpret_cast<LV2_Atom*> (out);
        outAtom->type = map (nullptr, LV2_ATOM__Chunk);
        outAtom->size = (uint32_t) (sizeof (out) - sizeof (LV2_Atom));
        deliverUiWrites();
        lilv_instance_run (instance, frames);
        ++blocksRun;
        framesRun += frames;
    }

    bool render (const std::string& inPath, const std::string& outPath, uint32_t frameCount)
    {
        if (frameCount < 1 || frameCount > maxRenderFrames)
            return fail ("cannot render in blocks of " + std::to_string (frameCount));
        std::unique_ptr<FILE, int (*) (FILE*)> input (std::fopen (inPath.c_str(), "rb"), std::fclose);
        std::unique_ptr<FILE, int (*) (FILE*)> output (std::fopen (outPath.c_str(), "wb"), std::fclose);
        if (input == nullptr || output == nullptr)
            return fail ("cannot render " + inPath + " into " + outPath);
        std::vector<float> frames (maxRenderFrames * 2);
        for (;;)
        {
            const auto n = (uint32_t) std::fread (frames.data(), sizeof (float) * 2, frameCount, input.get());
            if (n == 0)
                return true;
            for (uint32_t i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    audio[ch][i] = frames[2 * i + (uint32_t) ch];
            run (n);
            for (uint32_t i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    frames[2 * i + (uint32_t) ch] = audio[2 + ch][i];
            std::fwrite (frames.data(), sizeof (float) * 2, n, output.get());
        }
    }

    /** Blocks with pauses between, so work the plug-in defers to its message thread lands; with
        the UI open, its idle runs after each (it drives that message thread then). */
    void blocks (int count)
    {
        // The pause is longer than the 256 / 48000 s = 5.3 ms of audio in a block, so "block 10"
        // allows at least 200 ms for deferred work.
        for (int i = 0; i < count; ++i)
        {
            run();
            if (uiIdle != nullptr)
                uiIdle->idle (ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    // Only stores the number; the plug-in sees it at its next run. Nothing is clamped or rounded
    // here, so the host's value may differ from what runs: the port tests set the crossover to
    // 1234.4 and expect 1234 to run.
    bool set (const std::string& symbol, float value)
    {
        const auto it = controlPorts.find (symbol);
        if (it == controlPorts.end())
            return fail ("no control port " + symbol);
        controls[it->second] = value;
        return true;
    }

    // Called by lilv for the port values in a state. Values other than plain floats are skipped.
    // An unknown symbol prints its reason through set(), but the restore goes on and the script
    // doesn't stop.
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        if (size == sizeof (float) && type == map (nullptr, LV2_ATOM__Float))
            static_cast<Host*> (self)->set (symbol, *static_cast<const float*> (value));
    }

    // Drops the port values while the plug-in's own part is still restored. That is how a test can
    // see the host hold a depth of 60 while the plug-in runs the restored 41.
    static void ignorePortValue (const char*, void*, const void*, uint32_t, uint32_t) {}

    // Hands lilv the host's side of a state. Null means there is no value to save for that port,
    // and size and type are then left unset.
    static const void* getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto& host = *static_cast<Host*> (self);
        const auto it = host.controlPorts.find (symbol);
        if (it == host.controlPorts.end())
            return nullptr;
        *size = sizeof (float);
        *type = map (nullptr, LV2_ATOM__Float);
        return &host.controls[it->second];
    }

    void restore (const LilvState* state, bool withPortValues)
    {
        lilv_state_restore (state, instance, withPortValues ? setPortValue : ignorePortValue, this, 0, features);
    }

    /** The plug-in's part of the state, activation, and only then the state's port values. */
    void restoreWithPortValuesAfterActivation (const LilvState* state)
    {
        restore (state, false);
        lilv_instance_deactivate (instance);
        lilv_instance_activate (instance);
        lilv_state_emit_port_values (state, setPortValue, this);
    }

    bool preset (const std::string& label, bool withPortValues)
    {
        auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
        auto* labelUri = lilv_new_uri (world, "http://www.w3.org/2000/01/rdf-schema#label");
        auto* presets = lilv_plugin_get_related (plugin, presetClass);
        LilvState* state = nullptr;
        if (label.find ("://") != std::string::npos)
        {
            auto* uri = lilv_new_uri (world, label.c_str());
            lilv_world_load_resource (world, uri);
            state = lilv_state_new_from_world (world, &mapFeature, uri);
            lilv_node_free (uri);
        }
        else
        {
            LILV_FOREACH (nodes, i, presets)
            {
                const auto* uri = lilv_nodes_get (presets, i);
                lilv_world_load_resource (world, uri);
                auto* name = lilv_world_get (world, uri, labelUri, nullptr);
                if (name != nullptr && label == lilv_node_as_string (name))
                    state = lilv_state_new_from_world (world, &mapFeature, uri);
                lilv_node_free (name);
            }
        }
        lilv_nodes_free (presets);
        lilv_node_free (labelUri);
        lilv_node_free (presetClass);
        if (state == nullptr)
            return fail ("no preset \"" + label + "\"");
        restore (state, withPortValues);
        lilv_state_free (state);
        return true;
    }

    // Stores the host's control values and the plug-in's own state together, so a later restore
    // can apply both or only the second. Saving under a name again replaces the earlier state.
    void save (const std::string& name)
    {
        if (kept.count (name) != 0)
            lilv_state_free (kept[name]);
        kept[name] = lilv_state_new_from_instance (plugin, instance, &mapFeature, nullptr, nullptr, nullptr, nullptr,
                                                   getPortValue, this, 0, features);
    }

    void report (const std::string& phase)
    {
        auto runs = running();
        for (const auto& [symbol, index] : controlPorts)
            std::printf ("%s %s %.9g %.9g\n", phase.c_str(), symbol.c_str(), (double) controls[index],
                         runs.count (symbol) != 0 ? (double) runs[symbol] : std::nan (""));
        std::fflush (stdout);
    }

    void describe()
    {
        auto* rdfType = lilv_new_uri (world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
        auto* unitUri = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#unit");
        auto* unitSymbolUri = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#symbol");
        auto* renderUri = lilv_new_uri (world, "http://lv2plug.in/ns/extensions/units#render");
        auto* types = lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin), rdfType, nullptr);
        LILV_FOREACH (nodes, i, types)
            std::printf ("type %s\n", lilv_node_as_string (lilv_nodes_get (types, i)));
        lilv_nodes_free (types);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        std::vector<float> minimum (numPorts), maximum (numPorts), defaults (numPorts);
        lilv_plugin_get_port_ranges_float (plugin, minimum.data(), maximum.data(), defaults.data());
        for (const auto& [symbol, index] : controlPorts)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);
            auto* name = lilv_port_get_name (plugin, port);
            std::printf ("port %u %s %.9g %.9g %.9g %s\n", index, symbol.c_str(), (double) minimum[index],
                         (double) maximum[index], (double) defaults[index], lilv_node_as_string (name));
            lilv_node_free (name);

            auto* properties = lilv_port_get_properties (plugin, port);
            LILV_FOREACH (nodes, i, properties)
                std::printf ("property %s %s\n", symbol.c_str(), lilv_node_as_uri (lilv_nodes_get (properties, i)));
            lilv_nodes_free (properties);

            auto* points = lilv_port_get_scale_points (plugin, port);
            LILV_FOREACH (scale_points, i, points)
            {
                const auto* point = lilv_scale_points_get (points, i);
                std::printf ("point %s %.9g %s\n", symbol.c_str(), (double) lilv_node_as_float (lilv_scale_point_get_value (point)),
                             lilv_node_as_string (lilv_scale_point_get_label (point)));
            }
            lilv_scale_points_free (points);

            // What hosts print after the value: Audacity the unit's lv2:symbol (or its URI's last
            // part), others units:symbol or the units:render format.
            if (auto* unit = lilv_port_get (plugin, port, unitUri))
            {
                const auto text = [&] (LilvNode* node)
                {
                    std::string result = node != nullptr ? lilv_node_as_string (node) : lilv_node_as_string (unit);
                    lilv_node_free (node);
                    return result;
                };
                const auto lv2Symbol = text (lilv_world_get_symbol (world, unit));
                const auto unitSymbol = text (lilv_world_get (world, unit, unitSymbolUri, nullptr));
                const auto render = text (lilv_world_get (world, unit, renderUri, nullptr));
                std::printf ("unit %s %s %s %s\n", symbol.c_str(), lv2Symbol.c_str(), unitSymbol.c_str(), render.c_str());
                lilv_node_free (unit);
            }
        }
        lilv_node_free (rdfType);
        lilv_node_free (unitUri);
        lilv_node_free (unitSymbolUri);
        lilv_node_free (renderUri);
        std::fflush (stdout);
    }

    static void uiWrite (LV2UI_Controller self, uint32_t port, uint32_t size, uint32_t protocol, const void* value)
    {
        auto& host = *static_cast<Host*> (self);
        if (protocol == 0 && size == sizeof (float) && port < host.controls.size())
            host.takeUiWrite (port, *static_cast<const float*> (value));
    }

    void takeUiWrite (uint32_t port, float value)
    {
        if (std::find (uiIgnored.begin(), uiIgnored.end(), port) != uiIgnored.end())
            return;
        if (uiDelay == 0 && ! holdingUiWrites && uiWrites.empty())
        {
            controls[port] = value;
            return;
        }
        auto due = holdingUiWrites ? held : blocksRun + uiDelay;
        if (! uiWrites.empty() && uiWrites.back().dueBlock > due)
            due = uiWrites.back().dueBlock; // in order
        uiWrites.push_back ({ port, value, due });
    }

    /** Before a block: the UI's writes that are due reach the port buffers. */
    void deliverUiWrites()
    {
        while (! uiWrites.empty() && uiWrites.front().dueBlock <= blocksRun)
        {
            controls[uiWrites.front().port] = uiWrites.front().value;
            uiWrites.pop_front();
        }
    }

    void releaseUiWrites()
    {
        holdingUiWrites = false;
        auto due = blocksRun;
        for (auto& w : uiWrites)
            if (w.dueBlock == held)
                w.dueBlock = due++;
    }

    /** What the plug-in runs, by port symbol ("enabled" as the opposite of masterBypass). */
    std::map<std::string, float> running()
    {
        auto values = quorvane::lv2::savedValues (instance, features);
        if (values.count ("masterBypass") != 0)
            values["enabled"] = values["masterBypass"] >= 0.5f ? 0.0f : 1.0f;
        return values;
    }

    float runningValue (const std::string& symbol)
    {
        const auto values = running();
        const auto it = values.find (symbol);
        return it != values.end() ? it->second : std::nanf ("");
    }

    /** Calls the UI's idle, and nothing else, until the symbol runs a value other than before. */
    bool awaitChange (const std::string& symbol, float before)
    {
        if (std::isnan (before))
            return fail ("the plug-in runs no " + symbol);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (std::chrono::steady_clock::now() < deadline)
        {
            uiIdle->idle (ui);
            if (runningValue (symbol) != before)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return fail (symbol + " never changed from the UI");
    }

    /** A point of the UI's window in screen coordinates, from fractions of its size. */
    bool uiPoint (float fx, float fy, int& x, int& y)
    {
        if (ui == nullptr || uiWidget == 0)
            return fail ("the editor is not open");
        // A click before the plug-in's window is on the screen would land on ours.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        for (XWindowAttributes a {}; XGetWindowAttributes (display, uiWidget, &a) != 0 && a.map_state != IsViewable;)
        {
            if (std::chrono::steady_clock::now() > deadline)
                return fail ("the UI's window never showed");
            uiIdle->idle (ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        Window root = 0, child = 0;
        int wx = 0, wy = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (XGetGeometry (display, uiWidget, &root, &wx, &wy, &width, &height, &border, &depth) == 0
            || ! XTranslateCoordinates (display, uiWidget, root, (int) std::lround (fx * (float) width),
                                        (int) std::lround (fy * (float) height), &x, &y, &child))
            return fail ("cannot place the pointer on the UI");

        // Nor may another program's window lie over ours there.
        for (;;)
        {
            int rx = 0, ry = 0;
            Window top = 0;
            XTranslateCoordinates (display, root, root, x, y, &rx, &ry, &top);
            if (top == window)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return fail ("another window covers the UI");
            XRaiseWindow (display, window);
            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    void pointer (int x, int y, int button)
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        if (button != 0)
            XTestFakeButtonEvent (display, 1, button > 0 ? True : False, CurrentTime);
        XSync (display, False);
    }

    bool toggle (const std::string& symbol, float fx, float fy)
    {
        int x = 0, y = 0;
        if (! uiPoint (fx, fy, x, y))
            return false;
        const auto before = runningValue (symbol);
        pointer (x, y, 0);
        pointer (x, y, 1);
        pointer (x, y, -1);
        return awaitChange (symbol, before);
    }

    bool drag (const std::string& symbol, float fx, float fy, float dy, int steps)
    {
        int x = 0, y = 0, topX = 0, top = 0;
        if (steps < 1 || ! uiPoint (fx, fy, x, y) || ! uiPoint (fx, fy - dy, topX, top))
            return false;
        pointer (x, y, 0);
        pointer (x, y, 1);
        for (int i = 1; i <= 2 * steps; ++i)
        {
            const auto away = i <= steps ? i : 2 * steps - i;
            const auto before = runningValue (symbol);
            pointer (x, y + (top - y) * away / steps, 0);
            if (! awaitChange (symbol, before))
                return false;
            blocks (2);
        }
        pointer (x, y, -1);
        return true;
    }

    bool settle()
    {
        for (int i = 0; i < 3000; ++i)
        {
            blocks (1);
            if (! uiWrites.empty())
                continue;
            const auto values = running();
            auto agree = true;
            for (const auto& [symbol, index] : controlPorts)
            {
                const auto it = values.find (symbol);
                if (it != values.end() && std::abs (it->second - controls[index]) > 1.0e-4f * std::max (1.0f, std::abs (it->second)))
                    agree = false;
            }
            if (agree)
                return true;
        }
        return fail ("the host's ports never came to hold what the plug-in runs");
    }

    bool openEditor()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return fail ("no X display for the editor");
        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1600, 800, 0, 0, 0);
        XMapWindow (display, window);
        XFlush (display);

        auto found = quorvane::lv2::findUi (plugin, RTLD_NOW);
        uiLibrary = found.library;
        uiDescriptor = found.descriptor;
        if (uiDescriptor == nullptr)
            return fail (found.error);

        LV2_Feature instanceAccess { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
        LV2_Feature parent { LV2_UI__parent, (void*) (uintptr_t) window };
        LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature* uiFeatures[] { &mapF, &unmapF, &instanceAccess, &parent, &idleFeature, nullptr };
        LV2UI_Widget widget = nullptr;
        ui = uiDescriptor->instantiate (uiDescriptor, lilv_node_as_uri (lilv_plugin_get_uri (plugin)), found.bundle.c_str(),
                                        uiWrite, this, &widget, uiFeatures);
        if (ui == nullptr)
            return fail ("the UI did not open");
        uiWidget = (Window) (uintptr_t) widget;
        uiIdle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
        return uiIdle != nullptr || fail ("the UI has no idle interface");
    }

    bool execute (const std::string& line)
    {
        std::istringstream words (line);
        std::string command;
        words >> command;
        if (command.empty() || command[0] == '#')
            return true;
        if (command == "block")
        {
            int n = 1;
            words >> n;
            blocks (n);
            return true;
        }
        if (command == "set")
        {
            std::string symbol;
            float value = 0.0f;
            words >> symbol >> value;
            return set (symbol, value);
        }
        if (command == "preset")
        {
            std::string rest;
            std::getline (words >> std::ws, rest);
            const auto stateOnly = rest.size() > 6 && rest.compare (rest.size() - 6, 6, " state") == 0;
            return preset (stateOnly ? rest.substr (0, rest.size() - 6) : rest, ! stateOnly);
        }
        if (command == "save" || command == "restore")
        {
            std::string name, how;
            words >> name >> how;
            if (command == "save")
            {
                save (name);
                return true;
            }
            if (kept.count (name) == 0)
                return fail ("nothing saved as " + name);
            if (how == "late")
                restoreWithPortValuesAfterActivation (kept[name]);
            else
                restore (kept[name], how != "state");
            return true;
        }
        if (command == "render")
        {
            std::string from, to;
            uint32_t frames = blockSize;
            words >> from >> to;
            if (! (words >> frames))
                frames = blockSize;
            return render (from, to, frames);
        }
        if (command == "transport")
        {
            words >> transportBpm;
            return transportBpm > 0.0 || fail ("transport needs a tempo");
        }
        if (command == "editor")
            return openEditor();
        if (command == "uidelay")
        {
            words >> uiDelay;
            return true;
        }
        if (command == "uihold")
        {
            holdingUiWrites = true;
            return true;
        }
        if (command == "uirelease")
        {
            releaseUiWrites();
            return true;
        }
        if (command == "uiignore")
        {
            std::string symbol;
            words >> symbol;
            const auto it = controlPorts.find (symbol);
            if (it == controlPorts.end())
                return fail ("no control port " + symbol);
            uiIgnored.push_back (it->second);
            return true;
        }
        if (command == "toggle" || command == "drag")
        {
            std::string symbol;
            float x = 0.0f, y = 0.0f, dy = 0.0f;
            int steps = 0;
            words >> symbol >> x >> y;
            if (command == "toggle")
                return toggle (symbol, x, y);
            words >> dy >> steps;
            return drag (symbol, x, y, dy, steps);
        }
        if (command == "settle")
            return settle();
        if (command == "describe")
        {
            describe();
            return true;
        }
        if (command == "report")
        {
            std::string phase;
            words >> phase;
            report (phase);
            return true;
        }
        return fail ("unknown command: " + line);
    }
};
/** The factory presets' labels, as a host's preset menu lists them. */
std::vector<std::string> presetLabels (Host& host)
{
    std::vector<std::string> labels;
    auto* presetClass = lilv_new_uri (host.world, LV2_PRESETS__Preset);
    auto* labelUri = lilv_new_uri (host.world, "http://www.w3.org/2000/01/rdf-schema#label");
    auto* presets = lilv_plugin_get_related (host.plugin, presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* uri = lilv_nodes_get (presets, i);
        lilv_world_load_resource (host.world, uri);
        if (auto* name = lilv_world_get (host.world, uri, labelUri, nullptr))
        {
            labels.emplace_back (lilv_node_as_string (name));
            lilv_node_free (name);
        }
    }
    lilv_nodes_free (presets);
    lilv_node_free (labelUri);
    lilv_node_free (presetClass);
    return labels;
}

int teardown (const std::string& bundlePath, int rounds, unsigned seed)
{
    std::mt19937 random (seed);
    for (int round = 0; round < rounds; ++round)
    {
        auto host = std::make_unique<Host>();
        if (! host->instantiate (bundlePath, "int32"))
            return 1;
        const auto labels = presetLabels (*host);

        const auto lifeMs = (int) (random() % 601);
        const auto editorAtMs = (int) (random() % 601);
        const auto editorForMs = (int) (random() % 601);
        const auto presetAtMs = (int) (random() % 601);
        const auto preset = labels.empty() ? std::string() : labels[random() % labels.size()];

        // The audio thread: blocks with a control moving before each, as automation does, and
        // the preset restored between two blocks (restoring never runs beside a block).
        std::atomic<bool> running { true };
        const auto start = std::chrono::steady_clock::now();
        const auto elapsedMs = [start]
        {
            return (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start).count();
        };
        std::thread audio (
            [&, audioSeed = (unsigned) random()]
            {
                std::mt19937 r (audioSeed);
                std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                const auto numPorts = lilv_plugin_get_num_ports (host->plugin);
                std::vector<float> minimum (numPorts), maximum (numPorts);
                lilv_plugin_get_port_ranges_float (host->plugin, minimum.data(), maximum.data(), nullptr);
                bool presetDone = preset.empty();
                while (running.load())
                {
                    if (! host->controlPorts.empty())
                    {
                        auto it = host->controlPorts.begin();
                        std::advance (it, (long) (r() % host->controlPorts.size()));
                        const auto i = it->second;
                        host->controls[i] = minimum[i] + unit (r) * (maximum[i] - minimum[i]);
                    }
                    for (auto& channel : host->audio)
                        for (uint32_t s = 0; s < blockSize; ++s)
                            channel[s] = unit (r) - 0.5f;
                    host->run();
                    if (! presetDone && elapsedMs() >= presetAtMs)
                    {
                        host->preset (preset, true);
                        presetDone = true;
                    }
                    std::this_thread::yield();
                }
            });

        bool editorDone = false;
        bool ok = true;
        while (elapsedMs() < lifeMs)
        {
            const auto now = elapsedMs();
            if (! editorDone && host->ui == nullptr && now >= editorAtMs)
            {
                ok = host->openEditor();
                editorDone = ! ok;
            }
            if (host->ui != nullptr && now >= editorAtMs + editorForMs)
            {
                host->uiDescriptor->cleanup (host->ui);
                host->ui = nullptr;
                host->uiIdle = nullptr;
                editorDone = true;
            }
            if (host->uiIdle != nullptr)
                host->uiIdle->idle (host->ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            if (! ok)
                break;
        }

        running = false;
        audio.join();
        if (! ok)
            return 1;
        host.reset();
    }
    std::printf ("teardown: %d instances made, used and freed\n", rounds);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    if (argc >= 4 && std::string (argv[2]) == "teardown")
    {
        internWindowManagerAtoms();
        std::string bundle = argv[1];
        if (bundle.back() != '/')
            bundle += '/';
        return teardown (bundle, std::atoi (argv[3]), argc > 4 ? (unsigned) std::atoi (argv[4]) : 27u);
    }

    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: %s <bundle folder> [int32|int64|long|bare] < script\n", argv[0]);
        return 2;
    }

    std::string bundlePath = argv[1];
    if (bundlePath.back() != '/')
        bundlePath += '/';

    // Before the plug-in's framework opens its own connection and looks them up.
    internWindowManagerAtoms();

    auto host = std::make_unique<Host>();
    if (! host->instantiate (bundlePath, argc == 3 ? argv[2] : "int32"))
        return 1;

    for (std::string line; std::getline (std::cin, line);)
        if (! host->execute (line.substr (0, line.find_last_not_of (" \r") + 1)))
            return 1;
    return 0;
}

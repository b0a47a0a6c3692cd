-- Renders the test noise through one of our plug-ins in a headless session and exports the master
-- bus as 32-bit float WAV. Driven by render.sh, which sets the environment read here.

local format  = env ("QV_FORMAT")          -- "LV2" or "VST3"
local plugin  = env ("QV_PLUGIN")          -- LV2 URI or VST3 name
local bpm     = tonumber (env ("QV_BPM"))
local samples = math.tointeger (tonumber (env ("QV_SAMPLES")))
local preset  = env ("QV_PRESET")

AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session (env ("QV_SESSION"), "render", 48000), "no session")

local tm = Temporal.TempoMap.write_copy ()
tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), Temporal.timepos_t (0))
Temporal.TempoMap.update (tm)

-- A bus, so nothing comes from disk: the noise generator feeds the plug-in, the panner is out.
local bus = Session:new_audio_route (2, 2, nil, 1, "render", ARDOUR.PresentationInfo.Flag.AudioBus,
                                     ARDOUR.PresentationInfo.max_order):front ()
bus:panner_shell ():set_bypassed (true)

local noise = ARDOUR.LuaAPI.new_luaproc (Session, "Quorvane Test Noise")
assert (not noise:isnil (), "no noise generator")
bus:add_processor_by_index (noise, 0, nil, true)

local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local proc = ARDOUR.LuaAPI.new_plugin (Session, plugin, kind, "")
assert (not proc:isnil (), "plug-in not found: " .. plugin)
bus:add_processor_by_index (proc, 1, nil, true)

local plug = proc:to_insert ():plugin (0)
local pr = plug:preset_by_label (preset)
assert (pr, "no preset " .. preset)
assert (plug:load_preset (pr), "preset not loaded")

-- Roll briefly before exporting (a session that has never rolled can export silence), then rest
-- long enough for the plug-in's filters to fall silent on the generator's stopped-transport silence.
Session:request_transport_speed (1.0, ARDOUR.TransportRequestSource.TRS_UI)
run_audio (0.2, "with the transport asked to roll")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_for ("the transport to stop", function () return not Session:transport_rolling () end)
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
wait_for ("the transport to go back to the start", function () return Session:transport_sample () == 0 end)
run_audio (0.5, "for the plug-in's filters to fall silent")

-- What the generator gives while the transport rolls, counted through the export: under load Ardour
-- has been seen to export a range with its transport stopped, which is silence in and out.
local given = noise:to_insert ():plugin (0):to_luaproc ():shmem ()
given:atomic_set_int (0, 0)
local ex = Session:simple_export ()
ex:set_name (env ("QV_NAME"))
ex:set_folder (env ("QV_FOLDER"))
ex:set_range (0, samples)
assert (ex:set_preset ("3c9e1d7a-5b2f-4e8c-a6d4-7f0b1e2d3c4a"), "no export preset")
assert (ex:run_export (), "export failed")
local noise_given = given:atomic_get_int (0)
print ("noise given for " .. noise_given .. " samples")
if noise_given < samples then
  -- Not a render of the plug-in: render.sh tries again.
  print ("the export ran with the transport stopped: noise for " .. noise_given .. " of " .. samples .. " samples")
else
  print ("rendered " .. samples .. " samples")
end

close_session ()
quit ()

-- What Ardour's own controls of our LV2 read, and what its strip bypass does, in two headless
-- processes. Driven by lv2-controls.sh.
--   QV_STEP=save:   insert the plug-in (snapshot "insert"), load a factory preset through Ardour's
--                   preset API ("preset"), turn controls through Ardour's own automation controls
--                   (the session itself), then bypass it with the strip's switch ("bypassed").
--   QV_STEP=reopen: open the session, read the controls, save snapshot "reopened".
-- Before each save it prints "control <phase> <value> <name>" for every control input Ardour has
-- (the strip bypass's port among them, as "Enabled") and "strip <phase> enabled|bypassed", and
-- after the insert "format <name>=<format>" for each control Ardour prints with a format of the
-- plug-in's (units:render) and "point <value> <name>=<label>" for each scale point Ardour keeps;
-- it ends with "done <step>".

local step = env ("QV_STEP")

-- A second of audio, in which the plug-in takes what changed and answers it.
local function settle () run_audio (1, "for the plug-in to take the changes") end

AudioEngine:set_backend ("None (Dummy)", "", "")

local proc
if step == "save" then
  assert (create_session (env ("QV_SESSION"), "controls", 48000), "no session")
  local bus = Session:new_audio_route (2, 2, nil, 1, "fx", ARDOUR.PresentationInfo.Flag.AudioBus,
                                       ARDOUR.PresentationInfo.max_order):front ()
  proc = ARDOUR.LuaAPI.new_plugin (Session, env ("QV_PLUGIN"), ARDOUR.PluginType.LV2, "")
  assert (not proc:isnil (), "plug-in not found")
  bus:add_processor_by_index (proc, 0, nil, true)
else
  assert (load_session (env ("QV_SESSION"), "controls"), "session not loaded")
  proc = Session:route_by_name ("fx"):nth_plugin (0)
  assert (not proc:isnil (), "plug-in not restored")
end

local insert = proc:to_insert ()
local plug = insert:plugin (0)
local auto = insert:to_automatable ()

local function controls ()
  local found = {}
  for j = 0, plug:parameter_count () - 1 do
    if plug:parameter_is_control (j) and plug:parameter_is_input (j) then
      found[plug:parameter_label (j)] =
        auto:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, j), false)
    end
  end
  return found
end

local function saveAfter (phase, snapshot)
  settle ()
  for name, ac in pairs (controls ()) do
    print (string.format ("control %s %.9g %s", phase, ac:get_value (), name))
  end
  print ("strip " .. phase .. (insert:enabled () and " enabled" or " bypassed"))
  assert (Session:save_state (snapshot, false, false, false, false, false) == 0, "not saved")
end

if step == "save" then
  saveAfter ("insert", "insert")
  for name, ac in pairs (controls ()) do
    if ac:desc ().print_fmt ~= "" then print ("format " .. name .. "=" .. ac:desc ().print_fmt) end
  end
  for j = 0, plug:parameter_count () - 1 do
    if plug:parameter_is_control (j) and plug:parameter_is_input (j) then
      local _, described = plug:get_parameter_descriptor (j, ARDOUR.ParameterDescriptor ())
      for label, value in pairs (ARDOUR.LuaAPI.desc_scale_points (described[2]) or {}) do
        print (string.format ("point %.9g %s=%s", value, plug:parameter_label (j), label))
      end
    end
  end

  local preset = plug:preset_by_label (env ("QV_PRESET"))
  assert (preset, "no preset " .. env ("QV_PRESET"))
  assert (plug:load_preset (preset), "preset not loaded")
  saveAfter ("preset", "preset")

  -- "Name=value;...", in each control's own units, set as a musician turns it.
  local found = controls ()
  for name, value in env ("QV_SET"):gmatch ("([^=;]+)=([^;]+)") do
    assert (found[name], "no control " .. name)
    found[name]:set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
  end
  saveAfter ("edit", "")

  insert:enable (false)
  saveAfter ("bypass", "bypassed")
else
  saveAfter ("reopen", "reopened")
end
print ("done " .. step)

close_session ()
quit ()

-- A musician's session round trip in a headless Ardour, in two processes. Driven by reopen.sh.
--   QV_STEP=save:   insert the plug-in, load a factory preset through Ardour's preset API, save the
--                   snapshot "preset", change values through Ardour's own controls, save the session.
--   QV_STEP=reopen: open the saved session, read every control, save it again.
-- Both print "value <id> <control value> <lower> <upper>" for every parameter Ardour has a control for
-- ("missing <id>" otherwise) and end with "done <step>".

local format = env ("QV_FORMAT")   -- "LV2" or "VST3"
local step   = env ("QV_STEP")

-- "id=Name;id=Name;...": the parameters by identifier and by the name hosts show.
local params, byName = {}, {}
for id, name in env ("QV_PARAMS"):gmatch ("([^=;]+)=([^;]+)") do
  params[#params + 1] = id
  byName[name] = id
end

-- A second of audio, in which the plug-in takes what changed and answers it.
local function settle () run_audio (1, "for the plug-in to take the changes") end

AudioEngine:set_backend ("None (Dummy)", "", "")

local proc
if step == "save" then
  assert (create_session (env ("QV_SESSION"), "reopen", 48000), "no session")
  local bus = Session:new_audio_route (2, 2, nil, 1, "fx", ARDOUR.PresentationInfo.Flag.AudioBus,
                                       ARDOUR.PresentationInfo.max_order):front ()
  local kind = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
  proc = ARDOUR.LuaAPI.new_plugin (Session, env ("QV_PLUGIN"), kind, "")
  assert (not proc:isnil (), "plug-in not found")
  bus:add_processor_by_index (proc, 0, nil, true)
else
  assert (load_session (env ("QV_SESSION"), "reopen"), "session not loaded")
  proc = Session:route_by_name ("fx"):nth_plugin (0)
  assert (not proc:isnil (), "plug-in not restored")
end

local insert = proc:to_insert ()
local plug = insert:plugin (0)
local auto = insert:to_automatable ()

-- Ardour's controls by parameter identifier: plug-in ports by the name they show, then LV2
-- properties (whose control names end in the property's identifier) for what has no port.
local function controls ()
  local found = {}
  for j = 0, plug:parameter_count () - 1 do
    local id = byName[plug:parameter_label (j)]
    if id and plug:parameter_is_control (j) and plug:parameter_is_input (j) then
      found[id] = auto:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, j), false)
    end
  end
  for p in auto:all_automatable_params ():iter () do
    local ac = auto:automation_control (p, false)
    local id = not ac:isnil () and ac:name ():match ("^property%-.*:([%w_]+)$")
    if id and found[id] == nil then
      for _, known in ipairs (params) do
        if known == id then found[id] = ac end
      end
    end
  end
  return found
end

local function report ()
  local found = controls ()
  for _, id in ipairs (params) do
    local ac = found[id]
    if ac then
      print (string.format ("value %s %.9g %.9g %.9g", id, ac:get_value (), ac:lower (), ac:upper ()))
    else
      print ("missing " .. id)
    end
  end
end

local function save (snapshot)
  assert (Session:save_state (snapshot, false, false, false, false, false) == 0, "not saved")
end

if step == "save" then
  local preset = plug:preset_by_label (env ("QV_PRESET"))
  assert (preset, "no preset " .. env ("QV_PRESET"))
  assert (plug:load_preset (preset), "preset not loaded")
  settle ()
  save ("preset")

  -- "id=value;...", each a proportion of the control's range, set as a musician turns it.
  local found = controls ()
  for id, value in env ("QV_SET"):gmatch ("([^=;]+)=([^;]+)") do
    local ac = found[id]
    assert (ac, "no control for " .. id)
    ac:set_value (ac:lower () + tonumber (value) * (ac:upper () - ac:lower ()), PBD.GroupControlDisposition.NoGroup)
  end
  settle ()
  report ()
  save ("")
else
  settle ()
  report ()
  save ("")
end
print ("done " .. step)

close_session ()
quit ()

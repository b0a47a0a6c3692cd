-- Shared by the session scripts: ardour.sh runs each with this file put before it.
local function env (name) local v = os.getenv (name); assert (v, name .. " not set"); return v end

-- Runs the engine for `seconds` of audio, however long the clock takes for it (on a loaded machine
-- the dummy backend's cycles come late); fails, saying what the audio was for, after 60 s.
local function run_audio (seconds, what)
  local target = AudioEngine:processed_samples () + math.floor (seconds * 48000)
  for _ = 1, 6000 do
    if AudioEngine:processed_samples () >= target then return end
    ARDOUR.LuaAPI.usleep (10000)
  end
  error ("waited 60 s for " .. seconds .. " s of audio " .. what)
end

-- Fails, saying what it waited for, if `condition` does not hold within 60 s.
local function wait_for (what, condition)
  for _ = 1, 6000 do
    if condition () then return end
    ARDOUR.LuaAPI.usleep (10000)
  end
  error ("waited 60 s for " .. what)
end

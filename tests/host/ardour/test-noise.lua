ardour { ["type"] = "dsp", name = "Quorvane Test Noise", category = "Utility", license = "MIT",
         author = "Quorvane Audio", description = [[Test noise keyed to the transport position; silence while stopped]] }

function dsp_init (rate)
  self:shmem ():allocate (1)
  self:shmem ():clear ()
end

function dsp_ioconfig () return { { audio_in = 2, audio_out = 2 } } end

local function noise (n, c)
  local h = (n * 2654435761 + c * 40503) & 0xFFFFFFFF
  h = h ~ (h >> 15)
  h = (h * 2246822519) & 0xFFFFFFFF
  h = h ~ (h >> 13)
  return (h / 4294967296.0 - 0.5) * 0.5
end

-- Silence while the transport is stopped, so the plug-in under test starts an export from rest.
function dsp_run (ins, outs, n_samples)
  local rolling = Session:transport_rolling ()
  local pos = Session:transport_sample ()
  for c = 1, #outs do
    local a = outs[c]:array ()
    for i = 1, n_samples do a[i] = rolling and noise (pos + i - 1, c - 1) or 0 end
  end
  -- The samples of noise given while rolling, for the session script to check an export by.
  if rolling then self:shmem ():atomic_set_int (0, self:shmem ():atomic_get_int (0) + n_samples) end
end

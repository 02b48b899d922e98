-- ardour-preset-check.lua: run by ardour-preset-check.sh with ardour7-lua (Ardour 7.3).
--
-- With the engine running, a stereo track with the plug-in: a few parameters moved, a
-- preset saved with Ardour's own preset mechanism (a .vstpreset), the parameters moved
-- back, and the preset loaded again the way Ardour's preset menu loads it. The load must
-- return (Ardour 7.3 hangs for good when a plug-in calls back into it from inside), the
-- parameters must show the preset, and the plug-in must go on processing.
--
-- Environment: PC_SESSION_DIR, PC_RATE, PC_BUFSIZE. Prints PASS:/FAIL:/INFO: lines and
-- "DONE failures=N".

local function env(k, d)
  local v = os.getenv(k)
  if v == nil or v == "" then return d end
  return v
end

local SESSION_DIR = env("PC_SESSION_DIR", "/tmp/ardour-preset-check")
local RATE = tonumber(env("PC_RATE", "48000"))
local BUFSIZE = tonumber(env("PC_BUFSIZE", "1024"))
local PRESET = "Preset Check"
-- Moved for the preset, each to its value (Ardour shows a VST3 parameter normalised, 0 to 1:
-- an Output of 0.4 is -6 dB).
local MOVED = { ["CIRCLE Chorus Power"] = 1, ["CIRCLE Chorus Mix"] = 0.7, ["Output"] = 0.4 }

local failures = 0
local function check(cond, what, detail)
  print((cond and "PASS: " or "FAIL: ") .. what .. (detail and (" [" .. tostring(detail) .. "]") or ""))
  if not cond then failures = failures + 1 end
  return cond
end
local function info(s) print("INFO: " .. s) end

local function finish()
  collectgarbage(); collectgarbage()
  if Session then close_session() end
  print(string.format("DONE failures=%d", failures))
end

local function params(pl)
  local found = {}
  for i = 0, pl:parameter_count() - 1 do
    local cid = pl:nth_parameter(i, true)
    if pl:parameter_is_input(cid) and pl:parameter_is_control(cid) then
      local _, t = pl:get_parameter_descriptor(cid, ARDOUR.ParameterDescriptor())
      found[pl:parameter_label(cid)] = { i = i, d = t[2] }
    end
  end
  return found
end

local function main()
  local be = AudioEngine:set_backend("None (Dummy)", "", "")
  if not be or be:isnil() then return check(false, "select the Dummy audio backend") end
  AudioEngine:set_device_name("Sine Wave 1K, 1/3 Oct")
  AudioEngine:set_buffer_size(BUFSIZE)
  if not check(create_session(SESSION_DIR, "preset-check", RATE), "create a session", RATE .. " Hz") then return end
  info(string.format("engine: %d samples a cycle", Session:get_block_size()))

  local tr = Session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "JOXTRAM", ARDOUR.PluginType.VST3, "")
  if not check(not tr:isnil() and not proc:isnil(), "a stereo track and the plug-in") then return end
  check(tr:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in inserted on the track")
  local pl = proc:to_plugininsert():plugin(0)
  local ps = params(pl)
  check(ARDOUR.LuaAPI.wait_for_process_callback(8, 5000), "the engine runs the plug-in")

  for label, v in pairs(MOVED) do
    if not check(ps[label] ~= nil, "parameter '" .. label .. "' found") then return end
    ARDOUR.LuaAPI.set_processor_param(proc, ps[label].i, v)
  end
  ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)
  pl:save_preset(PRESET)

  for label, _ in pairs(MOVED) do
    ARDOUR.LuaAPI.set_processor_param(proc, ps[label].i, ps[label].d.normal)
  end
  ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)

  local preset = pl:preset_by_label(PRESET)
  if not check(preset ~= nil and preset.uri ~= "", "the preset saved with Ardour's own preset mechanism", preset and preset.uri) then return end
  print("INFO: loading the preset with the engine running")
  io.stdout:flush()
  check(pl:load_preset(preset), "the preset loaded, and the load returned")
  check(ARDOUR.LuaAPI.wait_for_process_callback(8, 5000), "the plug-in goes on processing after the load")

  local bad = {}
  for label, v in pairs(MOVED) do
    local got = ARDOUR.LuaAPI.get_processor_param(proc, ps[label].i, true)
    if math.abs(got - v) > 1e-3 * math.max(1, math.abs(v)) then bad[#bad + 1] = string.format("%s %g, not %g", label, got, v) end
  end
  check(#bad == 0, "the parameters show the preset", #bad > 0 and table.concat(bad, "; ") or nil)

  local rv, t = proc:to_plugininsert():get_stats(0, 0, 0, 0)
  check(rv, "process() timed by Ardour", rv and string.format("avg %.1f us a cycle", t[3]) or nil)
end

main()
finish()

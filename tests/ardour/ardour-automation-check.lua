-- ardour-automation-check.lua: run by ardour-automation-check.sh with ardour7-lua (Ardour 7.3).
--
-- AC_MODE=create: a session with a stereo track and the plug-in with FLOOD on; a region
-- recorded from the dummy backend's sine, trimmed to AC_NOTE seconds, so that FLOOD's tail
-- rings over the silence after it; saved.
-- AC_MODE=export (a new process, as Ardour's own checks export): the session loaded and
-- exported once as it is; then an automation lane added for a parameter that touches
-- nothing that is on (KAMI Level, KAMI off), one point stepping it from 0 dB to +6 dB at
-- AC_POINT seconds while the tail rings, and the session exported again. Each export runs
-- Ardour's own pre-roll with the transport stopped first. ardour-automation-check.sh
-- compares the two renders.
--
-- Environment: AC_MODE, AC_SESSION_DIR, AC_RATE, AC_BUFSIZE, AC_EXPORT_DIR, AC_PRESET
-- (export preset id), AC_NOTE, AC_POINT, AC_SECONDS. Prints PASS:/FAIL:/INFO: lines and
-- "DONE failures=N".

local function env(k, d)
  local v = os.getenv(k)
  if v == nil or v == "" then return d end
  return v
end

local SESSION_DIR = env("AC_SESSION_DIR", "/tmp/ardour-automation-check")
local RATE = tonumber(env("AC_RATE", "48000"))
local BUFSIZE = tonumber(env("AC_BUFSIZE", "1024"))
local EXPORT_DIR = env("AC_EXPORT_DIR", "/tmp/ardour-automation-check/exports")
local PRESET = env("AC_PRESET", "")
local NOTE = tonumber(env("AC_NOTE", "0.5"))
local POINT = tonumber(env("AC_POINT", "1.4"))
local SECONDS = tonumber(env("AC_SECONDS", "3"))
local MODE = env("AC_MODE", "create")

local failures = 0
local function check(cond, what, detail)
  print((cond and "PASS: " or "FAIL: ") .. what .. (detail and (" [" .. tostring(detail) .. "]") or ""))
  io.stdout:flush()
  if not cond then failures = failures + 1 end
  return cond
end
local function info(s) print("INFO: " .. s) io.stdout:flush() end

local function finish()
  collectgarbage(); collectgarbage()
  if Session then close_session() end
  print(string.format("DONE failures=%d", failures))
end

local function wait_for(cond, timeout_s)
  local t = 0
  while not cond() do
    if t >= timeout_s then return false end
    sleep(0.02); t = t + 0.02
  end
  return true
end

-- The plug-in's parameter with this label: its index and descriptor.
local function parameter(pl, wanted)
  for i = 0, pl:parameter_count() - 1 do
    local cid = pl:nth_parameter(i, true)
    if pl:parameter_is_input(cid) and pl:parameter_is_control(cid) and pl:parameter_label(cid) == wanted then
      local _, t = pl:get_parameter_descriptor(cid, ARDOUR.ParameterDescriptor())
      return i, cid, t[2]
    end
  end
  return nil
end

-- The parameter's value for `plain` in the plug-in's own units, as Ardour holds it (a VST3
-- parameter's descriptor spans 0..1: the plug-in's normalised value).
local function value_of(d, plain, lo, hi)
  if d.upper - d.lower <= 1.0 + 1e-9 then return (plain - lo) / (hi - lo) end
  return plain
end

local function export(name)
  local ok, detail = false, ""
  do
    local e = Session:simple_export()
    if not e:set_preset(PRESET) then
      detail = "export preset " .. PRESET .. " not found"
    elseif not e:check_outputs() then
      detail = "no master bus outputs to export"
    else
      e:set_folder(EXPORT_DIR)
      e:set_name(name)
      ok = e:run_export()
      detail = EXPORT_DIR .. "/" .. name .. ".wav"
    end
    e = nil
  end
  collectgarbage(); collectgarbage() -- the SimpleExport goes while the session is open
  return check(ok, "export '" .. name .. "'", detail)
end

local function engine()
  local be = AudioEngine:set_backend("None (Dummy)", "", "")
  if not be or be:isnil() then return check(false, "select the dummy backend") end
  AudioEngine:set_device_name("Sine Wave 1K, 1/3 Oct")
  AudioEngine:set_buffer_size(BUFSIZE)
  return true
end

local function the_plugin()
  local tr = Session:route_by_name("Guitar")
  if tr:isnil() then return nil end
  local proc = tr:to_track():nth_plugin(0)
  if proc:isnil() then return nil end
  return proc, proc:to_plugininsert():plugin(0)
end

local function create()
  if not engine() then return end
  if not create_session(SESSION_DIR, "automation-check", RATE) then return check(false, "create session", SESSION_DIR) end
  info(string.format("%d Hz, %d samples a cycle", Session:nominal_sample_rate(), Session:get_block_size()))

  local tl = Session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  if not check(tl:size() == 1, "a stereo track") then return end
  local tr = tl:front()
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "JOXTRAM", ARDOUR.PluginType.VST3, "")
  if not check(not proc:isnil() and tr:add_processor_by_index(proc, 0, nil, true) == 0, "the plug-in on the track") then return end
  local pl = proc:to_plugininsert():plugin(0)

  local flood, _, floodD = parameter(pl, "FLOOD Reverb Power")
  local kami, _, kamiD = parameter(pl, "KAMI Level")
  if not check(flood ~= nil and kami ~= nil, "FLOOD's switch and KAMI's level found") then return end
  ARDOUR.LuaAPI.set_processor_param(proc, flood, value_of(floodD, 1, 0, 1))
  ARDOUR.LuaAPI.wait_for_process_callback(8, 2000)

  -- The region: the sine recorded, then trimmed to the note's length.
  tr:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  Session:maybe_enable_record(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  check(wait_for(function() return Session:actively_recording() end, 10), "recording")
  sleep(SECONDS)
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  check(wait_for(function() return Session:transport_stopped() end, 10), "stopped")
  Session:disable_record(false, false)
  tr:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  tr:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
  local playlist = tr:playlist()
  wait_for(function() return playlist:n_regions() > 0 end, 10)
  local trimmed = 0
  for r in playlist:region_list():iter() do
    if r:length():samples() > 0 then
      local ar = r:to_audioregion()
      ar:set_fade_in_active(false)
      ar:set_fade_out_active(false)
      if NOTE > 0 then r:trim_end(r:position() + Temporal.timecnt_t(math.floor(NOTE * RATE))) end
      trimmed = trimmed + 1
      info(string.format("region from %d, %d samples", r:position():samples(), r:length():samples()))
    end
  end
  check(trimmed == 1, "one region, the note")
  info(string.format("session range %d to %d", Session:current_start_sample(), Session:current_end_sample()))
  check(Session:save_state("", false, false, false, false, false) == 0, "save session", SESSION_DIR)
end

local function export_both()
  if not engine() then return end
  if not load_session(SESSION_DIR, "automation-check") then return check(false, "load session", SESSION_DIR) end
  local proc, pl = the_plugin()
  if not check(proc ~= nil, "the plug-in in the loaded session") then return end
  local kami, _, kamiD = parameter(pl, "KAMI Level")
  if not check(kami ~= nil, "KAMI's level found") then return end

  if not export("plain") then return end

  -- KAMI Level automated: 0 dB until the point, +6 dB from it.
  local ac = proc:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, kami), false)
  if not check(not ac:isnil(), "KAMI Level's automation control") then return end
  local al = ac:alist()
  local at = math.floor(POINT * RATE)
  al:set_interpolation(Evoral.InterpolationStyle.Discrete)
  al:add(Temporal.timepos_t(0), value_of(kamiD, 0, -16, 16), false, true)
  al:add(Temporal.timepos_t(at), value_of(kamiD, 6, -16, 16), false, true)
  ac:set_automation_state(ARDOUR.AutoState.Play)
  for ev in al:events():iter() do
    info(string.format("KAMI Level lane: %g at sample %d", ev.value, ev.when:samples()))
  end

  export("automated")
end

if MODE == "export" then export_both() else create() end
finish()

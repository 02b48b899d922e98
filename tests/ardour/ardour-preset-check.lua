-- ardour-preset-check.lua: run by ardour-preset-check.sh with ardour7-lua (Ardour 7.3).
--
-- With the engine running, a stereo track with the plug-in: every parameter a player sees
-- moved, a preset saved with Ardour's own preset mechanism (a .vstpreset), the parameters
-- moved back to their defaults, and the preset loaded again the way Ardour's preset menu
-- loads it. What follows the load depends on PC_MODE:
--   load    the load returns (Ardour 7.3 hangs for good when a plug-in calls back into it
--           from inside), every moved parameter shows the preset's value as soon as it has
--           returned, and the plug-in goes on processing;
--   remove  PC_ROUNDS times: a new instance of the plug-in inserted, the preset loaded and
--           the plug-in removed at once (a plug-in calling Ardour from a thread of its own
--           meets it in the middle of the removal);
--   close   the preset loaded and the session closed at once.
-- A crash or a hang shows in the exit status (ardour-preset-check.sh reads it).
--
-- Environment: PC_SESSION_DIR, PC_RATE, PC_BUFSIZE, PC_MODE, PC_ROUNDS. Prints
-- PASS:/FAIL:/INFO: lines and "DONE failures=N".

local function env(k, d)
  local v = os.getenv(k)
  if v == nil or v == "" then return d end
  return v
end

local SESSION_DIR = env("PC_SESSION_DIR", "/tmp/ardour-preset-check")
local RATE = tonumber(env("PC_RATE", "48000"))
local BUFSIZE = tonumber(env("PC_BUFSIZE", "1024"))
local MODE = env("PC_MODE", "load")
local ROUNDS = tonumber(env("PC_ROUNDS", "20"))
local PRESET = "Preset Check"

local failures = 0
local function check(cond, what, detail)
  print((cond and "PASS: " or "FAIL: ") .. what .. (detail and (" [" .. tostring(detail) .. "]") or ""))
  if not cond then failures = failures + 1 end
  return cond
end
local function info(s) print("INFO: " .. s) io.stdout:flush() end

local function finish()
  collectgarbage(); collectgarbage()
  if Session then close_session() end
  print(string.format("DONE failures=%d", failures))
end

-- The parameters a player sees (the developer ones are never stored, and the wrapper's
-- Bypass is the host's), by label.
local function params(pl)
  local found = {}
  for i = 0, pl:parameter_count() - 1 do
    local cid = pl:nth_parameter(i, true)
    if pl:parameter_is_input(cid) and pl:parameter_is_control(cid) then
      local label = pl:parameter_label(cid)
      if not label:find(" Dev ") and label ~= "Bypass" then
        local _, t = pl:get_parameter_descriptor(cid, ARDOUR.ParameterDescriptor())
        found[label] = { i = i, d = t[2] }
      end
    end
  end
  return found
end

local function new_instance(tr)
  local proc = ARDOUR.LuaAPI.new_plugin(Session, "JOXTRAM", ARDOUR.PluginType.VST3, "")
  if proc:isnil() then return nil end
  if tr:add_processor_by_index(proc, 0, nil, true) ~= 0 then return nil end
  return proc
end

local function get(proc, p) return ARDOUR.LuaAPI.get_processor_param(proc, p.i, true) end

local function main()
  local be = AudioEngine:set_backend("None (Dummy)", "", "")
  if not be or be:isnil() then return check(false, "select the Dummy audio backend") end
  AudioEngine:set_device_name("Sine Wave 1K, 1/3 Oct")
  AudioEngine:set_buffer_size(BUFSIZE)
  if not check(create_session(SESSION_DIR, "preset-check", RATE), "create a session", RATE .. " Hz") then return end
  info(string.format("engine: %d samples a cycle; %s", Session:get_block_size(), MODE))

  -- The list holds the track: front() hands out a reference into it.
  local tracks = Session:new_audio_track(2, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  local tr = tracks:front()
  local proc = new_instance(tr)
  if not check(not tr:isnil() and proc ~= nil, "a stereo track with the plug-in inserted") then return end
  local pl = proc:to_plugininsert():plugin(0)
  local ps = params(pl)
  check(ARDOUR.LuaAPI.wait_for_process_callback(8, 5000), "the engine runs the plug-in")

  -- Every parameter moved off its default (a switch or a choice to another step), and the
  -- value it then shows kept as the preset's.
  local count = 0
  for _, p in pairs(ps) do
    local v = (p.d.normal + 0.37) % 1
    if p.d.toggled then v = 1 - p.d.normal end
    ARDOUR.LuaAPI.set_processor_param(proc, p.i, v)
    count = count + 1
  end
  ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)
  local moved = {}
  for label, p in pairs(ps) do
    if math.abs(get(proc, p) - p.d.normal) > 1e-6 then moved[label] = get(proc, p) end
  end
  local numMoved = 0
  for _ in pairs(moved) do numMoved = numMoved + 1 end
  check(numMoved > count / 2, "the parameters moved", string.format("%d of %d", numMoved, count))
  pl:save_preset(PRESET)

  for label, _ in pairs(moved) do
    ARDOUR.LuaAPI.set_processor_param(proc, ps[label].i, ps[label].d.normal)
  end
  ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)

  local preset = pl:preset_by_label(PRESET)
  if not check(preset ~= nil and preset.uri ~= "", "the preset saved with Ardour's own preset mechanism", preset and preset.uri) then return end

  if MODE == "load" then
    info("loading the preset with the engine running")
    check(pl:load_preset(preset), "the preset loaded, and the load returned")
    local atReturn = {}
    for label, _ in pairs(moved) do atReturn[label] = get(proc, ps[label]) end
    check(ARDOUR.LuaAPI.wait_for_process_callback(8, 5000), "the plug-in goes on processing after the load")
    -- What the plug-in holds once everything has settled: the preset's values as it keeps
    -- them (a value between two steps of a choice or an interval is kept on a step).
    os.execute("sleep 1")
    ARDOUR.LuaAPI.wait_for_process_callback(8, 5000)
    local late, early, shown = {}, {}, 0
    for label, v in pairs(moved) do
      local settled = get(proc, ps[label])
      if math.abs(settled - v) > 0.02 then
        late[#late + 1] = string.format("%s %g, not %g", label, settled, v)
      elseif math.abs(atReturn[label] - settled) > 1e-6 then
        early[#early + 1] = string.format("%s %g, then %g", label, atReturn[label], settled)
      else
        shown = shown + 1
      end
    end
    local function some(t) return #t > 0 and table.concat(t, "; ", 1, math.min(#t, 6)) or nil end
    check(#late == 0, "Ardour shows the preset's values once everything has settled", some(late))
    check(#early == 0, string.format("the moved parameters show the preset when the load returns (%d of %d)", shown, numMoved), some(early))
    local rv, t = proc:to_plugininsert():get_stats(0, 0, 0, 0)
    check(rv, "process() timed by Ardour", rv and string.format("avg %.1f us a cycle", t[3]) or nil)
  elseif MODE == "remove" then
    tr:remove_processor(proc, nil, true)
    pl = nil; proc = nil; preset = nil
    collectgarbage(); collectgarbage()
    for round = 1, ROUNDS do
      local p = new_instance(tr)
      if not check(p ~= nil, "round " .. round .. ": the plug-in inserted") then return end
      ARDOUR.LuaAPI.wait_for_process_callback(2, 5000)
      -- Each instance's own record of the preset: a record belongs to the plug-in that gave it.
      local pp = p:to_plugininsert():plugin(0)
      pp:load_preset(pp:preset_by_label(PRESET))
      tr:remove_processor(p, nil, true)
      pp = nil; p = nil
      collectgarbage(); collectgarbage()
    end
    check(true, string.format("%d rounds of a preset loaded and the plug-in removed at once", ROUNDS))
  elseif MODE == "close" then
    check(pl:load_preset(preset), "the preset loaded; the session closes at once")
  else
    check(false, "a known PC_MODE", MODE)
  end
end

local ok, err = xpcall(main, function(e) return tostring(e) .. "\n" .. debug.traceback() end)
check(ok, "the check ran to its end", err)
finish()

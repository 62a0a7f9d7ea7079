-- Drives Ardour's headless Lua session tool (ardour7-lua) with its dummy audio backend.
--
--   ardour7-lua ardour-session.lua create <vst3|lv2> <plug-in> <session-dir> <parameters.tsv>
--   ardour7-lua ardour-session.lua reload <vst3|lv2> <plug-in> <session-dir> <parameters.tsv>
--
-- "create" makes a session with one stereo track, inserts the plug-in (looked up by name or
-- unique ID), checks the parameters the host lists and the values it reads from the fresh
-- instance, runs audio through it with the transport rolling, sets Input, Sustain, Mix and
-- Head 1 Delay Time through the host and saves. "reload" opens that session in a fresh
-- process and checks that the plug-in came back with the values as they were set.
--
-- Prints one line per check, "PASS <name>" or "FAIL <name>: <reason>", "INFO <text>" for what
-- the host showed, then "DONE".

io.stdout:setvbuf ("line")

local phase, format, pluginName, sessionDir, tablePath = arg[1], arg[2], arg[3], arg[4], arg[5]
local snapshot = "hostcheck"
local trackName = "Owl"
local changedId = "SUSTAIN"
local changedValue = 0.75 -- normalised, 75 %
local tolerance = 1e-4
-- Head 2 is synchronised to "1/8" by default: 250 ms at the session's 120 BPM, which the
-- plug-in writes into its delay-time parameter and must tell the host (head 1 is taken out
-- of sync by the changes below, head 2 stays synchronised through the save and reload).
local syncedId = "HEAD_2_DELAY_TIME"
local syncedMs = 250
-- The values the host reads back from the running plug-in: at their defaults on a fresh
-- instance, then changed through the host (normalised values), saved and reloaded.
-- Head 1 is synchronised by default and then writes the time of its note (1/16 at the
-- session's 120 BPM: 125 ms) into its delay time, so a fresh instance may also read that;
-- it is unsynchronised before its delay time is changed.
local syncedHead1Time = (125 - 25) / (1199 - 25)
local watched = {
	{ id = "INPUT", changed = 0.25 },         -- -12 dB
	{ id = "SUSTAIN", changed = changedValue },
	{ id = "MIX", changed = 0.3 },            -- 30 %
	{ id = "HEAD_1_TIME_IS_SYNCED", changed = 0 },
	{ id = "HEAD_1_DELAY_TIME", changed = 0.6, alsoFresh = syncedHead1Time },
}

local function report (name, ok, reason)
	if ok then
		print ("PASS ardour " .. format .. " " .. name)
	else
		print ("FAIL ardour " .. format .. " " .. name .. ": " .. tostring (reason))
	end
	return ok
end

-- A step the checks depend on: reported only when it fails.
local function need (name, ok, reason)
	if not ok then report (name, false, reason) end
	return ok
end

local function readTable (path)
	local rows = {}
	for line in io.lines (path) do
		if line ~= "" and line:sub (1, 1) ~= "#" then
			local f = {}
			for cell in (line .. "\t"):gmatch ("([^\t]*)\t") do f[#f + 1] = cell end
			rows[#rows + 1] = { index = tonumber (f[1]), id = f[2], name = f[3], kind = f[4],
			                    min = tonumber (f[5]), max = tonumber (f[6]), default = tonumber (f[7]) }
		end
	end
	return rows
end

-- The default as a host sees it: normalised to 0..1 the way each kind maps its range.
local function normalisedDefault (p)
	if p.kind == "log" then
		return math.log (p.default / p.min) / math.log (p.max / p.min)
	end
	return (p.default - p.min) / (p.max - p.min)
end

local function readFile (path)
	local f = io.open (path, "r")
	if not f then return nil end
	local s = f:read ("a")
	f:close ()
	return s
end

-- The plug-in's host-visible parameters, in the host's order, each { id, name, normal, control }.
-- VST3: the plug-in's input controls by index (ID unknown to the host). LV2: the plug-in's
-- patch:writable properties, which Ardour names "property-<URI>:<ID>".
local function listParameters (proc)
	local params = {}
	local auto = proc:to_automatable ()
	if format == "vst3" then
		local plug = proc:to_insert ():plugin (0)
		for i = 0, plug:parameter_count () - 1 do
			if plug:parameter_is_control (i) and plug:parameter_is_input (i) then
				local _, t = plug:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
				local ac = auto:automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, i), false)
				params[#params + 1] = { name = t[2].label, normal = t[2].normal, control = ac }
			end
		end
	else
		for p in auto:all_automatable_params ():iter () do
			local ac = auto:automation_control (p, false)
			local id = ac and ac:name ():match ("^property%-" .. pluginName:gsub ("%p", "%%%0") .. ":(.+)$")
			if id then
				local d = ac:desc ()
				params[#params + 1] = { id = id, name = d.label, normal = d.normal, control = ac }
			end
		end
	end
	return params
end

-- Matches the host's list against the table: for VST3 by position (the host index), for LV2
-- by ID (an LV2 host keys properties by URI; their order is checked in the bundle's Turtle).
local function matchParameters (params, expected)
	local byId = {}
	for _, p in ipairs (params) do if p.id then byId[p.id] = p end end
	local matched = {}
	for i, e in ipairs (expected) do
		local p = (format == "vst3") and params[i] or byId[e.id]
		if not p then return nil, "no parameter for " .. e.id end
		if p.name ~= e.name then
			return nil, string.format ("parameter %d (%s) is named \"%s\", expected \"%s\"", e.index, e.id, tostring (p.name), e.name)
		end
		matched[i] = p
	end
	return matched
end

local function checkParameters (params, expected)
	local extra = #params - #expected
	-- JUCE's VST3 wrapper adds a host bypass parameter after the processor's own when the
	-- processor has none; nothing else may follow.
	local bypassOnly = format == "vst3" and extra == 1 and params[#params].name == "Bypass"
	if extra ~= 0 and not bypassOnly then
		report ("lists the host parameters", false, string.format ("%d parameters, expected %d", #params, #expected))
		return
	end
	local matched, why = matchParameters (params, expected)
	if not report ("lists the host parameters", matched ~= nil, why) then return end
	print (string.format ("INFO %s lists %d parameters%s: first \"%s\", last \"%s\"", format, #expected,
	                      bypassOnly and " (+ the wrapper's Bypass)" or "", matched[1].name, matched[#matched].name))

	-- An LV2 host takes the defaults from the bundle's Turtle, which is checked on its own.
	if format == "vst3" then
		local wrong = {}
		for i, e in ipairs (expected) do
			local want = normalisedDefault (e)
			if not (math.abs (matched[i].normal - want) <= tolerance) then
				wrong[#wrong + 1] = string.format ("%s %.6f (expected %.6f)", e.id, matched[i].normal, want)
			end
		end
		report ("shows the parameters' defaults", #wrong == 0, table.concat (wrong, ", "))
	end
end

-- The control of the parameter with this ID: by host index for VST3, by ID for LV2.
local function controlOf (params, expected, id)
	for i, e in ipairs (expected) do
		if e.id == id then
			if format == "vst3" then return params[i] and params[i].control end
			for _, p in ipairs (params) do if p.id == id then return p.control end end
		end
	end
end

-- Compares the values the host reads from the plug-in's controls with the wanted ones
-- (want(entry) gives the normalised value); reports one check and prints what it read.
-- Only for the VST3: Ardour 7's controls for LV2 properties hold only what the host itself
-- set (they take no value from the plug-in's patch:Set messages, and the session stores none),
-- so for the LV2 what Ardour reads is shown, not checked; run-host-checks.sh checks with its
-- own LV2 host (lv2-values.c) that the plug-in announces its values.
local function checkValues (name, params, expected, want, fresh)
	local wrong, read = {}, {}
	for _, w in ipairs (watched) do
		local control = controlOf (params, expected, w.id)
		local v = control and control:get_value ()
		local target = want (w)
		read[#read + 1] = string.format ("%s=%s", w.id, v and string.format ("%.4f", v) or "none")
		local near = function (x) return v and x and math.abs (v - x) <= tolerance end
		if not (near (target) or (fresh and near (w.alsoFresh))) then
			wrong[#wrong + 1] = string.format ("%s %s (expected %.4f)", w.id, tostring (v), target)
		end
	end
	print (string.format ("INFO %s %s: %s", format, name, table.concat (read, " ")))
	if format == "lv2" then return end
	return report (name, #wrong == 0, table.concat (wrong, ", "))
end

local function defaultOf (expected, id)
	for _, e in ipairs (expected) do
		if e.id == id then return normalisedDefault (e) end
	end
end

-- The LV2 state Ardour saved for the plug-in in a snapshot (the plug-in's own state file).
local function savedLv2State (snapshotName)
	local xml = readFile (sessionDir .. "/" .. snapshotName .. ".ardour")
	if not xml then return nil, "no snapshot " .. snapshotName end
	local uri = pluginName:gsub ("%p", "%%%0")
	local procId, pos = xml:match ('<Processor id="(%d+)"[^>]-type="lv2" unique%-id="' .. uri .. '"[^>]*>()')
	if not procId then return nil, "the plug-in is not in snapshot " .. snapshotName end
	local stateDir = xml:match ('<lv2 [^>]-state%-dir="([^"]+)"', pos)
	if not stateDir then return nil, "no plug-in state in snapshot " .. snapshotName end
	local state = readFile (sessionDir .. "/plugins/" .. procId .. "/" .. stateDir .. "/state.ttl")
	if not state then return nil, "missing state file " .. procId .. "/" .. stateDir end
	return state
end

-- VST3: the host's view of head 2's delay time must be the synchronised time the plug-in runs.
local function checkSyncedTime (params, expected, when)
	if format ~= "vst3" then return end
	local control = controlOf (params, expected, syncedId)
	if not need ("finds Head 2 Delay Time", control ~= nil, "no control for " .. syncedId) then return end
	local row
	for _, e in ipairs (expected) do if e.id == syncedId then row = e end end
	local want = (syncedMs - row.min) / (row.max - row.min)
	local v = control:get_value ()
	local ms = row.min + v * (row.max - row.min)
	print (string.format ("INFO %s %s: the host shows Head 2 Delay Time %.2f ms", format, when, ms))
	report ("shows the synchronised head time " .. when, math.abs (v - want) <= tolerance,
	        string.format ("the host shows %.2f ms, the head runs at %d ms", ms, syncedMs))
end

local function setUpEngine ()
	local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
	if not need ("starts the dummy audio backend", not backend:isnil (), "no dummy backend") then
		return false
	end
	-- The dummy backend's capture ports then carry a sine at -18 dBFS.
	backend:set_device_name ("Sine Wave")
	return true
end

local function findPlugin ()
	for route in Session:get_routes ():iter () do
		if route:name () == trackName then
			local proc = route:nth_plugin (0)
			if not proc:isnil () then return route, proc end
		end
	end
end

local function create (expected)
	if not setUpEngine () then return end
	if not need ("creates a session", create_session (sessionDir, snapshot, 48000) ~= nil, "create_session failed") then
		return
	end

	local tracks = Session:new_audio_track (2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local pluginType = (format == "vst3") and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local proc = ARDOUR.LuaAPI.new_plugin (Session, pluginName, pluginType, "")
	local inserted = not proc:isnil () and track:add_processor_by_index (proc, 0, nil, true) == 0
	if not report ("inserts the plug-in on a track", inserted, proc:isnil () and "plug-in not found" or "add_processor failed") then
		return
	end
	local insert = proc:to_insert ()
	insert:activate ()

	local params = listParameters (proc)
	checkParameters (params, expected)

	-- Audio: the track monitors its input, which the backend feeds with a sine; the meter
	-- after the plug-in must see a finite, audible signal.
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	sleep (1)
	local rolled = Session:transport_sample ()
	local hasStats = insert:get_stats (0, 0, 0, 0)
	local levels = {}
	local audible = true
	for ch = 0, 1 do
		local db = track:peak_meter ():meter_level (ch, ARDOUR.MeterType.MeterPeak)
		levels[#levels + 1] = string.format ("%.1f dB", db)
		audible = audible and db == db and db > -60 and db < 20
	end
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	sleep (0.5)
	checkSyncedTime (params, expected, "after rolling")
	print (string.format ("INFO %s after %d samples rolled: output peak %s", format, rolled, table.concat (levels, " / ")))
	report ("processes audio with the transport rolling",
	        rolled >= 24000 and hasStats and audible,
	        string.format ("transport at sample %d, plug-in run %s, output peak %s",
	                       rolled, hasStats and "timed" or "never timed", table.concat (levels, " / ")))

	checkValues ("reads the defaults from a fresh instance", params, expected,
	             function (w) return defaultOf (expected, w.id) end, true)

	local control = controlOf (params, expected, changedId)
	if not need ("finds Sustain", control ~= nil, "no control for " .. changedId) then return end
	local lv2Before
	if format == "lv2" then
		Session:save_state ("before-change", false, false, false, false, false)
		lv2Before = savedLv2State ("before-change")
	end
	for _, w in ipairs (watched) do
		local c = controlOf (params, expected, w.id)
		if c then c:set_value (w.changed, PBD.GroupControlDisposition.NoGroup) end
	end
	sleep (0.5)
	if format == "vst3" then
		-- Ardour reads a VST3 parameter back from the plug-in's controller.
		local v = control:get_value ()
		report ("sets Sustain through the host", math.abs (v - changedValue) <= tolerance,
		        string.format ("the plug-in reports %.6f after the host set %.6f", v, changedValue))
	end
	report ("saves the session", Session:save_state ("", false, false, false, false, false) == 0, "save_state failed")
	if format == "lv2" then
		-- Ardour cannot read an LV2 property back from the plug-in, so the change is seen in
		-- the state the plug-in hands the host: it must differ from the state before.
		local after, why = savedLv2State (snapshot)
		report ("sets Sustain through the host into the plug-in's state",
		        lv2Before and after and lv2Before ~= after,
		        why or (lv2Before == nil and "no state before the change") or "the plug-in's saved state did not change")
	end
end

local function reload (expected)
	if not setUpEngine () then return end
	if not need ("reloads the session", load_session (sessionDir, snapshot) ~= nil, "load_session failed") then
		return
	end
	local _, proc = findPlugin ()
	if not need ("finds the plug-in in the reloaded session", proc ~= nil, "no plug-in on track " .. trackName) then
		return
	end
	sleep (0.5)

	checkValues ("reads the changed values after reloading", listParameters (proc), expected,
	             function (w) return w.changed end)

	if format == "vst3" then
		local params = listParameters (proc)
		local control = controlOf (params, expected, changedId)
		local v = control and control:get_value ()
		report ("restores Sustain from the saved session", v and math.abs (v - changedValue) <= tolerance,
		        string.format ("the plug-in reports %s, the host had set %.6f", tostring (v), changedValue))
		checkSyncedTime (params, expected, "after reloading")
	else
		-- The reloaded plug-in's own state must equal the one saved with the change, and that
		-- one must differ from the state before the change (else nothing was carried over).
		local before, why1 = savedLv2State ("before-change")
		local saved, why2 = savedLv2State (snapshot)
		Session:save_state ("reloaded", false, false, false, false, false)
		local now, why3 = savedLv2State ("reloaded")
		local reason = why1 or why2 or why3
		if not reason then
			if before == saved then
				reason = "the saved state does not carry the change"
			elseif now ~= saved then
				reason = "the reloaded plug-in's state differs from the saved one"
			end
		end
		report ("restores Sustain from the saved session", reason == nil, reason)
	end
end

-- quit() only asks the tool to stop once the script has ended, so every path ends here.
local phases = { create = create, reload = reload }
if phases[phase] then
	phases[phase] (readTable (tablePath))
else
	print ("FAIL ardour: unknown phase " .. tostring (phase))
end
print ("DONE")
if Session then close_session () end
quit ()

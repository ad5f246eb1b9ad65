-- Run by scripts/check-host-compat.sh and scripts/count-ardour-crashes.sh through ardour7-lua:
-- makes a session on the dummy backend with one stereo track, the check's sine source and then
-- the plug-in, exports the master bus and closes the session, saying how far it got on standard
-- output. With "none" in place of a format, the track holds the sine source alone.
--
--   ardour7-lua ardour-session.lua <session folder> <export folder> <LV2|VST3> <plug-in URI or name>
--                                  <preset label or -> [<parameter name>=<value> ...]
--   ardour7-lua ardour-session.lua <session folder> <export folder> none

local session_dir, export_dir, format, plugin_id, preset = arg[1], arg[2], arg[3], arg[4], arg[5]
local rate = 48000
local seconds = 8

local function fail (message)
	print ("FAILED: " .. message)
	if Session then close_session () end
	os.exit (1)
end

if not create_session (session_dir, "check", rate) then fail ("no session") end

local track = Session:new_audio_track (2, 2, nil, 1, "check", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

local source = ARDOUR.LuaAPI.new_luaproc (Session, "Cinderhold Check Sine")
if source:isnil () then fail ("the sine source is missing") end
track:add_processor_by_index (source, 0, nil, true)

if format ~= "none" then
	local plugin = ARDOUR.LuaAPI.new_plugin (Session, plugin_id, ARDOUR.PluginType[format], preset == "-" and "" or preset)
	if plugin:isnil () then fail ("Ardour did not find the " .. format .. " " .. plugin_id) end
	if track:add_processor_by_index (plugin, 1, nil, true) ~= 0 then fail ("the plug-in did not fit the track") end
	print ("plug-in added: " .. plugin:display_name ())

	-- The plug-in applies its first preset on its own message thread, which a host's parameter
	-- changes made before then would lose; a user, too, turns knobs only after a plug-in appears.
	sleep (2)

	-- Parameters are set by name; control inputs are numbered among themselves.
	local insert = plugin:to_insert ()
	local controls = {}
	local n = 0
	for i = 0, insert:plugin (0):parameter_count () - 1 do
		if insert:plugin (0):parameter_is_input (i) and insert:plugin (0):parameter_is_control (i) then
			controls[insert:plugin (0):parameter_label (i)] = n
			n = n + 1
		end
	end
	for k = 6, #arg do
		local name, value = string.match (arg[k], "^(.-)=(.*)$")
		if controls[name] == nil then fail ("no parameter named " .. name) end
		ARDOUR.LuaAPI.set_processor_param (plugin, controls[name], tonumber (value))
		print ("set " .. name .. " = " .. value .. " (reads back " .. ARDOUR.LuaAPI.get_processor_param (plugin, controls[name]) .. ")")
	end
end

-- The plug-in applies a restored state, and loads a plug-in it hosts, on its message thread
-- too; an export runs faster than real time, so it waits for that first.
sleep (3)

export = Session:simple_export ()
-- The check's own export preset (cinderhold-check.preset, among the user's export presets):
-- 32-bit float WAV at the session's rate, neither normalised nor analysed.
if not export:set_preset ("8e1b7f42-3c9d-4a6e-b5f0-2d7c9a1e4f63") then fail ("the check's export preset is missing") end
export:set_folder (export_dir)
export:set_name ("check")
export:set_range (0, seconds * rate)
if not export:run_export () then fail ("the export failed") end
print ("exported")
io.stdout:flush ()

-- The export's channels refer to the session's ports, so they go before the session, not at
-- exit; and only once the engine's thread has finished with them: Ardour 7.3's export returns
-- while the engine may still be freewheeling, and may still be busy a moment after that.
local waited = 0
while AudioEngine:freewheeling () and waited < 300 do
	sleep (0.1)
	waited = waited + 1
end
sleep (1)
export = nil
collectgarbage ()

close_session ()
print ("closed")

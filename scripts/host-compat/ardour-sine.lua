ardour {
	["type"]    = "dsp",
	name        = "Cinderhold Check Sine",
	category    = "Utility",
	license     = "GPL-3.0-or-later",
	author      = "Brantel LLC",
	description = [[The host-compatibility check's source: replaces its input with a 1 kHz sine at
half full scale on both channels, so the level the plug-ins after it receive is known exactly.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 } }
end

function dsp_init (rate)
	step = 2 * math.pi * 1000 / rate
	phase = 0
end

function dsp_run (ins, outs, n_samples)
	local left = outs[1]:array ()
	local right = outs[2]:array ()
	for s = 1, n_samples do
		local v = 0.5 * math.sin (phase)
		left[s] = v
		right[s] = v
		phase = phase + step
	end
	-- Kept small so the sine does not lose precision over a long export.
	phase = phase % (2 * math.pi)
end

# Sourced by the scripts that need an X server of their own.
#
# start_private_xvfb WxHxD: starts Xvfb on the first free display from :120 (well clear of :0,
# where a developer's own session and JUCE's default live), waits for its socket, and exports
# DISPLAY. Sets xvfb_pid, which the caller kills; returns 1 when no server could be started.
start_private_xvfb() {
    local screen="$1" number
    xvfb_pid=""
    for number in $(seq 120 399); do
        [ -e "/tmp/.X$number-lock" ] && continue
        Xvfb ":$number" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 100); do
            { [ -S "/tmp/.X11-unix/X$number" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; } && break
            sleep 0.1
        done
        if kill -0 "$xvfb_pid" 2>/dev/null; then
            export DISPLAY=":$number"
            return 0
        fi
        xvfb_pid=""
    done
    return 1
}

# Sourced by the start-up scripts: starts a private Xvfb display for the folder "$work" (which the caller
# made), sets "$display" to it and "$xvfb_pid" to the server, whom the caller's cleanup ends.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
display=":$(head -n1 "$work/display")"

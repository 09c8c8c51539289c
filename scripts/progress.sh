# Sourced by the other scripts: runs a long step (an install, a build, a
# test run) with its output in a log, and says what it is doing at least
# every TEA_PROGRESS_SECONDS (20) seconds, so that a run is never silent for
# minutes and the log still keeps everything.
#   tea_progress [--show] LABEL LOG COMMAND...
# Without --show a line gives the step's seconds and the log's last line;
# with --show the log's new lines are printed as they come (a test run's one
# line per test), and the seconds only when none came. A step that fails
# prints the end of its log (with --show, all of it is printed already) and
# returns the command's status.
tea_progress() {
  local show=0
  if [ "$1" = --show ]; then
    show=1
    shift
  fi
  local label=$1 log=$2
  shift 2
  local every=${TEA_PROGRESS_SECONDS:-20} start=$SECONDS pid status printed=0 lines next
  echo "$label ..."
  "$@" >"$log" 2>&1 &
  pid=$!
  next=$((SECONDS + every))
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    if [ $show -eq 1 ]; then
      lines=$(wc -l <"$log")
      if [ "$lines" -gt "$printed" ]; then
        sed -n "$((printed + 1)),${lines}p" "$log"
        printed=$lines
        next=$((SECONDS + every))
      fi
    fi
    if [ $SECONDS -ge $next ]; then
      echo "  $label, $((SECONDS - start)) s: $(tail -n 1 "$log" | tr -d '\r' | cut -c1-110)"
      next=$((SECONDS + every))
    fi
  done
  status=0
  wait "$pid" || status=$?
  if [ $show -eq 1 ]; then
    sed -n "$((printed + 1)),\$p" "$log"
  elif [ $status -ne 0 ]; then
    tail -n 40 "$log"
  fi
  if [ $status -ne 0 ]; then
    echo "$label failed after $((SECONDS - start)) s (status $status; the whole output: $log)"
  else
    echo "$label: $((SECONDS - start)) s"
  fi
  return $status
}

# Sourced by the other scripts: runs a long step (an install, a build, a
# test run) with its output in a log, and says what it is doing at least
# every TEA_PROGRESS_SECONDS (20) seconds, so that a run is never silent for
# minutes and the log still keeps everything.
#   tea_progress [--show] LABEL LOG COMMAND...
# Without --show a line gives the step's seconds and the log's last line;
# with --show the output is printed as it comes too (a test run's one line
# per test), and the seconds only when no line came. A step that fails
# prints the end of its log (with --show, all of it is printed already) and
# returns the command's status. The command runs in the foreground, so that
# an interrupt stops it as it would stop the command alone.
tea_progress() {
  local show=0
  if [ "$1" = --show ]; then
    show=1
    shift
  fi
  local label=$1 log=$2
  shift 2
  local start=$SECONDS status=0 ticker me=$BASHPID
  echo "$label ..."
  : >"$log"
  tea_progress_ticker "$label" "$log" $show "$me" &
  ticker=$!
  if [ $show -eq 1 ]; then
    { "$@" 2>&1 | tee "$log"; status=${PIPESTATUS[0]}; } || true
  else
    "$@" >"$log" 2>&1 || status=$?
  fi
  kill "$ticker" 2>/dev/null
  wait "$ticker" 2>/dev/null || true
  if [ $status -ne 0 ]; then
    [ $show -eq 1 ] || tail -n 40 "$log"
    echo "$label failed after $((SECONDS - start)) s (status $status; the whole output: $log)"
  else
    echo "$label: $((SECONDS - start)) s"
  fi
  return $status
}

# LABEL LOG SHOW PARENT: the lines of tea_progress, until PARENT is gone.
tea_progress_ticker() {
  local every=${TEA_PROGRESS_SECONDS:-20} start=$SECONDS last=$SECONDS lines seen=0
  while kill -0 "$4" 2>/dev/null; do
    sleep 1
    if [ "$3" -eq 1 ]; then
      lines=$(wc -l <"$2")
      if [ "$lines" -ne "$seen" ]; then
        seen=$lines
        last=$SECONDS
      fi
    fi
    if [ $((SECONDS - last)) -ge "$every" ]; then
      echo "  $1, $((SECONDS - start)) s: $(tail -n 1 "$2" | tr -d '\r' | cut -c1-110)"
      last=$SECONDS
    fi
  done
}

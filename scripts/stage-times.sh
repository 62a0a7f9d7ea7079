# Sourced by the test scripts: times the stages of a run, in wall-clock seconds and in CPU
# seconds (user + system of the finished child processes), so that a run's cost on a machine
# with fewer or busier cores can be read from its log.
#
#   stage_begin <name>   ends the stage before (printing its times) and starts <name>
#   stage_end            ends the current stage
#   stage_summary        prints every ended stage, and the totals

_stage_name=""
_stage_wall=0
_stage_cpu=0
_stage_lines=""
_stage_total_wall=0
_stage_total_cpu=0
_stage_times_file=$(mktemp)

# Sets _stage_cpu_ms to the CPU milliseconds of the finished children so far. `times` must run
# in this shell, not in a subshell (a command substitution), to see them; its second line is
# "<user>m<seconds>s <system>m<seconds>s".
_stage_read_cpu() {
    times >"$_stage_times_file"
    _stage_cpu_ms=$(awk 'NR == 2 { n = 0; for (i = 1; i <= 2; ++i) { split($i, p, "m"); n += p[1] * 60 + p[2] }
                                   printf "%.0f", n * 1000 }' "$_stage_times_file")
}

stage_end() {
    [ -n "$_stage_name" ] || return 0
    local wall=$(( $(date +%s%N) / 1000000 - _stage_wall ))
    _stage_read_cpu
    local cpu=$((_stage_cpu_ms - _stage_cpu))
    local line
    line=$(awk -v n="$_stage_name" -v w="$wall" -v c="$cpu" \
        'BEGIN { printf "%-50s %6.0f s wall %6.0f s CPU", n, w / 1000, c / 1000 }')
    echo "--- $line"
    _stage_lines+="$line"$'\n'
    _stage_total_wall=$((_stage_total_wall + wall))
    _stage_total_cpu=$((_stage_total_cpu + cpu))
    _stage_name=""
}

stage_begin() {
    stage_end
    _stage_name=$*
    _stage_wall=$(( $(date +%s%N) / 1000000 ))
    _stage_read_cpu
    _stage_cpu=$_stage_cpu_ms
    echo
    echo "=== $* ($(date -u +%H:%M:%S))"
}

stage_summary() {
    stage_end
    echo
    echo "Stage times:"
    printf '%s' "$_stage_lines"
    awk -v w="$_stage_total_wall" -v c="$_stage_total_cpu" \
        'BEGIN { printf "%-50s %6.0f s wall %6.0f s CPU\n", "total", w / 1000, c / 1000 }'
    rm -f "$_stage_times_file"
}

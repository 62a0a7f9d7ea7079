# Sourced by the cross-built stages (scripts/test-windows.sh, scripts/test-arm.sh), which run
# console test programs through `ctest --verbose` into a log, under an emulator or Wine:
#
#   show_test_log <log>              prints the log without CTest's own bookkeeping lines
#   count_gtest <PASSED|FAILED> <log>
#                                    the tests GoogleTest passed or failed, summed over every
#                                    program (or shard) in the log
#   count_finished_gtest <log>       the GoogleTest programs that ran to their summary
#   finish_stage <name> <passed> <failed>
#                                    prints the stage times and "<name>: N passed, N failed",
#                                    and exits, with status 0 only when none failed

show_test_log() {
    sed -E 's/^[0-9]+: //' "$1" \
        | grep -vE '^(UpdateCTestConfiguration|Parse Config|Test project|Constructing|Checking test dependency|test [0-9]+$)'
}

count_gtest() {
    grep -oE "\\[  $1  \\] [0-9]+ test" "$2" | awk '{ n += $(NF - 1) } END { print n + 0 }'
}

count_finished_gtest() {
    grep -cE '^([0-9]+: )?\[==========\] [0-9]+ tests? from .* ran\.' "$1"
}

finish_stage() {
    stage_summary
    echo "$1: $2 passed, $3 failed"
    [ "$3" -eq 0 ]
    exit
}

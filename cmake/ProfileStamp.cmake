# Writes the header that marks one training run (cmake/ProfileGuided.cmake): cmake -Dstamp=<file> -P
string(TIMESTAMP _now "%Y-%m-%d %H:%M:%S")
string(RANDOM LENGTH 16 _run)
file(WRITE "${stamp}" "// Profile of the training run of ${_now} (${_run}).\n")

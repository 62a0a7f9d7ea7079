# cmake -Dqemu=<qemu-x86_64> -Dgolden=<drift_owl_golden> -Dfolder=<folder> -P WithoutAvx.cmake
# Renders the golden programme on an emulated processor without AVX (Nehalem: SSE4.2, no AVX),
# then compares this machine's rendering with it.
file(REMOVE_RECURSE "${folder}")
execute_process(COMMAND "${qemu}" -cpu Nehalem "${golden}" write "${folder}" RESULT_VARIABLE written)
if(NOT written EQUAL 0)
    message(FATAL_ERROR "the renderer failed on the emulated processor without AVX: ${written}")
endif()
execute_process(COMMAND "${golden}" compare "${folder}" RESULT_VARIABLE compared)
if(NOT compared EQUAL 0)
    message(FATAL_ERROR "this machine's output differs from that of a processor without AVX")
endif()

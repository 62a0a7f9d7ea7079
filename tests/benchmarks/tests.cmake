# Google Benchmark measurements of the DSP blocks and processors (not run by CTest):
#     ./build/drift_owl_benchmarks --benchmark_filter=...

find_package(benchmark REQUIRED)

file(GLOB DRIFT_OWL_BENCHMARK_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/benchmarks/*.cpp")
add_executable(drift_owl_benchmarks ${DRIFT_OWL_BENCHMARK_SOURCES} "${CMAKE_SOURCE_DIR}/tests/support/ProcessorHarness.cpp")
target_include_directories(drift_owl_benchmarks PRIVATE "${CMAKE_SOURCE_DIR}/tests" "${CMAKE_SOURCE_DIR}/tests/framework")
target_link_libraries(drift_owl_benchmarks PRIVATE drift_owl_shared benchmark::benchmark)
drift_owl_precompile_headers(drift_owl_benchmarks ${DRIFT_OWL_PRECOMPILED_JUCE_HEADERS} <benchmark/benchmark.h>)

# Renders a fixed, seeded programme through the processor and compares it with an earlier
# rendering: speed work checks with it that the output changed by rounding at most.
add_executable(drift_owl_golden "${CMAKE_SOURCE_DIR}/tests/benchmarks/golden/GoldenRender.cpp"
                                "${CMAKE_SOURCE_DIR}/tests/support/ProcessorHarness.cpp")
target_include_directories(drift_owl_golden PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(drift_owl_golden PRIVATE drift_owl_shared)

# A processor without AVX runs the engine's four-lane code where this one runs its eight-lane
# kernels (dsp/WideVectors.h): rendered on an emulated processor of that kind, the output must
# be this machine's, bit for bit, and the emulator stops the program at the first AVX
# instruction it meets. (Not in the sanitizer builds, which leave the renderer out.)
find_program(DRIFT_OWL_QEMU_X86_64 qemu-x86_64)
if(DRIFT_OWL_QEMU_X86_64 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
   AND NOT CMAKE_CROSSCOMPILING AND NOT DRIFT_OWL_SANITIZE)
    add_test(NAME Golden.TheSameOutputOnAProcessorWithoutAvx
             COMMAND "${CMAKE_COMMAND}" "-Dqemu=${DRIFT_OWL_QEMU_X86_64}" "-Dgolden=$<TARGET_FILE:drift_owl_golden>"
                     "-Dfolder=${CMAKE_BINARY_DIR}/test-data/golden-without-avx"
                     -P "${CMAKE_SOURCE_DIR}/tests/benchmarks/golden/WithoutAvx.cmake")
endif()

# The CPU time and memory of creating and preparing instances in a fresh process, no editor.
add_executable(drift_owl_instance_cost "${CMAKE_SOURCE_DIR}/tests/benchmarks/instances/InstanceCost.cpp")
target_include_directories(drift_owl_instance_cost PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(drift_owl_instance_cost PRIVATE drift_owl_shared)

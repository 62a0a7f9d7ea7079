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

# The CPU time and memory of creating and preparing instances in a fresh process, no editor.
add_executable(drift_owl_instance_cost "${CMAKE_SOURCE_DIR}/tests/benchmarks/instances/InstanceCost.cpp")
target_include_directories(drift_owl_instance_cost PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(drift_owl_instance_cost PRIVATE drift_owl_shared)

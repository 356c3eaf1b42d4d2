# The benchmark program (scripts/bench.sh builds it in build-bench, RelWithDebInfo, and runs it inside a
# private network namespace). It drives the real processor against the simulated unit.
option(VELMORA_BENCHMARKS "Build the benchmark program" ON)

if(VELMORA_BENCHMARKS)
    add_executable(VelmoraBenchmarks
        "${CMAKE_SOURCE_DIR}/benchmarks/VelmoraBenchmarks.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/TestEnvironment.cpp"
        ${VELMORA_SIMULATED_UNIT_SOURCES})
    velmora_use_shared_code(VelmoraBenchmarks)
    set_target_properties(VelmoraBenchmarks PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

# The benchmark program (scripts/bench.sh builds it in build-bench, RelWithDebInfo, and runs it inside a
# private network namespace). It drives the real processor against the simulated unit.
option(VELMORA_BENCHMARKS "Build the benchmark program" ON)

if(VELMORA_BENCHMARKS AND NOT VELMORA_FUZZ)
    add_executable(VelmoraBenchmarks
        "${CMAKE_SOURCE_DIR}/benchmarks/VelmoraBenchmarks.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/MessagePump.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/SimulatedDiscoveryResponder.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/SimulatedHttpServer.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/SimulatedReportSender.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/TestEnvironment.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/TestNetwork.cpp")
    target_include_directories(VelmoraBenchmarks PRIVATE
        $<TARGET_PROPERTY:VelmoraV2,INCLUDE_DIRECTORIES>
        "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(VelmoraBenchmarks PRIVATE $<TARGET_PROPERTY:VelmoraV2,COMPILE_DEFINITIONS>)
    target_link_libraries(VelmoraBenchmarks PRIVATE VelmoraV2)
    set_target_properties(VelmoraBenchmarks PROPERTIES EXCLUDE_FROM_ALL TRUE)
endif()

# velmora_use_shared_code(target): a program of the project's own (tests, simulated unit,
# benchmark, fuzz targets) built on the plug-in's shared code, with the test helpers in reach.
function(velmora_use_shared_code target)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:VelmoraV2,INCLUDE_DIRECTORIES>
        "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:VelmoraV2,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE VelmoraV2)
endfunction()

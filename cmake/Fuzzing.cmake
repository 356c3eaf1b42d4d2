# libFuzzer targets for every reader of outside input (clang only, own build folder):
#   cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON
# The whole build gets the fuzzer's coverage hooks and ASan + UBSan, so the shared code library
# the targets link is instrumented too. Only the fuzz targets are meant to be built here.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang (libFuzzer)")
endif()
if(NOT VELMORA_SANITIZER STREQUAL "")
    message(FATAL_ERROR "VELMORA_FUZZ brings its own sanitizers; leave VELMORA_SANITIZER empty")
endif()

# JUCE copies zero bytes from a null pointer in places (memcpy with size 0); not ours to mend.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=nonnull-attribute
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

set(VELMORA_FUZZ_TARGETS
    FuzzReportSplit
    FuzzDeviceJson
    FuzzDinfoPage
    FuzzInfoPage
    FuzzDiscoveryReply
    FuzzHostChunk
    FuzzPresetFile)

foreach(target IN LISTS VELMORA_FUZZ_TARGETS)
    add_executable(${target}
        "${CMAKE_SOURCE_DIR}/tests/fuzz/${target}.cpp"
        "${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzProcess.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/TestEnvironment.cpp")
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:VelmoraV2,INCLUDE_DIRECTORIES>
        "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:VelmoraV2,COMPILE_DEFINITIONS>)
    target_link_libraries(${target} PRIVATE VelmoraV2)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()

add_custom_target(VelmoraFuzzers DEPENDS ${VELMORA_FUZZ_TARGETS})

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

# libFuzzer's own advice for its targets: a little optimisation and line tables, which is also a
# quarter less build time than the usual release-with-debug-info flags.
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")

# JUCE copies zero bytes from a null pointer in places (memcpy with size 0); not ours to mend.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=nonnull-attribute
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# One target per tests/fuzz/Fuzz<Reader>.cpp; FuzzProcess.cpp is their shared set-up.
file(GLOB VELMORA_FUZZ_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/fuzz/Fuzz*.cpp")
list(FILTER VELMORA_FUZZ_SOURCES EXCLUDE REGEX "FuzzProcess\\.cpp$")
set(VELMORA_FUZZ_TARGETS)
foreach(source IN LISTS VELMORA_FUZZ_SOURCES)
    get_filename_component(target "${source}" NAME_WE)
    list(APPEND VELMORA_FUZZ_TARGETS ${target})
endforeach()

foreach(target IN LISTS VELMORA_FUZZ_TARGETS)
    add_executable(${target}
        "${CMAKE_SOURCE_DIR}/tests/fuzz/${target}.cpp"
        "${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzProcess.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/MessagePump.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/TestEnvironment.cpp")
    velmora_use_shared_code(${target})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()

add_custom_target(VelmoraFuzzers DEPENDS ${VELMORA_FUZZ_TARGETS})

# VELMORA_SANITIZER: "" (none), "address" (ASan + UBSan) or "thread" (TSan).
set(VELMORA_SANITIZER "" CACHE STRING "Sanitizer build: address or thread")

if(VELMORA_SANITIZER STREQUAL "address")
    # JUCE copies zero bytes from a null pointer in places (memcpy with size 0); not ours to mend.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=nonnull-attribute -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VELMORA_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    # With clang, the framework's graphics module (software renderer, image decoding) is left
    # uninstrumented: it works on pixels on the message thread alone, and instrumented it took
    # most of the suite's time. Atomics are instrumented everywhere all the same, so what
    # synchronises through them stays seen. The list's older option name is the one whose file
    # ccache reads, so a changed list is compiled anew.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(
            "-fsanitize-blacklist=${CMAKE_SOURCE_DIR}/tests/tsan-uninstrumented.txt")
    endif()
elseif(NOT VELMORA_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown VELMORA_SANITIZER '${VELMORA_SANITIZER}'")
endif()

# Sanitizer builds run the tests several times slower, a panel's first paint most of all: the
# tests' bounds on what they wait for grow by this much.
if(VELMORA_SANITIZER STREQUAL "")
    set(VELMORA_TEST_TIME_SCALE 1)
else()
    set(VELMORA_TEST_TIME_SCALE 3)
endif()
math(EXPR VELMORA_TEST_TIMEOUT "120 * ${VELMORA_TEST_TIME_SCALE}")

# Sanitizer builds stay Debug builds (the framework's assertions and leak checks on), but are
# optimised a little and keep line tables only: reports still name file and line, the suite runs
# faster and the build takes less time. The framework's recommended debug flags come after ours
# on every command line, so they are the ones changed. Call after find_package(JUCE).
function(velmora_tune_framework_flags_for_sanitizers)
    if(NOT VELMORA_SANITIZER STREQUAL "")
        set_property(TARGET juce_recommended_config_flags PROPERTY INTERFACE_COMPILE_OPTIONS
                     $<$<CONFIG:Debug>:-g1 -O1> $<$<CONFIG:Release>:-O3>)
    endif()
endfunction()

# Under clang's ThreadSanitizer the plug-in libraries take the sanitizer's entry points from the
# instrumented host that loads them: clang links its runtime into programs only.
function(velmora_let_plugins_take_the_sanitizer_runtime_from_the_host)
    if(NOT (VELMORA_SANITIZER STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
        return()
    endif()
    foreach(plugin IN LISTS ARGN)
        if(TARGET ${plugin})
            get_target_property(link_options ${plugin} LINK_OPTIONS)
            list(REMOVE_ITEM link_options "-Wl,--no-undefined")
            set_property(TARGET ${plugin} PROPERTY LINK_OPTIONS ${link_options})
        endif()
    endforeach()
endfunction()

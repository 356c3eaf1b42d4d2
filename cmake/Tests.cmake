# GoogleTest binaries that link the plug-in's shared code. Every test runs in its own process
# (gtest_discover_tests), and each process moves itself into a fresh network namespace.
find_package(GTest REQUIRED)
# The desktop tests run an X server of their own with a window manager, ask it what shows and
# move its mouse and keyboard (XTest).
find_package(X11 REQUIRED)
include(GoogleTest)
enable_testing()

file(GLOB VELMORA_TEST_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/helpers/*.cpp")

# A locale that writes a decimal comma, for the tests of what the unit and the files receive in a
# host that takes the user's locale. Compiled into the build, since a fresh system has none.
set(VELMORA_TEST_LOCALE_DIR "${CMAKE_BINARY_DIR}/locales")
set(test_locale "${VELMORA_TEST_LOCALE_DIR}/de_DE.UTF-8")
find_program(VELMORA_LOCALEDEF localedef REQUIRED)
add_custom_command(
    OUTPUT "${test_locale}/LC_NUMERIC"
    COMMAND "${CMAKE_COMMAND}" -DLOCALEDEF=${VELMORA_LOCALEDEF} -DSOURCE=de_DE -DCHARMAP=UTF-8
            -DOUTPUT=${test_locale} -P "${CMAKE_SOURCE_DIR}/cmake/CompileLocale.cmake"
    DEPENDS "${CMAKE_SOURCE_DIR}/cmake/CompileLocale.cmake"
    COMMENT "Compiling the de_DE.UTF-8 locale for the tests"
    VERBATIM)
add_custom_target(VelmoraTestLocale DEPENDS "${test_locale}/LC_NUMERIC")

add_executable(VelmoraTests ${VELMORA_TEST_SOURCES})
velmora_use_shared_code(VelmoraTests)
target_compile_definitions(VelmoraTests PRIVATE
    VELMORA_TEST_TIME_SCALE=${VELMORA_TEST_TIME_SCALE}
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELMORA_TEST_LOCALE_DIR="${VELMORA_TEST_LOCALE_DIR}")
add_dependencies(VelmoraTests VelmoraTestLocale)
# The skin generator's layout of the panel art, held against the editor's by a test.
target_include_directories(VelmoraTests PRIVATE "${CMAKE_SOURCE_DIR}/resources/generator")
target_link_libraries(VelmoraTests PRIVATE GTest::gtest X11::X11 X11::Xtst)
# The standalone program, run by the desktop tests as a user starts it.
if(TARGET VelmoraV2_Standalone)
    target_compile_definitions(VelmoraTests PRIVATE
        VELMORA_STANDALONE="$<TARGET_FILE:VelmoraV2_Standalone>")
    add_dependencies(VelmoraTests VelmoraV2_Standalone)
endif()

gtest_discover_tests(VelmoraTests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${VELMORA_TEST_TIMEOUT})

# The simulated unit as a program of its own, for trying the plug-in without the hardware
# (scripts/demo.sh).
set(VELMORA_SIMULATED_UNIT_SOURCES
    "${CMAKE_SOURCE_DIR}/tests/helpers/SimulatedUnit.cpp"
    "${CMAKE_SOURCE_DIR}/tests/helpers/SimulatedHttpServer.cpp"
    "${CMAKE_SOURCE_DIR}/tests/helpers/SimulatedDiscoveryResponder.cpp"
    "${CMAKE_SOURCE_DIR}/tests/helpers/SimulatedReportSender.cpp"
    "${CMAKE_SOURCE_DIR}/tests/helpers/MessagePump.cpp"
    "${CMAKE_SOURCE_DIR}/tests/helpers/TestNetwork.cpp"
    "${CMAKE_SOURCE_DIR}/tests/helpers/ConnectionAttemptWatch.cpp")

add_executable(VelmoraSimulatedUnit
    "${CMAKE_SOURCE_DIR}/tests/tools/SimulatedUnitMain.cpp"
    "${CMAKE_SOURCE_DIR}/tests/helpers/TestEnvironment.cpp"
    ${VELMORA_SIMULATED_UNIT_SOURCES})
velmora_use_shared_code(VelmoraSimulatedUnit)

# A host's view of the built VST3 bundle, through JUCE's own VST3 hosting, and of the VST2 library
# through its entry point. It needs JUCE compiled with hosting switched on, so it builds its own
# copy of the modules it uses. Under a sanitizer the plug-ins and the host are all instrumented,
# so a fault on either side of the plug-in boundary shows.
if(TARGET VelmoraV2_VST3)
    juce_add_console_app(VelmoraHostTests PRODUCT_NAME "VelmoraHostTests")
    target_sources(VelmoraHostTests PRIVATE
        "${CMAKE_SOURCE_DIR}/tests/host/VST3HostTests.cpp"
        "${CMAKE_SOURCE_DIR}/tests/main.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/TestEnvironment.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/CommaLocale.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/TestDesktop.cpp"
        "${CMAKE_SOURCE_DIR}/tests/helpers/UnitOnATestNetwork.cpp"
        # The simulated unit, so the hosted plug-in has a unit to follow.
        ${VELMORA_SIMULATED_UNIT_SOURCES}
        "${CMAKE_SOURCE_DIR}/platform/UdpSocket.cpp"
        "${CMAKE_SOURCE_DIR}/platform/Ipv4Address.cpp")
    target_include_directories(VelmoraHostTests PRIVATE
        "${CMAKE_SOURCE_DIR}/tests"
        "${CMAKE_SOURCE_DIR}/platform")
    target_compile_definitions(VelmoraHostTests PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        VELMORA_TEST_TIME_SCALE=${VELMORA_TEST_TIME_SCALE}
        VELMORA_VST3_BUNDLE="$<TARGET_FILE_DIR:VelmoraV2_VST3>/../.."
        VELMORA_TEST_LOCALE_DIR="${VELMORA_TEST_LOCALE_DIR}")
    target_link_libraries(VelmoraHostTests PRIVATE
        juce::juce_audio_processors
        juce::juce_gui_basics
        juce::juce_recommended_config_flags
        GTest::gtest
        X11::X11
        X11::Xtst)
    add_dependencies(VelmoraHostTests VelmoraV2_VST3 VelmoraTestLocale)

    # The VST2 library as a VST2 host reads it through its entry point.
    if(TARGET VelmoraV2_VST)
        set(vst2_test "${CMAKE_SOURCE_DIR}/tests/host/VST2EntryPointTests.cpp")
        target_sources(VelmoraHostTests PRIVATE "${vst2_test}")
        # The header's #warning lines are notes to its own authors.
        set_source_files_properties("${vst2_test}" PROPERTIES COMPILE_OPTIONS -Wno-cpp)
        target_include_directories(VelmoraHostTests PRIVATE "${FST_INCLUDE_DIR}")
        target_compile_definitions(VelmoraHostTests PRIVATE
            VELMORA_VST2_LIBRARY="$<TARGET_FILE:VelmoraV2_VST>")
        target_link_libraries(VelmoraHostTests PRIVATE ${CMAKE_DL_LIBS})
        add_dependencies(VelmoraHostTests VelmoraV2_VST)
    endif()
    gtest_discover_tests(VelmoraHostTests DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT ${VELMORA_TEST_TIMEOUT})
endif()

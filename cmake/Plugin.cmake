# The plug-in's shared code (static library "VelmoraV2") and its formats. The test binaries link
# the same shared code, so every class compiles once per build.
set(VELMORA_FORMATS Standalone VST3 VST CACHE STRING "Plug-in formats to build")

juce_add_plugin(VelmoraV2
    PRODUCT_NAME "VelmoraV2"
    COMPANY_NAME "Vorlund"
    ICON_BIG "${CMAKE_SOURCE_DIR}/resources/icon_big.png"
    ICON_SMALL "${CMAKE_SOURCE_DIR}/resources/icon_small.png"
    VERSION 2.0.0
    PLUGIN_MANUFACTURER_CODE Manu
    PLUGIN_CODE VmzV
    FORMATS ${VELMORA_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx
    VST2_CATEGORY kPlugCategEffect
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE VELMORA_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/source/*.cpp"
    "${CMAKE_SOURCE_DIR}/modules/*.cpp"
    "${CMAKE_SOURCE_DIR}/platform/*.cpp")
# The standalone program's application goes into that program alone.
set(VELMORA_STANDALONE_APPLICATION "${CMAKE_SOURCE_DIR}/source/standalone/StandaloneApplication.cpp")
list(REMOVE_ITEM VELMORA_SOURCES "${VELMORA_STANDALONE_APPLICATION}")
target_sources(VelmoraV2 PRIVATE ${VELMORA_SOURCES})
if(TARGET VelmoraV2_Standalone)
    target_sources(VelmoraV2_Standalone PRIVATE "${VELMORA_STANDALONE_APPLICATION}")
endif()

target_include_directories(VelmoraV2 PUBLIC
    "${CMAKE_SOURCE_DIR}/source"
    "${CMAKE_SOURCE_DIR}/modules"
    "${CMAKE_SOURCE_DIR}/platform")

# The event log names a source file by the part of its path after the last backslash, which on
# this platform is the whole text: give each file its path below "modules" ("vlw_tcp_ip/TcpIp.cpp")
# or its bare name, so no build path ends up in a log line.
foreach(file IN LISTS VELMORA_SOURCES)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}/modules" "${file}")
    if(relative MATCHES "^\\.\\.")
        get_filename_component(relative "${file}" NAME)
    endif()
    set_source_files_properties("${file}" PROPERTIES COMPILE_DEFINITIONS "VLW_SOURCE_PATH=\"${relative}\"")
endforeach()

if(EXISTS "${CMAKE_SOURCE_DIR}/resources/CMakeLists.txt")
    add_subdirectory(resources)
endif()

target_compile_definitions(VelmoraV2 PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_JACK=0
    # The standalone program has a window of its own (source/standalone).
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
    # Tests pump the message loop with runDispatchLoopUntil; the product opens no modal loop.
    JUCE_MODAL_LOOPS_PERMITTED=1)

target_link_libraries(VelmoraV2
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_gui_basics
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_lto_flags
        juce::juce_recommended_warning_flags)

velmora_let_plugins_take_the_sanitizer_runtime_from_the_host(VelmoraV2_VST3 VelmoraV2_VST)

/*
 * Declares one juce::Identifier for each key of the shared state tree, so code reads and writes
 * the tree through these constants rather than through string literals, and a misspelt constant
 * name fails to compile instead of quietly creating a new property.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The names of every property and child tree of the shared state. Each source file that
// includes this header gets its own copies; juce::Identifier compares by pooled string, so
// copies from different files are equal.
namespace VLW
{
// clang-format off
static const juce::Identifier PORT { "PORT" };
// The text in braces, not the C++ name, is the key the tree stores and compares. Two constants
// with the same text would address the same property, and changing a text changes the key itself.
static const juce::Identifier METER_IMAGE_INDEX { "METER_IMAGE_INDEX" };
static const juce::Identifier NUM_METER_IMAGES { "NUM_METER_IMAGES" };
static const juce::Identifier KNOB_RESOLUTION { "KNOB_RESOLUTION" };
// Unlike its neighbours, this key's text is not its constant name: the tree holds it as
// "KnobResolution". A lookup by the string "KNOB_RESOLUTION_SETTING" therefore finds nothing, and
// the key stays distinct from KNOB_RESOLUTION above.
static const juce::Identifier KNOB_RESOLUTION_SETTING { "KnobResolution" };
static const juce::Identifier BRIGHTNESS_SCREEN_LED { "BRIGHTNESS_SCREEN_LED" };
static const juce::Identifier BALANCE { "BALANCE" };
static const juce::Identifier LIMIT_FPS { "LIMIT_FPS" };
static const juce::Identifier PLUGIN_SIZE { "PLUGIN_SIZE" };
static const juce::Identifier DUAL_MONO { "DUAL_MONO" };
static const juce::Identifier PROTOOLS_IGNORE { "PROTOOLS_IGNORE" };
// TCP_QUIT and TCP_EXIT, like BROADCAST and BROADCAST_DOWN below, are separate properties that
// differ only in part of their names. Picking the wrong one reads or writes a different property.
static const juce::Identifier TCP_QUIT { "TCP_QUIT" };
static const juce::Identifier TCP_EXIT { "TCP_EXIT" };
static const juce::Identifier SLAVE_CONNECTED_IP { "SLAVE_CONNECTED_IP" };
static const juce::Identifier BROADCAST { "BROADCAST" };
static const juce::Identifier BROADCAST_DOWN { "BROADCAST_DOWN" };
static const juce::Identifier DEVICE_NAME { "DEVICE_NAME" };
static const juce::Identifier DEVICE_FINDER { "DEVICE_FINDER" };
static const juce::Identifier DEVICE_PORT { "DEVICE_PORT" };
static const juce::Identifier DEVICE_IP { "DEVICE_IP" };
static const juce::Identifier DEVICE_IP_LIST { "DEVICE_IP_LIST" };
static const juce::Identifier DEVICE_COUNT { "DEVICE_COUNT" };
static const juce::Identifier DEVICE_CHECKER { "DEVICE_CHECKER" };
static const juce::Identifier DEVICE_FINDER_RESULT { "DEVICE_FINDER_RESULT" };
static const juce::Identifier DEVICE_FINDER_SEARCHING { "DEVICE_FINDER_SEARCHING" };
static const juce::Identifier DEVICE_VLW_TYPE { "DEVICE_VLW_TYPE" };
static const juce::Identifier DNAME_ARRAY { "DNAME_ARRAY" };
static const juce::Identifier DNAME_ITEM { "DNAME_ITEM" };
static const juce::Identifier CONNECTION { "CONNECTION" };
static const juce::Identifier EXIT_LOAD_AND_SAFE { "EXIT_LOAD_AND_SAFE" };
static const juce::Identifier SERVER { "SERVER" };
static const juce::Identifier SLAVE_INDEX { "SLAVE_INDEX" };
static const juce::Identifier IMAGE_PATH { "IMAGE_PATH" };
static const juce::Identifier APPDATA_PATH { "APPDATA_PATH" };
static const juce::Identifier IP_LOADED { "IP_LOADED" };
static const juce::Identifier KONNEKTOR_SKALE { "KONNEKTOR_SKALE" };
static const juce::Identifier IMAGE_LEVEL { "IMAGE_LEVEL" };
static const juce::Identifier IMAGE_STATE { "IMAGE_STATE" };
static const juce::Identifier PLUGIN_HEIGHT { "PLUGIN_HEIGHT" };
static const juce::Identifier PLUGIN_WIDTH { "PLUGIN_WIDTH" };
static const juce::Identifier BACKGROUND_COLOUR { "BACKGROUND_COLOUR" };
static const juce::Identifier FRAME_COLOUR { "FRAME_COLOUR" };
static const juce::Identifier SERIAL { "SERIAL" };
static const juce::Identifier SERIAL_ARRAY { "SERIAL_ARRAY" };
static const juce::Identifier SERIAL_ARRAY_ITEM { "SERIAL_ARRAY_ITEM" };
static const juce::Identifier SERIAL_ALERT_WRONG_SERIAL { "SERIAL_ALERT_WRONG_SERIAL" };
static const juce::Identifier TOGGLE_KONNEKTOR_SKALE { "TOGGLE_KONNEKTOR_SKALE" };
static const juce::Identifier KNOB_SOLUTION_TOGGLE { "KNOB_SOLUTION_TOGGLE" };
static const juce::Identifier IN_SEND_SEQUENCE { "IN_SEND_SEQUENCE" };
static const juce::Identifier SEARCHING_DEVICE_NUMBER { "SEARCHING_DEVICE_NUMBER" };
static const juce::Identifier PLUGIN_COUNT { "PLUGIN_COUNT" };
static const juce::Identifier BYPASS { "BYPASS" };
static const juce::Identifier AUTOGAIN { "AUTOGAIN" };
static const juce::Identifier MANUAL_OVERRIDE { "MANUAL_OVERRIDE" };
static const juce::Identifier INITIALIZED { "INITIALIZED" };
static const juce::Identifier COMP { "COMP" };
// This key's text is the bare digit string "22", not its constant name, so lookups must use this
// constant or that exact string.
static const juce::Identifier ID_22 { "22" };
static const juce::Identifier PLUGIN_INIT { "PLUGIN_INIT" };
static const juce::Identifier MOUSE_DRAG { "MOUSE_DRAG" };
static const juce::Identifier UDP_CONNECTED { "UDP_CONNECTED" };
static const juce::Identifier UDP_JSON_DATA { "UDP_JSON_DATA" };
static const juce::Identifier UDP_CONNECTION_REASON { "UDP_CONNECTION_REASON" };
static const juce::Identifier UDP_JSON_DATA_KNOBS { "UDP_JSON_DATA_KNOBS" };
static const juce::Identifier UDP_JSON_DATA_COMP { "UDP_JSON_DATA_COMP" };
// This is a property separate from PORT and DEVICE_PORT, so setting one of them leaves the other
// two as they were.
static const juce::Identifier HTTP_PORT { "HTTP_PORT" };
// clang-format on
} // namespace VLW

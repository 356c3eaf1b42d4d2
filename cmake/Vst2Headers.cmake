# JUCE's VST2 wrapper includes pluginterfaces/vst2.x/aeffect(x).h. Debian's fst-dev provides
# a compatible interface under pluginterfaces/fst/; forward to it from a generated folder.
find_path(FST_INCLUDE_DIR pluginterfaces/fst/aeffectx.h)
if(NOT FST_INCLUDE_DIR)
    message(FATAL_ERROR "fst-dev headers not found (apt-get install fst-dev)")
endif()

set(VELMORA_VST2_DIR "${CMAKE_BINARY_DIR}/vst2-forwarding")
foreach(header aeffect.h aeffectx.h)
    file(WRITE "${VELMORA_VST2_DIR}/pluginterfaces/vst2.x/${header}"
         "#pragma once\n#include <pluginterfaces/fst/${header}>\n")
endforeach()
juce_set_vst2_sdk_path("${VELMORA_VST2_DIR}")

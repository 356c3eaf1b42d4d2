// A preset file of any content, loaded by the preset service.
#include "FuzzProcess.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& processor = VLW::Fuzz::processor();
    auto& presets = *processor.presetManager;

    const auto file = presets.getPresetFolder().getChildFile ("fuzz.fxb");
    if (! file.replaceWithData (data, size))
        return 0;

    presets.loadPreset ("fuzz");
    VLW::Fuzz::requireValidState (processor, false);
    VLW::Fuzz::require (processor.apvts.state.hasType ("VMZ"), "the state tree lost its type");
    return 0;
}

#include "FuzzProcess.h"
#include "helpers/TestEnvironment.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace VLW::Fuzz
{
namespace
{
constexpr int startUpWaitMs = 20000;

bool isWithin (double value, double low, double high)
{
    return std::isfinite (value) && value >= low && value <= high;
}
} // namespace

PluginProcessor& processor()
{
    static auto* instance = []
    {
        auto* created = new PluginProcessor();
        const auto end = juce::Time::getMillisecondCounter() + startUpWaitMs;
        while (created->reconnectRunning.load() && juce::Time::getMillisecondCounter() < end)
            pumpMessages (20);
        return created;
    }();
    return *instance;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void require (bool condition, const char* what)
{
    if (condition)
        return;

    std::fprintf (stderr, "Invalid result: %s\n", what);
    std::abort();
}

void requireValidState (PluginProcessor& p, bool checkTree)
{
    for (auto* parameter : p.getParameters())
    {
        const auto normalised = parameter->getValue();
        require (isWithin (normalised, 0.0, 1.0), "a parameter's normalised value is out of range");

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            const auto value = ranged->convertFrom0to1 (normalised);
            require (isWithin (value, range.start, range.end), "a parameter is out of range");

            if (! checkTree)
                continue;

            const auto node = p.apvts.state.getChildWithProperty ("id", ranged->getParameterID());
            require (node.isValid(), "a parameter has no node in the state tree");
            require (isWithin ((double) node["value"], range.start, range.end),
                     "a parameter's tree value is out of range");
        }
    }
}

juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
}
} // namespace VLW::Fuzz

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VLW::Test::TestEnvironment::enter();
    new juce::ScopedJuceInitialiser_GUI(); // lives as long as the process
    return 0;
}

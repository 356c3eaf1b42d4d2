/*
 * Shared helpers for the fuzz targets: one processor kept for the whole process, a check that
 * aborts on a failed condition, a walk over every parameter's value, and the receiver's
 * byte-to-text conversion. LLVMFuzzerInitialize runs before any input, entering the test
 * environment and making a JUCE GUI initialiser that is never deleted. processor() is built on the
 * first call after that, so every target shares the same processor and whatever state earlier
 * inputs left in it.
 */
#include "FuzzProcess.h"
#include "helpers/MessagePump.h"
#include "helpers/TestEnvironment.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace VLW::Fuzz
{
namespace
{
// How long the first processor() call pumps messages waiting for the start-up reconnect to end;
// after 20 s it returns the processor either way.
constexpr int startUpWaitMs = 20000;

bool isWithin (double value, double low, double high)
{
    // The isfinite test rejects NaN and infinities before the range comparison.
    return std::isfinite (value) && value >= low && value <= high;
}
} // namespace

PluginProcessor& processor()
{
    // The lambda runs once on the first call; the pointer is never deleted, so the processor
    // outlives static destruction.
    static auto* instance = [] {
        auto* created = new PluginProcessor();
        Test::pumpUntil ([created] { return ! created->reconnectRunning.load(); }, startUpWaitMs);
        return created;
    }();
    return *instance;
}

void require (bool condition, const juce::String& what)
{
    if (condition)
        return;

    std::fprintf (stderr, "Invalid result: %s\n", what.toRawUTF8());
    // abort rather than a return, so libFuzzer records a crash and keeps the input.
    std::abort();
}

void requireValidState (PluginProcessor& p, bool checkTree)
{
    for (auto* parameter : p.getParameters())
    {
        const auto normalised = parameter->getValue();
        const auto id = parameter->getName (20) + " " + juce::String (normalised);
        require (isWithin (normalised, 0.0, 1.0), "normalised value out of range: " + id);

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            // Maps the normalised 0..1 value back into the parameter's own range.
            const auto value = ranged->convertFrom0to1 (normalised);
            require (isWithin (value, range.start, range.end), "value out of range: " + id);

            if (! checkTree)
                continue;

            // The tree node is found by its "id" property matching the parameter ID.
            const auto node = p.apvts.state.getChildWithProperty ("id", ranged->getParameterID());
            require (node.isValid(), "a parameter has no node in the state tree");
            require (isWithin ((double) node["value"], range.start, range.end),
                     "tree value out of range: " + id + " " + node["value"].toString());
        }
    }
}

juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    // As the receiver makes report texts: a String holding broken UTF-8 is never made by the
    // product, and the framework's text walking is not safe on one.
    std::vector<char> bytes (data, data + size);
    // The terminating zero lets textFromBytes, which takes only a pointer, stop at the end of the
    // data or at an earlier zero byte.
    bytes.push_back (0);
    return UDPReceiver::textFromBytes (bytes.data());
}
} // namespace VLW::Fuzz

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    VLW::Test::TestEnvironment::enter();
    new juce::ScopedJuceInitialiser_GUI(); // lives as long as the process
    return 0;
}

/*
 * Tests how PluginProcessor::applyDeviceJson limits the numbers in a unit report. The fixture
 * creates a processor, waits up to 10000 for its reconnect work to stop, and clears the unit
 * address. Each test then applies JSON directly and reads the parameters back, either normalised
 * or raw.
 */
#include "Identifiers.h"
#include "processor/PluginProcessor.h"
#include "helpers/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
// A quiet processor with no unit address: reports for the address "" are its unit's.
class UnitReportLimitsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<VLW::PluginProcessor>();
        // Later writes to the tree could race with the reconnect work, so the fixture waits for it
        // to finish first.
        ASSERT_TRUE (
            VLW::Test::pumpUntil ([this] { return ! processor->reconnectRunning.load(); }, 10000));
        processor->apvts.state.setProperty (VLW::DEVICE_IP, juce::String(), nullptr);
    }

    float normalised (const char* id) { return processor->apvts.getParameter (id)->getValue(); }
    float value (const char* id) { return processor->apvts.getRawParameterValue (id)->load(); }
    void apply (const juce::String& json) { processor->applyDeviceJson (json, {}); }

    std::unique_ptr<VLW::PluginProcessor> processor;
};
} // namespace

TEST_F (UnitReportLimitsTest, BypassNumberOutsideZeroToOneIsLimitedToIt)
{
    apply (R"({"knobs": [[2, 0, 0, 0, 1]]})");
    EXPECT_EQ (normalised ("0"), 1.0f);

    apply (R"({"knobs": [[-3, 0, 0, 0, 1]]})");
    EXPECT_EQ (normalised ("0"), 0.0f);
}

TEST_F (UnitReportLimitsTest, ReportWithAnIntegerTooLongForTheReaderIsIgnored)
{
    struct Case
    {
        const char* number;
        bool applied;
        float expected;
    };

    // A case that is not applied leaves the value at 7, which the first apply sets; numbers that
    // can be read are limited to the 0–255 range, so 123456789012345678 gives 255.
    const Case cases[] = {
        { "1234567890123456789012", false, 0.0f },
        { "-99999999999999999999.5", false, 0.0f },
        { "123456789012345678", true, 255.0f },
        { "12.1234567890123456789", true, 12.12f },
        { "1e2", true, 100.0f },
        { "1e3333333333", false, 0.0f },
        { "1e-33", true, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.number);
        // Sets knob 1 to 7 first so that an ignored report can be told apart from one applied as
        // 0.
        apply (R"({"knobs": [[0, 0, 0, 0, 0], [7, 0, 0, 0, 1]]})");
        apply (juce::String (R"({"knobs": [[0, 0, 0, 0, 0], [)") + c.number + R"(, 0, 0, 0, 1]]})");
        EXPECT_NEAR (value ("1"), c.applied ? c.expected : 7.0f, 1.0e-3f);
    }
}

#include "helpers/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Listing the tests (CTest's discovery) needs neither a private network nor a display.
    if (! testing::GTEST_FLAG (list_tests))
        VLW::Test::TestEnvironment::enter();

    const juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    juce::DeletedAtShutdown::deleteAll();
    return result;
}

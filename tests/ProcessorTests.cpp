#include "PluginProcessor.h"
#include <gtest/gtest.h>
TEST (Processor, Placeholder) { EXPECT_TRUE (true); }

// SPDX-License-Identifier: GPL-3.0-or-later
// One JUCE initialisation for the whole test run, so components, images and fonts work headless.

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

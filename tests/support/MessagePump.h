#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own dispatcher of one message of the Linux message queue (what runDispatchLoop calls).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop of the test's main thread for about `milliseconds`, so timers and async callbacks fire.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

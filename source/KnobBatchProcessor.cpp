#include "KnobBatchProcessor.h"

KnobBatchProcessor::KnobBatchProcessor()
{
    startTimer (5);
}

KnobBatchProcessor::~KnobBatchProcessor()
{
    stopTimer();
    sendPool.removeAllJobs (true, 100);
}

void KnobBatchProcessor::queueValue (const juce::String& parameterId, const juce::String& valueText,
                                     const juce::String& ip, int port)
{
    const juce::ScopedLock sl (lock);
    pendingValues.set (parameterId, valueText);
    deviceIp = ip;
    httpPort = port;
}

juce::String KnobBatchProcessor::buildAddress() const
{
    const juce::ScopedLock sl (lock);

    // The map iterates slot by slot; the IDs "0" to "7" hash into ascending slots.
    juce::StringArray pairs;
    for (juce::HashMap<juce::String, juce::String>::Iterator i (pendingValues); i.next();)
        pairs.add (i.getKey() + "/" + i.getValue());

    return "http://" + deviceIp + ":" + juce::String (httpPort) + "/knob?"
           + pairs.joinIntoString ("/");
}

void KnobBatchProcessor::timerCallback()
{
    juce::String address;
    {
        // The audio thread waits on this lock: map work only.
        const juce::ScopedLock sl (lock);
        if (pendingValues.size() == 0)
            return;

        address = buildAddress();
        pendingValues.clear();
    }

    sendPool.addJob ([address] { sendRequest (address); });
}

void KnobBatchProcessor::sendRequest (const juce::String& address)
{
    // The address goes out verbatim: the pairs after "?" are neither split nor escaped. The
    // answer and its status are of no interest.
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withHttpRequestCmd ("GET")
                             .withConnectionTimeoutMs (100)
                             .withNumRedirectsToFollow (0);

    juce::URL::createWithoutParsing (address).createInputStream (options).reset();
}

/*
 * Declares the plug-in processor, which listens to its own parameters, to a juce::Value and to its
 * state tree, and also runs a timer. Its device objects are held in unique_ptrs that start out
 * empty, and several members are public so that other classes can reach them directly.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ButtonInfo.h"
#include "DeviceInfo.h"
#include "KnobBatchProcessor.h"
#include "KnobInfo.h"
#include "KnobSendGate.h"
#include "StateAccess.h"
#include "UDPReceiver.h"
#include "vlw_broadcast/Broadcast.h"
#include "vlw_device_finder/DeviceFinder.h"
#include "vlw_tcp_ip/TcpIp.h"

namespace VLW
{
// The remote control's hub: eight host parameters mirroring the unit's controls, the shared
// state tree, and every object that talks to the unit. Audio passes through untouched.
class PluginProcessor : public juce::AudioProcessor,
                        public juce::Timer,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::Value::Listener,
                        public juce::ValueTree::Listener
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    // The plug-in name and the name of its single program are the same fixed text.
    const juce::String getName() const override { return "VelmoraV2"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    // The host sees exactly one program, so setCurrentProgram and changeProgramName ignore their
    // arguments.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "VelmoraV2"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void valueChanged (juce::Value&) override {}
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    // This is static so that it can build the layout for apvts in a member initialiser, before the
    // processor is fully constructed.
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // The knob record at index, or nullptr when out of range.
    const KnobInfo* getKnobInfo (int index) const;

    // The parameter-change text sent to the unit: general notation, at most six significant
    // digits, no trailing zeros ("127.5", "255", "12.34").
    static juce::String formatKnobValue (double value);

    juce::AudioProcessorValueTreeState apvts;
    // This is built from apvts.state, so it must stay declared after apvts. Members are
    // initialised in declaration order, and declaring it above apvts would hand it a tree that has
    // not yet been constructed.
    StateAccess stateAccess { apvts.state };

private:
    void initialiseDeviceLink();
    void writeStateDefaults();
    void appendLayoutRecords();
    static int readHttpPortFromEnvironment();

    // The same ordering rule applies here, because it also takes apvts.state.
    KnobSendGate sendGate { apvts.state };
    juce::String deviceName { "VMZ" };
    juce::String selectedDeviceIp;
    juce::ThreadPool reconnectPool { 3 };

public:
    std::unique_ptr<DeviceFinder> deviceFinder;

private:
    std::unique_ptr<DeviceInfo> deviceInfo;
    std::unique_ptr<UDPReceiver> udpReceiver;

public:
    std::unique_ptr<TcpIp> tcpIp;
    std::unique_ptr<Broadcast> broadcast;
    juce::Value pluginInitValue;
    // These are atomic so that threads can test and set them without a lock.
    std::atomic<bool> reconnectRunning { false };
    std::atomic<juce::int64> lastReconnectStartMs { 0 };
    // The OwnedArray deletes its records, so a pointer returned by getKnobInfo stays valid only
    // while its record remains in knobInfos.
    juce::OwnedArray<KnobInfo> knobInfos;
    juce::OwnedArray<ButtonInfo> buttonInfos;
    // Declared after knobInfos and the device pointers, so it is destroyed before them. Its
    // destructor stops its timer and clears its send pool before those members go.
    KnobBatchProcessor knobBatchProcessor;
    juce::Value devicePortValue;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace VLW

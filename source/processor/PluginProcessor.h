#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

#include "processor/ButtonInfo.h"
#include "instance_link/IPCServer.h"
#include "instance_link/IpClient.h"
#include "device_link/KnobBatchProcessor.h"
#include "processor/KnobInfo.h"
#include "processor/KnobSendGate.h"
#include "processor/LastKnownState.h"
#include "processor/MessageThreadHold.h"
#include "presets/PresetManager.h"
#include "processor/StateAccess.h"
#include "device_link/UDPReceiver.h"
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

    const juce::String getName() const override { return "VelmoraV2"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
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

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Switches to the unit at ip ("" forgets the selected unit). Its connection test runs off
    // the message thread. An address is given on the message thread, where switches are counted:
    // a reconnect attempt under way then gives way to the switch.
    void changeDevice (const juce::String& ip);

    // The address changeDevice was last given and kept ("" when none answered).
    juce::String getSelectedDeviceIp() const;

    // The serial number of the unit last confirmed and followed; "" until there was one. The
    // reconnect job takes back only this unit.
    juce::String getUnitInUseSerial() const;

    // Applies a unit report (JSON) that belongs to the unit at ip. Message thread.
    void applyDeviceJson (const juce::String& json, const juce::String& ip);

    // Starts a reconnect attempt unless one is queued or running.
    void kickReconnect();

    // The knob record at index, or nullptr when out of range.
    const KnobInfo* getKnobInfo (int index) const;

    // The parameter-change text sent to the unit: general notation, at most six significant
    // digits, no trailing zeros ("127.5", "255", "12.34"), a decimal point in every locale.
    static juce::String formatKnobValue (double value);

private:
    // How long a call on a host's thread waits for the message thread before it goes another way.
    static constexpr int hostWaitMs = 2000;

    // Held while the processor is built and taken apart off the message thread; first, so it
    // is taken before the state exists and let go after everything else is gone.
    MessageThreadHold messageThreadHold { hostWaitMs };
    std::optional<StateAccess::BuildingThread> buildingThread { std::in_place };

public:
    juce::AudioProcessorValueTreeState apvts;
    StateAccess stateAccess { apvts.state };

private:
    // Life cycle and audio: PluginProcessor.cpp
    void appendLayoutRecords();
    void initialiseDeviceLink();
    void setUpInstanceLink();
    void writeStateDefaults();
    static int readHttpPortFromEnvironment();
    void offerToUnit (const juce::String& parameterID, float value, bool heldBackByOverride);

    // The host's saved state: PluginProcessorHostState.cpp
    bool readStateForHost (std::unique_ptr<juce::XmlElement>& chunkXml,
                           std::unique_ptr<juce::XmlElement>& settingsXml,
                           juce::String& settingsFolder);
    static void writeDeviceSettings (const juce::XmlElement& settings,
                                     const juce::String& folderPath);
    static bool chunkTextIsReadable (const void* data, int sizeInBytes);
    void restoreLater (std::unique_ptr<juce::XmlElement> xml);
    void applyRestore (const juce::XmlElement& xml);
    void restoreParameters (const juce::XmlElement& xml);
    void checkRestoredUnit();
    void endRestoreCheck (bool unitConfirmed);
    bool heldReportEndsTakeOver() const;
    bool storedUnitIsConfirmed();

    // State changes, changes of unit and the unit's reports: PluginProcessorUnitReports.cpp
    void onBroadcastChanged (const juce::ValueTree& tree);
    void onDeviceIpChanged (const juce::ValueTree& tree);
    void followUnitAt (const juce::String& ip);
    void onTakeOverStarted (const juce::ValueTree& tree);
    void confirmNewUnit (const juce::String& ip);
    void setUnitInUseSerial (const juce::String& serial);
    bool isUnitInUse (const juce::String& ip);
    bool dropUnit (const juce::String& ip);
    void clearUnit();
    void testUnitAfterLinkChange (juce::uint32 changesAtLinkChange);
    void switchDevice (const juce::String& ip, const juce::String& serial, juce::uint32 request);
    void setSelectedDeviceIp (const juce::String& ip);
    juce::var readUnitReport (const juce::String& json, const juce::String& ip) const;
    static bool reportEndsTakeOver (const juce::var& report);
    bool applyKnobs (const juce::Array<juce::var>& knobs);
    void keepValuesFromUnitsControl (int control);
    std::optional<float> takeUnitValue (int control, const juce::var& value);
    void sendUnitValueBack (int control, float value);
    void startTakeOver();
    static bool isOverrideStored (const juce::ValueTree& parameterNode);
    static void storeOverrideFlag (juce::ValueTree& parameterNode, bool overridden);

    // Connection supervision: PluginProcessorSupervision.cpp
    struct FoundUnit
    {
        juce::String ip, serial;
    };

    void attemptReconnect();
    bool switchedSince (juce::uint32 switchesAtStart) const;
    void endWithoutUnit (const juce::String& wantedSerial, const juce::String& ipAtStart,
                         juce::uint32 switchesAtStart);
    void releaseConnectionWithoutUnit (juce::ValueTree& state);
    void leaveOtherUnitsAlone (juce::ValueTree& state, const juce::String& ipAtStart);
    void putBackLandedSwitch (juce::ValueTree& state);
    FoundUnit findSavedUnit (const juce::String& wantedSerial);
    FoundUnit adoptAddress (const juce::String& confirmedIp, const juce::String& wantedSerial,
                            juce::uint32 switchesAtStart);
    void handOver (const FoundUnit& found, juce::uint32 switchesAtStart, bool searched);
    void completeReconnect (const juce::String& ip, const juce::String& serial, int port);

    KnobSendGate sendGate { apvts.state };
    LastKnownState lastKnownState;
    juce::String deviceName { "VMZ" };
    juce::String selectedDeviceIp;
    juce::String unitInUseSerial;
    mutable juce::CriticalSection selectedDeviceIpLock; // guards both above
    juce::ThreadPool reconnectPool { 3 };

    // Changes of unit (switches and new addresses) and the switches among them, each a count
    // higher than the last. They run on a pool of their own so that none waits behind a test
    // of an older unit, and a newer one supersedes what an older one would still do.
    std::atomic<juce::uint32> unitChanges { 0 };
    std::atomic<juce::uint32> switchRequests { 0 };
    juce::ThreadPool unitChangePool { 4 };

    // The latest switch that has written its outcome: its count, the address it settled on (""
    // when that unit did not answer) and the serial number chosen with it. Message thread.
    struct LandedSwitch
    {
        juce::uint32 request = 0;
        juce::String ip, serial;
    };
    LandedSwitch landedSwitch;

public:
    std::unique_ptr<DeviceFinder> deviceFinder;

    std::unique_ptr<TcpIp> tcpIp;
    std::unique_ptr<Broadcast> broadcast;

private:
    std::unique_ptr<IpClient> ipClient;
    std::unique_ptr<IPCServer> ipcServer;
    std::unique_ptr<UDPReceiver> udpReceiver;

public:
    std::unique_ptr<Service::PresetManager> presetManager;
    juce::Value pluginInitValue;
    std::atomic<bool> reconnectRunning { false };
    std::atomic<juce::int64> lastReconnectStartMs { 0 };
    juce::OwnedArray<KnobInfo> knobInfos;
    juce::OwnedArray<ButtonInfo> buttonInfos;
    KnobBatchProcessor knobBatchProcessor;
    juce::Value devicePortValue;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace VLW

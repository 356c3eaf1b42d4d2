/*
 * Checks how the plugin processor applies unit reports (a JSON "knobs" array of value-and-flag
 * entries plus a "comp" integer) and how it follows a unit over HTTP and UDP, using a simulated
 * HTTP unit and a UDP report sender. The free helpers at the top are shared by every test: quieten
 * ends the start-up reconnect, unitValueOf and overrideFlagOf read a control back from the state,
 * and HostNotifications and StateEvents record, in order, what the host and the state listeners
 * hear. UnitReportTest feeds texts straight to applyDeviceJson for an address with no unit behind
 * it. FollowingTheUnitTest and the send-back test point the processor at a simulated unit by
 * setting VLW_DEVICE_HTTP_PORT before each processor is built. Asynchronous work only lands while
 * the message loop is pumped, so each test waits with pumpFor or pumpUntil before it checks
 * anything.
 */
#include "Identifiers.h"
#include "processor/PluginProcessor.h"
#include "helpers/MessagePump.h"
#include "helpers/SimulatedHttpServer.h"
#include "helpers/SimulatedReportSender.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <cstdlib>
#include <set>
#include <thread>

namespace
{
using VLW::PluginProcessor;
using VLW::Test::pumpFor;
using VLW::Test::pumpUntil;
using VLW::Test::SimulatedHttpServer;
using VLW::Test::SimulatedReportSender;
using Knobs = std::array<SimulatedReportSender::Knob, SimulatedReportSender::numKnobs>;

// UDP port the simulated unit names on its info page and the one the sender aims at; isConfirmed
// counts a unit as confirmed only once DEVICE_PORT holds this number.
constexpr int unitUdpPort = 50123;

// Lets the start-up reconnect attempt end, then marks the link as up so that supervision
// starts no further attempt: only the test moves the unit address from here on.
void quieten (PluginProcessor& processor)
{
    // A fatal assertion here returns only from quieten, so a caller whose wait timed out goes on
    // with the reconnect attempt possibly still running.
    ASSERT_TRUE (pumpUntil ([&] { return ! processor.reconnectRunning.load(); }, 15000));
    processor.apvts.state.setProperty (VLW::CONNECTION, true, nullptr);
}

// Parameter IDs are control numbers as strings; the normalised value is mapped back to the unit's
// own range, so control 3 set from a unit value of 33 reads 33 here.
float unitValueOf (PluginProcessor& processor, int control)
{
    // There is no null check, so a parameter with this ID must exist.
    auto* parameter = processor.apvts.getParameter (juce::String (control));
    return parameter->convertFrom0to1 (parameter->getValue());
}

// Reads the MANUAL_OVERRIDE property of the MANUAL_OVERRIDE child of the control's node; if that
// child was never added, the lookup on an invalid tree yields a void var, which the tests read as
// "no flag stored yet".
juce::var overrideFlagOf (PluginProcessor& processor, int control)
{
    const auto node = processor.apvts.state.getChildWithProperty ("id", juce::String (control));
    return node.getChildWithName (VLW::MANUAL_OVERRIDE)[VLW::MANUAL_OVERRIDE];
}

// Every value the host is told of, by parameter ID, whether or not the value changed.
class HostNotifications : private juce::AudioProcessorParameter::Listener
{
public:
    // Listens on every parameter, so the index passed to the callback is a position in
    // getParameters().
    explicit HostNotifications (PluginProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    // Unregisters from every parameter, so no parameter keeps a listener that no longer exists;
    // each recorder must go out of scope before its processor is destroyed.
    ~HostNotifications() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // The set drops repeats, so a test sees which controls were told of at least once; values
    // keeps every notification in arrival order.
    std::set<juce::String> ids;
    // Normalised values, as the host receives them.
    std::vector<float> values;

    void clear()
    {
        ids.clear();
        values.clear();
    }

private:
    // Assumes every parameter carries an ID, since the result of dynamic_cast is used without a
    // check.
    void parameterValueChanged (int index, float newValue) override
    {
        auto* parameter =
            dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        ids.insert (parameter->paramID);
        values.push_back (newValue);
    }

    // Gestures do not matter to these tests.
    void parameterGestureChanged (int, bool) override {}

    PluginProcessor& processor;
};

// The order in which the state's listeners hear of the properties a test watches.
class StateEvents : private juce::ValueTree::Listener
{
public:
    // Only the listed properties are recorded; the addition of MANUAL_OVERRIDE children is
    // recorded whatever the list holds.
    StateEvents (juce::ValueTree& s, std::vector<juce::Identifier> watchedProperties)
        : state (s), watched (std::move (watchedProperties))
    {
        state.addListener (this);
    }

    ~StateEvents() override { state.removeListener (this); }

    juce::StringArray events;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        // Any property that is not in the list leaves no entry.
        if (std::find (watched.begin(), watched.end(), property) == watched.end())
            return;

        // An override flag is named after its control.
        const auto owner = tree.hasType (VLW::MANUAL_OVERRIDE)
                               ? tree.getParent()["id"].toString() + ":"
                               : juce::String();
        // Entries read like "PLUGIN_INIT=0" for a root property or "3:MANUAL_OVERRIDE=1" for the
        // flag of control 3; a bool true prints as 1.
        events.add (owner + property.toString() + "=" + tree[property].toString());
    }

    // Records "added 3" when a MANUAL_OVERRIDE child is appended to the node of control 3, so a
    // test can check that the child exists before its flag is set.
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override
    {
        if (child.hasType (VLW::MANUAL_OVERRIDE))
            events.add ("added " + parent["id"].toString());
    }

    // Held by reference: the tree must outlive the recorder.
    juce::ValueTree& state;
    std::vector<juce::Identifier> watched;
};

// Fills the knobs from control 0 onwards in the order given, all with the same flag, and leaves
// the rest value-initialised; knobsWith ({ 1, 11 }, 1) gives knobs[0] = { 1, 1 }, knobs[1] = { 11,
// 1 } and zeros after that.
Knobs knobsWith (std::initializer_list<double> values, int flag = 0)
{
    Knobs knobs {};
    int control = 0;
    for (auto value : values)
        knobs[(size_t) control++] = { value, flag };
    return knobs;
}

// ---- Reports applied to a processor whose unit address has no unit behind it ----------------

class UnitReportTest : public testing::Test
{
protected:
    // An address in a range set aside for documentation, so no unit answers there and nothing but
    // the tests' own reports moves the state.
    const juce::String unitIp { "192.0.2.77" };

    void SetUp() override
    {
        processor = std::make_unique<PluginProcessor>();
        quieten (*processor);
        state().setProperty (VLW::DEVICE_IP, unitIp, nullptr);
        // The confirmation finds nothing there and changes nothing.
        pumpFor (300);
        // Each test starts with the take-over flag still raised, so the first report it applies is
        // taken whole.
        ASSERT_TRUE ((bool) state()[VLW::PLUGIN_INIT]);
    }

    void TearDown() override { processor.reset(); }

    juce::ValueTree& state() { return processor->apvts.state; }
    // Passes the address in use as the sender, so the report counts as coming from the unit in
    // use.
    void apply (const juce::String& json) { processor->applyDeviceJson (json, unitIp); }
    void apply (const Knobs& knobs, int comp = 0)
    {
        apply (SimulatedReportSender::makeReport (knobs, comp));
    }
    float valueOf (int control) { return unitValueOf (*processor, control); }
    juce::var flagOf (int control) { return overrideFlagOf (*processor, control); }

    std::unique_ptr<PluginProcessor> processor;
};

// The first report during a take-over sets controls 0 to 6 and lowers PLUGIN_INIT; an identical
// repeat tells the host nothing, and after that only flagged entries are taken.
TEST_F (UnitReportTest, TakeOverTakesEveryControlThenOnlyFlaggedOnes)
{
    HostNotifications host (*processor);
    const auto report = knobsWith ({ 1, 11, 22, 33, 44, 55, 66, 77 });

    apply (report, 3);
    // Control 7 is missing on purpose: brightness is never taken, even during a take-over.
    EXPECT_EQ (host.ids, (std::set<juce::String> { "0", "1", "2", "3", "4", "5", "6" }));
    for (int control = 1; control <= 6; ++control)
        EXPECT_FLOAT_EQ (valueOf (control), (float) control * 11.0f);
    // Bypass is taken as it comes, so its unit value of 1 gives a normalised 1.
    EXPECT_EQ (processor->apvts.getParameter ("0")->getValue(), 1.0f);
    // Brightness keeps its start-up value of 0.
    EXPECT_EQ (valueOf (7), 0.0f);
    EXPECT_FALSE ((bool) state()[VLW::PLUGIN_INIT]);
    EXPECT_EQ ((int) state()[VLW::COMP], 3);

    host.clear();
    apply (report, 3);
    // Once the take-over is over, an unflagged report of the same values moves nothing, so the
    // host hears nothing.
    EXPECT_TRUE (host.ids.empty());

    auto flagged = knobsWith ({ 0, 1, 2, 3, 4, 5, 6, 7 });
    // Every other entry carries a value that differs from the current one but is unflagged, so
    // control 3 keeps 33 while only control 4 takes 99.
    flagged[4] = { 99.0, 1 };
    apply (flagged);
    EXPECT_EQ (host.ids, std::set<juce::String> { "4" });
    EXPECT_FLOAT_EQ (valueOf (4), 99.0f);
    EXPECT_FLOAT_EQ (valueOf (3), 33.0f);
    EXPECT_EQ (flagOf (4), juce::var (true));
    EXPECT_EQ (flagOf (3), juce::var (false));
}

// Unit values are clamped to 0..255 and rounded to two decimals (12.344 gives 12.34, 254.996 gives
// 255, 127.5 stays); a bypass value is clamped to 0..1 as a normalised value, so 5 gives 1 and -2
// gives 0.
TEST_F (UnitReportTest, ValuesAreClampedAndRoundedAndBypassIsTakenAsItComes)
{
    struct Case
    {
        int control;
        double unitValue;
        float expected; // Bypass: the normalised value
    };

    // Bypass runs 1, 0, 1 so that a move both down and back up is checked, then the out-of-range
    // values follow.
    const Case cases[] = {
        { 1, 300.0, 255.0f },   { 2, -4.0, 0.0f },    { 3, 12.344, 12.34f }, { 5, 12.346, 12.35f },
        { 6, 254.996, 255.0f }, { 4, 127.5, 127.5f }, { 0, 1.0, 1.0f },      { 0, 0.0, 0.0f },
        { 0, 1.0, 1.0f },       { 0, 5.0, 1.0f },     { 0, -2.0, 0.0f },
    };

    HostNotifications host (*processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + " <- " + juce::String (c.unitValue));
        // The take-over flag is raised again for every case, so each report is taken whole
        // whatever flags it carries.
        state().setProperty (VLW::PLUGIN_INIT, true, nullptr);
        // All other knobs are zero, so with the take-over every other control is set to 0 by the
        // same report.
        Knobs knobs {};
        knobs[(size_t) c.control] = { c.unitValue, 0 };
        host.clear();
        apply (knobs);

        // Bypass is compared as a normalised value; every other control is compared in unit values
        // within 1e-4.
        if (c.control == 0)
            EXPECT_EQ (processor->apvts.getParameter ("0")->getValue(), c.expected);
        else
            EXPECT_NEAR (valueOf (c.control), c.expected, 1.0e-4f);

        // The host is only ever told of normalised values.
        for (auto value : host.values)
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
    }
}

// A flagged brightness entry of 200 changes neither the value nor what the host hears, yet the
// flag is kept in the state.
TEST_F (UnitReportTest, BrightnessIsNeverTakenYetItsOverrideFlagIsStored)
{
    HostNotifications host (*processor);
    auto knobs = knobsWith ({ 0, 1, 2, 3, 4, 5, 6 });
    knobs[7] = { 200.0, 1 };

    apply (knobs);
    EXPECT_EQ (host.ids.count ("7"), 0u);
    EXPECT_EQ (valueOf (7), 0.0f);
    EXPECT_EQ (flagOf (7), juce::var (true));

    // A second report, now outside the take-over, leaves brightness at 0 as well.
    apply (knobs);
    EXPECT_EQ (valueOf (7), 0.0f);
}

// With no entries there is nothing to take, so the take-over stays up, while the comp value is
// still applied.
TEST_F (UnitReportTest, EmptyKnobsKeepTakeOverButCompIsTaken)
{
    HostNotifications host (*processor);
    apply (R"({"knobs": [], "comp": 12})");

    EXPECT_TRUE ((bool) state()[VLW::PLUGIN_INIT]);
    EXPECT_EQ ((int) state()[VLW::COMP], 12);
    EXPECT_TRUE (host.ids.empty());
}

// Entries up to the first element that is no array stay applied (control 0 is taken and flagged);
// every later entry and the comp value are dropped, and the take-over flag stays raised.
TEST_F (UnitReportTest, ElementThatIsNoArrayEndsTheReport)
{
    // Starting COMP at 5 shows that the report's 12 is never applied.
    state().setProperty (VLW::COMP, 5, nullptr);
    HostNotifications host (*processor);

    apply (R"({"knobs": [[1, 0, 0, 0, 1], 7, [90, 0, 0, 0, 1], [90, 0, 0, 0, 1]], "comp": 12})");

    EXPECT_EQ (host.ids, std::set<juce::String> { "0" });
    EXPECT_EQ (flagOf (0), juce::var (true));
    // The element that is no array and the entries after it add no override child at all, so their
    // flags read as void.
    for (int control = 1; control < 8; ++control)
        EXPECT_TRUE (flagOf (control).isVoid()) << control;
    EXPECT_TRUE ((bool) state()[VLW::PLUGIN_INIT]);
    EXPECT_EQ ((int) state()[VLW::COMP], 5);
}

// The flag sits in the fifth entry of an element; an element without it stores false, and a value
// that is no JSON number is skipped while its flag is still stored.
TEST_F (UnitReportTest, ShortElementsHaveNoFlagAndAValueOnlyWhenItIsANumber)
{
    // With the take-over lowered, only flagged entries move values.
    state().setProperty (VLW::PLUGIN_INIT, false, nullptr);
    apply (R"({"knobs": [[0], [40, 0, 0, 0, 1], [50, 0, 0, 0, 1]]})");
    ASSERT_FLOAT_EQ (valueOf (1), 40.0f);

    // Entry 4 missing: not overridden, so not taken; a value that is no number is never taken.
    apply (R"({"knobs": [[0], [41], ["60", 0, 0, 0, 1]]})");
    EXPECT_FLOAT_EQ (valueOf (1), 40.0f);
    // The flag from the first report is now replaced by false, because the element has no fifth
    // entry.
    EXPECT_EQ (flagOf (1), juce::var (false));
    EXPECT_FLOAT_EQ (valueOf (2), 50.0f);
    // "60" is a string, so the value stays 50 while the flag of that element is stored as true.
    EXPECT_EQ (flagOf (2), juce::var (true));

    state().setProperty (VLW::PLUGIN_INIT, true, nullptr);
    // During a take-over every numeric value is taken: [42] sets control 1, while true and {}
    // leave controls 2 and 3 alone, and the take-over still ends.
    apply (R"({"knobs": [[], [42], [true], [{}, 1, 1, 1, 1]]})");
    EXPECT_FLOAT_EQ (valueOf (1), 42.0f);
    EXPECT_FLOAT_EQ (valueOf (2), 50.0f);
    EXPECT_FLOAT_EQ (valueOf (3), 0.0f);
    EXPECT_FALSE ((bool) state()[VLW::PLUGIN_INIT]);
}

// Only a JSON integer that fits an int is taken: fractions, strings, bools, 2^32, huge digit runs,
// extreme exponents, 1000 written as a decimal number and arrays all leave the previous 5.
TEST_F (UnitReportTest, CompIsTakenOnlyAsAJsonInteger)
{
    struct Case
    {
        const char* report;
        int expected;
    };

    const Case cases[] = {
        { R"({"comp": 2.5})", 5 },
        { R"({"comp": "12"})", 5 },
        { R"({"comp": true})", 5 },
        { R"({"comp": 4294967296})", 5 },
        { R"({"comp": 123456789012345678901234567890})", 5 },
        { R"({"comp": 1e-99999999999999999999999})", 5 },
        { R"({"comp": 1.00000000000000000000000000001e3})", 5 },
        { R"({"comp": [12]})", 5 },
        { R"({"comp": 12})", 12 },
        { R"({"comp": -3})", -3 },
        { R"({"comp": 0} trailing)", 0 },
    };

    // COMP is reset to 5 before every case, so a value that is not taken reads as 5.
    for (const auto& c : cases)
    {
        state().setProperty (VLW::COMP, 5, nullptr);
        apply (c.report);
        EXPECT_EQ ((int) state()[VLW::COMP], c.expected) << c.report;
    }
}

// A report is applied only when it comes from the address in use: a report from another address
// changes nothing, nor does one from the previous address once DEVICE_IP has moved.
TEST_F (UnitReportTest, ReportOfAnotherAddressChangesNothing)
{
    const auto before = state().toXmlString();
    processor->applyDeviceJson (
        SimulatedReportSender::makeReport (knobsWith ({ 1, 2, 3, 4, 5, 6, 7, 8 }, 1), 9),
        "192.0.2.78");
    EXPECT_EQ (state().toXmlString(), before);

    // Nor once the address in use has moved on.
    state().setProperty (VLW::DEVICE_IP, "192.0.2.78", nullptr);
    // Lets whatever the address change sets off finish before the snapshot is taken.
    pumpFor (300);
    const auto moved = state().toXmlString();
    // apply still names the previous address, which is no longer the one in use.
    apply (knobsWith ({ 1, 2, 3, 4, 5, 6, 7, 8 }, 1), 9);
    EXPECT_EQ (state().toXmlString(), moved);
}

// The override child is added before its flag is set, so a listener on the state hears the flag of
// the very first report; later reports reuse that child.
TEST_F (UnitReportTest, OverrideFlagOfTheFirstReportReachesListeners)
{
    StateEvents events (state(), { VLW::MANUAL_OVERRIDE });
    auto knobs = knobsWith ({ 0, 1, 2, 3, 4, 5, 6, 7 });
    knobs[3].overrideFlag = 1;

    apply (knobs);
    const auto added = events.events.indexOf ("added 3");
    // A bool true prints as 1 in StateEvents.
    const auto flagged = events.events.indexOf ("3:MANUAL_OVERRIDE=1");
    ASSERT_GE (added, 0) << events.events.joinIntoString (", ").toStdString();
    EXPECT_GT (flagged, added) << events.events.joinIntoString (", ").toStdString();
    EXPECT_EQ (flagOf (3), juce::var (true));

    // One child per control, however many reports follow.
    apply (knobs);
    const auto node = state().getChildWithProperty ("id", "3");
    // A second report with the same flag must not add a second MANUAL_OVERRIDE child.
    EXPECT_EQ (node.getNumChildren(), 1);
}

// Malformed texts, texts of the wrong shape and deeply nested texts must leave the state exactly
// as it was; random texts must at least keep every value and flag well formed.
TEST_F (UnitReportTest, UntrustedTextsNeverCrashOrCorruptTheState)
{
    const juce::String unchanged[] = {
        "",
        "{",
        "not json",
        "[[1, 0, 0, 0, 1]]",
        "42",
        "\"knobs\"",
        "null",
        "{}",
        R"({"knobs": 5})",
        R"({"knobs": {"0": [1, 0, 0, 0, 1]}})",
        R"({"knobs": [[1, 0, 0, 0, 1])",
        R"({"knobs": [[1, 0, 0, 0, 1]], "comp": })",
        "{\"knobs\": " + juce::String::repeatedString ("[", 200000)
            + juce::String::repeatedString ("]", 200000) + "}",
        "{\"knobs\": [[" + juce::String::repeatedString ("[", 200000),
        "{\"a\": " + juce::String::repeatedString ("{\"a\": ", 100000) + "1"
            + juce::String::repeatedString ("}", 100001),
    };

    // One snapshot serves all texts, since each text has to leave the state unchanged.
    const auto before = state().toXmlString();
    for (const auto& text : unchanged)
    {
        apply (text);
        EXPECT_EQ (state().toXmlString(), before) << text.substring (0, 60);
    }

    // Random bytes, taken one character per byte as the receiver takes a datagram, and random
    // texts made of JSON's own characters: whatever they apply, every parameter stays in range
    // and every flag is a flag.
    juce::Random random (20261212);
    // sizeof minus one keeps the terminating NUL out of the draw.
    const char alphabet[] = "{}[]\"',:0123456789.-+eE knobscomptruefalsenull\\";
    for (int round = 0; round < 3000; ++round)
    {
        // Every third round starts with a valid prefix, so the parser gets as far as the knob
        // elements.
        juce::String text (round % 3 == 0 ? "{\"knobs\": [[" : "");
        // Each text has 0 to 399 characters: even rounds draw codes 1 to 255, never 0, and odd
        // rounds draw from the JSON alphabet.
        for (int i = random.nextInt (400); --i >= 0;)
            text += round % 2 == 0
                        ? (juce::juce_wchar) (1 + random.nextInt (255))
                        : (juce::juce_wchar) alphabet[random.nextInt ((int) sizeof (alphabet) - 1)];
        apply (text);
    }

    for (auto* parameter : processor->getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f);
    // A flag is either never stored (void) or a bool.
    for (int control = 0; control < 8; ++control)
        EXPECT_TRUE (flagOf (control).isVoid() || flagOf (control).isBool()) << control;

    // A huge, well-formed report is applied like a short one.
    juce::StringArray entries;
    // 100000 elements with value i % 200 and flag 0; with the take-over raised, control 6 takes
    // its element, 6 % 200 = 6, and the comp value after the array is still reached.
    for (int i = 0; i < 100000; ++i)
        entries.add ("[" + juce::String (i % 200) + ", 0, 0, 0, 0]");
    state().setProperty (VLW::PLUGIN_INIT, true, nullptr);
    apply ("{\"knobs\": [" + entries.joinIntoString (",") + "], \"comp\": 4}");
    EXPECT_FLOAT_EQ (valueOf (6), 6.0f);
    EXPECT_EQ ((int) state()[VLW::COMP], 4);
}

// ---- The one send-back at the start of an override period ------------------------------------

TEST (UnitReportSendBack, FirstReportOfAnOverridePeriodIsSentBackOnce)
{
    // The environment variable has to be set before the processor is built, so that it talks to
    // this server.
    SimulatedHttpServer server;
    setenv ("VLW_DEVICE_HTTP_PORT", juce::String (server.getPort()).toRawUTF8(), 1);
    auto processor = std::make_unique<PluginProcessor>();
    quieten (*processor);

    // Another serial: the unit keeps its address but is never confirmed.
    auto& state = processor->apvts.state;
    // A serial the simulated unit does not answer with keeps the unit unconfirmed while its
    // address stays in use.
    state.setProperty (VLW::SERIAL, "AAAAAAAAAA", nullptr);
    state.setProperty (VLW::DEVICE_IP, "127.0.0.1", nullptr);
    // Waiting for the serial request means the confirmation attempt has run before the take-over
    // flag is lowered.
    ASSERT_TRUE (server.waitForRequests (1, 3000, "/dinfo"));
    pumpFor (200);
    // Outside the take-over, only flagged entries are taken and can start an override period.
    state.setProperty (VLW::PLUGIN_INIT, false, nullptr);

    // Each report flags control 2 alone and then pumps 400 ms, so any send-back it causes has left
    // before the next one.
    const auto report = [&] (double value, int flag) {
        auto knobs = knobsWith ({ 0, 0, 0, 0, 0, 0, 0, 0 });
        knobs[2] = { value, flag };
        processor->applyDeviceJson (SimulatedReportSender::makeReport (knobs, 0), "127.0.0.1");
        pumpFor (400);
    };

    // 42 opens a period and is sent back; 43 is in the same period and is not sent; 44 is
    // unflagged and ends the period; 45 opens a new one and is sent; 46 is not.
    report (42.0, 1);
    ASSERT_TRUE (server.waitForRequests (1, 3000, "/knob?"));
    report (43.0, 1);
    report (44.0, 0);
    report (45.0, 1);
    ASSERT_TRUE (server.waitForRequests (2, 3000, "/knob?"));
    report (46.0, 1);

    juce::StringArray paths;
    for (const auto& request : server.requestsStartingWith ("/knob?"))
        paths.add (request.path);
    EXPECT_EQ (paths, juce::StringArray ({ "/knob?2/42", "/knob?2/45" }));
    // Every flagged value is still taken, so control 2 ends at 46.
    EXPECT_FLOAT_EQ (unitValueOf (*processor, 2), 46.0f);

    // The processor goes before the variable is unset, and the variable is unset so later tests do
    // not inherit this port.
    processor.reset();
    unsetenv ("VLW_DEVICE_HTTP_PORT");
}

// ---- The dispatcher against the simulated unit on 127.0.0.1 ----------------------------------

class FollowingTheUnitTest : public testing::Test
{
protected:
    const juce::String unitIp { "127.0.0.1" };

    // The server is a member built before this body runs, so its port is known in time to be set
    // before SetUp builds the processor.
    FollowingTheUnitTest()
    {
        server.setUdpPort (unitUdpPort);
        setenv ("VLW_DEVICE_HTTP_PORT", juce::String (server.getPort()).toRawUTF8(), 1);
    }

    ~FollowingTheUnitTest() override
    {
        processor.reset();
        unsetenv ("VLW_DEVICE_HTTP_PORT");
    }

    void SetUp() override { start(); }

    // The old processor is destroyed before the new one is built, so only one talks to the units
    // at a time; requests made during start-up are cleared.
    void start()
    {
        processor.reset();
        processor = std::make_unique<PluginProcessor>();
        quieten (*processor);
        server.clearRequests();
    }

    juce::ValueTree& state() { return processor->apvts.state; }
    float valueOf (int control) { return unitValueOf (*processor, control); }

    // The serial the simulated unit answers with, so its confirmation can succeed.
    void expectTheUnit() { state().setProperty (VLW::SERIAL, "VLW0012345", nullptr); }

    bool isConfirmed()
    {
        // Confirmed means the UDP port from the info page is stored and the take-over has ended.
        return (int) state()[VLW::DEVICE_PORT] == unitUdpPort && ! (bool) state()[VLW::PLUGIN_INIT];
    }

    // Sends the report every 100 ms until the condition holds, so none is lost while the
    // receiver binds its port.
    bool sendUntil (const juce::String& report, const std::function<bool()>& condition,
                    int timeoutMs = 5000)
    {
        // Each pass sends once and then pumps for up to 100 ms; the condition is checked one last
        // time after the deadline.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            sender.send (report, unitIp, unitUdpPort);
            if (pumpUntil (condition, 100))
                return true;
        }
        return condition();
    }

    SimulatedHttpServer server;
    SimulatedReportSender sender;
    std::unique_ptr<PluginProcessor> processor;
};

// Confirmation stores the port, clears the held report, raises the take-over, adds an override
// child per control and lowers the take-over again, taking the values from the info page (control
// c at c * 10, comp 7).
TEST_F (FollowingTheUnitTest, ConfirmedUnitIsTakenOverFromItsInfoPage)
{
    expectTheUnit();
    state().setProperty (VLW::PLUGIN_INIT, false, nullptr);
    // Recording starts after PLUGIN_INIT is lowered, so the first event is from the confirmation.
    StateEvents events (state(), { VLW::PLUGIN_INIT, VLW::DEVICE_PORT, VLW::UDP_JSON_DATA_KNOBS });
    state().setProperty (VLW::DEVICE_IP, unitIp, nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return isConfirmed(); }, 5000));
    pumpFor (200);
    // The exact order is part of what is checked.
    EXPECT_EQ (events.events.joinIntoString (", "),
               "DEVICE_PORT=50123, UDP_JSON_DATA_KNOBS=, PLUGIN_INIT=1, added 0, added 1, added 2, "
               "added 3, added 4, added 5, added 6, added 7, PLUGIN_INIT=0");
    for (int control = 1; control <= 6; ++control)
        EXPECT_FLOAT_EQ (valueOf (control), (float) control * 10.0f);
    EXPECT_EQ ((int) state()[VLW::COMP], 7);
    EXPECT_FALSE ((bool) state()[VLW::SERIAL_ALERT_WRONG_SERIAL]);
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), unitIp);

    // The receiver listens on the unit's port and its reports reach the controls.
    auto knobs = knobsWith ({ 0, 10, 20, 30, 40, 50, 60, 70 });
    // A flagged UDP report after confirmation reaches the control, and the comp value comes with
    // it.
    knobs[2] = { 123.0, 1 };
    EXPECT_TRUE (sendUntil (SimulatedReportSender::makeReport (knobs, 8), [&] {
        return valueOf (2) == 123.0f && (int) state()[VLW::COMP] == 8;
    }));
    EXPECT_TRUE ((bool) state()[VLW::UDP_CONNECTED]);
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), unitIp);
}

// An info page that only names the UDP port confirms the port but leaves the take-over up until
// the first UDP report, which is then taken whole.
TEST_F (FollowingTheUnitTest, WithoutAReportInItsInfoPageTheFirstUdpReportEndsTakeOver)
{
    expectTheUnit();
    // A raw answer that is not even a JSON object, yet still holds the port.
    server.setRawAnswer ("/info", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n\"port\": "
                                      + juce::String (unitUdpPort));
    state().setProperty (VLW::PLUGIN_INIT, false, nullptr);
    state().setProperty (VLW::DEVICE_IP, unitIp, nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return (int) state()[VLW::DEVICE_PORT] == unitUdpPort; }, 5000));
    pumpFor (300);
    EXPECT_TRUE ((bool) state()[VLW::PLUGIN_INIT]);
    EXPECT_EQ (valueOf (3), 0.0f);

    HostNotifications host (*processor);
    EXPECT_TRUE (sendUntil (
        SimulatedReportSender::makeReport (knobsWith ({ 1, 11, 22, 33, 44, 55, 66, 77 }), 0),
        [&] { return ! (bool) state()[VLW::PLUGIN_INIT]; }));
    // Brightness, control 7, is left out of the take-over here too.
    EXPECT_EQ (host.ids, (std::set<juce::String> { "0", "1", "2", "3", "4", "5", "6" }));
    EXPECT_FLOAT_EQ (valueOf (6), 66.0f);
    EXPECT_EQ (processor->apvts.getParameter ("0")->getValue(), 1.0f);
}

// A unit that refuses connections or has another serial keeps its address and the link flag with
// no info request; one that names port 0 or no port loses its address and the link flag. In every
// case the port stays unset and the take-over stays up.
TEST_F (FollowingTheUnitTest, UnitsThatCannotBeConfirmed)
{
    enum class Unit
    {
        refusing,
        wrongSerial,
        udpPortZero,
        noUdpPort
    };
    struct Case
    {
        const char* name;
        Unit unit;
        bool addressKept;
    };

    const Case cases[] = {
        { "refuses connections", Unit::refusing, true },
        { "another serial", Unit::wrongSerial, true },
        { "UDP port 0", Unit::udpPortZero, false },
        { "no UDP port on its page", Unit::noUdpPort, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh unit per case; the processor is destroyed at the end of each pass, before this
        // server goes out of scope.
        SimulatedHttpServer unit;
        unit.setUdpPort (c.unit == Unit::udpPortZero ? 0 : unitUdpPort);
        if (c.unit == Unit::noUdpPort)
            unit.setRawAnswer ("/info",
                               "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"knobs\": []}");
        // Set before start() builds the processor, so the new processor talks to this case's
        // server.
        setenv ("VLW_DEVICE_HTTP_PORT", juce::String (unit.getPort()).toRawUTF8(), 1);
        start();

        state().setProperty (VLW::SERIAL, c.unit == Unit::wrongSerial ? "AAAAAAAAAA" : "VLW0012345",
                             nullptr);
        // Stopped only after start-up, so it is the address change that finds nothing listening.
        if (c.unit == Unit::refusing)
            unit.stopListening();
        // Start-up requests would otherwise spoil the check that no info page was asked for.
        unit.clearRequests();

        state().setProperty (VLW::DEVICE_IP, unitIp, nullptr);
        if (c.addressKept)
        {
            // Waiting for the serial request makes sure the check has run before the fixed pump.
            if (c.unit == Unit::wrongSerial)
                EXPECT_TRUE (unit.waitForRequests (1, 3000, "/dinfo"));
            pumpFor (500);
            EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), unitIp);
            EXPECT_TRUE ((bool) state()[VLW::CONNECTION]);
            EXPECT_TRUE (unit.requestsStartingWith ("/info").empty());
        }
        else
        {
            EXPECT_TRUE (
                pumpUntil ([&] { return state()[VLW::DEVICE_IP].toString().isEmpty(); }, 5000));
            pumpFor (200);
            EXPECT_FALSE ((bool) state()[VLW::CONNECTION]);
        }

        EXPECT_LE ((int) state()[VLW::DEVICE_PORT], 0);
        EXPECT_TRUE ((bool) state()[VLW::PLUGIN_INIT]);
        processor.reset();
    }
}

// After a heartbeat timeout the unit fails its checks, the link flags drop and the search starts
// in a fixed order; the selection is cleared while DEVICE_IP keeps the old address.
TEST_F (FollowingTheUnitTest, LostUnitIsForgottenAndSearchedFor)
{
    expectTheUnit();
    processor->changeDevice (unitIp);
    ASSERT_TRUE (pumpUntil ([&] { return isConfirmed(); }, 5000));
    EXPECT_EQ (processor->getSelectedDeviceIp(), unitIp);

    const auto report =
        SimulatedReportSender::makeReport (knobsWith ({ 0, 1, 2, 3, 4, 5, 6, 7 }), 0);
    ASSERT_TRUE (sendUntil (report, [&] { return (bool) state()[VLW::UDP_CONNECTED]; }));
    // The unit still answers: the link coming up changes nothing.
    pumpFor (500);
    ASSERT_TRUE ((bool) state()[VLW::CONNECTION]);

    // Starting the count at 0 makes the start of the search visible as a change to 1.
    state().setProperty (VLW::SEARCHING_DEVICE_NUMBER, 0, nullptr);
    StateEvents events (state(), { VLW::UDP_CONNECTED, VLW::CONNECTION,
                                   VLW::DEVICE_FINDER_SEARCHING, VLW::SEARCHING_DEVICE_NUMBER });
    server.stopListening();

    // No more reports: the heartbeat runs out, the unit fails the three tries, the search starts.
    ASSERT_TRUE (
        pumpUntil ([&] { return (int) state()[VLW::SEARCHING_DEVICE_NUMBER] == 1; }, 10000))
        << events.events.joinIntoString (", ").toStdString();
    EXPECT_EQ (state()[VLW::UDP_CONNECTION_REASON].toString(), "Heartbeat timeout");
    const juce::StringArray start { "UDP_CONNECTED=0", "CONNECTION=0", "DEVICE_FINDER_SEARCHING=1",
                                    "SEARCHING_DEVICE_NUMBER=1" };
    ASSERT_GE (events.events.size(), start.size())
        << events.events.joinIntoString (", ").toStdString();
    for (int i = 0; i < start.size(); ++i)
        EXPECT_EQ (events.events[i], start[i]) << events.events.joinIntoString (", ").toStdString();
    EXPECT_EQ (processor->getSelectedDeviceIp(), juce::String());
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), unitIp);
}

// With the unit silent over HTTP, the UDP link coming up sets off a check that fails, so the link
// flag drops and the selection is cleared while UDP_CONNECTED stays true.
TEST_F (FollowingTheUnitTest, LinkComingUpFromAUnitThatNoLongerAnswersDropsIt)
{
    expectTheUnit();
    processor->changeDevice (unitIp);
    ASSERT_TRUE (pumpUntil ([&] { return isConfirmed(); }, 5000));

    server.stopListening();
    const auto report =
        SimulatedReportSender::makeReport (knobsWith ({ 0, 1, 2, 3, 4, 5, 6, 7 }), 0);
    EXPECT_TRUE (sendUntil (report, [&] { return ! (bool) state()[VLW::CONNECTION]; }));
    EXPECT_TRUE ((bool) state()[VLW::UDP_CONNECTED]);
    EXPECT_EQ (processor->getSelectedDeviceIp(), juce::String());
}

// Blank and empty addresses are ignored even with a listed unit at the real address: no request is
// made and the port, take-over and link flags stay as they were.
TEST_F (FollowingTheUnitTest, AddressesOtherThanTheUnitInUseAreIgnored)
{
    expectTheUnit();
    const auto portBefore = state()[VLW::DEVICE_PORT];

    juce::ValueTree list (VLW::DEVICE_IP_LIST);
    juce::ValueTree entry ("DEVICE");
    list.appendChild (entry, nullptr);
    state().appendChild (list, nullptr);
    entry.setProperty (VLW::DEVICE_IP, unitIp, nullptr);
    entry.setProperty (VLW::SERIAL, "VLW0012345", nullptr);

    for (const auto* blank : { " ", "   ", "\t" })
        state().setProperty (VLW::DEVICE_IP, blank, nullptr);
    state().setProperty (VLW::DEVICE_IP, juce::String(), nullptr);

    pumpFor (800);
    EXPECT_TRUE (server.requests().empty());
    EXPECT_EQ (state()[VLW::DEVICE_PORT], portBefore);
    EXPECT_TRUE ((bool) state()[VLW::PLUGIN_INIT]);
    EXPECT_TRUE ((bool) state()[VLW::CONNECTION]);
}

// Switching to no unit clears only the selection; switching to an address with no unit clears
// DEVICE_IP too, and leaves the previous unit running.
TEST_F (FollowingTheUnitTest, ChangeDeviceFollowsOnlyAnAddressThatAnswers)
{
    expectTheUnit();
    processor->changeDevice (unitIp);
    ASSERT_TRUE (pumpUntil ([&] { return isConfirmed(); }, 5000));
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), unitIp);
    EXPECT_EQ (processor->getSelectedDeviceIp(), unitIp);
    EXPECT_FLOAT_EQ (valueOf (4), 40.0f);

    // The switch to no unit runs on a pool thread; the address stays once it is through.
    processor->changeDevice ({});
    EXPECT_TRUE (pumpUntil ([&] { return processor->getSelectedDeviceIp().isEmpty(); }, 5000));
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), unitIp);

    processor->changeDevice (unitIp);
    ASSERT_TRUE (pumpUntil ([&] { return processor->getSelectedDeviceIp() == unitIp; }, 5000));

    // The previous unit still answers, yet an address without one leaves no unit in use.
    processor->changeDevice ("192.0.2.77");
    ASSERT_TRUE (pumpUntil ([&] { return state()[VLW::DEVICE_IP].toString().isEmpty(); }, 5000));
    pumpFor (200);
    EXPECT_EQ (processor->getSelectedDeviceIp(), juce::String());
    EXPECT_TRUE (server.isListening());
}

// Two addresses set back to back, the first naming UDP port 0, must end with the second unit
// confirmed and nothing left over from the first.
TEST_F (FollowingTheUnitTest, QuickSuccessionOfAddressesEndsWithTheLastUnit)
{
    expectTheUnit();
    // The first address has a unit that reports no UDP port; the second is the right unit.
    SimulatedHttpServer portless ("127.0.0.2", server.getPort());
    portless.setUdpPort (0);

    state().setProperty (VLW::DEVICE_IP, "127.0.0.2", nullptr);
    state().setProperty (VLW::DEVICE_IP, unitIp, nullptr);

    ASSERT_TRUE (pumpUntil ([&] { return isConfirmed(); }, 8000))
        << state()[VLW::DEVICE_IP].toString();
    pumpFor (500);
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), unitIp);
    EXPECT_TRUE ((bool) state()[VLW::CONNECTION]);
    EXPECT_EQ ((int) state()[VLW::DEVICE_PORT], unitUdpPort);
}
// The values a request to the unit carries, by control: "/knob?3/99/5/0" gives 3 -> 99, 5 -> 0.
std::map<juce::String, juce::String> knobValuesSent (const SimulatedHttpServer& unit)
{
    std::map<juce::String, juce::String> values;
    for (const auto& request : unit.requestsStartingWith ("/knob?"))
    {
        const auto parts = juce::StringArray::fromTokens (
            request.path.fromFirstOccurrenceOf ("?", false, false), "/", {});
        // Stepping in pairs, so i + 1 must still be inside the array.
        for (int i = 0; i + 1 < parts.size(); i += 2)
            values[parts[i]] = parts[i + 1];
    }
    return values;
}

// A take-over only takes: the unit's values never go back to it, whatever order the state's
// listeners run in when the take-over starts.
TEST_F (FollowingTheUnitTest, NothingIsSentWhileATakeOverTakesTheUnitsValues)
{
    // Run once for a take-over started by a state restore and once for one started by a new
    // address.
    enum class Start
    {
        restore,
        newUnit
    };

    for (const auto start : { Start::restore, Start::newUnit })
    {
        SCOPED_TRACE (start == Start::restore ? "started by a restore" : "started by a new unit");
        // this-> is needed because the loop variable named start hides the member function.
        this->start();
        expectTheUnit();
        SimulatedHttpServer secondUnit ("127.0.0.2", server.getPort());
        secondUnit.setUdpPort (unitUdpPort);
        // The second unit's info page gives bypass 1 and controls 1 to 7 from 91 to 97, so its
        // take-over shows as control 1 reaching 91.
        secondUnit.setKnobs ({ { { 1, 0 },
                                 { 91, 0 },
                                 { 92, 0 },
                                 { 93, 0 },
                                 { 94, 0 },
                                 { 95, 0 },
                                 { 96, 0 },
                                 { 97, 0 } } });

        state().setProperty (VLW::PLUGIN_INIT, false, nullptr);
        state().setProperty (VLW::DEVICE_IP, unitIp, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return isConfirmed(); }, 5000));

        // A report that flags nothing is not taken now, but it is the last report held.
        const auto report = SimulatedReportSender::makeReport (
            knobsWith ({ 1, 101, 102, 103, 104, 105, 106, 107 }), 0);
        // Waits until the report is held in UDP_JSON_DATA_KNOBS; being unflagged, it leaves
        // control 1 at the info page's 10.
        ASSERT_TRUE (sendUntil (
            report, [&] { return state()[VLW::UDP_JSON_DATA_KNOBS].toString().contains ("101"); }));
        pumpFor (300);
        ASSERT_FLOAT_EQ (valueOf (1), 10.0f);
        server.clearRequests();

        if (start == Start::restore)
        {
            // Without parameter values, so none of them overwrites what the take-over queued;
            // with no report held, so the confirmed unit is taken over and its next report is
            // taken whole.
            state().setProperty (VLW::UDP_JSON_DATA_KNOBS, juce::String(), nullptr);
            auto saved = state().createXml();
            // Removes every PARAM element; getChildByName gives null once none is left, which ends
            // the loop.
            while (auto* param = saved->getChildByName ("PARAM"))
                saved->removeChildElement (param, true);
            juce::MemoryBlock chunk;
            juce::AudioProcessor::copyXmlToBinary (*saved, chunk);
            // The restore sees no held report and no parameter values, so the take-over comes from
            // the confirmed unit.
            processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
            ASSERT_TRUE (pumpUntil ([&] { return (bool) state()[VLW::PLUGIN_INIT]; }, 8000));
            EXPECT_TRUE (sendUntil (report, [&] { return valueOf (1) == 101.0f; }));
        }
        else
        {
            state().setProperty (VLW::DEVICE_IP, "127.0.0.2", nullptr);
            EXPECT_TRUE (pumpUntil ([&] { return valueOf (1) == 91.0f; }, 5000));
        }

        pumpFor (500);
        // Neither unit may receive a knob request during or after either take-over.
        EXPECT_TRUE (server.requestsStartingWith ("/knob?").empty());
        EXPECT_TRUE (secondUnit.requestsStartingWith ("/knob?").empty());
        processor.reset();
    }
}

// A preset saved while the take-over flag is still raised is loaded later as a normal preset: its
// value reaches the unit and an unflagged report does not undo it.
TEST_F (FollowingTheUnitTest, PresetSavedBeforeTheFirstReportReachesTheUnitAndStays)
{
    // Saved straight after start-up, while the take-over flag is still raised.
    auto* size = processor->apvts.getParameter ("3");
    // Set by the host in unit values, mapped to the normalised range first.
    size->setValueNotifyingHost (size->convertTo0to1 (99.0f));
    processor->presetManager->savePreset ("Before the first report");

    expectTheUnit();
    state().setProperty (VLW::DEVICE_IP, unitIp, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return isConfirmed(); }, 5000));
    // Confirmation has replaced the host's 99 with the info page's 30.
    ASSERT_FLOAT_EQ (valueOf (3), 30.0f);
    pumpFor (200);
    server.clearRequests();

    processor->presetManager->loadPreset ("Before the first report");
    // Loading a preset does not raise the take-over again.
    EXPECT_FALSE ((bool) state()[VLW::PLUGIN_INIT]);
    ASSERT_TRUE (server.waitForRequests (1, 3000, "/knob?"));
    pumpFor (200);
    EXPECT_EQ (knobValuesSent (server)["3"], "99");

    // A report that flags nothing leaves the loaded value alone.
    const auto report =
        SimulatedReportSender::makeReport (knobsWith ({ 0, 11, 22, 33, 44, 55, 66, 77 }), 0);
    ASSERT_TRUE (sendUntil (report, [&] { return (bool) state()[VLW::UDP_CONNECTED]; }));
    pumpFor (300);
    EXPECT_FLOAT_EQ (valueOf (3), 99.0f);
    processor->presetManager->deletePreset ("Before the first report");
}

// What a preset load sends is judged by whether the unit overrides each control now, not by the
// flags saved with the preset.
TEST_F (FollowingTheUnitTest, PresetLoadSendsByTheUnitsOverrideFlagsNotTheFiles)
{
    // Marks a preset saved before any report, whose file holds no override flags at all.
    constexpr int absent = -1;
    struct Case
    {
        const char* name;
        int savedFlag;
        int runningFlag;
    };

    const Case cases[] = {
        { "overridden when saved, no longer", 1, 0 },
        { "not overridden when saved, now it is", 0, 1 },
        { "saved before any report, overridden now", absent, 1 },
    };

    const juce::String presetName = "Override flags";
    const auto setByHost = [this] (int control, float value) {
        auto* parameter = processor->apvts.getParameter (juce::String (control));
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };
    // Control 3 at value, with the unit's flag: taken from a flagged report, else set by the host.
    const auto setControl3 = [&] (float value, int flag) {
        auto knobs = knobsWith ({ 0, 10, 20, 30, 40, 50, 60, 70 });
        knobs[3] = { value, flag };
        ASSERT_TRUE (sendUntil (SimulatedReportSender::makeReport (knobs, 0), [&] {
            return overrideFlagOf (*processor, 3) == juce::var ((bool) flag);
        }));
        if (flag == 0)
            setByHost (3, value);
        ASSERT_TRUE (pumpUntil ([&] { return valueOf (3) == value; }, 3000));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        start();
        expectTheUnit();

        // The preset holds 44 for control 3.
        if (c.savedFlag == absent)
        {
            setByHost (3, 44.0f);
            processor->presetManager->savePreset (presetName);
            // The preset file sits in the preset folder as the name plus ".fxb" and is read back
            // as XML to prove it holds no flags.
            const auto saved = juce::parseXML (
                processor->presetManager->getPresetFolder().getChildFile (presetName + ".fxb"));
            ASSERT_NE (saved, nullptr);
            for (const auto* param : saved->getChildWithTagNameIterator ("PARAM"))
                ASSERT_EQ (param->getChildByName (VLW::MANUAL_OVERRIDE), nullptr);
        }
        state().setProperty (VLW::PLUGIN_INIT, false, nullptr);
        state().setProperty (VLW::DEVICE_IP, unitIp, nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return isConfirmed(); }, 5000));
        if (c.savedFlag != absent)
        {
            setControl3 (44.0f, c.savedFlag);
            processor->presetManager->savePreset (presetName);
        }

        setControl3 (66.0f, c.runningFlag);
        // Setting control 4 to a value the preset does not hold makes the load move it, so a send
        // for control 4 shows that the load's sends have gone out.
        setByHost (4, 99.0f);
        ASSERT_TRUE (pumpUntil ([&] { return knobValuesSent (server)["4"] == "99"; }, 3000));
        pumpFor (200);
        // Only requests caused by the load are counted from here on.
        server.clearRequests();

        // Control 4 goes back to the preset's value and reaches the unit whatever the flags;
        // control 3 goes with it exactly when the unit does not override it now.
        processor->presetManager->loadPreset (presetName);
        EXPECT_FLOAT_EQ (valueOf (3), 44.0f);
        // The load leaves the current override flag in place rather than restoring the saved one.
        EXPECT_EQ (overrideFlagOf (*processor, 3), juce::var ((bool) c.runningFlag));
        // Waiting for control 4 first means a missing send for control 3 is not merely late.
        ASSERT_TRUE (pumpUntil ([&] { return knobValuesSent (server).count ("4") == 1; }, 3000));
        pumpFor (200);
        auto sent = knobValuesSent (server);
        if (c.runningFlag == 0)
            EXPECT_EQ (sent["3"], "44");
        else
            EXPECT_EQ (sent.count ("3"), 0u) << sent["3"];

        processor->presetManager->deletePreset (presetName);
        processor.reset();
    }
}
} // namespace

// Everything that touches the state at once: reports streaming in, preset saves and loads on the
// message thread, host saves and restores from another thread, automation from a third. Run
// under ThreadSanitizer this shows the single road to the state holds; in any build the state
// must come out whole.
TEST_F (FollowingTheUnitTest, ReportsKeepFlowingThroughPresetLoadsHostRestoresAndAutomation)
{
    // Reports, preset saves and loads, host saves and restores and automation all run at once;
    // afterwards the state must still be whole, with its root type, address, a node per control
    // and values in range.
    expectTheUnit();
    state().setProperty (VLW::PLUGIN_INIT, false, nullptr);
    state().setProperty (VLW::DEVICE_IP, unitIp, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return isConfirmed(); }, 5000));

    std::atomic<bool> stop { false };
    std::thread unit ([&] {
        for (int i = 0; ! stop; ++i)
        {
            auto knobs = knobsWith ({ 0, (double) (i % 256), 20, 30, 40, 50, 60, 70 });
            // The flag moves to control 1 + i % 6 and switches every 50 reports: off for reports 0
            // to 49, on for 50 to 99, and so on.
            knobs[(size_t) (1 + i % 6)].overrideFlag = (i / 50) % 2;
            sender.send (SimulatedReportSender::makeReport (knobs, i % 100), unitIp, unitUdpPort);
            juce::Thread::sleep (2);
        }
    });

    juce::MemoryBlock chunk;
    // Taken once before the threads start, so every restore writes back the same state.
    processor->getStateInformation (chunk);
    std::thread host ([&] {
        for (int i = 0; ! stop; ++i)
        {
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
            juce::Thread::sleep (15);
        }
    });
    std::thread automation ([&] {
        for (int i = 0; ! stop; ++i)
        {
            processor->apvts.getParameter (juce::String (1 + i % 7))
                ->setValueNotifyingHost ((float) (i % 100) / 100.0f);
            juce::Thread::sleep (1);
        }
    });

    // The message thread saves and loads presets in turn over three names, each load naming the
    // preset after the one just saved.
    auto& presets = *processor->presetManager;
    for (int round = 0; round < 20; ++round)
    {
        presets.savePreset ("Stream " + juce::String (round % 3));
        pumpFor (20);
        presets.loadPreset ("Stream " + juce::String ((round + 1) % 3));
        pumpFor (30);
    }

    // The host thread may be waiting for the message thread: keep pumping until it is through.
    stop = true;
    std::atomic<int> finished { 0 };
    std::thread joiner ([&] {
        unit.join();
        host.join();
        automation.join();
        finished = 1;
    });
    // Allows up to 60 s for all three threads to finish.
    EXPECT_TRUE (pumpUntil ([&] { return finished.load() == 1; }, 60000));
    joiner.join();
    pumpFor (100);

    // The state tree still has its root type after all the restores.
    EXPECT_EQ (state().getType().toString(), "VMZ");
    EXPECT_EQ (state()[VLW::DEVICE_IP].toString(), unitIp);
    for (int control = 0; control < 8; ++control)
    {
        EXPECT_TRUE (state().getChildWithProperty ("id", juce::String (control)).isValid())
            << control;
        const auto value = processor->apvts.getParameter (juce::String (control))->getValue();
        EXPECT_GE (value, 0.0f);
        EXPECT_LE (value, 1.0f);
    }
}

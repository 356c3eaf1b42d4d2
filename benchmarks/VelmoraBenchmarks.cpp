// How quickly the unit follows the knobs and the knobs follow the unit, what the audio path
// costs, what starting, stopping and showing the plug-in takes, and what a silent unit costs.
// Runs against the simulated unit inside its own network namespace; prints a table and writes
// the figures as JSON.
//   VelmoraBenchmarks [results.json]
#include "Identifiers.h"
#include "device_link/KnobBatchProcessor.h"
#include "processor/PluginProcessor.h"
#include "helpers/ConnectionAttemptWatch.h"
#include "helpers/MinimalProcessor.h"
#include "helpers/SimulatedDiscoveryResponder.h"
#include "helpers/SimulatedHttpServer.h"
#include "helpers/SimulatedReportSender.h"
#include "helpers/SimulatedUnit.h"
#include "helpers/TestEnvironment.h"
#include "helpers/TestNetwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>
#include <unistd.h>

namespace juce
{
// The framework's own step of its message loop (juce_MessageManager.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// ---- Allocation counting: every operator new on a thread that asks for counting --------------

namespace
{
// Only operator new calls made on a thread that has set this flag are counted, so work on network
// or pool threads stays out of the count; measureAudio sets it on its own thread just around the
// timed processBlock runs.
thread_local bool countAllocations = false;
// Per-thread total, reset by measureAudio before its loop and read once after it.
thread_local long allocationCount = 0;

// A zero-byte request is turned into one byte so each call returns a distinct non-null pointer,
// and failure throws bad_alloc, as a replaced operator new must.
void* allocate (std::size_t size)
{
    if (countAllocations)
        ++allocationCount;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Replaces the global plain form, so every plain new in the program passes through allocate,
// including the framework's own.
void* operator new (std::size_t size)
{
    return allocate (size);
}
// The array form goes through the same counter.
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
// Memory comes from malloc in allocate, so each delete form hands it back with free.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
// The sized forms ignore the size and free the block like the unsized ones.
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}

namespace
{
using namespace VLW;
using namespace VLW::Test;

// Samples per figure for most measurements; the silent-unit figures use their own counts of 40 and
// 10 rounds.
constexpr int samplesPerFigure = 250;
// The serial given to every simulated server and unit, and written into the processor's state by
// ConnectedUnit.
constexpr const char* unitSerial = "VLW0012345";

// A fractional millisecond counter; every latency here is a difference of two of its readings.
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs);

// Runs the message loop for about ms milliseconds; the extra 1000 ms timeout is only a backstop,
// since the condition ends the loop first.
void pump (int ms)
{
    const auto end = nowMs() + ms;
    pumpUntil ([end] { return nowMs() >= end; }, ms + 1000);
}

// The framework's runDispatchLoopUntil sleeps 1 ms whenever its queue is empty, which a host's
// message loop (blocked in poll, woken by each message) does not; this loop does not sleep.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = nowMs() + timeoutMs;
    while (! condition())
    {
        // The condition is checked before any dispatch, so a condition already true returns at
        // once, and false is returned only when time ran out with it still false.
        if (nowMs() > end)
            return false;
        // With true the call returns when nothing is pending instead of blocking, so the loop
        // spins and rechecks the condition after every message.
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    return true;
}

// ---- Figures ----------------------------------------------------------------------------------

struct Figure
{
    // The table prints name and unit together as "name [unit]"; target is only display text.
    juce::String name, unit, target;
    std::vector<double> samples;
    // Figures that carry their verdict in note pass 0 here, so the met column shows "-".
    double limit = 0.0; // met when p99 <= limit; 0 for no target
    juce::String note;

    // Nearest-rank percentile on a sorted copy: rank is ceil(p/100 × n), clamped to 1..n and used
    // one-based. With 250 samples, p99 gives rank 248, the third largest, and p50 gives rank 125.
    // An empty figure gives 0.
    double percentile (double p) const
    {
        if (samples.empty())
            return 0.0;
        auto sorted = samples;
        std::sort (sorted.begin(), sorted.end());
        // p of 0 gives rank 0, which the clamp lifts to 1, the smallest sample.
        const auto rank = (size_t) std::ceil (p / 100.0 * (double) sorted.size());
        return sorted[std::clamp<size_t> (rank, 1, sorted.size()) - 1];
    }

    // The largest sample, or 0 when there are none.
    double max() const
    {
        return samples.empty() ? 0.0 : *std::max_element (samples.begin(), samples.end());
    }
};

// Figures keep the order they were added in, which is the order of the table and the JSON; extra
// holds nested details written under "details".
struct Results
{
    // A deque keeps references to existing elements valid when pushing at the back, so
    // measureAudio can keep filling ours and bare after adding ratio.
    std::deque<Figure> figures; // add() hands out references that must stay valid
    juce::DynamicObject::Ptr extra { new juce::DynamicObject() };

    // Returns the new figure with empty samples and note; a limit of 0 means no target.
    Figure& add (juce::String name, juce::String unit, juce::String target = {}, double limit = 0.0)
    {
        figures.push_back (
            { std::move (name), std::move (unit), std::move (target), {}, limit, {} });
        return figures.back();
    }
};

// "-" without a limit, otherwise p99 is compared with the limit.
juce::String metText (const Figure& f)
{
    if (f.limit <= 0.0)
        return "-";
    return f.percentile (99) <= f.limit ? "yes" : "NO";
}

// One row per figure, with its note, if any, on an indented line below.
void printTable (const Results& results)
{
    // Column widths match the row format below so columns line up.
    std::printf ("\n%-44s %5s %10s %10s %10s %10s  %-14s %s\n", "figure", "n", "p50", "p95", "p99",
                 "max", "target", "met");
    for (const auto& f : results.figures)
    {
        // The sample count is cast to int to match %d.
        std::printf ("%-44s %5d %10.3f %10.3f %10.3f %10.3f  %-14s %s\n",
                     (f.name + " [" + f.unit + "]").toRawUTF8(), (int) f.samples.size(),
                     f.percentile (50), f.percentile (95), f.percentile (99), f.max(),
                     f.target.toRawUTF8(), metText (f).toRawUTF8());
        if (f.note.isNotEmpty())
            std::printf ("    %s\n", f.note.toRawUTF8());
    }
}

// Writes one object per figure with the same numbers as the table, plus the details object,
// replacing the whole file.
void writeJson (const Results& results, const juce::File& file)
{
    juce::Array<juce::var> figures;
    for (const auto& f : results.figures)
    {
        // The object is owned by reference count once wrapped in a var below.
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", f.name);
        o->setProperty ("unit", f.unit);
        o->setProperty ("samples", (int) f.samples.size());
        o->setProperty ("p50", f.percentile (50));
        o->setProperty ("p95", f.percentile (95));
        o->setProperty ("p99", f.percentile (99));
        o->setProperty ("max", f.max());
        o->setProperty ("target", f.target);
        o->setProperty ("met", metText (f));
        if (f.note.isNotEmpty())
            o->setProperty ("note", f.note);
        figures.add (juce::var (o));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("figures", figures);
    // The var shares results.extra rather than taking it over, as extra keeps its own reference.
    root->setProperty ("details", juce::var (results.extra.get()));
    // Overwrites any earlier results file.
    file.replaceWithText (juce::JSON::toString (juce::var (root)));
}

// ---- Audio ------------------------------------------------------------------------------------

class EmptyProcessor : public VLW::Test::MinimalProcessor
{
public:
    // Baseline with the same stereo buses as the plug-in, so the ratio in measureAudio compares
    // like with like.
    EmptyProcessor()
        : MinimalProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {}
};

// Nanoseconds per block, averaged over a run of blocks.
double timeBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                   juce::MidiBuffer& midi, int blocks)
{
    // Through a pointer the compiler cannot see through, as a host calls it.
    juce::AudioProcessor* volatile target = &processor;
    // steady_clock is monotonic, so clock adjustments cannot shift a run.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < blocks; ++i)
        target->processBlock (buffer, midi);
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    // Mean per block: for example 20000 blocks in 40 ms give 2000 ns.
    return elapsed.count() / blocks;
}

// Plug-in and empty runs alternate within each sample, so a change in machine load hits both
// members of a pair and the per-pair ratio stays fair.
void measureAudio (Results& results, PluginProcessor& processor)
{
    EmptyProcessor empty;
    for (auto* p : std::initializer_list<juce::AudioProcessor*> { &processor, &empty })
    {
        // Both get the same layout: 2 in, 2 out, 48 kHz, 512-sample blocks.
        p->setPlayConfigDetails (2, 2, 48000.0, 512);
        p->prepareToPlay (48000.0, 512);
    }

    // Random noise in [-1, 1) with a fixed seed, so every run of the benchmark feeds the same
    // block.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 512; ++s)
            buffer.setSample (c, s, random.nextFloat() * 2.0f - 1.0f);
    juce::MidiBuffer midi;

    // 20000 blocks per sample over 250 samples is 5,000,000 calls per processor.
    constexpr int blocksPerSample = 20000;
    auto& ours = results.add ("processBlock, 512 x 2", "ns/block");
    auto& bare = results.add ("empty AudioProcessor, 512 x 2", "ns/block");

    // Warm-up runs whose timings are discarded.
    timeBlocks (processor, buffer, midi, blocksPerSample); // warm up
    timeBlocks (empty, buffer, midi, blocksPerSample);

    // Counting is on only around the plug-in's runs, so the empty processor's allocations never
    // enter the total.
    allocationCount = 0;
    for (int i = 0; i < samplesPerFigure; ++i)
    {
        countAllocations = true;
        const auto ns = timeBlocks (processor, buffer, midi, blocksPerSample);
        countAllocations = false;
        ours.samples.push_back (ns);
        bare.samples.push_back (timeBlocks (empty, buffer, midi, blocksPerSample));
    }
    // Read once, after all counted runs.
    const auto allocations = allocationCount;

    // Per-pair ratio whose p99 must be at most 1.05: the plug-in at 1050 ns against 1000 ns for
    // the empty one gives exactly 1.05, still met.
    auto& ratio = results.add ("processBlock / empty processor", "ratio", "<= 1.05", 1.05);
    // The floor of 1e-3 ns keeps a zero baseline from dividing by zero.
    for (size_t i = 0; i < ours.samples.size(); ++i)
        ratio.samples.push_back (ours.samples[i] / std::max (bare.samples[i], 1.0e-3));
    // The note reports the allocations over all 5,000,000 plug-in calls.
    ratio.note = "allocations in " + juce::String ((juce::int64) samplesPerFigure * blocksPerSample)
                 + " processBlock calls: " + juce::String (allocations);
    results.extra->setProperty ("processBlockAllocations", (juce::int64) allocations);
    // Also records the ratio of the two medians, taken over all samples rather than per pair.
    results.extra->setProperty ("processBlockRatioOfMedians",
                                ours.percentile (50) / std::max (bare.percentile (50), 1.0e-3));

    // Both processors are released after timing.
    for (auto* p : std::initializer_list<juce::AudioProcessor*> { &processor, &empty })
        p->releaseResources();
}

// ---- Knobs and reports against a connected unit -----------------------------------------------

int freeUdpPort()
{
    // Binding port 0 lets the system pick a free port; the socket closes when the function
    // returns, leaving only the number.
    juce::DatagramSocket socket (false);
    socket.bindToPort (0, "127.0.0.1");
    return socket.getBoundPort();
}

// A processor whose start-up attempt to find a unit has ended.
std::unique_ptr<PluginProcessor> settledProcessor()
{
    // Waits up to 20 s with the message loop running until reconnectRunning reads false, and
    // returns the processor even if that time ran out.
    auto processor = std::make_unique<PluginProcessor>();
    pumpUntil ([&] { return ! processor->reconnectRunning.load(); }, 20000);
    return processor;
}

// A processor pointed at a SimulatedHttpServer on loopback; the HTTP port variable is set before
// the processor is made and removed only after it is destroyed.
struct ConnectedUnit
{
    // Declared first, so the server is built before the processor and destroyed after it.
    SimulatedHttpServer server;
    // Chosen at member initialisation, before the constructor body hands it to the server.
    int udpPort = freeUdpPort();
    std::unique_ptr<PluginProcessor> processor;

    ConnectedUnit()
    {
        server.setSerial (unitSerial);
        server.setUdpPort (udpPort);
        setenv ("VLW_DEVICE_HTTP_PORT", juce::String (server.getPort()).toRawUTF8(), 1);
        processor = settledProcessor();

        // Serial and address are written after start-up has settled.
        auto& state = processor->apvts.state;
        state.setProperty (SERIAL, unitSerial, nullptr);
        state.setProperty (DEVICE_IP, "127.0.0.1", nullptr);
    }

    ~ConnectedUnit()
    {
        // The processor goes first, then the variable; the server members are destroyed after this
        // body.
        processor.reset();
        unsetenv ("VLW_DEVICE_HTTP_PORT");
    }

    // True once the state's DEVICE_PORT equals the port given to the server and PLUGIN_INIT is
    // false; runAll waits for this before measuring.
    bool isFollowing() const
    {
        const auto& state = processor->apvts.state;
        return (int) state[DEVICE_PORT] == udpPort && ! (bool) state[PLUGIN_INIT];
    }
};

// Time from setValueNotifyingHost to the server's arrival time for the matching /knob? request;
// arrivalMs is subtracted from a nowMs reading, so both must count on the same clock.
void measureKnobLatency (Results& results, ConnectedUnit& unit)
{
    auto& figure =
        results.add ("knob latency (change -> /knob? at unit)", "ms", "p99 <= 7 ms", 7.0);
    auto* parameter = unit.processor->apvts.getParameter ("2");
    juce::Random random (2);

    for (int i = 0; i < samplesPerFigure; ++i)
    {
        // A random pause puts each change at another point of the sender's period.
        pump (6 + random.nextInt (10));
        // Cleared so a request from an earlier change cannot match.
        unit.server.clearRequests();

        // Values cycle 1..250 (i = 0 gives 1, i = 249 gives 250), so neighbouring changes always
        // differ.
        const auto value = (float) (1 + i % 250);
        const auto expected = "/knob?2/" + PluginProcessor::formatKnobValue (value);
        const auto start = nowMs();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        double arrival = -1.0;
        // Rescans every /knob? request on each loop pass; the last match found sets arrival.
        pumpUntil (
            [&] {
                for (const auto& request : unit.server.requestsStartingWith ("/knob?"))
                    if (request.path == expected)
                        arrival = request.arrivalMs;
                return arrival >= 0.0;
            },
            2000);

        // A change that never arrived adds no sample, so p99 is then over fewer samples and the
        // note says so.
        if (arrival >= 0.0)
            figure.samples.push_back (arrival - start);
        else
            figure.note = "some changes never reached the unit";
    }
}

// Records when the watched parameter took the awaited value.
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    // Normalised value to wait for; -1 lies outside 0..1, so it matches nothing until set.
    std::atomic<float> awaited { -1.0f };
    // Time the awaited value was seen, -1 until then.
    std::atomic<double> reachedMs { -1.0 };
    // Counts every change whatever its value; throughputAt compares it with the number of reports
    // sent.
    std::atomic<long> changes { 0 };

    // Matches within 1e-6 of the awaited normalised value.
    void parameterValueChanged (int, float newValue) override
    {
        ++changes;
        if (std::abs (newValue - awaited.load()) < 1.0e-6f)
            reachedMs = nowMs();
    }
    void parameterGestureChanged (int, bool) override {}
};

// Builds a report with only the given control set and every other knob left zero-initialised.
juce::String reportWith (int control, double value)
{
    std::array<SimulatedReportSender::Knob, SimulatedReportSender::numKnobs> knobs {};
    // The control is used directly as an index, so it must be below numKnobs.
    knobs[(size_t) control] = { value, 1 };
    return SimulatedReportSender::makeReport (knobs, 0);
}

// Finds the parameter node whose id equals the control, then reads the MANUAL_OVERRIDE child's
// property; a missing node or child reads as false.
bool overrideFlagSet (PluginProcessor& processor, int control)
{
    const auto node = processor.apvts.state.getChildWithProperty ("id", juce::String (control));
    return (bool) node.getChildWithName (MANUAL_OVERRIDE)[MANUAL_OVERRIDE];
}

// Time from sending a report datagram to the parameter reaching its value; a sample also needs the
// override flag set, but the time taken is that of the value.
void measureReportLatency (Results& results, ConnectedUnit& unit)
{
    constexpr int control = 3;
    auto& figure = results.add ("report latency (datagram -> parameter)", "ms", "p99 <= 3 ms", 3.0);
    auto* parameter = unit.processor->apvts.getParameter (juce::String (control));
    ParameterWatch watch;
    parameter->addListener (&watch);
    SimulatedReportSender sender;
    juce::Random random (3);

    for (int i = 0; i < samplesPerFigure; ++i)
    {
        // A 3 to 7 ms pause moves each send to another point of the processor's cycle.
        pump (3 + random.nextInt (5));
        const auto value = (double) (1 + i % 250);
        // Set before sending so a fast callback cannot be missed.
        watch.awaited = parameter->convertTo0to1 ((float) value);
        watch.reachedMs = -1.0;

        const auto start = nowMs();
        // Sent to the port the processor took up, as isFollowing checked.
        sender.send (reportWith (control, value), "127.0.0.1", unit.udpPort);
        const bool applied = pumpUntil (
            [&] {
                return watch.reachedMs.load() >= 0.0 && overrideFlagSet (*unit.processor, control);
            },
            2000);

        if (applied)
            figure.samples.push_back (watch.reachedMs.load() - start);
        else
            figure.note = "some reports were never applied";
    }
    // Removed before watch goes out of scope.
    parameter->removeListener (&watch);
}

// Sends reports at a fixed rate for ten seconds from another thread while the message thread
// applies them; the backlog (sent - applied) must not grow from the first to the second half.
juce::var throughputAt (ConnectedUnit& unit, int rate, int runIndex)
{
    // Control 5, apart from the knob (2) and report (3) measurements.
    constexpr int control = 5;
    constexpr double seconds = 10.0;
    auto* parameter = unit.processor->apvts.getParameter (juce::String (control));
    ParameterWatch watch;
    parameter->addListener (&watch);

    std::atomic<long> sent { 0 };
    std::atomic<bool> done { false };
    // Report i is due at start + i × 1000 / rate ms, every 0.5 ms at 2000/s; the thread yields in
    // a busy wait rather than sleeping to keep sub-millisecond timing. Sending stops once i × 1000
    // / rate exceeds 10000, so 10 × rate + 1 reports go out.
    std::thread sending ([&] {
        SimulatedReportSender sender;
        const auto start = nowMs();
        for (long i = 0;; ++i)
        {
            const auto due = start + (double) i * 1000.0 / rate;
            if (due - start > seconds * 1000.0)
                break;
            while (nowMs() < due)
                std::this_thread::yield();
            // Neighbouring reports always differ, also across runs, so each one changes the
            // parameter (an equal report in a row changes nothing by design).
            const auto value = 1.0 + (double) (i % 250) + 0.01 * runIndex;
            sender.send (reportWith (control, value), "127.0.0.1", unit.udpPort);
            ++sent;
        }
        done = true;
    });

    // The message thread pumps 5 ms at a time while the sender runs, applying reports as they
    // come.
    const auto start = nowMs();
    long backlogHalf = 0;
    bool halfTaken = false;
    while (! done)
    {
        pump (5);
        // Half-way mark after 5000 ms, taken once.
        if (! halfTaken && nowMs() - start > seconds * 500.0)
        {
            backlogHalf = sent - watch.changes;
            halfTaken = true;
        }
    }
    sending.join();
    // Backlog right after sending ended, before any drain.
    const long backlogEnd = sent - watch.changes;
    // Up to 3 s for the rest to be applied; lost counts what is still missing after that.
    pumpUntil ([&] { return watch.changes.load() >= sent.load(); }, 3000);
    parameter->removeListener (&watch);

    const long lost = sent - watch.changes;
    // Kept up when nothing was lost and the end backlog grew by at most 1% of the rate over the
    // half-way backlog, a negative half-way backlog counting as 0. At 5000/s: half 120, end 165,
    // allowance 170, kept.
    const bool kept = lost == 0 && backlogEnd <= std::max<long> (backlogHalf, 0) + rate / 100;

    // One run's record for the details, printed as a line too.
    auto* o = new juce::DynamicObject();
    o->setProperty ("rate", rate);
    o->setProperty ("sent", (juce::int64) sent.load());
    o->setProperty ("applied", (juce::int64) watch.changes.load());
    o->setProperty ("backlogAtHalf", (juce::int64) backlogHalf);
    o->setProperty ("backlogAtEnd", (juce::int64) backlogEnd);
    o->setProperty ("keptUp", kept);
    std::printf ("  throughput %6d/s: sent %ld applied %ld backlog %ld -> %ld %s\n", rate,
                 sent.load(), watch.changes.load(), backlogHalf, backlogEnd,
                 kept ? "kept up" : "fell behind");
    return juce::var (o);
}

// Rates rise until the first run that falls behind; best is the highest rate kept up, 0 if 1000/s
// already failed.
void measureThroughput (Results& results, ConnectedUnit& unit)
{
    juce::Array<juce::var> runs;
    int best = 0;
    int runIndex = 0;
    for (int rate : { 1000, 2000, 5000, 10000, 20000 })
    {
        // runIndex runs from 1 to 5, shifting each run's values.
        const auto run = throughputAt (unit, rate, ++runIndex);
        runs.add (run);
        if (! (bool) run["keptUp"])
            break;
        best = rate;
    }

    // Limit 0 leaves met as "-"; the verdict against 1000/s is in the note.
    auto& figure = results.add ("report throughput kept up (10 s)", "reports/s", ">= 1000/s", 0.0);
    figure.samples.push_back (best);
    figure.note = best >= 1000 ? "target met" : "TARGET MISSED";
    results.extra->setProperty ("throughputRuns", runs);
}

// ---- Life cycle -------------------------------------------------------------------------------

void measureLifeCycle (Results& results, const juce::String& label)
{
    // Each pass builds and destroys one processor, timing the two separately.
    auto& construct = results.add ("construct processor, " + label, "ms");
    auto& destroy = results.add ("destroy processor, " + label, "ms");

    for (int i = 0; i < samplesPerFigure; ++i)
    {
        auto start = nowMs();
        auto processor = std::make_unique<PluginProcessor>();
        construct.samples.push_back (nowMs() - start);

        // As a host that scans or drops the plug-in: gone right after its start.
        pump (1);
        start = nowMs();
        processor.reset();
        destroy.samples.push_back (nowMs() - start);
    }
}

// Times the life cycle with the server not listening, listening with a discovery responder, and
// listening but silent.
void measureLifeCycles (Results& results)
{
    TestNetwork network;
    const auto net = network.addNetwork ("192.0.2");
    const auto unitIp = network.unitAddress (net);

    std::unique_ptr<SimulatedHttpServer> server;
    // Created inside the unit's namespace so the server sits on the unit's side of the test
    // network.
    network.runInUnitNamespace (
        [&] { server = std::make_unique<SimulatedHttpServer> (unitIp, 0); });
    server->setSerial (unitSerial);
    setenv ("VLW_DEVICE_HTTP_PORT", juce::String (server->getPort()).toRawUTF8(), 1);

    // Not listening for the "no unit" case.
    server->stopListening();
    measureLifeCycle (results, "no unit");

    server->startListening();
    {
        // Scoped so the responder ends before the server is destroyed.
        SimulatedDiscoveryResponder responder (network, net, unitIp, unitSerial);
        measureLifeCycle (results, "unit present");

        server->setBehaviour (SimulatedHttpServer::Behaviour::silent);
        measureLifeCycle (results, "unit never answers");
    }

    // Server destroyed before the variable pointing at its port is removed.
    server.reset();
    unsetenv ("VLW_DEVICE_HTTP_PORT");
}

// ---- Silent unit ------------------------------------------------------------------------------

// A unit whose packets are dropped: how many knob requests the sender ends per second while a
// control moves without pause, and how long the sender takes to go right after a change.
void measureSilentUnit (Results& results)
{
    TestNetwork network;
    const auto net = network.addNetwork ("192.0.2");
    const auto unitIp = network.unitAddress (net);
    // No server listens here, and all traffic to the unit's address is dropped.
    constexpr int unitPort = 8080;
    network.dropTrafficWith (net, unitIp);

    {
        auto& ended = results.add ("silent unit, knob requests ended (5 s)", "requests/s");
        auto& longest = results.add ("silent unit, longest knob request", "ms", "<= 200 ms", 200.0);
        // The knob sender on its own, without a processor.
        KnobBatchProcessor sender;
        // Watches connection attempts to the unit's address and port for the two figures below.
        VLW::Test::ConnectionAttemptWatch watch (unitIp, unitPort);
        const auto start = nowMs();
        // Queues a value about every millisecond for 5 s; step % 256 keeps values in 0..255.
        for (int step = 0; nowMs() - start < 5000.0; ++step)
        {
            sender.queueValue ("2", juce::String (step % 256), unitIp, unitPort);
            pump (1);
        }
        watch.stop();
        // Attempts scaled to per second: 100 attempts over 5000 ms give 20/s.
        ended.samples.push_back (watch.attempts() * 1000.0 / (nowMs() - start));
        longest.samples.push_back (watch.longestLifetimeMs());
    }

    // Forty rounds, each destroying a fresh sender 50 ms after its only change.
    auto& destroy = results.add ("destroy knob sender, silent unit, 50 ms after a change", "ms",
                                 "< 1000 ms", 1000.0);
    for (int i = 0; i < 40; ++i)
    {
        auto sender = std::make_unique<KnobBatchProcessor>();
        sender->queueValue ("2", juce::String (i), unitIp, unitPort);
        pump (50);
        const auto start = nowMs();
        sender.reset();
        destroy.samples.push_back (nowMs() - start);
    }
}

// As a host that closes the plug-in just after a knob moved while the unit went silent.
void measureSilentUnitClose (Results& results)
{
    // A full simulated unit reporting every 20 ms, built in the unit's namespace.
    TestNetwork network;
    const auto net = network.addNetwork ("192.0.2");
    SimulatedUnit::Settings settings;
    settings.address = network.unitAddress (net);
    settings.broadcastAddress = network.broadcastAddress (net);
    settings.serial = unitSerial;
    settings.httpPort = 8080;
    settings.reportIntervalMs = 20;
    std::unique_ptr<SimulatedUnit> unit;
    network.runInUnitNamespace ([&] { unit = std::make_unique<SimulatedUnit> (settings); });
    // Matches settings.httpPort.
    setenv ("VLW_DEVICE_HTTP_PORT", "8080", 1);

    auto& destroy = results.add ("destroy processor, silent unit, 50 ms after a change", "ms",
                                 "< 1000 ms", 1000.0);
    // Ten rounds; each new processor must take up the unit within 30 s before the unit goes
    // silent.
    for (int i = 0; i < 10; ++i)
    {
        auto processor = std::make_unique<PluginProcessor>();
        const auto& state = processor->apvts.state;
        if (! pumpUntil (
                [&] {
                    return (int) state[DEVICE_PORT] == settings.udpPort
                           && ! (bool) state[PLUGIN_INIT];
                },
                30000))
        {
            // Stops the rounds; samples from earlier rounds stay.
            destroy.note = "the processor did not take up the simulated unit";
            break;
        }

        // Dropped only after the processor follows the unit, so the change below goes to a unit
        // that no longer answers.
        network.dropTrafficWith (net, settings.address);
        // A control the unit does not hold, so its change goes out.
        int control = 1;
        // Takes the first of controls 1..5 without the override flag; when all five have it,
        // control ends at 6.
        while (control < 6 && overrideFlagSet (*processor, control))
            ++control;
        auto* parameter = processor->apvts.getParameter (juce::String (control));
        // 10 + i differs every round.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) (10 + i)));
        pump (50);
        const auto start = nowMs();
        processor.reset();
        destroy.samples.push_back (nowMs() - start);
        // Restored so the next round's processor can find the unit.
        network.restoreTrafficWith (net, settings.address);
    }

    // Destroyed in the namespace it was made in.
    network.runInUnitNamespace ([&] { unit.reset(); });
    unsetenv ("VLW_DEVICE_HTTP_PORT");
}

// ---- Editor -----------------------------------------------------------------------------------

long residentKilobytes()
{
    // statm holds total and resident size, both in pages.
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        // A failed parse, or a file that cannot be opened, gives 0.
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    // Pages to kilobytes: with 4096-byte pages the factor is 4, so 25000 pages give 100000 KB.
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
}

// An editor on screen, as a host shows it.
std::unique_ptr<juce::AudioProcessorEditor> showEditor (PluginProcessor& processor)
{
    // The caller owns the editor; closeEditor must be used to end it.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // A native window with no style flags.
    editor->addToDesktop (0);
    editor->setVisible (true);
    return editor;
}

void closeEditor (PluginProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor)
{
    // Tells the processor before deleting, so it drops its pointer to the editor.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

void measureEditor (Results& results)
{
    auto first = settledProcessor();

    auto& open = results.add ("open editor", "ms");
    auto& close = results.add ("close editor", "ms");
    for (int i = 0; i < samplesPerFigure; ++i)
    {
        auto start = nowMs();
        auto editor = showEditor (*first);
        open.samples.push_back (nowMs() - start);
        // A 1 ms pump between open and close.
        pump (1);

        start = nowMs();
        closeEditor (*first, editor);
        close.samples.push_back (nowMs() - start);
    }

    // Memory: one processor, then one editor, then a second instance with its own editor.
    pump (200);
    const auto base = residentKilobytes();
    auto editorOne = showEditor (*first);
    pump (300);
    const auto withOne = residentKilobytes();

    auto second = settledProcessor();
    pump (200);
    const auto withSecondProcessor = residentKilobytes();
    auto editorTwo = showEditor (*second);
    pump (300);
    const auto withTwo = residentKilobytes();

    auto* memory = new juce::DynamicObject();
    memory->setProperty ("processorKB", (juce::int64) base);
    memory->setProperty ("oneEditorKB", (juce::int64) withOne);
    memory->setProperty ("secondProcessorKB", (juce::int64) withSecondProcessor);
    memory->setProperty ("twoEditorsKB", (juce::int64) withTwo);
    // Each editor's cost is the difference from the reading just before it.
    memory->setProperty ("firstEditorAddsKB", (juce::int64) (withOne - base));
    memory->setProperty ("secondEditorAddsKB", (juce::int64) (withTwo - withSecondProcessor));
    results.extra->setProperty ("residentMemory", juce::var (memory));
    std::printf ("\nresident memory: processor %ld KB, one editor %ld KB (+%ld), second processor "
                 "%ld KB, two editors %ld KB (second editor +%ld)\n",
                 base, withOne, withOne - base, withSecondProcessor, withTwo,
                 withTwo - withSecondProcessor);

    // Editors close before their processors, in reverse order of opening.
    closeEditor (*second, editorTwo);
    closeEditor (*first, editorOne);
    second.reset();
    first.reset();
}

// The connected unit is used first; measureAudio runs on its processor while it is still up, and
// the block ends the connection before the editor runs.
void runAll (Results& results)
{
    {
        std::printf ("knob and report latency, throughput...\n");
        ConnectedUnit unit;
        if (! pumpUntil ([&] { return unit.isFollowing(); }, 20000))
        {
            std::printf ("the processor did not take up the simulated unit\n");
            // Exits with status 1, writing no results.
            std::exit (1);
        }
        measureKnobLatency (results, unit);
        measureReportLatency (results, unit);
        measureThroughput (results, unit);
        std::printf ("audio...\n");
        measureAudio (results, *unit.processor);
    }

    std::printf ("editor...\n");
    measureEditor (results);
    std::printf ("life cycle...\n");
    measureLifeCycles (results);
    std::printf ("silent unit...\n");
    measureSilentUnit (results);
    measureSilentUnitClose (results);
}
} // namespace

int main (int argc, char** argv)
{
    // A relative output name resolves against the working directory.
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (
        argc > 1 ? argv[1] : "benchmark-results.json");

    // Line buffering makes each progress line show at once even when output is piped.
    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    VLW::Test::TestEnvironment::enter();
    int result = 0;
    {
        // The framework stays initialised for the whole block, giving the message loop and windows
        // the measurements use.
        const juce::ScopedJuceInitialiser_GUI juce;
        Results results;
        runAll (results);
        printTable (results);
        writeJson (results, output);
        std::printf ("\nfigures written to %s\n", output.getFullPathName().toRawUTF8());
        // Framework singletons are deleted before the initialiser goes.
        juce::DeletedAtShutdown::deleteAll();
    }
    return result;
}

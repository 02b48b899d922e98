#include "BenchTone.h"
#include "EverythingOn.h"
#include "JoxtramAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>
#include <vector>

// What a press costs as a host meets it. A host calls each block on an audio thread of its
// own, after seconds of playing, so the memory a switch touches is as cold as playing left
// it; another program taking the core lengthens a block, never shortens it. So each scene
// runs three times in a fresh instance, on a thread alone on the last core (the processor's
// own threads stay where the system puts them), a block's time is the fastest of its three
// runs, and the press comes after six seconds of the tone (TIME's lines, 5.5 s long, have
// been written through by then). A loop that repeats a press over and over times memory the
// last round warmed, which no host gives.
namespace
{
struct Scene
{
    const char* name;
    const char* id;        // the parameter pressed, or nullptr for the host's Bypass or its transport
    float pressed, before; // its value from the press on, and before it
    bool transport = false; // the host starts playing: the tone rests 0.3 s before, as a DAW's pass ends
};

const Scene scenes[] {
    { "the host's Bypass", nullptr, 1.0f, 0.0f },
    { "Amps Bypass", "tabBypassAmp", 1.0f, 0.0f },
    { "Cabs Bypass", "tabBypassCab", 1.0f, 0.0f },
    { "Bypass Cabs", "cabBypass", 1.0f, 0.0f },
    { "Cab 1 Power off", "cab1On", 0.0f, 1.0f },
    { "MO to ST", "monoStereoMode", 1.0f, 0.0f },
    { "ST to MO", "monoStereoMode", 0.0f, 1.0f },
    { "Pedals Bypass", "tabBypassPedals", 1.0f, 0.0f },
    { "Racks Bypass", "tabBypassSfx", 1.0f, 0.0f },
    { "ROOM to 0", "shortRoomMix", 0.0f, 0.3f },
    { "TIME off", "delayRackOn", 0.0f, 1.0f },
    { "FLOOD off", "reverbRackOn", 0.0f, 1.0f },
    { "CIRCLE off", "chorusRackOn", 0.0f, 1.0f },
    { "the model", "channelSwitch", 0.0f, 1.0f },
    { "the host's start", nullptr, 1.0f, 0.0f, true },
};

// The host's transport as its play head reports it.
struct Transport : juce::AudioPlayHead
{
    bool playing = false;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (playing);
        return info;
    }
};

// How long the press lasts: once (never released), one block, half a second, or toggled
// on every block for half a second.
enum class Hold
{
    once,
    oneBlock,
    halfSecond,
    everyBlock
};

const char* holdName (Hold hold)
{
    const char* names[] { "once", "one block", "half a second", "toggled every block" };
    return names[(int) hold];
}

void setValue (JoxtramAudioProcessor& p, const char* id, float value)
{
    if (auto* parameter = p.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void pinToLastCore()
{
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET ((int) std::thread::hardware_concurrency() - 1, &set);
    pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
}

// The first block of the press.
int pressBlock (double rate, int block)
{
    return (int) (6.0 * rate) / block;
}

// One run: the time of every block, in microseconds.
std::vector<double> run (const Scene& scene, Hold hold, double rate, int block, bool everything)
{
    JoxtramAudioProcessor p;
    Transport transport;
    p.setPlayHead (&transport);
    p.setPlayConfigDetails (2, 2, rate, block);
    if (everything)
        switchEverythingOn (p);
    if (scene.id != nullptr)
        setValue (p, scene.id, scene.before);
    p.prepareToPlay (rate, block);

    const auto pressAt = pressBlock (rate, block);
    const auto halfSecond = juce::jmax (1, (int) (0.5 * rate) / block);
    const auto restBlocks = (int) (0.3 * rate) / block;
    const auto total = pressAt + 3 * halfSecond;

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    BenchTone tone (rate);
    std::vector<double> took ((size_t) total);

    std::thread audio ([&]
    {
        pinToLastCore();
        for (int b = 0; b < total; ++b)
        {
            const auto since = b - pressAt;
            auto pressed = false;
            switch (hold)
            {
                case Hold::once: pressed = since >= 0; break;
                case Hold::oneBlock: pressed = since == 0; break;
                case Hold::halfSecond: pressed = since >= 0 && since < halfSecond; break;
                case Hold::everyBlock: pressed = since >= 0 && since < halfSecond && since % 2 == 0; break;
            }

            tone.fill (buffer.getWritePointer (0), block);
            if (scene.transport && since < 0 && since >= -restBlocks)
                buffer.clear (0, 0, block);
            buffer.copyFrom (1, 0, buffer, 0, 0, block);

            const auto start = std::chrono::steady_clock::now();
            if (scene.transport)
            {
                transport.playing = pressed;
                p.processBlock (buffer, midi);
            }
            else if (scene.id != nullptr)
            {
                setValue (p, scene.id, pressed ? scene.pressed : scene.before);
                p.processBlock (buffer, midi);
            }
            else if (pressed)
            {
                p.processBlockBypassed (buffer, midi);
            }
            else
            {
                p.processBlock (buffer, midi);
            }
            took[(size_t) b] = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    });
    audio.join();
    p.releaseResources();
    p.setPlayHead (nullptr);
    return took;
}

// Arguments: the scene, how it is held, the rate, the block size, and every stage on (1) or
// the defaults (0). press_us is the slowest block from the press on (press_block: which, 0
// the press's own), typical_us the median
// block before it, over_budget and over_three_quarters the blocks from the press on that
// took longer than their length of audio, or three quarters of it.
void pressBench (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto& scene = scenes[(size_t) state.range (0)];
    const auto hold = (Hold) state.range (1);
    const auto rate = (double) state.range (2);
    const auto block = (int) state.range (3);
    const auto everything = state.range (4) != 0;

    std::vector<double> fastest;
    for (auto _ : state)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto took = run (scene, hold, rate, block, everything);
            if (fastest.empty())
                fastest = took;
            for (size_t b = 0; b < took.size(); ++b)
                fastest[b] = std::min (fastest[b], took[b]);
        }
    }

    const auto pressAt = (size_t) pressBlock (rate, block);
    const auto budget = 1.0e6 * block / rate;
    std::vector<double> before (fastest.begin() + 1, fastest.begin() + (std::ptrdiff_t) pressAt);
    std::nth_element (before.begin(), before.begin() + (std::ptrdiff_t) before.size() / 2, before.end());
    state.counters["typical_us"] = before[before.size() / 2];
    const auto slowest = std::max_element (fastest.begin() + (std::ptrdiff_t) pressAt, fastest.end());
    state.counters["press_us"] = *slowest;
    state.counters["press_block"] = (double) (slowest - fastest.begin() - (std::ptrdiff_t) pressAt);
    state.counters["over_budget"] = (double) std::count_if (fastest.begin() + (std::ptrdiff_t) pressAt, fastest.end(),
                                                            [budget] (double t) { return t > budget; });
    state.counters["over_three_quarters"] = (double) std::count_if (fastest.begin() + (std::ptrdiff_t) pressAt, fastest.end(),
                                                                    [budget] (double t) { return t > 0.75 * budget; });
    state.counters["budget_us"] = budget;
    state.SetLabel ((juce::String (scene.name) + ", " + holdName (hold) + (everything ? ", every stage on" : ", defaults")).toStdString());
}

void pressArguments (benchmark::internal::Benchmark* bench)
{
    for (const auto& [rate, block] : { std::pair<int, int> { 192000, 32 }, { 192000, 64 }, { 96000, 32 }, { 48000, 32 }, { 48000, 1024 } })
        for (int scene = 0; scene < (int) std::size (scenes); ++scene)
            for (int hold = 0; hold < 4; ++hold)
                for (int everything = 0; everything < 2; ++everything)
                    bench->Args ({ scene, hold, rate, block, everything });
}
} // namespace

BENCHMARK (pressBench)
    ->ArgNames ({ "scene", "hold", "rate", "block", "everything" })
    ->Apply (pressArguments)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// What an open editor costs on the message thread: per second of editor life, the time
// its 16 ms timer takes plus the time to paint what the timer asked to repaint, the way
// a Linux window paints (software renderer, clipped to the requested areas). One
// iteration is one second (62 ticks). With "audio" a thread plays a swelling tone through
// the processor in real time, so both meters move on every tick.
#include "JoxtramAudioProcessor.h"
#include "JoxtramAudioProcessorEditor.h"
#include "UiTestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
void editorPaintBench (benchmark::State& state)
{
    const bool audio = state.range (0) != 0;

    juce::ScopedJuceInitialiser_GUI juceInit;
    JoxtramAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    std::unique_ptr<JoxtramAudioProcessorEditor> editor (dynamic_cast<JoxtramAudioProcessorEditor*> (processor.createEditor()));
    OffscreenWindow window (*editor);
    juce::Image canvas (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    window.peer().paintPending (canvas);

    std::atomic<bool> running { audio };
    std::thread player ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0, t = 0.0;
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            for (int i = 0; i < 256; ++i, t += 1.0 / 48000.0)
            {
                const auto amplitude = 0.05 + 0.75 * (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 1.3 * t));
                const auto x = (float) (amplitude * std::sin (phase));
                phase = std::fmod (phase + juce::MathConstants<double>::twoPi * 110.0 / 48000.0, juce::MathConstants<double>::twoPi);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor.processBlock (buffer, midi);
            next += std::chrono::microseconds (5333);
            std::this_thread::sleep_until (next);
        }
    });

    juce::int64 pixels = 0, requests = 0;
    double timerSeconds = 0.0, paintSeconds = 0.0;
    for (auto _ : state)
    {
        double busy = 0.0;
        const auto start = std::chrono::steady_clock::now();
        for (int tick = 0; tick < 62; ++tick)
        {
            const auto t0 = std::chrono::steady_clock::now();
            editor->timerCallback();
            const auto t1 = std::chrono::steady_clock::now();
            pixels += window.peer().paintPending (canvas);
            const auto t2 = std::chrono::steady_clock::now();
            timerSeconds += std::chrono::duration<double> (t1 - t0).count();
            paintSeconds += std::chrono::duration<double> (t2 - t1).count();
            busy += std::chrono::duration<double> (t2 - t0).count();
            std::this_thread::sleep_until (start + std::chrono::milliseconds (16 * (tick + 1)));
        }
        requests += window.peer().repaintRequests;
        window.peer().repaintRequests = 0;
        state.SetIterationTime (busy);
    }

    running.store (false);
    player.join();

    state.counters["timer_us_per_s"] = benchmark::Counter (1.0e6 * timerSeconds / (double) state.iterations());
    state.counters["paint_us_per_s"] = benchmark::Counter (1.0e6 * paintSeconds / (double) state.iterations());
    state.counters["pixels_per_s"] = benchmark::Counter ((double) pixels / (double) state.iterations());
    state.counters["repaints_per_s"] = benchmark::Counter ((double) requests / (double) state.iterations());
    state.SetLabel (audio ? "audio playing" : "idle");
    editor.reset();
    processor.releaseResources();
}
} // namespace

// The reported time is the message-thread time per second of editor life.
BENCHMARK (editorPaintBench)->ArgName ("audio")->Arg (0)->Arg (1)->UseManualTime()->Iterations (3)->Unit (benchmark::kMicrosecond);

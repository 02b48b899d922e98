// One processor, every thread a host and its user bring at once: audio, parameter
// changes, re-preparation, state saves and restores (good, truncated, random and
// crafted blobs), and the message thread's meter tick, asynchronous update and user-IR
// work. Short by design; it earns its keep under the sanitizer builds.
#include "StateTestSupport.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

std::vector<juce::MemoryBlock> hostileBlobs (const juce::MemoryBlock& good)
{
    std::vector<juce::MemoryBlock> blobs;
    blobs.push_back (good);

    for (const auto fraction : { 0.1, 0.5, 0.9, 0.999 })
        blobs.emplace_back (good.getData(), (size_t) ((double) good.getSize() * fraction));

    juce::Random random (1414);
    for (int i = 0; i < 4; ++i)
    {
        juce::MemoryBlock noise ((size_t) (9 + random.nextInt (400)));
        random.fillBitsRandomly (noise.getData(), noise.getSize());
        if (i % 2 == 0)
            noise.copyFrom ("VC2!", 0, 4);
        blobs.push_back (noise);
    }

    // Good documents with bytes flipped: the header keeps its promise, the text does not.
    for (int i = 0; i < 4; ++i)
    {
        auto flipped = good;
        auto* bytes = static_cast<juce::uint8*> (flipped.getData());
        for (int k = 0; k < 6; ++k)
            bytes[8 + random.nextInt ((int) flipped.getSize() - 9)] ^= (juce::uint8) (0x80 | random.nextInt (128));
        blobs.push_back (flipped);
    }

    blobs.push_back (juce::MemoryBlock ("\x56\x43\x32\x21\x07\x00\x00\x00\x3c\x61\x2f\x3e\xf0\x3e\x00", 15));
    blobs.push_back (textBlob ("<JoxtramParameters><PARAM id=\"delayRackTime\" value=\"nan\"/><PARAM id=\"inputGain\" value=\"-INF\"/></JoxtramParameters>"));
    blobs.push_back (blobWithHeader (0x21324356, 0x7ffffff0u, "<JoxtramParameters>"));
    return blobs;
}
class Stress : public JuceTest
{
};
} // namespace

TEST_F (Stress, EveryThreadAtOnceAgainstOneProcessor)
{
    ScopedTestHome home;
    JoxtramAudioProcessor p;

    // Something to save: effects on, a user IR in the bank.
    for (const auto& [id, value] : { std::pair<const char*, float> { "delayRackOn", 1 }, { "reverbRackOn", 1 }, { "chorusRackOn", 1 },
                                     { "reverbRackShimmer", 0.5f }, { "shortRoomMix", 0.5f } })
        setParameter (p, id, value);
    const auto irFile = home.get().getChildFile ("ir.wav");
    ASSERT_TRUE (writeTestIR (irFile));
    {
        auto bank = buildUserIRBank ({ irFile.getFullPathName() });
        p.setUserIRBank (std::move (bank.irs));
    }
    p.setCabUserIR (1, 1);
    const auto blobs = hostileBlobs (saveState (p));

    // The host never processes while it prepares or releases: its own lock keeps the two
    // apart, as a host's engine does.
    std::mutex hostEngine;
    prepareProcessor (p, 2, 2, 48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> nonFinite { 0 };
    const auto duration = std::chrono::milliseconds (1500);

    std::thread audio ([&]
    {
        juce::Random random (1);
        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            const auto n = 1 + random.nextInt (1024);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, random.nextFloat() - 0.5f);

            std::lock_guard<std::mutex> lock (hostEngine);
            p.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (block.getSample (ch, i)))
                        nonFinite.fetch_add (1);
        }
    });

    std::thread lifecycle ([&]
    {
        juce::Random random (2);
        const double rates[] { 44100.0, 48000.0, 96000.0 };
        while (! stop.load())
        {
            {
                std::lock_guard<std::mutex> lock (hostEngine);
                p.releaseResources();
                if (random.nextBool())
                    prepareProcessor (p, 2, 2, rates[random.nextInt (3)], 64 << random.nextInt (4));
                else
                    prepareProcessor (p, 1, 2, rates[random.nextInt (3)], 64 << random.nextInt (4));
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    });

    std::thread parameters ([&]
    {
        juce::Random random (3);
        const auto& all = p.getParameters();
        while (! stop.load())
        {
            auto* parameter = all[random.nextInt (all.size())];
            parameter->setValueNotifyingHost (random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread state ([&]
    {
        juce::Random random (4);
        while (! stop.load())
        {
            juce::MemoryBlock saved;
            p.getStateInformation (saved);
            const auto& blob = random.nextInt (3) == 0 ? saved : blobs[(size_t) random.nextInt ((int) blobs.size())];
            p.setStateInformation (blob.getData(), (int) blob.getSize());
        }
    });

    // The message thread: the editor's meter tick, the asynchronous update, the first
    // tick of the timer, the user-IR lists and a new bank now and then.
    ProcessorTestAccess access (p);
    juce::Random random (5);
    const auto start = Clock::now();
    int rounds = 0;
    while (Clock::now() - start < duration)
    {
        p.updateIdleMeters();
        access.handleAsyncUpdateNow();
        if (rounds == 3)
            access.timerCallback();
        EXPECT_GE (p.getTailLengthSeconds(), 0.0);
        EXPECT_LE (p.getUserIRNames().size(), 1);
        if (random.nextInt (20) == 0)
        {
            auto bank = buildUserIRBank ({ irFile.getFullPathName() });
            p.setUserIRBank (std::move (bank.irs));
        }
        ++rounds;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    stop.store (true);
    for (auto* t : { &audio, &lifecycle, &parameters, &state })
        t->join();

    EXPECT_EQ (nonFinite.load(), 0);
    for (auto* parameter : p.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (100);

    // The processor still saves and restores a whole state.
    const auto after = saveState (p);
    ASSERT_GT (after.getSize(), 8u);
    JoxtramAudioProcessor q;
    restoreState (q, after);
    auto stored = [] (JoxtramAudioProcessor& proc)
    {
        auto values = parameterValues (proc);
        for (auto it = values.begin(); it != values.end();)
            it = isDevOnlyParameterId (it->first) ? values.erase (it) : std::next (it);
        return values;
    };
    EXPECT_EQ (stored (q), stored (p)) << "developer values are never stored";
    p.releaseResources();
}

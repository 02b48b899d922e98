#include "RoomReverb.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// The room stands in for the JUCE reverb; it must give the very same samples, so these
// comparisons are exact.

TEST (RoomReverb, MonoMatchesJuceDspReverbToTheBit)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        juce::dsp::Reverb reference;
        RoomReverb room;

        auto parameters = RoomReverb::parametersForMix (0.0f);
        reference.setParameters (parameters);
        room.setParameters (parameters);
        reference.prepare ({ sampleRate, 256, 1 });
        room.prepare (sampleRate);

        const auto x = whiteNoise (20000, 3, 0.5f);
        auto expected = x, got = x;
        for (int start = 0; start + 250 <= (int) x.size(); start += 250)
        {
            // The room size glides with its knob; a reset clears the tail.
            if (start == 5000)
            {
                parameters.roomSize = 0.5f;
                reference.setParameters (parameters);
                room.setParameters (parameters);
            }
            if (start == 15000)
            {
                reference.reset();
                room.reset();
            }

            float* channels[] = { expected.data() + start };
            juce::dsp::AudioBlock<float> block (channels, 1, 250);
            reference.process (juce::dsp::ProcessContextReplacing<float> (block));
            room.processMono (got.data() + start, 250);
        }

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ (got[i], expected[i]) << "sample " << i;
    }
}

// The room must ring exactly as the library reverb it stands in for: the
// same sizes, ramps and arithmetic, only run a comb bank at a time. Compared sample for
// sample from a fresh start (so the parameter ramps run), in stereo and mono, with block
// lengths that cross the lines' wrap points and the internal chunking.
TEST (RoomReverb, RingsAsTheLibraryReverbInStereoAndMono)
{
    for (const auto rate : { 48000.0, 44100.0, 1000.0 })
    {
        for (const auto stereo : { true, false })
        {
            SCOPED_TRACE (rate);
            SCOPED_TRACE (stereo);
            juce::Reverb reference;
            auto room = std::make_unique<RoomReverb>();
            juce::Reverb::Parameters p;
            p.roomSize = 0.8f;
            p.damping = 0.44f;
            p.wetLevel = 1.0f;
            p.dryLevel = 0.0f;
            p.width = 1.0f;
            reference.setSampleRate (rate);
            reference.setParameters (p);
            room->prepare (rate, 2);
            room->setParameters (p);

            juce::Random random (7);
            std::vector<float> a (700), b (700), c (700), d (700);
            static constexpr int lengths[] = { 1, 64, 65, 300, 700, 17, 128 };
            for (int block = 0; block < 60; ++block)
            {
                const auto n = lengths[block % 7];
                for (int i = 0; i < n; ++i)
                {
                    a[(size_t) i] = c[(size_t) i] = block < 40 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                    b[(size_t) i] = d[(size_t) i] = block < 40 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
                }
                if (block == 30)
                {
                    // A second ramp mid-run, with a width that sends across channels.
                    p.width = 0.5f;
                    p.damping = 0.7f;
                    reference.setParameters (p);
                    room->setParameters (p);
                }
                if (stereo)
                {
                    reference.processStereo (a.data(), b.data(), n);
                    room->processStereo (c.data(), d.data(), n);
                }
                else
                {
                    reference.processMono (a.data(), n);
                    room->processMono (c.data(), n);
                }
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (a[(size_t) i], c[(size_t) i]) << "block " << block << " sample " << i;
                    if (stereo)
                    {
                        ASSERT_EQ (b[(size_t) i], d[(size_t) i]) << "block " << block << " sample " << i;
                    }
                }
            }
            room->reset();
            reference.reset();
        }
    }
}

// The wide comb bank (eight combs as one 256-bit vector) and the 128-bit form must give
// the same samples: compared bit for bit in mono and stereo, with the settings moving
// (so the gliding chunks run too) and with block lengths that cross the chunking and the
// lines' wrap points.
TEST (RoomReverb, WideCombBankMatchesTheNarrowFormToTheBit)
{
    if (! RoomReverb::canRunWideCombs())
        GTEST_SKIP() << "no AVX on this processor";

    for (const auto rate : { 48000.0, 44100.0, 96000.0 })
    {
        for (const auto stereo : { true, false })
        {
            SCOPED_TRACE (rate);
            SCOPED_TRACE (stereo);
            auto wide = std::make_unique<RoomReverb>();
            auto narrow = std::make_unique<RoomReverb>();
            wide->setWideCombs (true);
            narrow->setWideCombs (false);
            for (auto* room : { wide.get(), narrow.get() })
                room->prepare (rate, stereo ? 2 : 1);

            const auto left = whiteNoise (30000, 11, 0.7f);
            const auto right = whiteNoise (30000, 12, 0.7f);
            auto a = left, b = right, c = left, d = right;
            static constexpr int lengths[] = { 1, 7, 64, 128, 513, 63, 65 };
            int start = 0;
            for (int block = 0; start < (int) left.size(); ++block)
            {
                const auto n = juce::jmin (lengths[block % 7], (int) left.size() - start);
                if (block % 9 == 0)
                {
                    // Size, damping, width and levels move now and then, freeze once.
                    auto p = RoomReverb::parametersForMix ((float) ((block / 9) % 5) / 4.0f);
                    p.damping = (float) ((block / 9) % 3) / 2.0f;
                    p.width = (float) ((block / 9) % 4) / 3.0f;
                    p.dryLevel = block % 2 == 0 ? 0.0f : 0.3f;
                    p.freezeMode = block == 90 ? 1.0f : 0.0f;
                    wide->setParameters (p);
                    narrow->setParameters (p);
                }
                if (stereo)
                {
                    wide->processStereo (a.data() + start, b.data() + start, n);
                    narrow->processStereo (c.data() + start, d.data() + start, n);
                }
                else
                {
                    wide->processMono (a.data() + start, n);
                    narrow->processMono (c.data() + start, n);
                }
                start += n;
            }

            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_EQ (a[i], c[i]) << "sample " << i;
                if (stereo)
                {
                    ASSERT_EQ (b[i], d[i]) << "sample " << i;
                }
            }
        }
    }
}

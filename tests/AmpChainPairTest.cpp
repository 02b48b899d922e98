#include "AmpChainTestSupport.h"

#include <cstring>
#include <random>

// Two chains rendered together must give each chain exactly the samples it gives alone: the
// paired road is only a faster way of doing the same arithmetic.
namespace
{
struct PairScene
{
    const char* name;
    bool is7170;
    bool pedalsOn;
    bool roomOn;
};

ProcessParams sceneParams (const PairScene& scene)
{
    auto p = ampParams (scene.is7170);
    p.gateThreshold = -40.0f;
    p.ampSagAmount = 6.0f;
    if (scene.pedalsOn)
    {
        p.dynaCompMode = p.tsDriveMode = p.joxOn = true;
        p.joxAmount = 0.6f;
        p.joxDriveDb = 14.0f;
    }
    p.cab1On = p.cab2On = true;
    p.cabBlend = 0.35f;
    p.cab2Delay = 0.4f;
    p.shortRoomMix = scene.roomOn ? 0.25f : 0.0f;
    return p;
}

// The snapshot moves block by block: knobs glide, switches flip (pedals, gate, Bright, Tight,
// tubes, S4, the amp bypass and the amp model), so ramps, fades and sub-block splits all run.
void moveSettings (ProcessParams& p, int block, bool roomOn)
{
    const auto phase = (float) (block % 11);
    p.ampGain = 3.0f + 0.6f * phase;
    p.ampPresence = block % 5 == 0 ? 8.0f : 4.0f;
    p.ampDepth = block % 7 == 0 ? 2.0f : 6.5f;
    if (block % 4 == 1)
    {
        p.ampBass = 2.0f + 0.5f * phase;
        p.ampMid = 9.0f - 0.7f * phase;
        p.ampTreble = 1.0f + 0.8f * phase;
    }
    p.ampBright = block % 9 < 5;
    p.ampHpf = block % 22 > 12;
    p.ampDjent = block % 13 > 6;
    p.ampPowerAmp6L6 = block % 17 > 9;
    p.devS4StageOn = block % 19 < 12;
    p.devMidPosition = (block / 6) % 5;
    p.devNewTriode = block % 23 > 15;
    p.ampSagAmount = block % 8 < 4 ? 7.0f : 2.0f;
    p.gateThreshold = block % 15 < 10 ? -40.0f : 0.0f;
    p.tabBypassAmp = block % 29 == 20;
    if (block % 21 == 10)
        p.channelSwitch = ! p.channelSwitch;
    if (block % 10 == 3)
        p.tsDriveMode = ! p.tsDriveMode;
    if (block % 12 == 5)
        p.dynaCompMode = ! p.dynaCompMode;
    if (block % 14 == 7)
        p.joxOn = ! p.joxOn;
    p.overdrivePedalTone = 2.0f + 0.5f * phase;
    p.cabBlend = block % 6 < 3 ? 0.35f : 0.6f;

    // The cabinet section's ramps: a cab switched, the bypass, polarity, delays and the room.
    p.cab1On = block % 16 < 13;
    p.cabBypass = block % 27 == 14;
    p.cab2PhaseFlip = block % 18 > 8;
    p.cab1Delay = block % 10 < 5 ? 0.0f : 1.3f;
    p.cab2Delay = 0.4f + 0.05f * (float) (block % 7);
    p.cab2Vol = block % 9 == 4 ? -6.0f : 0.0f;
    if (roomOn)
        p.shortRoomMix = block % 31 > 24 ? 0.0f : 0.1f + 0.03f * (float) (block % 5);
}

struct ChainPair
{
    ChainPair (double rate, int maxBlock, const ProcessParams& p)
        : a (rate, maxBlock, p), b (rate, maxBlock, p)
    {
    }

    ChainRig a, b;
};

// Two pairs of chains on the same snapshots and inputs: one pair rendered chain by chain,
// the other as a pair.
struct PairRig
{
    PairRig (double rate, int maxBlock, const ProcessParams& p, unsigned seedA, unsigned seedB)
        : alone (rate, maxBlock, p), paired (rate, maxBlock, p), noiseA (seedA), noiseB (seedB),
          xa ((size_t) maxBlock), xb ((size_t) maxBlock), ya ((size_t) maxBlock), yb ((size_t) maxBlock)
    {
    }

    // Every chain takes in the snapshot; the next n input samples go to both pairs.
    void start (const ProcessParams& params, int n);

    ChainPair alone, paired;
    std::minstd_rand noiseA, noiseB;
    std::vector<float> xa, xb, ya, yb; // x chain by chain, y paired
    int position = 0;
};

float inputA (std::minstd_rand& noise, int i)
{
    std::uniform_real_distribution<float> d (-0.3f, 0.3f);
    return 0.4f * (float) std::sin (0.031 * i) + d (noise);
}

float inputB (std::minstd_rand& noise, int i)
{
    std::uniform_real_distribution<float> d (-0.05f, 0.05f);
    const auto burst = (i / 3000) % 2 == 0 ? 0.8f : 0.001f; // loud, then near the gate
    return burst * (float) std::sin (0.0123 * i + 0.3) + d (noise);
}
void PairRig::start (const ProcessParams& params, int n)
{
    for (auto* rig : { &alone.a, &alone.b, &paired.a, &paired.b })
    {
        rig->params = params;
        rig->apply();
    }

    for (int i = 0; i < n; ++i)
    {
        xa[(size_t) i] = ya[(size_t) i] = inputA (noiseA, position + i);
        xb[(size_t) i] = yb[(size_t) i] = inputB (noiseB, position + i);
    }
    position += n;
}
} // namespace

TEST (AmpChainPair, PairedChainsRenderExactlyAsAlone)
{
    constexpr double rate = 48000.0;
    constexpr int maxBlock = 513;
    const int blockSizes[] = { 128, 7, 1, 64, 513, 33, 128, 100 };

    const PairScene scenes[] = {
        { "7170, pedals, gate, room", true, true, true },
        { "777, pedals, gate", false, true, false },
        { "7170 plain", true, false, false },
    };

    for (const auto& scene : scenes)
    {
        SCOPED_TRACE (scene.name);
        auto params = sceneParams (scene);

        PairRig rig (rate, maxBlock, params, 7, 11);
        auto& xa = rig.xa;
        auto& xb = rig.xb;
        auto& ya = rig.ya;
        auto& yb = rig.yb;

        for (int block = 0; block < 160; ++block)
        {
            moveSettings (params, block, scene.roomOn);
            const auto n = blockSizes[block % (int) std::size (blockSizes)];
            rig.start (params, n);

            renderChain (rig.alone.a.chain, params, xa.data(), n);
            renderChain (rig.alone.b.chain, params, xb.data(), n);
            AmpChannelState::processPair (rig.paired.a.chain, ya.data(), rig.paired.b.chain, yb.data(), n,
                                          AmpStageSettings::chain (params));

            ASSERT_EQ (0, std::memcmp (xa.data(), ya.data(), sizeof (float) * (size_t) n)) << "chain A, block " << block;
            ASSERT_EQ (0, std::memcmp (xb.data(), yb.data(), sizeof (float) * (size_t) n)) << "chain B, block " << block;
        }

        // The scene made sound on both chains, not silence compared with silence.
        EXPECT_GT (peakOf (ya, 0, 100), 1.0e-3f);
    }
}

// Chains whose states differ (one ran alone while the other was idle, as when the road
// switches from one chain to two) still each render as alone.
TEST (AmpChainPair, ChainsInDifferentStatesRenderAsAlone)
{
    constexpr double rate = 44100.0;
    constexpr int maxBlock = 256;
    auto params = sceneParams ({ "7170", true, true, true });

    PairRig rig (rate, maxBlock, params, 3, 5);
    auto& xa = rig.xa;
    auto& xb = rig.xb;
    auto& ya = rig.ya;
    auto& yb = rig.yb;

    for (int block = 0; block < 120; ++block)
    {
        moveSettings (params, block, true);
        const auto n = block % 3 == 0 ? 96 : 61;
        const auto bothRun = block >= 40;
        rig.start (params, n);

        renderChain (rig.alone.a.chain, params, xa.data(), n);
        if (bothRun)
        {
            renderChain (rig.alone.b.chain, params, xb.data(), n);
            AmpChannelState::processPair (rig.paired.a.chain, ya.data(), rig.paired.b.chain, yb.data(), n,
                                          AmpStageSettings::chain (params));
        }
        else
        {
            renderChain (rig.paired.a.chain, params, ya.data(), n);
        }

        ASSERT_EQ (0, std::memcmp (xa.data(), ya.data(), sizeof (float) * (size_t) n)) << "chain A, block " << block;
        if (bothRun)
        {
            ASSERT_EQ (0, std::memcmp (xb.data(), yb.data(), sizeof (float) * (size_t) n)) << "chain B, block " << block;
        }
    }
}

#include "JoxtramAudioProcessor.h"

#include "DecayMapping.h"
#include "ReverbDevParameters.h"

#include <array>
#include <cmath>
#include <limits>

// The reported tail is the time from the input going silent until the output has fallen
// 60 dB under its playing level. Hosts that stop processing a silent track once the
// tail has passed would otherwise cut off the amplifier's and the cabinets' own ring, and
// echoes and reverb that are still heard.
namespace
{
// The amplifier and cabinet section ahead of the rack rings for about 0.25 s with the
// factory cabinets: never less than this is reported.
constexpr double frontTailSeconds = 0.3;
// The amplifier itself (its filters, the sag, the envelope followers) settles within
// this; a cabinet then rings on for as long as its response lasts.
constexpr double amplifierSettlingSeconds = 0.2;
// The cabinet room rings about 1.2 s past what it is given.
constexpr double roomExtraSeconds = 1.2;
constexpr double chorusTailSeconds = 0.05;

// The delay: echo k leaves the line k delay times after the input stops, each pass
// scaled by the loop gain 0.98 × feedback (below a feedback of 1, where the loop has no
// extra drive). The last echo above -60 dB is the one the tail must reach.
double delayTailSeconds (double feedback, double timeMs)
{
    if (! std::isfinite (feedback) || feedback >= 1.0)
        return std::numeric_limits<double>::infinity();

    const auto loopGain = 0.98 * juce::jlimit (0.0, 1.0, feedback);
    const auto echoes = loopGain > 1.0e-6 ? 1.0 + std::floor (std::log (1.0e-3) / std::log (loopGain)) : 1.0;
    return echoes * timeMs * 0.001;
}

// FLOOD's late decay is not the decay knob's nominal reverberation time: the loop's
// allpasses lengthen every round trip and the feedback ceiling caps the longest
// settings. Seconds to -60 dB after the input stops, measured from renders at full mix
// with plucked notes from 82 Hz to 660 Hz (the longest of them), knob by knob.
struct DecayPoint
{
    float knob;
    double seconds;
};

constexpr DecayPoint measuredFloodDecay[] {
    { 0.00f, 0.72 }, { 0.05f, 0.72 }, { 0.06f, 0.76 }, { 0.07f, 0.83 }, { 0.08f, 1.12 }, { 0.09f, 1.89 },
    { 0.10f, 3.00 }, { 0.15f, 3.99 }, { 0.20f, 4.89 }, { 0.25f, 6.34 }, { 0.30f, 7.56 }, { 0.35f, 8.63 },
    { 0.40f, 9.07 }, { 0.45f, 9.10 }, { 0.50f, 9.50 }, { 0.60f, 9.53 }, { 0.70f, 9.85 }, { 0.80f, 9.88 },
    { 0.90f, 10.29 }, { 0.95f, 11.07 }, { 0.98f, 11.76 }, { 1.00f, 12.96 },
};

double measuredFloodDecaySeconds (float knob)
{
    const auto k = juce::jlimit (0.0f, 1.0f, knob);
    for (size_t i = 1; i < std::size (measuredFloodDecay); ++i)
    {
        const auto& a = measuredFloodDecay[i - 1];
        const auto& b = measuredFloodDecay[i];
        if (k <= b.knob)
            return a.seconds + (b.seconds - a.seconds) * (double) ((k - a.knob) / (b.knob - a.knob));
    }
    return measuredFloodDecay[std::size (measuredFloodDecay) - 1].seconds;
}

// The shimmer voices keep feeding the network and their own tail: about 2.75 s at full
// shimmer with the shortest decay, and up to a second more on the longest.
double floodTailSeconds (float knob, float shimmer, float predelaySeconds)
{
    const auto s = (double) juce::jlimit (0.0f, 1.0f, shimmer);
    const auto shimmerTail = s > 0.0 ? 2.75 * std::pow (s, 0.2) : 0.0;
    const auto decay = juce::jmax (measuredFloodDecaySeconds (knob), shimmerTail);
    return (double) predelaySeconds + 1.1 * decay + 1.2 * s + 0.2;
}
} // namespace

// The amplifier's settling and the longest response of a lit cabinet (as built for the
// session's rate: a user's response may last seconds), or the factory figure where that is
// longer.
double JoxtramAudioProcessor::cabinetTailSeconds() const noexcept
{
    auto on = [this] (const char* id, bool fallback)
    {
        if (auto* p = apvts.getRawParameterValue (id))
            return p->load() > 0.5f;
        return fallback;
    };

    double longest = 0.0;
    if (! on ("cabBypass", false) && ! on ("tabBypassCab", false))
        for (const auto cab : { 1, 2 })
            if (on (cab == 1 ? "cab1On" : "cab2On", true))
                for (const auto* chain : { &chainA, &chainB })
                    longest = juce::jmax (longest, chain->getCab (cab).getResponseSeconds());

    return juce::jmax (frontTailSeconds, amplifierSettlingSeconds + longest);
}

double JoxtramAudioProcessor::getTailLengthSeconds() const
{
    auto raw = [this] (const char* id, float fallback)
    {
        if (auto* p = apvts.getRawParameterValue (id))
            return p->load();
        return fallback;
    };

    const auto delayOn = raw ("delayRackOn", 0.0f) > 0.5f;
    const auto reverbOn = raw ("reverbRackOn", 0.0f) > 0.5f;
    const auto chorusOn = raw ("chorusRackOn", 0.0f) > 0.5f;
    const auto roomOn = raw ("shortRoomMix", 0.0f) > 0.0f;

    // The plain figure: 2.2 s for the delay, FLOOD's nominal decay with its extras, a
    // second for the room. Kept wherever it is the longer one.
    double plain = 0.0;
    if (delayOn)
        plain = 2.2;

    const auto knob = juce::jlimit (0.0f, 1.0f, raw ("reverbRackDecay", 0.5f));
    const auto predelay = juce::jlimit (0.0f, 0.25f, raw ("reverbRackPredelay", 22.0f) * 0.001f);
    const auto shimmer = juce::jlimit (0.0f, 1.0f, raw ("reverbRackShimmer", 0.0f));

    if (reverbOn)
    {
        using safeFloat::clampf;
        const auto times = floodDev::orderedDecayTimes (raw ("reverbRackDevLiteDecayMinSeconds", floodDev::DecayMinSeconds.fallback),
                                                        raw ("reverbRackDevLiteDecayMidSeconds", floodDev::DecayMidSeconds.fallback),
                                                        raw ("reverbRackDevLiteDecayMaxSeconds", floodDev::DecayMaxSeconds.fallback));
        const auto decay = mapDecayKnobToSeconds (knob, times.minSeconds, times.midSeconds, times.maxSeconds);
        const auto value = [&raw] (const char* id, const ReverbDevValue& v) { return clampf (raw (id, v.fallback), v.start, v.end); };
        const auto send = value ("reverbRackDevLiteTailExtSend", floodDev::TailExtSend);
        const auto extMix = value ("reverbRackDevLiteTailExtMix", floodDev::TailExtMix);
        const auto rt60 = value ("reverbRackDevLiteTailExtRt60", floodDev::TailExtRt60);

        const auto t = juce::jlimit (0.0, 1.0, ((double) knob - 0.35) / 0.65);
        const auto s = t * t * (3.0 - 2.0 * t);
        const auto extension = juce::jlimit (0.0, 6.0, s * ((double) extMix * (double) send) * 0.45 * (double) rt60);
        plain = juce::jmax (plain, (double) shimmer * 0.9 + 0.2 + (double) predelay + (double) decay + extension);
    }

    if (roomOn)
        plain = juce::jmax (plain, 1.0);

    // What is heard: the pieces run in series, each ringing on what the one before left.
    // Levels multiply along the chain, so the longest piece counts whole and the others
    // add half their own time: two equal decays in series reach -60 dB after 1.48 times
    // the time of one. The amplifier and cabinets always ring.
    std::array<double, 4> pieces {};
    size_t numPieces = 0;
    const auto cabinets = cabinetTailSeconds();
    pieces[numPieces++] = roomOn ? cabinets + roomExtraSeconds : cabinets;

    if (delayOn)
    {
        auto timeMs = (double) raw ("delayRackTime", 250.0f);
        if (raw ("delayRackSync", 0.0f) > 0.5f)
        {
            const auto bpm = (double) hostTempo.lastHostBpm.load (std::memory_order_relaxed);
            const auto division = juce::jlimit (0, (int) RackEffectsChain::delayDivisionFactors.size() - 1,
                                                (int) raw ("delayRackDivision", 5.0f));
            timeMs = 60000.0 / (bpm > 1.0 ? bpm : 120.0) * RackEffectsChain::delayDivisionFactors[(size_t) division];
        }
        timeMs = std::isfinite (timeMs) ? juce::jlimit (20.0, 2000.0, timeMs) : 2000.0;
        pieces[numPieces++] = delayTailSeconds ((double) raw ("delayRackFeedback", 0.5f), timeMs);
    }

    if (reverbOn)
        pieces[numPieces++] = floodTailSeconds (knob, shimmer, predelay);

    if (chorusOn)
        pieces[numPieces++] = chorusTailSeconds;

    double longest = 0.0, sum = 0.0;
    for (size_t i = 0; i < numPieces; ++i)
    {
        const auto piece = pieces[i];
        longest = juce::jmax (longest, piece);
        sum += piece;
    }

    const auto heard = std::isfinite (longest) ? longest + 0.5 * (sum - longest) : longest;
    return juce::jmax (plain, heard);
}

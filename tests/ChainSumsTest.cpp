#include "TestSupport.h"

#include "../bench/EverythingOn.h"
#include "AmpDsp.h"
#include "ReferenceRenderings.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The whole processor, driven as a host drives it (prepareToPlay, then processBlock block
// after block), over every sample rate and block size in the table below, with its defaults
// and with every stage on, both amp models, factory and user impulse responses, and knobs
// moved while it plays. Each case's output is hashed bit for bit (64-bit FNV-1a over every
// output sample's float bits, left and right in turn) and compared with the sums kept in
// tests/data/chain-sums.txt. The renderings that other tests keep hold a stage to a
// tolerance; this check sees a single changed bit anywhere in the chain.
//
// Each case runs with the amplifier's filter wavefronts in their AVX2 form (eight lanes)
// and held to their SSE2 form (four lanes). Both forms must give the same bits, so both
// are held to one kept sum. On a processor without AVX2 the AVX2 runs are skipped. The
// other forms chosen by the processor (the cabinets' and the transforms' AVX loops, ROOM's
// wide combs, the stage functions' AVX2 and AVX builds) are not switched here: they run
// as the processor picks them, and their own tests hold them to the plain forms' bits.
// There is one ctest entry per rate and form, so that a machine with a few cores runs
// them side by side. A sum that moves in the "everything" scenes only points at a stage
// the defaults leave off.
//
// A change that is meant to move samples moves these sums. Renew them in the same commit,
// and say in its message why the samples moved:
//
//     JOXTRAM_WRITE_CHAIN_SUMS=1 build/tests/JoxtramTests --gtest_filter='*ChainSums*'
//
// which renders every case in both forms, refuses if the forms disagree, prints the sums
// and writes the file anew (in the source tree this build was configured from).
//
// Nothing here may depend on timing or on another thread: the cabinet kernels the message
// thread would build after a preparation or a selection are built here at once, between
// two blocks; the message loop never runs, so the processor's timer never loads the
// default preset (the "defaults" are the parameters' own); the tuner never starts. The
// sums depend on the compiler, its flags and the C library's maths, so another platform
// may need its own.
namespace
{
constexpr double caseSeconds = 0.7;  // each case's length
constexpr double inputSeconds = 0.55; // the input then stops: the tails are hashed too

constexpr double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int blockSizes[] = { 16, 17, 33, 64, 100, 128, 511 };

//==============================================================================
// A guitar-like input: plucked notes of a few harmonics, each decaying, with a burst of
// noise at its attack and a little noise under everything. The right channel is a little
// quieter and has noise of its own, so the two amplifier chains work on different signals.
float chainInput (int64_t i, int channel, double rate)
{
    const auto t = (double) i / rate;
    if (t >= inputSeconds)
        return 0.0f;

    static constexpr double notes[] = { 82.41, 110.0, 146.83, 196.0, 123.47, 98.0, 164.81 };
    constexpr auto noteSeconds = 0.08;
    const auto note = (size_t) (t / noteSeconds);
    const auto sinceNote = t - (double) note * noteSeconds;
    const auto pitch = notes[note % std::size (notes)];
    const auto twoPi = 2.0 * juce::MathConstants<double>::pi;

    auto tone = 0.0;
    for (int h = 1; h <= 4; ++h)
        tone += std::sin (twoPi * pitch * h * sinceNote) / (h * h);

    const auto noise = (double) ReferenceRenderings::hashNoise (i, (unsigned long long) channel);
    const auto pluck = sinceNote < 0.004 ? 0.3 : 0.0;
    const auto level = channel == 0 ? 0.45 : 0.35;
    return (float) (level * std::exp (-12.0 * sinceNote) * tone + (pluck + 0.003) * noise);
}

//==============================================================================
// What a scene does to the processor: before it is prepared, or at a time in the case.
struct Step
{
    enum class Kind
    {
        knob,    // a parameter set to a plain value, as a host or the editor sets it
        userIR,  // cab `id`'s response chosen from the user bank (0: its factory response)
        allOn    // every stage switched on (the benchmarks' list)
    };

    double seconds;
    Kind kind;
    const char* id;
    float value;
};

Step knob (double seconds, const char* id, float value) { return { seconds, Step::Kind::knob, id, value }; }
Step userIR (double seconds, int cab, int index) { return { seconds, Step::Kind::userIR, cab == 1 ? "1" : "2", (float) index }; }
Step allOn() { return { 0.0, Step::Kind::allOn, "", 0.0f }; }

struct Scene
{
    const char* name;
    std::vector<Step> before; // applied before prepareToPlay
    std::vector<Step> moves;  // each at the first block starting at or after its time
    int inputs = 2;           // into two outputs; one input is the standalone program's layout
};

// Every stage on, and then most of the knobs moved while the notes and their tails play:
// the amplifier, the cabinets (a factory response swapped, user responses in and out, a
// cabinet off and on, blend, delays, phase, levels, room), cab EQ, UNMUD, the gate and the
// pedals, the rack, the routing (MO to ST and back), the output level and the limiter, the
// tabs' bypasses and, last, the other amp model. Each step moves the samples of every
// case (each was checked by leaving it out).
Scene everythingScene (bool is7170)
{
    const auto amp = [is7170] (const char* kleanId, const char* id7170) { return is7170 ? id7170 : kleanId; };

    Scene s { is7170 ? "everything7170" : "everything777", {}, {} };
    s.before = {
        knob (0.0, "channelSwitch", is7170 ? 1.0f : 0.0f), allOn(),
        knob (0.0, amp ("kleanBright", "amp7170Bright"), 1.0f), knob (0.0, amp ("kleanSagOn", "amp7170SagOn"), 1.0f),
        knob (0.0, "eq125", 6.0f), knob (0.0, "unmudThresh", -24.0f), // low enough for UNMUD to cut
    };
    if (! is7170)
        s.before.push_back (userIR (0.0, 1, 1)); // a user response from the start

    s.moves = {
        knob (0.06, amp ("kleanVol1", "amp7170Gain"), 8.0f), knob (0.06, amp ("kleanVol2", "amp7170Bloom"), 7.0f),
        knob (0.06, amp ("kleanBass", "amp7170Bass"), 3.0f), knob (0.06, amp ("kleanMid", "amp7170Mid"), 2.0f),
        knob (0.06, amp ("kleanTreble", "amp7170Treble"), 7.5f), knob (0.06, amp ("kleanMaster", "amp7170Master"), 6.5f),
        knob (0.06, amp ("kleanPresence", "amp7170Presence"), 8.0f), knob (0.06, amp ("kleanDepth", "amp7170Depth"), 3.0f),
        knob (0.06, amp ("ampKleanOutput", "amp7170Output"), 3.0f),

        knob (0.12, amp ("kleanPowerAmp6L6", "amp7170PowerAmp6L6"), 0.0f), knob (0.12, amp ("kleanBright", "amp7170Bright"), 0.0f),
        knob (0.12, amp ("kleanDjent", "amp7170Djent"), 1.0f), knob (0.12, amp ("kleanHPF", "amp7170HPF"), 0.0f),

        knob (0.18, "cab1Index", 3.0f), knob (0.18, "cabBlend", 0.8f), knob (0.18, "cab1Delay", 0.3f),
        knob (0.18, "cab2Delay", 1.4f), knob (0.18, "cab1PhaseFlip", 1.0f), knob (0.18, "cab2Vol", -4.0f),
        knob (0.18, "shortRoomMix", 0.6f),

        knob (0.24, "eq60", 4.0f), knob (0.24, "eq500", -6.0f), knob (0.24, "eq4k", 5.0f), knob (0.24, "cabEqHPF", 120.0f),
        knob (0.24, "cabEqLPF", 6000.0f), knob (0.24, "unmudThresh", -18.0f),

        userIR (0.30, 2, 2),
        knob (0.30, "delayRackTime", 180.0f), knob (0.30, "delayRackFeedback", 0.7f), knob (0.30, "delayRackModMode", 1.0f),
        knob (0.30, "delayRackMix", 0.4f), knob (0.30, "reverbRackDecay", 0.8f), knob (0.30, "reverbRackPredelay", 60.0f),
        knob (0.30, "reverbRackHpf", 300.0f), knob (0.30, "reverbRackLpf", 4000.0f), knob (0.30, "reverbRackMix", 0.35f),
        knob (0.30, "reverbRackShimmer", 0.5f), knob (0.30, "chorusRackRate", 1.5f), knob (0.30, "chorusRackDepth", 0.6f),
        knob (0.30, "chorusRackPrePost", 0.0f), knob (0.30, "chorusRackMix", 0.3f), knob (0.30, "outputGain", 8.0f),

        knob (0.36, "cab2On", 0.0f), knob (0.36, "cabEqBypass", 1.0f), knob (0.36, "gateThreshold", -88.0f),
        knob (0.36, "overdrivePedalDrive", 7.0f), knob (0.36, "compPedalCompression", 7.0f), knob (0.36, "joxDriveDb", 20.0f),

        knob (0.42, "cab2On", 1.0f), knob (0.42, "cabEqBypass", 0.0f), knob (0.42, "monoStereoMode", 1.0f),
        knob (0.42, "delayRackStereoMode", 0.0f), userIR (0.42, 1, is7170 ? 2 : 0), knob (0.42, "tabBypassPedals", 1.0f),

        knob (0.48, "unmudOn", 0.0f), knob (0.48, "reverbRackOn", 0.0f), knob (0.48, "inputGain", -6.0f),
        knob (0.48, "outputGain", -3.0f), knob (0.48, "cab1On", 0.0f), knob (0.48, "safeMode", 0.0f),

        knob (0.56, "delayRackOn", 0.0f), knob (0.56, "chorusRackOn", 0.0f),
        knob (0.56, "monoStereoMode", 0.0f), knob (0.56, "cab1On", 1.0f), knob (0.56, "reverbRackOn", 1.0f),

        knob (0.62, "channelSwitch", is7170 ? 0.0f : 1.0f), knob (0.62, "tabBypassCab", 1.0f),
    };
    return s;
}

Scene monoInput (Scene s)
{
    s.name = "everything7170monoIn";
    s.inputs = 1;
    return s;
}

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all {
        { "defaults7170", {}, {} },
        { "defaults777", { knob (0.0, "channelSwitch", 0.0f) }, {} },
        everythingScene (true),
        everythingScene (false),
        monoInput (everythingScene (true)),
    };
    return all;
}

// The user bank the scenes choose from: two responses at 44.1 kHz (the chain resamples
// them), built from fixed numbers: decaying noise over a few resonances, one short and
// bright, one longer and darker.
AmpCore::UserIRBank::Vector userBank()
{
    AmpCore::UserIRBank::Vector bank;
    for (const auto k : { 1, 2 })
    {
        AmpCore::UserIRBank::IR ir;
        const auto length = k == 1 ? 2048 : 6000;
        ir.buffer.setSize (1, length);
        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / 44100.0;
            const auto ring = std::sin (2.0 * juce::MathConstants<double>::pi * (k == 1 ? 2400.0 : 700.0) * t)
                              + 0.6 * std::sin (2.0 * juce::MathConstants<double>::pi * (k == 1 ? 5100.0 : 1900.0) * t);
            const auto noise = (double) ReferenceRenderings::hashNoise (i, 10ull + (unsigned long long) k);
            ir.buffer.setSample (0, i, (float) (std::exp (-t * (k == 1 ? 900.0 : 300.0)) * (0.5 * ring + noise)));
        }
        ir.sampleRate = 44100.0;
        ir.name = "Chain sums IR " + juce::String (k);
        ir.path = "/chain-sums/ir" + juce::String (k) + ".wav";
        bank.push_back (std::move (ir));
    }
    return bank;
}

void apply (JoxtramAudioProcessor& p, const Step& step)
{
    switch (step.kind)
    {
        case Step::Kind::knob: setParameter (p, step.id, step.value); break;
        case Step::Kind::userIR: p.setCabUserIR (std::atoi (step.id), (int) step.value); break;
        case Step::Kind::allOn: switchEverythingOn (p); break;
    }
}

//==============================================================================
// 64-bit FNV-1a over the bytes of each sample's bit pattern.
struct SampleHash
{
    uint64_t value = 0xcbf29ce484222325ull;

    void add (float sample) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &sample, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            value ^= (bits >> (8 * b)) & 0xffu;
            value *= 0x100000001b3ull;
        }
    }
};

struct Rendered
{
    uint64_t sum;
    float peak; // of the whole output: a silent case would check next to nothing
};

// The one render: the scene at the rate with host blocks of the size, and the sum of its
// output.
Rendered render (const Scene& scene, double rate, int blockSize)
{
    JoxtramAudioProcessor p;
    ProcessorTestAccess access (p);
    // Rendered as a host renders offline: a realtime stream would read a slow stretch of
    // blocks (a sanitizer's build, a busy machine) as a pause and take a move at once.
    p.setNonRealtime (true);
    p.setUserIRBank (userBank());
    for (const auto& step : scene.before)
        apply (p, step);

    prepareProcessor (p, scene.inputs, 2, rate, blockSize);
    // What the message thread does after a preparation or a new selection, done at once.
    access.updateAllCabKernels();

    const auto total = (int64_t) std::lround (caseSeconds * rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    SampleHash hash;
    auto peak = 0.0f;
    size_t nextMove = 0;

    for (int64_t start = 0; start < total; start += blockSize)
    {
        auto moved = false;
        while (nextMove < scene.moves.size() && (double) start >= scene.moves[nextMove].seconds * rate)
        {
            apply (p, scene.moves[nextMove++]);
            moved = true;
        }
        if (moved)
            access.updateAllCabKernels();

        buffer.clear();
        for (int ch = 0; ch < scene.inputs; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, chainInput (start + i, ch, rate));

        p.processBlock (buffer, midi);

        const auto n = (int) std::min ((int64_t) blockSize, total - start);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                hash.add (buffer.getSample (ch, i));
        for (int ch = 0; ch < 2; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
    }

    p.releaseResources();
    return { hash.value, peak };
}

std::string caseName (const Scene& scene, double rate, int blockSize)
{
    return std::string (scene.name) + "/" + std::to_string ((int) rate) + "Hz/block" + std::to_string (blockSize);
}

//==============================================================================
// The two forms of the amplifier's filter wavefronts.
enum class Form
{
    avx2,
    sse2
};

const char* formName (Form form) { return form == Form::avx2 ? "AVX2" : "SSE2"; }

void PrintTo (Form form, std::ostream* out) { *out << formName (form); }

bool canRun (Form form)
{
#if JOXTRAM_AMP_AVX2_WAVEFRONT
    return form == Form::sse2 || __builtin_cpu_supports ("avx2");
#else
    return form == Form::sse2; // no AVX2 form in this build: its one form is the plain one
#endif
}

// Holds the wavefronts to one form while alive.
struct ScopedForm
{
    explicit ScopedForm (Form form)
    {
#if JOXTRAM_AMP_AVX2_WAVEFRONT
        previous = AmpDsp::wavefrontUsesAvx2();
        AmpDsp::wavefrontUsesAvx2() = form == Form::avx2;
#else
        juce::ignoreUnused (form);
#endif
    }

    ~ScopedForm()
    {
#if JOXTRAM_AMP_AVX2_WAVEFRONT
        AmpDsp::wavefrontUsesAvx2() = previous;
#endif
    }

    bool previous = false;
};

//==============================================================================
constexpr const char* renewCommand = "JOXTRAM_WRITE_CHAIN_SUMS=1 build/tests/JoxtramTests --gtest_filter='*ChainSums*'";

bool writingSums()
{
    const auto* value = std::getenv ("JOXTRAM_WRITE_CHAIN_SUMS");
    return value != nullptr && *value != '\0';
}

// The kept sums by case name; a line is "<case> <16 hex digits>", '#' starts a comment.
std::map<std::string, uint64_t> keptSums()
{
    std::map<std::string, uint64_t> sums;
    std::ifstream file (JOXTRAM_CHAIN_SUMS);
    std::string line;
    while (std::getline (file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        std::string name, hex;
        if (fields >> name >> hex)
            sums[name] = std::strtoull (hex.c_str(), nullptr, 16);
    }
    return sums;
}

std::string hex (uint64_t value)
{
    char text[24];
    std::snprintf (text, sizeof text, "%016" PRIx64, value);
    return text;
}

//==============================================================================
// One ctest entry per rate and form, so a machine with a few cores runs them side by side.
class ChainSums : public JuceTest, public ::testing::WithParamInterface<std::tuple<double, Form>>
{
};

TEST_P (ChainSums, MatchTheKeptSums)
{
    const auto [rate, form] = GetParam();
    if (writingSums())
        GTEST_SKIP() << "JOXTRAM_WRITE_CHAIN_SUMS is set: ChainSumsFile.WriteWhenAsked writes the sums instead";
    if (! canRun (form))
        GTEST_SKIP() << "no AVX2 form here (this processor or this build has none): only the SSE2 form is checked";

    const auto kept = keptSums();
    ASSERT_FALSE (kept.empty()) << "no sums read from " << JOXTRAM_CHAIN_SUMS;

    const ScopedForm scopedForm (form);
    std::string moved;
    int numMoved = 0, numCases = 0;
    for (const auto& scene : scenes())
        for (const auto blockSize : blockSizes)
        {
            const auto name = caseName (scene, rate, blockSize);
            const auto [sum, peak] = render (scene, rate, blockSize);
            EXPECT_GT (peak, 0.05f) << name << " is all but silent";
            ++numCases;
            const auto found = kept.find (name);
            if (found == kept.end())
                moved += "\n  " + name + ": no kept sum (now " + hex (sum) + ")";
            else if (found->second != sum)
                moved += "\n  " + name + ": kept " + hex (found->second) + ", now " + hex (sum);
            else
                continue;
            ++numMoved;
        }

    EXPECT_EQ (numMoved, 0) << numMoved << " of " << numCases << " whole-chain sums at " << rate << " Hz (" << formName (form)
                            << " form) differ from the kept ones:" << moved
                            << "\nThe output samples changed. If the change is meant to move them, renew the sums with\n  "
                            << renewCommand << "\nand commit tests/data/chain-sums.txt with the change, saying in the commit"
                            << " message why the samples moved.";
}

INSTANTIATE_TEST_SUITE_P (Chain, ChainSums,
                          ::testing::Combine (::testing::ValuesIn (rates), ::testing::Values (Form::avx2, Form::sse2)),
                          [] (const ::testing::TestParamInfo<std::tuple<double, Form>>& caseInfo)
                          {
                              return std::to_string ((int) std::get<0> (caseInfo.param)) + "Hz" + formName (std::get<1> (caseInfo.param));
                          });

// Renders every case in both forms and writes the sums, when asked (see the top of the file).
class ChainSumsFile : public JuceTest
{
};

TEST_F (ChainSumsFile, WriteWhenAsked)
{
    if (! writingSums())
        GTEST_SKIP() << "set JOXTRAM_WRITE_CHAIN_SUMS=1 to write " << JOXTRAM_CHAIN_SUMS;

    std::ostringstream text;
    text << "# Whole-chain sums: 64-bit FNV-1a over the bits of every output sample, one line per case\n"
            "# (scene/rate/block size). Checked by ChainSums.MatchTheKeptSums in tests/ChainSumsTest.cpp,\n"
            "# the same sum for the AVX2 and the SSE2 form. Written by ChainSumsFile.WriteWhenAsked:\n#   "
         << renewCommand << "\n";

    auto disagreements = 0;
    for (const auto& scene : scenes())
        for (const auto rate : rates)
            for (const auto blockSize : blockSizes)
            {
                const auto name = caseName (scene, rate, blockSize);
                std::vector<uint64_t> sums;
                for (const auto form : { Form::avx2, Form::sse2 })
                    if (canRun (form))
                    {
                        const ScopedForm scopedForm (form);
                        sums.push_back (render (scene, rate, blockSize).sum);
                    }

                for (const auto sum : sums)
                    if (sum != sums.front())
                    {
                        ADD_FAILURE() << name << ": the AVX2 and the SSE2 form give different samples";
                        ++disagreements;
                        break;
                    }

                const auto line = name + " " + hex (sums.front());
                std::printf ("%s\n", line.c_str());
                text << line << "\n";
            }

    ASSERT_EQ (disagreements, 0) << "the sums were not written: the forms must agree first";
    std::ofstream file (JOXTRAM_CHAIN_SUMS, std::ios::trunc);
    file << text.str();
    ASSERT_TRUE (file.good()) << "could not write " << JOXTRAM_CHAIN_SUMS;
}

} // namespace

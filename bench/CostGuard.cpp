// The cost guard: instructions per stereo sample of processBlock, counted by callgrind for a
// few scenes and held to the budgets kept beside the whole-chain sums. A count, unlike a
// time, is the same from run to run whatever the machine's load, so a rise is the code's.
//
//   JoxtramCostGuard --check <budgets>    count every scene and compare (what CTest runs)
//   JoxtramCostGuard --write <budgets>    count every scene and write the budgets anew
//   JoxtramCostGuard --scene <name>       play one scene; run under callgrind by the two above
//
// --check exits 0 when every count is within its budget, 1 when one rose by more than the
// tolerance or a scene calls a function once per sample, and 77 (CTest's skip) when it
// cannot count here: no valgrind, or another instruction-set form or compiler than the
// budgets were taken with.

#include "FileWriting.h"
#include "ProcessorRig.h"

#include <juce_core/juce_core.h>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define JOXTRAM_HAS_CALLGRIND 1
#else
 #define JOXTRAM_HAS_CALLGRIND 0
#endif

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int skipped = 77;

// A rise beyond this share of the budget fails the check: in the cheapest scene, about a
// dozen instructions per stereo sample.
constexpr double tolerance = 0.01;

struct Scene
{
    const char* name;
    double rate;
    int block;
    bool everything;
    // Whether a function called once per sample stands out from those called once per block:
    // at 16 samples a block, a block's own calls come as often as a sample's.
    bool checksPerSampleCalls;
};

// Every stage on at the block sizes a player sets (16 live, 128 the usual, 512 the
// relaxed) and at the top rate with the smallest block, and the defaults.
constexpr Scene scenes[] = {
    { "everything-48k-16", 48000.0, 16, true, false },
    { "everything-48k-128", 48000.0, 128, true, true },
    { "everything-48k-512", 48000.0, 512, true, true },
    { "everything-192k-16", 192000.0, 16, true, false },
    { "defaults-48k-128", 48000.0, 128, false, true },
};

// The cabinets' partitions repeat every 8192 samples: a whole cycle is measured, so the
// count does not hang on where the measurement starts in it.
constexpr int measuredFrames = 8192;

const Scene* findScene (const juce::String& name)
{
    for (const auto& scene : scenes)
        if (name == scene.name)
            return &scene;
    return nullptr;
}

// The instruction-set form the signal path takes on this processor (as valgrind reports it).
const char* simdForm()
{
    if (__builtin_cpu_supports ("avx2"))
        return "avx2";
    if (__builtin_cpu_supports ("avx"))
        return "avx";
    return "sse2";
}

juce::String compilerName()
{
#if defined(__clang__)
    return "Clang " + juce::String (__clang_major__) + "." + juce::String (__clang_minor__);
#elif defined(__GNUC__)
    return "GCC " + juce::String (__GNUC__) + "." + juce::String (__GNUC_MINOR__);
#else
    return "unknown";
#endif
}

// One measured block, apart from the warm-up, so that callgrind counts it alone
// (--toggle-collect).
__attribute__ ((noinline)) void measuredBlock (JoxtramAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                               juce::MidiBuffer& midi)
{
    processor.processBlock (buffer, midi);
}

int playScene (const Scene& scene)
{
    ProcessorRig rig (scene.rate, scene.block, scene.everything);
#if JOXTRAM_HAS_CALLGRIND
    CALLGRIND_START_INSTRUMENTATION;
#endif
    const auto blocks = measuredFrames / scene.block;
    for (int b = 0; b < blocks; ++b)
    {
        rig.fill();
        measuredBlock (rig.processor, rig.buffer, rig.midi);
    }
#if JOXTRAM_HAS_CALLGRIND
    CALLGRIND_STOP_INSTRUMENTATION;
#endif
    std::printf ("form %s frames %d\n", simdForm(), blocks * scene.block);
    return 0;
}

//==============================================================================
// What callgrind counted in one scene.
struct Count
{
    juce::String form;
    long long frames = 0;
    long long instructions = 0;
    // Functions called at least once per frame of the measured blocks.
    std::vector<std::pair<juce::String, long long>> perSampleCalls;
    juce::String error;

    double perStereoSample() const { return frames > 0 ? (double) instructions / (double) frames : 0.0; }
};

// Total instructions and the calls each function received, from callgrind's output file
// (names are compressed: "(id) name" the first time, "(id)" after).
void readCallgrindOutput (const juce::File& file, const Scene& scene, Count& count)
{
    juce::StringArray lines;
    file.readLines (lines);
    std::map<juce::String, juce::String> names;
    std::map<juce::String, long long> calls;
    juce::String callee;
    for (const auto& line : lines)
    {
        if (line.startsWith ("totals:"))
        {
            count.instructions = line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
            continue;
        }
        const auto isCallee = line.startsWith ("cfn=");
        if (isCallee || line.startsWith ("fn="))
        {
            const auto rest = line.fromFirstOccurrenceOf ("=", false, false);
            const auto id = rest.upToFirstOccurrenceOf (")", true, false);
            const auto name = rest.fromFirstOccurrenceOf (") ", false, false);
            if (name.isNotEmpty())
                names[id] = name;
            if (isCallee)
                callee = id;
            continue;
        }
        if (line.startsWith ("calls=") && callee.isNotEmpty())
            calls[callee] += line.fromFirstOccurrenceOf ("=", false, false).getLargeIntValue();
    }

    if (scene.checksPerSampleCalls)
        for (const auto& [id, n] : calls)
            if (n >= count.frames)
                count.perSampleCalls.emplace_back (names.count (id) != 0 ? names[id] : id, n);
}

// Runs one scene of this program under callgrind, as a child process, and reads its count.
class SceneRun
{
public:
    SceneRun (const juce::File& self, const juce::File& valgrind, const Scene& s, const juce::File& folder)
        : scene (s), output (folder.getChildFile (juce::String (s.name) + ".callgrind"))
    {
        juce::StringArray command { valgrind.getFullPathName(), "--tool=callgrind", "-q",
                                    "--instr-atstart=no", "--collect-atstart=no",
                                    "--toggle-collect=*measuredBlock*",
                                    "--callgrind-out-file=" + output.getFullPathName(),
                                    self.getFullPathName(), "--scene", s.name };
        started = process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    }

    Count finish()
    {
        Count count;
        if (! started)
        {
            count.error = "valgrind could not be started";
            return count;
        }
        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        const auto exitCode = process.getExitCode();
        for (const auto& line : juce::StringArray::fromLines (text))
            if (line.startsWith ("form "))
            {
                count.form = line.fromFirstOccurrenceOf ("form ", false, false).upToFirstOccurrenceOf (" ", false, false);
                count.frames = line.fromFirstOccurrenceOf ("frames ", false, false).getLargeIntValue();
            }
        if (exitCode != 0 || count.frames <= 0 || ! output.existsAsFile())
        {
            count.error = "the scene failed under valgrind (exit code " + juce::String (exitCode) + "):\n" + text;
            return count;
        }
        readCallgrindOutput (output, scene, count);
        if (count.instructions <= 0)
            count.error = "callgrind counted nothing";
        return count;
    }

    const Scene& scene;

private:
    juce::File output;
    juce::ChildProcess process;
    bool started = false;
};

//==============================================================================
// The budgets file: "form <form>", "compiler <name>" and "<scene> <instructions per stereo
// sample>" lines; "#" starts a comment.
struct Budgets
{
    juce::String form, compiler;
    std::map<juce::String, double> perScene;
};

std::optional<Budgets> readBudgets (const juce::File& file)
{
    if (! file.existsAsFile())
        return std::nullopt;
    Budgets budgets;
    juce::StringArray lines;
    file.readLines (lines);
    for (auto line : lines)
    {
        line = line.upToFirstOccurrenceOf ("#", false, false).trim();
        if (line.isEmpty())
            continue;
        const auto key = line.upToFirstOccurrenceOf (" ", false, false);
        const auto value = line.fromFirstOccurrenceOf (" ", false, false).trim();
        if (key == "form")
            budgets.form = value;
        else if (key == "compiler")
            budgets.compiler = value;
        else
            budgets.perScene[key] = value.getDoubleValue();
    }
    return budgets;
}

bool writeBudgets (const juce::File& file, const juce::String& form, const std::vector<std::pair<const Scene*, Count>>& counts)
{
    juce::String text;
    text << "# Instructions per stereo sample of processBlock, counted by callgrind over a whole 8192-sample\n"
         << "# cycle after a second and a half of warm-up (bench/CostGuard.cpp). CostGuard fails when a\n"
         << "# count rises more than " << juce::String (juce::roundToInt (tolerance * 100.0)) << " % above its budget. How to renew them: \"The cost\n"
         << "# guard\" in docs/testing.md.\n"
         << "form " << form << "\n"
         << "compiler " << compilerName() << "\n";
    for (const auto& [scene, count] : counts)
        text << scene->name << " " << juce::String (count.perStereoSample(), 1) << "\n";
    const auto bytes = text.toStdString();
    return FileWriting::replaceFileContent (file, bytes.data(), bytes.size()) == FileWriting::Outcome::written;
}

juce::String withSign (double percent)
{
    return (percent >= 0.0 ? "+" : "") + juce::String (percent, 1) + " %";
}

int measure (const juce::File& budgetFile, bool write)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    juce::File valgrind;
    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (auto candidate = juce::File (folder).getChildFile ("valgrind"); folder.isNotEmpty() && candidate.existsAsFile())
        {
            valgrind = candidate;
            break;
        }

    std::optional<Budgets> budgets;
    if (! write)
    {
        budgets = readBudgets (budgetFile);
        if (! budgets)
        {
            std::printf ("CostGuard: no budgets at %s\n", budgetFile.getFullPathName().toRawUTF8());
            return 1;
        }
        if (budgets->compiler != compilerName())
        {
            std::printf ("CostGuard: skipped every scene: the budgets were counted in a build by %s, this one is by %s\n",
                         budgets->compiler.toRawUTF8(), compilerName().toRawUTF8());
            return skipped;
        }
    }
    if (valgrind == juce::File())
    {
        std::printf ("CostGuard: skipped every scene: valgrind is not installed (scripts/install-deps.sh installs it)\n");
        return skipped;
    }

    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    folder.createDirectory();
    // The scenes make processors, which keep their presets under HOME: never the real one.
    setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);

    // Every scene at once: valgrind runs a program on one core, and the counts do not depend
    // on what else runs.
    std::vector<std::unique_ptr<SceneRun>> runs;
    for (const auto& scene : scenes)
        runs.push_back (std::make_unique<SceneRun> (self, valgrind, scene, folder));

    std::vector<std::pair<const Scene*, Count>> counts;
    for (auto& run : runs)
        counts.emplace_back (&run->scene, run->finish());
    folder.deleteRecursively();

    juce::String form;
    for (const auto& [scene, count] : counts)
    {
        if (count.error.isNotEmpty())
        {
            std::printf ("CostGuard: %s: %s\n", scene->name, count.error.toRawUTF8());
            return 1;
        }
        form = count.form;
    }

    // A step the compiler left out of line, called for every sample: the counts below are
    // then no budget to keep.
    auto outOfLine = false;
    for (const auto& [scene, count] : counts)
        for (const auto& [name, calls] : count.perSampleCalls)
        {
            std::printf ("CostGuard: %s: %s is called %lld times in %lld samples: a per-sample step out of line "
                         "(mark its lambda JOXTRAM_LAMBDA_INLINE, its function JOXTRAM_STAGE_BODY)\n",
                         scene->name, name.toRawUTF8(), calls, count.frames);
            outOfLine = true;
        }

    if (write)
    {
        if (outOfLine)
            return 1;
        if (! writeBudgets (budgetFile, form, counts))
        {
            std::printf ("CostGuard: could not write %s\n", budgetFile.getFullPathName().toRawUTF8());
            return 1;
        }
        for (const auto& [scene, count] : counts)
            std::printf ("CostGuard: %-20s %8.1f instructions per stereo sample (written)\n", scene->name, count.perStereoSample());
        return 0;
    }

    if (form != budgets->form)
    {
        std::printf ("CostGuard: skipped every scene: the budgets were counted with the %s form of the signal path, "
                     "this machine runs the %s form\n",
                     budgets->form.toRawUTF8(), form.toRawUTF8());
        return skipped;
    }

    auto failed = outOfLine;
    for (const auto& [scene, count] : counts)
    {
        const auto found = budgets->perScene.find (scene->name);
        if (found == budgets->perScene.end() || found->second <= 0.0)
        {
            std::printf ("CostGuard: %-20s %8.1f instructions per stereo sample, no budget\n", scene->name, count.perStereoSample());
            failed = true;
            continue;
        }
        const auto budget = found->second;
        const auto change = count.perStereoSample() / budget - 1.0;
        const auto over = change > tolerance;
        std::printf ("CostGuard: %-20s %8.1f instructions per stereo sample, budget %8.1f (%s)%s\n", scene->name,
                     count.perStereoSample(), budget, withSign (100.0 * change).toRawUTF8(),
                     over ? ": DEARER than the budget allows" : "");
        failed = failed || over;
    }
    return failed ? 1 : 0;
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::StringArray args (argv + 1, argc - 1);
    if (args.size() == 2 && args[0] == "--scene")
    {
        if (const auto* scene = findScene (args[1]))
            return playScene (*scene);
        std::printf ("unknown scene %s\n", args[1].toRawUTF8());
        return 2;
    }
    if (args.size() == 2 && (args[0] == "--check" || args[0] == "--write"))
        return measure (juce::File (args[1]), args[0] == "--write");

    std::printf ("usage: %s --check <budgets> | --write <budgets> | --scene <name>\n", argv[0]);
    return 2;
}

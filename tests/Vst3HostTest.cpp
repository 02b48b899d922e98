#include <juce_audio_processors/juce_audio_processors.h>

#include "BoundarySteps.h"
#include "ExpectedParameters.h"
#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>
#include <public.sdk/source/vst/vstpresetfile.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
class Vst3Host : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::VST3PluginFormat format;

    std::unique_ptr<juce::AudioPluginInstance> load (juce::PluginDescription& description)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, JOXTRAM_VST3_PATH);
        if (found.isEmpty())
            return nullptr;

        description = *found[0];
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 256, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    // Plays blocks of 256 samples of a sine through the prepared plug-in, every sample of
    // its output finite; the last block's output stays in buffer.
    static ::testing::AssertionResult playSine (juce::AudioPluginInstance& plugin, int blocks, juce::AudioBuffer<float>& buffer)
    {
        buffer.setSize (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; block < blocks; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.02 * (block * 256 + i)));
            plugin.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        return ::testing::AssertionFailure() << "block " << block << ", channel " << ch << ", sample " << i;
        }
        return ::testing::AssertionSuccess();
    }
};

namespace vst = Steinberg::Vst;
using Arrangement = vst::SpeakerArrangement;
using Channels = std::vector<std::vector<float>>;

// The plug-in driven call by call through its VST3 interfaces, the way a host other than
// JUCE's own hosting drives it: set up, bus arrangements asked for and answered, and
// process() with the buffers the host chooses to pass.
class DirectHost
{
public:
    explicit DirectHost (juce::AudioPluginInstance& plugin) : DirectHost (componentOf (plugin)) {}

    explicit DirectHost (vst::IComponent* componentIn)
        : component (componentIn),
          processor (component)
    {
    }

    bool isReady() const { return component != nullptr && processor != nullptr; }

    // The units and program lists, as a host (or the SDK's validator) asks for them.
    Steinberg::FUnknownPtr<vst::IUnitInfo> unitInfo() const { return Steinberg::FUnknownPtr<vst::IUnitInfo> (component); }

    void setUp (double rate, int block)
    {
        EXPECT_EQ (setUpProcessing (rate, block), Steinberg::kResultOk);
        activateBuses();
    }

    // setupProcessing with the rate and maximum block given; its answer.
    Steinberg::tresult setUpProcessing (double rate, int maxBlock)
    {
        vst::ProcessSetup setup { vst::kRealtime, vst::kSample32, maxBlock, rate };
        return processor->setupProcessing (setup);
    }

    void activateBuses()
    {
        component->activateBus (vst::kAudio, vst::kInput, 0, true);
        component->activateBus (vst::kAudio, vst::kOutput, 0, true);
    }

    Steinberg::tresult arrange (Arrangement in, Arrangement out)
    {
        return processor->setBusArrangements (&in, 1, &out, 1);
    }

    // The arrangement the plug-in holds, as a host reads it back.
    std::pair<Arrangement, Arrangement> held() const
    {
        Arrangement in = 0, out = 0;
        processor->getBusArrangement (vst::kInput, 0, in);
        processor->getBusArrangement (vst::kOutput, 0, out);
        return { in, out };
    }

    void start()
    {
        component->setActive (true);
        processor->setProcessing (true);
    }

    void stop()
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    Steinberg::tresult startProcessing() { return processor->setProcessing (true); }
    Steinberg::tresult stopProcessing() { return processor->setProcessing (false); }

    // One process() call with the given input channels and as many output channels as asked,
    // each as long as the inputs and filled with 0.5 before the call. The host says the
    // block has `numSamples` samples (by default, as many as the channels hold).
    Channels process (Channels inputs, int numOutputs, std::optional<int> declaredSamples = {})
    {
        const auto length = inputs.empty() ? 0 : (int) inputs[0].size();
        const auto numSamples = declaredSamples.value_or (length);
        Channels outputs ((size_t) numOutputs, std::vector<float> ((size_t) length, 0.5f));
        std::vector<float*> inPointers, outPointers;
        for (auto& channel : inputs)
            inPointers.push_back (channel.data());
        for (auto& channel : outputs)
            outPointers.push_back (channel.data());

        vst::AudioBusBuffers inBus, outBus;
        inBus.numChannels = (Steinberg::int32) inPointers.size();
        inBus.channelBuffers32 = inPointers.data();
        outBus.numChannels = numOutputs;
        outBus.channelBuffers32 = outPointers.data();

        vst::ProcessData data;
        data.processMode = vst::kRealtime;
        data.symbolicSampleSize = vst::kSample32;
        data.numSamples = numSamples;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        EXPECT_EQ (processor->process (data), Steinberg::kResultTrue);
        return outputs;
    }

private:
    static vst::IComponent* componentOf (juce::AudioPluginInstance& plugin)
    {
        struct Visitor : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
            vst::IComponent* found = nullptr;
        } visitor;
        plugin.getExtensions (visitor);
        return visitor.found;
    }

    vst::IComponent* component = nullptr;
    Steinberg::FUnknownPtr<vst::IAudioProcessor> processor;
};

// A DI guitar: plucked notes, each dying away, played again every 400 ms.
std::vector<float> guitarBlock (int block, int index, double rate)
{
    std::vector<float> samples ((size_t) block);
    for (int i = 0; i < block; ++i)
    {
        const auto t = (double) (index * block + i) / rate;
        const auto pluck = std::fmod (t, 0.4);
        const auto w = 2.0 * juce::MathConstants<double>::pi * 110.0 * t;
        samples[(size_t) i] = (float) (0.3 * std::exp (-6.0 * pluck) * (std::sin (w) + 0.4 * std::sin (2.0 * w) + 0.2 * std::sin (3.0 * w)));
    }
    return samples;
}

float rmsOf (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (auto s : samples)
        sum += (double) s * (double) s;
    return samples.empty() ? 0.0f : (float) std::sqrt (sum / (double) samples.size());
}

// Host blocks at 48 kHz of a plucked tone on each side (82.41 Hz left, 110 Hz right, or
// 82.41 Hz on both, as a mono track on a stereo insert plays a guitar; a pluck every 0.4 s)
// from sample `start` on, or of silence; the output, interleaved.
std::vector<float> playPlucks (juce::AudioPluginInstance& plugin, int block, int numBlocks, int start, bool silent,
                               bool sameOnBoth = false)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const auto t = (double) (start + b * block + i) / 48000.0;
                const auto v = 0.3 * std::exp (-4.0 * std::fmod (t, 0.4))
                               * std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 || sameOnBoth ? 82.41 : 110.0) * t);
                buffer.setSample (ch, i, silent ? 0.0f : (float) v);
            }
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            for (int ch = 0; ch < 2; ++ch)
                out.push_back (buffer.getSample (ch, i));
    }
    return out;
}
} // namespace

TEST_F (Vst3Host, LoadsWithItsIdentityAndProcessesAudio)
{
    ASSERT_TRUE (juce::File (JOXTRAM_VST3_PATH).isDirectory()) << JOXTRAM_VST3_PATH;

    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (description.name, juce::String ("JOXTRAM"));
    EXPECT_EQ (description.manufacturerName, juce::String ("zyrLAB"));
    EXPECT_EQ (description.category, juce::String ("Fx|Distortion"));
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);

    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer;
    ASSERT_TRUE (playSine (*plugin, 50, buffer));
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f) << "the plug-in passes audio";
    plugin->releaseResources();
}

// A VST3 host sees the parameters in host order, then the wrapper's own "Bypass".
TEST_F (Vst3Host, SeesTheParametersPlusTheWrappersBypass)
{
    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);

    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), numExpected + 1);
    for (int i = 0; i < numExpected; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), juce::String (expectedParameters[i].name)) << i;
        EXPECT_EQ (parameters[i]->isAutomatable(), expectedParameters[i].automatable) << expectedParameters[i].id;
    }
    EXPECT_EQ (parameters[numExpected]->getName (100), juce::String ("Bypass"));
    EXPECT_EQ (plugin->getBypassParameter(), parameters[numExpected]);

    // Texts and defaults arrive through the host interface.
    auto* amp = parameters[expectedIndexOf ("channelSwitch")];
    auto* vol1 = parameters[expectedIndexOf ("kleanVol1")];
    EXPECT_EQ (amp->getText (amp->getDefaultValue(), 100), juce::String ("7170"));
    EXPECT_EQ (vol1->getText (vol1->getDefaultValue(), 100), juce::String ("50 %"));
}

// A project saved by the host and opened again in a fresh instance brings every
// parameter back and renders the same audio.
TEST_F (Vst3Host, HostSaveAndReloadRestoresTheSoundExactly)
{
    auto render = [] (juce::AudioPluginInstance& plugin)
    {
        plugin.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> all (2, 256 * 100);
        juce::MidiBuffer midi;
        for (int start = 0; start < all.getNumSamples(); start += 256)
        {
            juce::AudioBuffer<float> block (all.getArrayOfWritePointers(), 2, start, 256);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    block.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (start + i) / 48000.0));
            plugin.processBlock (block, midi);
        }
        plugin.releaseResources();
        return all;
    };

    juce::PluginDescription description;
    juce::MemoryBlock project;
    juce::AudioBuffer<float> heard;
    {
        auto plugin = load (description);
        ASSERT_NE (plugin, nullptr);

        // Every automatable parameter moved somewhere of its own, on one of its steps.
        auto& parameters = plugin->getParameters();
        for (int i = 0; i < numExpected; ++i)
        {
            auto* parameter = parameters[i];
            if (! parameter->isAutomatable())
                continue;

            auto value = (float) ((i * 37) % 101) / 100.0f;
            const auto steps = parameter->getNumSteps();
            if (steps > 1 && steps < 1000)
                value = std::round (value * (float) (steps - 1)) / (float) (steps - 1);
            parameter->setValueNotifyingHost (value);
        }

        heard = render (*plugin);
        plugin->getStateInformation (project);
    }
    ASSERT_GT (project.getSize(), 0u);
    ASSERT_GT (heard.getMagnitude (0, 0, heard.getNumSamples()), 1.0e-3f) << "something to compare";

    auto reopened = load (description);
    ASSERT_NE (reopened, nullptr);
    reopened->setStateInformation (project.getData(), (int) project.getSize());

    // The state holds the values the plug-in itself kept (stepped parameters snap, so the
    // host's own copies of what it sent are no measure): saving again gives the same bytes.
    juce::MemoryBlock savedAgain;
    reopened->getStateInformation (savedAgain);
    EXPECT_EQ (savedAgain, project) << "the reopened project saves the same state";

    const auto replayed = render (*reopened);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < heard.getNumSamples(); ++i)
            ASSERT_EQ (replayed.getSample (ch, i), heard.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// A host that opens a project or a preset into an instance it has activated hands the state
// over before its next block; hosts mix and export in blocks of 2048 or 4096, or longer ones
// the plug-in plays in pieces of 4096. The blocks after it play as blocks of 64 do, on both
// outputs, for a stereo source and for a guitar on a mono track: where the host's blocks or
// the pieces meet, the difference from that rendering does not step (a step there is a
// click the block size made; it was up to a quarter of full scale, and with the same note on
// both inputs still 0.016 on the right output).
TEST_F (Vst3Host, AStateGivenToAnActiveInstancePlaysWithoutAStepAtAnyBlockSize)
{
    constexpr int length = 3 * 8192;
    struct Case
    {
        const char* preset;
        bool sameOnBoth;
    };
    juce::PluginDescription description;
    for (const auto& c : { Case { "00s Chorus Bass.zyr", false }, Case { "00s Chorus Bass.zyr", true },
                           Case { "Washy Reverb.zyr", false }, Case { "Washy Reverb.zyr", true } })
    {
        SCOPED_TRACE (juce::String (c.preset) + (c.sameOnBoth ? ", the same note on both inputs" : ", a different note on each input"));
        juce::MemoryBlock preset;
        ASSERT_TRUE (juce::File (JOXTRAM_FACTORY_PRESETS).getChildFile (c.preset).loadFileAsData (preset));

        // The hosting side's form of a state: the plug-in's own bytes as its component's.
        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (preset.toBase64Encoding());
        juce::MemoryBlock handed;
        juce::AudioProcessor::copyXmlToBinary (hostState, handed);

        // Each output on its own.
        auto render = [&] (int block)
        {
            std::vector<std::vector<float>> outputs (2);
            auto plugin = load (description);
            if (plugin == nullptr)
                return outputs;
            plugin->prepareToPlay (48000.0, block);
            plugin->setStateInformation (handed.getData(), (int) handed.getSize());
            const auto interleaved = playPlucks (*plugin, block, length / block, 0, false, c.sameOnBoth);
            plugin->releaseResources();
            for (size_t i = 0; i < interleaved.size(); ++i)
                outputs[i % 2].push_back (interleaved[i]);
            return outputs;
        };

        const auto reference = render (64);
        ASSERT_EQ (reference[0].size(), (size_t) length);
        for (const auto block : { 2048, 4096, 8192 })
        {
            const auto heard = render (block);
            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_LE (largestStepAtBoundaries (heard[ch], reference[ch], block), 0.002f)
                    << "output " << ch + 1 << ", blocks of " << block;
        }
    }
}

//==============================================================================
// A host of its own, made the way Ardour makes one: the module opened directly, an instance
// made from its factory, component and controller connected to each other, and the host's
// own component handler. Ardour 7.3 calls the plug-in from its own threads and holds a lock
// (not a recursive one) around each call that its component handler takes again. A plug-in
// that calls the handler from inside such a call waits on the host for ever; one that calls
// it from a thread of its own meets the host wherever it is: in the middle of removing the
// plug-in (Ardour crashed), or waiting for that thread under its lock (a hang). This host
// takes its lock the same way. Every call back from a thread that is not the host's, or from
// inside one of its calls, is a fault; one from another thread then waits for the lock, as
// Ardour's does.
namespace
{
using Steinberg::tresult;

class LockingHost : public vst::IComponentHandler
{
public:
    // The host's call into the plug-in, made under the host's lock on the host's thread.
    template <typename Call>
    auto callInside (const std::string& what, Call&& call)
    {
        const std::lock_guard<std::mutex> hold (hostLock);
        currentCall = what;
        inside = true;
        struct Leave
        {
            std::atomic<bool>& inside;
            ~Leave() { inside = false; }
        } leave { inside };
        return call();
    }

    // Every call back that came from inside one of the host's calls or from a thread not
    // the host's, as "what: how".
    std::vector<std::string> faults()
    {
        const std::lock_guard<std::mutex> l (recordLock);
        return recorded;
    }

    tresult PLUGIN_API restartComponent (Steinberg::int32) override { return answer ("restartComponent"); }
    tresult PLUGIN_API beginEdit (vst::ParamID) override { return answer ("beginEdit"); }
    tresult PLUGIN_API performEdit (vst::ParamID, vst::ParamValue) override { return answer ("performEdit"); }
    tresult PLUGIN_API endEdit (vst::ParamID) override { return answer ("endEdit"); }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, vst::IComponentHandler::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            *obj = static_cast<vst::IComponentHandler*> (this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    tresult answer (const char* callBack)
    {
        if (std::this_thread::get_id() != hostThread)
        {
            record (std::string (callBack) + " from a thread not the host's");
            const std::lock_guard<std::mutex> wait (hostLock);
        }
        else if (inside)
        {
            record (currentCall + ": " + callBack + " from inside");
        }
        return Steinberg::kResultOk;
    }

    void record (std::string fault)
    {
        const std::lock_guard<std::mutex> l (recordLock);
        recorded.push_back (std::move (fault));
    }

    const std::thread::id hostThread = std::this_thread::get_id();
    std::mutex hostLock, recordLock;
    std::atomic<bool> inside { false };
    std::string currentCall;
    std::vector<std::string> recorded;
};

// Ends the test program when a step does not return within a minute, however busy the
// machine: a hang fails the test instead of stalling the run until its time-out.
class Watchdog
{
public:
    explicit Watchdog (std::string whatIn) : what (std::move (whatIn))
    {
        watcher = std::thread ([this]
        {
            std::unique_lock<std::mutex> l (lock);
            if (! returned.wait_for (l, std::chrono::minutes (1), [this] { return done; }))
            {
                std::fprintf (stderr, "FAILED: %s did not return within a minute (the host waits for ever)\n", what.c_str());
                std::fflush (stderr);
                std::_Exit (3);
            }
        });
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            done = true;
        }
        returned.notify_all();
        watcher.join();
    }

private:
    std::string what;
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    std::thread watcher;
};

// The plug-in's module opened as a host opens it, once for all its instances.
class PluginModule
{
public:
    PluginModule()
    {
        const auto binary = juce::File (JOXTRAM_VST3_PATH).getChildFile ("Contents/x86_64-linux/JOXTRAM.so");
        if (! library.open (binary.getFullPathName()))
            return;
        auto* entry = reinterpret_cast<bool (*) (void*)> (library.getFunction ("ModuleEntry"));
        auto* getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*) ()> (library.getFunction ("GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! (entered = entry (library.getNativeHandle())))
            return;
        factory = getFactory();
        if (factory == nullptr)
            return;
        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                std::memcpy (componentId, info.cid, sizeof (Steinberg::TUID));
        }
    }

    ~PluginModule()
    {
        if (factory != nullptr)
            factory->release();
        if (entered)
            if (auto* exit = reinterpret_cast<bool (*)()> (library.getFunction ("ModuleExit")))
                exit();
    }

    bool isReady() const { return factory != nullptr; }

    juce::DynamicLibrary library;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::TUID componentId {};
};

// One instance made from the module's factory by the host's thread, its controller connected
// to its component and given the host's handler. It is removed the way a host removes a
// plug-in (disconnect, terminate, release), under the host's lock.
class ModuleInstance
{
public:
    ModuleInstance (PluginModule& module, LockingHost& hostIn) : host (hostIn)
    {
        void* made = nullptr;
        if (! module.isReady()
            || module.factory->createInstance (module.componentId, vst::IComponent::iid, &made) != Steinberg::kResultOk || made == nullptr)
            return;
        std::memcpy (componentId, module.componentId, sizeof (Steinberg::TUID));
        component = static_cast<vst::IComponent*> (made);
        host.callInside ("initialize", [&] { return component->initialize (&hostApplication); });

        Steinberg::TUID controllerId;
        made = nullptr;
        if (component->getControllerClassId (controllerId) != Steinberg::kResultOk
            || module.factory->createInstance (controllerId, vst::IEditController::iid, &made) != Steinberg::kResultOk || made == nullptr)
            return;
        controller = static_cast<vst::IEditController*> (made);
        host.callInside ("initialize", [&] { return controller->initialize (&hostApplication); });

        componentPoint = Steinberg::FUnknownPtr<vst::IConnectionPoint> (component);
        controllerPoint = Steinberg::FUnknownPtr<vst::IConnectionPoint> (controller);
        if (componentPoint != nullptr && controllerPoint != nullptr)
            host.callInside ("connect", [&]
            {
                componentPoint->connect (controllerPoint);
                return controllerPoint->connect (componentPoint);
            });
        host.callInside ("setComponentHandler", [&] { return controller->setComponentHandler (&host); });
    }

    ~ModuleInstance()
    {
        const Watchdog watchdog ("removing the plug-in");
        host.callInside ("the plug-in's removal", [&]
        {
            if (controller != nullptr)
            {
                if (componentPoint != nullptr && controllerPoint != nullptr)
                {
                    componentPoint->disconnect (controllerPoint);
                    controllerPoint->disconnect (componentPoint);
                }
                controller->setComponentHandler (nullptr);
                controller->terminate();
                controller->release();
            }
            componentPoint = nullptr;
            controllerPoint = nullptr;
            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
            return 0;
        });
    }

    bool isReady() const { return component != nullptr && controller != nullptr && componentPoint != nullptr; }

    // The parameter a player sees by this name, as the controller lists it.
    std::optional<vst::ParamID> parameterNamed (const juce::String& name) const
    {
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk
                && juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))) == name)
                return info.id;
        }
        return {};
    }

    // The parameter a host bypasses the plug-in with, as a host finds it: the one its info
    // flags kIsBypass (JUCE's wrapper appends it, last). Its index in the list too.
    std::optional<std::pair<vst::ParamID, Steinberg::int32>> hostBypass() const
    {
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) == Steinberg::kResultOk && (info.flags & vst::ParameterInfo::kIsBypass) != 0)
                return std::make_pair (info.id, i);
        }
        return {};
    }

    // Every value the controller shows, in its order: the host's copy, read the way Ardour
    // reads it when a state's load answers kResultOk.
    std::vector<vst::ParamValue> shownValues() const
    {
        std::vector<vst::ParamValue> values;
        for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            vst::ParameterInfo info {};
            controller->getParameterInfo (i, info);
            values.push_back (controller->getParamNormalized (info.id));
        }
        return values;
    }

    // A preset given the way Ardour 7.3 loads one from its menu: the component's state, then
    // the controller told of it, in one call under the host's lock. The controller's answer.
    tresult loadPreset (const juce::MemoryBlock& state);

    // The controller told of the component's state once the two are connected, as Ardour does
    // for every instance it makes: the host's copy of the values, whether the first tick came
    // before the connection (its values then go out with no process() call) or comes after.
    void readComponentState();

    // A session's state restored as a host reopens one: the component's state, then the
    // controller told of it, each a call of its own.
    void restoreSession (const juce::MemoryBlock& state);

    // The parameter values of the state the component saves, by id: what a host's next save
    // of the session keeps.
    std::map<juce::String, double> savedValues();

    // The editor's view made and released again under the host's lock, as a host opening the
    // plug-in's window begins; whatever the plug-in's message thread had queued before is
    // handled first.
    void makeEditorView()
    {
        const Watchdog watchdog ("opening the plug-in's editor");
        host.callInside ("createView", [&]
        {
            if (auto* view = controller->createView (vst::ViewType::kEditor))
                view->release();
            return 0;
        });
    }

    LockingHost& host;
    vst::HostApplication hostApplication;
    Steinberg::TUID componentId {};
    vst::IComponent* component = nullptr;
    vst::IEditController* controller = nullptr;
    Steinberg::FUnknownPtr<vst::IConnectionPoint> componentPoint, controllerPoint;
};

// A stream over a copy of these bytes, read from its start.
Steinberg::IPtr<Steinberg::MemoryStream> streamOf (const juce::MemoryBlock& bytes)
{
    auto stream = Steinberg::owned (new Steinberg::MemoryStream());
    stream->write (const_cast<void*> (bytes.getData()), (Steinberg::int32) bytes.getSize(), nullptr);
    stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    return stream;
}

tresult ModuleInstance::loadPreset (const juce::MemoryBlock& state)
{
    return host.callInside ("the preset's load", [&]
    {
        auto stream = streamOf (state);
        component->setState (stream);
        stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
        return controller->setComponentState (stream);
    });
}

void ModuleInstance::readComponentState()
{
    auto stream = Steinberg::owned (new Steinberg::MemoryStream());
    host.callInside ("getState", [&] { return component->getState (stream); });
    stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    host.callInside ("setComponentState", [&] { return controller->setComponentState (stream); });
}

void ModuleInstance::restoreSession (const juce::MemoryBlock& state)
{
    auto stream = streamOf (state);
    host.callInside ("setState", [&] { return component->setState (stream); });
    stream->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    host.callInside ("setComponentState", [&] { return controller->setComponentState (stream); });
}

std::map<juce::String, double> ModuleInstance::savedValues()
{
    std::map<juce::String, double> values;
    auto stream = Steinberg::owned (new Steinberg::MemoryStream());
    if (host.callInside ("getState", [&] { return component->getState (stream); }) != Steinberg::kResultOk)
        return values;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (stream->getData(), (int) stream->getSize()))
        for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
            values[parameter->getStringAttribute ("id")] = parameter->getDoubleAttribute ("value");
    return values;
}

juce::MemoryBlock factoryPreset (const char* name)
{
    juce::MemoryBlock state;
    juce::File (JOXTRAM_FACTORY_PRESETS).getChildFile (name).loadFileAsData (state);
    return state;
}

// The parameter changes a plug-in hands its host from process(): the last value of each.
class OutputParameterChanges : public vst::IParameterChanges
{
public:
    OutputParameterChanges() { queues.reserve (512); }

    std::optional<vst::ParamValue> lastValueOf (vst::ParamID id) const
    {
        for (const auto& queue : queues)
            if (queue.id == id && queue.count > 0)
                return queue.last;
        return {};
    }

    std::vector<std::pair<vst::ParamID, vst::ParamValue>> all() const
    {
        std::vector<std::pair<vst::ParamID, vst::ParamValue>> values;
        for (const auto& queue : queues)
            if (queue.count > 0)
                values.emplace_back (queue.id, queue.last);
        return values;
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }
    vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && index < (Steinberg::int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID& id, Steinberg::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i].id == id)
                return &queues[(size_t) (index = (Steinberg::int32) i)];
        if (queues.size() == queues.capacity())
            return nullptr;
        index = (Steinberg::int32) queues.size();
        queues.push_back (Queue { id });
        return &queues.back();
    }

    tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Queue : vst::IParamValueQueue
    {
        explicit Queue (vst::ParamID idIn) : id (idIn) {}
        vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
        tresult PLUGIN_API getPoint (Steinberg::int32, Steinberg::int32& offset, vst::ParamValue& value) override
        {
            offset = 0;
            value = last;
            return count > 0 ? Steinberg::kResultOk : Steinberg::kResultFalse;
        }
        tresult PLUGIN_API addPoint (Steinberg::int32, vst::ParamValue value, Steinberg::int32& index) override
        {
            last = value;
            index = 0;
            count = 1;
            return Steinberg::kResultOk;
        }
        tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        vst::ParamID id;
        vst::ParamValue last = 0.0;
        Steinberg::int32 count = 0;
    };

    std::vector<Queue> queues;
};

// One process() call of Ardour's engine at 48 kHz on a stereo track: the host's parameter
// changes for the block (a queue of one point at offset 0 for each parameter, the form of
// the list the plug-in reports into too), the transport rolling at a place in the timeline
// or stopped, the process context filled as Ardour fills it, and what the plug-in reports
// collected in `reported`. The outputs are filled with 0.5 before the call, so that one the
// plug-in leaves untouched shows. An export's blocks are processed offline.
Channels processAsTheEngine (vst::IComponent* component, Channels input, vst::IParameterChanges* hostChanges,
                             std::optional<int64_t> rollingAt, OutputParameterChanges& reported,
                             vst::ProcessModes mode = vst::kRealtime)
{
    Channels output (2, std::vector<float> (input[0].size(), 0.5f));
    float* inputs[] { input[0].data(), input[1].data() };
    float* outputs[] { output[0].data(), output[1].data() };
    vst::AudioBusBuffers inBus, outBus;
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inputs;
    outBus.channelBuffers32 = outputs;

    vst::ProcessContext context {};
    context.sampleRate = 48000.0;
    context.tempo = 120.0;
    context.timeSigNumerator = context.timeSigDenominator = 4;
    context.projectTimeSamples = rollingAt.value_or (0);
    context.continousTimeSamples = context.projectTimeSamples; // the SDK's spelling
    context.projectTimeMusic = (double) context.projectTimeSamples / 48000.0 * 2.0;
    context.barPositionMusic = std::floor (context.projectTimeMusic / 4.0) * 4.0;
    context.state = vst::ProcessContext::kTempoValid | vst::ProcessContext::kTimeSigValid | vst::ProcessContext::kProjectTimeMusicValid
                    | vst::ProcessContext::kBarPositionValid | vst::ProcessContext::kContTimeValid
                    | (rollingAt.has_value() ? vst::ProcessContext::kPlaying : 0);

    vst::ProcessData data;
    data.processMode = mode;
    data.symbolicSampleSize = vst::kSample32;
    data.numSamples = (Steinberg::int32) input[0].size();
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.processContext = &context;
    data.inputParameterChanges = hostChanges;
    data.outputParameterChanges = &reported;
    EXPECT_EQ (Steinberg::FUnknownPtr<vst::IAudioProcessor> (component)->process (data), Steinberg::kResultTrue);
    return output;
}

// One process() call with the transport stopped, as a host's engine makes it while it does not
// play: the input on both channels, the parameter changes the plug-in hands back collected in
// `changes`. The output, interleaved.
std::vector<float> processStopped (vst::IComponent* component, const std::vector<float>& input, OutputParameterChanges& changes)
{
    const auto output = processAsTheEngine (component, { input, input }, nullptr, std::nullopt, changes);
    std::vector<float> interleaved;
    for (size_t i = 0; i < input.size(); ++i)
        interleaved.insert (interleaved.end(), { output[0][i], output[1][i] });
    return interleaved;
}

// The engine started and stopped on the host's thread, as a host does around playing: set up,
// the buses on (and, as Ardour does, a stereo arrangement asked for), active, processing.
void startEngine (ModuleInstance& plugin, double rate, int block, bool arrangeStereo)
{
    DirectHost audio (plugin.component);
    auto& host = plugin.host;
    host.callInside ("setupProcessing", [&] { return audio.setUpProcessing (rate, block); });
    host.callInside ("activateBus", [&] { audio.activateBuses(); return 0; });
    if (arrangeStereo)
        host.callInside ("setBusArrangements", [&] { return audio.arrange (vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo); });
    host.callInside ("setActive", [&] { return plugin.component->setActive (true); });
    host.callInside ("setProcessing", [&] { return audio.startProcessing(); });
}

void stopEngine (ModuleInstance& plugin)
{
    DirectHost audio (plugin.component);
    plugin.host.callInside ("setProcessing", [&] { return audio.stopProcessing(); });
    plugin.host.callInside ("setActive", [&] { return plugin.component->setActive (false); });
}

// What process() handed the host, given to the controller as a host gives it, on its own thread.
void handToController (ModuleInstance& plugin, const std::vector<std::pair<vst::ParamID, vst::ParamValue>>& changes)
{
    for (const auto& [id, value] : changes)
        plugin.host.callInside ("setParamNormalized", [&] { return plugin.controller->setParamNormalized (id, value); });
}

// The preset folder's default preset holding another sound than the defaults, read-only, so an
// instance cannot write its own over it and loads it at its first tick; writable again after.
class ReadOnlyDefaultPreset
{
public:
    explicit ReadOnlyDefaultPreset (const juce::MemoryBlock& sound)
    {
        ready = file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (sound.getData(), sound.getSize())
                && file.setReadOnly (true);
    }

    ~ReadOnlyDefaultPreset() { file.setReadOnly (false); }

    static juce::File presetFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("zyrLAB/JOXTRAM/Presets");
    }

    const juce::File file = presetFolder().getChildFile ("Factory/Default.zyr");
    bool ready = false;
};
} // namespace

// A preset picked from the host's own preset menu while the engine runs, the way Ardour 7.3
// loads one, and the other calls a host makes: none calls back into the host, from inside
// the call or afterwards from another thread. The controller answers the preset's load with
// kResultOk and shows every value of the preset when the load returns, so a host needs no
// restart to learn them; a burst of presets shows each one's values at each return.
TEST_F (Vst3Host, APresetFromTheHostsMenuShowsItsValuesWhenTheLoadReturns)
{
    constexpr double rate = 48000.0;
    constexpr int block = 1024;
    LockingHost host;
    PluginModule module;
    ModuleInstance plugin (module, host);
    ASSERT_TRUE (plugin.isReady());
    DirectHost audio (plugin.component);
    ASSERT_TRUE (audio.isReady());
    const auto circlePower = plugin.parameterNamed ("CIRCLE Chorus Power");
    const auto outputGain = plugin.parameterNamed ("Output");
    ASSERT_TRUE (circlePower.has_value() && outputGain.has_value());

    // The preset file, as the host's preset button writes one: the plug-in's own state as
    // its component's.
    const auto presetState = factoryPreset ("00s Chorus Bass.zyr");
    ASSERT_FALSE (presetState.isEmpty());
    auto presetFile = Steinberg::owned (new Steinberg::MemoryStream());
    ASSERT_TRUE (vst::PresetFile::savePreset (presetFile, Steinberg::FUID::fromTUID (plugin.componentId), streamOf (presetState)));

    // The engine starts, and plays.
    host.callInside ("setupProcessing", [&] { return audio.setUpProcessing (rate, block); });
    host.callInside ("activateBus", [&] { audio.activateBuses(); return 0; });
    host.callInside ("setBusArrangements",
                     [&] { return audio.arrange (vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo); });
    host.callInside ("setActive", [&] { return plugin.component->setActive (true); });
    host.callInside ("setProcessing", [&] { return audio.startProcessing(); });
    auto play = [&] (int numBlocks)
    {
        std::vector<float> right;
        for (int b = 0; b < numBlocks; ++b)
        {
            const auto di = guitarBlock (block, b, rate);
            const auto out = audio.process ({ di, di }, 2);
            right.insert (right.end(), out[1].begin(), out[1].end());
        }
        return right;
    };
    const auto before = play (20);
    const auto valuesBefore = plugin.shownValues();

    // The host's own preset file, loaded by the SDK's reader.
    presetFile->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    EXPECT_TRUE (host.callInside ("the preset file's load",
                                  [&] { return vst::PresetFile::loadPreset (presetFile, Steinberg::FUID::fromTUID (plugin.componentId),
                                                                              plugin.component, plugin.controller); }));
    const auto valuesAtReturn = plugin.shownValues();
    EXPECT_EQ (plugin.controller->getParamNormalized (*circlePower), 1.0);
    size_t moved = 0;
    for (size_t i = 0; i < valuesBefore.size(); ++i)
        moved += valuesAtReturn[i] != valuesBefore[i] ? 1 : 0;
    EXPECT_GE (moved, 10u) << "the preset moves many values";

    const auto after = play (20);
    EXPECT_GT (rmsOf (after), 1.0e-2f);
    std::vector<float> difference;
    for (size_t i = 0; i < after.size(); ++i)
        difference.push_back (after[i] - before[i]);
    EXPECT_GT (rmsOf (difference), 0.1f * rmsOf (before)) << "the preset plays";

    // Loaded the way Ardour loads it: the answer tells the host to read the values back now.
    EXPECT_EQ (plugin.loadPreset (presetState), Steinberg::kResultOk);
    EXPECT_EQ (plugin.shownValues(), valuesAtReturn);

    // A burst of presets, one after another: at each return the values are that preset's.
    const juce::MemoryBlock burst[] { factoryPreset ("Clean Arpeggio.zyr"), presetState };
    std::vector<vst::ParamValue> burstValues[2];
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ (plugin.loadPreset (burst[i]), Steinberg::kResultOk);
        burstValues[i] = plugin.shownValues();
    }
    ASSERT_NE (burstValues[0], burstValues[1]);
    for (int i = 0; i < 200; ++i)
    {
        plugin.loadPreset (burst[i % 2]);
        ASSERT_EQ (plugin.shownValues(), burstValues[i % 2]) << "load " << i;
        if (i % 20 == 0)
            play (1);
    }

    // A session's state given the other way round, parameters the host automates, and the
    // engine restarted.
    const auto state = streamOf (presetState);
    host.callInside ("setState", [&] { return plugin.component->setState (state); });
    state->seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ (host.callInside ("setComponentState", [&] { return plugin.controller->setComponentState (state); }), Steinberg::kResultOk);
    host.callInside ("setParamNormalized", [&] { return plugin.controller->setParamNormalized (*outputGain, 0.25); });
    host.callInside ("setParamNormalized", [&] { return plugin.controller->setParamNormalized (*circlePower, 0.0); });
    host.callInside ("setProcessing", [&] { return audio.stopProcessing(); });
    host.callInside ("setActive", [&] { return plugin.component->setActive (false); });
    host.callInside ("setupProcessing", [&] { return audio.setUpProcessing (44100.0, 512); });
    host.callInside ("setActive", [&] { return plugin.component->setActive (true); });
    host.callInside ("setProcessing", [&] { return audio.startProcessing(); });
    play (4);
    host.callInside ("setProcessing", [&] { return audio.stopProcessing(); });
    host.callInside ("setActive", [&] { return plugin.component->setActive (false); });

    // Whatever the plug-in's message thread had queued comes before the editor's view.
    plugin.makeEditorView();
    EXPECT_EQ (host.faults(), std::vector<std::string>());
}

// Right after a preset, still under its lock, the host opens the plug-in's editor or removes
// the plug-in: neither waits for ever, and nothing calls the host back.
TEST_F (Vst3Host, ThePlugInIsRemovedOrItsEditorOpenedRightAfterAPreset)
{
    LockingHost host;
    PluginModule module;
    const auto presets = { factoryPreset ("00s Chorus Bass.zyr"), factoryPreset ("Clean Arpeggio.zyr") };
    for (int round = 0; round < 8; ++round)
    {
        ModuleInstance plugin (module, host);
        ASSERT_TRUE (plugin.isReady());
        DirectHost audio (plugin.component);
        host.callInside ("setupProcessing", [&] { return audio.setUpProcessing (48000.0, 256); });
        host.callInside ("setActive", [&] { return plugin.component->setActive (true); });
        host.callInside ("setProcessing", [&] { return audio.startProcessing(); });
        audio.process ({ guitarBlock (256, 0, 48000.0), guitarBlock (256, 0, 48000.0) }, 2);

        for (const auto& preset : presets)
            plugin.loadPreset (preset);
        if (round % 2 == 0)
        {
            plugin.makeEditorView();
            plugin.loadPreset (*presets.begin());
        }
        host.callInside ("setProcessing", [&] { return audio.stopProcessing(); });
        host.callInside ("setActive", [&] { return plugin.component->setActive (false); });
    }
    EXPECT_EQ (host.faults(), std::vector<std::string>());
}

// The default preset that an instance loads at its first tick, 16 ms after it is made, is
// set on JUCE's own message thread: with no editor open that thread is not the host's, and
// the host hears of the values only through process() (or its own reading of the state),
// never through its handler. (The preset folder's default preset is read-only and holds
// another sound, so the instance cannot write its own over it, and loads it.)
TEST_F (Vst3Host, TheDefaultPresetOfTheFirstTickReachesTheHostThroughProcessing)
{
    const ReadOnlyDefaultPreset defaultPreset (factoryPreset ("00s Chorus Bass.zyr"));
    ASSERT_TRUE (defaultPreset.ready);

    LockingHost host;
    PluginModule module;
    ModuleInstance plugin (module, host);
    ASSERT_TRUE (plugin.isReady());
    const auto circlePower = plugin.parameterNamed ("CIRCLE Chorus Power");
    ASSERT_TRUE (circlePower.has_value());
    DirectHost audio (plugin.component);
    host.callInside ("setupProcessing", [&] { return audio.setUpProcessing (48000.0, 256); });
    host.callInside ("setActive", [&] { return plugin.component->setActive (true); });
    host.callInside ("setProcessing", [&] { return audio.startProcessing(); });

    // The host's copy of the chorus switch: what it read once connected, then what process()
    // hands the host.
    plugin.readComponentState();
    auto hostsCopy = plugin.controller->getParamNormalized (*circlePower);

    // The host's engine plays until its copy shows the preset's chorus switch.
    OutputParameterChanges changes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (1);
    std::vector<float> silence (256, 0.0f);
    std::vector<float> left (256), right (256);
    float* outputs[] { left.data(), right.data() };
    float* inputs[] { silence.data(), silence.data() };
    while (hostsCopy != 1.0 && std::chrono::steady_clock::now() < end)
    {
        vst::AudioBusBuffers inBus, outBus;
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inputs;
        outBus.channelBuffers32 = outputs;
        vst::ProcessData data;
        data.processMode = vst::kRealtime;
        data.symbolicSampleSize = vst::kSample32;
        data.numSamples = 256;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.outputParameterChanges = &changes;
        Steinberg::FUnknownPtr<vst::IAudioProcessor> (plugin.component)->process (data);
        hostsCopy = changes.lastValueOf (*circlePower).value_or (hostsCopy);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    EXPECT_EQ (hostsCopy, 1.0) << "the host hears of the default preset";
    host.callInside ("setProcessing", [&] { return audio.stopProcessing(); });
    host.callInside ("setActive", [&] { return plugin.component->setActive (false); });
    plugin.makeEditorView();
    EXPECT_EQ (host.faults(), std::vector<std::string>());
}

// A host reopening a session restores it (the component's state, then the controller's) 25 ms
// or more after it made the instance: around the instance's first tick, 16 ms after it is made,
// which loads the preset folder's default preset on JUCE's own message thread, its values
// queued for the next process() call. The host hands what process() reports to its controller,
// which, with the transport stopped, sets the plug-in's parameters to it. However the state and
// the tick meet, the session is what the host's controller shows, what its next save keeps and
// what plays, as in a fresh instance given the session. (The values the tick queued went out
// after the state that replaced them, and set about 20 of the session's parameters back to the
// default preset's, saved so; and the cabinets the tick chose, built but not yet taken, played
// first, the session's coming in only once the message thread built them later.)
TEST_F (Vst3Host, ASessionRestoredAroundTheFirstTickIsWhatPlaysShowsAndIsSaved)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    using Reported = std::vector<std::pair<vst::ParamID, vst::ParamValue>>;

    const ReadOnlyDefaultPreset defaultPreset (factoryPreset ("00s Chorus Bass.zyr"));
    ASSERT_TRUE (defaultPreset.ready);
    const auto session = factoryPreset ("CRUNCHYNUT.zyr");
    ASSERT_FALSE (session.isEmpty());
    // A factory preset every first tick writes again: there once more, the tick has begun.
    const auto rewrittenByTheTick = ReadOnlyDefaultPreset::presetFolder().getChildFile ("Factory/Clean Arpeggio.zyr");

    // Waits for an event, doing the host's idle work meanwhile; a minute at most, however busy
    // the machine.
    const auto waitFor = [] (auto&& happened, auto&& meanwhile)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes (1);
        while (! happened())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            meanwhile();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    };
    const auto nothing = [] {};

    LockingHost host;
    PluginModule module;
    ASSERT_TRUE (module.isReady());


    // A second of the guitar from where a new instance starts (processing stopped and started
    // again starts the plug-in over), what process() reports handed to the controller block by
    // block when the host does so.
    const auto render = [&] (ModuleInstance& plugin, bool handOver)
    {
        DirectHost audio (plugin.component);
        host.callInside ("setProcessing", [&] { return audio.stopProcessing(); });
        host.callInside ("setProcessing", [&] { return audio.startProcessing(); });
        std::vector<float> heard;
        for (int b = 0; b < (int) rate / block; ++b)
        {
            OutputParameterChanges changes;
            const auto out = processStopped (plugin.component, guitarBlock (block, b, rate), changes);
            heard.insert (heard.end(), out.begin(), out.end());
            if (handOver)
                handToController (plugin, changes.all());
        }
        return heard;
    };

    // A fresh instance given the session: what the host must show, save and hear.
    std::vector<vst::ParamValue> sessionShown;
    std::map<juce::String, double> sessionSaved;
    std::vector<float> sessionHeard;
    {
        ModuleInstance fresh (module, host);
        ASSERT_TRUE (fresh.isReady());
        fresh.restoreSession (session);
        startEngine (fresh, rate, block, false);
        sessionShown = fresh.shownValues();
        sessionSaved = fresh.savedValues();
        sessionHeard = render (fresh, false);
        stopEngine (fresh);
    }
    ASSERT_GT (rmsOf (sessionHeard), 1.0e-2f) << "something to compare";
    ASSERT_FALSE (sessionSaved.empty());

    enum class Restored { afterTheTick, beforeTheTick, whileProcessingRuns };
    const std::pair<const char*, Restored> cases[] {
        { "restored after the first tick, nothing processed between", Restored::afterTheTick },
        { "restored before the first tick", Restored::beforeTheTick },
        { "restored after the first tick while processing runs", Restored::whileProcessingRuns },
    };
    for (const auto& [what, when] : cases)
    {
        SCOPED_TRACE (what);
        rewrittenByTheTick.deleteFile();
        ModuleInstance plugin (module, host);
        ASSERT_TRUE (plugin.isReady());
        const auto chorusPower = plugin.parameterNamed ("CIRCLE Chorus Power");
        ASSERT_TRUE (chorusPower.has_value());
        plugin.readComponentState();

        if (when == Restored::beforeTheTick)
            plugin.restoreSession (session);
        startEngine (plugin, rate, block, false);

        if (when == Restored::afterTheTick)
        {
            // The tick has loaded the default preset once the processor holds its chorus.
            ASSERT_TRUE (waitFor ([&] { return plugin.savedValues()["chorusRackOn"] == 1.0; }, nothing))
                << "the first tick loads the default preset";
            plugin.restoreSession (session);
        }
        else if (when == Restored::beforeTheTick)
        {
            // Making the editor's view waits for the plug-in's message thread to end the tick.
            ASSERT_TRUE (waitFor ([&] { return rewrittenByTheTick.existsAsFile(); }, nothing)) << "the first tick comes";
            plugin.makeEditorView();
        }
        else
        {
            // The host's audio thread plays on; the host's own thread hands the controller what
            // each process() call reported, in order, and restores the session while it plays.
            std::mutex reportedLock;
            Reported reported;
            std::atomic<int> calls { 0 };
            std::atomic<bool> stop { false };
            std::thread audioThread ([&]
            {
                while (! stop)
                {
                    OutputParameterChanges changes;
                    processStopped (plugin.component, std::vector<float> ((size_t) block, 0.0f), changes);
                    {
                        const std::lock_guard<std::mutex> l (reportedLock);
                        const auto all = changes.all();
                        reported.insert (reported.end(), all.begin(), all.end());
                    }
                    ++calls;
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });
            const auto handOver = [&]
            {
                Reported taken;
                {
                    const std::lock_guard<std::mutex> l (reportedLock);
                    taken.swap (reported);
                }
                handToController (plugin, taken);
            };

            // The processor holds the default preset whole (a state is copied whole or not at
            // all), and a process() call begun since has reported whatever of it was left.
            auto heard = waitFor ([&] { return plugin.savedValues()["chorusRackOn"] == 1.0; }, handOver);
            if (heard)
            {
                const auto loadedAt = calls.load();
                heard = waitFor ([&] { return calls.load() > loadedAt + 1; }, handOver);
                handOver();
                heard = heard && plugin.controller->getParamNormalized (*chorusPower) == 1.0;
            }
            if (heard)
            {
                plugin.restoreSession (session);
                const auto restoredAt = calls.load();
                waitFor ([&] { return calls.load() > restoredAt + 8; }, handOver);
            }
            stop = true;
            audioThread.join();
            handOver();
            ASSERT_TRUE (heard) << "the host hears of the default preset";
        }

        // The host's engine, stopped, runs on: everything process() reports goes to the controller.
        for (int i = 0; i < 8; ++i)
        {
            OutputParameterChanges changes;
            processStopped (plugin.component, std::vector<float> ((size_t) block, 0.0f), changes);
            handToController (plugin, changes.all());
        }

        std::string shownOff;
        const auto shown = plugin.shownValues();
        ASSERT_EQ (shown.size(), sessionShown.size());
        for (Steinberg::int32 i = 0; i < (Steinberg::int32) shown.size(); ++i)
        {
            if (shown[(size_t) i] == sessionShown[(size_t) i])
                continue;
            vst::ParameterInfo info {};
            plugin.controller->getParameterInfo (i, info);
            shownOff += juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))).toStdString()
                        + " " + std::to_string (shown[(size_t) i]) + " (the session's " + std::to_string (sessionShown[(size_t) i]) + "); ";
        }
        EXPECT_EQ (shownOff, "") << "the host's controller shows values other than the session's";

        std::string savedOff;
        const auto saved = plugin.savedValues();
        for (const auto& [id, value] : sessionSaved)
            if (const auto found = saved.find (id); found == saved.end() || found->second != value)
                savedOff += id.toStdString() + " " + (found == saved.end() ? std::string ("missing") : std::to_string (found->second))
                            + " (the session's " + std::to_string (value) + "); ";
        EXPECT_EQ (savedOff, "") << "the saved state keeps values other than the session's";

        const auto heard = render (plugin, true);
        ASSERT_EQ (heard.size(), sessionHeard.size());
        std::vector<float> difference;
        for (size_t i = 0; i < heard.size(); ++i)
            difference.push_back (heard[i] - sessionHeard[i]);
        const auto off = rmsOf (difference) / rmsOf (sessionHeard);
        EXPECT_LE (off, 1.0e-4f) << "the render is " << 20.0f * std::log10 (off) << " dB off a fresh instance given the session";

        stopEngine (plugin);
        EXPECT_EQ (host.faults(), std::vector<std::string>());
    }
}

//==============================================================================
// Ardour's engine around the host's Bypass: its audio thread makes the process() calls (and
// its deactivation's calls); its own thread, the test's, sets the controller's values between
// two blocks, as a click on the plug-in's Bypass does.
namespace
{
// The host's audio thread: it runs the jobs the host's thread hands it, one at a time, and the
// host's thread waits for each to end.
class HostAudioThread
{
public:
    HostAudioThread() : thread ([this] { serve(); }) {}

    ~HostAudioThread()
    {
        {
            const std::lock_guard<std::mutex> l (lock);
            quit = true;
        }
        changed.notify_all();
        thread.join();
    }

    void run (std::function<void()> job)
    {
        std::unique_lock<std::mutex> l (lock);
        pending = std::move (job);
        changed.notify_all();
        changed.wait (l, [this] { return pending == nullptr; });
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> l (lock);
        for (;;)
        {
            changed.wait (l, [this] { return quit || pending != nullptr; });
            if (quit)
                return;
            auto job = pending;
            l.unlock();
            job();
            l.lock();
            pending = nullptr;
            changed.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> pending;
    bool quit = false;
    std::thread thread;
};

// A plucked note dying away slowly from sample `start`, a fifth higher on the right (each
// output must carry its own input), silence before it; the host block that begins at `at`.
Channels noteBlock (double hz, int64_t start, int64_t at, int length)
{
    Channels block (2, std::vector<float> ((size_t) length, 0.0f));
    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) (at + i - start) / 48000.0;
        if (t < 0.0)
            continue;
        const auto envelope = 0.3 * juce::jmin (1.0, t / 0.002) * std::exp (-0.8 * t);
        for (size_t ch = 0; ch < 2; ++ch)
        {
            const auto w = 2.0 * juce::MathConstants<double>::pi * hz * (ch == 0 ? 1.0 : 1.5) * t;
            block[ch][(size_t) i] = (float) (envelope * (std::sin (w) + 0.4 * std::sin (2.0 * w + 0.5)));
        }
    }
    return block;
}

// The largest sample of a run of blocks.
float loudestOf (const std::vector<Channels>& blocks)
{
    float loudest = 0.0f;
    for (const auto& b : blocks)
        for (const auto& channel : b)
            for (auto s : channel)
                loudest = juce::jmax (loudest, std::abs (s));
    return loudest;
}

// The first sample, as "channel c, sample i", where two blocks differ in their bits; "" where
// none does.
std::string firstDifference (const Channels& heard, const Channels& expected)
{
    for (size_t ch = 0; ch < expected.size(); ++ch)
        for (size_t i = 0; i < expected[ch].size(); ++i)
            if (std::memcmp (&heard[ch][i], &expected[ch][i], sizeof (float)) != 0)
                return "channel " + std::to_string (ch) + ", sample " + std::to_string (i) + ": " + std::to_string (heard[ch][i])
                       + " where " + std::to_string (expected[ch][i]) + " was due";
    return {};
}
} // namespace

// A player bypasses the plug-in in Ardour 7.3 while TIME rings on with long echoes of note A,
// or deactivates it, and brings it back. Ardour sets the controller's Bypass on its own thread
// and hands the plug-in the point (offset 0) in the input parameter changes of its next block,
// which carries audio: from that block on the sound crossfades to the input (23 ms), and the
// block that carries the point back crossfades to the sound again. A bypass too short to
// reach the input leaves the instance playing on: once faded back, it plays to the bit what
// the instance never bypassed plays (A's echoes go on). A longer one stops the instance once
// only the input is heard: from then on each bypassed block passes its input as it is, and
// back, the plug-in plays as a fresh instance given the session whose first block takes it at
// once: over silence nothing at all comes out (A's echoes, in its lines when the bypass began,
// are gone), and once faded in, note B played from the return is, to the bit, what such an
// instance plays of it. The bypass lasts a block (its start and its end in blocks in a row),
// three or forty (A goes on for ten, silence follows); with the transport stopped the
// controller's value reaches the processor before the block. Ardour's deactivation stops
// processing and the instance, calls no process() for a while and starts both again, its calls
// on the audio thread: back, the plug-in plays as a fresh instance given the session.
TEST_F (Vst3Host, BackFromTheHostsBypassItPlaysAsAFreshInstance)
{
    constexpr int block = 1024;
    constexpr int bypassAt = 47; // about a second of A: its first echo has sounded
    constexpr int aStopsAt = bypassAt + 10;
    constexpr int blocksBack = 94; // about two seconds back
    // The crossfade lasts 23 ms (1104 samples): it has ended by the third block of either end.
    constexpr int fadeBlocks = 2;
    // Echoes of A 750 ms apart, each 0.98 x 0.9 of the one before: -60 dB only after about
    // forty seconds.
    const std::vector<std::pair<juce::String, double>> time {
        { "delayRackOn", 1.0 }, { "delayRackTime", 750.0 }, { "delayRackFeedback", 0.9 }, { "delayRackMix", 0.5 }
    };

    enum class Away { playedOn, bypassed, deactivated };
    struct Case
    {
        const char* what;
        Away away;
        int blocksAway; // bypassed, or played on by the instance never bypassed
        bool rolling;
    };
    const Case cases[] {
        { "bypassed for a block, the transport rolling", Away::bypassed, 1, true },
        { "bypassed for a block, the transport stopped", Away::bypassed, 1, false },
        { "bypassed for three blocks", Away::bypassed, 3, true },
        { "bypassed for forty blocks", Away::bypassed, 40, true },
        { "deactivated and activated again", Away::deactivated, 0, true },
    };

    LockingHost host;
    PluginModule module;
    ASSERT_TRUE (module.isReady());
    HostAudioThread audioThread;

    // The session: the plug-in's own state with TIME set so.
    juce::MemoryBlock session;
    {
        ModuleInstance plugin (module, host);
        ASSERT_TRUE (plugin.isReady());
        auto stream = Steinberg::owned (new Steinberg::MemoryStream());
        ASSERT_EQ (host.callInside ("getState", [&] { return plugin.component->getState (stream); }), Steinberg::kResultOk);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (stream->getData(), (int) stream->getSize());
        ASSERT_NE (xml, nullptr);
        size_t set = 0;
        for (auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
            for (const auto& [id, value] : time)
                if (parameter->getStringAttribute ("id") == id)
                {
                    parameter->setAttribute ("value", value);
                    ++set;
                }
        ASSERT_EQ (set, time.size());
        juce::AudioProcessor::copyXmlToBinary (*xml, session);
    }

    // An instance as Ardour makes one for the session and starts it.
    const auto start = [&] (ModuleInstance& plugin)
    {
        plugin.restoreSession (session);
        startEngine (plugin, 48000.0, block, true);
    };

    // Host block `index` on the audio thread, with the Bypass's point when one is given; then
    // what the plug-in reported goes to the controller on the host's thread, as Ardour hands it.
    const auto play = [&] (ModuleInstance& plugin, const Channels& input, int64_t index, bool rolling,
                           std::optional<std::pair<vst::ParamID, vst::ParamValue>> bypassPoint)
    {
        OutputParameterChanges hostChanges, reported;
        if (bypassPoint.has_value())
        {
            Steinberg::int32 queueIndex = 0, pointIndex = 0;
            if (auto* queue = hostChanges.addParameterData (bypassPoint->first, queueIndex))
                queue->addPoint (0, bypassPoint->second, pointIndex);
        }
        Channels output;
        audioThread.run ([&]
        {
            output = processAsTheEngine (plugin.component, input, &hostChanges,
                                         rolling ? std::optional<int64_t> (index * block) : std::nullopt, reported);
        });
        handToController (plugin, reported.all());
        return output;
    };

    const Channels silence (2, std::vector<float> ((size_t) block, 0.0f));
    const auto b = [&] (int64_t returnAt, int64_t index, bool withB)
    { return withB ? noteBlock (196.0, returnAt * block, index * block, block) : silence; };

    // A played, then the instance away (or not), then silence or B from the return: the blocks
    // from the return on.
    const auto playAround = [&] (const Case& c, bool withB)
    {
        std::vector<Channels> back;
        ModuleInstance plugin (module, host);
        if (! plugin.isReady())
        {
            ADD_FAILURE() << "no instance";
            return back;
        }
        const auto bypass = plugin.hostBypass();
        if (! bypass.has_value() || bypass->second != plugin.controller->getParameterCount() - 1)
        {
            ADD_FAILURE() << "the Bypass is the last parameter";
            return back;
        }
        start (plugin);

        const auto a = [&] (int64_t index) { return index < aStopsAt ? noteBlock (110.0, 0, index * block, block) : silence; };
        int64_t index = 0;
        std::vector<Channels> playedA;
        for (; index < bypassAt; ++index)
            playedA.push_back (play (plugin, a (index), index, c.rolling, {}));
        EXPECT_GT (loudestOf (playedA), 0.05f) << "A plays";

        std::optional<std::pair<vst::ParamID, vst::ParamValue>> backPoint;
        if (c.away == Away::deactivated)
        {
            DirectHost audio (plugin.component);
            audioThread.run ([&]
            {
                audio.stopProcessing();
                plugin.component->setActive (false);
            });
            audioThread.run ([&]
            {
                plugin.component->setActive (true);
                audio.startProcessing();
            });
        }
        else if (c.away == Away::bypassed)
        {
            host.callInside ("setParamNormalized", [&] { return plugin.controller->setParamNormalized (bypass->first, 1.0); });
            std::string changed;
            for (int k = 0; k < c.blocksAway; ++k, ++index)
            {
                const auto input = a (index);
                const auto output = play (plugin, input, index, c.rolling,
                                          k == 0 ? std::make_optional (std::make_pair (bypass->first, 1.0)) : std::nullopt);
                if (k >= fadeBlocks && changed.empty() && ! (changed = firstDifference (output, input)).empty())
                    changed = "bypassed block " + std::to_string (k) + ", " + changed;
            }
            EXPECT_EQ (changed, "") << "once faded, a bypassed block passes its input as it is";
            host.callInside ("setParamNormalized", [&] { return plugin.controller->setParamNormalized (bypass->first, 0.0); });
            backPoint = std::make_pair (bypass->first, 0.0);
        }
        else
        {
            for (int k = 0; k < c.blocksAway; ++k, ++index)
                play (plugin, a (index), index, c.rolling, {});
        }

        const auto returnAt = index;
        for (int k = 0; k < blocksBack; ++k, ++index)
            back.push_back (play (plugin, b (returnAt, index, withB), index, c.rolling, k == 0 ? backPoint : std::nullopt));
        stopEngine (plugin);
        return back;
    };

    // Left to play on, A's echoes ring through the blocks checked.
    ASSERT_GT (loudestOf (playAround ({ "played on", Away::playedOn, 40, true }, false)), 0.02f) << "A's echoes ring on";

    for (const auto& c : cases)
    {
        const auto returnAt = bypassAt + c.blocksAway;
        const auto stopped = c.away == Away::deactivated || c.blocksAway >= fadeBlocks;
        for (const auto withB : { false, true })
        {
            SCOPED_TRACE (juce::String (c.what) + (withB ? ", B played from the return" : ", silence from the return"));

            // What must be heard once faded in: what the instance never bypassed plays, for a
            // bypass that never reached the input; otherwise what a fresh instance given the
            // session plays from the place in the timeline where the instance came back (its
            // first block taking the session at once, as one given it after starting, unless
            // the instance was deactivated).
            std::vector<Channels> expected;
            if (! stopped)
            {
                expected = playAround ({ "played on", Away::playedOn, c.blocksAway, c.rolling }, withB);
            }
            else
            {
                ModuleInstance plugin (module, host);
                ASSERT_TRUE (plugin.isReady());
                start (plugin);
                if (c.away == Away::bypassed)
                    plugin.restoreSession (session);
                for (int64_t index = returnAt; index < returnAt + blocksBack; ++index)
                    expected.push_back (play (plugin, b (returnAt, index, withB), index, c.rolling, {}));
                stopEngine (plugin);
            }
            if (withB)
                ASSERT_GT (loudestOf (expected), 0.05f) << "B plays";

            const auto back = playAround (c, withB);
            ASSERT_EQ (back.size(), expected.size());
            std::string off;
            float largest = 0.0f;
            for (size_t k = 0; k < back.size(); ++k)
            {
                // Under the crossfade back from the input each sample lies between the input
                // and the sound.
                const auto faded = c.away == Away::bypassed && k < (size_t) fadeBlocks;
                const auto input = b (returnAt, returnAt + (int64_t) k, withB);
                for (size_t ch = 0; ch < 2; ++ch)
                    for (size_t i = 0; i < (size_t) block; ++i)
                    {
                        const auto heard = back[k][ch][i], due = expected[k][ch][i];
                        if (faded)
                        {
                            const auto other = input[ch][i];
                            if (off.empty() && ! (heard >= juce::jmin (due, other) - 1.0e-6f && heard <= juce::jmax (due, other) + 1.0e-6f))
                                off = "block " + std::to_string (k) + " from the return, channel " + std::to_string (ch) + ", sample "
                                      + std::to_string (i) + ": " + std::to_string (heard) + " outside the crossfade";
                            continue;
                        }
                        largest = juce::jmax (largest, std::abs (heard - due));
                    }
                if (! faded)
                    if (const auto at = firstDifference (back[k], expected[k]); off.empty() && ! at.empty())
                        off = "block " + std::to_string (k) + " from the return, " + at;
            }
            EXPECT_EQ (off, "") << "the largest difference once faded in is " << largest;

            // Over silence, an instance that stopped brings back nothing at all, faded or not.
            if (stopped && ! withB)
                EXPECT_EQ (loudestOf (back), 0.0f);
        }
    }
    EXPECT_EQ (host.faults(), std::vector<std::string>());
}

// Automation in Ardour 7.3 while FLOOD's tail rings: the engine runs the plug-in with its
// transport stopped (the session loaded, or an export's pre-roll), then rolls; a plucked note
// at the start of the range, and one point of an automation lane for a parameter that touches
// nothing that is on (KAMI Level, KAMI off) 0.8 s later. The lane's queue comes in every
// rolling block, as Ardour sends it: a point at offset 0, one at each list point inside the
// block, one at its end; the controller is told the value after the block. Every sample is
// what the same session plays without the lane, offline (an export) and live (a roll), at
// Ardour's usual periods. Before, the start was taken at the lane's point: FLOOD's wet shut
// for a block there, and TIME's echoes left with a hole.
TEST_F (Vst3Host, AnAutomationPointAfterTheStartLeavesTheSoundAsItWas)
{
    // A queue of points for one parameter, as Ardour hands an automation lane's block.
    class Lane : public vst::IParameterChanges, public vst::IParamValueQueue
    {
    public:
        vst::ParamID id = 0;
        std::vector<std::pair<Steinberg::int32, vst::ParamValue>> points;

        Steinberg::int32 PLUGIN_API getParameterCount() override { return points.empty() ? 0 : 1; }
        vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override { return index == 0 ? this : nullptr; }
        vst::IParamValueQueue* PLUGIN_API addParameterData (const vst::ParamID&, Steinberg::int32&) override { return nullptr; }
        vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }
        tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, vst::ParamValue& value) override
        {
            if (index < 0 || index >= (Steinberg::int32) points.size())
                return Steinberg::kResultFalse;
            offset = points[(size_t) index].first;
            value = points[(size_t) index].second;
            return Steinberg::kResultOk;
        }
        tresult PLUGIN_API addPoint (Steinberg::int32, vst::ParamValue, Steinberg::int32&) override { return Steinberg::kResultFalse; }
        tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override { *obj = nullptr; return Steinberg::kNoInterface; }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };

    LockingHost host;
    PluginModule module;
    ASSERT_TRUE (module.isReady());
    HostAudioThread audioThread;

    constexpr double stoppedSeconds = 2.0, pointAfter = 0.8, rangeSeconds = 2.5;
    for (const auto offline : { true, false })
        for (const auto block : { 1024, 256 })
        {
            SCOPED_TRACE ((offline ? "an export, blocks of " : "a roll, blocks of ") + std::to_string (block));
            const auto render = [&] (bool withLane)
            {
                std::vector<Channels> range;
                ModuleInstance plugin (module, host);
                if (! plugin.isReady())
                {
                    ADD_FAILURE() << "no instance";
                    return range;
                }
                const auto flood = plugin.parameterNamed ("FLOOD Reverb Power");
                const auto kamiLevel = plugin.parameterNamed ("KAMI Level");
                if (! flood.has_value() || ! kamiLevel.has_value())
                {
                    ADD_FAILURE() << "FLOOD's switch or KAMI's level not found";
                    return range;
                }
                host.callInside ("setParamNormalized", [&] { return plugin.controller->setParamNormalized (*flood, 1.0); });
                startEngine (plugin, 48000.0, block, true);

                // FLOOD on, as the session has it, through the first block's changes.
                Lane sessionValues;
                sessionValues.id = *flood;
                sessionValues.points = { { 0, 1.0 } };
                const Channels silence (2, std::vector<float> ((size_t) block, 0.0f));
                const auto mode = offline ? vst::kOffline : vst::kRealtime;
                const auto stoppedBlocks = (int64_t) (stoppedSeconds * 48000.0) / block;
                for (int64_t k = 0; k < stoppedBlocks; ++k)
                {
                    OutputParameterChanges reported;
                    audioThread.run ([&]
                    { processAsTheEngine (plugin.component, silence, k == 0 ? &sessionValues : nullptr, std::nullopt, reported, mode); });
                }

                const auto rangeBlocks = (int64_t) (rangeSeconds * 48000.0) / block;
                const auto pointAt = (int64_t) (pointAfter * 48000.0);
                const auto before = 0.5, after = (6.0 + 16.0) / 32.0; // KAMI Level from 0 dB to +6 dB
                for (int64_t k = 0; k < rangeBlocks; ++k)
                {
                    const auto at = k * block;
                    Lane lane;
                    lane.id = *kamiLevel;
                    if (withLane)
                    {
                        const auto inside = pointAt > at && pointAt < at + block;
                        lane.points.push_back ({ 0, at < pointAt ? before : after });
                        if (inside)
                            lane.points.push_back ({ (Steinberg::int32) (pointAt - at), after });
                        lane.points.push_back ({ block, at + block <= pointAt ? before : after });
                    }
                    OutputParameterChanges reported;
                    audioThread.run ([&]
                    {
                        range.push_back (processAsTheEngine (plugin.component, noteBlock (110.0, 0, at, block), &lane, at, reported, mode));
                    });
                    if (withLane)
                        host.callInside ("setParamNormalized",
                                         [&] { return plugin.controller->setParamNormalized (*kamiLevel, lane.points.back().second); });
                }
                stopEngine (plugin);
                return range;
            };

            const auto plain = render (false);
            const auto automated = render (true);
            ASSERT_EQ (automated.size(), plain.size());
            std::vector<Channels> afterThePoint (plain.begin() + (std::ptrdiff_t) (pointAfter * 48000.0) / block, plain.end());
            ASSERT_GT (loudestOf (afterThePoint), 0.01f) << "the tail rings at the point";
            std::string off;
            for (size_t k = 0; k < plain.size() && off.empty(); ++k)
                if (const auto at = firstDifference (automated[k], plain[k]); ! at.empty())
                    off = "range block " + std::to_string (k) + ", " + at;
            EXPECT_EQ (off, "");
        }
    EXPECT_EQ (host.faults(), std::vector<std::string>());
}

// A project rendered by an instance that had played and then come to rest on silence,
// saved, and opened again in a fresh instance (prepared first, then given the project, as
// hosts reopen sessions) renders the same samples from the first one on.
TEST_F (Vst3Host, AReopenedProjectRendersLikeTheInstanceThatSavedIt)
{
    constexpr int block = 512;
    auto play = [] (juce::AudioPluginInstance& plugin, int numBlocks, int start, bool silent)
    { return playPlucks (plugin, block, numBlocks, start, silent); };

    juce::PluginDescription description;
    juce::MemoryBlock project;
    std::vector<float> heard;
    {
        auto plugin = load (description);
        ASSERT_NE (plugin, nullptr);
        for (auto* parameter : plugin->getParameters())
        {
            const auto name = parameter->getName (100);
            if (name == "7170 Amp Gain")
                parameter->setValueNotifyingHost (0.8f);
            else if (name == "Output")
                parameter->setValueNotifyingHost (0.4f);
        }

        plugin->prepareToPlay (48000.0, block);
        play (*plugin, 200, 1000000, false);
        play (*plugin, 400, 0, true);
        plugin->getStateInformation (project);
        heard = play (*plugin, 150, 0, false);
        plugin->releaseResources();
    }

    auto reopened = load (description);
    ASSERT_NE (reopened, nullptr);
    reopened->prepareToPlay (48000.0, block);
    reopened->setStateInformation (project.getData(), (int) project.getSize());
    const auto replayed = play (*reopened, 150, 0, false);
    reopened->releaseResources();

    ASSERT_EQ (replayed.size(), heard.size());
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ (replayed[i], heard[i]) << "sample " << i / 2 << ", channel " << i % 2;
}

// A host that hands the plug-in a NaN for every parameter, through the processing queue
// and the edit controller alike, changes nothing: the plug-in plays and saves exactly as
// an instance never handed one. (The wrapper's edit controller turns an infinity into the
// end of the range before the plug-in sees it.)
TEST_F (Vst3Host, ValuesThatAreNoNumberChangeNothing)
{
    constexpr int block = 256;
    juce::PluginDescription description;
    auto kept = load (description);
    auto handed = load (description);
    ASSERT_TRUE (kept != nullptr && handed != nullptr);

    // Every parameter moved twice before the first block, so that each move reaches the
    // plug-in as a change (on the message thread a host's value goes to the edit controller
    // at once), and both take their settings before playing.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (auto* plugin : { kept.get(), handed.get() })
    {
        plugin->prepareToPlay (48000.0, block);
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int i = 0; i < numExpected; ++i)
            {
                const auto value = (float) ((i * 37) % 101) / 100.0f;
                plugin->getParameters()[i]->setValue (pass == 1 ? value : (value < 0.5f ? 0.9f : 0.1f));
            }
        }
    }

    const float noNumbers[] { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() };
    juce::AudioBuffer<float> other (2, block);
    float loudest = 0.0f;
    for (int b = 0; b < 60; ++b)
    {
        if (b % 10 == 2)
            for (int i = 0; i < numExpected; ++i)
                handed->getParameters()[i]->setValue (noNumbers[(size_t) (b / 10 + i) % std::size (noNumbers)]);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * (b * block + i) / 48000.0));
        other.makeCopyOf (buffer);
        kept->processBlock (buffer, midi);
        handed->processBlock (other, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (other.getSample (ch, i), buffer.getSample (ch, i)) << "block " << b << ", channel " << ch << ", sample " << i;
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, block));
    }
    EXPECT_GT (loudest, 1.0e-3f) << "something to compare";

    // Saving hands the edit controller the queued values first.
    juce::MemoryBlock keptState, handedState;
    kept->getStateInformation (keptState);
    handed->getStateInformation (handedState);
    EXPECT_EQ (handedState, keptState);

    for (auto* plugin : { kept.get(), handed.get() })
        plugin->releaseResources();
}

// Exports of an unchanged session, the way Ardour 7 makes them: nothing is called into the
// plug-in before an export; processing turns offline, about 2 s of silence the host does not
// keep come first, then the range. At its end the host stops processing, releases the
// plug-in and prepares it again (setProcessing (false), setActive (false), setActive (true),
// setProcessing (true)) and plays on live. Every export is the same to the bit, whatever
// was played live before it, and the same as a fresh instance's.
TEST_F (Vst3Host, EveryExportOfAnUnchangedSessionIsTheSame)
{
    constexpr double rate = 48000.0;
    constexpr int block = 1024;

    // Values by the names a host shows (each of these ranges is 0 to 1).
    using Settings = std::vector<std::pair<const char*, float>>;
    struct Case
    {
        const char* name;
        Settings settings;
    };
    const Case cases[] {
        { "FLOOD with shimmer", { { "FLOOD Reverb Power", 1.0f }, { "FLOOD Reverb Shimmer", 0.7f }, { "FLOOD Reverb Mix", 0.5f } } },
        { "TIME at modulation depth 0", { { "TIME Delay Power", 1.0f }, { "TIME Delay Modulation Depth", 0.0f } } },
        { "TIME and CIRCLE", { { "TIME Delay Power", 1.0f }, { "TIME Delay Modulation Depth", 0.8f },
                               { "CIRCLE Chorus Power", 1.0f }, { "CIRCLE Chorus Mix", 0.6f } } },
        { "defaults", {} },
    };

    auto setUp = [] (juce::AudioPluginInstance& plugin, const Settings& settings)
    {
        for (const auto& [name, value] : settings)
            for (auto* parameter : plugin.getParameters())
                if (parameter->getName (100) == name)
                    parameter->setValueNotifyingHost (value);
    };

    // The pre-roll, then the range: plucks for 1.5 s and their tails.
    auto exportRange = [] (juce::AudioPluginInstance& plugin)
    {
        plugin.setNonRealtime (true);
        playPlucks (plugin, block, 94, 0, true);
        auto range = playPlucks (plugin, block, 71, 0, false);
        const auto tails = playPlucks (plugin, block, 70, 0, true);
        range.insert (range.end(), tails.begin(), tails.end());
        return range;
    };

    auto flush = [] (juce::AudioPluginInstance& plugin)
    {
        plugin.setNonRealtime (false);
        plugin.releaseResources();
        plugin.prepareToPlay (rate, block);
    };

    auto firstDifference = [] (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < juce::jmin (a.size(), b.size()); ++i)
            if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                return (int) i;
        return a.size() == b.size() ? -1 : 0;
    };

    juce::PluginDescription description;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto plugin = load (description);
        ASSERT_NE (plugin, nullptr);
        setUp (*plugin, c.settings);
        plugin->prepareToPlay (rate, block);

        playPlucks (*plugin, block, 60, 700000, false);
        const auto first = exportRange (*plugin);
        flush (*plugin);
        playPlucks (*plugin, block, 23, 900000, false);
        const auto second = exportRange (*plugin);
        flush (*plugin);
        plugin->releaseResources();

        auto fresh = load (description);
        ASSERT_NE (fresh, nullptr);
        setUp (*fresh, c.settings);
        fresh->prepareToPlay (rate, block);
        const auto ofFresh = exportRange (*fresh);
        fresh->releaseResources();

        ASSERT_GT (*std::max_element (first.begin(), first.end()), 1.0e-3f) << "something to compare";
        const auto at = firstDifference (first, second);
        EXPECT_EQ (at, -1) << "the second export differs from the first at frame " << at / 2;
        const auto atFresh = firstDifference (first, ofFresh);
        EXPECT_EQ (atFresh, -1) << "a fresh instance's export differs from the first at frame " << atFresh / 2;
    }
}

// A host that hands over more samples than it prepared the plug-in for (hosts should not;
// some do) has the whole block processed, nothing outside the buffers touched, and the same
// samples back as blocks of the prepared size would give; a block of no samples changes
// nothing. Run under AddressSanitizer, a write past any buffer stops the test.
TEST_F (Vst3Host, HostBlocksLongerThanPreparedPlayAsPreparedBlocks)
{
    juce::PluginDescription description;
    auto whole = load (description);
    auto inPieces = load (description);
    ASSERT_NE (whole, nullptr);
    ASSERT_NE (inPieces, nullptr);

    juce::MidiBuffer midi;
    int64_t position = 0;
    auto loudest = 0.0f;
    auto fill = [&position] (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (double) (position + i) / 48000.0;
            const auto pluck = std::exp (-5.0 * std::fmod (t, 0.3));
            buffer.setSample (0, i, (float) (0.4 * pluck * std::sin (2.0 * juce::MathConstants<double>::pi * 82.41 * t)));
            buffer.setSample (1, i, (float) (0.3 * pluck * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)));
        }
        position += buffer.getNumSamples();
    };

    for (const auto prepared : { 32, 64, 128, 256, 512, 1024, 2048 })
    {
        whole->prepareToPlay (48000.0, prepared);
        inPieces->prepareToPlay (48000.0, prepared);

        for (const auto length : { 2 * prepared, 3 * prepared, 4 * prepared, 8 * prepared, 16 * prepared, 32 * prepared,
                                   prepared + 1, 0 })
        {
            SCOPED_TRACE ("prepared for " + std::to_string (prepared) + ", given " + std::to_string (length));

            juce::AudioBuffer<float> heard (2, length);
            fill (heard);
            juce::AudioBuffer<float> expected;
            expected.makeCopyOf (heard);

            whole->processBlock (heard, midi);
            for (int start = 0; start < length; start += prepared)
            {
                juce::AudioBuffer<float> piece (expected.getArrayOfWritePointers(), 2, start, juce::jmin (prepared, length - start));
                inPieces->processBlock (piece, midi);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                {
                    ASSERT_TRUE (std::isfinite (heard.getSample (ch, i))) << "channel " << ch << ", sample " << i;
                    ASSERT_EQ (heard.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
                }
            if (length > 0)
                loudest = juce::jmax (loudest, heard.getMagnitude (0, length));
        }
    }
    EXPECT_GT (loudest, 1.0e-3f) << "something to compare";
    whole->releaseResources();
    inPieces->releaseResources();
}

// The tail a host reads through the VST3 interface follows the settings, and covers the
// amplifier's and cabinets' own ring; a delay whose echoes never die away reads as an
// infinite tail.
TEST_F (Vst3Host, HostReadsTheTailIncludingAnEndlessOne)
{
    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    auto find = [&] (const juce::String& name) -> juce::AudioProcessorParameter*
    {
        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == name)
                return parameter;
        ADD_FAILURE() << name;
        return nullptr;
    };

    auto* delayOn = find ("TIME Delay Power");
    auto* feedback = find ("TIME Delay Feedback");
    ASSERT_TRUE (delayOn != nullptr && feedback != nullptr);

    // With no time effect on, the amplifier and the factory cabinets still ring: 60 dB down
    // about a quarter second after the input stops.
    const auto ring = plugin->getTailLengthSeconds();
    EXPECT_GT (ring, 0.25);
    EXPECT_LT (ring, 1.0);

    delayOn->setValueNotifyingHost (1.0f);
    feedback->setValueNotifyingHost ((0.9f - 0.01f) / (1.5f - 0.01f)); // its range is 0.01 to 1.5
    const auto finite = plugin->getTailLengthSeconds();
    EXPECT_TRUE (std::isfinite (finite));
    EXPECT_GT (finite, 5.0) << "feedback 0.9 at 250 ms rings for many seconds";

    feedback->setValueNotifyingHost (1.0f);
    EXPECT_EQ (plugin->getTailLengthSeconds(), std::numeric_limits<double>::infinity());
    plugin->releaseResources();
}

// A project naming a user IR whose metadata would send an XML parser into endless
// recursion: the host opens it, the plug-in plays the IR and names it when saved again.
TEST_F (Vst3Host, AProjectNamingAnIRWithHostileMetadataOpensAndPlays)
{
    // A 16-bit mono WAV at 48 kHz with an iXML chunk whose entity refers to itself (JUCE's
    // parser reads the name inside the entity's text one character late: "&xe;" is "e").
    const juce::String xml ("<?xml version=\"1.0\"?><!DOCTYPE BWFXML [<!ENTITY e \"&xe;\">]><BWFXML>&e;</BWFXML>");
    juce::MemoryOutputStream chunks;
    chunks.write ("fmt ", 4);
    chunks.writeInt (16);
    chunks.writeShort (1);
    chunks.writeShort (1);
    chunks.writeInt (48000);
    chunks.writeInt (96000);
    chunks.writeShort (2);
    chunks.writeShort (16);
    chunks.write ("iXML", 4);
    chunks.writeInt ((int) xml.getNumBytesAsUTF8());
    chunks.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    if ((xml.getNumBytesAsUTF8() & 1) != 0)
        chunks.writeByte (0);
    chunks.write ("data", 4);
    chunks.writeInt (64);
    for (int i = 0; i < 32; ++i)
        chunks.writeShort ((short) (i == 0 ? 16000 : 4000 / (i + 1)));

    juce::TemporaryFile ir (".wav");
    {
        juce::FileOutputStream out (ir.getFile());
        ASSERT_TRUE (out.openedOk());
        out.write ("RIFF", 4);
        out.writeInt ((int) (4 + chunks.getDataSize()));
        out.write ("WAVE", 4);
        out << chunks.getMemoryBlock();
    }
    const auto path = ir.getFile().getFullPathName();

    juce::XmlElement document ("JoxtramParameters");
    auto* irs = document.createNewChildElement ("zyrJOXTRAMUserIRState");
    irs->setAttribute ("schemaVersion", 1);
    irs->setAttribute ("cab1UseUser", 1);
    irs->setAttribute ("cab2UseUser", 0);
    irs->setAttribute ("cab1UserIndex", 1);
    irs->setAttribute ("cab2UserIndex", 0);
    irs->setAttribute ("cab1UserPath", path);
    irs->setAttribute ("cab2UserPath", "");
    irs->createNewChildElement ("ir")->setAttribute ("path", path);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (document, state);

    // As a host keeps it: the plug-in's own state in the component's part of the project.
    juce::XmlElement host ("VST3PluginState");
    host.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock project;
    juce::AudioProcessor::copyXmlToBinary (host, project);

    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    plugin->setStateInformation (project.getData(), (int) project.getSize());

    juce::AudioBuffer<float> buffer;
    EXPECT_TRUE (playSine (*plugin, 20, buffer));
    plugin->releaseResources();

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto savedHost = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (savedHost, nullptr);
    const auto* component = savedHost->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);
    juce::MemoryBlock savedState;
    ASSERT_TRUE (savedState.fromBase64Encoding (component->getAllSubText()));
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (savedState.getData(), (int) savedState.getSize());
    ASSERT_NE (savedXml, nullptr);
    const auto* savedIrs = savedXml->getChildByName ("zyrJOXTRAMUserIRState");
    ASSERT_NE (savedIrs, nullptr);
    EXPECT_EQ (savedIrs->getStringAttribute ("cab1UserPath"), path) << "the IR loaded and cab 1 plays it";
    ASSERT_NE (savedIrs->getChildByName ("ir"), nullptr);
    EXPECT_EQ (savedIrs->getChildByName ("ir")->getStringAttribute ("path"), path);
}

// A host starts an instance on a machine where the player keeps presets of their own
// under factory names. Its first tick installs the factory presets: the player's files
// stay exactly as they were.
TEST_F (Vst3Host, StartingAnInstanceKeepsThePlayersPresets)
{
    const auto root = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                          .getChildFile ("zyrLAB/JOXTRAM/Presets");
    const char* const playersFiles[] { "Leads/Solo.zyr", "Backup/Default.zyr", "Solo.zyr", "Jox/Solo.zyr" };
    for (const auto* path : playersFiles)
    {
        const auto file = root.getChildFile (path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithText (juce::String ("the player's own ") + path));
    }

    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);

    const auto defaultPreset = root.getChildFile ("Factory/Default.zyr");
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (! defaultPreset.existsAsFile() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_TRUE (defaultPreset.existsAsFile()) << "the factory presets were installed";

    for (const auto* path : playersFiles)
        EXPECT_EQ (root.getChildFile (path).loadFileAsString(), juce::String ("the player's own ") + path) << path;
}

// The host opens the plug-in's window: the editor at 992 x 720. Needs a display.
TEST_F (Vst3Host, OpensItsEditorAt992By720)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    ASSERT_TRUE (plugin->hasEditor());

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);

        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto end = juce::Time::getMillisecondCounter() + 300;
        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            buffer.clear();
            plugin->processBlock (buffer, midi);
        }
        EXPECT_EQ (editor->getWidth(), 992);
        EXPECT_EQ (editor->getHeight(), 720);
        // The host window closes with its editor, which first takes the plug-in's view out.
        editor.reset();
    }
    plugin->releaseResources();
}

// Ardour's mono audio track with Strict I/O, its default: the plug-in is set up stereo in and
// out; on the first audio cycle Ardour stops it, asks for a stereo input with a mono output,
// ignores the answer, starts it again and from then on passes two input channels (the
// second grounded) and two output channels, of which the track takes the first. The guitar
// must come out there as it does on a mono track whose plug-in runs mono in and mono out.
TEST_F (Vst3Host, AMonoTrackWithStrictIoHearsTheProcessedGuitar)
{
    constexpr double rate = 44100.0;
    constexpr int block = 1024;
    constexpr int numBlocks = 40;

    juce::PluginDescription description;
    auto strict = load (description);
    auto mono = load (description);
    ASSERT_TRUE (strict != nullptr && mono != nullptr);
    DirectHost ardour (*strict), reference (*mono);
    ASSERT_TRUE (ardour.isReady() && reference.isReady());

    // Both set up and started stereo first; then Ardour's request, and for the reference
    // mono in and mono out.
    for (auto* host : { &ardour, &reference })
    {
        host->setUp (rate, block);
        EXPECT_EQ (host->arrange (vst::SpeakerArr::kStereo, vst::SpeakerArr::kStereo), Steinberg::kResultTrue);
        host->start();
        host->stop();
        host->activateBuses();
    }
    ardour.arrange (vst::SpeakerArr::kStereo, vst::SpeakerArr::kMono);
    ASSERT_EQ (reference.arrange (vst::SpeakerArr::kMono, vst::SpeakerArr::kMono), Steinberg::kResultTrue);
    ardour.start();
    reference.start();

    std::vector<float> heard, expected;
    for (int b = 0; b < numBlocks; ++b)
    {
        const auto di = guitarBlock (block, b, rate);
        const auto out = ardour.process ({ di, std::vector<float> ((size_t) block, 0.0f) }, 2);
        heard.insert (heard.end(), out[0].begin(), out[0].end());
        const auto monoOut = reference.process ({ di }, 1);
        expected.insert (expected.end(), monoOut[0].begin(), monoOut[0].end());
    }
    ardour.stop();
    reference.stop();

    ASSERT_GT (rmsOf (expected), 1.0e-2f) << "the mono track's plug-in plays";
    EXPECT_GT (rmsOf (heard), 1.0e-2f) << "the strict mono track hears the plug-in";
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (heard[i], expected[i]) << "sample " << i;
}

// Every arrangement a host may ask for, from the stereo plug-in it found (or from one it
// made mono): what the plug-in answers, what it then holds, and that a host passing the
// channels of what it holds hears the guitar on the first output. A stereo input with a
// mono output is refused and changes nothing, so a host that goes on with the widths it
// had (Ardour) still plays; other refusals leave the nearest arrangement the plug-in runs.
TEST_F (Vst3Host, EveryArrangementAHostAsksForPlays)
{
    using namespace vst::SpeakerArr;
    struct Case { const char* what; Arrangement fromIn, fromOut, in, out; bool accepted; Arrangement heldIn, heldOut; };
    const Case cases[] = {
        { "stereo in, stereo out", kStereo, kStereo, kStereo, kStereo, true, kStereo, kStereo },
        { "mono in, mono out", kStereo, kStereo, kMono, kMono, true, kMono, kMono },
        { "mono in, stereo out", kStereo, kStereo, kMono, kStereo, true, kMono, kStereo },
        { "stereo in, mono out", kStereo, kStereo, kStereo, kMono, false, kStereo, kStereo },
        { "stereo in, mono out, asked of a mono plug-in", kMono, kMono, kStereo, kMono, false, kMono, kMono },
        { "5.1 in, 5.1 out", kStereo, kStereo, k51, k51, false, kStereo, kStereo },
        { "stereo in, quad out", kStereo, kStereo, kStereo, k40Music, false, kStereo, kStereo },
        { "mono in, quad out", kStereo, kStereo, kMono, k40Music, false, kMono, kStereo },
    };

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::PluginDescription description;
        auto plugin = load (description);
        ASSERT_NE (plugin, nullptr);
        DirectHost host (*plugin);
        ASSERT_TRUE (host.isReady());

        host.setUp (rate, block);
        if (c.fromIn != kStereo || c.fromOut != kStereo)
            ASSERT_EQ (host.arrange (c.fromIn, c.fromOut), Steinberg::kResultTrue);

        EXPECT_EQ (host.arrange (c.in, c.out), c.accepted ? Steinberg::kResultTrue : Steinberg::kResultFalse);
        const auto held = host.held();
        EXPECT_EQ (held.first, c.heldIn);
        EXPECT_EQ (held.second, c.heldOut);

        host.start();
        std::vector<float> first;
        for (int b = 0; b < 20; ++b)
        {
            const auto di = guitarBlock (block, b, rate);
            const auto out = host.process (Channels ((size_t) getChannelCount (held.first), di), getChannelCount (held.second));
            first.insert (first.end(), out[0].begin(), out[0].end());
        }
        host.stop();
        EXPECT_GT (rmsOf (first), 1.0e-2f);
    }
}

// A host's odd set-up, through the VST3 interfaces: a sample rate the plug-in cannot play is
// refused by setupProcessing (and a host that starts the plug-in all the same gets the
// set-up that was in force); a maximum block of 0 or less, or one far larger than any
// block, and blocks of odd lengths are played safely (a block of a negative length not at
// all). Every case returns promptly, writes nothing outside the host's buffers (run under
// AddressSanitizer, a write past one stops the test), and leaves the instance playing at
// 48 kHz exactly as a fresh instance does.
TEST_F (Vst3Host, OddSetUpsAreRefusedOrPlayedSafely)
{
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double rate;
        int maxBlock, blockLength;
        bool accepted;
    };
    const Case cases[] {
        { "0 Hz", 0.0, 256, 256, false },
        { "1e-10 Hz", 1.0e-10, 256, 256, false },
        { "1e-5 Hz", 1.0e-5, 256, 256, false },
        { "7999 Hz", 7999.0, 256, 256, false },
        { "768001 Hz", 768001.0, 256, 256, false },
        { "1e8 Hz", 1.0e8, 256, 256, false },
        { "1e9 Hz", 1.0e9, 256, 256, false },
        { "2^32 Hz", 4294967296.0, 256, 256, false },
        { "-48000 Hz", -48000.0, 256, 256, false },
        { "not a number", nan, 256, 256, false },
        { "an infinite rate", infinity, 256, 256, false },
        { "8 kHz, the lowest", 8000.0, 256, 256, true },
        { "768 kHz, the highest", 768000.0, 256, 256, true },
        { "maximum block 0, a block of 256", 48000.0, 0, 256, true },
        { "maximum block -256, a block of 256", 48000.0, -256, 256, true },
        { "maximum block 1, a block of 256", 48000.0, 1, 256, true },
        { "maximum block 1,048,576, a block of 10,000", 48000.0, 1 << 20, 10000, true },
        { "a block of -5 samples", 48000.0, 256, -5, true },
        { "a block of 0 samples", 48000.0, 256, 0, true },
        { "a block of 1000 samples, longer than the maximum", 48000.0, 256, 1000, true },
    };

    constexpr double rate = 48000.0;
    constexpr int block = 512, numBlocks = 30;
    auto playGuitar = [] (DirectHost& host)
    {
        host.setUp (rate, block);
        host.start();
        std::vector<float> heard;
        for (int b = 0; b < numBlocks; ++b)
        {
            const auto di = guitarBlock (block, b, rate);
            const auto out = host.process ({ di, di }, 2);
            heard.insert (heard.end(), out[0].begin(), out[0].end());
        }
        host.stop();
        return heard;
    };

    juce::PluginDescription description;
    std::vector<float> fresh;
    {
        auto plugin = load (description);
        ASSERT_NE (plugin, nullptr);
        DirectHost host (*plugin);
        ASSERT_TRUE (host.isReady());
        fresh = playGuitar (host);
    }
    ASSERT_GT (rmsOf (fresh), 1.0e-2f) << "a fresh instance plays";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = load (description);
        ASSERT_NE (plugin, nullptr);
        DirectHost host (*plugin);
        ASSERT_TRUE (host.isReady());

        EXPECT_EQ (host.setUpProcessing (c.rate, c.maxBlock), c.accepted ? Steinberg::kResultOk : Steinberg::kResultFalse);
        host.activateBuses();
        host.start();

        // The channels are as long as the block, or 256 samples for a negative length.
        const auto di = guitarBlock (juce::jmax (c.blockLength, c.blockLength < 0 ? 256 : 0), 0, 48000.0);
        const auto out = host.process ({ di, di }, 2, c.blockLength);
        for (const auto& channel : out)
            for (size_t i = 0; i < channel.size(); ++i)
            {
                if (c.blockLength < 0)
                    ASSERT_EQ (channel[i], 0.5f) << "a block of a negative length is not played; sample " << i;
                else
                    ASSERT_TRUE (std::isfinite (channel[i]) && std::abs (channel[i]) <= 1.0f) << "sample " << i << ": " << channel[i];
            }
        host.stop();

        const auto heard = playGuitar (host);
        ASSERT_EQ (heard.size(), fresh.size());
        for (size_t i = 0; i < fresh.size(); ++i)
            ASSERT_EQ (heard[i], fresh[i]) << "afterwards at 48 kHz, sample " << i;
    }
}

// What an instance allocates stops growing with the maximum block a host declares: one set
// up for blocks of up to 1,048,576 samples costs what one set up for 4096 costs, and plays
// a long block in pieces exactly as that one does.
TEST_F (Vst3Host, ALargerMaximumBlockCostsNoMoreMemory)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers own the heap: its figures say nothing here";
   #endif
    constexpr double rate = 48000.0;
    constexpr int longBlock = 3 * 4096 + 100;

    const auto heapInUse = []
    {
        const auto info = mallinfo2();
        return (int64_t) (info.uordblks + info.hblkhd);
    };

    struct Run
    {
        int64_t cost = 0;
        std::vector<float> heard;
    };

    juce::PluginDescription description;
    const auto run = [&] (int maxBlock)
    {
        Run result;
        auto plugin = load (description);
        if (plugin == nullptr)
            return result;
        DirectHost host (*plugin);
        const auto before = heapInUse();
        host.setUp (rate, maxBlock);
        host.start();
        result.cost = heapInUse() - before;

        for (int b = 0; b < 6; ++b)
        {
            const auto di = guitarBlock (longBlock, b, rate);
            const auto out = host.process ({ di, di }, 2);
            result.heard.insert (result.heard.end(), out[0].begin(), out[0].end());
        }
        host.stop();
        return result;
    };

    const auto usual = run (4096);
    const auto huge = run (1 << 20);
    ASSERT_GT (usual.cost, 100000) << "the measure sees what an instance allocates";
    EXPECT_LT (huge.cost - usual.cost, 1 << 20) << "set up for 4096 samples: " << usual.cost << " bytes; for 1,048,576: " << huge.cost;

    ASSERT_GT (rmsOf (usual.heard), 1.0e-2f);
    ASSERT_EQ (huge.heard.size(), usual.heard.size());
    for (size_t i = 0; i < usual.heard.size(); ++i)
        ASSERT_EQ (huge.heard[i], usual.heard[i]) << "sample " << i;
}

// The one program a host lists, as the SDK's validator reads it: one list of one program,
// and the program has a name.
TEST_F (Vst3Host, ItsOneProgramHasAName)
{
    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);
    DirectHost host (*plugin);
    ASSERT_TRUE (host.isReady());
    const auto units = host.unitInfo();
    ASSERT_NE (units, nullptr);

    ASSERT_EQ (units->getProgramListCount(), 1);
    vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultTrue);
    ASSERT_EQ (list.programCount, 1);

    vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), Steinberg::kResultTrue);
    EXPECT_EQ (root.programListId, list.id) << "the root unit holds the list";

    vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultTrue);
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), juce::String ("Default"));
}

// JUCE's own VST3 hosting checks what a plug-in calls it with, and from where: a restart
// from a thread other than its message thread, say, is reported. Given a preset, states,
// its parameters moved and its editor opened, it reports nothing of this plug-in (its
// checks are logged in this test program). Needs a display.
TEST_F (Vst3Host, JucesOwnHostingReportsNothingOfThePlugIn)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    struct Reports : juce::Logger
    {
        Reports() { juce::Logger::setCurrentLogger (this); }
        ~Reports() override { juce::Logger::setCurrentLogger (nullptr); }
        void logMessage (const juce::String& message) override
        {
            const std::lock_guard<std::mutex> l (lock);
            if (message.contains ("Assertion"))
                lines.add (message);
        }
        juce::StringArray taken()
        {
            const std::lock_guard<std::mutex> l (lock);
            return lines;
        }
        std::mutex lock;
        juce::StringArray lines;
    } reports;

    juce::PluginDescription description;
    auto plugin = load (description);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer;
    for (const auto* name : { "00s Chorus Bass.zyr", "Clean Arpeggio.zyr", "CRUNCHYNUT.zyr" })
    {
        const auto preset = factoryPreset (name);
        plugin->setStateInformation (preset.getData(), (int) preset.getSize());
        ASSERT_TRUE (playSine (*plugin, 4, buffer));
    }
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (100) == "Output")
            parameter->setValueNotifyingHost (0.3f);
    ASSERT_TRUE (playSine (*plugin, 4, buffer));

    // The editor's view comes after whatever the plug-in's message thread had queued.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    editor.reset();
    plugin->releaseResources();
    plugin.reset();

    const auto taken = reports.taken();
    EXPECT_TRUE (taken.isEmpty()) << taken.joinIntoString ("\n");
}

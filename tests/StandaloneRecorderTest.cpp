/*
 * Drives the standalone holder's recorder through a fake audio device: blocks pumped through the
 * device are written to a DI and an Amp 24-bit WAV file, which the tests read back with JUCE's WAV
 * reader and compare with what went in and came out. Outcomes reach the test through the holder's
 * onRecordingError and onRecordingSaved callbacks, collected in errors and saved and awaited by
 * pumping the message loop. The tests also cover file numbering, the order of start errors, the
 * safeMode limiter switched on while recording, stops on device loss, silence and a full disk, and
 * an audio callback that allocates nothing.
 */
#include "StandaloneProperties.h"
#include "StandaloneTestSupport.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace juce::joxtram_standalone;

namespace
{
// One step of a 24-bit sample, full scale over 2^23; the 1.5-step tolerances below allow for
// rounding when samples are stored as 24-bit integers.
constexpr float lsb24 = 1.0f / 8388608.0f;

// A fixed signal of channel and sample index, so the test can recompute exactly what went in;
// peaks stay at most 0.6 on channel 0 and 0.35 on channel 1, inside full scale. Example: n = 0
// gives 0 on both channels.
float guitar (int channel, juce::int64 n)
{
    return (channel == 0 ? 0.5f : 0.25f) * std::sin ((float) n * 0.0577f) + 0.1f * std::sin ((float) n * 0.31f);
}

std::unique_ptr<juce::AudioFormatReader> readWav (const juce::File& f)
{
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (f.createInputStream().release(), true));
}

// An unreadable file gives an empty buffer, so the sample-count checks fail instead of reading
// through a null reader.
juce::AudioBuffer<float> readAll (const juce::File& f)
{
    auto reader = readWav (f);
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, (int) reader->lengthInSamples, 0, true, true);
    return b;
}

class RecorderTest : public JuceTest
{
protected:
    TemporarySettings settings;
    juce::TemporaryFile folderHolder;
    // The temporary path itself, not created here; startRecording creates it, and TearDown removes
    // it with everything recorded.
    juce::File folder = folderHolder.getFile();
    std::shared_ptr<FakeDeviceSpec> deviceSpec = makeFakeSpec();
    std::unique_ptr<ZyrStandalonePluginHolder> holder;
    juce::StringArray errors;
    juce::Array<int> saved;

    void SetUp() override
    {
        // A single rate, so the recorded files can be checked against 48000 Hz.
        deviceSpec->sampleRates = { 48000.0 };
        holder = makeFakeHolder (settings.file.get(), { deviceSpec });
        // Unmuted, since a muted input makes startRecording refuse (see StartErrorsInOrder).
        holder->getMuteValue() = false;
        holder->onRecordingError = [this] (const juce::String& t) { errors.add (t); };
        holder->onRecordingSaved = [this] (int n) { saved.add (n); };
    }

    // The holder goes first, so no recording is still writing into the folder while it is deleted.
    void TearDown() override
    {
        holder = nullptr;
        folder.deleteRecursively();
    }

    FakeAudioDevice& device() { return *currentFakeDevice (holder->getDeviceManager()); }

    bool safeMode() { return joxtram().apvts.getRawParameterValue ("safeMode")->load() > 0.5f; }
    JoxtramAudioProcessor& joxtram() { return *dynamic_cast<JoxtramAudioProcessor*> (holder->getProcessor()); }

    bool waitForNotice() { return pumpMessagesUntil ([this] { return ! errors.isEmpty() || ! saved.isEmpty(); }); }
};
}

TEST_F (RecorderTest, WavPairHoldsTheInputAndTheOutputExactly)
{
    ASSERT_EQ (holder->startRecording (folder), "");
    EXPECT_EQ (holder->getRecordingNumber(), 1);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return (bool) holder->getRecordingStateValue().getValue(); }));

    // Blocks of the device's size, an odd one, and one longer than any the device lists.
    juce::AudioBuffer<float> played (2, 0);
    // Six blocks totalling 4 × 128 + 77 + 700 = 1289 samples, so total is 1289 and each file must
    // hold exactly that many frames.
    for (auto size : { 128, 128, 77, 128, 700, 128 })
    {
        const auto out = device().pump (size, guitar);
        const auto start = played.getNumSamples();
        played.setSize (2, start + size, true);
        for (int c = 0; c < 2; ++c)
            played.copyFrom (c, start, out, c, 0, size);
        juce::Thread::sleep (5); // let the writer thread keep up
    }
    const auto total = played.getNumSamples();

    holder->stopRecording (true, {});
    ASSERT_TRUE (waitForNotice());
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_EQ (saved, (juce::Array<int> { 1 }));
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! (bool) holder->getRecordingStateValue().getValue(); }));

    const auto diFile = ZyrStandalonePluginHolder::recordingFile (folder, 1, false);
    const auto ampFile = ZyrStandalonePluginHolder::recordingFile (folder, 1, true);
    EXPECT_EQ (diFile.getFileName(), "JOXTRAM Rec 1 DI.wav");
    EXPECT_EQ (ampFile.getFileName(), "JOXTRAM Rec 1 Amp.wav");

    auto diReader = readWav (diFile);
    ASSERT_NE (diReader, nullptr);
    EXPECT_EQ (diReader->bitsPerSample, 24u);
    EXPECT_EQ (diReader->sampleRate, 48000.0);
    EXPECT_EQ (diReader->numChannels, 1u) << "one active input";

    const auto di = readAll (diFile);
    const auto amp = readAll (ampFile);
    ASSERT_EQ (di.getNumSamples(), total);
    ASSERT_EQ (amp.getNumChannels(), 2);
    ASSERT_EQ (amp.getNumSamples(), total);

    float diError = 0, ampError = 0;
    for (int i = 0; i < total; ++i)
    {
        diError = std::max (diError, std::abs (di.getSample (0, i) - guitar (0, i)));
        for (int c = 0; c < 2; ++c)
            ampError = std::max (ampError, std::abs (amp.getSample (c, i) - juce::jlimit (-1.0f, 1.0f, played.getSample (c, i))));
    }
    EXPECT_LE (diError, 1.5f * lsb24);
    EXPECT_LE (ampError, 1.5f * lsb24);
    // Without sound on the amp side, the error checks above would pass on silence.
    EXPECT_GT (played.getMagnitude (0, total), 1.0e-3f) << "the amp side carries sound";
}

TEST_F (RecorderTest, NumbersTakeTheFirstFreeNameOfAnyKind)
{
    struct Case { const char* name; std::function<void (const juce::File&)> prepare; int expected; };
    const Case cases[] {
        { "an empty folder", [] (const juce::File&) {}, 1 },
        { "only the DI file of 1", [] (const juce::File& f) { f.getChildFile ("JOXTRAM Rec 1 DI.wav").create(); }, 2 },
        { "only the Amp file of 1", [] (const juce::File& f) { f.getChildFile ("JOXTRAM Rec 1 Amp.wav").create(); }, 2 },
        { "a folder named like a recording", [] (const juce::File& f) { f.getChildFile ("JOXTRAM Rec 1 DI.wav").createDirectory(); }, 2 },
        { "the first gap is reused", [] (const juce::File& f)
          {
              for (auto n : { 1, 3 })
                  for (auto s : { " DI.wav", " Amp.wav" })
                      f.getChildFile ("JOXTRAM Rec " + juce::String (n) + s).create();
          }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        folder.createDirectory();
        c.prepare (folder);
        // The lowest number whose DI and Amp names are both unused by any file or folder; in the
        // last case 1 and 3 are taken, so 2.
        EXPECT_EQ (ZyrStandalonePluginHolder::findNextRecordingNumber (folder), c.expected);
    }

    // A start with a folder in the way records under the next number instead of failing.
    ASSERT_EQ (holder->startRecording (folder), "");
    EXPECT_EQ (holder->getRecordingNumber(), 2);
    holder->stopRecording (true, {});
}

TEST_F (RecorderTest, StartErrorsInOrder)
{
    // Each step below satisfies the checks before it, so each expectation reaches the next error
    // in the order startRecording checks them.
    const auto textFor = [this] (const juce::File& f) { return holder->startRecording (f); };

    holder->getMuteValue() = true;
    EXPECT_EQ (textFor (folder), "Input is muted. Switch to LIVE before recording.");
    holder->getMuteValue() = false;

    EXPECT_EQ (textFor (juce::File()), "Choose a recordings folder first.");

    const auto plainFile = folder.getSiblingFile (folder.getFileName() + "-file");
    plainFile.replaceWithText ("x");
    EXPECT_EQ (textFor (plainFile.getChildFile ("sub")), "Couldn't create the recordings folder.");
    plainFile.deleteFile();

    // A name that points nowhere cannot be opened (permissions do not stop a test run as root).
    folder.createDirectory();
    const auto dangling = folder.getChildFile ("JOXTRAM Rec 1 DI.wav");
    // The DI name of number 1 is a link into a folder that does not exist; the text shows number 1
    // was tried and its file could not be opened.
    ASSERT_EQ (symlink ("/nonexistent-joxtram-folder/x.wav", dangling.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (textFor (folder), "Couldn't open the recording file:\n" + dangling.getFullPathName());
    EXPECT_FALSE (safeMode()) << "a failed start switches the limiter back";
    EXPECT_EQ (holder->getRecordingNumber(), 0);
    dangling.deleteFile();

    // A device without any input channel.
    deviceSpec->inputChannels = {};
    // A new buffer size makes the device manager open the device again, now from a spec with no
    // input channels.
    auto setup = holder->getDeviceManager().getAudioDeviceSetup();
    setup.bufferSize = 256;
    ASSERT_EQ (holder->getDeviceManager().setAudioDeviceSetup (setup, true), "");
    EXPECT_EQ (textFor (folder), "No usable input channel is active.");

    holder->getDeviceManager().closeAudioDevice();
    EXPECT_EQ (textFor (folder), "No active audio device is available.");
}

TEST_F (RecorderTest, SafeModeIsForcedOnlyWhenItWasOff)
{
    for (const auto wasOn : { false, true })
    {
        SCOPED_TRACE (wasOn ? "limiter on before" : "limiter off before");
        setParameter (joxtram(), "safeMode", wasOn ? 1.0f : 0.0f);

        ASSERT_EQ (holder->startRecording (folder), "");
        EXPECT_TRUE (safeMode());
        // Asked again while running, startRecording returns no error and the recording goes on.
        EXPECT_EQ (holder->startRecording (folder), "") << "a second start changes nothing";
        EXPECT_TRUE (holder->isRecordingRunning());

        holder->stopRecording (true, {});
        // Stopping puts the limiter back as it was before the start, so it ends off only in the
        // pass where it began off.
        EXPECT_EQ (safeMode(), wasOn);
    }
}

TEST_F (RecorderTest, MutingKeepsTheRawInputOnTheDiSide)
{
    ASSERT_EQ (holder->startRecording (folder), "");
    holder->getMuteValue() = true;
    for (int i = 0; i < 8; ++i)
        device().pump (128, guitar);
    holder->stopRecording (true, {});

    const auto di = readAll (ZyrStandalonePluginHolder::recordingFile (folder, 1, false));
    // 8 blocks of 128 give 1024 frames; sample 500 still matches the input signal although the
    // output was muted.
    ASSERT_EQ (di.getNumSamples(), 8 * 128);
    EXPECT_NEAR (di.getSample (0, 500), guitar (0, 500), 1.5f * lsb24);
}

TEST_F (RecorderTest, AReportedDeviceLossStopsWithTheMessageAndKeepsBothFiles)
{
    ASSERT_EQ (holder->startRecording (folder), "");
    for (int i = 0; i < 10; ++i)
        device().pump (128, guitar);

    device().disappear();
    ASSERT_TRUE (waitForNotice());
    EXPECT_EQ (errors, juce::StringArray (ZyrStandalonePluginHolder::deviceLostText));
    EXPECT_TRUE (saved.isEmpty());
    EXPECT_FALSE (holder->isRecordingRunning());

    // 10 blocks of 128 were pumped before the loss, so both files keep all 1280 frames.
    for (auto amp : { false, true })
        EXPECT_EQ (readAll (ZyrStandalonePluginHolder::recordingFile (folder, 1, amp)).getNumSamples(), 1280);

    // A STOP that reaches the holder after the loss finds nothing more to do.
    holder->stopRecording (true, {});
    pumpMessagesFor (50);
    EXPECT_EQ (errors.size(), 1);
    EXPECT_TRUE (saved.isEmpty());
}

TEST_F (RecorderTest, CallbacksThatStopComingStopTheRecording)
{
    // 300 ms without an audio callback counts as a lost device.
    holder->setDeviceWatchdogLimit (300);
    ASSERT_EQ (holder->startRecording (folder), "");

    // While blocks arrive the recording goes on.
    const auto until = juce::Time::getMillisecondCounter() + 600;
    // A block about every 20 ms for 600 ms keeps the watchdog fed for twice its limit; after the
    // loop no more blocks come, so it fires.
    while (juce::Time::getMillisecondCounter() < until)
    {
        device().pump (128, guitar);
        pumpMessagesFor (20);
    }
    EXPECT_TRUE (holder->isRecordingRunning());

    // A driver that goes quiet without a word, as ALSA does.
    ASSERT_TRUE (waitForNotice());
    EXPECT_EQ (errors, juce::StringArray (ZyrStandalonePluginHolder::deviceLostText));
    EXPECT_FALSE (holder->isRecordingRunning());
}

TEST_F (RecorderTest, AFullDiskIsARecordingErrorNotASavedRecording)
{
    ASSERT_EQ (holder->startRecording (folder), "");

    // Files of this process may not grow past 16 KiB from here on.
    rlimit previous {};
    getrlimit (RLIMIT_FSIZE, &previous);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // 100 blocks of 128 mono 24-bit frames need 38400 bytes for the DI audio alone, well past
    // 16384.
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &small), 0);

    for (int i = 0; i < 100; ++i)
        device().pump (128, guitar);
    holder->stopRecording (true, {});

    // Limit and handler are restored before waiting, so the rest of the process writes normally.
    setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    ASSERT_TRUE (waitForNotice());
    EXPECT_EQ (errors, juce::StringArray (ZyrStandalonePluginHolder::incompleteRecordingText));
    EXPECT_TRUE (saved.isEmpty());
}

TEST_F (RecorderTest, TheAudioCallbackAllocatesNothingWhileRecording)
{
    ASSERT_EQ (holder->startRecording (folder), "");
    const auto channelsIn = device().getActiveInputChannels().countNumberOfSetBits();
    const auto channelsOut = device().getActiveOutputChannels().countNumberOfSetBits();
    // Buffers sized to the device's active channels and to the longest block used, 700 samples;
    // only input channel 0 carries signal.
    juce::AudioBuffer<float> ins (channelsIn, 700), outs (channelsOut, 700);
    for (int i = 0; i < 700; ++i)
        ins.setSample (0, i, guitar (0, i));

    // The first blocks after a start; JUCE's device manager grows a buffer of its own for
    // a block longer than the device announced.
    device().runCallback (ins, outs, 128);
    device().runCallback (ins, outs, 700);

    ScopedAllocationCounter counter;
    // Block sizes include 64, smaller than the device's 128, and 700 again, longer than any the
    // device lists.
    for (auto size : { 128, 128, 64, 700 })
        device().runCallback (ins, outs, size);
    EXPECT_EQ (counter.count(), 0);

    holder->stopRecording (true, {});
}

// The DI and amp recorder of the plug-in holder.
#include "ZyrStandalonePluginHolder.h"

#include "JoxtramAudioProcessor.h"
#include "ParameterIds.h"

namespace juce::joxtram_standalone
{
const char* const ZyrStandalonePluginHolder::deviceLostText =
    "Recording stopped because the active audio device became unavailable.";
const char* const ZyrStandalonePluginHolder::incompleteRecordingText =
    "The recording could not be written completely. The disk may be full.";

namespace
{
    // writerBufferSamples is each threaded writer's FIFO size in samples; maxNameAttempts is how
    // many numbers may be lost to name clashes before the start gives up.
    constexpr int writerBufferSamples = 32768;
    constexpr int streamBufferBytes = 32768;
    constexpr int bitsPerSample = 24;
    constexpr int maxNameAttempts = 16;
}

// Example: number 7 in folder F gives "F/JOXTRAM Rec 7 DI.wav" and "F/JOXTRAM Rec 7 Amp.wav".
File ZyrStandalonePluginHolder::recordingFile (const File& folder, int number, bool amp)
{
    return folder.getChildFile ("JOXTRAM Rec " + String (number) + (amp ? " Amp.wav" : " DI.wav"));
}

// Searches upwards from 1. With files for 1 and 2 and a lone Amp file for 3, it returns 4, because
// either name alone marks a number as taken.
int ZyrStandalonePluginHolder::findNextRecordingNumber (const File& folder)
{
    // Any entry of that name counts as taken, a folder too: it could never be opened.
    for (int i = 1; i < std::numeric_limits<int>::max(); ++i)
        if (! recordingFile (folder, i, false).exists() && ! recordingFile (folder, i, true).exists())
            return i;

    return -1;
}

//==============================================================================
String ZyrStandalonePluginHolder::startRecording (const File& folder)
{
    // When a recording already runs, the empty string returned looks the same as success.
    if (isRecordingRunning() || isRecording.load())
        return {};

    if ((bool) shouldMuteInput.getValue())
        return "Input is muted. Switch to LIVE before recording.";

    if (folder.getFullPathName().isEmpty())
        return "Choose a recordings folder first.";

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return "Couldn't create the recordings folder.";

    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr)
        return "No active audio device is available.";

    // Each tap gets at least one channel and the rate at least 1 Hz, so no writer is ever created
    // with zero channels or a zero rate.
    const auto diChannels = jmax (1, device->getActiveInputChannels().countNumberOfSetBits());
    const auto ampChannels = jmax (1, device->getActiveOutputChannels().countNumberOfSetBits());
    const auto sampleRate = jmax (1.0, device->getCurrentSampleRate());

    if (device->getInputChannelNames().isEmpty())
        return "No usable input channel is active.";

    // The largest block the device may deliver, so the audio thread never resizes the scratch.
    auto maxBlock = jmax (1, device->getCurrentBufferSizeSamples());
    for (auto size : device->getAvailableBufferSizes())
        maxBlock = jmax (maxBlock, size);

    // Safe mode is switched on only if it was off, and the flag records that, so it is switched
    // back off only in that case.
    safeModeForcedByRecording = ! isSafeModeOn();
    if (safeModeForcedByRecording)
        setSafeModeParameter (true);

    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        const auto n = findNextRecordingNumber (folder);
        // A result of -1 means no free number is left, and the loop gives up with the allocation
        // message.
        if (n <= 0)
            break;

        diTap.file = recordingFile (folder, n, false);
        ampTap.file = recordingFile (folder, n, true);

        String error;
        auto result = createRecordingWriter (diTap, sampleRate, diChannels, error);

        // The amp file is opened only once the DI file exists, so a clash on either name moves
        // both taps to the next number.
        if (result == WriterResult::ok)
        {
            result = createRecordingWriter (ampTap, sampleRate, ampChannels, error);

            if (result == WriterResult::nameTaken)
            {
                // Another program took the name between the check and the open: the DI file
                // of this number is ours and empty, so it goes and the next number is tried.
                diTap.writer = nullptr;
                diTap.file.deleteFile();
            }
        }

        if (result == WriterResult::nameTaken)
            continue;

        // Any hard failure ends the start with that tap's message, leaving whatever empty files
        // were already made.
        if (result == WriterResult::failed)
        {
            abandonStart();
            return error;
        }

        // Scratch buffers and counters are set before arming, because the audio thread reads them
        // as soon as isRecording turns true.
        diTap.scratch.setSize (diChannels, maxBlock);
        ampTap.scratch.setSize (ampChannels, maxBlock);
        diTap.numChannels = diChannels;
        ampTap.numChannels = ampChannels;
        diTap.acceptedSamples = 0;
        ampTap.acceptedSamples = 0;
        recordingNumber = n;

        {
            // Arming under the callback lock means a running callback sees both writers or
            // neither.
            const ScopedLock sl (deviceManager.getAudioCallbackLock());
            diTap.activeWriter.store (diTap.writer.get());
            ampTap.activeWriter.store (ampTap.writer.get());
            isRecording.store (true, std::memory_order_release);
        }

        // The watchdog starts from the callback count at arming time.
        watchdog.arm();
        postRecordingState (true);
        return {};
    }

    abandonStart();
    return "Couldn't allocate a new recording number.";
}

// Used for every failed start, so safe mode returns to how it was before startRecording.
void ZyrStandalonePluginHolder::abandonStart()
{
    // Writers made so far close and finish their (empty) files, which stay on disk.
    diTap.writer = nullptr;
    ampTap.writer = nullptr;
    recordingNumber = 0;
    restoreSafeModeAfterRecording();
}

ZyrStandalonePluginHolder::WriterResult ZyrStandalonePluginHolder::createRecordingWriter (RecorderTap& tap, double sampleRate,
                                                                                          int channels, String& error)
{
    // Any previous writer for this tap is dropped before a new file is opened.
    jassert (! isRecording.load());
    tap.activeWriter.store (nullptr);
    tap.writer = nullptr;

    auto stream = std::make_unique<FileOutputStream> (tap.file, streamBufferBytes);

    if (! stream->openedOk())
    {
        error = "Couldn't open the recording file:\n" + tap.file.getFullPathName();
        return WriterResult::failed;
    }

    // JUCE opens an existing file for appending: a recording never goes into one.
    if (stream->getPosition() != 0)
        return WriterResult::nameTaken;

    WavAudioFormat wav;
    // The file is written as 24-bit WAV with no metadata. The stream is released only once a
    // writer exists.
    std::unique_ptr<AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) channels,
                                                                    bitsPerSample, {}, 0));
    if (writer == nullptr)
    {
        error = "Couldn't create the WAV writer.";
        return WriterResult::failed;
    }

    stream.release(); // the writer owns it now
    // Blocks are queued in a FIFO of writerBufferSamples and written to disk on recorderThread.
    tap.writer = std::make_unique<AudioFormatWriter::ThreadedWriter> (writer.release(), recorderThread, writerBufferSamples);
    return WriterResult::ok;
}

//==============================================================================
void ZyrStandalonePluginHolder::writeRecordingBlock (const float* const* channelData, int numChannels, int numSamples,
                                                     RecorderTap& tap) noexcept
{
    // Runs on the audio thread and never allocates; each pass copies at most the scratch capacity.
    auto* writer = tap.activeWriter.load (std::memory_order_acquire);
    const auto scratchChannels = tap.scratch.getNumChannels();
    const auto capacity = tap.scratch.getNumSamples();

    if (numSamples <= 0 || writer == nullptr || scratchChannels == 0 || capacity == 0)
        return;

    // Example: 1000 samples with a capacity of 512 are handed over as 512 and then 488.
    for (int position = 0; position < numSamples; position += capacity)
    {
        const auto length = jmin (capacity, numSamples - position);

        for (int ch = 0; ch < scratchChannels; ++ch)
        {
            // Channels the device did not deliver are written as silence, so the file's channel
            // count stays fixed.
            if (ch < numChannels && channelData != nullptr && channelData[ch] != nullptr)
                tap.scratch.copyFrom (ch, 0, channelData[ch] + position, length);
            else
                tap.scratch.clear (ch, 0, length);
        }

        // A block the writer has no room for is dropped; the writer thread catches up.
        if (writer->write (tap.scratch.getArrayOfReadPointers(), length))
            tap.acceptedSamples.fetch_add (length, std::memory_order_relaxed);
    }
}

//==============================================================================
void ZyrStandalonePluginHolder::stopRecording (bool restoreSafeMode, String errorText)
{
    // Clearing recordingNumber first makes isRecordingRunning false before anything else, so the
    // watchdog cannot call in again.
    const auto number = recordingNumber;
    recordingNumber = 0;
    watchdog.stopTimer();

    std::unique_ptr<AudioFormatWriter::ThreadedWriter> di, amp;
    bool wasArmed;

    {
        // Under the callback lock the taps are disarmed and the writers moved out, so no callback
        // can write into a writer that is being destroyed.
        const ScopedLock sl (deviceManager.getAudioCallbackLock());
        wasArmed = isRecording.exchange (false);
        diTap.activeWriter.store (nullptr);
        ampTap.activeWriter.store (nullptr);
        di = std::move (diTap.writer);
        amp = std::move (ampTap.writer);
    }

    // A device that stopped has already disarmed the taps, but the writers are still open.
    const auto wasRecording = wasArmed || di != nullptr || amp != nullptr;

    // Deleting a threaded writer writes what it still buffers and finishes the file.
    di = nullptr;
    amp = nullptr;

    if (restoreSafeMode)
        restoreSafeModeAfterRecording();

    postRecordingState (false);

    // Without a recording, only the state notice is posted.
    if (! wasRecording)
        return;

    // Completeness is checked only after both writers have finished their files, and only when no
    // other error is being reported.
    if (errorText.isEmpty() && ! (recordingFilesComplete (diTap) && recordingFilesComplete (ampTap)))
        errorText = incompleteRecordingText;

    // Each notice runs later on the message thread through this weak reference, so a deleted
    // holder gets none.
    auto weak = selfReference;

    if (errorText.isNotEmpty())
    {
        if (onRecordingError != nullptr)
            MessageManager::callAsync ([weak, errorText]
            {
                if (auto* holder = weak.get())
                    if (holder->onRecordingError != nullptr)
                        holder->onRecordingError (errorText);
            });
    }
    else if (number > 0 && onRecordingSaved != nullptr)
    {
        MessageManager::callAsync ([weak, number]
        {
            if (auto* holder = weak.get())
                if (holder->onRecordingSaved != nullptr)
                    holder->onRecordingSaved (number);
        });
    }
}

bool ZyrStandalonePluginHolder::recordingFilesComplete (const RecorderTap& tap) const
{
    // JUCE's threaded writer ignores failed writes: compare what the file holds with what
    // the audio thread handed over.
    const auto expected = tap.acceptedSamples.load();
    WavAudioFormat wav;
    // A missing or unreadable file yields no reader and counts as incomplete.
    std::unique_ptr<AudioFormatReader> reader (wav.createReaderFor (tap.file.createInputStream().release(), true));

    if (reader == nullptr)
        return false;

    const auto minimumHeaderBytes = 44;
    // Example: 48000 accepted samples in stereo need at least 44 + 48000 × 2 × 3 = 288044 bytes.
    const auto dataBytes = expected * (int64) reader->numChannels * (bitsPerSample / 8);

    return reader->lengthInSamples >= expected
        && (int) reader->numChannels == tap.numChannels
        && tap.file.getSize() >= minimumHeaderBytes + dataBytes;
}

//==============================================================================
bool ZyrStandalonePluginHolder::isSafeModeOn() const
{
    // Returns false when the processor is not a JoxtramAudioProcessor or has no safe-mode
    // parameter; setSafeModeParameter then changes nothing.
    if (auto* joxtram = dynamic_cast<JoxtramAudioProcessor*> (processor.get()))
        if (auto* param = joxtram->apvts.getParameter (ParameterIds::safeMode))
            return param->getValue() > 0.5f;

    return false;
}

void ZyrStandalonePluginHolder::setSafeModeParameter (bool on)
{
    if (auto* joxtram = dynamic_cast<JoxtramAudioProcessor*> (processor.get()))
    {
        if (auto* param = joxtram->apvts.getParameter (ParameterIds::safeMode))
        {
            // Wrapping the change in a gesture reports it to listeners as one complete edit.
            param->beginChangeGesture();
            param->setValueNotifyingHost (on ? 1.0f : 0.0f);
            param->endChangeGesture();
        }
    }
}

void ZyrStandalonePluginHolder::restoreSafeModeAfterRecording()
{
    // Safe mode is switched off only if the recording switched it on, and the flag is cleared
    // either way.
    if (safeModeForcedByRecording)
        setSafeModeParameter (false);

    safeModeForcedByRecording = false;
}

void ZyrStandalonePluginHolder::postRecordingState (bool recording)
{
    // The recording state Value changes only on the message thread, and never after the holder is
    // gone.
    MessageManager::callAsync ([weak = selfReference, recording]
    {
        if (auto* holder = weak.get())
            holder->recordingState = recording;
    });
}

//==============================================================================
void ZyrStandalonePluginHolder::DeviceWatchdog::arm()
{
    // Takes the current callback count as the baseline, so only callbacks that stop after arming
    // are counted.
    lastCount = holder.callbackCount.load (std::memory_order_relaxed);
    stalledMs = 0;
    startTimer (250);
}

void ZyrStandalonePluginHolder::DeviceWatchdog::timerCallback()
{
    const auto count = holder.callbackCount.load (std::memory_order_relaxed);

    if (count != lastCount)
    {
        lastCount = count;
        stalledMs = 0;
        return;
    }

    // Each 250 ms tick without a new callback adds to stalledMs; with the default 1000 ms limit,
    // four silent ticks in a row stop the recording.
    stalledMs += getTimerInterval();

    if (stalledMs >= holder.watchdogLimitMs)
    {
        stopTimer();
        // The timer is stopped first, and the recording is stopped only if it is still running.
        if (holder.isRecordingRunning())
            holder.stopRecording (true, deviceLostText);
    }
}
}

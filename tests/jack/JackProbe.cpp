// A JACK client for the standalone program's end-to-end test, and the judge of its WAV files.
//
//   JackProbe capture <client> <dir>   feeds a slowly rising tone (peak 0.3) into <client>:in_1
//                                      and keeps every sample it fed and every sample it heard
//                                      from <client>:out_1 and out_2. While it runs, <dir>/frames
//                                      holds how many frames it has played since it connected
//                                      (the test waits on the audio's own clock, never on the
//                                      wall clock). On SIGTERM or SIGINT it writes what it kept
//                                      into <dir> and ends.
//   JackProbe finished <file>          succeeds when <file> is a WAV file whose header has been
//                                      finished (the recorder writes it when it closes the file)
//   JackProbe check <dir> <DI> <Amp>   checks the recorded pair against what the probe kept:
//                                      the DI file is, sample for sample, a stretch of the tone
//                                      the probe fed; the Amp file is, sample for sample, what
//                                      the probe heard from the program's two outputs; and the
//                                      two line up, so each Amp sample is the program's answer
//                                      to the DI sample beside it.
//
// The tone never repeats, so a stretch of it has one place only: a dropped, doubled or
// shifted sample anywhere in a recording fails the check.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double toneHz = 220.0;
constexpr double toneRiseHzPerSecond = 5.0;
constexpr float tonePeak = 0.3f;
constexpr double keptSeconds = 120.0;
constexpr double shortestRecordingSeconds = 0.5;

std::atomic<bool> stopRequested { false };

void requestStop (int) { stopRequested = true; }

//==============================================================================
struct Capture
{
    jack_port_t* toneOut = nullptr;
    jack_port_t* listenLeft = nullptr;
    jack_port_t* listenRight = nullptr;
    double sampleRate = 48000.0;

    // Written by the process callback only, below `frames`; read once the client is closed.
    std::unique_ptr<float[]> fed, left, right;
    size_t capacity = 0;
    std::atomic<size_t> frames { 0 };
    std::atomic<long> xruns { 0 };

    float toneAt (size_t n) const
    {
        // The phase is worked out from n itself, so no rounding error builds up.
        const auto t = (double) n / sampleRate;
        const auto cycles = toneHz * t + 0.5 * toneRiseHzPerSecond * t * t;
        return tonePeak * (float) std::sin (2.0 * M_PI * (cycles - std::floor (cycles)));
    }
};

int process (jack_nframes_t count, void* arg)
{
    auto& c = *static_cast<Capture*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (c.toneOut, count));
    const auto* inLeft = static_cast<const float*> (jack_port_get_buffer (c.listenLeft, count));
    const auto* inRight = static_cast<const float*> (jack_port_get_buffer (c.listenRight, count));

    auto n = c.frames.load (std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < count; ++i, ++n)
    {
        out[i] = c.toneAt (n);
        if (n < c.capacity)
        {
            c.fed[n] = out[i];
            c.left[n] = inLeft[i];
            c.right[n] = inRight[i];
        }
    }

    c.frames.store (n, std::memory_order_release);
    return 0;
}

int countXrun (void* arg)
{
    static_cast<Capture*> (arg)->xruns.fetch_add (1);
    return 0;
}

bool writeText (const std::string& path, const std::string& text)
{
    const auto temporary = path + ".tmp";
    {
        std::ofstream f (temporary, std::ios::trunc);
        f << text;
        if (! f.good())
            return false;
    }
    return std::rename (temporary.c_str(), path.c_str()) == 0;
}

bool writeFloats (const std::string& path, const float* data, size_t count)
{
    std::ofstream f (path, std::ios::binary | std::ios::trunc);
    f.write (reinterpret_cast<const char*> (data), (std::streamsize) (count * sizeof (float)));
    return f.good();
}

std::vector<float> readFloats (const std::string& path)
{
    std::ifstream f (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    std::vector<float> values (bytes.size() / sizeof (float));
    std::memcpy (values.data(), bytes.data(), values.size() * sizeof (float));
    return values;
}

// Opens the client, registers its ports and connects them to <target>'s. The client library
// gives up on a request the server answers late (on a heavily loaded machine, after a couple
// of seconds), so a failed attempt is made again until the server takes it, for as long as
// the test waits for any step.
constexpr auto connectPatience = std::chrono::seconds (120);

jack_client_t* openAndConnect (Capture& c, const std::string& target)
{
    jack_status_t status {};
    auto* client = jack_client_open ("JoxtramProbe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "probe: the server did not open a client (status %d)\n", (int) status);
        return nullptr;
    }

    c.sampleRate = jack_get_sample_rate (client);
    c.capacity = (size_t) (keptSeconds * c.sampleRate);
    c.fed.reset (new float[c.capacity]);
    c.left.reset (new float[c.capacity]);
    c.right.reset (new float[c.capacity]);
    c.frames = 0;
    c.toneOut = jack_port_register (client, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    c.listenLeft = jack_port_register (client, "left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    c.listenRight = jack_port_register (client, "right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, &c);
    jack_set_xrun_callback (client, countXrun, &c);

    const auto in = target + ":in_1", outLeft = target + ":out_1", outRight = target + ":out_2";
    if (c.toneOut == nullptr || c.listenLeft == nullptr || c.listenRight == nullptr || jack_activate (client) != 0
        || jack_connect (client, jack_port_name (c.toneOut), in.c_str()) != 0
        || jack_connect (client, outLeft.c_str(), jack_port_name (c.listenLeft)) != 0
        || jack_connect (client, outRight.c_str(), jack_port_name (c.listenRight)) != 0)
    {
        std::fprintf (stderr, "probe: cannot set up its ports and connect them to %s, %s and %s\n", in.c_str(), outLeft.c_str(),
                      outRight.c_str());
        jack_client_close (client);
        return nullptr;
    }
    return client;
}

int capture (const std::string& target, const std::string& dir)
{
    std::signal (SIGTERM, requestStop);
    std::signal (SIGINT, requestStop);

    Capture c;
    const auto giveUpAt = std::chrono::steady_clock::now() + connectPatience;
    jack_client_t* client = nullptr;
    while ((client = openAndConnect (c, target)) == nullptr)
    {
        if (stopRequested || std::chrono::steady_clock::now() > giveUpAt)
            return 2;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    const auto connectedAt = c.frames.load (std::memory_order_acquire);
    while (! stopRequested)
    {
        writeText (dir + "/frames", std::to_string (c.frames.load (std::memory_order_acquire) - connectedAt) + "\n");
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    jack_deactivate (client);
    const auto kept = std::min (c.frames.load (std::memory_order_acquire), c.capacity);
    const auto bufferSize = jack_get_buffer_size (client);
    jack_client_close (client);

    const auto saved = writeFloats (dir + "/fed.f32", c.fed.get(), kept)
                    && writeFloats (dir + "/left.f32", c.left.get(), kept)
                    && writeFloats (dir + "/right.f32", c.right.get(), kept)
                    && writeText (dir + "/server", std::to_string ((long) c.sampleRate) + " " + std::to_string (bufferSize) + "\n");
    std::printf ("probe: %zu frames kept, %ld xruns reported by the server\n", kept, c.xruns.load());
    return saved ? 0 : 4;
}

//==============================================================================
uint32_t le32 (const unsigned char* b) { return b[0] | (b[1] << 8) | (b[2] << 16) | ((uint32_t) b[3] << 24); }
uint16_t le16 (const unsigned char* b) { return (uint16_t) (b[0] | (b[1] << 8)); }

struct Wav
{
    int channels = 0, bits = 0;
    uint32_t rate = 0;
    bool finished = false;
    std::vector<std::vector<int32_t>> samples; // per channel, 24-bit values
};

std::optional<Wav> readWav (const std::string& path, std::string& error)
{
    std::ifstream f (path, std::ios::binary);
    std::vector<unsigned char> d ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());

    if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) != 0 || std::memcmp (d.data() + 8, "WAVE", 4) != 0)
    {
        error = path + " is not a WAV file";
        return std::nullopt;
    }

    Wav w;
    const unsigned char* data = nullptr;
    size_t dataBytes = 0, declaredDataBytes = 0;

    for (size_t pos = 12; pos + 8 <= d.size();)
    {
        const auto size = (size_t) le32 (&d[pos + 4]);
        const auto* body = &d[pos + 8];
        const auto available = std::min (size, d.size() - pos - 8);

        if (std::memcmp (&d[pos], "fmt ", 4) == 0 && available >= 16)
        {
            w.channels = le16 (body + 2);
            w.rate = le32 (body + 4);
            w.bits = le16 (body + 14);
        }
        else if (std::memcmp (&d[pos], "data", 4) == 0)
        {
            data = body;
            dataBytes = available;
            declaredDataBytes = size;
        }
        pos += 8 + size + (size & 1);
    }

    // The recorder writes the header again when it closes the file: only then do the sizes
    // it declares cover what the file holds.
    w.finished = data != nullptr && declaredDataBytes > 0 && declaredDataBytes == dataBytes
              && (size_t) le32 (&d[4]) + 8 == d.size();

    if (w.bits != 24 || w.channels < 1 || data == nullptr)
    {
        error = path + " has " + std::to_string (w.channels) + " channels of " + std::to_string (w.bits) + " bits";
        return std::nullopt;
    }

    const auto frames = dataBytes / (size_t) (3 * w.channels);
    w.samples.assign ((size_t) w.channels, std::vector<int32_t> (frames));

    for (size_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < w.channels; ++ch)
        {
            const auto* s = data + (i * (size_t) w.channels + (size_t) ch) * 3;
            w.samples[(size_t) ch][i] = (int32_t) ((uint32_t) s[0] << 8 | (uint32_t) s[1] << 16 | (uint32_t) s[2] << 24) >> 8;
        }

    return w;
}

// The 24-bit value the recorder stores for a float sample: the framework's WAV writer turns
// it into a 32-bit integer, rounding to nearest, and keeps the top 24 bits.
int32_t stored24 (float x)
{
    const double v = x;
    int32_t wide;
    if (v <= -1.0)
        wide = INT32_MIN;
    else if (v >= 1.0)
        wide = INT32_MAX;
    else
        wide = (int32_t) std::nearbyint (2147483647.0 * v);
    return wide >> 8;
}

// Where the recorded samples stand, whole and in order, among the kept ones (the first place
// that fits), or nothing. Each candidate is given up at its first differing sample.
std::optional<size_t> findStretch (const std::vector<const std::vector<float>*>& kept,
                                   const std::vector<std::vector<int32_t>>& recorded,
                                   size_t& longestMatch)
{
    const auto length = recorded[0].size();
    const auto available = kept[0]->size();
    longestMatch = 0;

    for (size_t start = 0; start + length <= available; ++start)
    {
        size_t i = 0;
        for (; i < length; ++i)
        {
            bool same = true;
            for (size_t ch = 0; ch < kept.size() && same; ++ch)
                same = stored24 ((*kept[ch])[start + i]) == recorded[ch][i];
            if (! same)
                break;
        }

        longestMatch = std::max (longestMatch, i);
        if (i == length)
            return start;
    }

    return std::nullopt;
}

int fail (const std::string& what)
{
    std::printf ("check: %s\n", what.c_str());
    return 1;
}

int check (const std::string& dir, const std::string& diPath, const std::string& ampPath)
{
    long rate = 0, bufferSize = 0;
    {
        std::ifstream f (dir + "/server");
        f >> rate >> bufferSize;
    }
    const auto fed = readFloats (dir + "/fed.f32");
    const auto left = readFloats (dir + "/left.f32");
    const auto right = readFloats (dir + "/right.f32");
    if (rate <= 0 || bufferSize <= 0 || fed.empty() || left.size() != fed.size() || right.size() != fed.size())
        return fail ("the probe kept nothing");

    std::string error;
    const auto di = readWav (diPath, error);
    if (! di)
        return fail (error);
    const auto amp = readWav (ampPath, error);
    if (! amp)
        return fail (error);

    if (di->channels != 1 || amp->channels != 2)
        return fail ("the DI file has " + std::to_string (di->channels) + " channels and the Amp file "
                     + std::to_string (amp->channels) + " (1 and 2 wanted)");
    if ((long) di->rate != rate || (long) amp->rate != rate)
        return fail ("the files are at " + std::to_string (di->rate) + " and " + std::to_string (amp->rate)
                     + " Hz, the server at " + std::to_string (rate));
    if (! di->finished || ! amp->finished)
        return fail ("a file was not finished");

    const auto frames = di->samples[0].size();
    std::printf ("recorded: %zu frames (%.3f s)\n", frames, (double) frames / (double) rate);
    if ((double) frames < shortestRecordingSeconds * (double) rate)
        return fail ("the recording is shorter than " + std::to_string (shortestRecordingSeconds) + " s");
    if (amp->samples[0].size() != frames)
        return fail ("the Amp file has " + std::to_string (amp->samples[0].size()) + " frames, the DI file " + std::to_string (frames));

    size_t longest = 0;
    const auto diAt = findStretch ({ &fed }, di->samples, longest);
    if (! diAt)
        return fail ("the DI file is not the tone the probe played: at best " + std::to_string (longest)
                     + " of its " + std::to_string (frames) + " samples follow the tone");

    int32_t ampPeak = 0;
    bool processed = false;
    for (size_t i = 0; i < frames; ++i)
    {
        for (const auto& channel : amp->samples)
            ampPeak = std::max (ampPeak, std::abs (channel[i]));
        processed = processed || amp->samples[0][i] != di->samples[0][i];
    }
    std::printf ("amp peak: %.5f\n", ampPeak / 8388608.0);
    if (ampPeak < 8389 || ! processed)
        return fail ("the Amp file does not hold the processed tone");

    const auto ampAt = findStretch ({ &left, &right }, amp->samples, longest);
    if (! ampAt)
        return fail ("the Amp file is not what the program's outputs carried: at best " + std::to_string (longest)
                     + " of its " + std::to_string (frames) + " frames were heard");

    // The probe's tone feeds the program and the program's outputs feed the probe: the server
    // breaks that loop with one period's delay, so the probe hears each answer one period
    // after it played the samples the program answered.
    const auto lag = (long) *ampAt - (long) *diAt;
    std::printf ("DI at frame %zu of the tone, Amp heard at frame %zu: %ld frames later\n", *diAt, *ampAt, lag);
    if (lag != bufferSize)
        return fail ("the Amp file does not line up with the DI file (" + std::to_string (lag)
                     + " frames apart, one period of " + std::to_string (bufferSize) + " wanted)");

    return 0;
}

int finished (const std::string& path)
{
    std::string error;
    const auto wav = readWav (path, error);
    return wav && wav->finished ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "capture")
        return capture (argv[2], argv[3]);
    if (argc == 3 && mode == "finished")
        return finished (argv[2]);
    if (argc == 5 && mode == "check")
        return check (argv[2], argv[3], argv[4]);

    std::fprintf (stderr, "usage: JackProbe capture <client> <dir> | finished <file> | check <dir> <DI> <Amp>\n");
    return 1;
}

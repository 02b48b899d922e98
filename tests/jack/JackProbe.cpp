// A JACK client for the standalone program's end-to-end test, and a reader of its WAV files.
//
//   JackProbe play <client> <seconds>   feeds a 220 Hz tone (peak 0.3) into <client>:in_1 and
//                                       prints the RMS of what comes back from <client>:out_1
//   JackProbe wav <file> <channels>     checks a 24-bit 48 kHz WAV file and prints its peak
//                                       and its zero crossings per second (of channel 1)
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double toneHz = 220.0;
constexpr float tonePeak = 0.3f;

struct Probe
{
    jack_port_t* toneOut = nullptr;
    jack_port_t* listenIn = nullptr;
    double phase = 0.0, step = 0.0;
    std::atomic<double> sumSquares { 0.0 };
    std::atomic<long> heardSamples { 0 };
    std::atomic<bool> listening { false };
};

int process (jack_nframes_t frames, void* arg)
{
    auto& p = *static_cast<Probe*> (arg);
    auto* out = static_cast<float*> (jack_port_get_buffer (p.toneOut, frames));
    auto* in = static_cast<const float*> (jack_port_get_buffer (p.listenIn, frames));

    double sum = 0.0;
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        out[i] = tonePeak * (float) std::sin (p.phase);
        p.phase = std::fmod (p.phase + p.step, 2.0 * M_PI);
        sum += (double) in[i] * in[i];
    }

    if (p.listening.load())
    {
        p.sumSquares.store (p.sumSquares.load() + sum);
        p.heardSamples.fetch_add ((long) frames);
    }
    return 0;
}

int play (const std::string& target, double seconds)
{
    jack_status_t status {};
    auto* client = jack_client_open ("JoxtramProbe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "probe: no JACK server (status %d)\n", (int) status);
        return 2;
    }

    Probe p;
    p.step = 2.0 * M_PI * toneHz / jack_get_sample_rate (client);
    p.toneOut = jack_port_register (client, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    p.listenIn = jack_port_register (client, "listen", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, &p);

    if (p.toneOut == nullptr || p.listenIn == nullptr || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "probe: cannot set up its ports\n");
        jack_client_close (client);
        return 2;
    }

    const auto in = target + ":in_1", out = target + ":out_1";
    if (jack_connect (client, jack_port_name (p.toneOut), in.c_str()) != 0
        || jack_connect (client, out.c_str(), jack_port_name (p.listenIn)) != 0)
    {
        std::fprintf (stderr, "probe: cannot connect to %s and %s\n", in.c_str(), out.c_str());
        jack_client_close (client);
        return 3;
    }

    // Listen once the chain has had half a second to settle.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    p.listening = true;
    std::this_thread::sleep_for (std::chrono::duration<double> (std::max (0.1, seconds - 0.5)));
    p.listening = false;

    const auto n = p.heardSamples.load();
    const auto rms = n > 0 ? std::sqrt (p.sumSquares.load() / (double) n) : 0.0;
    std::printf ("heard_rms %.6f samples %ld\n", rms, n);

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}

uint32_t le32 (const unsigned char* b) { return b[0] | (b[1] << 8) | (b[2] << 16) | ((uint32_t) b[3] << 24); }
uint16_t le16 (const unsigned char* b) { return (uint16_t) (b[0] | (b[1] << 8)); }

int wav (const std::string& path, int wantedChannels)
{
    std::ifstream f (path, std::ios::binary);
    std::vector<unsigned char> d ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());

    if (d.size() < 12 || std::memcmp (d.data(), "RIFF", 4) != 0 || std::memcmp (d.data() + 8, "WAVE", 4) != 0)
    {
        std::fprintf (stderr, "wav: %s is not a WAV file\n", path.c_str());
        return 2;
    }

    int channels = 0, bits = 0;
    uint32_t rate = 0;
    const unsigned char* data = nullptr;
    size_t dataBytes = 0;

    for (size_t pos = 12; pos + 8 <= d.size();)
    {
        const auto size = (size_t) le32 (&d[pos + 4]);
        const auto* body = &d[pos + 8];
        const auto available = std::min (size, d.size() - pos - 8);

        if (std::memcmp (&d[pos], "fmt ", 4) == 0 && available >= 16)
        {
            channels = le16 (body + 2);
            rate = le32 (body + 4);
            bits = le16 (body + 14);
        }
        else if (std::memcmp (&d[pos], "data", 4) == 0)
        {
            data = body;
            dataBytes = available;
        }
        pos += 8 + size + (size & 1);
    }

    if (channels != wantedChannels || bits != 24 || rate != 48000 || data == nullptr)
    {
        std::fprintf (stderr, "wav: %s has %d channels, %d bits, %u Hz\n", path.c_str(), channels, bits, rate);
        return 3;
    }

    const auto frames = dataBytes / (size_t) (3 * channels);
    float peak = 0.0f;
    long crossings = 0;
    float previous = 0.0f;

    for (size_t i = 0; i < frames; ++i)
    {
        const auto* s = data + i * (size_t) (3 * channels);
        auto value = (int32_t) ((uint32_t) s[0] << 8 | (uint32_t) s[1] << 16 | (uint32_t) s[2] << 24) >> 8;
        const auto x = (float) value / 8388608.0f;
        peak = std::max (peak, std::abs (x));
        if (i > 0 && ((previous < 0.0f) != (x < 0.0f)))
            ++crossings;
        previous = x;
    }

    const auto secondsLong = (double) frames / rate;
    std::printf ("seconds %.3f peak %.5f crossings_per_second %.1f\n", secondsLong, peak,
                 secondsLong > 0 ? crossings / secondsLong : 0.0);
    return 0;
}
}

int main (int argc, char** argv)
{
    if (argc == 4 && std::string (argv[1]) == "play")
        return play (argv[2], std::atof (argv[3]));
    if (argc == 4 && std::string (argv[1]) == "wav")
        return wav (argv[2], std::atoi (argv[3]));

    std::fprintf (stderr, "usage: JackProbe play <client> <seconds> | wav <file> <channels>\n");
    return 1;
}

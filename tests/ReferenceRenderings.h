#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Renderings kept as data from a trusted build, for the tests that pin what a stage sounds
// like while how it computes is tuned for speed.
namespace ReferenceRenderings
{
struct KeptScene
{
    const char* name;
    std::vector<float> points;
};

// Deterministic noise in [-1, 1) for a sample index: the index mixed through 64 bits.
// Each stream (a channel, say) is a different sequence.
inline float hashNoise (long long index, unsigned long long stream = 0)
{
    auto x = static_cast<unsigned long long> (index) * 0x9E3779B97F4A7C15ull + (stream + 1) * 0xD1B54A32D192ED03ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return (float) ((double) (x >> 40) / (double) (1 << 24)) * 2.0f - 1.0f;
}

// Every stride-th sample of a rendering.
inline std::vector<float> sampledPoints (const std::vector<float>& signal, size_t stride)
{
    std::vector<float> points;
    for (size_t i = 0; i < signal.size(); i += stride)
        points.push_back (signal[i]);
    return points;
}

using NamedPoints = std::pair<std::string, std::vector<float>>;

// Writes the scenes' points as a header defining arrayName, an array of KeptScene.
inline void writeHeader (const char* path, const char* writtenBy, const char* arrayName, const std::vector<NamedPoints>& scenes)
{
    std::ofstream file (path);
    file << "#pragma once\n\n// Written by " << writtenBy << ".\nstatic const ReferenceRenderings::KeptScene " << arrayName
         << "[] = {\n";
    file.precision (9);
    file << std::showpoint;
    for (const auto& [name, points] : scenes)
    {
        file << "    { \"" << name << "\", {";
        for (size_t i = 0; i < points.size(); ++i)
            file << (i % 8 == 0 ? "\n        " : " ") << points[i] << "f,";
        file << "\n    } },\n";
    }
    file << "};\n";
}
} // namespace ReferenceRenderings

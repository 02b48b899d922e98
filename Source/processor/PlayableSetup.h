#pragma once

// What a host may set an instance up with and have it play: the sample rates the signal
// chain is built and tested for, and the longest piece of a block that anything is sized
// for. Read by the processor's preparation and by the VST3 wrapper's copy
// (Source/vst3/Vst3HostBlocks.h); no JUCE here.
namespace playableSetup
{
inline constexpr double lowestRate = 8000.0, highestRate = 768000.0;

// Every buffer an instance sizes from the block size holds at most this many samples, so
// that what an instance costs stops growing with the maximum block a host declares. A
// host that declares more has its blocks played in pieces of this size.
inline constexpr int largestPiece = 4096;

// Not a number, an infinity, 0 or a negative rate is no rate either.
constexpr bool isPlayableRate (double rate) noexcept
{
    return rate >= lowestRate && rate <= highestRate;
}

// The pieces a host block is played in, for the maximum block the host declared: that
// maximum up to the largest piece; a declared maximum of 0 or less says nothing about the
// blocks to come, and gets the largest piece.
constexpr int pieceSize (int declaredMaximum) noexcept
{
    return declaredMaximum > 0 && declaredMaximum < largestPiece ? declaredMaximum : largestPiece;
}
} // namespace playableSetup

/*
 * Checks in-memory font bytes before the platform turns them into a typeface, holds the four
 * embedded typefaces in a lazily built singleton, and makes fonts from them with a fallback.
 * isUsableFontData gates createTypefaceFromFontData. The singleton's members call that through
 * typefaceFromResource when any getter is first used. makeFontFromTypeface then chooses between
 * the typeface and the default sans-serif font. A separate helper collapses runs of white space in
 * strings.
 */
#include "Fonts.h"

#include "BinaryData.h"

#include <cwctype>

namespace
{
std::uint32_t readBigEndian32 (const unsigned char* p) noexcept
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
}

std::uint16_t readBigEndian16 (const unsigned char* p) noexcept
{
    return (std::uint16_t) (((unsigned) p[0] << 8) | (unsigned) p[1]);
}

juce::Typeface::Ptr typefaceFromResource (const char* data, int size)
{
    // A negative resource size becomes 0, which fails the header check and yields a null typeface.
    return createTypefaceFromFontData (data, size > 0 ? (size_t) size : 0);
}
} // namespace

bool isUsableFontData (const void* data, size_t size) noexcept
{
    constexpr size_t headerSize = 12, tableRecordSize = 16;
    if (data == nullptr || size < headerSize)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto tag = readBigEndian32 (bytes);

    if (tag == 0x74746366) // 'ttcf': a collection; check its first font's directory
    {
        // A collection header needs 16 bytes to hold the font count and the first offset, and a
        // zero count is rejected.
        if (size < 16 || readBigEndian32 (bytes + 8) == 0)
            return false;
        const auto firstOffset = (size_t) readBigEndian32 (bytes + 12);
        if (firstOffset >= size || firstOffset == 0)
            return false;
        // The first font is checked as an sfnt inside the remaining bytes. A nested collection is
        // refused, so the recursion goes at most one level deep.
        return isUsableFontData (bytes + firstOffset, size - firstOffset)
               && readBigEndian32 (bytes + firstOffset) != 0x74746366;
    }

    const bool sfnt = tag == 0x00010000   // TrueType outlines
                   || tag == 0x4F54544F   // 'OTTO': CFF outlines
                   || tag == 0x74727565;  // 'true': old Apple TrueType
    if (! sfnt)
        return false;

    const auto numTables = (size_t) readBigEndian16 (bytes + 4);
    // The whole table directory must fit: 10 tables need 12 + 10 × 16 = 172 bytes.
    if (numTables == 0 || headerSize + numTables * tableRecordSize > size)
        return false;

    for (size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + headerSize + i * tableRecordSize;
        // The sums are 64-bit, so adding two 32-bit values for offset and length cannot wrap
        // around and slip under the bound.
        const auto offset = (std::uint64_t) readBigEndian32 (record + 8);
        const auto length = (std::uint64_t) readBigEndian32 (record + 12);
        if (offset + length > (std::uint64_t) size)
            return false;
    }
    return true;
}

juce::Typeface::Ptr createTypefaceFromFontData (const void* data, size_t size)
{
    if (! isUsableFontData (data, size))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, size);
}

namespace
{
// The four typefaces, made on first use and released when the framework shuts down
// (after the last editor), before the program's static objects go.
class EmbeddedTypefaces : private juce::DeletedAtShutdown
{
public:
    // The members are built when getInstance first creates the object, so the first call to any
    // getter loads all four typefaces.
    const juce::Typeface::Ptr medium = typefaceFromResource (BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize);
    const juce::Typeface::Ptr light = typefaceFromResource (BinaryData::MontserratLight_ttf, BinaryData::MontserratLight_ttfSize);
    const juce::Typeface::Ptr bold = typefaceFromResource (BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize);
    const juce::Typeface::Ptr jost = typefaceFromResource (BinaryData::JostBlack_ttf, BinaryData::JostBlack_ttfSize);

    // Clears the instance pointer when shutdown deletes the object. The false argument lets a
    // later getInstance build a fresh instance.
    ~EmbeddedTypefaces() override { clearSingletonInstance(); }

    JUCE_DECLARE_SINGLETON (EmbeddedTypefaces, false)
};

JUCE_IMPLEMENT_SINGLETON (EmbeddedTypefaces)
} // namespace

juce::Typeface::Ptr getMontserratMediumTypeface() { return EmbeddedTypefaces::getInstance()->medium; }
juce::Typeface::Ptr getMontserratLightTypeface()  { return EmbeddedTypefaces::getInstance()->light; }
juce::Typeface::Ptr getMontserratBoldTypeface()   { return EmbeddedTypefaces::getInstance()->bold; }
juce::Typeface::Ptr getJostTypeface()             { return EmbeddedTypefaces::getInstance()->jost; }

juce::Font makeFontFromTypeface (const juce::Typeface::Ptr& typeface, float height, bool bold)
{
    // withHeight keeps the typeface. The bold flag matters only on the fallback path.
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font getMontserratMediumFont (float height) { return makeFontFromTypeface (getMontserratMediumTypeface(), height, false); }
juce::Font getMontserratLightFont (float height)  { return makeFontFromTypeface (getMontserratLightTypeface(), height, false); }
juce::Font getMontserratBoldFont (float height)   { return makeFontFromTypeface (getMontserratBoldTypeface(), height, true); }
juce::Font getJostFont (float height)             { return makeFontFromTypeface (getJostTypeface(), height, false); }

juce::String normaliseWhitespace (const juce::String& text)
{
    auto isSpace = [] (juce::juce_wchar c)
    {
        // iswspace, plus three no-break space code points that it may not report.
        return std::iswspace ((wint_t) c) != 0 || c == 0x00A0 || c == 0x2007 || c == 0x202F;
    };

    juce::String result;
    // The output is never longer than the input, so one allocation is enough.
    result.preallocateBytes (text.getNumBytesAsUTF8());
    bool pendingBlank = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (isSpace (c))
        {
            // A blank is only owed once some text exists, so leading white space is dropped.
            // Trailing white space never meets a following character and disappears. Example: "  a
            // \t b  " becomes "a b".
            pendingBlank = result.isNotEmpty();
            continue;
        }
        if (pendingBlank)
            result << ' ';
        pendingBlank = false;
        result += c;
    }
    return result;
}

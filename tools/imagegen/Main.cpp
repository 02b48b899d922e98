// Draws every PNG of the product into Resources/images (or the folder given
// as the first argument). `--preview DIR` composes the pages from the
// images for a look by eye. Deterministic: no clock, no system font, seeded
// randomness only, and PNG files without time chunks.
#include "Artwork.h"
#include "Draw.h"

int writePreviews (const juce::File& imageDir, const juce::File& outDir);

int main (int argc, char* argv[])
{
    const juce::File resources (JOX_RESOURCES_DIR);
    if (argc > 2 && juce::String (argv[1]) == "--preview")
        return writePreviews (resources.getChildFile ("images"), juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    const juce::File outDir = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                       : resources.getChildFile ("images");
    art::loadFonts (resources.getChildFile ("fonts"));

    if (! outDir.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", outDir.getFullPathName().toRawUTF8());
        return 1;
    }

    int written = 0;
    for (const auto& item : allArtwork())
    {
        const juce::Image image = item.draw();
        if (image.getWidth() != item.width || image.getHeight() != item.height)
        {
            std::fprintf (stderr, "%s: drawn %dx%d, expected %dx%d\n", item.fileName,
                          image.getWidth(), image.getHeight(), item.width, item.height);
            return 1;
        }

        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);

        const auto file = outDir.getChildFile (item.fileName);
        if (! file.replaceWithData (png.getData(), png.getDataSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("%-32s %5d x %-5d %8d bytes\n", item.fileName, item.width, item.height, (int) png.getDataSize());
        ++written;
    }
    std::printf ("%d images\n", written);
    return 0;
}

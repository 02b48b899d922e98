// Renders the editor at 992 x 720 (and the standalone window at 992 x 769) with the
// embedded typefaces, one PNG per scene:
//   JoxtramScreenshots [--zoom X,Y,W,H] OUTDIR [scene ...]
// Without scene names every scene is written. --zoom writes only that area of each
// scene, at twice the size, for a close look. Runs without a display.
#include "Scenes.h"

#include "X11WindowManagerAtoms.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
juce::Rectangle<int> zoomArea;

bool writeImage (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return image.isValid() && out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

bool writeScene (const Scene& scene, const juce::File& outDir)
{
    JoxtramAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    auto* editor = dynamic_cast<JoxtramAudioProcessorEditor*> (created.get());
    if (editor == nullptr)
        return false;

    SceneContext context { processor, *editor, {} };
    scene.setUp (context);

    const bool zoomed = ! zoomArea.isEmpty();
    const auto image = editor->createComponentSnapshot (zoomed ? zoomArea : editor->getLocalBounds(), true, zoomed ? 2.0f : 1.0f);
    if (! writeImage (image, outDir.getChildFile (juce::String (scene.name) + ".png")))
        return false;

    std::printf ("%-16s %dx%d  %s\n", scene.name, image.getWidth(), image.getHeight(), scene.description);
    return true;
}

bool writeStandaloneScene (const StandaloneScene& scene, const juce::File& outDir)
{
    if (scene.needsDisplay && juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::printf ("%-16s skipped: needs a display (run under xvfb-run)\n", scene.name);
        return true;
    }

    const bool zoomed = ! zoomArea.isEmpty();
    const auto image = renderStandaloneScene (scene, zoomArea, zoomed ? 2.0f : 1.0f);
    if (! writeImage (image, outDir.getChildFile (juce::String (scene.name) + ".png")))
        return false;

    std::printf ("%-16s %dx%d  %s\n", scene.name, image.getWidth(), image.getHeight(), scene.description);
    return true;
}

bool isWanted (const char* name, int argc, char* argv[])
{
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i)
        wanted = wanted || juce::String (argv[i]) == name;
    return wanted;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc > 2 && juce::String (argv[1]) == "--zoom")
    {
        const auto parts = juce::StringArray::fromTokens (argv[2], ",", {});
        if (parts.size() == 4)
            zoomArea = { parts[0].getIntValue(), parts[1].getIntValue(), parts[2].getIntValue(), parts[3].getIntValue() };
        argv += 2;
        argc -= 2;
    }

    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s OUTDIR [scene ...]\nscenes:\n", argv[0]);
        for (const auto& scene : allScenes())
            std::fprintf (stderr, "  %-16s %s\n", scene.name, scene.description);
        for (const auto& scene : allStandaloneScenes())
            std::fprintf (stderr, "  %-16s %s\n", scene.name, scene.description);
        return 2;
    }

    // The processor installs its factory presets under HOME: keep them out of the real one.
    // In TMPDIR when it is set, as other temporary files are.
    const char* tmp = std::getenv ("TMPDIR");
    std::string home = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/joxtram-screenshots-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        return 1;
    setenv ("HOME", home.c_str(), 1);

    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    outDir.createDirectory();

    // Under a bare X server (xvfb-run) the scenes with windows of their own need these.
    defineWindowManagerAtoms();

    int failures = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        for (const auto& scene : allScenes())
        {
            if (isWanted (scene.name, argc, argv) && ! writeScene (scene, outDir))
            {
                std::fprintf (stderr, "%s: failed\n", scene.name);
                ++failures;
            }
        }
        for (const auto& scene : allStandaloneScenes())
        {
            if (isWanted (scene.name, argc, argv) && ! writeStandaloneScene (scene, outDir))
            {
                std::fprintf (stderr, "%s: failed\n", scene.name);
                ++failures;
            }
        }
    }

    juce::File (home).deleteRecursively();
    return failures == 0 ? 0 : 1;
}

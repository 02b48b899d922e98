// Writes the factory presets from the preset table through the real parameter layout.
//
//   joxtram_presetgen <table> <output folder>           writes <name>.zyr for every row
//   joxtram_presetgen --check <table> <output folder>   only compares, exit 1 on a difference
#include "PresetTable.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    // --check may appear anywhere among the arguments; it is removed first so the two remaining
    // arguments are always the table and the output folder, in that order.
    const auto check = args.contains ("--check");
    args.removeString ("--check");
    if (args.size() != 2)
    {
        std::cerr << "usage: joxtram_presetgen [--check] <table> <output folder>\n";
        return 2;
    }

    // Relative paths resolve against the current working directory, so the tool is run from the
    // folder the paths are written for.
    const auto tableFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const auto outFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    const auto table = PresetTable::parse (tableFile.loadFileAsString());
    auto errors = table.errors;
    if (table.rows.empty())
        errors.add ("no presets in " + tableFile.getFullPathName());

    std::vector<std::pair<juce::File, juce::MemoryBlock>> outputs;
    for (const auto& row : table.rows)
    {
        // Each row gets its own new processor, so no row's state can carry into the next row's
        // preset.
        JoxtramAudioProcessor processor;
        errors.addArray (PresetTable::apply (processor, row));
        outputs.emplace_back (outFolder.getChildFile (row.name + ".zyr"), PresetTable::createPresetData (processor));
    }

    // Every row is parsed and applied before anything is compared or written, so any table or
    // value error stops the run with exit 1 and leaves the folder as it was.
    if (! errors.isEmpty())
    {
        for (const auto& e : errors)
            std::cerr << e << "\n";
        return 1;
    }

    int differing = 0;
    for (const auto& [file, data] : outputs)
    {
        juce::MemoryBlock existing;
        // A missing or unreadable file counts as differing, so a first run writes every preset.
        const auto same = file.loadFileAsData (existing) && existing == data;
        if (same)
            continue;

        ++differing;
        // In check mode nothing is written; differences are only counted and named.
        if (check)
        {
            std::cerr << "differs: " << file.getFileName() << "\n";
        }
        else if (! outFolder.createDirectory() || ! file.replaceWithData (data.getData(), data.getSize()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    std::cout << outputs.size() << " presets, " << differing << (check ? " differ\n" : " written\n");
    // Exit codes: 2 for bad usage, 1 for table errors, a failed write or any difference under
    // --check, otherwise 0.
    return check && differing > 0 ? 1 : 0;
}

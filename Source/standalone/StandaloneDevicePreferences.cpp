/*
 * Brings the device manager into line with the standalone's audio policy, and keeps the small
 * per-driver memories that policy uses in the property set. restoreStandaloneAudioSetup takes a
 * snapshot of the driver name, the setup and whether a device is open, runs applyPolicy, then
 * compares a fresh snapshot to report whether anything changed. applyPolicy works in a fixed
 * order: driver type, device names, buffer size, output channels, one input channel, and at most
 * one retry when the opened device did not honour that input. Each stage starts from the setup the
 * stage before it left behind. The remembered input channel is stored under a key hashed from the
 * driver type and the input device name, so each such pair keeps its own choice.
 */
#include "StandaloneDevicePreferences.h"

#include "StandaloneProperties.h"

namespace juce::joxtram_standalone
{
namespace
{
    // Ascending candidates. standardBufferSizesOffered keeps this order, so getFirst() on its
    // result is the smallest standard size the device offers.
    constexpr int standardBufferSizes[] { 16, 32, 64, 128, 256, 512, 1024, 2048 };

    // Needs an exact name match, unlike findAsioDeviceTypeName, which accepts any name containing
    // ASIO. Null entries in the list are skipped.
    bool typeIsAvailable (AudioDeviceManager& dm, const String& name)
    {
        for (auto* type : dm.getAvailableDeviceTypes())
            if (type != nullptr && type->getTypeName() == name)
                return true;
        return false;
    }

    // Uses the driver's default index when it falls inside the list, else the first name. An empty
    // list gives an empty name. Example: with three names, a default index of -1 or 5 gives
    // list[0].
    String defaultDeviceName (AudioIODeviceType& type, const StringArray& list, bool forInput)
    {
        if (list.isEmpty())
            return {};

        const auto index = type.getDefaultDeviceIndex (forInput);
        return isPositiveAndBelow (index, list.size()) ? list[index] : list[0];
    }

    // Clears every bit at or above 'count'; true when one was set.
    bool clearBitsFrom (BigInteger& bits, int count)
    {
        // getHighestBit is -1 when no bit is set, so an empty set returns false for any count of 0
        // or more. Example: bits {1, 4} with count 3 gives highest 4, so setRange (3, 2) clears
        // bits 3 and 4 and the function returns true.
        const auto highest = bits.getHighestBit();
        if (highest < count)
            return false;

        bits.setRange (count, highest + 1 - count, false);
        return true;
    }

    // Gives the set bit only when exactly one bit is set and it lies below limit. No set bits,
    // several set bits, or one bit out of range all give -1, which callers read as no decision
    // yet.
    int onlyChannelBelow (const BigInteger& bits, int limit)
    {
        if (bits.countNumberOfSetBits() != 1)
            return -1;

        const auto lowest = bits.findNextSetBit (0);
        return isPositiveAndBelow (lowest, limit) ? lowest : -1;
    }

    // The position of the channel name remembered for the current driver and input device. Gives
    // -1 when nothing is remembered or that name is no longer in names.
    int rememberedInputIndex (AudioDeviceManager& dm, PropertySet* settings, const StringArray& names)
    {
        const auto remembered = getRememberedInput (dm, settings);
        return remembered.isNotEmpty() ? names.indexOf (remembered) : -1;
    }

    // What restoreStandaloneAudioSetup compares before and after the policy runs: the driver name,
    // the whole setup and whether a device is open.
    struct SetupSnapshot
    {
        String typeName;
        AudioDeviceManager::AudioDeviceSetup setup;
        bool deviceOpen = false;

        explicit SetupSnapshot (AudioDeviceManager& dm)
            : typeName (dm.getCurrentAudioDeviceType()),
              setup (dm.getAudioDeviceSetup()),
              deviceOpen (dm.getCurrentAudioDevice() != nullptr) {}

        bool operator== (const SetupSnapshot& o) const
        {
            return typeName == o.typeName && setup == o.setup && deviceOpen == o.deviceOpen;
        }
    };

    // Returns the error text of the first setAudioDeviceSetup that fails. When no driver object or
    // no device is open, it returns empty text early and leaves the later stages unapplied.
    String applyPolicy (AudioDeviceManager& dm, PropertySet* settings, int numOutputChannels)
    {
        // 1. The driver: the user's last choice when it is installed, else ASIO.
        const auto preferred = getPreferredDriverType (settings);
        const auto asio = findAsioDeviceTypeName (dm);
        String typeToUse;

        if (preferred.isNotEmpty() && typeIsAvailable (dm, preferred))
            typeToUse = preferred;
        else if (asio.isNotEmpty())
            typeToUse = asio;

        // The driver is switched, and the stored audioSetup value removed, only when the wanted
        // type differs from the current one. An empty typeToUse (no installed preference and no
        // ASIO) keeps the current driver.
        if (typeToUse.isNotEmpty() && typeToUse != dm.getCurrentAudioDeviceType())
        {
            if (settings != nullptr)
                settings->removeValue (StandaloneProperties::audioSetup);

            dm.setCurrentAudioDeviceType (typeToUse, true);
        }

        // 2. to 6. Device names that this driver still lists.
        auto* type = dm.getCurrentDeviceTypeObject();
        if (type == nullptr)
            return {};

        // Rescans first, so the name lists below include devices added or removed since the driver
        // was opened.
        type->scanForDevices();
        auto setup = dm.getAudioDeviceSetup();
        const auto separate = type->hasSeparateInputsAndOutputs();
        const auto outNames = type->getDeviceNames (false);
        // A driver with one combined device list reuses the output names for inputs, and the
        // branch below forces the input name to equal the output name.
        const auto inNames = separate ? type->getDeviceNames (true) : outNames;
        bool changed = false;

        if (setup.outputDeviceName.isEmpty() || ! outNames.contains (setup.outputDeviceName))
        {
            setup.outputDeviceName = defaultDeviceName (*type, outNames, false);
            changed = true;
        }

        if (separate)
        {
            if (setup.inputDeviceName.isEmpty() || ! inNames.contains (setup.inputDeviceName))
            {
                setup.inputDeviceName = defaultDeviceName (*type, inNames, true);
                changed = true;
            }
        }
        else if (setup.inputDeviceName != setup.outputDeviceName)
        {
            setup.inputDeviceName = setup.outputDeviceName;
            changed = true;
        }

        // Device names are applied before the buffer size is chosen, so the sizes read below come
        // from the device actually opened. The setup is read back because the manager may adjust
        // what it was given.
        if (changed)
        {
            const auto error = dm.setAudioDeviceSetup (setup, true);
            if (error.isNotEmpty())
                return error;

            setup = dm.getAudioDeviceSetup();
            changed = false;
        }

        // 7. and 8. A buffer size the device offers, standard where possible.
        auto* device = dm.getCurrentAudioDevice();
        if (device == nullptr)
            return {};

        {
            const auto current = device->getCurrentBufferSizeSamples();
            const auto wanted = setup.bufferSize;
            const auto available = device->getAvailableBufferSizes();
            const auto offered = standardBufferSizesOffered (available);
            int size;

            // Order of choice: the size the device runs at if it is available, then the wanted
            // size if it is standard and offered, then the wanted size if merely available, then
            // 128 or the smallest offered standard size, then whatever value is known. Example:
            // current 0, wanted 100 and available {96, 128, 256} give offered {128, 256}, so 128
            // is chosen.
            if (current > 0 && available.contains (current))     size = current;
            else if (offered.contains (wanted))                   size = wanted;
            else if (wanted > 0 && available.contains (wanted))   size = wanted;
            else if (! offered.isEmpty())                         size = offered.contains (128) ? 128 : offered.getFirst();
            else                                                  size = current > 0 ? current : wanted;

            if (size != setup.bufferSize)
            {
                setup.bufferSize = size;
                const auto error = dm.setAudioDeviceSetup (setup, true);
                if (error.isNotEmpty())
                    return error;

                setup = dm.getAudioDeviceSetup();
                device = dm.getCurrentAudioDevice();
                if (device == nullptr)
                    return {};

                // A driver that cannot tell its size would otherwise fall back to its default
                // at the next reopen below.
                if (setup.bufferSize <= 0)
                    setup.bufferSize = size;
            }
        }

        // 9. The wanted number of outputs, lowest channels first.
        {
            const auto n = device->getOutputChannelNames().size();
            const auto wanted = jmax (1, numOutputChannels);
            // The call sits before `|| changed` so it always runs; with changed first,
            // short-circuiting would skip it once changed is true.
            changed = clearBitsFrom (setup.outputChannels, n) || changed;

            // An empty selection gets the lowest min (wanted, n) channels. A selection with too
            // many keeps its first wanted set bits in ascending order, so wanted 2 with {1, 2, 3}
            // keeps {1, 2}. A selection with fewer than wanted is kept as it is, and a device with
            // no outputs gets none.
            auto outputs = setup.outputChannels;
            if (n > 0 && outputs.isZero())
            {
                outputs.setRange (0, jmin (wanted, n), true);
            }
            else if (n > 0 && outputs.countNumberOfSetBits() > wanted)
            {
                BigInteger kept;
                for (int bit = outputs.findNextSetBit (0), count = 0; bit >= 0 && count < wanted; bit = outputs.findNextSetBit (bit + 1), ++count)
                    kept.setBit (bit);
                outputs = kept;
            }
            else if (n == 0)
            {
                outputs.clear();
            }

            if (outputs != setup.outputChannels)
            {
                setup.outputChannels = outputs;
                changed = true;
            }

            // Clearing the default-channels flag makes the manager use the explicit bits chosen
            // here.
            if (setup.useDefaultOutputChannels)
            {
                setup.useDefaultOutputChannels = false;
                changed = true;
            }
        }

        // 10. Exactly one input channel.
        const auto inputNames = device->getInputChannelNames();
        const auto m = inputNames.size();

        if (m > 0)
        {
            changed = clearBitsFrom (setup.inputChannels, m) || changed;

            // Preference order: the single channel the device already has active, then the single
            // channel in the setup, then the name remembered for this driver and input device,
            // then channel 0.
            auto channel = onlyChannelBelow (device->getActiveInputChannels(), m);
            if (channel < 0)
                channel = onlyChannelBelow (setup.inputChannels, m);
            if (channel < 0)
                channel = rememberedInputIndex (dm, settings, inputNames);
            if (! isPositiveAndBelow (channel, m))
                channel = 0;

            BigInteger only;
            only.setBit (channel);

            if (setup.inputChannels != only)
            {
                setup.inputChannels = only;
                changed = true;
            }

            if (setup.useDefaultInputChannels)
            {
                setup.useDefaultInputChannels = false;
                changed = true;
            }

            // The chosen channel's name is stored even when it did not change, so the memory
            // always follows the present choice.
            rememberLastInput (dm, settings, inputNames[channel]);
        }
        else if (! setup.inputChannels.isZero() || setup.useDefaultInputChannels)
        {
            setup.inputChannels.clear();
            setup.useDefaultInputChannels = false;
            changed = true;
        }

        // One apply covers every output and input edit above; changed may also be true from
        // clearBitsFrom alone.
        if (changed)
        {
            const auto error = dm.setAudioDeviceSetup (setup, true);
            if (error.isNotEmpty())
                return error;
        }

        // 12. A driver may open other inputs than asked for: ask once more for exactly one.
        if (auto* open = dm.getCurrentAudioDevice())
        {
            const auto names = open->getInputChannelNames();

            if (! names.isEmpty() && onlyChannelBelow (open->getActiveInputChannels(), names.size()) < 0)
            {
                auto retry = dm.getAudioDeviceSetup();
                auto index = rememberedInputIndex (dm, settings, names);
                if (! isPositiveAndBelow (index, names.size()))
                    index = 0;

                retry.useDefaultInputChannels = false;
                retry.inputChannels.clear();
                retry.inputChannels.setBit (index);
                rememberLastInput (dm, settings, names[index]);
                return dm.setAudioDeviceSetup (retry, true);
            }
        }

        return {};
    }
}

String restoreStandaloneAudioSetup (AudioDeviceManager& deviceManager, PropertySet* settings,
                                    int /*numInputChannels: the policy always wants one*/, int numOutputChannels,
                                    bool* changedSetup)
{
    const SetupSnapshot before (deviceManager);
    const auto error = applyPolicy (deviceManager, settings, numOutputChannels);

    // Negates == because SetupSnapshot defines only operator==. The flag is written even when the
    // policy returned an error.
    if (changedSetup != nullptr)
        *changedSetup = ! (SetupSnapshot (deviceManager) == before);

    return error;
}

String findAsioDeviceTypeName (AudioDeviceManager& deviceManager)
{
    // The first type, in the manager's order, whose name contains ASIO. Empty when there is none.
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        if (type != nullptr && type->getTypeName().contains ("ASIO"))
            return type->getTypeName();

    return {};
}

Array<int> standardBufferSizesOffered (const Array<int>& available)
{
    Array<int> offered;

    for (auto size : standardBufferSizes)
        if (available.contains (size))
            offered.add (size);

    return offered;
}

String getPreferredDriverType (PropertySet* settings)
{
    return settings != nullptr ? settings->getValue (StandaloneProperties::preferredDriverType) : String();
}

void setPreferredDriverType (PropertySet* settings, const String& typeName)
{
    if (settings != nullptr)
        settings->setValue (StandaloneProperties::preferredDriverType, typeName);
}

void clearPreferredDriverType (PropertySet* settings)
{
    if (settings != nullptr)
        settings->removeValue (StandaloneProperties::preferredDriverType);
}

String lastInputPropertyKey (AudioDeviceManager& deviceManager, PropertySet* settings)
{
    // The key is lastInputPrefix plus the hex of a 64-bit hash of "driver|input device". The input
    // device falls back to the open device's name, then to the output device name. With no
    // settings the key is empty, and the remember and get helpers then do nothing.
    if (settings == nullptr)
        return {};

    const auto setup = deviceManager.getAudioDeviceSetup();
    auto input = setup.inputDeviceName;

    if (input.isEmpty())
    {
        if (auto* device = deviceManager.getCurrentAudioDevice())
            input = device->getName();
        else
            input = setup.outputDeviceName;
    }

    const auto text = deviceManager.getCurrentAudioDeviceType() + "|" + input;
    return String (StandaloneProperties::lastInputPrefix) + String::toHexString ((int64) text.hashCode64());
}

void rememberLastInput (AudioDeviceManager& deviceManager, PropertySet* settings, const String& channelName)
{
    const auto key = lastInputPropertyKey (deviceManager, settings);

    // An empty key occurs only when settings is null, so this check also guards the dereference.
    if (key.isNotEmpty())
        settings->setValue (key, channelName);
}

String getRememberedInput (AudioDeviceManager& deviceManager, PropertySet* settings)
{
    const auto key = lastInputPropertyKey (deviceManager, settings);
    return key.isNotEmpty() ? settings->getValue (key) : String();
}

void clearRememberedInputs (PropertySet* settings)
{
    if (settings == nullptr)
        return;

    // The keys are copied while the property set's lock is held, so the loop walks the copy while
    // removeValue edits the set.
    StringArray keys;
    {
        const ScopedLock sl (settings->getLock());
        keys = settings->getAllProperties().getAllKeys();
    }

    for (const auto& key : keys)
        if (key.startsWith (StandaloneProperties::lastInputPrefix))
            settings->removeValue (key);
}
}

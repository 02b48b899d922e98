#include "StandaloneSettingsFile.h"

#include "FileWriting.h"

namespace juce::joxtram_standalone
{
namespace
{
// JUCE itself neither saves nor starts its timer: this class does both.
PropertiesFile::Options withoutJuceSaving (PropertiesFile::Options options)
{
    options.millisecondsBeforeSaving = -1;
    return options;
}

// Text that declares entities is never parsed: a few hundred bytes of them can exhaust
// memory. Such a value is kept as plain text.
bool mayBeParsed (const String& text)
{
    return ! text.containsIgnoreCase ("<!DOCTYPE") && ! text.containsIgnoreCase ("<!ENTITY");
}

// The document JUCE's XML format holds: one VALUE per key, an XML value as its child.
String settingsDocument (const StringPairArray& values)
{
    XmlElement doc ("PROPERTIES");

    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", values.getAllKeys()[i]);

        const auto& value = values.getAllValues()[i];
        if (auto child = mayBeParsed (value) ? parseXML (value) : nullptr)
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", value);
    }

    return doc.toString();
}
}

StandaloneSettingsFile::StandaloneSettingsFile (const Options& fileOptions)
    : PropertiesFile (withoutJuceSaving (fileOptions)), settingsOptions (fileOptions)
{
    jassert (fileOptions.storageFormat == storeAsXML);
}

StandaloneSettingsFile::StandaloneSettingsFile (const File& f, const Options& fileOptions)
    : PropertiesFile (f, withoutJuceSaving (fileOptions)), settingsOptions (fileOptions)
{
    jassert (fileOptions.storageFormat == storeAsXML);
}

StandaloneSettingsFile::~StandaloneSettingsFile()
{
    saveTimer.stopTimer();
    saveIfNeeded();

    // Nothing is left for JUCE's destructor to write its own way.
    setNeedsToBeSaved (false);
}

bool StandaloneSettingsFile::save()
{
    const ScopedLock sl (getLock());
    saveTimer.stopTimer();

    if (settingsOptions.doNotSave || getFile() == File())
        return false;

    // JUCE reads the file whole into one string: that is all the limit there is.
    const auto text = settingsDocument (getAllProperties());
    const auto outcome = FileWriting::replaceFileContent (getFile(), text.toRawUTF8(), text.getNumBytesAsUTF8(),
                                                          FileWriting::noReadLimit);
    if (outcome == FileWriting::Outcome::written)
        setNeedsToBeSaved (false);

    if (onSaveOutcome != nullptr)
        onSaveOutcome (outcome);

    return outcome == FileWriting::Outcome::written;
}

FileWriting::Outcome StandaloneSettingsFile::saveProspect() const
{
    if (settingsOptions.doNotSave || getFile() == File())
        return FileWriting::Outcome::writeFailed;

    return FileWriting::checkReplaceable (getFile());
}

File StandaloneSettingsFile::getSavedFile() const
{
    const auto written = FileWriting::fileReplacedBy (getFile());
    return written != File() ? written : getFile();
}

File StandaloneSettingsFile::getSaveFolder() const
{
    return getSavedFile().getParentDirectory();
}

bool StandaloneSettingsFile::saveIfNeeded()
{
    const ScopedLock sl (getLock());
    return ! needsToBeSaved() || save();
}

void StandaloneSettingsFile::propertyChanged()
{
    PropertiesFile::propertyChanged();

    if (settingsOptions.millisecondsBeforeSaving > 0)
    {
        if (! saveTimer.isTimerRunning())
            saveTimer.startTimer (settingsOptions.millisecondsBeforeSaving);
    }
    else if (settingsOptions.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}
}

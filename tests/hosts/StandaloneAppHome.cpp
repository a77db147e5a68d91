/*
 * Gives the standalone app a private home folder under the test folder. Settings go into an XML
 * properties file beneath the folder's .config, and savedFilterState reads back the base64
 * filterState as XML. environment points HOME and the XDG folders into this home.
 * startStandaloneApp launches the app with that environment plus the caller's extras.
 */
#include "StandaloneAppHome.h"

#include "ChildProcesses.h"

#include <juce_audio_processors/juce_audio_processors.h>

StandaloneAppHome::StandaloneAppHome (const juce::File& testFolder)
    : dir (testFolder.getChildFile ("home"))
{
    dir.createDirectory();
}

juce::File StandaloneAppHome::settingsFile() const
{
    return dir.getChildFile (".config/Quillfen Audio/Tonvek/Tonvek.settings");
}

std::unique_ptr<juce::PropertiesFile> StandaloneAppHome::openSettings() const
{
    juce::PropertiesFile::Options options;
    // Stored as XML, so the audio setup element written below keeps its structure.
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return std::make_unique<juce::PropertiesFile> (settingsFile(), options);
}

bool StandaloneAppHome::writeSettings (const juce::MemoryBlock& filterState, bool useJack) const
{
    auto settings = openSettings();
    // The processor state goes in as base64 text; savedFilterState reverses the encoding.
    settings->setValue ("filterState", filterState.toBase64Encoding());
    settings->setValue ("shouldMuteInput", false);
    if (useJack)
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioOutputDeviceName", "system");
        setup.setAttribute ("audioInputDeviceName", "system");
        setup.setAttribute ("audioDeviceInChans", "11");
        setup.setAttribute ("audioDeviceOutChans", "11");
        settings->setValue ("audioSetup", &setup);
    }
    return settings->save();
}

std::unique_ptr<juce::XmlElement> StandaloneAppHome::savedFilterState() const
{
    juce::MemoryBlock blob;
    // Gives null when the stored text does not decode, and getXmlFromBinary gives null when the
    // blob is not JUCE's binary XML.
    if (! blob.fromBase64Encoding (openSettings()->getValue ("filterState")))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
}

std::map<std::string, std::string> StandaloneAppHome::environment() const
{
    // Each folder is created as it is named, so the child finds it there.
    const auto path = [this] (const char* sub) {
        const auto folder = dir.getChildFile (sub);
        folder.createDirectory();
        return folder.getFullPathName().toStdString();
    };
    return { { "HOME", dir.getFullPathName().toStdString() },
             { "XDG_CONFIG_HOME", path (".config") },
             { "XDG_CACHE_HOME", path (".cache") },
             { "XDG_DATA_HOME", path (".local/share") } };
}

std::unique_ptr<Subprocess> startStandaloneApp (const StandaloneAppHome& home, std::map<std::string, std::string> extra,
                                                const std::string& display, const juce::File& logs)
{
    auto environment = home.environment();
    // insert keeps existing keys, so extras cannot replace HOME or the XDG entries; DISPLAY is
    // assigned afterwards and always wins.
    environment.insert (extra.begin(), extra.end());
    environment["DISPLAY"] = display;
    // Set empty so the X display passed in is the only display named.
    environment["WAYLAND_DISPLAY"] = "";
    logs.createDirectory();
    return std::make_unique<Subprocess> (ChildProcesses::boundToThisProcess ({ TONVEK_STANDALONE_PATH }), environment,
                                         logs.getFullPathName().toStdString());
}

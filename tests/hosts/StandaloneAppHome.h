#pragma once

#include "support/Subprocess.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>
#include <string>

/** A home folder of one test's own for the standalone app: its settings file
    and its XDG folders live there, so tests running side by side never read
    or write each other's settings. */
struct StandaloneAppHome
{
    explicit StandaloneAppHome (const juce::File& testFolder);

    juce::File settingsFile() const;
    std::unique_ptr<juce::PropertiesFile> openSettings() const;

    /** Settings a user would leave: the given filter state, live input not
        muted, and the JACK server's own ports as the device when `useJack`. */
    bool writeSettings (const juce::MemoryBlock& filterState, bool useJack) const;

    /** The plug-in state document the app saved on quit, or null. */
    std::unique_ptr<juce::XmlElement> savedFilterState() const;

    /** HOME and the XDG folders, pointing into this home. */
    std::map<std::string, std::string> environment() const;

    juce::File dir;
};

/** Starts the app on `display` (empty: headless) with the home's environment
    plus `extra`, its output written to `logs`. */
std::unique_ptr<Subprocess> startStandaloneApp (const StandaloneAppHome& home, std::map<std::string, std::string> extra,
                                                const std::string& display, const juce::File& logs);

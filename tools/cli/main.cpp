#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ignoreUnused (argc, argv);
    std::cout << "usage: tonvek-cli render IN OUT [options]\n";
    return 0;
}

#include "support/CliRunner.h"

#include "support/Subprocess.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

CliRunner::CliRunner()
{
    // CTest runs cases in parallel processes: the process id keeps their folders apart.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto stem = "tonvek-cli-runner-" + juce::String (static_cast<int> (getpid()));
    folder = temp.getNonexistentChildFile (stem, "");
    logs = temp.getNonexistentChildFile (stem + "-logs", "");
    folder.createDirectory();
    logs.createDirectory();
}

CliRunner::~CliRunner()
{
    folder.deleteRecursively();
    logs.deleteRecursively();
}

CliRunner::Result CliRunner::run (const std::vector<std::string>& args) const
{
    // Paths are given relative to the folder; the child starts in the current
    // folder, so they are made absolute here.
    std::vector<std::string> words { TONVEK_CLI_PATH };
    for (const auto& a : args)
        words.push_back (! a.empty() && a[0] != '-' && folder.getChildFile (a).exists() ? folder.getChildFile (a).getFullPathName().toStdString() : a);

    Result result;
    Subprocess child (words, {}, logs.getFullPathName().toStdString());
    result.exitCode = child.started() ? child.wait (60000) : -1;
    result.out = logs.getChildFile ("stdout.txt").loadFileAsString().toStdString();
    result.err = logs.getChildFile ("stderr.txt").loadFileAsString().toStdString();
    return result;
}

std::string CliRunner::writeWav (const std::string& name, const std::vector<std::vector<float>>& channels, double sampleRate) const
{
    const auto target = folder.getChildFile (name);
    target.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (target);
    if (! stream->openedOk())
        return name;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels.size()), 24, {}, 0));
    if (writer == nullptr)
        return name;
    stream.release();

    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    pointers.push_back (nullptr);
    writer->writeFromFloatArrays (pointers.data(), static_cast<int> (channels.size()), static_cast<int> (channels[0].size()));
    return name;
}

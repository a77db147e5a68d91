// The LV2 bundle as the reference LV2 tools see it: lilv's lv2info reads its
// description, and jalv runs it as a JACK client on a real JACK server.

#include "ChildProcesses.h"
#include "HostedPlugin.h"
#include "JackProbe.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string lv2Folder()
{
    return juce::File (TONVEK_LV2_BUNDLE).getParentDirectory().getFullPathName().toStdString();
}

/** The writing end of a FIFO, held open until closed or destroyed. */
struct FifoWriter
{
    // Read-write, so opening does not wait for the reader.
    explicit FifoWriter (const std::string& path)
        : fd (::open (path.c_str(), O_RDWR | O_CLOEXEC))
    {
    }
    ~FifoWriter() { close(); }

    bool isOpen() const noexcept { return fd >= 0; }
    void close()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }

    int fd;
};

/** A jalv save folder whose state.ttl holds the plug-in's own state
    (its state-string property) with the given shift. */
bool writeJalvState (const juce::File& folder, double shiftHz)
{
    const auto text = juce::String ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                                    "<>\n"
                                    "\ta pset:Preset ;\n"
                                    "\tlv2:appliesTo <" TONVEK_LV2_URI "> ;\n"
                                    "\tstate:state [\n"
                                    "\t\t<" TONVEK_LV2_URI ":StateString> \"")
                      + HostState::blobWithShift (shiftHz).toBase64Encoding() + "\"\n\t] .\n";
    return folder.createDirectory() && folder.getChildFile ("state.ttl").replaceWithText (text);
}

/** Runs a tool to completion; its stdout text, or empty on failure. */
juce::String runTool (const std::vector<std::string>& argv, const juce::File& logs, int& exitCode)
{
    logs.createDirectory();
    Subprocess tool (ChildProcesses::boundToThisProcess (argv), { { "LV2_PATH", lv2Folder() } },
                     logs.getFullPathName().toStdString());
    exitCode = tool.wait (30000);
    return logs.getChildFile ("stdout.txt").loadFileAsString();
}

/** lv2info prints one block per port ("\tPort 4:" ...); key lines inside. */
juce::StringArray portBlocks (const juce::String& info)
{
    juce::StringArray blocks;
    for (auto rest = info.fromFirstOccurrenceOf ("\tPort ", false, false); rest.isNotEmpty();
         rest = rest.fromFirstOccurrenceOf ("\tPort ", false, false))
        blocks.add (rest.upToFirstOccurrenceOf ("\tPort ", false, false));
    return blocks;
}

/** The Turtle blocks of the description's ports ("lv2:port [ ... ] , [ ... ]"). */
juce::StringArray describedPorts (const juce::String& turtle)
{
    juce::StringArray ports;
    auto rest = turtle.fromFirstOccurrenceOf ("lv2:port [", false, false);
    while (rest.isNotEmpty())
    {
        ports.add (rest.upToFirstOccurrenceOf ("]", false, false));
        const auto next = rest.fromFirstOccurrenceOf ("]", false, false).trimStart();
        rest = next.startsWith (", [") ? next.substring (3) : juce::String();
    }
    return ports;
}
} // namespace

TEST (Lv2Tools, Lv2InfoReadsPortsLatencyAndMidiInput)
{
    const auto folder = ChildProcesses::testFolder ("Lv2InfoReadsPortsLatencyAndMidiInput");
    const auto description = folder.getChildFile ("description.ttl");
    int exitCode = -1;
    const auto info = runTool ({ ChildProcesses::findProgram ("lv2info"), TONVEK_LV2_URI }, folder.getChildFile ("lv2info"), exitCode);
    ASSERT_EQ (exitCode, 0);
    // With -p, lv2info writes the plug-in's whole description as Turtle instead.
    runTool ({ ChildProcesses::findProgram ("lv2info"), "-p", description.getFullPathName().toStdString(), TONVEK_LV2_URI },
             folder.getChildFile ("lv2info-p"), exitCode);
    ASSERT_EQ (exitCode, 0);

    EXPECT_TRUE (info.contains ("Name:              Tonvek")) << info;
    EXPECT_TRUE (info.contains ("Author:            Quillfen Audio"));
    // The maker's mailbox is a mailto: address; an empty one (foaf:mbox <>)
    // would read as the bundle's own description file.
    const auto line = [&info] (const char* label) { return info.fromFirstOccurrenceOf (label, false, false).upToFirstOccurrenceOf ("\n", false, false).trim(); };
    EXPECT_EQ (line ("Author Email:"), "mailto:support@quillfen.audio") << info;
    EXPECT_EQ (line ("Author Homepage:"), "https://quillfen.audio") << info;
    // The port lv2info names as the latency port must be the one designated so.
    const auto latencyIndex = info.fromFirstOccurrenceOf ("Has latency:       yes, reported by port ", false, false)
                                  .upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (latencyIndex.containsOnly ("0123456789") && latencyIndex.isNotEmpty()) << info;

    int audioIn = 0, audioOut = 0;
    bool latencyPortFound = false;
    for (const auto& block : portBlocks (info))
    {
        const bool isAudio = block.contains ("lv2core#AudioPort");
        audioIn += isAudio && block.contains ("lv2core#InputPort") ? 1 : 0;
        audioOut += isAudio && block.contains ("lv2core#OutputPort") ? 1 : 0;
        if (block.startsWith (latencyIndex + ":"))
        {
            latencyPortFound = true;
            EXPECT_TRUE (block.contains ("lv2core#ControlPort") && block.contains ("lv2core#OutputPort")) << block;
            EXPECT_TRUE (block.contains ("Designation: http://lv2plug.in/ns/lv2core#latency")) << block;
            EXPECT_TRUE (block.contains ("lv2core#reportsLatency")) << block;
        }
    }
    EXPECT_EQ (audioIn, 2);
    EXPECT_EQ (audioOut, 2);
    EXPECT_TRUE (latencyPortFound);

    // MIDI reaches the plug-in through its control input (an atom sequence).
    const auto turtle = description.loadFileAsString();
    int midiInputs = 0;
    for (const auto& port : describedPorts (turtle))
        if (port.contains ("lv2:InputPort") && port.contains ("atom#AtomPort") && port.contains ("midi#MidiEvent"))
            ++midiInputs;
    EXPECT_EQ (midiInputs, 1) << turtle;

    // The three parameters are there for hosts to write and read.
    const auto writable = turtle.fromFirstOccurrenceOf ("patch#writable>", false, false).upToFirstOccurrenceOf (";", false, false);
    for (const auto* id : { "freqShift", "keyStepUp", "keyStepDown" })
        EXPECT_TRUE (writable.contains ("<" TONVEK_LV2_URI ":" + juce::String (id) + ">")) << id;
}

TEST (Lv2Tools, JalvRunsTheBundleOnAJackServerAndShiftsItsInput)
{
    const auto folder = ChildProcesses::testFolder ("JalvRunsTheBundleOnAJackServer");
    JackServer jack (folder);
    ASSERT_TRUE (jack.isReady());

    JackProbe probe (jack.getName(), "probe", 2, TestSignals::sine (1000.0, 44100.0, 44100, 0.5f));
    ASSERT_TRUE (probe.isActive());

    // jalv reads commands from its standard input and quits at its end: a
    // FIFO that this test holds open keeps it running, closing it quits it.
    const auto fifo = folder.getChildFile ("jalv-stdin").getFullPathName().toStdString();
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    FifoWriter stdinWriter (fifo);
    ASSERT_TRUE (stdinWriter.isOpen());

    // The shift comes from a saved state that jalv loads at start (-l), the
    // way a session brings a plug-in back. (jalv's console sets parameters
    // only on control ports; this plug-in's parameters are patch properties.)
    const auto stateFolder = folder.getChildFile ("state");
    ASSERT_TRUE (writeJalvState (stateFolder, 250.0));

    auto environment = jack.clientEnvironment();
    environment["LV2_PATH"] = lv2Folder();
    const auto logs = folder.getChildFile ("jalv");
    logs.createDirectory();
    Subprocess jalv (ChildProcesses::boundToThisProcess ({ "/bin/sh", "-c", "exec \"$@\" < \"$0\"", fifo,
                                                           ChildProcesses::findProgram ("jalv"), "-x", "-n", "tonvek-jalv",
                                                           "-l", stateFolder.getFullPathName().toStdString(), TONVEK_LV2_URI }),
                     environment, logs.getFullPathName().toStdString());
    ASSERT_TRUE (jalv.started());

    ASSERT_TRUE (probe.waitForPort ("tonvek-jalv:audio_out_2", 15000)) << logs.getChildFile ("stderr.txt").loadFileAsString();
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto n = std::to_string (ch + 1);
        ASSERT_TRUE (probe.connect (probe.feedPort (ch), "tonvek-jalv:audio_in_" + n));
        ASSERT_TRUE (probe.connect ("tonvek-jalv:audio_out_" + n, probe.capturePort (ch)));
    }

    // A few seconds of real-time processing: settle, then listen for one.
    ASSERT_TRUE (probe.record (22050, 10000));
    ASSERT_TRUE (probe.record (44100, 10000));
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& out = probe.recorded (ch);
        const auto n = static_cast<int> (out.size());
        const auto peak = TestSignals::peakFrequency (out.data(), n, 44100.0, 100.0, 5000.0);
        EXPECT_NEAR (peak, 1250.0, 0.5) << "channel " << ch;
        RecordProperty ("shiftErrorHz" + std::to_string (ch), juce::String (std::abs (peak - 1250.0), 4).toStdString());
        EXPECT_NEAR (TestSignals::levelDb (out.data(), n, 44100.0, 1250.0), 20.0 * std::log10 (0.5), 1.0);
    }
    EXPECT_TRUE (jalv.isRunning());

    stdinWriter.close();
    EXPECT_EQ (jalv.wait (10000), 0) << logs.getChildFile ("stderr.txt").loadFileAsString();
}

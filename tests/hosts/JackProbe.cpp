/*
 * Acts as a JACK client that plays a looped signal out of its feed ports and records its capture
 * ports from inside the server's process callback. The test thread arms a recording in `record`
 * and polls for it, while the callback fills it. The two threads share `recordTarget`,
 * `recordPosition` and `writing`. Through the `writing` flag, `stopRecording` can wait out a write
 * already under way before the recordings are resized or read.
 */
#include "JackProbe.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

JackProbe::JackProbe (const std::string& serverName, const std::string& clientName, int numChannels, std::vector<float> feed)
    : feedSignal (std::move (feed))
{
    jack_status_t status {};
    // `JackUseExactName` makes the open fail when a client with that name already exists.
    // `JackNoStartServer` keeps the call from launching a server of its own.
    client = jack_client_open (clientName.c_str(),
                               static_cast<jack_options_t> (JackNoStartServer | JackServerName | JackUseExactName),
                               &status, serverName.c_str());
    if (client == nullptr)
        return;

    name = jack_get_client_name (client);
    recordings.resize (static_cast<size_t> (numChannels));

    for (int ch = 1; ch <= numChannels; ++ch)
    {
        feedPorts.push_back (jack_port_register (client, ("feed_" + std::to_string (ch)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                 JackPortIsOutput, 0));
        capturePorts.push_back (jack_port_register (client, ("capture_" + std::to_string (ch)).c_str(),
                                                    JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }

    // If any port failed to register, the probe stays inactive, with no callback set and no
    // activation, and `isActive` reports false.
    if (std::find (feedPorts.begin(), feedPorts.end(), nullptr) != feedPorts.end()
        || std::find (capturePorts.begin(), capturePorts.end(), nullptr) != capturePorts.end())
        return;

    // The callback must be set before activation, since JACK may call it as soon as the client is
    // active.
    jack_set_process_callback (client, processCallback, this);
    active = jack_activate (client) == 0;
}

JackProbe::~JackProbe()
{
    if (client == nullptr)
        return;

    // Deactivating first stops the callback before the client, ports and buffers it uses go away.
    if (active)
        jack_deactivate (client);
    jack_client_close (client);
}

double JackProbe::getSampleRate() const
{
    return client != nullptr ? static_cast<double> (jack_get_sample_rate (client)) : 0.0;
}

std::string JackProbe::feedPort (int channel) const
{
    return name + ":feed_" + std::to_string (channel + 1);
}

std::string JackProbe::capturePort (int channel) const
{
    return name + ":capture_" + std::to_string (channel + 1);
}

bool JackProbe::waitForPort (const std::string& fullName, int timeoutMs) const
{
    if (client == nullptr)
        return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    // The port is checked at least once, even with a timeout of 0, and then again every 50 ms.
    do
    {
        if (jack_port_by_name (client, fullName.c_str()) != nullptr)
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    } while (std::chrono::steady_clock::now() < deadline);

    return false;
}

bool JackProbe::connect (const std::string& source, const std::string& destination)
{
    if (client == nullptr)
        return false;

    // A client registers its ports before it activates, and JACK refuses to
    // connect the ports of an inactive client: give it a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    for (;;)
    {
        const auto result = jack_connect (client, source.c_str(), destination.c_str());
        // `EEXIST` means the two ports are already connected, which counts as success. This lets a
        // test connect again without failing.
        if (result == 0 || result == EEXIST)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
}

bool JackProbe::record (int numFrames, int timeoutMs)
{
    if (! isActive() || numFrames <= 0)
        return false;

    // Any recording in progress is stopped first, so the callback is not writing into the vectors
    // while they are resized.
    stopRecording();
    for (auto& r : recordings)
        r.assign (static_cast<size_t> (numFrames), 0.0f);
    // The position is reset before the target is set, so the callback never sees the new target
    // paired with an old position.
    recordPosition.store (0);
    recordTarget.store (static_cast<size_t> (numFrames));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    // The wait polls every 10 ms. Frames are counted only from the first period after the target
    // was set.
    while (recordPosition.load() < static_cast<size_t> (numFrames))
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            stopRecording();
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    stopRecording();
    return true;
}

void JackProbe::stopRecording()
{
    // The callback announces a write before it reads the target, so once the
    // target is 0 and no write is under way, none can start.
    recordTarget.store (0);
    while (writing.load())
        std::this_thread::yield();
}

int JackProbe::processCallback (unsigned int numFrames, void* arg)
{
    static_cast<JackProbe*> (arg)->process (numFrames);
    return 0;
}

void JackProbe::process (unsigned int numFrames)
{
    const auto n = static_cast<size_t> (numFrames);

    for (auto* port : feedPorts)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (port, numFrames));
        for (size_t i = 0; i < n; ++i)
            out[i] = feedSignal.empty() ? 0.0f : feedSignal[(feedPosition + i) % feedSignal.size()];
    }
    if (! feedSignal.empty())
        feedPosition = (feedPosition + n) % feedSignal.size();

    // The write is announced before the target is read, which is the order `stopRecording` relies
    // on.
    writing.store (true);
    const auto target = recordTarget.load();
    const auto position = recordPosition.load();
    if (position >= target)
    {
        writing.store (false);
        return;
    }

    // The final period is cut short to fit the target. For example, with a target of 22050 and
    // periods of 512, 43 periods fill 22016 frames, and the 44th copies only 34.
    const auto count = std::min (n, target - position);
    for (size_t ch = 0; ch < capturePorts.size(); ++ch)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (capturePorts[ch], numFrames));
        std::copy (in, in + count, recordings[ch].begin() + static_cast<std::ptrdiff_t> (position));
    }
    recordPosition.store (position + count);
    writing.store (false);
}

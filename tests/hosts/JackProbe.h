#pragma once

#include <atomic>
#include <string>
#include <vector>

typedef struct _jack_client jack_client_t;
typedef struct _jack_port jack_port_t;

/** The test's own JACK client: plays a looped signal out of its feed ports
    into a program under test and records what comes back on its capture
    ports, in the server's real-time process callback. */
class JackProbe
{
public:
    /** Opens client `clientName` on `serverName` with numChannels feed ports
        ("feed_1" ...) and as many capture ports ("capture_1" ...); `feed` is
        played in a loop on every feed port from activation on. */
    JackProbe (const std::string& serverName, const std::string& clientName, int numChannels, std::vector<float> feed);
    ~JackProbe();

    JackProbe (const JackProbe&) = delete;
    JackProbe& operator= (const JackProbe&) = delete;

    bool isActive() const noexcept { return client != nullptr && active; }
    double getSampleRate() const;

    std::string feedPort (int channel) const;
    std::string capturePort (int channel) const;

    /** Waits until a port of that full name ("client:port") exists. */
    bool waitForPort (const std::string& fullName, int timeoutMs) const;

    /** Connects two ports, waiting up to 5 s for their client to activate. */
    bool connect (const std::string& source, const std::string& destination);

    /** Records `numFrames` frames from now on; false when the server did not
        deliver them within timeoutMs. */
    bool record (int numFrames, int timeoutMs);

    /** The last recording of one capture channel. */
    const std::vector<float>& recorded (int channel) const { return recordings[static_cast<size_t> (channel)]; }

private:
    static int processCallback (unsigned int numFrames, void* arg);
    void process (unsigned int numFrames);
    void stopRecording();

    std::string name;
    jack_client_t* client = nullptr;
    bool active = false;
    std::vector<jack_port_t*> feedPorts, capturePorts;
    std::vector<float> feedSignal;
    size_t feedPosition = 0;

    std::vector<std::vector<float>> recordings;
    std::atomic<size_t> recordTarget { 0 };
    std::atomic<size_t> recordPosition { 0 };
    std::atomic<bool> writing { false };
};

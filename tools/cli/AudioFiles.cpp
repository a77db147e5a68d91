/*
 * Reads WAV or AIFF input and writes 32-bit float WAV output for the command-line tool, turning
 * each failure into a CliStatus whose message quotes the path as typed. Both AudioInputFile and
 * FloatWavOutputFile resolve typed paths against the current folder through CliPaths::resolve.
 * FloatWavOutputFile writes to a randomly named hidden temporary in the target's folder; create()
 * must come before write(), commit() flushes, restores permissions and renames, and discard()
 * deletes. A file-scope path buffer and flag let a signal handler delete the temporary on SIGINT,
 * SIGTERM or SIGHUP, and they are cleared when the temporary is committed or discarded.
 */
#include "cli/AudioFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tonvek::cli
{

using CliOutput::quoted;

namespace
{
    /** Why a file cannot be read, before any attempt to read it; empty when
        nothing is known to be wrong. */
    juce::String readProblem (const juce::File& file)
    {
        // Checked in this order so a folder is reported as a folder rather than as a missing file,
        // since existsAsFile is false for folders too.
        if (file.isDirectory())
            return "it is a folder";
        if (! file.existsAsFile())
            return "no such file";
        return {};
    }

    juce::String systemErrorText (int error)
    {
        // strerror's text is lowercased to fit after the colon of the tool's "cannot …: reason"
        // messages.
        return juce::String (std::strerror (error)).toLowerCase();
    }

    //==============================================================================
    // The temporary output is removed when the process is interrupted, so that
    // Ctrl-C leaves nothing behind. The handler only reads these two.
    char pendingTemporaryPath[4096] {};
    // A fixed char buffer and a sig_atomic_t flag are used because the handler must not allocate
    // or touch juce::String; the flag is set only after the path has been copied in.
    volatile std::sig_atomic_t pendingTemporaryArmed = 0;

    extern "C" void removePendingTemporaryAndDie (int signalNumber)
    {
        if (pendingTemporaryArmed != 0)
            ::unlink (pendingTemporaryPath);

        // The default action is restored and the signal raised again, so the process still ends
        // the way that signal would have ended it.
        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    void armSignalCleanup (const juce::File& temporary)
    {
        const auto path = temporary.getFullPathName().toStdString();
        // A path that does not fit with its terminator leaves cleanup unarmed rather than storing
        // a truncated path: a 4096-byte path needs 4097 bytes and is refused.
        if (path.size() >= sizeof (pendingTemporaryPath))
            return;

        std::memcpy (pendingTemporaryPath, path.c_str(), path.size() + 1);
        pendingTemporaryArmed = 1;

        // Handlers are installed on each arm and never removed; once disarmed, the handler deletes
        // nothing and just passes the signal to the default action.
        for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
            std::signal (signalNumber, removePendingTemporaryAndDie);
    }

    void disarmSignalCleanup()
    {
        pendingTemporaryArmed = 0;
    }
} // namespace

//==============================================================================
namespace CliPaths
{
    juce::File resolve (const juce::String& typed)
    {
        // getChildFile keeps an absolute path as it stands and resolves a relative one, ".."
        // included, against the current working directory.
        return juce::File::getCurrentWorkingDirectory().getChildFile (typed);
    }

    bool nameSameFile (const juce::File& a, const juce::File& b)
    {
        // Equal full paths match without touching the disk; otherwise both must stat, so a missing
        // file matches nothing but its own path.
        if (a.getFullPathName() == b.getFullPathName())
            return true;

        struct stat sa
        {
        }, sb {};
        if (::stat (a.getFullPathName().toRawUTF8(), &sa) != 0 || ::stat (b.getFullPathName().toRawUTF8(), &sb) != 0)
            return false;

        // Device and inode together identify a file, and stat follows links, so a link and the
        // file it names compare equal, as do two hard links.
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }

    CliStatus readWholeFile (const juce::String& typed, juce::MemoryBlock& data)
    {
        const auto file = resolve (typed);
        if (const auto problem = readProblem (file); problem.isNotEmpty())
            return CliStatus::ioError ("cannot read " + quoted (typed) + ": " + problem);

        juce::FileInputStream in (file);
        if (in.failedToOpen())
            return CliStatus::ioError ("cannot read " + quoted (typed) + ": " + in.getStatus().getErrorMessage());

        // data is cleared first so that on success it holds exactly the file's bytes; a failed
        // read can leave part of them in it.
        data.reset();
        in.readIntoMemoryBlock (data);
        if (in.getStatus().failed())
            return CliStatus::ioError ("cannot read " + quoted (typed) + ": " + in.getStatus().getErrorMessage());

        return CliStatus::ok();
    }
} // namespace CliPaths

//==============================================================================
CliStatus AudioInputFile::open (const juce::String& typed, int maxChannels)
{
    // The previous reader is dropped at once, so after any failure the object holds no reader, and
    // the getters, which dereference it, must not be called.
    typedPath = typed;
    reader.reset();
    const auto file = CliPaths::resolve (typed);

    if (const auto problem = readProblem (file); problem.isNotEmpty())
        return CliStatus::ioError ("cannot read " + quoted (typed) + ": " + problem);

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (stream->failedToOpen())
        return CliStatus::ioError ("cannot read " + quoted (typed) + ": " + stream->getStatus().getErrorMessage());

    // WAV and AIFF only: every other format is off in this build, and a file
    // must not be taken for audio because some other reader accepts it.
    juce::AudioFormatManager formats;
    // WAV is registered as the default; createReaderFor tries the registered formats on the stream
    // and takes ownership of it.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    reader.reset (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
        return CliStatus::ioError (quoted (typed) + " is not a WAV or AIFF file");

    const auto channels = static_cast<int> (reader->numChannels);
    if (channels < 1 || channels > maxChannels)
    {
        // The count is copied because the message is built after the reader has been reset.
        const auto count = channels;
        reader.reset();
        return CliStatus::ioError (quoted (typed) + " has " + juce::String (count) + " channels; "
                                   + (maxChannels == 2 ? "only mono and stereo files can be used" : "at most " + juce::String (maxChannels) + " are allowed"));
    }

    // Written as !(rate > 0) so a NaN sample rate is refused as well as zero or negative.
    if (! (reader->sampleRate > 0.0) || reader->lengthInSamples < 0)
    {
        reader.reset();
        return CliStatus::ioError (quoted (typed) + " has no valid sample rate or length");
    }

    return CliStatus::ok();
}

CliStatus AudioInputFile::read (juce::AudioBuffer<float>& buffer, juce::int64 start, int numSamples)
{
    // Reads into the buffer from its sample 0; a false return from the reader is reported as
    // damaged audio data.
    if (! reader->read (&buffer, 0, numSamples, start, true, true))
        return CliStatus::ioError ("cannot read " + quoted (typedPath) + ": the audio data is damaged");
    return CliStatus::ok();
}

//==============================================================================
FloatWavOutputFile::~FloatWavOutputFile()
{
    // Destruction without commit() discards, so unfinished output never replaces the target.
    discard();
}

CliStatus FloatWavOutputFile::create (const juce::String& typed, double sampleRate, int numChannels)
{
    // Any earlier unfinished output is discarded first, so one object can be reused for another
    // file.
    discard();
    typedPath = typed;
    target = CliPaths::resolve (typed);

    // Through a link to a file the file is replaced, not the link: the
    // temporary file then sits beside the file, so the rename stays in one folder.
    if (target.isSymbolicLink())
    {
        // realpath follows the whole link chain; when it fails, the link path itself stays the
        // target.
        if (auto* real = ::realpath (target.getFullPathName().toRawUTF8(), nullptr))
        {
            target = juce::File (juce::String::fromUTF8 (real));
            std::free (real);
        }
    }

    struct stat existing
    {
    };
    // stat follows links, so these checks see the file that will be replaced; a missing target
    // only means a new file.
    const auto targetExists = ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0;
    if (targetExists && S_ISDIR (existing.st_mode))
        return CliStatus::ioError ("cannot write " + quoted (typed) + ": it is a folder");
    if (targetExists && ! S_ISREG (existing.st_mode))
        return CliStatus::ioError ("cannot write " + quoted (typed) + ": it is not a regular file");

    // A replaced file keeps its permissions.
    targetMode = targetExists ? static_cast<int> (existing.st_mode & 07777) : -1;

    const auto folder = target.getParentDirectory();
    if (! folder.exists())
        return CliStatus::ioError ("cannot write " + quoted (typed) + ": no such folder " + quoted (folder.getFullPathName()));
    if (! folder.isDirectory())
        return CliStatus::ioError ("cannot write " + quoted (typed) + ": " + quoted (folder.getFullPathName()) + " is not a folder");

    juce::Random random;
    // The random hex suffix is redrawn until no file of that name exists; out.wav gets a name of
    // the form .out.wav.part-<hex>.
    do
    {
        temporary = folder.getChildFile ("." + target.getFileName() + ".part-" + juce::String::toHexString (random.nextInt()));
    } while (temporary.exists());

    // Armed before the file is opened, so an interrupt at any point between creation and commit
    // leaves no temporary behind.
    armSignalCleanup (temporary);

    auto out = std::make_unique<juce::FileOutputStream> (temporary);
    if (out->failedToOpen())
    {
        const auto message = out->getStatus().getErrorMessage();
        out.reset();
        // discard() deletes anything the failed open created and disarms the handler.
        discard();
        return CliStatus::ioError ("cannot write " + quoted (typed) + ": " + message);
    }

    juce::WavAudioFormat wav;
    // 32 bits gives floating-point samples in WAV. On success the writer owns the stream, which is
    // why it is released into a raw pointer; on failure out still owns it and frees it.
    writer.reset (wav.createWriterFor (out.get(), sampleRate, static_cast<unsigned int> (numChannels), 32, {}, 0));
    if (writer == nullptr)
    {
        out.reset();
        discard();
        return CliStatus::ioError ("cannot write " + quoted (typed) + ": WAV cannot hold this format");
    }

    stream = out.release();
    return CliStatus::ok();
}

CliStatus FloatWavOutputFile::writeError() const
{
    // The stream's own error text is preferred; when the stream reports none or is gone, a generic
    // message is used.
    const auto status = stream != nullptr ? stream->getStatus() : juce::Result::ok();
    return CliStatus::ioError ("cannot write " + quoted (typedPath) + ": "
                               + (status.failed() ? status.getErrorMessage() : juce::String ("the write failed")));
}

CliStatus FloatWavOutputFile::write (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
{
    // An empty range succeeds even before create(), because the writer is not checked for it.
    if (numSamples <= 0)
        return CliStatus::ok();

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, start, numSamples))
        return writeError();
    return CliStatus::ok();
}

CliStatus FloatWavOutputFile::commit()
{
    if (writer == nullptr)
        return writeError();

    // The header carries the final length; get it and every buffered sample
    // onto the disk while a failure can still be seen.
    const auto flushed = writer->flush() && stream->getStatus().wasOk();
    // The stream is flushed even when the writer's flush failed, and its status is read again
    // afterwards, so an error from either step ends in discard().
    stream->flush();
    if (! flushed || stream->getStatus().failed())
    {
        const auto error = writeError();
        discard();
        return error;
    }

    // Destroying the writer also destroys the stream it owns, closing the temporary before the
    // rename; stream is nulled so no dangling pointer stays.
    writer.reset();
    stream = nullptr;

    // A new file keeps the mode it was created with; only a replaced file gets its old bits back,
    // and a chmod failure is not reported.
    if (targetMode >= 0)
        ::chmod (temporary.getFullPathName().toRawUTF8(), static_cast<mode_t> (targetMode));

    // The rename stays inside one folder, so the target is replaced in one step and never appears
    // half written.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        // errno is read at once, before discard() can change it.
        const auto message = systemErrorText (errno);
        discard();
        return CliStatus::ioError ("cannot replace " + quoted (typedPath) + ": " + message);
    }

    // Disarmed only after the rename; clearing temporary leaves the destructor's discard() nothing
    // to delete.
    disarmSignalCleanup();
    temporary = juce::File();
    return CliStatus::ok();
}

void FloatWavOutputFile::discard()
{
    // The writer goes first so it closes the stream before the temporary is deleted; discard() can
    // run any number of times, even on an object that never created anything.
    writer.reset();
    stream = nullptr;

    if (temporary != juce::File())
        temporary.deleteFile();

    disarmSignalCleanup();
    temporary = juce::File();
}
} // namespace tonvek::cli

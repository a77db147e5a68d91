# The JUCE module settings shared by every target that compiles JUCE's module
# sources: the shared-code library "Tonvek" (and through it the plug-ins, the
# tool, the tests and the benchmarks) and tonvek-host-tests, which compiles
# JUCE's hosting side on its own. Both build the same module headers with the
# same settings, so code compiled once for both (the test-support library)
# sees one layout of every JUCE class.

set(TONVEK_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0)

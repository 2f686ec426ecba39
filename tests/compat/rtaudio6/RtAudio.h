// A stand-in for RtAudio 6's public header, written from its documented declarations (the
// declarations only: nothing here runs). The compile-only check builds the program's RtAudio
// adapter against it, so the RtAudio 6 branch is known to compile on a machine that has only
// RtAudio 5 installed. It declares what the adapter and its callers use, in RtAudio 6's shape:
// error codes instead of the RtAudioError exception, an error callback taking
// (RtAudioErrorType, const std::string&), device ids instead of indexes.
#pragma once

#include <functional>
#include <string>
#include <vector>

// A numeric major version lets preprocessor conditions compare it with #if, which the version
// string below cannot be used for.
#define RTAUDIO_VERSION_MAJOR 6
#define RTAUDIO_VERSION "6.0.1"

// Each sample format is its own bit, so several can share one RtAudioFormat, as
// DeviceInfo::nativeFormats does for a device's supported set.
typedef unsigned long RtAudioFormat;
static const RtAudioFormat RTAUDIO_SINT8 = 0x1;
static const RtAudioFormat RTAUDIO_SINT16 = 0x2;
static const RtAudioFormat RTAUDIO_SINT24 = 0x4;
static const RtAudioFormat RTAUDIO_SINT32 = 0x8;
static const RtAudioFormat RTAUDIO_FLOAT32 = 0x10;
static const RtAudioFormat RTAUDIO_FLOAT64 = 0x20;

// Stream flags are separate bits too, ORed together into StreamOptions::flags.
typedef unsigned int RtAudioStreamFlags;
static const RtAudioStreamFlags RTAUDIO_NONINTERLEAVED = 0x1;
static const RtAudioStreamFlags RTAUDIO_MINIMIZE_LATENCY = 0x2;
static const RtAudioStreamFlags RTAUDIO_HOG_DEVICE = 0x4;
static const RtAudioStreamFlags RTAUDIO_SCHEDULE_REALTIME = 0x8;
static const RtAudioStreamFlags RTAUDIO_ALSA_USE_DEFAULT = 0x10;
static const RtAudioStreamFlags RTAUDIO_JACK_DONT_CONNECT = 0x20;

// These status bits reach the callback through its status argument; being distinct bits, both can
// be set in one call.
typedef unsigned int RtAudioStreamStatus;
static const RtAudioStreamStatus RTAUDIO_INPUT_OVERFLOW = 0x1;
static const RtAudioStreamStatus RTAUDIO_OUTPUT_UNDERFLOW = 0x2;

// The audio callback is a plain function pointer: untyped output and input buffers, a frame count,
// the stream time, status bits and the userData given to openStream, through which a free function
// reaches its object.
typedef int (*RtAudioCallback)(void* outputBuffer, void* inputBuffer, unsigned int nFrames,
                               double streamTime, RtAudioStreamStatus status, void* userData);

// RTAUDIO_NO_ERROR is pinned to 0 and the rest count up from it, so any non-zero result of
// openStream, startStream, stopStream or abortStream is a warning or an error.
enum RtAudioErrorType {
    RTAUDIO_NO_ERROR = 0,
    RTAUDIO_WARNING,
    RTAUDIO_UNKNOWN_ERROR,
    RTAUDIO_NO_DEVICES_FOUND,
    RTAUDIO_INVALID_DEVICE,
    RTAUDIO_DEVICE_DISCONNECT,
    RTAUDIO_MEMORY_ERROR,
    RTAUDIO_INVALID_PARAMETER,
    RTAUDIO_INVALID_USE,
    RTAUDIO_DRIVER_ERROR,
    RTAUDIO_SYSTEM_ERROR,
    RTAUDIO_THREAD_ERROR
};

// Unlike the audio callback, the error callback is a std::function, so a capturing lambda can be
// passed.
typedef std::function<void(RtAudioErrorType type, const std::string& errorText)>
    RtAudioErrorCallback;

// Only declared: RtAudio holds nothing but a pointer to it, which needs no definition.
class RtApi;

class RtAudio {
public:
    // NUM_APIS follows the last backend, so its value is the count of the enumerators before it.
    enum Api {
        UNSPECIFIED,
        MACOSX_CORE,
        LINUX_ALSA,
        UNIX_JACK,
        LINUX_PULSE,
        LINUX_OSS,
        WINDOWS_ASIO,
        WINDOWS_WASAPI,
        WINDOWS_DS,
        RTAUDIO_DUMMY,
        NUM_APIS
    };

    // The brace initialisers make a default DeviceInfo report no channels, no default role and
    // zero rates.
    struct DeviceInfo {
        unsigned int ID{};
        std::string name;
        unsigned int outputChannels{};
        unsigned int inputChannels{};
        unsigned int duplexChannels{};
        bool isDefaultOutput{false};
        bool isDefaultInput{false};
        std::vector<unsigned int> sampleRates;
        unsigned int currentSampleRate{};
        unsigned int preferredSampleRate{};
        RtAudioFormat nativeFormats{};
    };

    struct StreamParameters {
        // An id as returned by getDeviceIds, not a position in that list.
        unsigned int deviceId{};
        unsigned int nChannels{};
        unsigned int firstChannel{};
    };

    struct StreamOptions {
        RtAudioStreamFlags flags{};
        unsigned int numberOfBuffers{};
        std::string streamName;
        int priority{};
    };

    static std::string getVersion();
    static void getCompiledApi(std::vector<RtAudio::Api>& apis);
    static std::string getApiName(RtAudio::Api api);
    static std::string getApiDisplayName(RtAudio::Api api);
    static RtAudio::Api getCompiledApiByName(const std::string& name);

    // The error callback defaults to 0, which yields an empty std::function.
    RtAudio(RtAudio::Api api = UNSPECIFIED, RtAudioErrorCallback&& errorCallback = 0);
    ~RtAudio();

    RtAudio::Api getCurrentApi();
    unsigned int getDeviceCount();
    std::vector<unsigned int> getDeviceIds();
    std::vector<std::string> getDeviceNames();
    RtAudio::DeviceInfo getDeviceInfo(unsigned int deviceId);
    unsigned int getDefaultOutputDevice();
    unsigned int getDefaultInputDevice();

    // bufferFrames is a non-const pointer, so the call can write a frame count back to the caller.
    RtAudioErrorType openStream(RtAudio::StreamParameters* outputParameters,
                                RtAudio::StreamParameters* inputParameters, RtAudioFormat format,
                                unsigned int sampleRate, unsigned int* bufferFrames,
                                RtAudioCallback callback, void* userData = nullptr,
                                RtAudio::StreamOptions* options = nullptr);
    // closeStream returns nothing, unlike the start, stop and abort calls beside it, which return
    // an error code.
    void closeStream();
    RtAudioErrorType startStream();
    RtAudioErrorType stopStream();
    RtAudioErrorType abortStream();
    const std::string getErrorText();
    bool isStreamOpen() const;
    bool isStreamRunning() const;
    double getStreamTime();
    void setStreamTime(double time);
    long getStreamLatency();
    unsigned int getStreamSampleRate();
    void setErrorCallback(RtAudioErrorCallback errorCallback);
    void showWarnings(bool value = true);

private:
    // Starts as nullptr; it is the only data member.
    RtApi* rtapi_ = nullptr;
};

// The wait under a thread's message loop. GetMessage, WaitMessage and a waiting SendMessage block
// in their thread's pump until a message arrives (Wake), a timer falls due (the deadline) or a
// watched file descriptor becomes ready (its callback runs inside Wait, on the pump's thread).
//
// Every thread starts with the epoll pump; a GUI thread installs another (a Qt pump) before it
// creates windows or watches descriptors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace plat {

// Descriptor readiness bits (the epoll values).
inline constexpr uint32_t kFdReadable = 0x001;
inline constexpr uint32_t kFdPriority = 0x002;
inline constexpr uint32_t kFdWritable = 0x004;
inline constexpr uint32_t kFdError = 0x008;
inline constexpr uint32_t kFdHangUp = 0x010;
inline constexpr uint32_t kFdPeerClosed = 0x2000;

// A deadline that never comes.
inline constexpr uint64_t kNoDeadline = UINT64_MAX;

using FdCallback = std::function<void(uint32_t readyEvents)>;

class IMessagePump {
public:
    virtual ~IMessagePump() = default;

    // Blocks the calling (owning) thread until Wake() is called, the platform clock reaches
    // `deadlineMicros` (plat::Clock().NowMicros() scale; kNoDeadline = none) or watched
    // descriptors became ready and their callbacks have run. May return early; callers re-check.
    virtual void Wait(uint64_t deadlineMicros) = 0;

    // Any thread: makes the running Wait, or else the next one, return.
    virtual void Wake() = 0;

    // Descriptor watches, on the owning thread. The callback runs inside Wait with the events
    // that are ready; it may change or remove any watch, its own included. Watching an fd twice
    // or changing an unknown one fails.
    virtual bool WatchFd(int fd, uint32_t events, FdCallback callback) = 0;
    virtual bool ModifyFd(int fd, uint32_t events) = 0;
    virtual bool UnwatchFd(int fd) = 0;

    // On the owning thread: the window system's key and mouse input that reached it before the
    // call is in the thread's queue on return (as the windows' messages), ahead of anything the
    // window system takes later. Runs none of the queue's messages. A pump with no window
    // system has no input to bring.
    virtual void FetchInput() {}
};

// A pump over epoll: an eventfd for Wake, the epoll timeout for the deadline.
std::unique_ptr<IMessagePump> CreateEpollPump();

// The calling thread's pump (an epoll pump, made on first use).
IMessagePump& ThreadPump();

// Replaces the calling thread's pump. Watches of the previous pump are not carried over.
void InstallThreadPump(std::unique_ptr<IMessagePump> pump);

// For a pump whose thread runs loops of its own (a toolkit's modal loops) and drains the queue
// there: asks that the next post, send or timer change wake the calling thread's pump, as if
// the thread waited in GetMessage. Returns 0 when the queue already has something to retrieve,
// else the deadline of the next timer (kNoDeadline: none).
uint64_t ArmThreadPumpWake();

} // namespace plat

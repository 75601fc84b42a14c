#include <platform/clock.h>
#include <platform/media/sound.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

namespace plat {
namespace {

// Clock listeners may be called after they were removed (the clock calls a copy of its list),
// so the one listener of all null sinks looks the sink up in this set first.
struct LiveSinks {
    std::mutex lock;
    std::vector<NullSoundSink*> sinks;
    bool listening = false;

    static void OnClock(void* context) {
        auto* self = static_cast<LiveSinks*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        for (NullSoundSink* s : self->sinks)
            s->Catch();
    }
};

LiveSinks& Live() {
    static LiveSinks* live = new LiveSinks; // never destroyed: listeners may outlive statics
    return *live;
}

// How often the thread takes the sound played meanwhile from buffers without notification
// positions: about a sound card's cursor step. Buffers with positions are woken for when the next
// one is due, no more often: each wake costs a context switch.
constexpr std::chrono::milliseconds kStep{10};

} // namespace

struct NullSoundSink::Impl {
    DWORD bytesPerSecond;
    // Held through a whole Catch, the reckoning and the rendering: a Catch that finds nothing
    // due returns only once a Catch that took the sound has rendered it.
    std::mutex catching;
    std::mutex lock;
    const IClock* clock = nullptr; // the clock the origin was read from
    uint64_t originMicros;
    uint64_t taken = 0; // bytes taken since origin
    std::condition_variable wake;
    bool stop = false;
    uint64_t changes = 0; // Changed calls so far
    bool idle = false;    // the thread sleeps until a change
    std::atomic<uint64_t> wakes{0};
    std::thread thread;
};

NullSoundSink::NullSoundSink(DWORD bytesPerSecond) : m_impl(std::make_unique<Impl>()) {
    m_impl->bytesPerSecond = std::max<DWORD>(bytesPerSecond, 2);
    m_impl->clock = &Clock();
    m_impl->originMicros = m_impl->clock->NowMicros();
    {
        LiveSinks& live = Live();
        std::lock_guard<std::mutex> guard(live.lock);
        live.sinks.push_back(this);
        if (!live.listening) {
            AddClockListener(&LiveSinks::OnClock, &live);
            live.listening = true;
        }
    }
    m_impl->thread = std::thread([this] {
        Impl& impl = *m_impl;
        // How long until the clock has `bytes` more due than was taken (at least a millisecond);
        // a step when the clock was changed (the next look starts its time again). Lock held.
        const auto untilTaken = [&impl](DWORD bytes) -> std::chrono::microseconds {
            const IClock& clock = Clock();
            if (&clock != impl.clock)
                return kStep;
            const uint64_t due =
                impl.originMicros +
                ((impl.taken + bytes) * 1'000'000 + impl.bytesPerSecond - 1) / impl.bytesPerSecond;
            const uint64_t now = clock.NowMicros();
            return std::chrono::microseconds(std::max<uint64_t>(due > now ? due - now : 0, 1000));
        };
        std::unique_lock<std::mutex> lock(impl.lock);
        while (!impl.stop) {
            const uint64_t seen = impl.changes;
            lock.unlock();
            Catch();
            const bool playing = AnyPlaying();
            const DWORD toNotification = playing ? BytesToNotification() : 0;
            lock.lock();
            if (playing || impl.changes != seen) {
                std::chrono::microseconds step = kStep;
                if (playing && impl.changes == seen &&
                    toNotification != SoundBuffer::kNoNotification)
                    step = untilTaken(toNotification);
                impl.wake.wait_for(lock, step, [&] { return impl.stop || impl.changes != seen; });
            } else {
                // Nothing plays and nothing changed since the look: sleep until Changed.
                impl.idle = true;
                impl.wake.wait(lock, [&] { return impl.stop || !impl.idle; });
            }
            impl.wakes.fetch_add(1);
        }
    });
}

NullSoundSink::~NullSoundSink() {
    {
        LiveSinks& live = Live();
        std::lock_guard<std::mutex> guard(live.lock);
        std::erase(live.sinks, this);
    }
    {
        std::lock_guard<std::mutex> lock(m_impl->lock);
        m_impl->stop = true;
    }
    m_impl->wake.notify_all();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

void NullSoundSink::Attach(SoundBuffer* buffer) {
    SoundSink::Attach(buffer);
    Changed(buffer);
}

void NullSoundSink::Changed(SoundBuffer*) {
    {
        std::lock_guard<std::mutex> lock(m_impl->lock);
        ++m_impl->changes;
        if (m_impl->idle) {
            // Nothing played while the thread slept: time starts again from here.
            m_impl->idle = false;
            m_impl->clock = &Clock();
            m_impl->originMicros = m_impl->clock->NowMicros();
            m_impl->taken = 0;
        }
    }
    m_impl->wake.notify_all();
}

uint64_t NullSoundSink::WakeCount() const {
    return m_impl->wakes.load();
}

void NullSoundSink::Catch() {
    std::lock_guard<std::mutex> catching(m_impl->catching);
    DWORD due = 0;
    {
        std::lock_guard<std::mutex> lock(m_impl->lock);
        const IClock& clock = Clock();
        const uint64_t now = clock.NowMicros();
        if (&clock != m_impl->clock) {
            // Another clock was installed: time starts again from here.
            m_impl->clock = &clock;
            m_impl->originMicros = now;
            m_impl->taken = 0;
            return;
        }
        const uint64_t elapsed = now > m_impl->originMicros ? now - m_impl->originMicros : 0;
        uint64_t total = elapsed * m_impl->bytesPerSecond / 1'000'000;
        total &= ~uint64_t(1); // whole 16-bit samples
        if (total <= m_impl->taken)
            return;
        due = DWORD(std::min<uint64_t>(total - m_impl->taken, 1u << 20));
        m_impl->taken = total;
    }
    RenderAll(due, nullptr);
}

} // namespace plat

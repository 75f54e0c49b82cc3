#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace vx
{

// An immutable object (wavetable, grain source, curve table) handed from the message thread to the audio thread
// without any lock or reference count on the audio side.
//
// The message thread owns the published object through a shared pointer: store, exchange and load take a small
// mutex that only message-thread code (and the editor) ever waits on. The audio thread reads the plain pointer
// with get(), one atomic load. Because the audio thread holds no reference, an object that exchange() replaced
// may still be read by a render that began before the swap: the caller keeps the returned pointer alive until
// Engine::rendersFinishedSince says that render has ended (the processor's retired-source list does this).
template <typename T>
class SharedSnapshot
{
public:
    using Ptr = std::shared_ptr<const T>;

    // Publishes `next` and returns what it replaces (to be retired, not dropped, while audio may run).
    Ptr exchange (Ptr next)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        owner.swap (next);
        view.store (owner.get());
        return next;
    }

    void store (Ptr next) { exchange (std::move (next)); }

    Ptr load() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return owner;
    }

    // Audio thread: the published object, valid until the end of the render that read it.
    const T* get() const noexcept { return view.load(); }

private:
    mutable std::mutex mutex;
    Ptr owner;
    std::atomic<const T*> view { nullptr };
};

} // namespace vx

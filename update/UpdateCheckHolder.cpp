/*
 * Hands out one shared UpdateCheckHolder through a weak pointer, which lets the object die with
 * its last user and a later acquire() make a new one. The mutex stops two first callers from each
 * creating a holder.
 */
#include "update/UpdateCheckHolder.h"

#include "update/UpdateCheck.h"

#include <mutex>

namespace quorvane::update
{
namespace
{
    std::mutex holderMutex;
    std::weak_ptr<UpdateCheckHolder> holderInstance;
} // namespace

std::shared_ptr<UpdateCheckHolder> UpdateCheckHolder::acquire()
{
    const std::lock_guard<std::mutex> lock (holderMutex);
    auto holder = holderInstance.lock();
    if (holder == nullptr)
    {
        // The constructor is private, so std::make_shared could not call it.
        holder = std::shared_ptr<UpdateCheckHolder> (new UpdateCheckHolder());
        holderInstance = holder;
    }
    return holder;
}

bool UpdateCheckHolder::isAlive()
{
    const std::lock_guard<std::mutex> lock (holderMutex);
    return ! holderInstance.expired();
}

UpdateCheckHolder::UpdateCheckHolder() : check (std::make_unique<UpdateCheck>()) {}

UpdateCheckHolder::~UpdateCheckHolder()
{
    // The last processor is going: a download still running is abandoned, not waited out.
    if (check != nullptr)
        check->stopThread (UpdateCheck::stopTimeoutMs);
}
} // namespace quorvane::update

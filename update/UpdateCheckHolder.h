#pragma once

#include <memory>

namespace quorvane::update
{
class UpdateCheck;

/** The process-wide owner of the update check: the first processor of the process creates it,
    later ones share it, and it goes with the last. Message thread. */
class UpdateCheckHolder
{
public:
    static std::shared_ptr<UpdateCheckHolder> acquire();

    /** Whether a holder is alive in this process (for tests and diagnostics). */
    static bool isAlive();

    ~UpdateCheckHolder();

    UpdateCheck* getCheck() const noexcept { return check.get(); }

private:
    UpdateCheckHolder();

    std::unique_ptr<UpdateCheck> check;
};
} // namespace quorvane::update

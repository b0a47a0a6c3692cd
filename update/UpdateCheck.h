#pragma once

#include <JuceHeader.h>

namespace quorvane::update
{
/** Once-a-day check for a newer release. */
class UpdateCheck
{
public:
    UpdateCheck() = default;
    virtual ~UpdateCheck() = default;

    std::atomic<bool> started { false };
    std::atomic<bool> updateAvailable { false };
};
} // namespace quorvane::update

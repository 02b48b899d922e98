#include "UserIRBank.h"

namespace AmpCore
{
UserIRBank::UserIRBank()
    : irs (std::make_shared<const Vector>())
{
}

void UserIRBank::replace (Vector&& newIrs)
{
    auto next = std::make_shared<const Vector> (std::move (newIrs));
    std::atomic_store (&irs, std::shared_ptr<const Vector> (std::move (next)));
    generation.fetch_add (1, std::memory_order_acq_rel);
}

std::shared_ptr<const UserIRBank::Vector> UserIRBank::load() const
{
    return std::atomic_load (&irs);
}

juce::StringArray UserIRBank::copyPaths() const
{
    juce::StringArray result;
    for (const auto& ir : *load())
        result.add (ir.path);
    return result;
}

juce::StringArray UserIRBank::copyNames() const
{
    juce::StringArray result;
    for (const auto& ir : *load())
        result.add (ir.name);
    return result;
}
} // namespace AmpCore

UserIRBankBuildResult buildUserIRBank (const juce::StringArray&)
{
    return {};
}

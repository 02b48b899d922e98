#include "CabIRSlot.h"

#include "FactoryCabs.h"

void CabIRSlot::prepare (const juce::dsp::ProcessSpec&) { prepared = true; }
void CabIRSlot::reset() {}
bool CabIRSlot::isReady() const { return prepared; }
void CabIRSlot::loadInitialKernel (int index) { factoryIndex.store (clampFactoryCabIndex (index)); }
void CabIRSlot::updateKernel() { selectionDirty.store (false); }
void CabIRSlot::process (const juce::dsp::ProcessContextReplacing<float>&) {}

int CabIRSlot::setFactoryIndex (int index)
{
    const auto clamped = clampFactoryCabIndex (index);
    const auto previous = factoryIndex.load();
    if (clamped != previous)
    {
        factoryIndex.store (clamped);
        selectionDirty.store (true);
    }
    return previous;
}

void CabIRSlot::setUserIndex (int index)
{
    userIndex.store (index);
    selectionDirty.store (true);
}

void CabIRSlot::clearUserIndex() { setUserIndex (0); }

#pragma once

#include "CabConvolution.h"

#include <memory>

// A convolution with its impulse response installed and primed, built on the message
// thread and handed to the audio thread whole. The record says which selection it was
// built from.
struct CabIRKernel
{
    std::unique_ptr<CabConvolution> convolution;
    bool isUser = false;
    int factoryIndex = 1;
    int userIndex = 0;
    int userChangeCounter = 0;
    int bankGeneration = 0;
};

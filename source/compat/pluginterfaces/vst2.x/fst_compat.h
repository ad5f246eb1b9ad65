#pragma once

#include <pluginterfaces/fst/aeffectx.h>

// FST declares the speaker arrangement with a flexible array of speakers, while hosts size the
// struct as the SDK has it, with eight speakers inline, and write up to eight of them. Hosting
// code gets a struct of the SDK's size so that nothing writes past the allocation.
struct CinderholdVstSpeakerArrangement
{
    int type;
    int numChannels;
    t_fstSpeakerProperties speakers[8];
};
#define VstSpeakerArrangement CinderholdVstSpeakerArrangement
